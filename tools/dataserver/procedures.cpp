/*
 * Implements a fixed set of stored procedures and functions as C++ bodies that run SQL on a SQLite
 * database. CallProcedure finds a definition by name, completes the arguments, runs the body
 * through db.Atomically and translates SQLite errors; CallInSql runs a definition the caller
 * already holds. Arguments travel in one vector that bodies read and overwrite in place: a
 * function has its result in slot 0 and its parameters after it, a procedure starts with its
 * parameters at slot 0. The index a body uses therefore depends on its entry in MakeProcedures.
 * The stored-query procedures also share a temporary table that remembers the connection's current
 * query.
 */
#include "dataserver/procedures.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "dataserver/database.hpp"
#include "dataserver/dates.hpp"
#include "dataserver/sql_dialect.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {

namespace sqlite = runtime::sqlite;

namespace {

// Written to tasks that are stopped. The update in TerminateTaskList skips tasks that already have
// this code, so the number also stands in its NOT IN list.
constexpr int64_t kCanceled = 7;

// Strips spaces only; a tab or line break stays and makes the number parsers refuse the text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void NotANumber(std::string_view text) {
  throw DbError(6502, VendorText(6502, "PL/SQL: numeric or value error: character to number conversion error"),
                "'" + std::string(text) + "' is not a number");
}

double Real(std::string_view text) {
  const std::string_view t = Trim(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text has to be consumed, so "12x" and "" are refused. from_chars also reads
  // "inf" and "nan", which is why the value must be finite as well.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty() || !std::isfinite(value)) NotANumber(text);
  return value;
}

// A whole number, or NULL.
std::optional<int64_t> Whole(const ArgValue& value) {
  // NULL passes through as no value, but empty text is not NULL and ends in NotANumber.
  if (!value) return std::nullopt;
  const std::string_view t = Trim(*value);
  int64_t whole = 0;
  // Integers are parsed directly first, because a detour through double would lose digits above
  // 2^53.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), whole);
  if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return whole;
  // Other spellings of a whole number get a second chance: "12.0" gives 12 and "1e3" gives 1000,
  // while "1.5" is refused below.
  const double real = Real(*value);
  // The bound of 9.0e18 lies just under the int64_t maximum of about 9.22e18, so the cast that
  // follows cannot overflow.
  if (std::trunc(real) != real || std::fabs(real) > 9.0e18) NotANumber(*value);
  return static_cast<int64_t>(real);
}

// The position in the list is the placeholder number: the first argument is ?1. Numbers are bound
// as text too, which matters where SQL compares a placeholder with a literal.
void Bind(sqlite::Statement& statement, std::initializer_list<ArgValue> arguments) {
  int index = 1;
  for (const ArgValue& argument : arguments) {
    if (argument) {
      statement.BindText(index++, *argument);
    } else {
      statement.BindNull(index++);
    }
  }
}

// Runs one statement of a procedure with positional arguments (text or
// NULL); the number of rows it changed.
int64_t Run(Database& db, std::string_view sql, std::initializer_list<ArgValue> arguments) {
  try {
    sqlite::Statement statement(db.Connection(), sql);
    Bind(statement, arguments);
    // Stepping to the end is what completes the statement; rows it may return are ignored.
    while (statement.Step()) {
    }
    return db.Connection().Changes();
  } catch (const sqlite::Error& error) {
    throw TranslateError(error, sql::FirstKeyword(sql));
  }
}

// The whole number in the first column of a query's first row; none without
// a row or with NULL there.
std::optional<int64_t> Scalar(Database& db, std::string_view sql, std::initializer_list<ArgValue> arguments) {
  try {
    sqlite::Statement statement(db.Connection(), sql);
    Bind(statement, arguments);
    // A missing row and a NULL give the same answer, so a caller cannot tell them apart.
    // KnownQuery uses this as an existence test.
    if (!statement.Step() || statement.ColumnTypeOf(0) == sqlite::ColumnType::Null) return std::nullopt;
    return statement.ColumnInt64(0);
  } catch (const sqlite::Error& error) {
    throw TranslateError(error, sql::FirstKeyword(sql));
  }
}

ArgValue Text(int64_t value) { return std::to_string(value); }
// An empty optional stays NULL instead of becoming text, so it reaches SQL as a bound NULL that
// coalesce and IS NULL can see.
ArgValue Text(const std::optional<int64_t>& value) {
  return value ? ArgValue(std::to_string(*value)) : ArgValue();
}

// Gives the current time plus the offset in days, in stored form. The offset may have a fraction,
// such as "0.5" for half a day, and NULL counts as 0, which is now. A sum that AddDays cannot
// represent raises 1841.
std::string PurgeTime(const ArgValue& offset) {
  const double days = offset ? Real(*offset) : 0.0;
  const auto when = dates::AddDays(dates::Now(), days);
  if (!when) throw DbError(1841, VendorText(1841, "(full) year must be between -4713 and +9999, and not be 0"));
  return dates::Stored(*when);
}

// The task's status, or the job's when the task id is NULL; a NULL code or
// message leaves that part as it was. Every call is kept in TASK_STATUS.
void UpdateStatus(Database& db, std::vector<ArgValue>& a) {
  const auto job = Whole(a[0]);
  const auto task = Whole(a[1]);
  const auto code = Whole(a[2]);
  if (!job) RaiseApplicationError(20010, "status.update_status needs a job id");
  // A task id selects the task row and leaves the job row alone. The job id must match as well, so
  // a task that belongs to another job is reported as 20011.
  if (task) {
    if (Run(db,
            "UPDATE RG_TASKLIST SET STATUS_CODE = coalesce(?1, STATUS_CODE),"
            " STATUS_MESSAGE = coalesce(?2, STATUS_MESSAGE) WHERE ID = ?3 AND JOBID = ?4",
            {Text(code), a[3], Text(task), Text(job)}) == 0) {
      RaiseApplicationError(20011, "task " + std::to_string(*task) + " of job " + std::to_string(*job) +
                                       " does not exist");
    }
  } else if (Run(db,
                 "UPDATE RG_JOBLIST SET STATUS_CODE = coalesce(?1, STATUS_CODE),"
                 " STATUS_MESSAGE = coalesce(?2, STATUS_MESSAGE) WHERE ID = ?3",
                 {Text(code), a[3], Text(job)}) == 0) {
    RaiseApplicationError(20012, "job " + std::to_string(*job) + " does not exist");
  }
  // Reached only when a row was updated, since an unknown task or job raises first. The history
  // row takes the code and message as sent: with a NULL code the task keeps its old one, but the
  // row here records NULL.
  Run(db,
      "INSERT INTO TASK_STATUS (JOB_ID, TASK_ID, STATUS_CODE, STATUS_MESSAGE, STATUS_TIME)"
      " VALUES (?1, ?2, ?3, ?4, ?5)",
      {Text(job), Text(task), Text(code), a[3], dates::Stored(dates::Now())});
}

// Deletes (i_delete not 0) or stops the tasks listed in RG_TASKLIST_TMP, then
// empties the list.
void TerminateTaskList(Database& db, std::vector<ArgValue>& a) {
  // NULL counts as 1, the same as the declared default, so only an explicit 0 stops the tasks
  // instead of deleting them.
  const bool remove = Whole(a[0]).value_or(1) != 0;
  // Completes a condition that ends in a column name. The join requires both task id and job id to
  // match, so a list entry that names the wrong job selects nothing.
  constexpr const char* kListed =
      " IN (SELECT l.TASK_ID FROM RG_TASKLIST_TMP l JOIN RG_TASKLIST t ON t.ID = l.TASK_ID AND t.JOBID = l.JOB_ID)";
  if (remove) {
    // The dependent rows go first because the subquery joins RG_TASKLIST: once the task rows are
    // deleted it finds nothing, and the rows in RG_DOWNLOAD and TASK_FILENAME would stay behind.
    Run(db, std::string("DELETE FROM RG_DOWNLOAD WHERE TASK_ID") + kListed, {});
    Run(db, std::string("DELETE FROM TASK_FILENAME WHERE TASKID") + kListed, {});
    Run(db, std::string("DELETE FROM RG_TASKLIST WHERE ID") + kListed, {});
  } else {
    // Tasks with codes 4 to 7 keep their status and message; any other listed task with a code is
    // set to 7.
    Run(db,
        std::string("UPDATE RG_TASKLIST SET STATUS_CODE = ?1, STATUS_MESSAGE = 'Task stopped'"
                    " WHERE STATUS_CODE NOT IN (4, 5, 6, 7) AND ID") +
            kListed,
        {Text(kCanceled)});
  }
  // The list is emptied in both cases, including entries that matched no task, so the next call
  // starts with a fresh list.
  Run(db, "DELETE FROM RG_TASKLIST_TMP", {});
}

void SetJobPurgeTime(Database& db, std::vector<ArgValue>& a) {
  const auto job = Whole(a[0]);
  // A NULL job id is bound as NULL, equals no ID and so ends in the same 20012 error as an unknown
  // one. The offset is converted before the UPDATE runs, so a bad offset changes nothing.
  if (Run(db, "UPDATE RG_JOBLIST SET PURGE_TIME = ?1 WHERE ID = ?2", {PurgeTime(a[1]), Text(job)}) == 0) {
    RaiseApplicationError(20012, "job " + a[0].value_or("NULL") + " does not exist");
  }
}

void SetTaskPurgeTime(Database& db, std::vector<ArgValue>& a) {
  const auto task = Whole(a[0]);
  // Works like SetJobPurgeTime, but finds the task by its id alone and reports a missing one as
  // 20011.
  if (Run(db, "UPDATE RG_TASKLIST SET PURGE_TIME = ?1 WHERE ID = ?2", {PurgeTime(a[1]), Text(task)}) == 0) {
    RaiseApplicationError(20011, "task " + a[0].value_or("NULL") + " does not exist");
  }
}

// True when at least one matching row exists; property and value are compared without regard to
// case. The statement runs outside Run and Scalar, so CallProcedure translates its errors.
bool IsEnterpriseServer(Database& db) {
  sqlite::Statement type(db.Connection(),
                         "SELECT 1 FROM PM_PRODUCT_INFO WHERE upper(PROPERTY) = 'PRODUCTTYPE'"
                         " AND upper(VALUE) = 'ENTERPRISE SERVER'");
  return type.Step();
}

// Puts the failed tasks of a job (or the one task) back to pending.
void RerunFailedTasks(Database& db, std::vector<ArgValue>& a) {
  if (!IsEnterpriseServer(db)) RaiseApplicationError(20001, "re-run of tasks is not supported by this server");
  const auto job = Whole(a[0]);
  const auto task = Whole(a[1]);
  // Only tasks with code 5 are touched. A NULL task id makes the middle condition true for each
  // row, so all such tasks of the job go back to code 1.
  const int64_t changed = Run(db,
                              "UPDATE RG_TASKLIST SET STATUS_CODE = 1, STATUS_MESSAGE = 'Re-run requested'"
                              " WHERE JOBID = ?1 AND (?2 IS NULL OR ID = ?2) AND STATUS_CODE = 5",
                              {Text(job), Text(task)});
  // The job goes back to code 1 only if at least one task did. When nothing matched, the call ends
  // without an error and the job keeps its status.
  if (changed > 0) {
    Run(db, "UPDATE RG_JOBLIST SET STATUS_CODE = 1, STATUS_MESSAGE = 'Re-run requested' WHERE ID = ?1",
        {Text(job)});
  }
}

// -- The stored-query package VQ_QUERY: queries kept as numbered rows of text.

// The connection's current query (SET_QUERY) lives in a table of the
// connection's own temporary schema.
void EnsureCurrentQueryTable(Database& db) {
  // IF NOT EXISTS lets each caller run this first without losing the stored id. On a new
  // connection the table starts empty, which means that no query is current.
  Run(db, "CREATE TEMP TABLE IF NOT EXISTS VQ_CURRENT_QUERY (QUERY_ID NUMBER(10))", {});
}

// The id of a stored query that exists; 20022 for any other (NULL included).
int64_t KnownQuery(Database& db, const ArgValue& id) {
  const auto query = Whole(id);
  // NULL is tested before the lookup. Text that is no whole number does not get this far, because
  // Whole raises 6502 for it.
  if (!query || !Scalar(db, "SELECT QUERY_ID FROM VQQ_QUERY WHERE QUERY_ID = ?1", {Text(*query)})) {
    RaiseApplicationError(20022, "query " + id.value_or("NULL") + " does not exist");
  }
  return *query;
}

// A new query under the name as sent; its id from VQQ_QUERY_SQ.
int64_t CreateQuery(Database& db, const ArgValue& name) {
  // The id is fetched before the INSERT because the caller needs it for the text rows or an output
  // argument. The name may be NULL, as CreateFQuery passes it.
  const auto id = Scalar(db, "SELECT nextval('VQQ_QUERY_SQ')", {});
  Run(db, "INSERT INTO VQQ_QUERY (QUERY_ID, QUERY_NAME) VALUES (?1, ?2)", {Text(id), name});
  return *id;
}

void NewQuery(Database& db, std::vector<ArgValue>& a) { a[1] = Text(CreateQuery(db, a[0])); }

void SetQuery(Database& db, std::vector<ArgValue>& a) {
  // The id is checked before the old entry is deleted, so an unknown id leaves the current query
  // as it was.
  const int64_t query = KnownQuery(db, a[0]);
  EnsureCurrentQueryTable(db);
  // Deleting before inserting keeps the table at one row at most, which AddQueryText relies on
  // when it reads only the first row.
  Run(db, "DELETE FROM temp.VQ_CURRENT_QUERY", {});
  Run(db, "INSERT INTO temp.VQ_CURRENT_QUERY (QUERY_ID) VALUES (?1)", {Text(query)});
}

// The text as the next row (one above the highest) of the current query.
void AddQueryText(Database& db, std::vector<ArgValue>& a) {
  // Without this, the SELECT on a connection that never called SET_QUERY would fail on a missing
  // table instead of giving the 20021 message.
  EnsureCurrentQueryTable(db);
  const auto current = Scalar(db, "SELECT QUERY_ID FROM temp.VQ_CURRENT_QUERY", {});
  if (!current) RaiseApplicationError(20021, "no current query: call vq_query.set_query first");
  // The id is checked again because DeleteQuery leaves VQ_CURRENT_QUERY alone, so the current
  // query may have been deleted since it was set.
  const int64_t query = KnownQuery(db, Text(current));
  // The aggregate returns one row even when the query has no text, and coalesce turns the NULL
  // maximum into 0. The first text thus becomes row 1, and after rows 1 and 2 comes row 3.
  Run(db,
      "INSERT INTO VQQ_QUERY_TEXT (QUERY_ID, QUERY_ROW, QUERY_TEXT)"
      " SELECT ?1, coalesce(max(QUERY_ROW), 0) + 1, ?2 FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?1",
      {Text(query), a[0]});
}

// The query itself stays, with its id and name; the next text added to it is row 1 again.
void ClearQuery(Database& db, std::vector<ArgValue>& a) {
  Run(db, "DELETE FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?1", {Text(KnownQuery(db, a[0]))});
}

void DeleteQuery(Database& db, std::vector<ArgValue>& a) {
  const int64_t query = KnownQuery(db, a[0]);
  // The text rows go before the query row they belong to. A current-query entry with this id is
  // not removed, and ADD_QUERY_TEXT then raises 20022.
  Run(db, "DELETE FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?1", {Text(query)});
  Run(db, "DELETE FROM VQQ_QUERY WHERE QUERY_ID = ?1", {Text(query)});
}

void CopyQuery(Database& db, std::vector<ArgValue>& a) {
  // The source is checked before the copy is created, so an unknown id uses up no new query. The
  // copied rows keep their row numbers.
  const int64_t query = KnownQuery(db, a[0]);
  const int64_t copy = CreateQuery(db, a[1]);
  Run(db,
      "INSERT INTO VQQ_QUERY_TEXT (QUERY_ID, QUERY_ROW, QUERY_TEXT)"
      " SELECT ?1, QUERY_ROW, QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?2",
      {Text(copy), Text(query)});
  a[2] = Text(copy);
}

// A new stored query holding the rows of p_query_id; its id into p_filter_id.
void CreateFQuery(Database& db, std::vector<ArgValue>& a) {
  const int64_t query = KnownQuery(db, a[0]);
  // The new query gets a NULL name, because this procedure has no name parameter.
  const int64_t copy = CreateQuery(db, ArgValue());
  Run(db,
      "INSERT INTO VQQ_QUERY_TEXT (QUERY_ID, QUERY_ROW, QUERY_TEXT)"
      " SELECT ?1, QUERY_ROW, QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?2",
      {Text(copy), Text(query)});
  a[1] = Text(copy);
}

// The rows of p_filter_id replaced by those of p_query_id.
void CopyNFQuery(Database& db, std::vector<ArgValue>& a) {
  const int64_t query = KnownQuery(db, a[0]);
  // Both ids are checked before the DELETE, so an unknown source or target leaves the existing
  // rows in place.
  const int64_t filter = KnownQuery(db, a[1]);
  Run(db, "DELETE FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?1", {Text(filter)});
  Run(db,
      "INSERT INTO VQQ_QUERY_TEXT (QUERY_ID, QUERY_ROW, QUERY_TEXT)"
      " SELECT ?1, QUERY_ROW, QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = ?2",
      {Text(filter), Text(query)});
}

// -- The enterprise packages -----------------------------------------------------

void Stamp(Database& db, std::string_view kind) {
  // Records the current time under the kind; LastUpdate reads it back by the same text.
  Run(db, "INSERT OR REPLACE INTO EA_LAST_UPDATE (KIND, UPDATE_TIME) VALUES (?1, ?2)",
      {std::string(kind), dates::Stored(dates::Now())});
}

// A parent of 0 or NULL is none.
ArgValue Parent(const ArgValue& value) {
  // "0" and NULL both give NULL, while "17.0" gives "17", because the number is written again from
  // its parsed value.
  const auto parent = Whole(value);
  return parent && *parent != 0 ? Text(*parent) : ArgValue();
}

// As a function it receives the name in a[1] and the parent in a[2], and leaves the new id in
// a[0].
void AddCommonEntity(Database& db, std::vector<ArgValue>& a) {
  const auto id = Scalar(db, "SELECT nextval('EA_COMMON_ENTITY_SQ')", {});
  Run(db, "INSERT INTO EA_COMMON_ENTITY (ID, NAME, PARENT_ID) VALUES (?1, ?2, ?3)", {Text(id), a[1], Parent(a[2])});
  Stamp(db, "ENTITY");
  a[0] = Text(id);
}

void ReparentCommonEntity(Database& db, std::vector<ArgValue>& a) {
  const auto entity = Whole(a[0]);
  // This is a procedure, so the entity is a[0] and the parent a[1]. A parent of 0 or NULL makes
  // the entity a root, and the time stamp is written only after a row was found.
  if (Run(db, "UPDATE EA_COMMON_ENTITY SET PARENT_ID = ?1 WHERE ID = ?2", {Parent(a[1]), Text(entity)}) == 0) {
    RaiseApplicationError(20013, "entity " + a[0].value_or("NULL") + " does not exist");
  }
  Stamp(db, "ENTITY");
}

void RemoveCommonEntity(Database& db, std::vector<ArgValue>& a) {
  // An id that matches no row is not an error, and the time stamp is renewed even then.
  Run(db, "DELETE FROM EA_COMMON_ENTITY WHERE ID = ?1", {Text(Whole(a[0]))});
  Stamp(db, "ENTITY");
}

void EntityHasEquiv(Database& db, std::vector<ArgValue>& a) {
  // The result is the number of equivalents, not a 0 or 1 flag; an entity without any gives 0.
  a[0] = Text(Scalar(db, "SELECT count(*) FROM EA_ENTITY_EQV WHERE COMMON_ENTITY_ID = ?1", {Text(Whole(a[1]))}));
}

void IsServerGroupDocumentValid(Database& db, std::vector<ArgValue>& a) {
  // Returns the reason text, or NULL both when the group has none recorded and when there is no
  // such group. Only the first parameter, a[1], is read.
  sqlite::Statement reason(db.Connection(), "SELECT INVALID_REASON FROM EA_SERVER_GROUP WHERE ID = ?1");
  Bind(reason, {Text(Whole(a[1]))});
  a[0] = reason.Step() && reason.ColumnTypeOf(0) != sqlite::ColumnType::Null ? ArgValue(reason.ColumnText(0))
                                                                             : ArgValue();
}

void AddEntityEqv(Database& db, std::vector<ArgValue>& a) {
  // The entity is looked up by its exact name, since callers send a name and the table stores the
  // id. A NULL name equals nothing in SQL and so ends in 20014.
  const auto entity = Scalar(db, "SELECT ID FROM EA_COMMON_ENTITY WHERE NAME = ?1", {a[1]});
  if (!entity) RaiseApplicationError(20014, "common entity " + a[1].value_or("NULL") + " does not exist");
  Run(db, "INSERT INTO EA_ENTITY_EQV (VERSION_ID, COMMON_ENTITY_ID, ENTITY_LABEL) VALUES (?1, ?2, ?3)",
      {Text(Whole(a[0])), Text(entity), a[2]});
  Stamp(db, "ENTITY");
}

// Parses the text and writes it back in stored form, so comparisons do not depend on the caller's
// spelling. NULL and unparsable text both raise 1861.
std::string DateArgument(const ArgValue& value) {
  const auto when = value ? dates::Parse(*value) : std::nullopt;
  if (!when) throw DbError(1861, VendorText(1861, "literal does not match format string"));
  return dates::Stored(*when);
}

// 1 when a mark of the group and user (and the server, unless 0) is not
// earlier than the time.
void ExportRequired(Database& db, std::vector<ArgValue>& a) {
  // The server is bound as text, and SQLite does not treat the text '0' as equal to the number 0
  // without a conversion, hence the CAST. A NULL server becomes 0 and so means any server.
  const auto found = Scalar(db,
                            "SELECT count(*) FROM EA_EXP_REQUIRED WHERE GROUP_ID = ?1 AND USER_ID = ?3"
                            " AND (CAST(?2 AS INTEGER) = 0 OR SERVER_ID = ?2) AND REQUIRED_TIME >= ?4",
                            {Text(Whole(a[1])), Text(Whole(a[2]).value_or(0)), Text(Whole(a[3])), DateArgument(a[4])});
  a[0] = Text(found.value_or(0) > 0 ? 1 : 0);
}

void ClearExpRequired(Database& db, std::vector<ArgValue>& a) {
  // Applies to the user's marks of all groups and servers. The bound is inclusive, so a mark at
  // exactly the given time goes too, although EXPORT_REQUIRED with that time would have counted
  // it.
  Run(db, "DELETE FROM EA_EXP_REQUIRED WHERE USER_ID = ?1 AND REQUIRED_TIME <= ?2",
      {Text(Whole(a[0])), DateArgument(a[1])});
}

// The remote login's question: is the user known with this (scrambled)
// password, or to be created?
void FindOrCreateUser(Database& db, std::vector<ArgValue>& a) {
  // a[2] carries the question and the answer: "TRUE" on entry asks for an unknown user to be
  // created, and on return it holds "TRUE" or the reason for the refusal. An omitted argument is
  // NULL and creates nobody.
  const std::string name = a[0].value_or("");
  const std::string password = toolbase::MUtility::DecryptUserPassword(a[1].value_or(""));
  // Names match without regard to case. The columns are read by position below: 0 is the password,
  // 1 EA_REMOTE and 2 DATA_ADMIN.
  sqlite::Statement user(db.Connection(),
                         "SELECT PASSWORD, EA_REMOTE, DATA_ADMIN FROM DS_USERS WHERE upper(USER_NAME) = upper(?1)");
  user.BindText(1, name);
  if (!user.Step()) {
    if (a[2].value_or("") != "TRUE") {
      a[2] = "USER DOESN'T EXIST";
      return;
    }
    // Only name and password are given, so the other columns take the defaults of the table.
    Run(db, "INSERT INTO DS_USERS (USER_NAME, PASSWORD) VALUES (?1, ?2)", {name, password});
    a[2] = "TRUE";
    return;
  }
  // Both flags are tested before the password, so a user marked "N" gets the error whatever
  // password was sent. Only the exact value "N" refuses.
  if (user.ColumnText(1) == "N") RaiseApplicationError(20011, "user " + name + " is not an enterprise remote user");
  if (user.ColumnText(2) == "N") RaiseApplicationError(20012, "user " + name + " is not a data admin user");
  a[2] = user.ColumnText(0) == password ? "TRUE" : "INVALID PASSWORD";
}

// The result is 0 when a host is set and 1 when it is not, so it reads as an error code rather
// than as a yes. The message in a[1] is NULL on success.
void CheckSmtpVal(Database& db, std::vector<ArgValue>& a) {
  const auto set = Scalar(db,
                          "SELECT count(*) FROM VQ_SYSTEM_VALUES_V WHERE NAME = 'SMTPHost'"
                          " AND VALUE IS NOT NULL AND VALUE <> ''",
                          {});
  if (set.value_or(0) > 0) {
    a[0] = Text(0);
    a[1] = ArgValue();
    return;
  }
  a[0] = Text(1);
  a[1] = "SMTP host is not set";
}

// The reasons joined with "|", NULL for none.
ArgValue Reasons(Database& db, std::string_view sql, const ArgValue& id) {
  sqlite::Statement reasons(db.Connection(), sql);
  Bind(reasons, {Text(Whole(id))});
  std::string joined;
  // A separate flag is needed because joined may still be empty after a row: the reasons "" and
  // "b" must give "|b", and a single empty reason must give empty text rather than NULL.
  bool any = false;
  while (reasons.Step()) {
    if (any) joined += "|";
    joined += reasons.ColumnText(0);
    any = true;
  }
  return any ? ArgValue(joined) : ArgValue();
}

void LengthyReason(Database& db, std::vector<ArgValue>& a) {
  // Sorting by rowid fixes the order of the joined text. The second declared parameter, a[2], is
  // not read.
  a[0] = Reasons(db, "SELECT REASON FROM LENGTHY_REPORT WHERE REPORT_ID = ?1 ORDER BY rowid", a[1]);
}

void LengthyReports(Database& db, std::vector<ArgValue>& a) {
  // Collects the reasons of all reports in the group, in the order of the group's items and then
  // of each report's own reasons.
  a[0] = Reasons(db,
                 "SELECT l.REASON FROM JOB_GROUP_ITEM g JOIN LENGTHY_REPORT l ON l.REPORT_ID = g.DOCUMENT_ID"
                 " WHERE g.GROUP_ID = ?1 ORDER BY g.rowid, l.rowid",
                 a[1]);
}

ArgValue LastUpdate(Database& db, std::string_view kind) {
  sqlite::Statement stamp(db.Connection(), "SELECT UPDATE_TIME FROM EA_LAST_UPDATE WHERE KIND = ?1");
  stamp.BindText(1, kind);
  // A kind that was never stamped gives NULL, not an error.
  if (!stamp.Step() || stamp.ColumnTypeOf(0) == sqlite::ColumnType::Null) return ArgValue();
  return stamp.ColumnText(0);
}

void LastEntityUpdate(Database& db, std::vector<ArgValue>& a) { a[0] = LastUpdate(db, "ENTITY"); }
void LastFieldUpdate(Database& db, std::vector<ArgValue>& a) { a[0] = LastUpdate(db, "FIELD"); }

// A parameter made here has no default, so a call that leaves it out is refused; one made by Out
// may be left out and starts as NULL.
ParameterDef In(std::string name, std::string type) { return {std::move(name), std::move(type), false, std::nullopt}; }
ParameterDef Out(std::string name, std::string type) { return {std::move(name), std::move(type), true, std::nullopt}; }

// Each entry holds package, name, return type, parameters and body. Giving an entry a return type,
// or adding or moving a parameter, shifts the indices its body uses, so both must change together.
std::vector<ProcedureDef> MakeProcedures() {
  std::vector<ProcedureDef> all;
  all.push_back({"status", "update_status", std::nullopt,
                 {In("job_id", "NUMBER"), In("task_id", "NUMBER"), In("status_code", "NUMBER"),
                  In("message", "VARCHAR2")},
                 UpdateStatus});
  // Spelled out because In cannot give a default; a call without arguments gets "1" and deletes.
  all.push_back({"", "RG_TERMINATE_TASKLIST", std::nullopt, {{"i_delete", "NUMBER", false, "1"}}, TerminateTaskList});
  all.push_back({"", "RG_SetJobPurgeTime", std::nullopt, {In("JobID", "NUMBER"), In("Offset", "NUMBER")},
                 SetJobPurgeTime});
  all.push_back({"", "RG_SetTaskPurgeTime", std::nullopt, {In("TaskID", "NUMBER"), In("Offset", "NUMBER")},
                 SetTaskPurgeTime});
  all.push_back({"EA_Client", "rerun_failed_tasks", std::nullopt, {In("job_id", "NUMBER"), In("task_id", "NUMBER")},
                 RerunFailedTasks});
  all.push_back({"VQ_QUERY", "NEW_QUERY", std::nullopt, {In("p_name", "VARCHAR2"), Out("p_query_id", "NUMBER")},
                 NewQuery});
  all.push_back({"VQ_QUERY", "SET_QUERY", std::nullopt, {In("p_query_id", "NUMBER")}, SetQuery});
  all.push_back({"VQ_QUERY", "ADD_QUERY_TEXT", std::nullopt, {In("p_text", "VARCHAR2")}, AddQueryText});
  all.push_back({"VQ_QUERY", "CLEAR_QUERY", std::nullopt, {In("p_query_id", "NUMBER")}, ClearQuery});
  all.push_back({"VQ_QUERY", "DELETE_QUERY", std::nullopt, {In("p_query_id", "NUMBER")}, DeleteQuery});
  all.push_back({"VQ_QUERY", "COPY_QUERY", std::nullopt,
                 {In("p_query_id", "NUMBER"), In("p_name", "VARCHAR2"), Out("p_new_id", "NUMBER")}, CopyQuery});
  all.push_back({"VQ_QUERY", "CREATEFQUERY", std::nullopt,
                 {In("p_query_id", "NUMBER"), Out("p_filter_id", "NUMBER")}, CreateFQuery});
  all.push_back({"VQ_QUERY", "COPYNFQUERY", std::nullopt, {In("p_query_id", "NUMBER"), In("p_filter_id", "NUMBER")},
                 CopyNFQuery});
  all.push_back({"EA_CLIENT", "ADD_COMMON_ENTITY", "NUMBER", {In("p_name", "VARCHAR2"), In("p_parent", "NUMBER")},
                 AddCommonEntity});
  all.push_back({"EA_CLIENT", "REPARENT_COMMON_ENTITY", std::nullopt,
                 {In("p_entity", "NUMBER"), In("p_parent", "NUMBER")}, ReparentCommonEntity});
  all.push_back({"EA_CLIENT", "REMOVE_COMMON_ENTITY", std::nullopt, {In("p_entity", "NUMBER")}, RemoveCommonEntity});
  all.push_back({"EA_CLIENT", "ENTITY_HAS_EQUIV", "NUMBER", {In("p_entity", "NUMBER")}, EntityHasEquiv});
  // The last three parameters are not read by the body, but they have no default, so callers still
  // have to send them.
  all.push_back({"EA_CLIENT", "ISSERVERGROUPDOCUMENTVALID", "VARCHAR2",
                 {In("p_id", "NUMBER"), In("p_a", "NUMBER"), In("p_b", "NUMBER"), In("p_c", "NUMBER")},
                 IsServerGroupDocumentValid});
  all.push_back({"EA_DD", "EA_ADD_ENTITY_EQV", std::nullopt,
                 {In("p_version", "NUMBER"), In("p_common_name", "VARCHAR2"), In("p_label", "VARCHAR2")},
                 AddEntityEqv});
  all.push_back({"EA_EXP", "EXPORT_REQUIRED", "NUMBER",
                 {In("p_group", "NUMBER"), In("p_server", "NUMBER"), In("p_user", "NUMBER"), In("p_time", "VARCHAR2")},
                 ExportRequired});
  all.push_back({"EA_EXP", "CLEAR_EXP_REQUIRED", std::nullopt, {In("p_user", "NUMBER"), In("p_time", "VARCHAR2")},
                 ClearExpRequired});
  all.push_back({"", "EA_FINDORCREATEUSER", std::nullopt,
                 {In("p_user", "VARCHAR2"), In("p_pwd", "VARCHAR2"), Out("p_create", "VARCHAR2")}, FindOrCreateUser});
  // Has both a result and an output parameter: a[0] is the code and a[1] the message.
  all.push_back({"", "CHECK_SMTP_VAL", "NUMBER", {Out("p_message", "VARCHAR2")}, CheckSmtpVal});
  all.push_back({"LENGTHYREPORT", "REASON", "VARCHAR2", {In("p_report", "NUMBER"), In("p_unused", "NUMBER")},
                 LengthyReason});
  all.push_back({"LENGTHYREPORT", "LENGTHYREPORTS", "VARCHAR2", {In("p_group", "NUMBER")}, LengthyReports});
  all.push_back({"", "EA_LAST_ENTITY_UPDATE", "DATE", {}, LastEntityUpdate});
  all.push_back({"", "LAST_FIELD_UPDATE", "DATE", {}, LastFieldUpdate});
  return all;
}

// Compares names in upper case, so "ea_client.rerun_failed_tasks" finds the entry written as
// EA_Client. An entry without a package matches only its bare name. The pointer stays valid
// because the table is built once and not changed.
const ProcedureDef* Find(std::string_view name) {
  const std::string wanted = sql::Upper(name);
  for (const ProcedureDef& p : Procedures()) {
    const std::string full = p.package.empty() ? sql::Upper(p.name) : sql::Upper(p.package + "." + p.name);
    if (full == wanted) return &p;
  }
  return nullptr;
}

[[noreturn]] void PlsError(std::string_view text) {
  throw DbError(6550, VendorText(6550, "line 1, column 7: " + std::string(text)));
}

// Missing trailing arguments: optional ones get their defaults, OUT ones
// NULL; any other shortfall or excess is refused.
void CompleteArguments(const ProcedureDef& p, std::vector<ArgValue>& args, std::string_view name) {
  // With a return type, slot 0 is not counted as a parameter. EXPORT_REQUIRED has 4 parameters, so
  // a complete vector holds 5 entries.
  const size_t slot = p.returns ? 1 : 0;
  // The first test must come first: with an empty vector and a slot of 1, the subtraction in the
  // second would wrap.
  if (args.size() < slot || args.size() - slot > p.parameters.size()) {
    PlsError("PLS-00306: wrong number or types of arguments in call to '" + sql::Upper(name) + "'");
  }
  // Starts at the first parameter without an argument. Since arguments are positional, only
  // trailing ones can be missing, and appending puts each value in its proper slot.
  for (size_t i = args.size() - slot; i < p.parameters.size(); ++i) {
    const ParameterDef& parameter = p.parameters[i];
    if (!parameter.out && !parameter.defaultValue) {
      PlsError("PLS-00306: wrong number or types of arguments in call to '" + sql::Upper(name) + "'");
    }
    args.push_back(parameter.out ? ArgValue() : parameter.defaultValue);
  }
}

}  // namespace

const std::vector<ProcedureDef>& Procedures() {
  // Built on first use and kept until the program ends, so references and pointers to its entries
  // can be handed out.
  static const std::vector<ProcedureDef> kAll = MakeProcedures();
  return kAll;
}

const ProcedureDef& CallProcedure(Database& db, std::string_view name, std::vector<ArgValue>& args,
                                  bool withResultSlot) {
  const ProcedureDef* p = Find(name);
  // A procedure the database leaves out is reported just like an unknown name.
  if (p != nullptr && db.Omitted(*p)) p = nullptr;
  if (p == nullptr) PlsError("PLS-00201: identifier '" + sql::Upper(name) + "' must be declared");
  if (p->returns && !withResultSlot) {
    PlsError("PLS-00221: '" + sql::Upper(name) + "' is not a procedure or is undefined");
  }
  // The count is checked before the body starts, so a call with wrong arguments runs none of its
  // SQL.
  CompleteArguments(*p, args, name);
  try {
    // Many bodies run several statements that belong together, such as the deletes in DeleteQuery,
    // so the body is passed to Atomically as one unit.
    db.Atomically([&] { p->body(db, args); });
  } catch (const sqlite::Error& error) {
    // Run and Scalar translate their own errors; this catches those of bodies that use a Statement
    // directly, such as Reasons. No single statement is known here, so "BEGIN" stands in for the
    // keyword.
    throw TranslateError(error, "BEGIN");
  }
  return *p;
}

// The caller supplies the definition and, for a function, the result slot in args[0]. Unlike
// CallProcedure, this neither opens an atomic unit nor checks Omitted, and a sqlite::Error from
// the body reaches the caller untranslated.
void CallInSql(Database& db, const ProcedureDef& function, std::vector<ArgValue>& args) {
  CompleteArguments(function, args, function.package.empty() ? function.name : function.package + "." + function.name);
  function.body(db, args);
}

}  // namespace dataserver
