// Query execution against the stand-in: the answer or Nothing after the
// failure box, what the log holds, statements raising their failure again,
// PL/SQL blocks byte-exact on the journal, the value queries and the stored
// procedure call pattern.
#include "storekit/mdbutil_queries.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "dataserver/server.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/test_support.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using markupworks::GXMLProc;
using runtime::ComError;
using runtime::Variant;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::LoggingThread;
using testing::ScriptedBoxes;
using testing::SqlRequest;
using testing::StandIn;

// Compared byte for byte: CRLF line breaks, two spaces between sentences and no break at the end.
// A refused connection shows this text straight after "Error ExecuteQuery:", without the number,
// description and source lines that an SQL failure gets.
constexpr std::string_view kRefusedText =
    "The connection to the Data Server has been refused/severed.  This can be caused by\r\n"
    "an invalid Connection Profile, or a Data Server failure, respectively.  If you are\r\n"
    "trying to start the application for the first time, you may have entered invalid\r\n"
    "information in your Connection Profile.  Use the Connection Manager to verify your\r\n"
    "connection information is valid.";

constexpr std::string_view kReceiveTimeoutText =
    "The Data Server request has taken longer than the maximum time allowed.  This can be\r\n"
    "caused by a low 'Receive Timeout' value in your Connection Profile, or a\r\n"
    "Data Server failure.  Try increasing your 'Receive Timeout' using the Connection\r\n"
    "Manager, and try again.";

// Matches no row because no destination has ID 0. It views a string literal, so its data() ends in
// a null character, which the case table of ValueQueries needs when it stores the pointer as a
// const char*.
constexpr std::string_view kNoRows = "SELECT ID FROM PM_DESTINATION WHERE ID = 0";

// The same statement runs with and without the data-required flag: an empty result is a success in
// the first form and a failure with a box in the second.
TEST(ExecuteQuery, NoRowsGiveAnOpenQueryAtItsEndOrTheNoDataBoxWhenDataIsRequired) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    const auto q = GDBUtil.ExecuteQuery(kNoRows);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->IsOpen());
    EXPECT_TRUE(q->EOF_());
    EXPECT_EQ(q->RowCount(), 0);
    // q is still held here, so the second object can't reuse its address and make the comparison
    // meaningless.
    EXPECT_NE(GDBUtil.ExecuteQuery(kNoRows), q) << "a new query object for each call";
    EXPECT_TRUE(boxes.Shown().empty());

    EXPECT_EQ(GDBUtil.ExecuteQuery(kNoRows, true), nullptr);
    const auto shown = boxes.Shown();
    // Must be an ASSERT, because shown[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
              "Error ExecuteQuery:Error: 1806\r\nDescription: Query returned no records.\r\n"
              "Source: DBUtil.MDBUtil.ExecuteQuery");
    EXPECT_EQ(shown[0].Title, "Nerimo");
    EXPECT_EQ(shown[0].Icon, noticedesk::msghCritical);
    // The error object still holds the failure after the box has been shown, so a caller who gets
    // a null query can look up the reason there.
    EXPECT_EQ(GDBUtil.DBUtilErrorObject()->Number(), MDBUtil::DBUtilErrorNumber(dbuNoDataError));
  });
}

// Each failure on a thread of its own, with the log of that thread.
struct Failure {
  // Also picks the branch in the loop below: a case renamed here but not there falls through to
  // the plain branch and runs against a working connection.
  const char* name;
  std::string sql;
  std::string boxText;
  // What CheckConnectionError must answer after the failure: true when the connection or the
  // waiting failed, false when the server itself answered with an SQL error.
  bool connectionError;
};

TEST(ExecuteQuery, FailuresShowTheirTextLogTheSqlAndReturnNothing) {
  const Failure failures[] = {
      {"a missing table", "SELECT * FROM MISSING_TABLE",
       "Error ExecuteQuery:Error: 942\r\nDescription: ORA-00942: table or view does not exist "
       "(no such table: MISSING_TABLE)\r\nSource: SQL (dataserver)",
       false},
      {"a refused connection", "SELECT 1 FROM DUAL", "Error ExecuteQuery:" + std::string(kRefusedText), true},
      {"a receive time-out", "SELECT 'NEVER_ANSWERED' FROM DUAL",
       "Error ExecuteQuery:" + std::string(kReceiveTimeoutText), true},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    // Declared outside the inner thread so that its messages can still be read once that thread
    // has ended.
    LoggingThread log;
    InFreshThread([&] {
      dataserver::ServerOptions options = testing::JournalledOptions();
      // The fault is set for each case, but only the time-out statement contains the marker text,
      // so the other statements are answered as usual.
      options.faults = {{dataserver::Fault::NoAnswer, 0, "NEVER_ANSWERED"}};
      StandIn standIn(options);
      ScriptedBoxes boxes;
      log.StartLogging();
      std::shared_ptr<askwire::CXML_Query> q;
      if (std::string_view(failure.name) == "a refused connection") {
        // The statement is valid; the failure has to come from connecting, so the address is
        // switched to a closed port before the query is sent.
        GXMLProc.InitializeSocket();
        GXMLProc.ResolveINETAddress("127.0.0.1", markupworks::testing::ClosedPort());
        q = GDBUtil.ExecuteQuery(failure.sql);
      } else if (std::string_view(failure.name) == "a receive time-out") {
        GXMLProc.ReceiveTimeout(1);  // read when connecting
        // The time-out is taken over when a connection is made, so the present one is closed and
        // the next query has to connect again with the value 1.
        GXMLProc.CloseSocket();
        // Makes the new connection while the ordinary clock still runs; the virtual clock below
        // then covers nothing but the unanswered statement.
        ASSERT_NE(GDBUtil.ExecuteQuery("SELECT 1 FROM DUAL"), nullptr);
        // In virtual time the second passes at once.
        runtime::VirtualClock clock;
        // The clock is declared before the override and the loop, so it is destroyed after both
        // and neither can refer to a clock that is gone.
        runtime::ScopedDefaultClock useIt(clock);
        runtime::EventLoop loop;
        q = GDBUtil.ExecuteQuery(failure.sql);
      } else {
        q = GDBUtil.ExecuteQuery(failure.sql);
      }
      EXPECT_EQ(q, nullptr);
      EXPECT_EQ(boxes.Texts(), std::vector<std::string>{failure.boxText});
      // The mark stays set until ClearConnectionError is called, which is why it is read before
      // the clearing and once more after it.
      EXPECT_EQ(GDBUtil.CheckConnectionError(), failure.connectionError);
      GDBUtil.ClearConnectionError();
      EXPECT_FALSE(GDBUtil.CheckConnectionError());
      // After the clearing the error object reads 0 as well, also for the missing table, where no
      // connection error was marked.
      EXPECT_EQ(GDBUtil.DBUtilErrorObject()->Number(), 0);
    });
    // One entry even in the time-out case, where "SELECT 1 FROM DUAL" ran earlier under the same
    // log: a query that succeeds writes no line starting with "Query: ".
    EXPECT_EQ(log.MessagesStartingWith("Query: "), std::vector<std::string>{"Query: " + failure.sql});
    EXPECT_EQ(log.MessagesStartingWith("Title: Nerimo\r\nError ExecuteQuery:"),
              std::vector<std::string>{"Title: Nerimo\r\n" + failure.boxText})
        << "the box is logged too";
  }
}

// The same four calls run at both levels, so the level alone accounts for the difference in the
// log.
TEST(ExecuteQuery, DiagnosticLinesOnlyWithDiagnosticLogging) {
  for (const bool diagnostic : {true, false}) {
    SCOPED_TRACE(diagnostic ? "diagnostic" : "information");
    LoggingThread log;
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      log.StartLogging();
      // Lowers the level after logging has started; without this line the second pass would log
      // the same diagnostic lines as the first.
      if (!diagnostic) noticedesk::GMsgHandler.GetMsgHandler()->LogSeverity(noticedesk::msghSeverityInformation);
      GDBUtil.ExecuteQuery(kNoRows);
      GDBUtil.ExecuteQuery("SELECT ID FROM PM_DESTINATION");
      GDBUtil.ExecuteRequest("DELETE FROM RG_TASKLIST_TMP");
      // A failing statement raises, so the error is caught here; its diagnostic line is checked
      // further down.
      EXPECT_ANY_THROW(GDBUtil.ExecuteRequest("DELETE FROM MISSING_TABLE"));
    });
    if (!diagnostic) {
      // The prefix covers both ExecuteQuery and ExecuteRequest, so this also shows that the failed
      // DELETE leaves no such line at the information level.
      EXPECT_TRUE(log.MessagesStartingWith("Execute").empty());
      continue;
    }
    // An empty result is logged with its count of 0 just like the two-row one, and the lines stand
    // in the order of the calls.
    EXPECT_EQ(log.MessagesStartingWith("ExecuteQuery returned "),
              (std::vector<std::string>{"ExecuteQuery returned 0 row(s).\r\nQuery: " + std::string(kNoRows),
                                        "ExecuteQuery returned 2 row(s).\r\nQuery: SELECT ID FROM PM_DESTINATION"}));
    EXPECT_EQ(log.MessagesStartingWith("ExecuteRequest "),
              (std::vector<std::string>{
                  "ExecuteRequest succeeded.\r\nQuery: DELETE FROM RG_TASKLIST_TMP",
                  "ExecuteRequest failed.\r\nError: 942\r\nDescription: ORA-00942: table or view does not exist "
                  "(no such table: MISSING_TABLE)\r\nSource: SQL (dataserver)\r\nQuery: DELETE FROM MISSING_TABLE"}));
  }
}

TEST(ExecuteRequest, RaisesTheFailureAgainUnchangedAndSharesOneQueryObject) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Holds on a fresh thread, where no statement has run yet; the shared object appears with the
    // first ExecuteRequest.
    EXPECT_EQ(MDBUtil::StatementQuery(), nullptr);
    const std::string bad = "INSERT INTO MISSING_TABLE VALUES (1)";
    // Runs the same statement without MDBUtil to get a reference error. Comparing with it shows
    // that ExecuteRequest changes neither number, source nor description, without spelling them
    // out here.
    const ComError direct = ErrorRaisedBy([&] { askwire::CXML_Query().Execute(bad); });
    const ComError raised = ErrorRaisedBy([&] { GDBUtil.ExecuteRequest(bad); });
    EXPECT_EQ(raised.Number(), direct.Number());
    EXPECT_EQ(raised.Source(), direct.Source());
    EXPECT_EQ(raised.Description(), direct.Description());
    EXPECT_EQ(GDBUtil.DBUtilErrorObject()->DBNumber(), 942) << "the snapshot is kept";
    EXPECT_TRUE(boxes.Shown().empty()) << "statements show nothing";

    // Taken after the failing statement: the failure did not discard the object, and the two
    // successful statements below must go through the same one.
    const std::shared_ptr<askwire::CXML_Query> first = MDBUtil::StatementQuery();
    ASSERT_NE(first, nullptr);
    GDBUtil.ExecuteRequest("INSERT INTO RG_TASKLIST_TMP VALUES (1, 101)");
    GDBUtil.ExecuteRequest("DELETE FROM RG_TASKLIST_TMP");
    EXPECT_EQ(MDBUtil::StatementQuery(), first);
    // Queries get an object of their own, so a later statement does not run on the object whose
    // rows a caller is still reading.
    EXPECT_NE(GDBUtil.ExecuteQuery(kNoRows), first);
  });
}

TEST(ExecuteProcedure, SendsThePlSqlBlockByteExact) {
  StandIn standIn;
  ScriptedBoxes boxes;
  // Covers both kinds of literal: numbers go in bare, text goes in quotes with an inner quote
  // doubled, so It's becomes 'It''s'.
  GDBUtil.ExecuteProcedure("status.update_status", {1, 101, 5, "It's"});
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest("BEGIN status.update_status( 1,101,5,'It''s' ); END;"));
  // Reads the row back to show that the doubled quote was only SQL notation: the stored text has a
  // single one again.
  const auto task = GDBUtil.ExecuteQuery("SELECT STATUS_CODE, STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 101");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Fields()->Item("STATUS_CODE")->Value(), Variant(5));
  EXPECT_EQ(task->Fields()->Item("STATUS_MESSAGE")->Value(), Variant("It's"));

  // The SELECT above was recorded too, so the journal is emptied before OnlyRequest is asked for
  // the next block.
  standIn.ClearRequests();
  // Null turns into the bare word NULL, without quotes. The procedure does not exist, so the call
  // raises, yet the block has already been sent and can be compared.
  const ComError e = ErrorRaisedBy([] { GDBUtil.ExecuteProcedure("p", {Variant::Null()}); });
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest("BEGIN p( NULL ); END;"));
  EXPECT_EQ(e.Number(), askwire::MXML_Util::XmlqNumber(askwire::xmlqResponseError)) << "no such procedure";
}

// The default stands in for a NULL, a missing row and a failed query alike; the box count tells
// the failure from the other two.
TEST(ValueQueries, FirstValueOrTheDefault) {
  StandIn standIn;
  ScriptedBoxes boxes;
  const struct {
    const char* name;
    // Each result is wrapped in a Variant so that numbers, texts and dates fit one table and one
    // comparison.
    std::function<Variant()> ask;
    Variant expected;
    const char* sql;  // the one statement sent
    // Boxes this case adds on its own, not the running total.
    size_t boxes;
  } cases[] = {
      {"a server function", [] { return Variant(GDBUtil.ExecuteFunctionReturningLong("FS_GetColumnLength", "'pm_stringtable','stringdata'")); },
       Variant(2000), "SELECT FS_GetColumnLength('pm_stringtable','stringdata') FROM DUAL", 0},
      {"a function answering NULL", [] { return Variant(GDBUtil.ExecuteFunctionReturningLong("FS_GetColumnLength", "'pm_stringtable','nothing'")); },
       Variant(0), "SELECT FS_GetColumnLength('pm_stringtable','nothing') FROM DUAL", 0},
      {"a function without arguments, failing", [] { return Variant(GDBUtil.ExecuteFunctionReturningLong("f", "")); },
       Variant(0), "SELECT f() FROM DUAL", 1},
      {"a text function", [] { return Variant(GDBUtil.ExecuteFunctionReturningString("UPPER", "'abc'")); },
       Variant("ABC"), "SELECT UPPER('abc') FROM DUAL", 0},
      {"Null", [] { return Variant(GDBUtil.ExecuteQueryReturningLong("SELECT NULL FROM DUAL", 7)); }, Variant(7),
       "SELECT NULL FROM DUAL", 0},
      {"no row", [] { return Variant(GDBUtil.ExecuteQueryReturningLong(kNoRows, 7)); }, Variant(7), kNoRows.data(), 0},
      {"a failing query, after the box", [] { return Variant(GDBUtil.ExecuteQueryReturningLong("SELECT X FROM MISSING_TABLE", 7)); },
       Variant(7), "SELECT X FROM MISSING_TABLE", 1},
      {"a text", [] { return Variant(GDBUtil.ExecuteQueryReturningString("SELECT NAME FROM PM_DESTINATION WHERE ID = 1", "d")); },
       Variant("Operations desk"), "SELECT NAME FROM PM_DESTINATION WHERE ID = 1", 0},
      {"no text", [] { return Variant(GDBUtil.ExecuteQueryReturningString(kNoRows, "d")); }, Variant("d"), kNoRows.data(), 0},
      {"a date", [] { return Variant(GDBUtil.ExecuteQueryReturningDate("SELECT TASK_ENDED FROM RG_TASKLIST WHERE ID = 101")); },
       Variant(runtime::testing::At(2024, 3, 4, 6, 2, 41)), "SELECT TASK_ENDED FROM RG_TASKLIST WHERE ID = 101", 0},
      {"a Null date", [] { return Variant(GDBUtil.ExecuteQueryReturningDate("SELECT TASK_ENDED FROM RG_TASKLIST WHERE ID = 203", runtime::testing::At(2000, 1, 1))); },
       Variant(runtime::testing::At(2000, 1, 1)), "SELECT TASK_ENDED FROM RG_TASKLIST WHERE ID = 203", 0},
  };
  // Running total, because ScriptedBoxes keeps the boxes of earlier cases. It becomes 1 at the
  // failing function, stays 1 for the next three cases and becomes 2 at the failing query.
  size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed before each case, since OnlyRequest expects a single statement in the journal.
    standIn.ClearRequests();
    EXPECT_EQ(c.ask(), c.expected);
    EXPECT_EQ(standIn.OnlyRequest(), SqlRequest(c.sql));
    shown += c.boxes;
    EXPECT_EQ(boxes.Shown().size(), shown);
  }
  // The default does not cover a value of the wrong kind: the name "Operations desk" is no number,
  // so the call raises instead of answering 0.
  runtime::testing::ExpectError(runtime::errTypeMismatch, [] {
    GDBUtil.ExecuteQueryReturningLong("SELECT NAME FROM PM_DESTINATION WHERE ID = 1");
  });
}

TEST(ProcedureCall, TypedArgumentsWithoutNamesAndTheReturnSlot) {
  LoggingThread log;
  InFreshThread([&] {
    StandIn standIn;
    ScriptedBoxes boxes;
    log.StartLogging();
    MDBUtil::ProcedureCall call;
    // Arguments are added in the order of the procedure's parameters. They carry no names, so
    // position alone matches them up.
    call.Start("status.update_status").Integer(1).Integer(102).Integer(5).String("Failed & stopped");
    // Writes just the text it is handed and sends nothing. The caller builds that text, which is
    // why it shows the message without quotes while the request carries typed arguments.
    MDBUtil::ProcedureCall::LogCall("Update Status.", "status.update_status ( 1,102,5,Failed & stopped)");
    call.Execute();
    // The ampersand is escaped in the XML attribute only; the log line and the stored message keep
    // it as it was given.
    EXPECT_EQ(standIn.OnlyRequest(),
              "<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\">"
              "<ARG Value=\"1\" Type=\"integer\" Name=\"\"/><ARG Value=\"102\" Type=\"integer\" Name=\"\"/>"
              "<ARG Value=\"5\" Type=\"integer\" Name=\"\"/>"
              "<ARG Value=\"Failed &amp; stopped\" Type=\"string\" Name=\"\"/></PROCEDURE></QUERY>");
    // Without a return slot, argument 0 is simply the first input, so the 1 passed above comes
    // back.
    EXPECT_EQ(call.ReturnedNumber(), 1) << "argument 0 as a number";
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningString("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 102"),
              "Failed & stopped");

    standIn.ClearRequests();
    MDBUtil::ProcedureCall function;
    // The flag puts an empty integer argument in front to receive the result, so the 7 moves to
    // position 1, as the request below shows.
    function.Start("EA_Client.Entity_Has_Equiv", true).Integer(7);
    function.Execute();
    EXPECT_EQ(function.ReturnedNumber(), 0) << "entity 7 has no equivalences";
    EXPECT_EQ(standIn.OnlyRequest(),
              "<QUERY Type=\"DB\"><PROCEDURE Name=\"EA_Client.Entity_Has_Equiv\">"
              "<ARG Value=\"\" Type=\"integer\" Name=\"\"/><ARG Value=\"7\" Type=\"integer\" Name=\"\"/>"
              "</PROCEDURE></QUERY>");
    MDBUtil::LogFunctionReturned(0);
  });
  // The log adds "BEGIN " and " ; END;" around the text given to LogCall.
  EXPECT_EQ(log.MessagesStartingWith("Update Status."),
            std::vector<std::string>{
                "Update Status.\r\nQuery: BEGIN status.update_status ( 1,102,5,Failed & stopped) ; END;"});
  EXPECT_EQ(log.MessagesStartingWith("Function returned: "), std::vector<std::string>{"Function returned: 0"});
}

}  // namespace
}  // namespace storekit
