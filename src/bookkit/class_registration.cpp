/*
 * Maps four "Bookkit." names to factories in the runtime's class registry. Each factory call makes
 * a new shared object, so two objects of one class share no members, only what the thread or the
 * process holds.
 */
#include "bookkit/class_registration.hpp"

#include <memory>

#include "bookkit/cexcel_logger.hpp"
#include "bookkit/cstatus.hpp"
#include "bookkit/gqud_utilities.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "runtime/class_registry.hpp"

namespace bookkit {

void RegisterClasses() {
  // Creating the service object raises 429 when no application is running.
  runtime::RegisterClass("Bookkit.GRptUtilities", [] { return std::make_shared<GRptUtilities>(); });
  runtime::RegisterClass("Bookkit.GQUDUtilities", [] { return std::make_shared<GQUDUtilities>(); });
  runtime::RegisterClass("Bookkit.CStatus", [] { return std::make_shared<CStatus>(); });
  runtime::RegisterClass("Bookkit.CExcelLogger", [] { return std::make_shared<CExcelLogger>(); });
}

}  // namespace bookkit
