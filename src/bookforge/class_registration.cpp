#include "bookforge/class_registration.hpp"

#include <memory>

#include "bookforge/cexcel_logger.hpp"
#include "runtime/class_registry.hpp"

namespace bookforge {

void RegisterClasses() {
  runtime::RegisterClass("Bookforge.CExcelLogger", [] { return std::make_shared<CExcelLogger>(); });
}

}  // namespace bookforge
