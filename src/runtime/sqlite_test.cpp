/*
 * Exercises the SQLite wrapper against real database files and one in-memory database. The tests
 * write through one statement or connection and read back through another, so they check what
 * SQLite stored and not what the wrapper remembers. Failure tests catch Error and compare its
 * number, result code and message; transaction tests count the rows that survive a scope. Each
 * test gets its own fixture object and with it its own prefix_ for the files.
 */
#include "runtime/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <limits>
#include <stdexcept>

#include "runtime/testing/temp_prefix.hpp"

namespace runtime::sqlite {
namespace {

using namespace std::string_literals;

class SqliteTest : public ::testing::Test {
protected:
  std::filesystem::path File(const char* name) const { return prefix_.Path() / name; }

  // The table name is joined into the SQL because a parameter can stand for a value but not for a
  // table.
  static int64_t CountRows(Connection& db, std::string_view table) {
    Statement count(db, "SELECT count(*) FROM " + std::string(table));
    // A count without GROUP BY yields exactly one row, even for an empty table, so the result of
    // Step needs no check.
    count.Step();
    return count.ColumnInt64(0);
  }

  runtime::testing::TempPrefix prefix_;
};

TEST_F(SqliteTest, BoundValuesComeBackUnchanged) {
  Connection db(File("values.db"));
  // A column without a declared type converts nothing, so each value keeps the type it was bound
  // with.
  db.Exec("CREATE TABLE t(v)");
  const std::array<std::byte, 3> blob{std::byte{0}, std::byte{0xFF}, std::byte{7}};
  Statement insert(db, "INSERT INTO t(v) VALUES(?1)");
  // Each call inserts one row; the Reset lets the next call bind again. Rows are read back by
  // rowid, which is the order of these calls.
  const auto add = [&](auto bind) {
    bind(insert);
    insert.Step();
    insert.Reset();
  };
  // The s suffix keeps the zero byte and what follows it; a plain literal would end at the zero
  // when converted.
  add([](Statement& s) { s.BindText(1, "Grüße\0und mehr"s); });
  // A default string_view has a null data pointer, the case in which SQLite would store NULL if
  // the pointer were passed on.
  add([](Statement& s) { s.BindText(1, std::string_view{}); });
  add([](Statement& s) { s.BindInt64(1, std::numeric_limits<int64_t>::min()); });
  add([](Statement& s) { s.BindDouble(1, -0.1); });
  add([](Statement& s) { s.BindNull(1); });
  add([&](Statement& s) { s.BindBlob(1, blob); });
  add([](Statement& s) { s.BindBlob(1, {}); });

  Statement read(db, "SELECT v FROM t ORDER BY rowid");
  ASSERT_EQ(read.ColumnCount(), 1);
  EXPECT_EQ(read.ColumnName(0), "v");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnText(0), "Grüße\0und mehr"s);
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Text) << "an empty text is not NULL";
  EXPECT_EQ(read.ColumnText(0), "");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Integer);
  EXPECT_EQ(read.ColumnInt64(0), std::numeric_limits<int64_t>::min());
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Float);
  EXPECT_EQ(read.ColumnDouble(0), -0.1);
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Null);
  // NULL and the empty text both read as "", which is why the type is checked as well.
  EXPECT_EQ(read.ColumnText(0), "");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnBlob(0), std::vector<std::byte>(blob.begin(), blob.end()));
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Blob) << "an empty blob is not NULL";
  EXPECT_TRUE(read.ColumnBlob(0).empty());
  // Seven rows went in, so the eighth Step reports the end.
  EXPECT_FALSE(read.Step());
}

TEST_F(SqliteTest, ResetRunsTheStatementAgainWithFreshParameters) {
  Connection db(File("reset.db"));
  db.Exec("CREATE TABLE t(a INTEGER, b TEXT)");
  Statement insert(db, "INSERT INTO t(a, b) VALUES(?1, ?2)");
  insert.BindInt64(1, 1);
  insert.BindText(2, "one");
  insert.Step();
  EXPECT_EQ(db.LastInsertRowId(), 1);
  insert.Reset();
  // The second parameter is left unbound on purpose: if Reset kept old values, "one" would be
  // stored again.
  insert.BindInt64(1, 2);
  insert.Step();
  EXPECT_EQ(db.Changes(), 1);

  Statement read(db, "SELECT b FROM t WHERE a = 2");
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(read.ColumnTypeOf(0), ColumnType::Null) << "Reset clears the parameters";
}

// Every failure is a ComError whose number says what kind of failure it was
// and whose description names what failed and carries SQLite's message.
TEST_F(SqliteTest, FailuresBecomeNumberedErrorsWithSqlitesMessage) {
  Connection db(File("errors.db"));
  db.Exec("CREATE TABLE t(k TEXT PRIMARY KEY)");
  db.Exec("INSERT INTO t VALUES('a')");
  // Each action must throw an Error. The result code is compared in its extended form, while the
  // number shows the coarser platform kind, so several result codes share errInvalidProcedureCall.
  const struct {
    const char* what;
    std::function<void()> action;
    int32_t number;
    int resultCode;
    const char* inDescription;
  } cases[] = {
      {"missing folder", [&] { Connection(File("no/such/folder/x.db")); }, errPathFileAccess, SQLITE_CANTOPEN,
       "unable to open database file"},
      {"bad SQL", [&] { Statement(db, "SELECT * FROM nowhere"); }, errInvalidProcedureCall, SQLITE_ERROR,
       "no such table: nowhere"},
      {"empty SQL", [&] { Statement(db, "  "); }, errInvalidProcedureCall, SQLITE_MISUSE, "no statement"},
      {"duplicate key",
       [&] {
         // Preparing succeeds here; the duplicate key is found when the statement runs.
         Statement s(db, "INSERT INTO t VALUES('a')");
         s.Step();
       },
       errInvalidProcedureCall, SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: t.k"},
      {"bind out of range",
       [&] {
         Statement s(db, "SELECT ?1");
         // The statement has one parameter, so index 2 lies just outside the range.
         s.BindInt64(2, 0);
       },
       errInvalidProcedureCall, SQLITE_RANGE, "column index out of range"},
      {"read-only database",
       [&] {
         Connection readOnly(File("errors.db"), kOpenReadOnly);
         readOnly.Exec("INSERT INTO t VALUES('b')");
       },
       errPermissionDenied, SQLITE_READONLY, "readonly database"},
      {"not a database",
       [&] {
         Connection fresh(File("notadb.db"));
         // A new database file stays empty until something is written, and an empty file counts as
         // a valid database. Setting user_version forces a header onto the disk for the next step
         // to spoil.
         fresh.Exec("PRAGMA user_version = 1");
         // Mode "r+" overwrites in place and keeps the file's length. The 46 characters cover the
         // 16-byte signature at the start of a SQLite file.
         std::FILE* f = std::fopen(File("notadb.db").c_str(), "r+");
         std::fputs("this is no SQLite header, just some text......", f);
         std::fclose(f);
         Connection broken(File("notadb.db"));
         // Opening does not yet read the header, so the error appears with the first query.
         broken.Exec("SELECT * FROM sqlite_master");
       },
       errPathFileAccess, SQLITE_NOTADB, "not a database"},
      {"WAL on memory", [&] { Connection(":memory:").EnableWal(); }, errInvalidProcedureCall, SQLITE_ERROR,
       "write-ahead logging"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.action();
      // This records a failure without throwing, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.ResultCode(), c.resultCode);
      EXPECT_EQ(e.Source(), "runtime.sqlite");
      EXPECT_NE(e.Description().find(c.inDescription), std::string::npos) << e.Description();
    }
  }
}

TEST_F(SqliteTest, StatementRefusesASecondStatementInsteadOfDroppingIt) {
  Connection db(File("tail.db"));
  db.Exec("CREATE TABLE t(a)");
  // The second parts range from valid statements to a missing table and plain nonsense. All must
  // give the same refusal, not the error that SQLite would report for the second part itself.
  for (const char* sql : {"INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)", "SELECT 1;ATTACH DATABASE 'x.db' AS x",
                          "SELECT 1; VACUUM INTO 'copy.db'", "SELECT 1 -- note\n; DELETE FROM t",
                          "SELECT 1; SELECT * FROM nowhere", "SELECT 1; not even SQL"}) {
    SCOPED_TRACE(sql);
    try {
      Statement s(db, sql);
      ADD_FAILURE() << "prepared";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errInvalidProcedureCall);
      EXPECT_EQ(e.Message(), "more than one statement in the text");
    }
  }
  // Preparing runs nothing, so neither INSERT of the first text may leave a row, and VACUUM INTO
  // may not leave a file.
  EXPECT_EQ(CountRows(db, "t"), 0);
  EXPECT_FALSE(std::filesystem::exists(File("copy.db")));
  // What follows the first statement here is made of blanks, semicolons and comments, which must
  // be accepted.
  for (const char* sql : {"SELECT 1;", "SELECT 1 ;; \r\n", "SELECT 1; -- the end", "SELECT 1 /* a */; /* b */ ;"}) {
    Statement s(db, sql);
    EXPECT_TRUE(s.Step()) << sql;
  }
}

TEST_F(SqliteTest, MessageIsSqlitesOwnTextAlone) {
  Connection db(File("message.db"));
  db.Exec("CREATE TABLE t(k TEXT PRIMARY KEY)");
  db.Exec("INSERT INTO t VALUES('a')");
  try {
    Statement s(db, "INSERT INTO t VALUES('a')");
    s.Step();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // Compared for equality, so the context that the description puts in front would make this
    // fail.
    EXPECT_EQ(e.Message(), "UNIQUE constraint failed: t.k");
  }
}

TEST_F(SqliteTest, StatementsTellDeclaredTypesAndParameterNames) {
  Connection db(File("declared.db"));
  db.Exec("CREATE TABLE t(name VARCHAR2(30), n NUMBER(10,2)); CREATE VIEW v AS SELECT name AS label FROM t");
  // The named parameter comes first in the text and takes number 1; the bare question mark takes
  // 2.
  Statement s(db, "SELECT t.name, n, label, n + 1 FROM t, v WHERE name = :who AND n > ?");
  // SQLite hands back the declared text as written, even for type names it does not know itself.
  EXPECT_EQ(s.DeclaredType(0), "VARCHAR2(30)");
  EXPECT_EQ(s.DeclaredType(1), "NUMBER(10,2)");
  EXPECT_EQ(s.DeclaredType(2), "VARCHAR2(30)") << "through the view";
  EXPECT_EQ(s.DeclaredType(3), "") << "an expression";
  ASSERT_EQ(s.ParameterCount(), 2);
  EXPECT_EQ(s.ParameterName(1), ":who");
  EXPECT_EQ(s.ParameterName(2), "");
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  Connection db(File("tx.db"));
  db.Exec("CREATE TABLE t(v)");
  {
    Transaction tx(db);
    db.Exec("INSERT INTO t VALUES(1)");
    EXPECT_TRUE(db.InTransaction());
  }
  // The destructor's rollback also ends the transaction, leaving the connection ready for the next
  // one.
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(CountRows(db, "t"), 0);

  try {
    Transaction tx(db);
    db.Exec("INSERT INTO t VALUES(1)");
    // Unwinding destroys the Transaction before the handler is entered, so the rollback needs no
    // help from the caller.
    throw std::runtime_error("half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CountRows(db, "t"), 0);

  {
    Transaction tx(db);
    db.Exec("INSERT INTO t VALUES(1)");
    tx.Commit();
  }
  EXPECT_EQ(CountRows(db, "t"), 1);
}

TEST_F(SqliteTest, NestedTransactionFailsOnItsOwn) {
  Connection db(File("nested.db"));
  db.Exec("CREATE TABLE t(v)");
  {
    Transaction outer(db);
    db.Exec("INSERT INTO t VALUES('outer')");
    {
      // The outer transaction is open, so this becomes a savepoint, and its rollback must spare
      // the row inserted before it.
      Transaction inner(db);
      db.Exec("INSERT INTO t VALUES('undone')");
    }
    {
      Transaction inner(db);
      db.Exec("INSERT INTO t VALUES('kept')");
      inner.Commit();
    }
    // Committing the inner part merely released its savepoint; the rows are not final until the
    // outer commit.
    EXPECT_TRUE(db.InTransaction());
    outer.Commit();
  }
  Statement read(db, "SELECT group_concat(v, ',') FROM t");
  read.Step();
  EXPECT_EQ(read.ColumnText(0), "outer,kept");
}

// Two connections as two processes would have them: a reader is not blocked
// by a writer in WAL mode, a second writer waits its busy time-out and then
// fails with the platform's "Permission denied".
TEST_F(SqliteTest, WalReadersProceedWhileSecondWriterTimesOut) {
  Connection writer(File("shared.db"));
  // The time-outs are short because the second writer below is meant to wait its time out in full.
  writer.BusyTimeout(std::chrono::milliseconds(50));
  // The journal mode is stored in the file, so the second connection finds it already switched.
  writer.EnableWal();
  writer.Exec("CREATE TABLE t(v); INSERT INTO t VALUES(1)");
  Connection other(File("shared.db"));
  other.BusyTimeout(std::chrono::milliseconds(50));

  Transaction tx(writer);
  writer.Exec("INSERT INTO t VALUES(2)");
  EXPECT_EQ(CountRows(other, "t"), 1) << "reads the last committed state";
  try {
    // The constructor itself asks for the write lock, so it throws before any statement of a
    // second writer could run.
    Transaction second(other);
    ADD_FAILURE() << "a second writer got the lock";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errPermissionDenied);
    // Masked to the primary code, because the extended variants of a busy error share that low
    // byte.
    EXPECT_EQ(e.ResultCode() & 0xFF, SQLITE_BUSY);
  }
  tx.Commit();
  // The earlier count finished its statement and holds no old snapshot, so this one sees the
  // committed row.
  EXPECT_EQ(CountRows(other, "t"), 2);
}

TEST_F(SqliteTest, ConnectionsAndStatementsMove) {
  Connection first(File("move.db"));
  first.Exec("CREATE TABLE t(v); INSERT INTO t VALUES('x')");
  // Both objects are destroyed at the end of the test, but the moved-from one holds a null handle,
  // so the database is closed once.
  Connection second = std::move(first);
  EXPECT_EQ(second.File(), File("move.db"));
  Statement a(second, "SELECT v FROM t");
  Statement b = std::move(a);
  ASSERT_TRUE(b.Step());
  EXPECT_EQ(b.ColumnText(0), "x");
}

}  // namespace
}  // namespace runtime::sqlite
