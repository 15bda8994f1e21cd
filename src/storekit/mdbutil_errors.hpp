// The database utilities' numbered errors and the thread's shared error
// object. The "DBUtil" handler is made on the thread's first need with its
// twelve texts and registers its own range, base 1800 and size 100 (beside
// the transport's 1700 to 1799), so code n is raised as 0x80040000 |
// (1800 + n) with the source "DBUtil.MDBUtil." and the routine's name:
//
//   MDBUtil::RaiseError(dbuMachineIdError, "LoadMachineId");
//   if (MDBUtil::DBUtilErrorHandler()->code(e.Number()) == dbuEARemoteUserError) ...
//
// Both objects belong to the calling thread and live as long as it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
class CErrorHandler;
}

namespace storekit {

class CErrorObject;

enum EDBUtilErrorCode : int32_t {
  dbuProductInstallationError = 1,  // "Unable to find product installation ($1)."
  dbuConnectionProfileError = 2,
  dbuLoginCancelledError = 3,
  dbuMachineIdError = 4,
  dbuAutoLoginError = 5,
  dbuNoDataError = 6,
  dbuNoSystemOptions = 7,
  dbuEARemoteUserError = 8,
  dbuEADataAdminUserError = 9,
  dbuDSMonitorError = 10,
  dbuOutputServicePortError = 11,
  dbuProductInfoError = 12,  // "Property '$1' missing from PM_PRODUCT_INFO"
};

namespace MDBUtil {

inline constexpr std::string_view kProject = "DBUtil";
inline constexpr std::string_view kModule = "MDBUtil";
inline constexpr int32_t kErrorBase = 1800;
inline constexpr int32_t kErrorRange = 100;

// The number DBUtil code n is raised as.
constexpr int32_t DBUtilErrorNumber(int32_t code) noexcept { return runtime::ComNumber(kErrorBase + code); }

// The thread's "DBUtil" handler, made (and registered) on first use.
const std::shared_ptr<toolbase::CErrorHandler>& DBUtilErrorHandler();
// The thread's shared error object, made on first use (holding no error).
const std::shared_ptr<CErrorObject>& DBUtilErrorObject();
void ClearConnectionError();
bool CheckConnectionError();

// Raises DBUtil code `code` from the routine `sMember` of MDBUtil, "$1" of
// its text filled from the first argument.
[[noreturn]] void RaiseError(EDBUtilErrorCode code, std::string_view sMember,
                             std::initializer_list<runtime::Variant> avArg = {});

}  // namespace MDBUtil
}  // namespace storekit
