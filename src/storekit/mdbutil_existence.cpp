/*
 * Answers whether tables, columns, procedures, other objects and system values exist by asking the
 * database's dictionary or its data, and remembers many of the answers for the thread. The cached
 * checks look in the cache first, run a COUNT query on a miss and store what it said. A query that
 * fails is logged for diagnosis and answers false, so false can also mean that the database could
 * not be asked. ResetExistingTables drops the table, column and procedure answers, after which the
 * next question goes to the database again.
 */
#include "storekit/mdbutil_existence.hpp"

#include <string>

#include "askwire/cxml_query.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "storekit/ccolumn_length_cache.hpp"
#include "storekit/cerror_object.hpp"
#include "storekit/csystem_values.hpp"
#include "storekit/ctables_exist.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "storekit/mdbutil_queries.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;
using runtime::Variant;

// Timeout for the checks whose callers cannot give one.
constexpr int32_t kCheckTimeout = 60;

// Held through a pointer so that ResetExistingTables can drop the whole cache at once; it stays
// empty until ExistenceCache fills it.
std::shared_ptr<CTablesExist>& ThreadExistenceCache() {
  thread_local std::shared_ptr<CTablesExist> cache;
  return cache;
}

// A schema name for the dictionary: upper case, quotes doubled.
std::string SchemaName(std::string_view name) { return DoubledQuotes(runtime::UCase(name)); }

void LogDiagnostic(const std::string& line) {
  if (GMsgHandler.IsLoggingDiagnostic()) GMsgHandler.LogDiagnostic(line);
}

// Runs a COUNT statement with data required: True when its first value is
// not 0. A failure (shown by ExecuteQuery when the query itself failed)
// answers False.
bool CountIsNotZero(std::string_view routine, std::string_view names, const std::string& sql,
                    std::string_view sHostName, int32_t nPortNumber, std::string_view sUserName,
                    std::string_view sPassword, int32_t nTimeOut) {
  const std::string queryLine = "\r\nQuery: " + sql;
  const auto query = ExecuteQuery(sql, true, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  if (!query) {
    // The error object holds what ExecuteQuery captured.
    LogDiagnostic(std::string(routine) + " failed for " + std::string(names) + "\r\n" +
                  DBUtilErrorObject()->Text() + queryLine);
    return false;
  }
  try {
    // A COUNT gives one row with a number, so the test is on its value: 0 is false, 1 or more is
    // true.
    const bool exists = !query->EOF_() && runtime::Compare(query->Fields()->Item(0)->Value(), Variant(0)) != 0;
    query->CloseRecset();
    LogDiagnostic(std::string(routine) + " succeeded for " + std::string(names) + queryLine);
    return exists;
  } catch (const runtime::ComError& failure) {
    // Only failures while reading the result are captured here. When the query itself failed,
    // ExecuteQuery had already filled the error object.
    DBUtilErrorObject()->Reset(failure);
    LogDiagnostic(std::string(routine) + " failed for " + std::string(names) + "\r\n" +
                  DBUtilErrorObject()->Text() + queryLine);
    return false;
  }
}

bool DoesTableExists(std::string_view sTable, std::string_view sHostName, int32_t nPortNumber,
                     std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  // Looks only among the tables the connected user owns. The name is upper-cased first, so
  // "pm_report" finds PM_REPORT.
  const std::string sql =
      "SELECT COUNT(table_name) FROM user_tables\r\n    WHERE table_name = '" + SchemaName(sTable) + "'";
  return CountIsNotZero("DoesTableExists", std::string(sTable) + ".", sql, sHostName, nPortNumber, sUserName,
                        sPassword, nTimeOut);
}

bool DoesFieldExists(std::string_view sTable, std::string_view sFieldName, std::string_view sHostName,
                     int32_t nPortNumber, std::string_view sUserName, std::string_view sPassword) {
  const std::string sql = "SELECT COUNT(table_name)  FROM user_tab_columns WHERE table_name = '" +
                          SchemaName(sTable) + "' AND column_name = '" + SchemaName(sFieldName) + "'";
  return CountIsNotZero("DoesFieldExists", std::string(sTable) + "." + std::string(sFieldName), sql, sHostName,
                        nPortNumber, sUserName, sPassword, kCheckTimeout);
}

bool DoesProcedureExist(std::string_view sPackageName, std::string_view sProcedureName) {
  // Counts rows for arguments, not procedures, so a procedure with three arguments may count 3.
  // The caller needs only to know that it is not 0.
  const std::string sql = "SELECT COUNT(object_name)  FROM user_arguments WHERE package_name = '" +
                          SchemaName(sPackageName) + "' AND object_name = '" + SchemaName(sProcedureName) + "'";
  return CountIsNotZero("DoesProcedureExist", std::string(sPackageName) + "." + std::string(sProcedureName), sql, {},
                        0, {}, {}, kCheckTimeout);
}

// The kept answer, or the check's answer kept. The cache is looked up again
// after the query: the event loop runs while a query waits, and a timer may
// have dropped the cache or answered the same question meanwhile.
template <class Check>
bool Cached(ExistenceCheck kind, std::string_view sTableName, std::string_view sFieldName,
            std::string_view sServerName, int32_t nPortId, int32_t nTimeOut, Check check) {
  // The key is made of the kind, the names, the server and the port. User name and timeout are not
  // part of it, so questions that differ only in these share one answer.
  const std::string key = CTablesExist::KeyOf(kind, sTableName, sFieldName, sServerName, nPortId);
  if (const auto kept = ExistenceCache().Item(Variant(key))) return kept->Exists();
  const bool exists = check();
  CTablesExist& cache = ExistenceCache();
  // An answer stored while the query was waiting wins over the one just found, and the same key is
  // not added twice.
  if (const auto kept = cache.Item(Variant(key))) return kept->Exists();
  return cache.Add(kind, sTableName, exists, sFieldName, sServerName, nPortId, nTimeOut)->Exists();
}

}  // namespace

bool DoesTableExist(std::string_view sTable, std::string_view sHostName, int32_t nPortNumber,
                    std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  return Cached(ExistenceCheck::Table, sTable, {}, sHostName, nPortNumber, nTimeOut, [&] {
    return DoesTableExists(sTable, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  });
}

bool DoesFieldExist(std::string_view sTable, std::string_view sFieldName, std::string_view sHostName,
                    int32_t nPortNumber, std::string_view sUserName, std::string_view sPassword) {
  // The 0 is only what is stored as timeout with the answer; the query itself runs with
  // kCheckTimeout.
  return Cached(ExistenceCheck::Column, sTable, sFieldName, sHostName, nPortNumber, 0, [&] {
    return DoesFieldExists(sTable, sFieldName, sHostName, nPortNumber, sUserName, sPassword);
  });
}

bool DoesThisProcedureExist(std::string_view sPackageName, std::string_view sProcedureName) {
  // The package takes the table's place in the key and the procedure the field's. The kind keeps
  // such an entry apart from a table and column of the same names.
  return Cached(ExistenceCheck::Procedure, sPackageName, sProcedureName, {}, 0, 0,
                [&] { return DoesProcedureExist(sPackageName, sProcedureName); });
}

// Asks the database on each call, as nothing is cached here. An empty type accepts an object of
// whatever type.
bool DoesDbObjectExist(std::string_view sObjectNameA, std::string_view sObjectTypeA, std::string_view sHostNameA,
                       int32_t nPortNumberA, std::string_view sUserNameA, std::string_view sPasswordA,
                       int32_t nTimeOutA) {
  std::string sql = "Select object_name, object_type From user_objects Where object_name='" +
                    SchemaName(sObjectNameA) + "'";
  if (!sObjectTypeA.empty()) sql += " And object_type='" + SchemaName(sObjectTypeA) + "'";
  const std::string queryLine = "\r\nQuery: " + sql;
  try {
    const auto query = ExecuteQuery(sql, false, sHostNameA, nPortNumberA, sUserNameA, sPasswordA, nTimeOutA);
    // This query selects rows instead of a count, so existence is read from the number of rows. A
    // missing result is raised by Deref and ends in the handler below as false.
    const bool exists = runtime::Deref(query, "DoesDbObjectExist").RowCount() != 0;
    LogDiagnostic("DoesDbObjectExist succeeded for " + std::string(sObjectNameA) + "." + queryLine);
    return exists;
  } catch (const runtime::ComError&) {
    // Not captured here: the error object keeps what ExecuteQuery captured.
    LogDiagnostic("DoesDbObjectExist failed for " + std::string(sObjectNameA) + ".\r\n" +
                  DBUtilErrorObject()->Text() + queryLine);
    return false;
  }
}

int16_t GetProcedureLength(std::string_view sPackage, std::string_view sProcedure) {
  // Arguments are numbered by position, so the highest position is their number: positions 1, 2
  // and 3 give 3. The names are not upper-cased here and must be given as the dictionary stores
  // them.
  const std::string sql = "select MAX(position) AS ProcLen From user_arguments where package_name = '" +
                          DoubledQuotes(sPackage) + "' and object_name = '" + DoubledQuotes(sProcedure) + "'";
  const auto query = ExecuteQuery(sql, true, {}, 0, {}, {}, kCheckTimeout);
  try {
    if (!query || query->RowCount() <= 0) return 0;
    const int16_t length = runtime::CInt(query->Fields()->Item("ProcLen")->Value());
    query->CloseRecset();
    return length;
  } catch (const runtime::ComError&) {
    // A NULL maximum (no argument row matched) among them: no arguments.
    return 0;
  }
}

// References obtained from ExistenceCache before this call are no longer valid after it, which is
// why Cached fetches the cache again once its query is done.
void ResetExistingTables() { ThreadExistenceCache().reset(); }

int32_t DBColumnLength(std::string_view sTable, std::string_view sColumn) {
  return ColumnLengthCache().ColumnLength(sTable, sColumn);
}

bool SystemValueExists(std::string_view sName, std::string_view sValue, std::string_view sHostName,
                       int32_t nPortNumber, std::string_view sUserName, std::string_view sPassword,
                       int32_t nTimeOut) {
  // This reference may be held across the query in AddNew, because the system value cache lives as
  // long as the thread and is not dropped by ResetExistingTables.
  CSystemValues& cache = SystemValueCache();
  if (const auto kept = cache.Item(Variant(CSystemValues::KeyOf(sName, sValue, sHostName, nPortNumber)))) {
    return kept->Exists();
  }
  return cache.AddNew(sName, sValue, sHostName, nPortNumber, sUserName, sPassword, nTimeOut)->Exists();
}

CTablesExist& ExistenceCache() {
  std::shared_ptr<CTablesExist>& cache = ThreadExistenceCache();
  // Made again on the first use after a reset, so callers always get a cache, though perhaps an
  // empty one.
  if (!cache) cache = std::make_shared<CTablesExist>();
  return *cache;
}

CColumnLengthCache& ColumnLengthCache() {
  thread_local CColumnLengthCache cache;
  return cache;
}

CSystemValues& SystemValueCache() {
  thread_local CSystemValues cache;
  return cache;
}

}  // namespace storekit::MDBUtil
