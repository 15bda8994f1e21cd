// A small RAII wrapper over the SQLite C API, shared by the registry store and
// the data-server stand-in.
//
//   sqlite::Connection db(file);          // read-write, created when missing
//   db.BusyTimeout(std::chrono::seconds(5));
//   db.EnableWal();
//   sqlite::Transaction tx(db);           // BEGIN IMMEDIATE (a savepoint when nested)
//   sqlite::Statement insert(db, "INSERT INTO t(a) VALUES(?1)");
//   insert.BindText(1, "x");
//   insert.Step();
//   tx.Commit();                          // otherwise rolled back on scope exit
//
// Every SQLite failure is thrown as sqlite::Error, a runtime::ComError whose
// description carries SQLite's own message and whose number is the closest
// platform error (70 for a locked or read-only database, 75 for a file that
// cannot be opened, ...).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace runtime::sqlite {

// Open flags, with the values of SQLite's SQLITE_OPEN_* constants.
inline constexpr int kOpenReadOnly = 0x00000001;
inline constexpr int kOpenReadWrite = 0x00000002;
inline constexpr int kOpenCreate = 0x00000004;
inline constexpr int kOpenUri = 0x00000040;
inline constexpr int kOpenMemory = 0x00000080;
inline constexpr int kOpenNoMutex = 0x00008000;
inline constexpr int kOpenFullMutex = 0x00010000;

class Error : public ComError {
public:
  Error(int32_t number, std::string description, int resultCode, std::string message = {});

  // SQLite's extended result code (SQLITE_CONSTRAINT_UNIQUE, SQLITE_BUSY, ...).
  int ResultCode() const noexcept { return resultCode_; }
  // SQLite's own message ("UNIQUE constraint failed: t.a"), without the
  // context the description adds.
  const std::string& Message() const noexcept { return message_; }

private:
  int resultCode_;
  std::string message_;
};

class Connection {
public:
  explicit Connection(const std::filesystem::path& file, int flags = kOpenReadWrite | kOpenCreate);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // How long a statement waits for another connection's lock before it fails.
  void BusyTimeout(std::chrono::milliseconds timeout);
  // Switches the database to write-ahead logging; fails where that is not
  // possible (an in-memory database, for one). The first switch of a new file
  // needs the file to itself and does not wait for the busy time-out, so
  // processes that may create the same file at once must take turns.
  void EnableWal();
  // Runs one or more statements that return no rows.
  void Exec(std::string_view sql);

  bool InTransaction() const noexcept;
  int64_t LastInsertRowId() const noexcept;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int64_t Changes() const noexcept;

  sqlite3* Handle() const noexcept { return db_; }
  const std::filesystem::path& File() const noexcept { return file_; }

private:
  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
};

enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
public:
  // One statement; a text holding a second one (anything but blanks,
  // comments and semicolons after the first) is refused, never cut short.
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as in SQL ("?1").
  void BindText(int index, std::string_view text);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindNull(int index);
  void BindBlob(int index, std::span<const std::byte> bytes);

  // Runs the statement to its next row: true when a row is there to read,
  // false when the statement has finished.
  bool Step();
  // Makes the statement ready to run again and clears its parameters.
  void Reset();

  // Named parameters (":name"), counted from 1; the name keeps its prefix
  // character and is empty for a nameless "?".
  int ParameterCount() const noexcept;
  std::string ParameterName(int index) const;

  // Columns count from 0.
  int ColumnCount() const noexcept;
  std::string ColumnName(int column) const;
  // The type the column was declared with ("VARCHAR2(30)"), also through a
  // view; empty for an expression.
  std::string DeclaredType(int column) const;
  ColumnType ColumnTypeOf(int column) const noexcept;
  std::string ColumnText(int column) const;
  int64_t ColumnInt64(int column) const noexcept;
  double ColumnDouble(int column) const noexcept;
  std::vector<std::byte> ColumnBlob(int column) const;

private:
  void CheckBind(int resultCode, int index) const;

  sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction: BEGIN IMMEDIATE, so it waits (up to the busy time-out)
// for other writers at the start instead of failing half-way. Inside another
// transaction of the same connection it is a savepoint, so a failing inner
// part is undone on its own and the outer one decides. Rolled back on
// destruction unless committed.
class Transaction {
public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

private:
  Connection& connection_;
  bool nested_;
  bool done_ = false;
};

}  // namespace runtime::sqlite
