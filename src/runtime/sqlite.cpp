/*
 * Wraps SQLite connections, prepared statements and transactions so that handles are released by
 * destructors and failures arrive as exceptions. A failing result code goes through Throw, which
 * picks a platform number and joins the context with SQLite's message. A Statement is compiled on
 * a Connection's handle and afterwards finds that handle through SQLite itself, while a
 * Transaction keeps a reference to the Connection and sends its SQL through Exec. Moves leave a
 * null handle behind, which SQLite accepts as a no-op when closing or finalizing.
 */
#include "runtime/sqlite.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace runtime::sqlite {

// The header repeats these values so that its users need not include sqlite3.h; a differing value
// stops the build here.
static_assert(kOpenReadOnly == SQLITE_OPEN_READONLY);
static_assert(kOpenReadWrite == SQLITE_OPEN_READWRITE);
static_assert(kOpenCreate == SQLITE_OPEN_CREATE);
static_assert(kOpenUri == SQLITE_OPEN_URI);
static_assert(kOpenMemory == SQLITE_OPEN_MEMORY);
static_assert(kOpenNoMutex == SQLITE_OPEN_NOMUTEX);
static_assert(kOpenFullMutex == SQLITE_OPEN_FULLMUTEX);

namespace {

constexpr const char* kSource = "runtime.sqlite";

// The low byte of an extended code is its primary code. SQLITE_CONSTRAINT_PRIMARYKEY, 1555 or
// 0x613, becomes 0x13, SQLITE_CONSTRAINT, and so takes the default branch.
int32_t PlatformNumberFor(int resultCode) {
  switch (resultCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
      return errPermissionDenied;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
      return errPathFileAccess;
    case SQLITE_FULL:
      return errDiskFull;
    case SQLITE_NOMEM:
      return errOutOfMemory;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_PROTOCOL:
      return errDeviceIO;
    default:
      return errInvalidProcedureCall;
  }
}

[[noreturn]] void Throw(int resultCode, std::string_view what, const char* message) {
  std::string description(what);
  description += ": ";
  // The text is copied at once because a message from sqlite3_errmsg belongs to the connection and
  // later calls on it may overwrite it. Without a message the general text for the code serves.
  std::string own = message != nullptr ? message : sqlite3_errstr(resultCode);
  description += own;
  throw Error(PlatformNumberFor(resultCode), std::move(description), resultCode, std::move(own));
}

// Call this before any other SQLite call on the connection, since sqlite3_errmsg describes the
// most recent one.
[[noreturn]] void ThrowFrom(sqlite3* db, int resultCode, std::string_view what) {
  Throw(resultCode, what, db != nullptr ? sqlite3_errmsg(db) : nullptr);
}

// The text holds no statement: preparing it gives none, without error.
bool OnlyBlanksAndComments(sqlite3* db, std::string_view text) {
  for (const char c : text) {
    // The first character that is neither blank nor semicolon settles the answer: SQLite compiles
    // the whole text, and the loop goes no further. "-- the end" compiles to no statement and
    // gives true; "DELETE FROM t" gives a statement, and text that is not SQL gives an error, so
    // both give false.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') {
      sqlite3_stmt* next = nullptr;
      const int rc = sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &next, nullptr);
      sqlite3_finalize(next);
      return rc == SQLITE_OK && next == nullptr;
    }
  }
  return true;
}

}  // namespace

Error::Error(int32_t number, std::string description, int resultCode, std::string message)
    : ComError(number, kSource, std::move(description)), resultCode_(resultCode), message_(std::move(message)) {}

Connection::Connection(const std::filesystem::path& file, int flags) : file_(file) {
  // Extended result codes everywhere, so Error::ResultCode can tell a
  // unique-constraint failure from other constraint failures.
  const int rc = sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc == SQLITE_OK) return;
  const std::string what = "Cannot open database " + file.string();
  // sqlite3_open_v2 hands back a connection object even when it fails; it
  // only carries the message.
  std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  // A constructor that throws gets no destructor call, so the handle is closed here. The message
  // had to be copied first, as closing frees it.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  Throw(rc, what, message.c_str());
}

// With statements still open, sqlite3_close_v2 puts off the real close until the last of them is
// finalized, so a Statement may outlive its Connection.
Connection::~Connection() { sqlite3_close_v2(db_); }

// Statements hold their own SQLite handle and are unaffected by the move. A Transaction refers to
// the Connection object, so do not move from it while one is open.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this == &other) return *this;
  sqlite3_close_v2(db_);
  db_ = std::exchange(other.db_, nullptr);
  file_ = std::move(other.file_);
  return *this;
}

// Zero or a negative time-out turns waiting off, and a lock then fails at once.
void Connection::BusyTimeout(std::chrono::milliseconds timeout) {
  const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) ThrowFrom(db_, rc, "Cannot set the busy time-out of " + file_.string());
}

// SQLite reports a refused switch as a row naming the mode still in force, not as an error, so the
// row's text has to be compared.
void Connection::EnableWal() {
  Statement pragma(*this, "PRAGMA journal_mode=WAL");
  if (pragma.Step() && pragma.ColumnText(0) == "wal") return;
  Throw(SQLITE_ERROR, "Cannot switch " + file_.string() + " to write-ahead logging",
        "the database keeps another journal mode");
}

void Connection::Exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return;
  const std::string owned = message != nullptr ? message : sqlite3_errstr(rc);
  // SQLite allocated the message, so it is copied and then freed before the throw. Statements
  // ahead of the failing one keep their effect unless a transaction undoes them.
  sqlite3_free(message);
  Throw(rc, "SQL failed on " + file_.string(), owned.c_str());
}

bool Connection::InTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

int64_t Connection::LastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(db_); }

int64_t Connection::Changes() const noexcept { return sqlite3_changes64(db_); }

Statement::Statement(Connection& connection, std::string_view sql) {
  // The length is passed as an int; one that wrapped to a negative value would make SQLite read up
  // to a terminator instead.
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    Throw(SQLITE_TOOBIG, "Cannot prepare a statement of " + std::to_string(sql.size()) + " bytes", nullptr);
  }
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(connection.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) {
    ThrowFrom(connection.Handle(), rc, "Cannot prepare \"" + std::string(sql) + "\"");
  }
  // Blank or comment-only text compiles without error but yields no statement.
  if (stmt_ == nullptr) Throw(SQLITE_MISUSE, "Cannot prepare \"" + std::string(sql) + "\"", "no statement in the text");
  // A second statement would be dropped without a word; only blanks,
  // comments and semicolons may follow the first.
  const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
  // For "SELECT 1; SELECT 2" the tail lies nine bytes in, just past the semicolon, and the
  // remaining " SELECT 2" is refused.
  if (!OnlyBlanksAndComments(connection.Handle(), rest)) {
    // The destructor will not run after the throw below, so the first statement is released here.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    Throw(SQLITE_MISUSE, "Cannot prepare \"" + std::string(sql) + "\"",
          "more than one statement in the text");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this == &other) return *this;
  sqlite3_finalize(stmt_);
  stmt_ = std::exchange(other.stmt_, nullptr);
  return *this;
}

// SQLite answers SQLITE_RANGE for an index outside 1 to ParameterCount, and SQLITE_MISUSE for a
// statement that has been stepped and not Reset.
void Statement::CheckBind(int resultCode, int index) const {
  if (resultCode == SQLITE_OK) return;
  ThrowFrom(sqlite3_db_handle(stmt_), resultCode,
            "Cannot bind parameter " + std::to_string(index) + " of \"" + sqlite3_sql(stmt_) + "\"");
}

void Statement::BindText(int index, std::string_view text) {
  // A null pointer would bind NULL instead of an empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's text may go
  // away. The explicit length keeps embedded zero bytes.
  CheckBind(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), index);
}

void Statement::BindInt64(int index, int64_t value) {
  CheckBind(sqlite3_bind_int64(stmt_, index, value), index);
}

void Statement::BindDouble(int index, double value) {
  CheckBind(sqlite3_bind_double(stmt_, index, value), index);
}

void Statement::BindNull(int index) { CheckBind(sqlite3_bind_null(stmt_, index), index); }

void Statement::BindBlob(int index, std::span<const std::byte> bytes) {
  // A null pointer would bind NULL instead of an empty blob.
  static const std::byte kEmpty{};
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  CheckBind(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT), index);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ThrowFrom(sqlite3_db_handle(stmt_), rc, "Statement \"" + std::string(sqlite3_sql(stmt_)) + "\" failed");
}

void Statement::Reset() {
  // sqlite3_reset repeats the error of the last step, which Step has reported.
  sqlite3_reset(stmt_);
  // sqlite3_reset leaves bindings as they were; once cleared, a parameter that is not bound again
  // is NULL.
  sqlite3_clear_bindings(stmt_);
}

int Statement::ParameterCount() const noexcept { return sqlite3_bind_parameter_count(stmt_); }

std::string Statement::ParameterName(int index) const {
  const char* name = sqlite3_bind_parameter_name(stmt_, index);
  return name != nullptr ? name : std::string();
}

int Statement::ColumnCount() const noexcept { return sqlite3_column_count(stmt_); }

std::string Statement::DeclaredType(int column) const {
  const char* type = sqlite3_column_decltype(stmt_, column);
  return type != nullptr ? type : std::string();
}

std::string Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : std::string();
}

// Ask for the type before reading the value: a getter that converts the value leaves the type
// SQLite reports undefined.
ColumnType Statement::ColumnTypeOf(int column) const noexcept {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Float;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

std::string Statement::ColumnText(int column) const {
  // The text is fetched before its length because fetching may convert the value: an integer 42
  // becomes "42", two bytes. NULL comes back as an empty string, so ColumnTypeOf is needed to tell
  // them apart.
  const auto* text = sqlite3_column_text(stmt_, column);
  const int length = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

int64_t Statement::ColumnInt64(int column) const noexcept { return sqlite3_column_int64(stmt_, column); }

double Statement::ColumnDouble(int column) const noexcept { return sqlite3_column_double(stmt_, column); }

std::vector<std::byte> Statement::ColumnBlob(int column) const {
  const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, column));
  const int length = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for an empty blob as well as for NULL; both become an empty
  // vector.
  if (data == nullptr) return {};
  return std::vector<std::byte>(data, data + length);
}

Transaction::Transaction(Connection& connection)
    : connection_(connection), nested_(connection.InTransaction()) {
  // Whether a transaction was open is recorded before this runs, since afterwards the answer is
  // yes either way. Savepoints may share a name because SQLite picks the newest, so inner
  // transactions must end before outer ones.
  connection_.Exec(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (done_) return;
  // Destructors must not throw; a rollback fails only when SQLite has already
  // rolled the transaction back itself (after a full disk, say).
  try {
    // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
    connection_.Exec(nested_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
  } catch (const Error&) {
  }
}

void Transaction::Commit() {
  connection_.Exec(nested_ ? "RELEASE nested" : "COMMIT");
  // Set after Exec has succeeded, so that a COMMIT that throws is still rolled back by the
  // destructor.
  done_ = true;
}

}  // namespace runtime::sqlite
