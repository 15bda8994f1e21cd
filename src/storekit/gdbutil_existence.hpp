// GDBUtil's existence checks and caches (see mdbutil_existence.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "storekit/mdbutil_existence.hpp"

namespace storekit {

// The remote arguments are optional and follow the names. Their defaults are empty texts and
// zeros, passed on as they are, so what they mean is decided in MDBUtil and not here.
struct GDBUtilExistence {
  bool DoesTableExist(std::string_view sTable, std::string_view sHostName = {}, int32_t nPortNumber = 0,
                      std::string_view sUserName = {}, std::string_view sPassword = {}, int32_t nTimeOut = 0) const {
    return MDBUtil::DoesTableExist(sTable, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  }
  // Takes no time-out, unlike the table check, so its argument list ends with the password.
  bool DoesFieldExist(std::string_view sTable, std::string_view sFieldName, std::string_view sHostName = {},
                      int32_t nPortNumber = 0, std::string_view sUserName = {},
                      std::string_view sPassword = {}) const {
    return MDBUtil::DoesFieldExist(sTable, sFieldName, sHostName, nPortNumber, sUserName, sPassword);
  }
  // Has no remote arguments; a caller cannot name a host for this check.
  bool DoesThisProcedureExist(std::string_view sPackageName, std::string_view sProcedureName) const {
    return MDBUtil::DoesThisProcedureExist(sPackageName, sProcedureName);
  }
  // The object type sits second, where DoesTableExist has the host. A call moved from one to the
  // other still compiles with the host in the type's place, since both are text.
  bool DoesDbObjectExist(std::string_view sObjectNameA, std::string_view sObjectTypeA = {},
                         std::string_view sHostNameA = {}, int32_t nPortNumberA = 0,
                         std::string_view sUserNameA = {}, std::string_view sPasswordA = {},
                         int32_t nTimeOutA = 0) const {
    return MDBUtil::DoesDbObjectExist(sObjectNameA, sObjectTypeA, sHostNameA, nPortNumberA, sUserNameA, sPasswordA,
                                      nTimeOutA);
  }
  // The result is an int16_t, so no length above 32767 can be returned, while DBColumnLength
  // returns an int32_t.
  int16_t GetProcedureLength(std::string_view sPackage, std::string_view sProcedure) const {
    return MDBUtil::GetProcedureLength(sPackage, sProcedure);
  }
  void ResetExistingTables() const { MDBUtil::ResetExistingTables(); }
  int32_t DBColumnLength(std::string_view sTable, std::string_view sColumn) const {
    return MDBUtil::DBColumnLength(sTable, sColumn);
  }
  // The host is the third argument here, after the name and value.
  bool SystemValueExists(std::string_view sName, std::string_view sValue, std::string_view sHostName = {},
                         int32_t nPortNumber = 0, std::string_view sUserName = {}, std::string_view sPassword = {},
                         int32_t nTimeOut = 0) const {
    return MDBUtil::SystemValueExists(sName, sValue, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  }
};

}  // namespace storekit
