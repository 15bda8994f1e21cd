// The stand-in over real TCP on loopback, spoken to with raw frames.
#include "dataserver/server.hpp"
#include "markupworks/data_server_frame.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;

// The body shared by the tests that ask for "SELECT 1 FROM DUAL". The column has no alias, so it
// is named after its expression, "1". Each test wraps this in Response with the number it expects.
const std::string kOne =
    "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"1\" Type=\"INT\"/></CLASS></SCHEMA>"
    "<DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[1]]></OBJECT></DATA></DATASET>";

// Id is the position of the request on its connection, starting at 1 with the login. The first
// request after LoggedIn is therefore answered with 2. Adding or removing an exchange in a test,
// including one hidden in Value or Sql, shifts the numbers expected further down.
std::string Response(int id, const std::string& body) {
  return "<RESPONSE Id=\"" + std::to_string(id) + "\">" + body + "</RESPONSE>";
}

// Binary mode keeps CR LF and other bytes as they are on disk, which the byte comparisons with
// served spool files depend on.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes one request number on the connection, as any exchange does.
std::string Sql(Client& client, std::string_view sql) { return client.Exchange(SqlRequest(sql)); }

// The values of a one-row, one-column answer.
std::string Value(Client& client, std::string_view sql) {
  // Anything other than a dataset of exactly one row gives a marker text instead of a crash, so
  // the caller's EXPECT_EQ fails and shows it. A NULL comes back as "<NULL>", which keeps it apart
  // from an empty string. Columns after the first are ignored.
  const auto table = answers::ReadDataset(Sql(client, sql));
  if (!table || table->rows.size() != 1) return "<no single row>";
  return table->rows[0][0].value_or("<NULL>");
}

// Builds the first frame by hand and compares whole payloads, so the wire format is checked
// without the client's Login and Exchange helpers.
TEST(Server, LogsInAndAnswersSelectOneFromDualWithRawFrames) {
  TestServer server;
  Client client = server.Connect();
  const std::string login = markupworks::LoginRequest("demo", toolbase::MUtility::EncryptUserPassword("demo"));
  // The header is four type bytes followed by four length bytes. The type is spelled out here, and
  // substr(4) takes just the length half of an encoded header. The explicit count of 4 is needed
  // because the literal holds zero bytes, at which a plain C string would end.
  client.Send(std::string("\x02\x00\x00\x00", 4) + EncodeFrameHeader(0, static_cast<uint32_t>(login.size())).substr(4) +
              login);
  Frame frame = client.ReadFrame();
  EXPECT_EQ(frame.type, kFrameAnswer);
  EXPECT_EQ(frame.payload, "<RESPONSE Id=\"1\"><LOGIN Name=\"demo\"/></RESPONSE>");

  // The second frame on this connection, so its answer carries Id 2.
  client.Send(EncodeFrame(kFrameRequest, SqlRequest("SELECT 1 FROM DUAL")));
  frame = client.ReadFrame();
  EXPECT_EQ(frame.type, kFrameAnswer);
  EXPECT_EQ(frame.payload, Response(2, kOne));
}

// Pins the exact text of a dataset: the schema with its types and lengths, then one OBJECT per row
// with the values joined by "|".
TEST(Server, ReportsTheTaskStatusViewWithEscapesNullsAndDates) {
  TestServer server;
  Client client = server.LoggedIn();
  // The quoted '202' must match the numeric TASK_ID as 101 does. In the expected text the literal
  // is broken after \x7f because a hex escape swallows following hex digits, and the "b" of "busy"
  // is one. The second row shows a STRING column sent as character 5 and a DATE column sent as
  // nothing between its separators.
  EXPECT_EQ(Sql(client,
                "SELECT TASK_ID, REPORT_NAME, MACHINENAME, STATUS_WORD, TASK_ENDED, REPORTSPECID FROM REPORT_STATUS_V"
                " WHERE TASK_ID IN (101, '202') ORDER BY TASK_ID"),
            Response(2,
                     "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"TASK_ID\" Type=\"INT\"/>"
                     "<DATAMEMBER Name=\"REPORT_NAME\" Type=\"STRING\" Length=\"100\"/>"
                     "<DATAMEMBER Name=\"MACHINENAME\" Type=\"STRING\" Length=\"64\"/>"
                     "<DATAMEMBER Name=\"STATUS_WORD\" Type=\"STRING\" Length=\"30\"/>"
                     "<DATAMEMBER Name=\"TASK_ENDED\" Type=\"DATE\"/>"
                     "<DATAMEMBER Name=\"REPORTSPECID\" Type=\"INT\"/></CLASS></SCHEMA><DATA>"
                     "<OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[101|Cell traffic\x7f" "busy hour|PC17|Done|"
                     "2024/03/04 06:02:41|5001]]></OBJECT>"
                     "<OBJECT Class=\"ROW\" Id=\"2\"><![CDATA[202|Handover summary|\x05|Running||5102]]></OBJECT>"
                     "</DATA></DATASET>"));
  // "]]>" in a value is split across sections; numbers keep their digits;
  // an empty result has <DATA/>.
  EXPECT_EQ(Sql(client, "SELECT 'a]]>b' AS T, 2.5 AS N, 0.1 + 0.2 AS S FROM DUAL"),
            Response(3,
                     "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"T\" Type=\"STRING\"/>"
                     "<DATAMEMBER Name=\"N\" Type=\"FLOAT\"/><DATAMEMBER Name=\"S\" Type=\"FLOAT\"/></CLASS></SCHEMA>"
                     "<DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[a]]]><![CDATA[]>b|2.5|0.30000000000000004]]>"
                     "</OBJECT></DATA></DATASET>"));
  // The schema still names the column when no row matches, so a client can tell an empty result
  // from a missing one.
  EXPECT_EQ(Sql(client, "SELECT JOB_ID FROM REPORT_GROUP_STATUS_V WHERE JOB_ID = 99"),
            Response(4,
                     "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"JOB_ID\" Type=\"INT\"/></CLASS>"
                     "</SCHEMA><DATA/></DATASET>"));
}

// Runs one query on two servers that differ in their compression threshold and compares what
// arrives.
TEST(Server, CompressesLargeAnswersToTheSameText) {
  // The recursive query makes 3000 rows without needing a table of that size. The text is
  // repetitive, which is why it packs to less than a quarter.
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "SELECT i, 'row ' || i AS LABEL FROM n";
  TestServer compressing;
  ServerOptions options = testing::DemoOptions();
  // No answer can be longer than SIZE_MAX, so this server sends plain frames whatever the size.
  options.compressAbove = SIZE_MAX;
  TestServer plain(options);

  Client a = compressing.LoggedIn();
  a.SendRequest(SqlRequest(sql));
  const Frame packed = a.ReadFrame();
  Client b = plain.LoggedIn();
  b.SendRequest(SqlRequest(sql));
  const Frame unpacked = b.ReadFrame();

  // The frame type alone tells the receiver whether to inflate the payload.
  EXPECT_EQ(packed.type, kFrameCompressed);
  EXPECT_EQ(unpacked.type, kFrameAnswer);
  // Guards the premise of the test: the text must be well above the default threshold of 16 * 1024
  // = 16384 bytes for compression to set in.
  EXPECT_GT(unpacked.payload.size(), 60000u);
  EXPECT_LT(packed.payload.size(), unpacked.payload.size() / 4);
  // The texts can be equal byte for byte because both queries are the second request on their own
  // connection, so both answers carry Id 2.
  EXPECT_EQ(Inflate(packed.payload), unpacked.payload);
  EXPECT_EQ(Sql(a, "SELECT 1 FROM DUAL"), Response(3, kOne)) << "small answers stay plain";
}

// Sets task 202 of job 2 to status code 4, which the status view shows as "Done".
const char* kUpdateStatus =
    "<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\"><ARG Value=\"2\" Type=\"int\" Name=\"job_id\"/>"
    "<ARG Value=\"202\" Type=\"int\" Name=\"task_id\"/><ARG Value=\"4\" Type=\"int\" Name=\"status_code\"/>"
    "<ARG Value=\"Download complete\" Type=\"string\" Name=\"message\"/></PROCEDURE></QUERY>";

// The expected numbers run from 2 to 10 in step with the exchanges, the Value queries included.
// The PL/SQL block, for example, is the sixth exchange after the login and so gets Id 7.
TEST(Server, UpdateStatusChangesTheTaskRowAndKeepsTheHistory) {
  TestServer server;
  Client client = server.LoggedIn();
  // A successful call is answered with the procedure and its arguments in the order they were
  // sent.
  EXPECT_EQ(client.Exchange(kUpdateStatus),
            Response(2,
                     "<PROCEDURE Name=\"status.update_status\"><ARG Value=\"2\" Type=\"int\" Name=\"job_id\"/>"
                     "<ARG Value=\"202\" Type=\"int\" Name=\"task_id\"/><ARG Value=\"4\" Type=\"int\" "
                     "Name=\"status_code\"/><ARG Value=\"Download complete\" Type=\"string\" Name=\"message\"/>"
                     "</PROCEDURE>"));
  // Reads the change back through the view, which turns the stored code into its word.
  EXPECT_EQ(Value(client, "SELECT STATUS_WORD || '/' || STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 202"),
            "Done/Download complete");

  // A job-level message: task and status code NULL; the code stays.
  EXPECT_EQ(client.Exchange("<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\">"
                            "<ARG Value=\"2\" Type=\"int\" Name=\"job_id\"/>"
                            "<ARG Value=\"NULL\" Type=\"int\" Name=\"task_id\" Null=\"yes\"/>"
                            "<ARG Value=\"&lt;NULL&gt;\" Type=\"int\" Name=\"status_code\" Null=\"yes\"/>"
                            "<ARG Value=\"Job Group contains no tasks\" Type=\"string\" Name=\"message\"/>"
                            "</PROCEDURE></QUERY>"),
            Response(4,
                     "<PROCEDURE Name=\"status.update_status\"><ARG Value=\"2\" Type=\"int\" Name=\"job_id\"/>"
                     "<ARG Type=\"int\" Name=\"task_id\"/><ARG Type=\"int\" Name=\"status_code\"/>"
                     "<ARG Value=\"Job Group contains no tasks\" Type=\"string\" Name=\"message\"/></PROCEDURE>"));
  // A NULL status code leaves the job's word at "Running" while the message is replaced. The
  // answer above gives NULL arguments back without a Value attribute, whatever text the request
  // had put there.
  EXPECT_EQ(Value(client, "SELECT STATUS_WORD || '/' || STATUS_MESSAGE FROM REPORT_GROUP_STATUS_V WHERE JOB_ID=2"),
            "Running/Job Group contains no tasks");
  // Two history rows at this point. The same count at the end of the test shows that the refused
  // call added none.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM TASK_STATUS WHERE JOB_ID = 2"), "2");

  // The same through a PL/SQL block, as the database utilities send it.
  EXPECT_EQ(Sql(client, "BEGIN status.update_status( 1, 101, 5,'Failed' ); END;"), Response(7, "<RESULT/>"));
  // The block passes its values by position: job 1, task 101, code 5 and the message.
  EXPECT_EQ(Value(client, "SELECT STATUS_WORD FROM REPORT_STATUS_V WHERE TASK_ID = 101"), "Failed");

  // Arguments without a Name are taken by position, so 999 becomes the task. The procedure's own
  // error comes back as an ERROR answer that is numbered like any other, here 9, with Code holding
  // the digits of the ORA number.
  EXPECT_EQ(client.Exchange("<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\">"
                            "<ARG Value=\"2\" Type=\"int\" Name=\"job_id\"/><ARG Value=\"999\" Type=\"int\"/>"
                            "<ARG Value=\"4\" Type=\"int\"/><ARG Value=\"x\" Type=\"string\"/></PROCEDURE></QUERY>"),
            "<RESPONSE Status=\"ERROR\" Id=\"9\"><ERROR Message=\"ORA-20011: task 999 of job 2 does not exist\" "
            "Context=\"PROCEDURE status.update_status\" Originator=\"dataserver\" Code=\"20011\" VendorMessage=\"\" "
            "Data=\"\"/></RESPONSE>");
  // Must still be the count from before the refused call, so a procedure that fails part of the
  // way through may not leave its history row behind.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM TASK_STATUS WHERE JOB_ID = 2"), "2") << "a failed call leaves nothing";
}

// Checks that database errors reach the client as ERROR elements inside normal answers, with the
// numbers and texts an Oracle client expects.
TEST(Server, ProceduresAnswerTheVendorsErrors) {
  TestServer server;
  Client client = server.LoggedIn();
  // Reduces an answer to "code message", or to "no error" when it holds no ERROR element. Exchange
  // raises ComError for a failure frame, so the errors compared below must have come as answer
  // frames.
  auto message = [&](const std::string& request) {
    runtime::xml::Document doc;
    doc.loadXML(client.Exchange(request));
    const runtime::xml::Node error = doc.selectSingleNode("/RESPONSE/ERROR");
    return error ? error.getAttribute("Code").value_or("") + " " + error.getAttribute("Message").value_or("")
                 : std::string("no error");
  };
  EXPECT_EQ(message("<QUERY Type=\"DB\"><PROCEDURE Name=\"EA_Client.rerun_failed_tasks\"><ARG Value=\"3\" "
                    "Type=\"int\" Name=\"job_id\"/><ARG Value=\"NULL\" Type=\"int\" Name=\"task_id\" Null=\"yes\"/>"
                    "</PROCEDURE></QUERY>"),
            "20001 ORA-20001: re-run of tasks is not supported by this server");
  // The name is reported in upper case, however the request spelled it.
  EXPECT_EQ(message("<QUERY Type=\"DB\"><PROCEDURE Name=\"No_Such.Reason\"/></QUERY>"),
            "6550 ORA-06550: line 1, column 7: PLS-00201: identifier 'NO_SUCH.REASON' must be declared");
  // One argument where the procedure takes two. The count is refused before any value is looked
  // at.
  EXPECT_EQ(message("<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_SetJobPurgeTime\"><ARG Value=\"1\" Type=\"int\"/>"
                    "</PROCEDURE></QUERY>"),
            "6550 ORA-06550: line 1, column 7: PLS-00306: wrong number or types of arguments in call to "
            "'RG_SETJOBPURGETIME'");
  // The count is right this time, but "x" does not convert to the declared int.
  EXPECT_EQ(message("<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_SetJobPurgeTime\"><ARG Value=\"x\" Type=\"int\"/>"
                    "<ARG Value=\"7\" Type=\"double\"/></PROCEDURE></QUERY>"),
            "6502 ORA-06502: PL/SQL: numeric or value error: character to number conversion error");
  // Code 4 is already in the table. This and the next two cases go through plain SQL and show a
  // broken constraint translated to its ORA number.
  EXPECT_EQ(message(SqlRequest("INSERT INTO STATUS_CODES VALUES (4, 'Again')")),
            "1 ORA-00001: unique constraint (STATUS_CODES.STATUS_CODE) violated");
  // Job 1 still has tasks that refer to it.
  EXPECT_EQ(message(SqlRequest("DELETE FROM RG_JOBLIST WHERE ID = 1")),
            "2292 ORA-02292: integrity constraint violated - child record found");
  // The reverse case: a task naming a job, 77, that does not exist.
  EXPECT_EQ(message(SqlRequest("INSERT INTO RG_TASKLIST (ID, JOBID) VALUES (998, 77)")),
            "2291 ORA-02291: integrity constraint violated - parent key not found");
  // The same procedure with two convertible arguments succeeds, so the refusals above came from
  // the arguments and not from the procedure.
  EXPECT_EQ(message("<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_SetJobPurgeTime\"><ARG Value=\"1\" Type=\"int\"/>"
                    "<ARG Value=\"7\" Type=\"double\"/></PROCEDURE></QUERY>"),
            "no error");
  EXPECT_NE(Value(client, "SELECT PURGE_TIME FROM RG_JOBLIST WHERE ID = 1"), "");
}

// Uses two connections to show what each sees of the other's open, rolled back, committed and
// abandoned work.
TEST(Server, TransactionsBelongToTheirConnection) {
  TestServer server;
  Client client = server.LoggedIn();
  const auto transaction = [&](const char* action) {
    return client.Exchange(std::string("<QUERY Type=\"DB\"> <TRANSACTION Action=\"") + action + "\"/> </QUERY>");
  };
  // The answer repeats the action, and transaction requests take a number like the rest.
  EXPECT_EQ(transaction("begin"), Response(2, "<TRANSACTION Action=\"begin\"/>"));
  EXPECT_EQ(Sql(client, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 202)"),
            Response(3, "<RESULT Rows=\"1\"/>"));
  // Logs in while the first connection holds an uncommitted insert. Logging in and reading must
  // not wait for that transaction to end.
  Client other = server.LoggedIn();
  EXPECT_EQ(Value(other, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "0") << "not committed";
  // Id 4, although the other connection has made requests in between: the count is kept per
  // connection.
  EXPECT_EQ(transaction("rollback"), Response(4, "<TRANSACTION Action=\"rollback\"/>"));
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "0");

  transaction("begin");
  Sql(client, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 203)");
  transaction("commit");
  // The same query as before the rollback, now seeing the committed row 203.
  EXPECT_EQ(Value(other, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "1");

  // A connection that ends with its transaction open leaves nothing behind
  // and holds no lock: the other connection writes at once.
  transaction("begin");
  // Left uncommitted on purpose. If this delete survived the close, the final count would be 1
  // instead of 2.
  Sql(client, "DELETE FROM RG_TASKLIST_TMP");
  client.Close();
  // Needs the write lock, so it succeeds once the server has rolled back the closed connection's
  // transaction.
  EXPECT_EQ(Sql(other, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 202)"),
            Response(4, "<RESULT Rows=\"1\"/>"));
  // The committed row 203, which the abandoned delete did not remove, plus the 202 just inserted.
  EXPECT_EQ(Value(other, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "2");
  EXPECT_NE(other.Exchange("<QUERY Type=\"DB\"><TRANSACTION Action=\"later\"/></QUERY>").find("Unknown transaction"),
            std::string::npos);
}

// The bulk insert fills a work list of job and task pairs, and the procedure then acts on that
// list and empties it.
TEST(Server, BulkInsertFillsTheTaskListAndTerminateTaskListDeletesOrStops) {
  TestServer server;
  Client client = server.LoggedIn();
  // The task-list request as the fetch engine writes it: lines with CR LF,
  // values separated by TAB.
  auto taskList = [](std::initializer_list<const char*> pairs) {
    // No separator is set in this request, so the values are split at the default, TAB: "2\t202"
    // becomes JOB_ID 2 and TASK_ID 202. The white space and line ends between the elements must
    // not become part of a value.
    std::string request =
        "<QUERY Type=\"DB\">\r\n <BULKINSERT>\r\n  <SCHEMA>\r\n   <CLASS Name=\"RG_TASKLIST_TMP\">\r\n"
        "    <DATAMEMBER Type=\"INT\" Name=\"JOB_ID\"/>\r\n    <DATAMEMBER Type=\"INT\" Name=\"TASK_ID\"/>\r\n"
        "   </CLASS>\r\n  </SCHEMA>\r\n  <DATA>\r\n";
    for (const char* pair : pairs) request += std::string("   <OBJECT>\r\n    <![CDATA[") + pair + "]]>\r\n   </OBJECT>\r\n";
    return request + "  </DATA>\r\n </BULKINSERT>\r\n</QUERY>";
  };
  // Rows counts the OBJECT elements stored, here two.
  EXPECT_EQ(client.Exchange(taskList({"2\t202", "2\t203"})), Response(2, "<RESULT Rows=\"2\"/>"));
  EXPECT_EQ(Value(client, "SELECT GROUP_CONCAT(JOB_ID || ':' || TASK_ID) FROM RG_TASKLIST_TMP"), "2:202,2:203");

  // With i_delete 0 the listed tasks are stopped and keep their rows.
  const std::string stop =
      "<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"><ARG Value=\"0\" Type=\"integer\" "
      "Name=\"i_delete\"/></PROCEDURE></QUERY>";
  EXPECT_EQ(client.Exchange(stop), Response(4,
                                            "<PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"><ARG Value=\"0\" "
                                            "Type=\"integer\" Name=\"i_delete\"/></PROCEDURE>"));
  EXPECT_EQ(Value(client, "SELECT GROUP_CONCAT(STATUS_WORD) FROM REPORT_STATUS_V WHERE TASK_ID IN (202, 203)"),
            "Canceled,Canceled");
  // The procedure clears the list itself. Otherwise the next call would act on tasks 202 and 203
  // again.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "0");

  client.Exchange(taskList({"1\t101", "9\t102"}));  // 102 is not of job 9: left alone
  // Without the argument the listed tasks are deleted rather than stopped.
  EXPECT_EQ(client.Exchange("<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"/></QUERY>"),
            Response(8, "<PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"/>"));
  // Task 101 is gone and 102 remains, because the list paired 102 with job 9 while it belongs to
  // job 1. Job and task must both match.
  EXPECT_EQ(Value(client, "SELECT GROUP_CONCAT(TASK_ID) FROM REPORT_STATUS_V WHERE JOB_ID = 1"), "102");
  // Deleting a task takes its file entries with it.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM TASK_FILENAME WHERE TASKID = 101"), "0");
}

TEST(Server, BulkInsertTakesSeparatorsEscapesNullsAndDateFormats) {
  TestServer server;
  Client client = server.LoggedIn();
  // As the long-text writer sends it: "|" between values, a "|" inside a
  // value as character 127, "]]>" split across sections.
  EXPECT_EQ(client.Exchange("<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><BULKINSERT><SCHEMA>"
                            "<CLASS Name='PM_StringTable'> <DATAMEMBER Type='INT' Name='Id'/><DATAMEMBER Type='INT' "
                            "Name='Ordinal'/><DATAMEMBER Type='STRING' Name='StringData'/></CLASS></SCHEMA><DATA>"
                            "<OBJECT Class='PM_StringTable'><![CDATA[7|1|a\x7f" "b]]]><![CDATA[]>c]]></OBJECT>"
                            "<OBJECT Class='PM_StringTable'><![CDATA[7|2|]]></OBJECT></DATA></BULKINSERT></QUERY>"),
            Response(2, "<RESULT Rows=\"2\"/>"));
  // Character 127 is stored as "|" and the two CDATA sections are joined, so the value reads as it
  // did before it was encoded.
  EXPECT_EQ(Value(client, "SELECT StringData FROM PM_StringTable WHERE Id = 7 AND Ordinal = 1"), "a|b]]>c");
  // The row "7|2|" ends with an empty third value, which is stored as NULL. NVL makes that visible
  // as the text 'null'.
  EXPECT_EQ(Value(client, "SELECT NVL(StringData, 'null') FROM PM_StringTable WHERE Id = 7 AND Ordinal = 2"), "null");

  // The head of a request up to and including <DATA>. The uses below append their own rows and the
  // closing tags. The format %Y/%m/%d applies to the DATE member.
  const std::string dated =
      "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/>"
      "<SET_VALUE Name='DB.DateTimeFormat' Value='%Y/%m/%d'/><BULKINSERT><SCHEMA><CLASS Name='TASK_STATUS'> "
      "<DATAMEMBER Type='INT' Name='JOB_ID'/><DATAMEMBER Type='DATE' Name='STATUS_TIME'/></CLASS></SCHEMA><DATA>";
  EXPECT_EQ(client.Exchange(dated + "<OBJECT><![CDATA[8|2024/03/05]]></OBJECT></DATA></BULKINSERT></QUERY>"),
            Response(5, "<RESULT Rows=\"1\"/>"));
  // The date is stored in the server's own form, with midnight filled in where the given format
  // has no time.
  EXPECT_EQ(Value(client, "SELECT STATUS_TIME FROM TASK_STATUS WHERE JOB_ID = 8"), "2024/03/05 00:00:00");

  // A bad row refuses the whole request.
  for (const char* rows : {"<OBJECT><![CDATA[9|2024/03/05]]></OBJECT><OBJECT><![CDATA[9]]></OBJECT>",
                           "<OBJECT><![CDATA[9|2024/03/05]]></OBJECT><OBJECT><![CDATA[9|05.03.2024]]></OBJECT>",
                           "<OBJECT><![CDATA[9|2024/03/05]]></OBJECT><OBJECT><![CDATA[x|2024/03/05]]></OBJECT>"}) {
    // Each case starts with a good row, followed by one with too few values, one with a date in
    // another format, or one with text for an INT.
    EXPECT_NE(client.Exchange(dated + rows + "</DATA></BULKINSERT></QUERY>").find("Status=\"ERROR\""),
              std::string::npos)
        << rows;
  }
  // The good first rows were for job 9 too, so a count of 0 shows that they were undone along with
  // the bad ones.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM TASK_STATUS WHERE JOB_ID = 9"), "0");
}

// Covers both ways of wrapping a file, and the names that must not lead to one.
TEST(Server, DownloadServesSpoolFilesByteExactWrappedAndUnwrapped) {
  // Declared before the server and so destroyed after it: the folder is there for as long as the
  // server can read from it.
  testing::TempFolder spool;
  std::filesystem::create_directories(spool.Path() / "job1");
  // Holds CR LF, a lone LF, the separator "|" and the bytes 127 and 255. A download must change
  // none of these, unlike a dataset value, where "|" is replaced.
  const std::string report("line 1\r\nline|2\n\x7f\xff end", 20);
  std::ofstream(spool.Path() / "job1" / "r1.lis", std::ios::binary) << report;
  std::ofstream(spool.Path() / "map.xml", std::ios::binary) << "<MAP><CELL Id=\"1\"/></MAP>";
  std::ofstream(spool.Path() / "empty.lis", std::ios::binary) << "";
  // A link that lies inside the spool folder but points out of it. It is requested as "outside"
  // below and must be refused like a path that leaves the folder.
  std::filesystem::create_symlink("/etc/passwd", spool.Path() / "outside");
  ServerOptions options = testing::DemoOptions();
  options.spool = spool.Path();
  TestServer server(options);
  Client client = server.LoggedIn();

  // By default the bytes are put in a CDATA section with a line feed on either side of it.
  EXPECT_EQ(client.Exchange("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"job1/r1.lis\"/>"
                            "</QUERY>"),
            "<RESPONSE Id=\"2\">\n<![CDATA[" + report + "]]>\n</RESPONSE>");
  // With CDATAWrap "no" the file's text goes in unescaped within a second RESPONSE element, so its
  // markup becomes part of the answer's own XML.
  EXPECT_EQ(client.Exchange("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"map.xml\"/>"
                            "<SET_VALUE Name=\"SYSTEM.CDATAWrap\" Value=\"no\"/></QUERY>"),
            "<RESPONSE Id=\"3\"><RESPONSE><MAP><CELL Id=\"1\"/></MAP></RESPONSE></RESPONSE>");
  // The value as CDATA content, split, as the system request writer sends it.
  EXPECT_EQ(client.Exchange("<QUERY Id='download' Type='SYSTEM'> <SET_VALUE Name=\"File\"><![CDATA[job1/]]>"
                            "<![CDATA[r1.lis]]></SET_VALUE> </QUERY>"),
            "<RESPONSE Id=\"4\">\n<![CDATA[" + report + "]]>\n</RESPONSE>");

  // A missing file, an empty one, a path upwards, an absolute path, the link, a folder and an
  // empty name. The words are the same for each, so the answer does not reveal whether something
  // exists outside the spool folder.
  for (const char* file : {"job1/none.lis", "empty.lis", "../outside.lis", "/etc/passwd", "outside", "job1", ""}) {
    client.SendRequest(std::string("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"") + file +
                       "\"/></QUERY>");
    // Read as a raw frame because Exchange would raise ComError for a failure frame, and the type
    // is part of what is checked.
    const Frame frame = client.ReadFrame();
    EXPECT_EQ(frame.type, kFrameFailure) << file;
    EXPECT_EQ(frame.payload, "Empty Spool File") << file;
  }
  // A failure frame does not end the connection.
  EXPECT_EQ(Value(client, "SELECT 'still served' FROM DUAL"), "still served");
}

// The switch changes the answer for an empty file that is there, while missing and outside names
// are still refused.
TEST(Server, EmptySpoolFilesServedEmptyOnlyWhenSwitchedOn) {
  testing::TempFolder spool;
  std::ofstream(spool.Path() / "empty.lis", std::ios::binary) << "";
  ServerOptions options = testing::DemoOptions();
  options.spool = spool.Path();
  // Off by default, in which case "empty.lis" would get the failure frame as well.
  options.serveEmptySpool = true;
  TestServer server(options);
  Client client = server.LoggedIn();
  const struct {
    const char* file;
    uint8_t type;
    const char* payload;
  } cases[] = {
      {"empty.lis", kFrameAnswer, "<RESPONSE Id=\"2\">\n<![CDATA[]]>\n</RESPONSE>"},
      {"none.lis", kFrameFailure, "Empty Spool File"},
      {"../empty.lis", kFrameFailure, "Empty Spool File"},
  };
  // The empty file comes first, as the connection's second request, hence Id 2 in its answer.
  // Failure frames carry no number, so the order of the other two does not matter.
  for (const auto& c : cases) {
    client.SendRequest(std::string("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"") +
                       c.file + "\"/></QUERY>");
    const Frame frame = client.ReadFrame();
    EXPECT_EQ(frame.type, c.type) << c.file;
    EXPECT_EQ(frame.payload, c.payload) << c.file;
  }
}

// Ties the database fixture to the files in demo_spool: a name in one without its file in the
// other fails here.
TEST(Server, DemoSpoolFilesMatchTheFixture) {
  TestServer server;
  Client client = server.LoggedIn();
  const auto names = answers::ReadDataset(Sql(client, "SELECT FILENAME FROM TASK_FILENAME ORDER BY ID"));
  // The two ASSERTs stop the test before the loop uses a missing table or too few rows.
  ASSERT_TRUE(names);
  ASSERT_EQ(names->rows.size(), 13u);
  for (const auto& row : names->rows) {
    const std::string file = *row[0];
    client.SendRequest("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"" + file +
                       "\"/></QUERY>");
    const Frame frame = client.ReadFrame();
    EXPECT_EQ(frame.type, kFrameAnswer) << file;
    // Searches rather than compares, because the file's bytes sit inside the RESPONSE and CDATA
    // wrapping.
    EXPECT_NE(frame.payload.find(ReadFile(testing::SourceFolder() / "demo_spool" / file)), std::string::npos) << file;
  }
}

// Covers the requests whose SQL is not in the request itself: stored by name, kept in a table, or
// put together from a status gateway's filter and sort.
TEST(Server, StoredRequestsRerunQueriesAndStatusGateways) {
  TestServer server;
  Client client = server.LoggedIn();
  // As the transport wraps an identifier: two blanks and the QUERY element.
  const auto stored = answers::ReadDataset(client.Exchange("  <QUERY Id=\"task_status\"/>"));
  // The Id attribute names the stored request. The answer is an ordinary dataset.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->columns, (std::vector<std::string>{"TASK_ID", "REPORT_NAME", "STATUS_WORD"}));
  EXPECT_EQ(stored->rows.size(), 11u);
  EXPECT_NE(client.Exchange("<QUERY Id='nothing'/>").find("There is no stored request 'nothing'"), std::string::npos);

  // A text kept in chunks, run with the request's values bound to its
  // parameters.
  Sql(client, "INSERT INTO PM_StringTable VALUES (9, 1, 'SELECT REPORT_NAME FROM REPORT_STATUS_V ')");
  // The chunks are joined in Ordinal order with nothing put between them, so the blank at the end
  // of the first chunk is what separates the view's name from WHERE.
  Sql(client, "INSERT INTO PM_StringTable VALUES (9, 2, 'WHERE TASK_ID = :TASK')");
  // The inner SELECT fetches the text, which is then run. With ForwardSetValues the request's TASK
  // value, 102, is bound to :TASK, and the single row found is "Dropped calls".
  const std::string rerun =
      "<QUERY Type='DB' RerunQuery='yes'  ForwardSetValues='yes'><SET_VALUE Name=\"TASK\" Value=\"102\"/>"
      "<SQL Query='SELECT StringData FROM PM_StringTable WHERE Id = 9 ORDER BY Ordinal'/></QUERY>";
  const auto rerunRows = answers::ReadDataset(client.Exchange(rerun));
  ASSERT_TRUE(rerunRows);
  ASSERT_EQ(rerunRows->rows.size(), 1u);
  EXPECT_EQ(rerunRows->rows[0][0], "Dropped calls");
  // A stored text may also be a whole QUERY element, which is then handled as a request. The
  // doubled quotes are SQL escapes. The answer below has Id 8, the number of the outer request, so
  // the inner one takes none of its own.
  Sql(client, "INSERT INTO PM_StringTable VALUES (10, 1, '<QUERY Type=''DB''><SQL>SELECT 1 FROM DUAL</SQL></QUERY>')");
  EXPECT_EQ(client.Exchange("<QUERY Type='DB' RerunQuery='yes'><SQL Query='SELECT StringData FROM PM_StringTable "
                            "WHERE Id = 10'/></QUERY>"),
            Response(8, kOne));

  // FILTER supplies the condition and SORT the order. Job 1 has tasks 101 and 102, so the
  // descending sort puts 102 first.
  const std::string gateway =
      "<QUERY Type=\"GATEWAY_STATUS\"><SET_VALUE Name=\"GATEWAY_STATUS.DataSeparator\" Value=\"|\"/>"
      "<SET_VALUE Name=\"GATEWAY_STATUS.SpecialMembers\" Value=\"yes\"/><CLASS Name=\"REPORT_STATUS_V\">"
      "<FILTER><![CDATA[JOB_ID = 1 AND REPORT_NAME <> 'x']]></FILTER><SORT><![CDATA[TASK_ID DESC]]></SORT></CLASS></QUERY>";
  const auto status = answers::ReadDataset(client.Exchange(gateway));
  ASSERT_TRUE(status);
  ASSERT_EQ(status->rows.size(), 2u);
  EXPECT_EQ(status->rows[0][0], "102");
  // The request names no columns, so the whole view is returned.
  EXPECT_EQ(status->columns.size(), 20u);
  // An empty FILTER means no condition: the seven rows are the jobs of the fixture.
  const auto jobs = answers::ReadDataset(client.Exchange(
      "<QUERY Type=\"GATEWAY_GROUP_STATUS\"><CLASS Name=\"REPORT_GROUP_STATUS_V\"><FILTER><![CDATA[]]></FILTER>"
      "<SORT><![CDATA[JOB_ID]]></SORT></CLASS></QUERY>"));
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->rows.size(), 7u);
  // A view that belongs to the other gateway type, then a second statement hidden in the sort and
  // one in the filter.
  for (const char* bad : {"<CLASS Name=\"REPORT_GROUP_STATUS_V\"/>",
                          "<CLASS Name=\"REPORT_STATUS_V\"><SORT><![CDATA[1; DROP TABLE DUAL]]></SORT></CLASS>",
                          "<CLASS Name=\"REPORT_STATUS_V\"><FILTER><![CDATA[1=1; DELETE FROM DUAL]]></FILTER></CLASS>"}) {
    EXPECT_NE(client.Exchange(std::string("<QUERY Type=\"GATEWAY_STATUS\">") + bad + "</QUERY>").find("Status=\"ERROR\""),
              std::string::npos)
        << bad;
  }
  // Still one row in DUAL, so neither the DROP nor the DELETE was run.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM DUAL"), "1");
  // A GATEWAY request is answered with a refusal, and the connection stays open.
  EXPECT_NE(client.Exchange("<QUERY Type='GATEWAY'><REFRESH QueryId='5'/></QUERY>").find("not supported"),
            std::string::npos);
}

// Two servers with separate databases: the local one logs in at the remote one and passes the
// query on.
TEST(Server, ForwardsRemoteRequestsToAnotherDataServer) {
  ServerOptions forwarding = testing::DemoOptions();
  forwarding.allowForward = true;
  TestServer local(forwarding);
  TestServer remote;
  Client direct = remote.LoggedIn();
  // This row exists on the remote server alone, so a count of 1 or 0 tells which database
  // answered.
  Sql(direct, "INSERT INTO RG_TASKLIST_TMP VALUES (1, 1)");

  Client client = local.LoggedIn();
  // The Remote attributes carry the address and the login for the second server. The port is put
  // in at run time.
  const std::string forwarded =
      "<QUERY Type='DB'  RemoteHost=\"127.0.0.1\" RemotePort=\"" + std::to_string(remote.Port()) +
      "\" RemoteUser=\"demo\" RemotePassword=\"demo\" RemoteTimeout=\"10\"><SET_VALUE Name='DB.DataSeparator' "
      "Value='|'/><SQL><![CDATA[SELECT COUNT(*) FROM RG_TASKLIST_TMP]]></SQL></QUERY>";
  EXPECT_EQ(client.Exchange(forwarded),
            Response(2,
                     "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"COUNT(*)\" Type=\"INT\"/></CLASS>"
                     "</SCHEMA><DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[1]]></OBJECT></DATA></DATASET>"))
      << "the remote's answer, numbered on the remote's connection";
  // The same query without the Remote attributes counts the local table, which is empty.
  EXPECT_EQ(Value(client, "SELECT COUNT(*) FROM RG_TASKLIST_TMP"), "0");

  std::string refused = forwarded;
  // 21 is the length of RemotePassword="demo": 14 for the name, 1 for the equals sign and 6 for
  // the quoted value.
  refused.replace(refused.find("RemotePassword=\"demo\""), 21, "RemotePassword=\"nope\"");
  EXPECT_NE(client.Exchange(refused).find("Login Failed at the remote data server"), std::string::npos);

  // This server binds a port but does not listen on it, which gives an address that refuses
  // connections and that no other program can take meanwhile.
  ServerOptions closed = testing::DemoOptions();
  closed.faults = {ParseFault("refuse")};
  TestServer nobody(closed);
  std::string unreachable = forwarded;
  const std::string port = std::to_string(remote.Port());
  unreachable.replace(unreachable.find(port), port.size(), std::to_string(nobody.Port()));
  // The failure to connect is reported within an answer, so the local connection survives it.
  EXPECT_NE(client.Exchange(unreachable).find("Connection refused"), std::string::npos);
}

class Faults : public ::testing::Test {
protected:
  // A fresh logged-in connection with `fault` on requests holding "SELECT 2".
  Client With(const std::string& fault) {
    // SetFaults replaces the earlier switches, so a second call of With in a test ends the first
    // fault. The login does not contain "SELECT 2" and passes untouched.
    server_.server().SetFaults({ParseFault(fault + "@SELECT 2")});
    return server_.LoggedIn();
  }
  static std::string Two() { return SqlRequest("SELECT 2 FROM DUAL"); }

  // A new fixture object is made for each TEST_F, so faults set in one test do not reach the next.
  TestServer server_;
};

TEST_F(Faults, NoAnswerLeavesTheClientWaitingAndLaterRequestsAnswered) {
  Client client = With("no-answer");
  client.SendRequest(Two());
  // The time-out is what raises here. The connection itself stays open, as the next exchange
  // shows.
  EXPECT_THROW(client.ReadFrame(300ms), runtime::ComError);
  // The unanswered request still took number 2, so this one is number 3.
  EXPECT_NE(Sql(client, "SELECT 3 FROM DUAL").find("<RESPONSE Id=\"3\">"), std::string::npos);
}

TEST_F(Faults, CloseMidFrameSendsHalfTheAnswerAndCloses) {
  Client client = With("close-mid-frame");
  client.SendRequest(Two());
  // Asks for far more than the answer holds, so the read gathers what was sent until the server
  // closes.
  const std::string bytes = client.ReadBytes(1 << 20, 5s);
  ASSERT_GE(bytes.size(), kFrameHeaderSize);
  FrameReader reader(1 << 20, FrameReader::Answers);
  reader.Feed(bytes);
  // The header announces the full length, so the reader holds on to the bytes and hands out no
  // frame.
  EXPECT_FALSE(reader.Next());
  // Expected counts the whole frame with its header, so the header is taken off both sides. The
  // half is rounded down: a payload of 101 bytes would arrive as 50.
  EXPECT_EQ(reader.Buffered() - kFrameHeaderSize, (reader.Expected() - kFrameHeaderSize) / 2);
  EXPECT_TRUE(client.WaitClosed(5s));
}

TEST_F(Faults, DropClosesWithoutAnAnswerAndDoesNothingOfTheRequest) {
  // The trigger is the message text that the update itself carries, so the login and the query for
  // the earlier status get through.
  server_.server().SetFaults({ParseFault("drop@Dropped")});
  Client client = server_.LoggedIn();
  const std::string status = "SELECT STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 101";
  const std::string before = Value(client, status);
  client.SendRequest(SqlRequest("BEGIN status.update_status(1, 101, NULL, 'Dropped'); END;"));
  // No byte arrives before the close, not even a header.
  EXPECT_EQ(client.ReadBytes(1, 5s), "");
  EXPECT_TRUE(client.WaitClosed(5s));
  // Must come before the checks: the last query contains the word 'Dropped' too and would
  // otherwise be dropped itself.
  server_.server().SetFaults({});
  Client after = server_.LoggedIn();
  // Neither the task's message nor the history may show a trace of the request, because the
  // connection is closed before the request is handled.
  EXPECT_EQ(Value(after, status), before);
  EXPECT_EQ(Value(after, "SELECT COUNT(*) FROM TASK_STATUS WHERE STATUS_MESSAGE = 'Dropped'"), "0");
}

// Each fault gets a connection of its own, so bytes left unread from one frame cannot be taken for
// the start of the next.
TEST_F(Faults, SplitTrailingTypeLengthAndBadZlibShapeTheFrame) {
  // Chunks of 3 bytes break up even the 8-byte header, so the client has to collect both header
  // and payload.
  Client split = With("split=3");
  split.SendRequest(Two());
  Frame frame = split.ReadFrame();
  EXPECT_EQ(frame.type, kFrameAnswer);
  EXPECT_NE(frame.payload.find("<![CDATA[2]]>"), std::string::npos);

  Client trailing = With("trailing=10");
  trailing.SendRequest(Two());
  EXPECT_EQ(trailing.ReadFrame().type, kFrameAnswer);
  // The filler is the word TRAILING repeated and cut to length: 8 letters and then 2 more make 10.
  EXPECT_EQ(trailing.ReadBytes(10, 5s), "TRAILINGTR");

  Client typed = With("frame-type=19");
  typed.SendRequest(Two());
  frame = typed.ReadFrame();
  // ReadFrame hands an unknown type to its caller with the payload whole.
  EXPECT_EQ(frame.type, 19);
  EXPECT_NE(frame.payload.find("<![CDATA[2]]>"), std::string::npos);

  // "<RESPONSE" is 9 characters long, so the client takes that for the whole payload.
  Client shortened = With("frame-length=9");
  shortened.SendRequest(Two());
  frame = shortened.ReadFrame();
  EXPECT_EQ(frame.payload, "<RESPONSE");
  // The rest of the real payload is sent all the same and stays in the stream, where a client
  // would take it for the next header.
  EXPECT_EQ(shortened.ReadBytes(4, 5s).substr(0, 4), " Id=");

  Client zlib = With("bad-zlib");
  zlib.SendRequest(Two());
  frame = zlib.ReadFrame();
  EXPECT_EQ(frame.type, kFrameCompressed);
  // The payload is the plain answer text under the type for compressed frames, so inflating it
  // must fail cleanly.
  EXPECT_FALSE(Inflate(frame.payload));
  EXPECT_NE(frame.payload.find("<![CDATA[2]]>"), std::string::npos);
  // Exchange inflates by itself and so turns the same fault into a ComError.
  EXPECT_THROW(Sql(zlib, "SELECT 2 FROM DUAL"), runtime::ComError);
}

TEST_F(Faults, DelayAnswersLater) {
  Client client = With("delay=300");
  // Taken before the request is sent, so the measured time covers the whole delay. There is no
  // upper bound, which would fail on a busy machine.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(client.Exchange(Two()).find("<![CDATA[2]]>"), std::string::npos);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(Faults, LoginFailsWhateverThePassword) {
  // Without "@" and a trigger the fault applies to any request, but this kind acts on logins
  // alone.
  server_.server().SetFaults({ParseFault("login-fails")});
  Client client = server_.Connect();
  EXPECT_FALSE(client.Login("demo", "demo"));
  try {
    client.Exchange(SqlRequest("SELECT 1 FROM DUAL"));
    ADD_FAILURE() << "answered without a login";
  } catch (const runtime::ComError& error) {
    // The client puts "Server failure: " before the text of a failure frame. The refused login has
    // left the connection open but without a login.
    EXPECT_EQ(error.Description(), "Server failure: Not logged in");
  }
  server_.server().SetFaults({});
  // The same connection can log in once the fault is gone.
  EXPECT_TRUE(client.Login("demo", "demo"));
}

TEST(FaultSwitches, RefuseTurnsConnectionsAwayAndBadSwitchesAreRefused) {
  ServerOptions options = testing::DemoOptions();
  // Refuse has to be among the options before Start, since it decides whether the port listens.
  // SetFaults would be too late.
  options.faults = {ParseFault("refuse")};
  TestServer server(options);
  try {
    Client client("127.0.0.1", server.Port(), 2s);
    ADD_FAILURE() << "connected";
  } catch (const runtime::ComError& error) {
    EXPECT_NE(error.Description().find("Connection refused"), std::string::npos) << error.Description();
  }
  // A missing number, a zero, a text for a number, a number where none belongs, an unknown name
  // and a negative number.
  for (const char* bad : {"split", "split=0", "delay=x", "no-answer=3", "nothing", "trailing=-1"}) {
    EXPECT_THROW(ParseFault(bad), runtime::ComError) << bad;
  }
  // The text is split at the first "@". The later one stays in the trigger, which may therefore
  // contain "@" itself.
  const Fault fault = ParseFault("delay=25@SELECT @x");
  EXPECT_EQ(fault.kind, Fault::Delay);
  EXPECT_EQ(fault.value, 25);
  EXPECT_EQ(fault.trigger, "SELECT @x");
}

// Separates two kinds of bad input: texts that cannot be handled, after which the connection goes
// on, and frames that cannot be read, which end it.
TEST(Server, BadInputIsAnsweredNeverFatal) {
  ServerOptions options = testing::DemoOptions();
  options.maxPayload = 1000;
  // Short, so that the case of the incomplete frame below does not wait for the default 30
  // seconds.
  options.frameTimeout = 300ms;
  TestServer server(options);

  struct Case {
    std::string request;
    const char* answer;
  };
  Client client = server.Connect();
  const Case readable[] = {
      {SqlRequest("SELECT 1 FROM DUAL"), "Not logged in"},
      {"no XML at all", "Unparsable request: the text is not XML"},
      {std::string("<QUERY Type=\"DB\">\0</QUERY>", 25), "Unparsable request: the text is not XML"},
      {"<HELLO/>", "Unknown request: <HELLO>"},
      {"<QUERY Type=\"USER\"/>", "Unparsable request: a USER request without LOGIN"},
  };
  // These frames are well formed, so the stream stays in step and one connection can take them one
  // after the other.
  for (const Case& c : readable) {
    client.SendRequest(c.request);
    const Frame frame = client.ReadFrame();
    EXPECT_EQ(frame.type, kFrameFailure) << c.request;
    EXPECT_EQ(frame.payload, c.answer) << c.request;
  }
  ASSERT_TRUE(client.Login("demo", "demo"));
  for (const Case& c : {Case{"<QUERY Type=\"DB\"><FOO/></QUERY>", "Unknown request type: <FOO> in a DB request"},
                        Case{"<QUERY/>", "Unknown request type: a QUERY without Type or Id"}}) {
    client.SendRequest(c.request);
    const Frame frame = client.ReadFrame();
    EXPECT_EQ(frame.type, kFrameFailure) << c.request;
    EXPECT_EQ(frame.payload, c.answer) << c.request;
  }
  // Id 9 because failures are counted too: five requests before the login, the login itself and
  // two unknown types make eight.
  EXPECT_EQ(Sql(client, "SELECT * FROM NOTHING_HERE"),
            "<RESPONSE Status=\"ERROR\" Id=\"9\"><ERROR Message=\"ORA-00942: table or view does not exist\" "
            "Context=\"SQL\" Originator=\"dataserver\" Code=\"942\" VendorMessage=\"no such table: NOTHING_HERE\" "
            "Data=\"SELECT * FROM NOTHING_HERE\"/></RESPONSE>");
  // One request may hold one statement. The second is refused, not ignored.
  EXPECT_NE(Sql(client, "SELECT 1 FROM DUAL; DELETE FROM DUAL").find("ORA-00911"), std::string::npos);
  EXPECT_NE(Sql(client, "BEGIN nothing.here(1); END;").find("PLS-00201"), std::string::npos);
  EXPECT_NE(Sql(client, "BEGIN status.update_status(1 END;").find("PLS-00103"), std::string::npos);

  // Frames that cannot be read end the connection with a type 0 answer.
  const Case fatal[] = {
      {EncodeFrame(3, "x"), "Malformed frame header"},
      {EncodeFrameHeader(kFrameRequest, 5000), "Request too large: 5000 bytes announced, at most 1000 accepted"},
      {EncodeFrameHeader(kFrameRequest, 100) + "0123456789", "Incomplete frame: 18 bytes arrived within the time limit"},
  };
  // A new connection for each case, as the server closes it afterwards. The 5000 bytes are refused
  // on the header alone, before any payload is sent. The 18 bytes of the last case are the 8 of
  // the header and the 10 digits that followed.
  for (const Case& c : fatal) {
    Client bad = server.LoggedIn();
    bad.Send(c.request);
    const Frame frame = bad.ReadFrame();
    EXPECT_EQ(frame.type, kFrameFailure);
    EXPECT_EQ(frame.payload, c.answer);
    EXPECT_TRUE(bad.WaitClosed(5s));
  }
  {
    // A length shorter than the text: the rest reads as a broken header.
    Client bad = server.LoggedIn();
    // The first 5 bytes are taken as a complete request. The reader then takes the next bytes of
    // the text for a header, which is why two different failures arrive in this order.
    bad.Send(EncodeFrameHeader(kFrameRequest, 5) + SqlRequest("SELECT 1 FROM DUAL"));
    EXPECT_EQ(bad.ReadFrame().payload, "Unparsable request: the text is not XML");
    EXPECT_EQ(bad.ReadFrame().payload, "Malformed frame header");
    EXPECT_TRUE(bad.WaitClosed(5s));
  }
  {
    // A client that goes away in the middle of a frame.
    Client gone = server.LoggedIn();
    // Announces 50 bytes, sends 6 and leaves, so there is nobody to answer.
    gone.Send(EncodeFrameHeader(kFrameRequest, 50) + "<QUERY");
    gone.Close();
  }
  // A new login and query show that none of the above has stopped the server.
  Client after = server.LoggedIn();
  EXPECT_EQ(Sql(after, "SELECT 1 FROM DUAL"), Response(2, kOne));
}


// -- Limits -------------------------------------------------------------------

const char* kRunaway = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT COUNT(*) FROM r";
// Starts the transactions that the lock tests below leave open on purpose.
const char* kBegin = "<QUERY Type=\"DB\"><TRANSACTION Action=\"begin\"/></QUERY>";

// "Code Message VendorMessage" of an ERROR answer.
std::string ErrorOf(const std::string& answer) {
  // An answer that is not XML or holds no error is returned with a prefix, so a failed comparison
  // shows what came instead. With an empty VendorMessage the result ends in " | ".
  runtime::xml::Document doc;
  if (!doc.loadXML(answer)) return "not XML: " + answer;
  const runtime::xml::Node error = doc.selectSingleNode("/RESPONSE/ERROR");
  if (!error) return "no error: " + answer;
  return error.getAttribute("Code").value_or("") + " " + error.getAttribute("Message").value_or("") + " | " +
         error.getAttribute("VendorMessage").value_or("");
}

// The type 0 answer the server sends before it closes the connection.
std::string ClosingWords(Client& client) {
  // The words must be read first, then the close awaited. Any type other than a failure is put in
  // front of the text, so that the caller's comparison fails and names it.
  const Frame frame = client.ReadFrame(10s);
  EXPECT_TRUE(client.WaitClosed(10s));
  return (frame.type == kFrameFailure ? "" : "type " + std::to_string(frame.type) + ": ") + frame.payload;
}

// Each case changes one option of an otherwise valid set, so the message can come from that option
// alone.
TEST(Limits, OptionsOutOfRangeAreRefusedAtStart) {
  const struct {
    std::function<void(ServerOptions&)> change;
    const char* message;
  } cases[] = {
      {[](ServerOptions& o) { o.frameTimeout = -1ms; }, "The frame time-out cannot be negative (-1 ms)"},
      {[](ServerOptions& o) { o.statementTimeout = -5ms; }, "The statement time-out cannot be negative (-5 ms)"},
      {[](ServerOptions& o) { o.maxConnections = 0; }, "At least one connection must be allowed"},
  };
  for (const auto& c : cases) {
    ServerOptions options = testing::DemoOptions();
    c.change(options);
    // The constructor accepts the options and Start checks them. Server is used directly here so
    // that Start can be called inside the try.
    Server server(options);
    try {
      server.Start();
      ADD_FAILURE() << "started";
    } catch (const runtime::ComError& error) {
      EXPECT_EQ(error.Description(), c.message);
    }
  }
}

TEST(Limits, ConnectionsBeyondTheCapAreTurnedAway) {
  ServerOptions options = testing::DemoOptions();
  options.maxConnections = 2;
  TestServer server(options);
  Client first = server.LoggedIn();
  // Optional, so that this client can be destroyed in the middle of the test, which closes its
  // connection.
  std::optional<Client> second = server.LoggedIn();
  // The connection is accepted first and then turned away with a message, so Connect itself
  // succeeds.
  Client third = server.Connect();
  EXPECT_EQ(ClosingWords(third), "Too many connections: at most 2 served at once");
  EXPECT_EQ(Sql(first, "SELECT 1 FROM DUAL"), Response(2, kOne)) << "those served go on";

  // Once one goes, its place is free (as soon as its thread has seen it go).
  second.reset();
  // The server notices the closed connection a little later, so logins are tried until one gets
  // through. Being turned away raises ComError, which here just means trying again.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool served = false;
  while (!served && std::chrono::steady_clock::now() < deadline) {
    Client next = server.Connect();
    try {
      served = next.Login("demo", "demo");
    } catch (const runtime::ComError&) {
    }
  }
  EXPECT_TRUE(served);
}

TEST(Limits, IdleConnectionsAreClosedWithAWord) {
  ServerOptions options = testing::DemoOptions();
  options.loginIdleTimeout = 200ms;
  options.idleTimeout = 400ms;
  TestServer server(options);
  // This one never logs in and falls under the 200 ms limit. The next one does and gets 400 ms.
  Client silent = server.Connect();
  Client idle = server.LoggedIn();
  EXPECT_EQ(ClosingWords(silent), "Connection closed: no request for more than 200 ms without a login");
  EXPECT_EQ(ClosingWords(idle), "Connection closed: no request for more than 400 ms");
}

TEST(Limits, FramesBeforeTheLoginAreSmall) {
  ServerOptions options = testing::DemoOptions();
  options.maxLoginPayload = 1000;
  TestServer server(options);
  Client stranger = server.Connect();
  // Just the header is sent: 62 * 1048576 = 65011712 bytes announced. The refusal must come from
  // the length, before memory is set aside for a payload.
  stranger.Send(EncodeFrameHeader(kFrameRequest, 62u << 20));
  EXPECT_EQ(ClosingWords(stranger), "Request too large: 65011712 bytes announced, at most 1000 accepted");

  Client client = server.LoggedIn();
  // More than 5000 bytes, well above the 1000 allowed before the login. The padding is an SQL
  // comment, so the result is unchanged.
  const std::string padded = "SELECT 1 FROM DUAL /*" + std::string(5000, '.') + "*/";
  EXPECT_EQ(Sql(client, padded), Response(2, kOne)) << "after the login the usual limit holds";
}

// The recursive query has no end condition and would count for ever.
TEST(Limits, ARunawayStatementStopsAtItsTimeOut) {
  ServerOptions options = testing::DemoOptions();
  options.statementTimeout = 200ms;
  TestServer server(options);
  Client client = server.LoggedIn();
  // The ORA text is the one for a cancelled statement. VendorMessage names the server's limit as
  // the cause.
  EXPECT_EQ(ErrorOf(Sql(client, kRunaway)), "1013 ORA-01013: user requested cancel of current operation | "
                                            "the statement ran longer than the server's limit of 200 ms");
  // The statement is stopped, not the connection, which goes on with number 3.
  EXPECT_EQ(Sql(client, "SELECT 1 FROM DUAL"), Response(3, kOne));
}

TEST(Limits, ARunawayStatementEndsWhenItsClientGoes) {
  ServerOptions options = testing::DemoOptions();
  // 0 turns the time limit off, so nothing but the client's leaving can end the statement.
  options.statementTimeout = 0ms;
  TestServer server(options);
  Client other = server.LoggedIn();
  {
    // It holds the write lock while its statement runs on.
    Client gone = server.LoggedIn();
    gone.Exchange(kBegin);
    Sql(gone, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 202)");
    // Sent without reading an answer. The closing brace then destroys the client while the
    // statement is running.
    gone.SendRequest(SqlRequest(kRunaway));
  }
  // Waits for the write lock, so the insert goes through only after the server has noticed the
  // lost client, stopped its statement and rolled back.
  EXPECT_EQ(Sql(other, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 203)"),
            Response(2, "<RESULT Rows=\"1\"/>"))
      << "the lock goes with the statement";
  // Row 202 of the client that left was rolled back with its transaction.
  EXPECT_EQ(Value(other, "SELECT GROUP_CONCAT(TASK_ID) FROM RG_TASKLIST_TMP"), "203");
}

TEST(Limits, AnIdleTransactionIsRolledBackAndWritersGoOn) {
  ServerOptions options = testing::DemoOptions();
  options.transactionIdleTimeout = 300ms;
  TestServer server(options);
  Client holder = server.LoggedIn();
  // Logged in before the lock is taken, so its insert is the one step that has to wait.
  Client writer = server.LoggedIn();
  holder.Exchange(kBegin);
  Sql(holder, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 202)");
  // Blocks on the holder's lock until the idle limit of 300 ms frees it, then succeeds without the
  // writer seeing an error.
  EXPECT_EQ(Sql(writer, "INSERT INTO RG_TASKLIST_TMP (JOB_ID, TASK_ID) VALUES (2, 203)"),
            Response(2, "<RESULT Rows=\"1\"/>"));
  // The holder was idle meanwhile, and finds the reason waiting ahead of the close.
  EXPECT_EQ(ClosingWords(holder), "Transaction rolled back: idle for more than 300 ms inside it");
  EXPECT_EQ(Value(writer, "SELECT GROUP_CONCAT(TASK_ID) FROM RG_TASKLIST_TMP"), "203");
}

// The file sizes fall on either side of the two limits: 4000 is below both, 20000 is above the
// answer limit of 10000 alone, and 200000 is above the file limit of 100000 too.
TEST(Limits, AnswersAndSpoolFilesAboveTheirLimitsAreRefused) {
  testing::TempFolder spool;
  std::ofstream(spool.Path() / "small.lis", std::ios::binary) << std::string(4000, 's');
  std::ofstream(spool.Path() / "medium.lis", std::ios::binary) << std::string(20000, 'm');
  std::ofstream(spool.Path() / "large.lis", std::ios::binary) << std::string(200000, 'l');
  ServerOptions options = testing::DemoOptions();
  options.spool = spool.Path();
  options.maxAnswer = 10000;
  options.maxSpoolFile = 100000;
  TestServer server(options);
  Client client = server.LoggedIn();
  // Code 0, as no database error lies behind it, and nothing after the bar because VendorMessage
  // is empty.
  const std::string tooLarge = "0 Answer too large: more than 10000 bytes, the server's limit | ";
  EXPECT_EQ(ErrorOf(Sql(client, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                                "SELECT i, 'row ' || i FROM n")),
            tooLarge);
  EXPECT_EQ(Sql(client, "SELECT 1 FROM DUAL"), Response(3, kOne));

  const auto download = [&](const char* file) {
    return client.Exchange(std::string("<QUERY Id=\"download\" Type=\"SYSTEM\"><SET_VALUE Name=\"File\" Value=\"") +
                           file + "\"/></QUERY>");
  };
  // 42 is the wrapping: 17 for the opening RESPONSE tag with its one-digit Id, 9 and 3 for the
  // CDATA marks, 2 line feeds and 11 for the closing tag.
  EXPECT_EQ(download("small.lis").size(), 4000u + 42u);
  // The file may be read, but the answer made from it is too long, so this is an ERROR answer as
  // for the query above.
  EXPECT_EQ(ErrorOf(download("medium.lis")), tooLarge);
  try {
    download("large.lis");
    ADD_FAILURE() << "served";
  } catch (const runtime::ComError& error) {
    // The size alone refuses this file. That comes as a failure frame, which Exchange raises as
    // ComError.
    EXPECT_EQ(error.Description(), "Server failure: Spool file too large: 200000 bytes, at most 100000 served");
  }
}

TEST(Limits, RefusedLoginsAreAnsweredLateWithoutHoldingOthersUp) {
  ServerOptions options = testing::DemoOptions();
  options.loginFailureDelay = 1000ms;
  TestServer server(options);
  Client guesser = server.Connect();
  const auto sent = std::chrono::steady_clock::now();
  // Sent without waiting, so that the other client can be served during the delay.
  guesser.SendRequest(markupworks::LoginRequest("demo", toolbase::MUtility::EncryptUserPassword("guess")));

  Client other = server.LoggedIn();
  EXPECT_EQ(Sql(other, "SELECT 1 FROM DUAL"), Response(2, kOne));
  // A time-out of 0 takes just what has already arrived, and raises because the refusal is still
  // held back.
  EXPECT_THROW(guesser.ReadFrame(0ms), runtime::ComError) << "still waiting while the other was served";

  EXPECT_NE(ErrorOf(guesser.ReadFrame(10s).payload).find("Login Failed"), std::string::npos);
  // Measured from before the request was sent, so the full delay has to lie in between.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 1000ms);
}

// The remote server is running and the login would be right, so the refusal can only come from the
// local server's default of not forwarding.
TEST(Limits, RemoteRequestsAreRefusedUnlessForwardingIsAllowed) {
  TestServer local;
  TestServer remote;
  Client client = local.LoggedIn();
  EXPECT_NE(ErrorOf(client.Exchange("<QUERY Type='DB' RemoteHost=\"127.0.0.1\" RemotePort=\"" +
                                    std::to_string(remote.Port()) +
                                    "\" RemoteUser=\"demo\" RemotePassword=\"demo\"><SQL>SELECT 1 FROM DUAL</SQL>"
                                    "</QUERY>"))
                .find("not forwarded here (the server runs without --allow-forward)"),
            std::string::npos);
}

}  // namespace
}  // namespace dataserver
