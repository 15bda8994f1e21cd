// Whether a table, a column, a packaged procedure, any schema object or a
// system value exists on the data server, how many arguments a packaged
// procedure declares and how long a text column is. Callers ask the same
// questions for every report, so most answers are kept in caches of the
// calling thread: an answer, true or false (a failed query, already shown by
// ExecuteQuery, is false), stays until ResetExistingTables, which drops only
// the existence cache.
//
//   if (MDBUtil::DoesTableExist("PM_EMAIL")) ...            // one query per thread
//   if (MDBUtil::DoesFieldExist("TASK_FILENAME", "LIMIT")) ...
//   MDBUtil::ResetExistingTables();                         // after a login
//
// Nothing here raises to the caller except SystemValueExists, as
// CSystemValues.AddNew does. Names go into the statements upper-cased (except
// GetProcedureLength's) with every "'" doubled.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace storekit {
class CColumnLengthCache;
class CSystemValues;
class CTablesExist;
}  // namespace storekit

namespace storekit::MDBUtil {

// Cached per table, host and port (user, password and time-out are not part
// of what is kept).
bool DoesTableExist(std::string_view sTable, std::string_view sHostName = {}, int32_t nPortNumber = 0,
                    std::string_view sUserName = {}, std::string_view sPassword = {}, int32_t nTimeOut = 0);
bool DoesFieldExist(std::string_view sTable, std::string_view sFieldName, std::string_view sHostName = {},
                    int32_t nPortNumber = 0, std::string_view sUserName = {}, std::string_view sPassword = {});
// On the process's own server.
bool DoesThisProcedureExist(std::string_view sPackageName, std::string_view sProcedureName);
// Not cached; an empty type finds an object of any type.
bool DoesDbObjectExist(std::string_view sObjectNameA, std::string_view sObjectTypeA = {},
                       std::string_view sHostNameA = {}, int32_t nPortNumberA = 0, std::string_view sUserNameA = {},
                       std::string_view sPasswordA = {}, int32_t nTimeOutA = 0);
// The highest argument position; 0 for none, an unknown procedure or any
// failure. The names are used as given.
int16_t GetProcedureLength(std::string_view sPackage, std::string_view sProcedure);
void ResetExistingTables();
int32_t DBColumnLength(std::string_view sTable, std::string_view sColumn);
bool SystemValueExists(std::string_view sName, std::string_view sValue, std::string_view sHostName = {},
                       int32_t nPortNumber = 0, std::string_view sUserName = {}, std::string_view sPassword = {},
                       int32_t nTimeOut = 0);

// Library-internal: the thread's caches, each made on first use.
CTablesExist& ExistenceCache();
CColumnLengthCache& ColumnLengthCache();
CSystemValues& SystemValueCache();

}  // namespace storekit::MDBUtil
