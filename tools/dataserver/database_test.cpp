/*
 * Checks how SQL text in the Oracle dialect behaves when a Database runs it on SQLite: the values,
 * column types and error numbers it gives back. A test drives one session through small helpers
 * that cut an answer down to its first row, its first value or its error number. Where it matters
 * what another session sees, the test opens a second Database on the same file. Rows, sequence
 * values and open transactions carry over from one statement to the next, so the order of the
 * statements inside a test is part of the check.
 */
#include "dataserver/database.hpp"

#include <gtest/gtest.h>

#include "dataserver/dates.hpp"
#include "dataserver/test_support.hpp"

namespace dataserver {
namespace {

// GoogleTest builds a new object of this class for each test, so rows and sequence values start
// afresh. Two tests rely on that: both draw from SQ_ClientMachine and count on its first value
// being 1.
class DatabaseTest : public ::testing::Test {
protected:
  // The first row's values as text ("NULL" for NULL).
  std::vector<std::string> Row(std::string_view sql) {
    // A statement that fails throws here and is not caught, which ends the test as failed. Use
    // ErrorCode for statements that are meant to fail.
    const Outcome out = db_.Execute(sql);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The code therefore goes on after a mismatch, and the empty check below
    // keeps front() from being called on no rows.
    EXPECT_EQ(out.rows.rows.size(), 1u) << sql;
    std::vector<std::string> values;
    if (out.rows.rows.empty()) return values;
    for (const Value& value : out.rows.rows.front()) values.push_back(ToText(value).value_or("NULL"));
    return values;
  }
  // The empty string stands for "no row", and Row has then already recorded a failure.
  std::string One(std::string_view sql) {
    auto row = Row(sql);
    return row.empty() ? "" : row.front();
  }
  // Gives 0 when the statement runs through, so a check for a certain number also fails if nothing
  // was refused. A statement that does succeed keeps its effect on the database.
  int32_t ErrorCode(std::string_view sql) {
    try {
      db_.Execute(sql);
    } catch (const DbError& error) {
      return error.Code();
    }
    return 0;
  }

  // Must stay declared before db_: members are built in this order, and db_ opens the file that
  // file_ names. They go in reverse order, so the database is closed before its file object ends.
  testing::TempDatabase file_;
  Database db_{file_.File()};
};

TEST_F(DatabaseTest, FunctionsOfTheDialect) {
  // TRUNC on a date cuts to midnight, or with 'MM' to the first of the month. On a number it cuts
  // towards zero and does not round: -2.7 gives -2, not -3, and 2.789 to two places gives 2.78,
  // not 2.79. A NULL date text gives NULL, not an error.
  EXPECT_EQ(Row("SELECT TO_DATE('2004-01-31 13:05:09','YYYY-MM-DD HH24:MI:SS'),"
                " TRUNC(TO_DATE('2024-03-04 13:45:27','YYYY-MM-DD HH24:MI:SS')),"
                " TRUNC(TO_DATE('2024-03-04 13:45:27','YYYY-MM-DD HH24:MI:SS'), 'MM'),"
                " TRUNC(-2.7), TRUNC(2.789, 2), TO_DATE(NULL, 'YYYY') FROM DUAL"),
            (std::vector<std::string>{"2004-01-31 13:05:09", "2024-03-04 00:00:00", "2024-03-01 00:00:00", "-2", "2.78",
                                      "NULL"}));
  // DECODE compares its first argument with the search values in turn, and a last argument without
  // a partner is the default. DECODE(3, 1, 'one') has neither match nor default and so gives NULL.
  // Unlike "=", it takes NULL as equal to NULL, and the text '2' matches the number 2.
  EXPECT_EQ(Row("SELECT NVL(NULL, 'x'), NVL('a', 'x'), DECODE(NULL, NULL, 'null', 'other'),"
                " DECODE(2, 1, 'one', 2, 'two'), DECODE(3, 1, 'one', 'else'), DECODE(3, 1, 'one'),"
                " DECODE('2', 2, 'text matches number') FROM DUAL"),
            (std::vector<std::string>{"x", "a", "null", "two", "else", "NULL", "text matches number"}));
  // The clock moves on, so only the form of the value can be checked.
  EXPECT_TRUE(dates::IsDate(One("SELECT SYSDATE FROM DUAL")));
  // Three different refusals: a text that does not fit its format, a text that is no number, and a
  // unit that TRUNC does not know.
  EXPECT_EQ(ErrorCode("SELECT TO_DATE('31.01.2004', 'YYYY-MM-DD') FROM DUAL"), 1861);
  EXPECT_EQ(ErrorCode("SELECT TRUNC('abc') FROM DUAL"), 1722);
  EXPECT_EQ(ErrorCode("SELECT TRUNC(SYSDATE, 'XX') FROM DUAL"), 1898);
}

TEST_F(DatabaseTest, SequencesCountPerCallAndRememberTheirLastValuePerSession) {
  // CURRVAL belongs to the session and has no value until that session has called NEXTVAL, so this
  // check must come first.
  EXPECT_EQ(ErrorCode("SELECT SQ_ClientMachine.CURRVAL FROM DUAL"), 8002);
  EXPECT_EQ(One("SELECT SQ_ClientMachine.NEXTVAL FROM DUAL"), "1");
  // NEXTVAL works inside an INSERT as well. The SELECT above took 1, so this row gets 2.
  db_.Execute("INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES (SQ_ClientMachine.NEXTVAL,'W','PC17')");
  EXPECT_EQ(One("SELECT Id FROM PM_ClientMachine WHERE Domain = 'W' AND MachineName = 'PC17'"), "2");
  // Reads the last value without drawing a new one, and finds the sequence although the name is
  // written in lower case.
  EXPECT_EQ(One("SELECT sq_clientmachine.currval FROM DUAL"), "2");
  // The counter lives in the file, not in the session: after 1 and 2 were drawn through db_, the
  // second session gets 3.
  Database other(file_.File());
  EXPECT_EQ(other.Execute("SELECT SQ_CLIENTMACHINE.NEXTVAL FROM DUAL").rows.rows[0][0], Value(int64_t{3}));
  EXPECT_EQ(ErrorCode("SELECT NO_SUCH_SQ.NEXTVAL FROM DUAL"), 2289);
}

TEST_F(DatabaseTest, DictionaryViewsDescribeTheSchemaInUpperCase) {
  // The line break inside the statement is a carriage return and a line feed, and must count as
  // plain white space.
  EXPECT_EQ(One("SELECT COUNT(table_name) FROM user_tables\r\n    WHERE table_name = 'RG_TASKLIST'"), "1");
  // DS_ARGUMENTS must not show up among the user's tables.
  EXPECT_EQ(One("SELECT COUNT(table_name) FROM user_tables WHERE table_name = 'DS_ARGUMENTS'"), "0");
  EXPECT_EQ(One("SELECT COUNT(table_name)  FROM user_tab_columns WHERE table_name = 'TASK_FILENAME'"
                " AND column_name = 'LIMIT'"),
            "1");
  EXPECT_EQ(One("SELECT DATA_LENGTH FROM user_tab_columns WHERE table_name = 'PM_STRINGTABLE'"
                " AND column_name = 'STRINGDATA'"),
            "2000");
  // The function takes the names in lower case, where the view above is asked with upper-case
  // text, and both must give the same length. An unknown column gives NULL instead of an error.
  EXPECT_EQ(One("SELECT FS_GetColumnLength('pm_stringtable','stringdata') FROM DUAL"), "2000");
  EXPECT_EQ(One("SELECT FS_GetColumnLength('pm_stringtable','nothing') FROM DUAL"), "NULL");
  EXPECT_EQ(One("select MAX(position) AS ProcLen From user_arguments where package_name = 'STATUS'"
                " and object_name = 'UPDATE_STATUS'"),
            "4");
  // The views hold upper-case names and compare them exactly, so lower-case text matches no row.
  // MAX over no rows still returns one row holding NULL, which is why One can read it.
  EXPECT_EQ(One("select MAX(position) AS ProcLen From user_arguments where package_name = 'status'"
                " and object_name = 'update_status'"),
            "NULL");
  EXPECT_EQ(One("SELECT COUNT(object_name)  FROM user_arguments WHERE package_name = 'EA_CLIENT'"
                " AND object_name = 'RERUN_FAILED_TASKS'"),
            "2");
  // Each entry completes the condition begun by "object_name=" and so brings its own quotes. The
  // last one names no type, so it also shows that the object is listed just once.
  for (const char* object : {"'STATUS' And object_type='PACKAGE'", "'PM_STRINGTABLE_SQ' And object_type='SEQUENCE'",
                             "'REPORT_STATUS_V' And object_type='VIEW'", "'RG_TERMINATE_TASKLIST'"}) {
    EXPECT_EQ(One("Select COUNT(*) From user_objects Where object_name=" + std::string(object)), "1") << object;
  }
  EXPECT_EQ(One("Select COUNT(*) From user_objects Where object_name='NO_SUCH_PACKAGE'"), "0");
}

TEST_F(DatabaseTest, ColumnsTakeTheirTypesFromTheDeclarationOrTheValues) {
  // A scale in the declaration settles the kind: NUMBER(10,2) is DOUBLE. A bare NUMBER is judged
  // by its values, so B with 2 becomes INT and C with 2.25 becomes DOUBLE.
  db_.Execute("CREATE TABLE T_KINDS (A NUMBER(10,2), B NUMBER, C NUMBER, D FLOAT, E VARCHAR2(5), F DATE, G CLOB)");
  db_.Execute("INSERT INTO T_KINDS VALUES (1.5, 2, 2.25, 3.5, 'x', '2024-03-04 05:06:07', 'long')");
  // COUNT(*) beside plain columns makes this one row, which SQLite allows without GROUP BY.
  // Nothing earlier in the test drew from PM_STRINGTABLE_SQ, so CURRVAL has just the NEXTVAL ahead
  // of it in the list to refer to.
  const Outcome out = db_.Execute(
      "SELECT t.*, COUNT(*), 1.5, 'x', SYSDATE, PM_STRINGTABLE_SQ.NEXTVAL AS N, PM_STRINGTABLE_SQ.CURRVAL, NULL "
      "FROM T_KINDS t");
  std::vector<std::string> described;
  for (const ColumnInfo& column : out.rows.columns) {
    // The length is added only when there is one, which tells VARCHAR2(5), shown as STRING(5),
    // from the CLOB, shown as STRING.
    described.push_back(column.name + ":" + std::string(KindName(column.kind)) +
                        (column.length > 0 ? "(" + std::to_string(column.length) + ")" : ""));
  }
  // A column without an alias is named by its expression in upper case, so even the literal 'x'
  // becomes 'X'. The literal 1.5 is FLOAT, while a NUMBER column holding a fraction is DOUBLE.
  EXPECT_EQ(described, (std::vector<std::string>{"A:DOUBLE", "B:INT", "C:DOUBLE", "D:FLOAT", "E:STRING(5)", "F:DATE",
                                                 "G:STRING", "COUNT(*):INT", "1.5:FLOAT", "'X':STRING",
                                                 "SYSDATE:DATE", "N:INT", "PM_STRINGTABLE_SQ.CURRVAL:INT",
                                                 "NULL:STRING"}));
}

TEST_F(DatabaseTest, FailuresCarryTheVendorsNumbers) {
  struct Case {
    const char* sql;
    int32_t code;
  };
  const Case cases[] = {
      {"INSERT INTO STATUS_CODES VALUES (4, 'Again')", 1},
      {"INSERT INTO RG_TASKLIST (ID, JOBID) VALUES (999, 999)", 2291},
      {"UPDATE RG_TASKLIST SET JOBID = 999 WHERE ID = 101", 2291},
      {"DELETE FROM RG_JOBLIST WHERE ID = 1", 2292},
      {"INSERT INTO STATUS_CODES VALUES (99, NULL)", 1400},
      {"SELECT * FROM NO_SUCH_TABLE", 942},
      {"SELECT NO_SUCH_COLUMN FROM DUAL", 904},
      {"SELECT EA_Client.Nope(1) FROM DUAL", 904},
      {"SELEKT 1 FROM DUAL", 900},
      {"PRAGMA foreign_keys = OFF", 900},
      {"ATTACH DATABASE '/tmp/x.db' AS x", 900},
      {"ROLLBACK TO SAVEPOINT a", 900},
      {"CREATE TABLE DUAL (X NUMBER)", 955},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorCode(c.sql), c.code) << c.sql;
  // The table above holds the same statement and fails if nothing is thrown, so this block only
  // has to look at the texts.
  try {
    db_.Execute("SELECT EA_Client.Nope(1) FROM DUAL");
  } catch (const DbError& error) {
    // Message names the routine in upper case as package and name. VendorMessage keeps SQLite's
    // own wording, in which the two are joined by a double underscore.
    EXPECT_EQ(error.Message(), "ORA-00904: \"EA_CLIENT\".\"NOPE\": invalid identifier");
    EXPECT_EQ(error.VendorMessage(), "no such function: EA_Client__Nope");
  }
}

TEST_F(DatabaseTest, NoTextReachesAnotherFileOrChangesTheConnection) {
  // Placed beside the test's own database file, in a folder that can be written to, so a statement
  // that got through could really create it.
  const std::filesystem::path other = file_.File().parent_path() / "other.db";
  const std::string file = "'" + other.string() + "'";
  struct Case {
    std::string sql;
    int32_t code;
  };
  const Case cases[] = {
      {";ATTACH DATABASE " + file + " AS x", 900},
      {" ; VACUUM INTO " + file, 900},
      {"SELECT 1 FROM DUAL; ATTACH DATABASE " + file + " AS x", 911},
      {"SELECT 1 FROM DUAL;; VACUUM INTO " + file, 911},
      {"SELECT * FROM pragma_journal_mode", 1031},
      {"SELECT * FROM pragma_foreign_keys", 1031},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorCode(c.sql), c.code) << c.sql;

  // SQLite itself refuses them too, past the dialect's checks.
  const std::string direct[] = {"ATTACH DATABASE " + file + " AS x", "VACUUM INTO " + file, "VACUUM",
                                "PRAGMA foreign_keys = OFF",         "PRAGMA journal_mode = DELETE",
                                "PRAGMA writable_schema = ON"};
  // Connection() gives the SQLite connection under the Database, so the refusal arrives as
  // SQLite's error and not as a DbError with a number.
  for (const std::string& sql : direct) {
    EXPECT_THROW(db_.Connection().Exec(sql), runtime::sqlite::Error) << sql;
  }
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(ErrorCode("INSERT INTO RG_TASKLIST (ID, JOBID) VALUES (999, 999)"), 2291) << "foreign keys still on";
  EXPECT_EQ(One("SELECT COUNT(*) FROM pragma_table_info('DUAL')"), "1") << "tables can still be described";
}

TEST_F(DatabaseTest, TransactionsNestAndSqlCommitAndRollbackEndThemAll) {
  // Runs in the session under test and so sees its uncommitted rows, whereas countElsewhere sees
  // just what has been committed to the file.
  auto count = [&] { return One("SELECT COUNT(*) FROM RG_TASKLIST_TMP"); };
  Database other(file_.File());
  auto countElsewhere = [&] {
    return ToText(other.Execute("SELECT COUNT(*) FROM RG_TASKLIST_TMP").rows.rows[0][0]).value_or("");
  };
  db_.Begin();
  db_.Execute("INSERT INTO RG_TASKLIST_TMP VALUES (1, 101)");
  db_.Begin();
  db_.Execute("INSERT INTO RG_TASKLIST_TMP VALUES (1, 102)");
  EXPECT_EQ(db_.Depth(), 2u);
  // Ends the inner level alone: row 102 goes, row 101 from the outer level stays, and the count is
  // 1.
  db_.Rollback();
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(countElsewhere(), "0") << "not committed yet";
  db_.Commit();
  EXPECT_EQ(countElsewhere(), "1");

  db_.Begin();
  db_.Execute("DELETE FROM RG_TASKLIST_TMP");
  db_.Begin();
  // The SQL text ends both open levels at once, where db_.Rollback() ends one. The DELETE of the
  // outer level is undone with it, so the row is back.
  db_.Execute("ROLLBACK");
  EXPECT_EQ(db_.Depth(), 0u);
  EXPECT_EQ(count(), "1");
  db_.Begin();
  db_.Execute("DELETE FROM RG_TASKLIST_TMP");
  // COMMIT WORK does the same in the other direction: the depth drops to 0 and the other session
  // sees the empty table.
  db_.Execute("COMMIT WORK");
  EXPECT_EQ(db_.Depth(), 0u);
  EXPECT_EQ(countElsewhere(), "0");
  db_.Commit();  // nothing open: no error
  db_.Rollback();
}

TEST_F(DatabaseTest, AFailingStatementInATransactionUndoesOnlyItself) {
  db_.Begin();
  db_.Execute("INSERT INTO RG_TASKLIST_TMP VALUES (1, 101)");
  // The duplicate key fails inside the open transaction. The depth must stay 1 and the row
  // inserted before must survive to the commit, so a caller can go on after an error.
  EXPECT_EQ(ErrorCode("INSERT INTO STATUS_CODES VALUES (4, 'Again')"), 1);
  EXPECT_EQ(db_.Depth(), 1u);
  db_.Commit();
  EXPECT_EQ(One("SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "1");
}

TEST_F(DatabaseTest, NamedParametersTakeTheRequestsValues) {
  // The value is sent as NAME and asked for as :Name, so case does not count and the colon is not
  // part of the name. A parameter without a value becomes NULL instead of failing.
  const Outcome out = db_.Execute("SELECT :Name, :missing FROM DUAL", {{"NAME", "x"}});
  EXPECT_EQ(out.rows.rows[0][0], Value(std::string("x")));
  EXPECT_EQ(out.rows.rows[0][1], Value(std::monostate{}));
}

// The statements of the client components, as they write them, against the
// demo data: each runs, and its first value is the one expected ("*" when
// any value will do).
TEST_F(DatabaseTest, ServesTheStatementsTheClientsSend) {
  struct Case {
    const char* sql;
    const char* first;
  };
  // The list runs from top to bottom on one database, and later entries rest on earlier ones: PC17
  // is not found, is inserted with the sequence's first value, and is then found with Id 1. The
  // rows of PM_StringTable are likewise inserted, read and deleted. Some conditions compare a
  // number with quoted text, such as TASK_ID = '101', and must still match.
  const Case cases[] = {
      {"SELECT Id FROM PM_ClientMachine WHERE Domain = 'WORKGROUP' AND MachineName = 'PC17'", "none"},
      {"INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES (SQ_ClientMachine.NEXTVAL,'WORKGROUP','PC17')",
       "none"},
      {"SELECT Id FROM PM_ClientMachine WHERE Domain = 'WORKGROUP' AND MachineName = 'PC17'", "1"},
      {"SELECT TRUNC(SYSDATE,'MI') FROM DUAL", "*"},
      {"SELECT PM_StringTable_SQ.NEXTVAL FROM DUAL", "1"},
      {"INSERT INTO PM_StringTable (Id, Ordinal, StringData) VALUES (1,1,'it''s')", "none"},
      {"INSERT INTO PM_StringTable (Id, Ordinal, StringData) VALUES (1,2,NULL)", "none"},
      {"SELECT StringData FROM PM_StringTable WHERE Id = 1 ORDER BY Ordinal", "it's"},
      {"DELETE FROM PM_StringTable WHERE Id = 1", "none"},
      {"SELECT COUNT(table_name) FROM user_tables\r\n    WHERE table_name = 'PM_EMAIL'", "1"},
      {"SELECT COUNT(table_name)  FROM user_tab_columns WHERE table_name = 'TASK_FILENAME' AND column_name = 'LIMIT'",
       "1"},
      {"SELECT COUNT(object_name)  FROM user_arguments WHERE package_name = 'EA_CLIENT'"
       " AND object_name = 'ENTITY_HAS_EQUIV'",
       "2"},
      {"Select object_name, object_type From user_objects Where object_name='LENGTHYREPORT' And object_type='PACKAGE'",
       "LENGTHYREPORT"},
      {"SELECT FS_GetColumnLength('pm_stringtable','stringdata') FROM DUAL", "2000"},
      {"SELECT * FROM PM_PRODUCT_INFO", "ProductName"},
      {"SELECT Name, Value FROM VQ_System_Values_V  WHERE Name = 'EnableNHighAttempts'", "EnableNHighAttempts"},
      {"select VALUE  from VQ_SYSTEM_VARIABLE a, VQ_SYSTEM_VALUE b  Where a.Id = b.VARIABLE_ID"
       " and a.NAME = 'StartOfWeek'",
       "1"},
      {"SELECT COUNT(name) FROM VQ_SYSTEM_VALUES_V WHERE name = 'StartOfWeek' AND value = '1'", "1"},
      {"SELECT JOB_ID, REPORT_TYPE, REPORTKIND,  STATUS_WORD, STATUS_MESSAGE, OWNER FROM  REPORT_STATUS_V"
       " WHERE TASK_ID = '101'",
       "1"},
      {"SELECT JOB_ID, STATUS_WORD, STATUS_MESSAGE, OWNER FROM REPORT_GROUP_STATUS_V WHERE JOB_ID=3", "3"},
      {"SELECT Dest.toemail FROM rg_tasklist ToList, pm_destination Dest WHERE ToList.Id = 101"
       " AND ToList.destinationid = Dest.Id",
       "Y"},
      {"select count(*) as TaskCount from Report_Status_V where Job_ID=1 and Spool_Filename IS NOT NULL"
       " and status_word='Done' order by task_id",
       "2"},
      {"select task_id, status_word, status_message from Report_Status_V where Job_ID=1"
       " and Spool_Filename IS NOT NULL and status_word='Done' order by task_id",
       "101"},
      {"SELECT JOBID, tl.ID FROM RG_TASKLIST tl, REPORT_STATUS_V sv WHERE JOBID = (SELECT jobid FROM rg_tasklist"
       " WHERE id = 102) AND REMOTESERVERID = (SELECT REMOTESERVERID FROM RG_TASKLIST WHERE ID = 102) AND"
       " sv.TASK_ID = tl.ID AND sv.STATUS_WORD = 'Done' ORDER BY tl.ID ASC",
       "1"},
      {"SELECT JOBID, tl.ID FROM RG_TASKLIST tl, REPORT_STATUS_V sv WHERE JOBID = (SELECT jobid FROM rg_tasklist"
       " WHERE id = 102) AND REPORTID = (SELECT REPORTID FROM RG_TASKLIST WHERE ID= 102) AND"
       " sv.TASK_ID = tl.ID AND sv.STATUS_WORD = 'Done' ORDER BY tl.ID ASC",
       "1"},
      {"SELECT jl.DLGROUPBY, jl.REPORTGROUPNAME, rs.NAME AS REMOTESERVERNAME, tl.REMOTESERVERID, tl.REPORTID"
       " FROM RG_JOBLIST jl, EA_REMOTE_SERVER rs, RG_TASKLIST tl WHERE tl.JOBID = jl.ID AND tl.ID = '101'"
       " AND rs.ID = tl.REMOTESERVERID",
       "R"},
      {"select * from Report_Status_V where Job_ID=1 order by task_id", "101"},
      {"select task_id from rg_download where task_id=101", "none"},
      {"INSERT INTO rg_download (task_id, status_code) VALUES (101, 1)", "none"},
      {"INSERT INTO Schedule (schedule_id, job_type, admin_task, sched_fk, start_time, end_time, next_time, period,"
       " frequency, needs_msg_update, is_suspended) VALUES (schedule_seq.nextval, 3, NULL, 17, SYSDATE, NULL, NULL,"
       " 'I', 1, 'Y', 'N')",
       "none"},
      {"Select task_id from report_status_v where job_id=1", "101"},
      {"Select * From report_status_v Where task_id=102", "102"},
      {"SELECT FILENAME AS LOGFILE_NAME FROM TASK_FILENAME WHERE TASKID IS NULL AND JOBID=1", "job1/job1.log"},
      {"SELECT f.FILENAME AS LOGFILE_NAME FROM TASK_FILENAME f WHERE f.TASKID = 101", "job1/r101.lis"},
      {"SELECT f.FILENAME AS LOGFILE_NAME FROM TASK_FILENAME f, RG_TASKLIST t WHERE f.TASKID = 101 and"
       " f.TASKID = t.ID AND (t.spoolfileid is null or f.ID != t.SPOOLFILEID)",
       "none"},
      {"SELECT FILENAME AS LOGFILE_NAME FROM TASK_FILENAME WHERE JOBID = (SELECT DISTINCT JOBID FROM TASK_FILENAME"
       " WHERE TASKID = 301) AND TASKID IS NULL",
       "job3/job3.log"},
      {"SELECT COUNT(*) FROM task_status WHERE status_code = sched_general.SC_Canceled AND job_id =4", "1"},
      {"SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 101", "NULL"},
      {"SELECT Field_Header, Field_Header2, Field_Aggregator, Has_Weight_Field FROM ea_rg_tasklist_tmplt_flds tb"
       " WHERE tb.Task_ID = '101' ORDER BY tb.Ordinal",
       "none"},
      {"Select GraphId, MapId from rg_tasklist where id = 101", "NULL"},
  };
  for (const Case& c : cases) {
    const std::string sql = c.sql;
    // Caught per statement, so one that fails is reported with its text and the rest still run.
    try {
      const Outcome out = db_.Execute(sql);
      // "none" means no rows, which is also what an INSERT or DELETE gives; "NULL" means a row
      // whose first value is NULL. For SELECT * the check depends on which column comes first.
      const std::string first = out.rows.rows.empty() ? "none" : ToText(out.rows.rows[0][0]).value_or("NULL");
      if (std::string(c.first) != "*") {
        EXPECT_EQ(first, c.first) << sql;
      }
    } catch (const DbError& error) {
      ADD_FAILURE() << sql << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace dataserver
