/*
 * Keeps one error handler and one shared error object for each thread, both made on first use.
 * Raising a DBUtil error goes through the handler, which supplies number and text, while database
 * routines leave captured failures in the error object for the connection checks to read.
 */
#include "storekit/mdbutil_errors.hpp"

#include <span>

#include "storekit/cerror_object.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/mutility_errors.hpp"

namespace storekit::MDBUtil {

namespace {

// Texts are registered before the handler is offered to the registry, so it is complete whatever
// the registry answers. A text with $1 takes its value from the first argument of RaiseError.
std::shared_ptr<toolbase::CErrorHandler> MakeHandler() {
  auto handler = std::make_shared<toolbase::CErrorHandler>();
  handler->Project(kProject);
  handler->RegisterError(dbuProductInstallationError, "Unable to find product installation ($1).");
  handler->RegisterError(dbuConnectionProfileError, "Connection Profile not found.");
  handler->RegisterError(dbuLoginCancelledError, "Login cancelled.");
  handler->RegisterError(dbuMachineIdError, "Unable to load MachineId from database.");
  handler->RegisterError(dbuAutoLoginError, "Unable to login using current Connection Profile.");
  handler->RegisterError(dbuNoDataError, "Query returned no records.");
  handler->RegisterError(dbuNoSystemOptions,
                         "System Options Not Set\r\n"
                         "Please setup your System Options first or contact your System Administrator.");
  handler->RegisterError(dbuEARemoteUserError, "User Not an Enterprise Remote User.");
  handler->RegisterError(dbuEADataAdminUserError, "User Not a Data Admin User.");
  handler->RegisterError(dbuDSMonitorError, "DSMonitor initialization failed.");
  handler->RegisterError(dbuOutputServicePortError, "Unable to obtain OutputServicePort from DataServer.");
  handler->RegisterError(dbuProductInfoError, "Property '$1' missing from PM_PRODUCT_INFO");
  try {
    toolbase::MUtility::RegisterErrorHandler(handler, kErrorBase, kErrorRange);
  } catch (const runtime::ComError&) {
    // The registry refuses a second "DBUtil" project or an overlapping range,
    // yet the handler keeps its range, so its raises still carry our numbers.
  }
  return handler;
}

}  // namespace

const std::shared_ptr<toolbase::CErrorHandler>& DBUtilErrorHandler() {
  // Being thread_local, the handler is built once in each thread and every later call there
  // returns the same one.
  thread_local const std::shared_ptr<toolbase::CErrorHandler> handler = MakeHandler();
  return handler;
}

const std::shared_ptr<CErrorObject>& DBUtilErrorObject() {
  thread_local const std::shared_ptr<CErrorObject> errorObject = [] {
    auto made = std::make_shared<CErrorObject>();
    // Cleared at once, so that a check made before the first failure finds no error.
    made->Clear();
    return made;
  }();
  return errorObject;
}

void ClearConnectionError() { DBUtilErrorObject()->Clear(); }

bool CheckConnectionError() { return DBUtilErrorObject()->IsConnectionError(); }

void RaiseError(EDBUtilErrorCode code, std::string_view sMember, std::initializer_list<runtime::Variant> avArg) {
  // The handler takes its arguments as a span, which points into the caller's list; that list
  // lives until the raise leaves this routine.
  DBUtilErrorHandler()->Raise(runtime::Variant(static_cast<int32_t>(code)), runtime::Variant(kModule), sMember,
                              std::span<const runtime::Variant>(avArg.begin(), avArg.size()));
}

}  // namespace storekit::MDBUtil
