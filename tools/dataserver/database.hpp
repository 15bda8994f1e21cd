// One session's connection to the stand-in's SQLite database, speaking the
// clients' dialect: the functions SYSDATE, TO_DATE, TRUNC, NVL, DECODE,
// NEXTVAL/CURRVAL (the sequences table), FS_GetColumnLength, the dictionary
// views user_tables, user_tab_columns, user_arguments and user_objects, and
// failures with the vendor's numbers (1 for a unique key, 2291/2292 for a
// foreign key, 942 for a missing table, 20000-20999 raised by procedures).
// Whatever the text, SQLite itself refuses to attach or detach a database
// (VACUUM INTO included) and runs no pragma but those that describe tables.
//
//   Database db(file);
//   Outcome result = db.Execute("SELECT TASK_ID, STATUS_WORD FROM REPORT_STATUS_V");
//   db.Begin(); ... db.Rollback();        // the client's transactions, nested
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/sqlite.hpp"

namespace dataserver {

// A failure as the vendor reports it: its number and "ORA-nnnnn: ..." text,
// and SQLite's own words when SQLite failed. As a platform error it is 5
// (invalid procedure call) with the vendor's text as its description.
class DbError : public runtime::ComError {
public:
  DbError(int32_t code, const std::string& message, std::string vendorMessage = {});

  int32_t Code() const noexcept { return code_; }
  const std::string& Message() const noexcept { return Description(); }
  const std::string& VendorMessage() const noexcept { return vendorMessage_; }

private:
  int32_t code_;
  std::string vendorMessage_;
};

// "ORA-" and the number in five digits, ": " and the text.
std::string VendorText(int32_t code, std::string_view text);
// A procedure's own failure (20000 to 20999).
[[noreturn]] void RaiseApplicationError(int32_t code, std::string_view text);
// The message of an answer refused for its size.
std::string AnswerTooLarge(size_t limit);
// The vendor's failure for a SQLite one; `statement` is the statement's first
// word (a failed foreign key reads "parent key not found" on INSERT and
// UPDATE, "child record found" on DELETE).
DbError TranslateError(const runtime::sqlite::Error& error, std::string_view statement);

// What a column declares itself as, in the answer's type words.
enum class ColumnKind { String, Int, Date, Float, Double };
std::string_view KindName(ColumnKind kind);

using Value = std::variant<std::monostate, int64_t, double, std::string>;

struct ColumnInfo {
  std::string name;  // in upper case
  ColumnKind kind = ColumnKind::String;
  int32_t length = 0;  // declared length of a text, 0 when none
};

struct RowSet {
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<Value>> rows;
};

struct Outcome {
  bool returnsRows = false;
  RowSet rows;
  int64_t changes = 0;
};

// Values for named parameters (":name"), matched without regard to case.
using Binds = std::vector<std::pair<std::string, std::string>>;

// What ends the client's statements early. A statement that runs past
// `timeout` or whose rows would make an answer longer than `maxAnswer` bytes
// fails with a DbError; `cancelled`, asked while a statement runs or waits
// for a lock, ends it at once when it says true (the server stopping, the
// client gone).
struct StatementLimits {
  std::chrono::milliseconds timeout{0};  // 0: none
  size_t maxAnswer = SIZE_MAX;
  std::function<bool()> cancelled;
};

struct FunctionState;
struct ProcedureDef;

class Database {
public:
  // A new connection to `file`.
  explicit Database(const std::filesystem::path& file);
  // Takes an open connection (an in-memory copy, as the fuzz target uses).
  explicit Database(runtime::sqlite::Connection connection);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The objects the stand-in itself needs (users, sequences, stored
  // requests), made when missing; run once on a new database.
  static void CreateOwnTables(runtime::sqlite::Connection& connection);

  runtime::sqlite::Connection& Connection() noexcept { return connection_; }

  // One statement of the client's dialect (a trailing ";" is fine, a second
  // statement is refused). Statements that write run as one unit: they
  // change all or nothing.
  Outcome Execute(std::string_view sql, const Binds& binds = {});
  // The values of SQL expressions ("5", "'x'", "SYSDATE", "NULL").
  std::vector<Value> Evaluate(const std::vector<std::string>& expressions);
  // Runs `work` as one unit (a savepoint inside the client's transaction).
  template <typename Work>
  void Atomically(Work&& work) {
    runtime::sqlite::Transaction unit(connection_);
    work();
    unit.Commit();
  }

  // The client's transactions; Begin inside an open one nests.
  void Begin();
  void Commit();    // the innermost; nothing open is no error
  void Rollback();  // the innermost; nothing open is no error
  void CommitAll();
  void RollbackAll();
  size_t Depth() const noexcept { return transactions_.size(); }

  void Limits(StatementLimits limits);

  // Hides packages and routines ("PKG", "PKG.NAME" or "NAME", any case) from
  // calls and from the dictionary, as a server that lacks them.
  void Omit(const std::vector<std::string>& names);
  bool Omitted(const ProcedureDef& procedure) const;

private:
  void Setup();
  Outcome Run(const std::string& sql, bool writes, std::string_view statement, const Binds& binds,
              const std::vector<std::pair<std::string, std::string>>& replaced = {});

  runtime::sqlite::Connection connection_;
  std::unique_ptr<FunctionState> functions_;
  std::vector<std::unique_ptr<runtime::sqlite::Transaction>> transactions_;
  std::set<std::string> omitted_;
};

// A number as the answers write it: "." for the decimals, as many digits as
// it takes to read back the same number, no exponent.
std::string FormatNumber(double value);
// The text of a value; std::nullopt for NULL.
std::optional<std::string> ToText(const Value& value);

}  // namespace dataserver
