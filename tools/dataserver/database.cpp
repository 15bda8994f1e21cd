/*
 * Runs a client's SQL on SQLite and answers in another vendor's terms: its functions, dictionary
 * views, error codes and column types. Setup prepares the connection once; after that Execute
 * checks and rewrites one statement, and Run executes it, reads the rows and describes the
 * columns. FunctionState is shared by the SQL functions, the busy and progress handlers and Run,
 * which sets the deadline of a statement. Errors raised in SQL functions pass through SQLite as
 * text, and TranslateError turns them back into DbError. Open transactions form a stack that
 * Begin, Commit and Rollback work on from its end.
 */
#include "dataserver/database.hpp"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <thread>

#include "dataserver/dates.hpp"
#include "dataserver/procedures.hpp"
#include "dataserver/sql_dialect.hpp"

namespace dataserver {

namespace sqlite = runtime::sqlite;
using Clock = std::chrono::steady_clock;

namespace {

// How long a writer waits for another connection's transaction, and in what
// steps it looks whether it should give up sooner.
constexpr std::chrono::milliseconds kBusyTimeout{10000};
constexpr std::chrono::milliseconds kBusyStep{5};
// SQLite steps between two looks at the clock and the cancel flag.
constexpr int kProgressSteps = 1000;
// What every row adds to an answer besides its values:
// <OBJECT Class="ROW" Id="n"><![CDATA[...]]></OBJECT>.
constexpr size_t kRowOverhead = 48;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Takes what follows the first ": ", as in "UNIQUE constraint failed: T.A", which gives "T.A". A
// message without one gives an empty text.
std::string AfterColon(std::string_view message) {
  const size_t colon = message.find(": ");
  return std::string(colon == std::string_view::npos ? std::string_view() : message.substr(colon + 2));
}

// -- SQL functions -----------------------------------------------------------

void ResultText(sqlite3_context* context, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; callers pass temporaries
  // that are gone right after it.
  sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The message carries the vendor's prefix, by which TranslateError later recognizes it and
// recovers the code.
void ResultError(sqlite3_context* context, int32_t code, std::string_view text) {
  const std::string message = VendorText(code, text);
  sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

std::string ArgText(sqlite3_value* value) {
  // The text has to be fetched before its byte count, because the count refers to the converted
  // text. NULL gives an empty string here, so callers that tell the two apart ask IsNull first.
  const auto* text = sqlite3_value_text(value);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value)))
                         : std::string();
}

bool IsNull(sqlite3_value* value) { return sqlite3_value_type(value) == SQLITE_NULL; }

void SysdateFunction(sqlite3_context* context, int, sqlite3_value**) {
  ResultText(context, dates::Stored(dates::Now()));
}

void ToDateFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (IsNull(argv[i])) return sqlite3_result_null(context);
  }
  const std::string text = ArgText(argv[0]);
  // With a mask the text must fit the mask; without one dates::Parse decides which forms are read.
  // Either way the result is the stored text form, so it compares with dates in the tables.
  const auto value = argc > 1 ? dates::FromMask(text, ArgText(argv[1])) : dates::Parse(text);
  if (!value) return ResultError(context, 1861, "literal does not match format string");
  ResultText(context, dates::Stored(*value));
}

void TruncFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (IsNull(argv[0]) || (argc > 1 && IsNull(argv[1]))) return sqlite3_result_null(context);
  const int type = sqlite3_value_type(argv[0]);
  // The value decides between the two meanings of TRUNC: a text that reads as a date is cut to the
  // unit in the second argument, or to the day without one. Other text goes on as a number.
  if (type == SQLITE_TEXT) {
    if (const auto date = dates::Parse(ArgText(argv[0]))) {
      const auto cut = dates::Truncate(*date, argc > 1 ? ArgText(argv[1]) : "DD");
      if (!cut) return ResultError(context, 1898, "too many precision specifiers");
      return ResultText(context, dates::Stored(*cut));
    }
  }
  // The numeric type is asked for because it converts text that looks like a number: '12.7' passes
  // and is cut to 12, while 'abc' stays text and is refused.
  if (sqlite3_value_numeric_type(argv[0]) == SQLITE_TEXT) return ResultError(context, 1722, "invalid number");
  // Returned without going through double, which cannot hold integers beyond 53 bits exactly.
  if (type == SQLITE_INTEGER && argc == 1) return sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
  const double number = sqlite3_value_double(argv[0]);
  const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  if (places < -15 || places > 15) return sqlite3_result_double(context, number);
  // Shifts the wanted digits before the point, cuts, and shifts back. TRUNC(123.456, 2) scales to
  // 12345.6, cuts to 12345 and gives 123.45; TRUNC(1234, -2) scales to 12.34, cuts to 12 and gives
  // 1200.
  const double scale = std::pow(10.0, places);
  const double cut = std::trunc(number * scale) / scale;
  // Without decimal places the result is handed over as an integer. The bound lies below the
  // largest int64_t, about 9.22e18, so the cast cannot overflow; larger results stay doubles.
  if (places <= 0 && std::fabs(cut) < 9.0e18) return sqlite3_result_int64(context, static_cast<int64_t>(cut));
  sqlite3_result_double(context, cut);
}

void NvlFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_value(context, IsNull(argv[0]) ? argv[1] : argv[0]);
}

// Two numbers compare by value, so 1 matches 1.0. If either side is not a number both are compared
// as text, so 1 also matches '1'.
bool DecodeMatches(sqlite3_value* a, sqlite3_value* b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) && IsNull(b);
  const auto numeric = [](sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
  };
  if (numeric(a) && numeric(b)) return sqlite3_value_double(a) == sqlite3_value_double(b);
  return ArgText(a) == ArgText(b);
}

// DECODE(expr, search1, result1, ..., [default]); NULL matches NULL.
void DecodeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 3) return ResultError(context, 938, "not enough arguments for function");
  int i = 1;
  // Walks the search and result pairs; an argument left over after the last pair is the default.
  // With four arguments the pair is 1 and 2, and i ends at 3, the default. With three, i ends at 3
  // with nothing there, and the result is NULL.
  for (; i + 1 < argc; i += 2) {
    if (DecodeMatches(argv[0], argv[i])) return sqlite3_result_value(context, argv[i + 1]);
  }
  if (i < argc) return sqlite3_result_value(context, argv[i]);
  sqlite3_result_null(context);
}

}  // namespace

// The per-connection state of the functions and handlers: the connection to
// read the sequences with, the last number each sequence gave this session,
// and the limits of the client's statement that runs.
struct SqlCall;

// SQLite holds raw pointers to this object as the user data of functions and handlers, so it must
// keep its address and outlive their use.
struct FunctionState {
  sqlite::Connection* connection = nullptr;
  Database* database = nullptr;
  // The procedure table's functions callable in SQL.
  std::vector<std::unique_ptr<SqlCall>> sqlCalls;
  // Keyed by the sequence name in upper case; filled by NEXTVAL and read by CURRVAL.
  std::map<std::string, int64_t> current;
  StatementLimits limits;
  // Set while Run executes a statement under a time limit, and empty otherwise.
  std::optional<Clock::time_point> deadline;
  // Tells a passed deadline from a cancellation: SQLite reports both as the same interrupt.
  bool timedOut = false;
  Clock::time_point busySince;

  // Without a callback nothing is ever cancelled.
  bool Cancelled() const { return limits.cancelled && limits.cancelled(); }
};

// User data of one registered procedure function: which procedure to run, and the connection's
// state to run it with.
struct SqlCall {
  FunctionState* state;
  const ProcedureDef* procedure;
};

namespace {

void NextvalFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* state = static_cast<FunctionState*>(sqlite3_user_data(context));
  const std::string name = sql::Upper(ArgText(argv[0]));
  try {
    // Raising the number and reading it back is a single statement, so two connections cannot draw
    // the same number. With LAST_NUMBER 10 and INCREMENT_BY 1 the call stores 11 and returns 11.
    // No row back means that no sequence has the name.
    sqlite::Statement next(*state->connection,
                           "UPDATE DS_SEQUENCES SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY "
                           "WHERE SEQUENCE_NAME = ?1 RETURNING LAST_NUMBER");
    next.BindText(1, name);
    if (!next.Step()) return ResultError(context, 2289, "sequence " + name + " does not exist");
    const int64_t value = next.ColumnInt64(0);
    // Stepped to its end, so that the update is finished before its number is handed out.
    while (next.Step()) {
    }
    state->current[name] = value;
    sqlite3_result_int64(context, value);
  } catch (const sqlite::Error& error) {
    const DbError failure = TranslateError(error, "UPDATE");
    sqlite3_result_error(context, failure.what(), -1);
  }
}

void CurrvalFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* state = static_cast<FunctionState*>(sqlite3_user_data(context));
  const std::string name = sql::Upper(ArgText(argv[0]));
  // Looks in the session's own map and not in the table, where another connection may have raised
  // the number since. Before the first NEXTVAL of this session there is nothing to return, which
  // is an error.
  const auto found = state->current.find(name);
  if (found == state->current.end()) {
    return ResultError(context, 8002, "sequence " + name + ".CURRVAL is not yet defined in this session");
  }
  sqlite3_result_int64(context, found->second);
}

// A function of the procedure table called in SQL ("pkg.f(args)" reaches it
// as pkg__f): the same body as a PROCEDURE request, its result the value.
void ProcedureFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const auto* call = static_cast<const SqlCall*>(sqlite3_user_data(context));
  const ProcedureDef& procedure = *call->procedure;
  const std::string name =
      procedure.package.empty() ? sql::Upper(procedure.name) : sql::Upper(procedure.package + "." + procedure.name);
  // Checked at each call because the function was registered in Setup and stays registered when
  // Omit is called later. The error has the code and wording that an unknown function gets.
  if (call->state->database->Omitted(procedure)) return ResultError(context, 904, name + ": invalid identifier");
  // Slot 0 is kept for the function's result, and the arguments follow from slot 1. An empty slot
  // stands for NULL, both on the way in and in the result.
  std::vector<ArgValue> args{ArgValue()};
  for (int i = 0; i < argc; ++i) {
    if (IsNull(argv[i])) {
      args.emplace_back();
    } else {
      args.emplace_back(ArgText(argv[i]));
    }
  }
  try {
    CallInSql(*call->state->database, procedure, args);
  } catch (const DbError& error) {
    const std::string& message = error.Message();
    return sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
  } catch (const sqlite::Error& error) {
    const DbError failure = TranslateError(error, "SELECT");
    return sqlite3_result_error(context, failure.Message().c_str(), static_cast<int>(failure.Message().size()));
  }
  if (!args[0]) return sqlite3_result_null(context);
  // Procedures give their results as text. A NUMBER becomes an SQL integer if the whole text is
  // one: "12" does, while "12.5" stops at the point and is passed on as text. returns can be read
  // without a check because Setup registers only procedures that have it.
  if (*procedure.returns == "NUMBER") {
    int64_t whole = 0;
    const std::string& text = *args[0];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
      return sqlite3_result_int64(context, whole);
    }
  }
  ResultText(context, *args[0]);
}

// The length in a declared type ("VARCHAR2(200)" -> 200), 0 without one.
int64_t DeclaredLength(std::string_view type) {
  const size_t open = type.find('(');
  if (open == std::string_view::npos) return 0;
  int64_t value = 0;
  const char* first = type.data() + open + 1;
  // Reading stops at the first character that is no digit, so "NUMBER(10,2)" gives 10. No digit
  // right after the parenthesis, or a number too large for the type, gives 0.
  const auto [end, ec] = std::from_chars(first, type.data() + type.size(), value);
  return ec == std::errc() && end != first ? value : 0;
}

// Cuts the type at its parenthesis and drops blanks before it, so "number (10)" gives "NUMBER".
// Blanks inside stay, as in "DOUBLE PRECISION".
std::string DeclaredName(std::string_view type) {
  const size_t open = type.find('(');
  std::string name = sql::Upper(type.substr(0, open));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void TypeLengthFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  sqlite3_result_int64(context, DeclaredLength(ArgText(argv[0])));
}

void TypeNameFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  ResultText(context, DeclaredName(ArgText(argv[0])));
}

// FS_GetColumnLength(table, column): the declared length of a text column;
// NULL for a column it does not know.
void ColumnLengthFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* state = static_cast<FunctionState*>(sqlite3_user_data(context));
  try {
    sqlite::Statement column(*state->connection,
                             "SELECT c.type FROM main.sqlite_schema m JOIN pragma_table_info(m.name) c "
                             "WHERE m.type IN ('table', 'view') AND upper(m.name) = upper(?1) "
                             "AND upper(c.name) = upper(?2)");
    column.BindText(1, ArgText(argv[0]));
    column.BindText(2, ArgText(argv[1]));
    if (!column.Step()) return sqlite3_result_null(context);
    const int64_t length = DeclaredLength(column.ColumnText(0));
    // A type declared without a length, such as DATE, gives NULL and not 0.
    if (length == 0) return sqlite3_result_null(context);
    sqlite3_result_int64(context, length);
  } catch (const sqlite::Error& error) {
    sqlite3_result_error(context, error.Message().c_str(), -1);
  }
}

// SQLite is C: no exception may pass through it.
template <void (*Function)(sqlite3_context*, int, sqlite3_value**)>
void Guarded(sqlite3_context* context, int argc, sqlite3_value** argv) {
  // SQLite takes a bare function pointer, so each wrapped function gets its own instance of the
  // template. bad_alloc has to be caught first, being a std::exception itself; its handler needs
  // no memory for a message.
  try {
    Function(context, argc, argv);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

struct FunctionDef {
  const char* name;
  // -1 accepts any number of arguments. A name with two fixed counts, such as trunc, needs an
  // entry for each.
  int arguments;
  void (*call)(sqlite3_context*, int, sqlite3_value**);
  // True only where the result depends on nothing but the arguments: SQLite may then call the
  // function once and reuse the value. For nextval that would hand out one number for many rows.
  bool deterministic;
};

constexpr FunctionDef kFunctions[] = {
    {"sysdate", 0, Guarded<SysdateFunction>, false},
    {"to_date", 1, Guarded<ToDateFunction>, true},
    {"to_date", 2, Guarded<ToDateFunction>, true},
    {"trunc", 1, Guarded<TruncFunction>, true},
    {"trunc", 2, Guarded<TruncFunction>, true},
    {"nvl", 2, Guarded<NvlFunction>, true},
    {"decode", -1, Guarded<DecodeFunction>, true},
    {"nextval", 1, Guarded<NextvalFunction>, false},
    {"currval", 1, Guarded<CurrvalFunction>, false},
    {"fs_getcolumnlength", 2, Guarded<ColumnLengthFunction>, false},
    {"ds_type_length", 1, Guarded<TypeLengthFunction>, true},
    {"ds_type_name", 1, Guarded<TypeNameFunction>, true},
};

// -- Handlers ------------------------------------------------------------------

int ProgressHandler(void* data) {
  auto* state = static_cast<FunctionState*>(data);
  // SQLite calls this while a statement runs, and a result other than 0 interrupts it. Only the
  // deadline leaves a mark in timedOut, which Run reads to choose the error.
  if (state->deadline && Clock::now() >= *state->deadline) {
    state->timedOut = true;
    return 1;
  }
  return state->Cancelled() ? 1 : 0;
}

// SQLite's own busy time-out sleeps without looking at anything; this one
// gives up as soon as the statement is no longer wanted.
int BusyHandler(void* data, int attempt) {
  auto* state = static_cast<FunctionState*>(data);
  const Clock::time_point now = Clock::now();
  // Attempt 0 starts a new wait, so the limit counts from the first refusal of a lock and not from
  // each retry. Returning 0 gives up, and SQLite then reports that it is busy.
  if (attempt == 0) state->busySince = now;
  if (now - state->busySince >= kBusyTimeout || state->Cancelled()) return 0;
  std::this_thread::sleep_for(kBusyStep);
  return 1;
}

// Only the pragmas that describe tables, which the dictionary views read.
bool DescribesTables(const char* pragma) {
  static constexpr const char* kReaders[] = {"table_info", "table_xinfo", "index_list",
                                             "index_info", "index_xinfo", "foreign_key_list"};
  for (const char* reader : kReaders) {
    if (pragma != nullptr && sqlite3_stricmp(pragma, reader) == 0) return true;
  }
  return false;
}

// Whatever text reaches SQLite, it cannot reach other files (ATTACH; VACUUM
// INTO attaches its target, which the limit of no attached databases stops)
// or change the connection: no pragma runs, also not as a table-valued
// function, but those that only describe tables.
int Authorizer(void*, int action, const char* first, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_PRAGMA: return DescribesTables(first) ? SQLITE_OK : SQLITE_DENY;
    default: return SQLITE_OK;
  }
}

// -- Column types --------------------------------------------------------------

struct Declared {
  std::optional<ColumnKind> kind;  // none: decided by the values
  int32_t length = 0;
  // Marks a bare NUMBER, which may hold fractions although its kind starts as Int; Describe looks
  // at the values to decide.
  bool numberWithoutScale = false;
};

// Maps a declared type to the kind sent to the client. NUMBER(10,2) has scale 2 and becomes
// Double, while NUMBER(10) and a bare NUMBER become Int. An unknown type, or the empty one of an
// expression, leaves kind unset, and FromValues decides.
Declared FromDeclaredType(std::string_view type) {
  Declared d;
  const std::string name = DeclaredName(type);
  const int64_t first = DeclaredLength(type);
  static const std::set<std::string> kTexts{"VARCHAR2", "VARCHAR", "NVARCHAR2", "CHAR", "NCHAR", "CHARACTER",
                                            "TEXT", "CLOB", "NCLOB", "LONG", "STRING"};
  static const std::set<std::string> kIntegers{"INTEGER", "INT", "SMALLINT", "BIGINT"};
  if (kTexts.count(name) != 0) {
    d.kind = ColumnKind::String;
    d.length = static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX));
  } else if (name == "NUMBER" || name == "NUMERIC" || name == "DECIMAL") {
    const size_t comma = type.find(',');
    int64_t scale = 0;
    if (comma != std::string_view::npos) std::from_chars(type.data() + comma + 1, type.data() + type.size(), scale);
    d.kind = scale > 0 ? ColumnKind::Double : ColumnKind::Int;
    d.numberWithoutScale = type.find('(') == std::string_view::npos;
  } else if (kIntegers.count(name) != 0) {
    d.kind = ColumnKind::Int;
  } else if (name == "FLOAT" || name == "REAL" || name == "BINARY_FLOAT") {
    d.kind = ColumnKind::Float;
  } else if (name == "DOUBLE" || name == "DOUBLE PRECISION" || name == "BINARY_DOUBLE") {
    d.kind = ColumnKind::Double;
  } else if (name == "DATE" || name == "TIMESTAMP" || name == "DATETIME") {
    d.kind = ColumnKind::Date;
  }
  return d;
}

// A double with a whole value, such as 2.0, does not count, so a column of such values can still
// be an integer column.
bool Fractional(const Value& value) {
  const double* number = std::get_if<double>(&value);
  return number != nullptr && std::trunc(*number) != *number;
}

// Guesses a kind from the values when the column has no usable type. Texts that are all dates give
// Date, but one other text or a number among them gives String. Numbers give Float as soon as one
// has a fraction, otherwise Int. A column without rows or with nothing but NULL gives String.
ColumnKind FromValues(const std::vector<std::vector<Value>>& rows, size_t column) {
  bool anyText = false, allDates = true, anyFraction = false, anyNumber = false;
  for (const auto& row : rows) {
    const Value& value = row[column];
    if (const auto* text = std::get_if<std::string>(&value)) {
      anyText = true;
      allDates = allDates && dates::IsDate(*text);
    } else if (!std::holds_alternative<std::monostate>(value)) {
      anyNumber = true;
      anyFraction = anyFraction || Fractional(value);
    }
  }
  if (anyText) return allDates && !anyNumber ? ColumnKind::Date : ColumnKind::String;
  if (anyFraction) return ColumnKind::Float;
  return anyNumber ? ColumnKind::Int : ColumnKind::String;
}

// The vendor names a column after its expression as written, in upper case.
std::string ColumnName(std::string name, const std::vector<std::pair<std::string, std::string>>& replaced) {
  for (const auto& [replacement, original] : replaced) {
    // The name SQLite reports comes from the rewritten SQL, so the replacements are undone here.
    // With "pkg__f" standing for "pkg.f", the name "pkg__f(1)" becomes "PKG.F(1)". The search goes
    // on behind the inserted original, so an original that contains its own replacement cannot
    // make it loop.
    for (size_t at = name.find(replacement); at != std::string::npos; at = name.find(replacement, at + original.size())) {
      name.replace(at, replacement.size(), original);
    }
  }
  return sql::Upper(name);
}

// Needs the rows, so it is called once they are all read, and the statement, which must still be
// open for its names and types.
ColumnInfo Describe(const sqlite::Statement& statement, int column, const std::vector<std::vector<Value>>& rows,
                    const std::vector<std::pair<std::string, std::string>>& replaced) {
  ColumnInfo info;
  info.name = ColumnName(statement.ColumnName(column), replaced);
  const Declared declared = FromDeclaredType(statement.DeclaredType(column));
  info.length = declared.length;
  info.kind = declared.kind ? *declared.kind : FromValues(rows, static_cast<size_t>(column));
  // One fractional value turns a bare NUMBER column from Int to Double: 1, 2 stay INT, while 1,
  // 2.5 are sent as DOUBLE.
  if (declared.numberWithoutScale) {
    for (const auto& row : rows) {
      if (Fractional(row[static_cast<size_t>(column)])) info.kind = ColumnKind::Double;
    }
  }
  return info;
}

// At least the bytes a value takes in an answer's row.
size_t AnswerBytes(const Value& value) {
  // A lower bound on purpose: a number counts as one character and NULL as none, so the running
  // sum cannot exceed the real size and refuse an answer that would fit.
  if (const auto* text = std::get_if<std::string>(&value)) return text->size();
  return std::holds_alternative<std::monostate>(value) ? 0 : 1;
}

Value ReadValue(const sqlite::Statement& statement, int column) {
  switch (statement.ColumnTypeOf(column)) {
    case sqlite::ColumnType::Integer: return statement.ColumnInt64(column);
    case sqlite::ColumnType::Float: return statement.ColumnDouble(column);
    case sqlite::ColumnType::Null: return std::monostate{};
    default: return statement.ColumnText(column);
  }
}

void BindNamed(sqlite::Statement& statement, const Binds& binds) {
  // SQLite counts parameters from 1 and reports names with their leading mark, which is cut off
  // before comparing: a bind "id" fits ":ID". Parameters without a name are skipped, and those
  // without a matching bind stay NULL. Values are bound as text.
  for (int i = 1; i <= statement.ParameterCount(); ++i) {
    const std::string name = statement.ParameterName(i);
    if (name.size() < 2) continue;
    for (const auto& [key, value] : binds) {
      if (sql::Upper(key) == sql::Upper(std::string_view(name).substr(1))) statement.BindText(i, value);
    }
  }
}

// Statements that would reach past the client's SQL into the server's own
// handling of the database.
const std::set<std::string>& RefusedStatements() {
  // Transactions begun or ended in SQL would bypass transactions_, which must match what the
  // connection has open. COMMIT and ROLLBACK are absent because Execute handles them itself before
  // it looks here.
  static const std::set<std::string> kRefused{"ATTACH", "DETACH", "PRAGMA", "VACUUM", "SAVEPOINT", "RELEASE", "END",
                                              "BEGIN"};
  return kRefused;
}

}  // namespace

// -- Errors ----------------------------------------------------------------------

DbError::DbError(int32_t code, const std::string& message, std::string vendorMessage)
    : runtime::ComError(runtime::errInvalidProcedureCall, "dataserver.Database", message),
      code_(code),
      vendorMessage_(std::move(vendorMessage)) {}

std::string VendorText(int32_t code, std::string_view text) {
  char number[16];
  // Padding to five digits gives a fixed layout, so code 1 becomes "ORA-00001: " with the colon at
  // index 9. TranslateError depends on that position.
  std::snprintf(number, sizeof number, "ORA-%05d: ", code);
  return number + std::string(text);
}

void RaiseApplicationError(int32_t code, std::string_view text) { throw DbError(code, VendorText(code, text)); }

std::string AnswerTooLarge(size_t limit) {
  return "Answer too large: more than " + std::to_string(limit) + " bytes, the server's limit";
}

// Works from the most exact source to the least: a vendor code already in the message, then
// SQLite's extended result code, then the primary code, and last the wording of the message.
// SQLite's own message goes along as the vendor message wherever a new text is made.
DbError TranslateError(const sqlite::Error& error, std::string_view statement) {
  const std::string message = error.Message().empty() ? error.Description() : error.Message();
  // Raised by our own functions, already in the vendor's terms.
  if (StartsWith(message, "ORA-") && message.size() > 10 && message[9] == ':') {
    // The digits stand at index 4 to 8: "ORA-02289: ..." gives 2289. The message is passed on
    // unchanged, so the prefix is not added twice.
    int32_t code = 0;
    std::from_chars(message.data() + 4, message.data() + 9, code);
    return DbError(code, message);
  }
  switch (error.ResultCode()) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return DbError(1, VendorText(1, "unique constraint (" + AfterColon(message) + ") violated"), message);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      // SQLite does not say which side of a foreign key failed, so the kind of statement decides:
      // a DELETE left child rows behind, anything else is reported as a missing parent.
      if (statement == "DELETE") {
        return DbError(2292, VendorText(2292, "integrity constraint violated - child record found"), message);
      }
      return DbError(2291, VendorText(2291, "integrity constraint violated - parent key not found"), message);
    case SQLITE_CONSTRAINT_NOTNULL:
      return DbError(1400, VendorText(1400, "cannot insert NULL into (" + AfterColon(message) + ")"), message);
    case SQLITE_CONSTRAINT_CHECK:
      return DbError(2290, VendorText(2290, "check constraint violated"), message);
    default: break;
  }
  // The low byte is the primary code, so variants are treated alike: SQLITE_BUSY_SNAPSHOT, 517,
  // gives 5, which is SQLITE_BUSY. Only the general SQLITE_ERROR goes on to the checks of the
  // wording below.
  switch (error.ResultCode() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbError(54, VendorText(54, "resource busy and acquire with NOWAIT specified or timeout expired"),
                     message);
    case SQLITE_AUTH: return DbError(1031, VendorText(1031, "insufficient privileges"), message);
    case SQLITE_INTERRUPT: return DbError(1013, VendorText(1013, "user requested cancel of current operation"), message);
    case SQLITE_ERROR: break;
    default: return DbError(600, VendorText(600, "internal error code, arguments: [" + message + "]"), message);
  }
  if (StartsWith(message, "no such table") || StartsWith(message, "no such view")) {
    return DbError(942, VendorText(942, "table or view does not exist"), message);
  }
  if (StartsWith(message, "no such function: ")) {
    std::string name = sql::Upper(AfterColon(message));
    // Undoes the joined name of a package function for the message: "pkg__f" is reported as
    // "PKG"."F", the quotes around the whole being added below.
    if (const size_t cut = name.find("__"); cut != std::string::npos) name.replace(cut, 2, "\".\"");
    return DbError(904, VendorText(904, "\"" + name + "\": invalid identifier"), message);
  }
  if (StartsWith(message, "no such column: ")) {
    return DbError(904, VendorText(904, "\"" + sql::Upper(AfterColon(message)) + "\": invalid identifier"), message);
  }
  // Comes from the limit of no attached databases set in Setup, and gets the same error as a
  // statement that Authorizer denies.
  if (StartsWith(message, "too many attached databases")) {
    return DbError(1031, VendorText(1031, "insufficient privileges"), message);
  }
  if (message.find("already exists") != std::string::npos) {
    return DbError(955, VendorText(955, "name is already used by an existing object"), message);
  }
  return DbError(900, VendorText(900, "invalid SQL statement"), message);
}

std::string_view KindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Int: return "INT";
    case ColumnKind::Date: return "DATE";
    case ColumnKind::Float: return "FLOAT";
    case ColumnKind::Double: return "DOUBLE";
    case ColumnKind::String: break;
  }
  return "STRING";
}

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (value == 0) return "0";
  char buffer[400];
  // Gives the shortest digits that read back as the same double, and no exponent: 0.1 is "0.1" and
  // 1e21 is a 1 with 21 zeros. The largest double has 309 digits, hence the long buffer. Zero was
  // handled before, which also keeps "-0" out.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// NULL stays apart from an empty string here, so that callers can choose their own mark for it, as
// answers::Cell does.
std::optional<std::string> ToText(const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&value)) return FormatNumber(*number);
  return std::get<std::string>(value);
}

// -- Database --------------------------------------------------------------------

Database::Database(const std::filesystem::path& file) : Database(sqlite::Connection(file)) {}

Database::Database(sqlite::Connection connection)
    : connection_(std::move(connection)), functions_(std::make_unique<FunctionState>()) {
  // The state points back to this object and to its connection, so a Database must stay at its
  // address once built. Both pointers are set before Setup, which registers functions that use
  // them.
  functions_->connection = &connection_;
  functions_->database = this;
  Setup();
}

// Open transactions are rolled back while the connection they belong to still exists.
Database::~Database() { RollbackAll(); }

// Can run on each opening of a database, since existing tables are left alone. The defaults of
// DS_SEQUENCES make a new sequence return 1 first: 0 plus an increment of 1.
void Database::CreateOwnTables(sqlite::Connection& connection) {
  connection.Exec(
      "CREATE TABLE IF NOT EXISTS DS_USERS (USER_NAME VARCHAR2(30) PRIMARY KEY, PASSWORD VARCHAR2(64) NOT NULL,"
      " EA_REMOTE VARCHAR2(1) NOT NULL DEFAULT 'Y', DATA_ADMIN VARCHAR2(1) NOT NULL DEFAULT 'Y');"
      "CREATE TABLE IF NOT EXISTS DS_SEQUENCES (SEQUENCE_NAME VARCHAR2(30) PRIMARY KEY,"
      " LAST_NUMBER NUMBER(20) NOT NULL DEFAULT 0, INCREMENT_BY NUMBER(10) NOT NULL DEFAULT 1);"
      "CREATE TABLE IF NOT EXISTS DS_STORED_QUERIES (QUERY_ID VARCHAR2(64) PRIMARY KEY,"
      " REQUEST_TEXT VARCHAR2(4000) NOT NULL);");
}

void Database::Setup() {
  sqlite3* db = connection_.Handle();
  // The handlers go in before the first SQL runs, so the table creation below already waits for
  // another connection's lock instead of failing at once.
  sqlite3_busy_handler(db, BusyHandler, functions_.get());
  sqlite3_progress_handler(db, kProgressSteps, ProgressHandler, functions_.get());
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // SQLite leaves foreign keys unchecked unless each connection asks for it, and ignores the
  // request inside a transaction, so it is made here, before one can be open.
  connection_.Exec("PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY;");
  for (const FunctionDef& f : kFunctions) {
    const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    sqlite3_create_function_v2(db, f.name, f.arguments, flags, functions_.get(), f.call, nullptr, nullptr, nullptr);
  }
  CreateOwnTables(connection_);
  for (const ProcedureDef& p : Procedures()) {
    // Procedures without a result have no value to give in SQL, so they are not registered.
    if (!p.returns) continue;
    const std::string name = p.package.empty() ? p.name : sql::PackageFunctionName(p.package, p.name);
    // Each SqlCall is allocated on its own because SQLite keeps its address, which must not change
    // when the vector grows. It also holds the address of the table's entry, so the procedure
    // table has to outlive the connection.
    auto& call = functions_->sqlCalls.emplace_back(std::make_unique<SqlCall>(SqlCall{functions_.get(), &p}));
    sqlite3_create_function_v2(db, name.c_str(), -1, SQLITE_UTF8, call.get(), Guarded<ProcedureFunction>, nullptr,
                               nullptr, nullptr);
  }

  // The dictionary, per connection in the temp schema, so it never shows
  // among the user's own tables.
  connection_.Exec(
      "CREATE TEMP TABLE DS_ARGUMENTS (PACKAGE_NAME VARCHAR2(30), OBJECT_NAME VARCHAR2(30),"
      " ARGUMENT_NAME VARCHAR2(30), POSITION NUMBER(10), DATA_TYPE VARCHAR2(30), IN_OUT VARCHAR2(9));"
      "CREATE TEMP TABLE DS_OBJECTS (OBJECT_NAME VARCHAR2(128), OBJECT_TYPE VARCHAR2(23));"
      "CREATE TEMP VIEW USER_TABLES AS SELECT upper(name) AS TABLE_NAME FROM main.sqlite_schema"
      " WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!';"
      "CREATE TEMP VIEW USER_TAB_COLUMNS AS SELECT upper(m.name) AS TABLE_NAME, upper(c.name) AS COLUMN_NAME,"
      " ds_type_name(c.type) AS DATA_TYPE, ds_type_length(c.type) AS DATA_LENGTH, c.cid + 1 AS COLUMN_ID,"
      " CASE c.\"notnull\" WHEN 0 THEN 'Y' ELSE 'N' END AS NULLABLE"
      " FROM main.sqlite_schema m JOIN pragma_table_info(m.name) c"
      " WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!';"
      "CREATE TEMP VIEW USER_ARGUMENTS AS SELECT PACKAGE_NAME, OBJECT_NAME, ARGUMENT_NAME, POSITION,"
      " DATA_TYPE, IN_OUT FROM temp.DS_ARGUMENTS;"
      "CREATE TEMP VIEW USER_OBJECTS AS SELECT upper(name) AS OBJECT_NAME, upper(type) AS OBJECT_TYPE"
      " FROM main.sqlite_schema WHERE type IN ('table', 'view', 'index', 'trigger')"
      " AND name NOT LIKE 'sqlite!_%' ESCAPE '!'"
      " UNION ALL SELECT upper(SEQUENCE_NAME), 'SEQUENCE' FROM main.DS_SEQUENCES"
      " UNION ALL SELECT OBJECT_NAME, OBJECT_TYPE FROM temp.DS_OBJECTS;");

  sqlite::Statement argument(connection_, "INSERT INTO temp.DS_ARGUMENTS VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  sqlite::Statement object(connection_, "INSERT INTO temp.DS_OBJECTS VALUES (?1, ?2)");
  auto addObject = [&](const std::string& name, std::string_view type) {
    object.BindText(1, name);
    object.BindText(2, type);
    object.Step();
    object.Reset();
  };
  // Binds all six parameters on each call, with BindNull where there is no value: Reset keeps old
  // bindings, so a skipped one would carry over from the previous row.
  auto addArgument = [&](const ProcedureDef& p, const std::optional<std::string>& name, int position,
                         const std::string& type, bool out) {
    if (p.package.empty()) {
      argument.BindNull(1);
    } else {
      argument.BindText(1, sql::Upper(p.package));
    }
    argument.BindText(2, sql::Upper(p.name));
    if (name) {
      argument.BindText(3, sql::Upper(*name));
    } else {
      argument.BindNull(3);
    }
    argument.BindInt64(4, position);
    argument.BindText(5, type);
    argument.BindText(6, out ? "OUT" : "IN");
    argument.Step();
    argument.Reset();
  };
  std::set<std::string> packages;
  for (const ProcedureDef& p : Procedures()) {
    // insert reports true only for a name not seen before, so a package with many procedures gets
    // one PACKAGE row.
    if (!p.package.empty() && packages.insert(sql::Upper(p.package)).second) {
      addObject(sql::Upper(p.package), "PACKAGE");
    }
    // Only procedures outside a package are objects of their own; those inside appear through
    // their package and in the arguments.
    if (p.package.empty()) addObject(sql::Upper(p.name), p.returns ? "FUNCTION" : "PROCEDURE");
    // A function's result is listed as an OUT argument at position 0 without a name, and the
    // parameters follow from position 1.
    if (p.returns) addArgument(p, std::nullopt, 0, *p.returns, true);
    for (size_t i = 0; i < p.parameters.size(); ++i) {
      const ParameterDef& parameter = p.parameters[i];
      addArgument(p, parameter.name, static_cast<int>(i + 1), parameter.dataType, parameter.out);
    }
  }
  // Listed by hand, since it comes from kFunctions and not from the procedure table.
  addObject("FS_GETCOLUMNLENGTH", "FUNCTION");

  // Last: the setup above needs its pragmas.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(db, Authorizer, nullptr);
}

void Database::Limits(StatementLimits limits) { functions_->limits = std::move(limits); }

void Database::Omit(const std::vector<std::string>& names) {
  // AND binds tighter than OR, so a name matches in three ways: as a whole package, as an object
  // without a package, or as "PACKAGE.OBJECT". A plain object name therefore does not touch an
  // object of the same name inside a package.
  sqlite::Statement arguments(connection_,
                              "DELETE FROM temp.DS_ARGUMENTS WHERE PACKAGE_NAME = ?1 OR OBJECT_NAME = ?1"
                              " AND PACKAGE_NAME IS NULL OR PACKAGE_NAME || '.' || OBJECT_NAME = ?1");
  // Packages and objects outside them have rows here, so a name of the form "PACKAGE.OBJECT"
  // deletes nothing and the package stays listed.
  sqlite::Statement objects(connection_, "DELETE FROM temp.DS_OBJECTS WHERE OBJECT_NAME = ?1");
  for (const std::string& name : names) {
    const std::string upper = sql::Upper(name);
    // Deleting the rows only hides the name from the dictionary; this set is what Omitted checks
    // when a function is called.
    omitted_.insert(upper);
    for (sqlite::Statement* statement : {&arguments, &objects}) {
      statement->BindText(1, upper);
      while (statement->Step()) {
      }
      statement->Reset();
    }
  }
}

bool Database::Omitted(const ProcedureDef& procedure) const {
  if (omitted_.empty()) return false;
  const std::string name = sql::Upper(procedure.name);
  if (procedure.package.empty()) return omitted_.contains(name);
  const std::string package = sql::Upper(procedure.package);
  // Inside a package, leaving out either the package or the single member is enough.
  return omitted_.contains(package) || omitted_.contains(package + "." + name);
}

Outcome Database::Execute(std::string_view text, const Binds& binds) {
  // The keyword checks below see the statement SQLite will run, and only it.
  const std::vector<std::string> statements = sql::SplitStatements(text);
  if (statements.empty()) throw DbError(900, VendorText(900, "invalid SQL statement"), "no statement");
  if (statements.size() > 1) throw DbError(911, VendorText(911, "invalid character"), "one statement per request");
  const std::string& sql = statements.front();
  const std::string keyword = sql::FirstKeyword(sql);
  // COMMIT and ROLLBACK work on the stack of transactions and do not reach SQLite as text, so the
  // stack and the connection stay in step.
  if (keyword == "COMMIT") {
    CommitAll();
    return {};
  }
  if (keyword == "ROLLBACK") {
    if (sql::Upper(sql).find(" TO ") != std::string::npos) {
      throw DbError(900, VendorText(900, "invalid SQL statement"), "savepoints are not served");
    }
    RollbackAll();
    return {};
  }
  if (RefusedStatements().count(keyword) != 0) {
    throw DbError(900, VendorText(900, "invalid SQL statement"), keyword + " statements are not served");
  }
  // Judges the client's own text, before Rewrite changes it.
  if (const std::string refused = sql::OracleRefusal(sql); !refused.empty()) {
    throw DbError(907, VendorText(907, "missing right parenthesis"), refused);
  }
  const sql::Rewritten rewritten = sql::Rewrite(sql);
  // A query that draws sequence numbers updates DS_SEQUENCES, so it needs a transaction just like
  // a writing statement.
  const bool query = keyword == "SELECT" || keyword == "WITH";
  return Run(rewritten.sql, !query || rewritten.usesSequences, keyword, binds, rewritten.replaced);
}

Outcome Database::Run(const std::string& sql, bool writes, std::string_view statement, const Binds& binds,
                      const std::vector<std::pair<std::string, std::string>>& replaced) {
  FunctionState& state = *functions_;
  const StatementLimits& limits = state.limits;
  // The destructor clears the deadline on each way out, by return or by exception. Left set, it
  // would interrupt later work on the connection, such as a commit, once the time had passed.
  struct Timing {
    FunctionState& state;
    ~Timing() { state.deadline.reset(); }
  } timing{state};
  state.timedOut = false;
  if (limits.timeout.count() > 0) state.deadline = Clock::now() + limits.timeout;
  try {
    std::optional<sqlite::Transaction> unit;
    // Each writing statement gets a transaction of its own, inside the client's if one is open. An
    // exception leaves it uncommitted, so the statement's changes are undone as a whole and the
    // client's earlier work stays.
    if (writes) unit.emplace(connection_);
    Outcome out;
    {
      // The inner block closes the statement before the transaction is committed. The columns are
      // therefore described inside it, while the statement still exists.
      sqlite::Statement prepared(connection_, sql);
      BindNamed(prepared, binds);
      const int columns = prepared.ColumnCount();
      out.returnsRows = columns > 0;
      size_t answerBytes = 0;
      while (prepared.Step()) {
        if (columns == 0) continue;
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(columns));
        // Counts the row's wrapper and its separators, one fewer than the columns. A row of "ab",
        // NULL and 7 adds 48 + 2 for these and 2 + 0 + 1 for the values, 53 in all.
        answerBytes += kRowOverhead + static_cast<size_t>(columns) - 1;
        for (int c = 0; c < columns; ++c) {
          row.push_back(ReadValue(prepared, c));
          answerBytes += AnswerBytes(row.back());
        }
        // Stopped while reading, so the rows never take much more memory
        // than the largest answer would.
        if (answerBytes > limits.maxAnswer) throw DbError(0, AnswerTooLarge(limits.maxAnswer));
        out.rows.rows.push_back(std::move(row));
      }
      for (int c = 0; c < columns; ++c) out.rows.columns.push_back(Describe(prepared, c, out.rows.rows, replaced));
      // The count of changed rows is reported only for statements without columns; one that
      // returns rows is described by them.
      if (columns == 0) out.changes = connection_.Changes();
    }
    if (unit) unit->Commit();
    return out;
  } catch (const sqlite::Error& error) {
    // SQLite ends the whole transaction on a few failures (a full disk);
    // the client's transactions are then gone too.
    if (!transactions_.empty() && !connection_.InTransaction()) transactions_.clear();
    // Asked before the general translation, which would report the interrupt without naming the
    // limit.
    if (state.timedOut) {
      throw DbError(1013, VendorText(1013, "user requested cancel of current operation"),
                    "the statement ran longer than the server's limit of " + std::to_string(limits.timeout.count()) +
                        " ms");
    }
    throw TranslateError(error, statement);
  }
}

// Works out all expressions in one SELECT, so {"a", "b"} runs as "SELECT a, b" and the values come
// back in the same order. Going through Execute gives them the same checks, rewriting and limits
// as a client's statement.
std::vector<Value> Database::Evaluate(const std::vector<std::string>& expressions) {
  if (expressions.empty()) return {};
  std::string select = "SELECT ";
  for (size_t i = 0; i < expressions.size(); ++i) select += (i > 0 ? ", " : "") + expressions[i];
  Outcome result = Execute(select);
  // Zero rows raise as well as several, so front() below has a row to return.
  if (result.rows.rows.size() != 1) throw DbError(1422, VendorText(1422, "exact fetch returns more than one row"));
  return std::move(result.rows.rows.front());
}

// Calls may nest: each adds a transaction at the end of the stack, and Commit or Rollback ends the
// latest one.
void Database::Begin() {
  try {
    transactions_.push_back(std::make_unique<sqlite::Transaction>(connection_));
  } catch (const sqlite::Error& error) {
    throw TranslateError(error, "BEGIN");
  }
}

void Database::Commit() {
  if (transactions_.empty()) return;
  // Taken off the stack before the commit is tried, so that a failed commit does not leave it
  // there; it ends when this function is left.
  std::unique_ptr<sqlite::Transaction> innermost = std::move(transactions_.back());
  transactions_.pop_back();
  try {
    innermost->Commit();
  } catch (const sqlite::Error& error) {
    throw TranslateError(error, "COMMIT");
  }
}

void Database::Rollback() {
  // Destroying a transaction that was not committed rolls it back. With none open the call does
  // nothing.
  if (!transactions_.empty()) transactions_.pop_back();
}

// Commits from the innermost outwards. If one fails, the exception leaves the outer ones open for
// the caller to end.
void Database::CommitAll() {
  while (!transactions_.empty()) Commit();
}

// Removes them one by one from the end, because an inner transaction has to end before the one
// around it.
void Database::RollbackAll() {
  while (!transactions_.empty()) transactions_.pop_back();
}

}  // namespace dataserver
