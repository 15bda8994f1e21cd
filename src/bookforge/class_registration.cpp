/*
 * Ties each program identifier to a factory that builds a fresh shared object per call, so these
 * classes can be created by name only once RegisterClasses has run.
 */
#include "bookforge/class_registration.hpp"

#include <memory>

#include "bookforge/cexcel_logger.hpp"
#include "bookforge/cxserver_rpt.hpp"
#include "bookforge/cxsvr_rpt_ranges.hpp"
#include "runtime/class_registry.hpp"

namespace bookforge {

void RegisterClasses() {
  runtime::RegisterClass("Bookforge.CExcelLogger", [] { return std::make_shared<CExcelLogger>(); });
  runtime::RegisterClass("Bookforge.CXServerRpt", [] { return std::make_shared<CXServerRpt>(); });
  runtime::RegisterClass("Bookforge.CXSvrRptRanges", [] { return std::make_shared<CXSvrRptRanges>(); });
}

}  // namespace bookforge
