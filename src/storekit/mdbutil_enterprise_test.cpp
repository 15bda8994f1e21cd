// The enterprise server calls against the stand-in's enterprise packages;
// the remote user check through a second stand-in that the first forwards
// to.
#include "storekit/mdbutil_enterprise.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dataserver/server.hpp"
#include "noticedesk/mmsghandler.hpp"
#include "runtime/date.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::ComError;
using runtime::Variant;
using runtime::testing::InFreshThread;
using testing::JournalledOptions;
using testing::LoggingThread;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;

// A date serial counts whole days and a time serial is a fraction of a day, so their sum is the
// moment: 6:00:00 adds 0.25 to the day.
runtime::Date At(int year, int month, int day, int hour, int minute, int second) {
  return runtime::Date(runtime::DateSerial(year, month, day).Serial() +
                       runtime::TimeSerial(hour, minute, second).Serial());
}

// Follows two entities through adding, reparenting, labelling and removal. The steps build on each
// other: the later removals succeed or fail because of the rows made earlier.
TEST(EnterpriseCalls, EntitiesEquivalencesAndTheirRemoval) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    const int32_t region = GDBUtil.EA_Add_Common_Entity("Region", 0);
    const int32_t cell = GDBUtil.EA_Add_Common_Entity("Cell", region);
    EXPECT_GT(region, 0);
    // Ids are handed out in sequence, so the second entity follows the first directly.
    EXPECT_EQ(cell, region + 1);
    // Parent 0 means no parent and is stored as NULL, which is why the count below finds both
    // entities at the top level. It also frees region of its child, so that it can be removed
    // later.
    EXPECT_TRUE(GDBUtil.EA_Reparent_Common_Entity(cell, 0));
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningLong("SELECT count(*) FROM EA_COMMON_ENTITY WHERE PARENT_ID IS NULL"), 2);
    EXPECT_FALSE(GDBUtil.EntityHasEQV(cell));
    EXPECT_TRUE(GDBUtil.EA_Add_EntityEQV(16, "Cell", Variant(42)));
    // The numeric label arrives as text.
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningString("SELECT ENTITY_LABEL FROM EA_ENTITY_EQV"), "42");
    EXPECT_TRUE(GDBUtil.EntityHasEQV(cell));
    EXPECT_THROW(GDBUtil.EA_Add_EntityEQV(16, "Nope", Variant("x")), ComError) << "an unknown common name";
    EXPECT_THROW(GDBUtil.EA_Add_Common_Entity("Region", 0), ComError) << "a name taken";
    // The two refusals above were raised to the caller, and nothing was shown to the user.
    EXPECT_TRUE(boxes.Shown().empty());

    // The equivalence added above still refers to cell, so the server refuses the removal and the
    // user is told.
    EXPECT_FALSE(GDBUtil.EA_Remove_Common_Entity(cell));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Text,
              "This Enitity is currently being used. \r\nPlease delete or modify the referencing object and try "
              "deleting again.");
    EXPECT_EQ(boxes.Shown()[0].Title, "EA_Remove_Common_Entity");
    // 16 is the critical box, where 48 is the exclamation.
    EXPECT_EQ(boxes.Shown()[0].Style, 16);
    // Nothing refers to region any more: cell was moved away from it and the equivalence names
    // only "Cell".
    EXPECT_TRUE(GDBUtil.EA_Remove_Common_Entity(region));

    // The connection now closes in the middle of the reply to the removal, which is no database
    // error and so takes the other message.
    standIn.server().SetFaults({dataserver::ParseFault("close-mid-frame@Remove_Common_Entity")});
    EXPECT_FALSE(GDBUtil.EA_Remove_Common_Entity(cell));
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_TRUE(boxes.Shown()[1].Text.starts_with("Unable to delete Entity.\r\n")) << boxes.Shown()[1].Text;
    // Longer than the fixed opening, so a description of the failure really follows it.
    EXPECT_GT(boxes.Shown()[1].Text.size(), std::string("Unable to delete Entity.\r\n").size());
  });
}

TEST(EnterpriseCalls, CallsAreLoggedAsPlSqlBlocksWithWhatTheFunctionsReturned) {
  LoggingThread log;
  InFreshThread([&] {
    log.StartLogging();
    StandIn standIn;
    ScriptedBoxes boxes;
    const int32_t region = GDBUtil.EA_Add_Common_Entity("Region", 0);
    // The calls below use the literal 1, so the test stops here if the id is another.
    ASSERT_EQ(region, 1);
    GDBUtil.EA_Reparent_Common_Entity(1, 0);
    GDBUtil.EA_Add_EntityEQV(16, "Region", Variant("r1"));
    // The equivalence added just above makes the server refuse this removal. Its line is expected
    // in the log all the same, because the call is logged before it is executed.
    GDBUtil.EA_Remove_Common_Entity(1);
    GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 4, 6, 0, 0), 3);
    GDBUtil.ClearEATempRecords(7, At(2024, 3, 4, 6, 0, 0));
    int32_t code = 0;
    std::string message;
    GDBUtil.Is_SMTP_Ready(code, message);
  });
  const std::vector<std::string> calls = log.MessagesStartingWith("Add Common Entity Ready.");
  EXPECT_EQ(calls, std::vector<std::string>{
                       "Add Common Entity Ready.\r\nQuery: BEGIN EA_Client.Add_Common_Entity ( Region,0) ; END;"});
  EXPECT_EQ(log.MessagesStartingWith("Reparent Common Entity Ready."),
            std::vector<std::string>{
                "Reparent Common Entity Ready.\r\nQuery: BEGIN EA_Client.Reparent_Common_Entity ( 1,0) ; END;"});
  EXPECT_EQ(log.MessagesStartingWith("Add Entity Equivalence."),
            std::vector<std::string>{
                "Add Entity Equivalence.\r\nQuery: BEGIN EA_DD.EA_Add_Entity_EQV( 16, Region, r1) ; END;"});
  // The logged name is in lower case, unlike the name used for the call itself, and the comparison
  // is exact.
  EXPECT_EQ(log.MessagesStartingWith("Delete Common Entity Ready."),
            std::vector<std::string>{
                "Delete Common Entity Ready.\r\nQuery: BEGIN EA_Client.remove_common_entity ( 1) ; END;"});
  // Here the date is logged as a quoted literal, since this routine builds its log text with
  // DBArgs.
  EXPECT_EQ(log.MessagesStartingWith("Checking expression."),
            std::vector<std::string>{"Checking expression.\r\nQuery: BEGIN EA_EXP.Clear_EXP_Required( 7,"
                                     "'2024-03-04 06:00:00' ) ; END;"});
  EXPECT_EQ(log.MessagesStartingWith("Check SMTP ."),
            std::vector<std::string>{"Check SMTP .\r\nQuery: BEGIN check_smtp_val ( ) ; END;"});
  // Four of the seven calls log a result, and the list keeps their order. Adding an equivalence,
  // removing an entity and clearing marks log only the call.
  EXPECT_EQ(log.MessagesStartingWith("Function returned: "),
            (std::vector<std::string>{"Function returned: 1", "Function returned: 0", "Function returned: 0",
                                      "Function returned: 1"}))
      << "the new id, reparent's 0, no export mark, the SMTP status";
}

TEST(EnterpriseCalls, EntityEquivalenceOnAServerWithoutTheFunctionIsAssumed) {
  InFreshThread([] {
    dataserver::ServerOptions options = JournalledOptions();
    options.omitted = {"EA_CLIENT.ENTITY_HAS_EQUIV"};
    StandIn standIn(options);
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.EntityHasEQV(1));
    // The dictionary query does name the function, but in upper case, and find respects case. A
    // match on this spelling would therefore mean that the function itself was called.
    for (const std::string& text : SqlTexts(standIn.Requests())) {
      EXPECT_EQ(text.find("Entity_Has_Equiv"), std::string::npos) << text;
    }
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// Places one export mark and asks for it from either side of its time, with and without a server,
// before and after clearing.
TEST(EnterpriseCalls, ExportMarksAreAskedAndCleared) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // The values are group 5, server 3, user 7 and the time of the mark.
    GDBUtil.ExecuteRequest("INSERT INTO EA_EXP_REQUIRED VALUES (5, 3, 7, '2024-03-04 06:00:00')");
    // The server is left at its default of 0, which matches a mark of any server, here server 3.
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 4, 6, 0, 0)), 1);
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 4, 6, 0, 0), 3), 1);
    // One second after the mark's time the mark no longer counts, so a mark answers only for times
    // up to its own.
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 4, 6, 0, 1)), 0);
    // The time asked is earlier than the mark, so only the different server, 4 against 3, can give
    // the 0.
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 1, 0, 0, 0), 4), 0);
    // Midnight must travel with its time written out, and as a string argument.
    EXPECT_NE(standIn.Requests().back().find("Value=\"2024-03-01 00:00:00\" Type=\"string\""), std::string::npos)
        << standIn.Requests().back();
    // Clearing works up to the given time: one second before the mark leaves it in place, and the
    // mark's own time, two lines below, removes it.
    EXPECT_EQ(GDBUtil.ClearEATempRecords(7, At(2024, 3, 4, 5, 59, 59)), "");
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 4, 6, 0, 0)), 1);
    EXPECT_EQ(GDBUtil.ClearEATempRecords(7, At(2024, 3, 4, 6, 0, 0)), "");
    // Asks from an earlier day, for which the mark would have counted had it still been there.
    EXPECT_EQ(GDBUtil.IsEADocumentReady(5, 7, At(2024, 3, 1, 0, 0, 0)), 0);

    standIn.server().SetFaults({dataserver::ParseFault("close-mid-frame@Clear_EXP_Required")});
    EXPECT_FALSE(runtime::CStr(GDBUtil.ClearEATempRecords(7, At(2024, 3, 4, 6, 0, 0))).empty()) << "the error's text, not raised";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// Runs kinds of document and save modes against a server group that has a reason to refuse, then
// checks report groups whose reports point to good, bad and no server groups.
TEST(EnterpriseCalls, ServerGroupValidityBySaveMode) {
  const struct {
    const char* kind;
    const char* saveMode;
    std::optional<int32_t> answer;  // to the question; none: no question
    bool valid;
  } cases[] = {
      {"Report Definition", "SaveOn", noticedesk::msghYes, true},
      {"Report Definition", "RunSaveOn", noticedesk::msghNo, false},
      {"Export Schedule", "Save", std::nullopt, false},
      {"Chart", "SaveOn", std::nullopt, true},
      {"report definition", "SaveOn", std::nullopt, true},
  };
  for (const auto& c : cases) {
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      GDBUtil.ExecuteRequest("UPDATE EA_SERVER_GROUP SET INVALID_REASON = 'Server S1 is gone' WHERE ID = 1");
      // The answer has to be queued before the call, because the box is shown and answered inside
      // it.
      if (c.answer) boxes.Queue(*c.answer);
      EXPECT_EQ(GDBUtil.IsServerGroupDocumentValid(c.kind, Variant(1), c.saveMode), c.valid)
          << c.kind << " " << c.saveMode;
      if (c.answer) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].Text, "Server S1 is gone\r\n Would you like to save/run the document anyway?");
        EXPECT_EQ(boxes.Shown()[0].Title, "Validate Document");
        // 52 is the exclamation, 48, combined with the Yes and No buttons, 4.
        EXPECT_EQ(boxes.Shown()[0].Style, 52);
      } else {
        EXPECT_TRUE(boxes.Shown().empty());
      }
    });
  }
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.IsReportGroupServerDocumentValid("Report Group", 1, "SaveOn", "ignored"));
    // Without reports the loop has no row to refuse, so the group is valid.
    EXPECT_TRUE(GDBUtil.IsReportGroupServerDocumentValid("Report Group", 99, "SaveOn", "")) << "no reports";
    GDBUtil.ExecuteRequest("INSERT INTO EA_SERVER_GROUP VALUES (2, 'Old', 'Gone')");
    // Report 11 now has no server group and report 12 points to the refused one. The false below
    // therefore comes from report 12, and "Run" lets it come without a question.
    GDBUtil.ExecuteRequest("UPDATE PM_REPORT SET SERVERGROUPID = NULL WHERE ID = 11");
    GDBUtil.ExecuteRequest("UPDATE PM_REPORT SET SERVERGROUPID = 2 WHERE ID = 12");
    EXPECT_FALSE(GDBUtil.IsReportGroupServerDocumentValid("Report Group", 1, "Run", ""));
    GDBUtil.ExecuteRequest("UPDATE PM_REPORT SET SERVERGROUPID = NULL WHERE ID = 12");
    EXPECT_TRUE(GDBUtil.IsReportGroupServerDocumentValid("Report Group", 1, "Run", "")) << "NULL groups skipped";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// The remote user check: the thread's own stand-in forwards to `remote`.
struct RemoteCase {
  std::string user;
  std::string password;
  const char* fixture;  // run on the remote server first, or nullptr
  bool result;
  std::string box;  // "" for none
  int32_t style;
};

// Each case starts its own remote server and its own log, so neither accounts changed by a fixture
// nor logged lines carry over to the next. The last two cases reach the user through the numbered
// errors 8 and 9, the others through the server's answer.
TEST(EnterpriseCalls, TestServerConnectionAnswersThroughTheRemoteServer) {
  const std::vector<RemoteCase> cases = {
      {"demo", "demo", nullptr, true, "Test Server Connection Successfull!!", 48},
      {"nobody", "x", nullptr, false,
       "[nobody]\r\n\r\nUSER DOESN'T EXIST\r\nPlease contact the System Administrator of\r\nthe remote server.", 16},
      {"demo", "wrong", nullptr, false, "INVALID PASSWORD", 48},
      {"demo", "demo", "UPDATE DS_USERS SET EA_REMOTE = 'N' WHERE USER_NAME = 'demo'", false,
       "User Not an Enterprise Remote User.", 48},
      {"demo", "demo", "UPDATE DS_USERS SET DATA_ADMIN = 'N' WHERE USER_NAME = 'demo'", false,
       "User Not a Data Admin User.", 48},
  };
  for (const RemoteCase& c : cases) {
    const testing::FixtureScript fixture(c.fixture ? c.fixture : "");
    dataserver::testing::TestServer remote(fixture.Options());
    LoggingThread log;
    InFreshThread([&] {
      log.StartLogging();
      dataserver::ServerOptions options = JournalledOptions();
      // The thread's own server has to pass the request on to the remote one, which it does only
      // when forwarding is allowed.
      options.allowForward = true;
      StandIn standIn(options);
      ScriptedBoxes boxes;
      EXPECT_EQ(GDBUtil.TestServerConnection("127.0.0.1", remote.Port(), c.user, c.password, 10), c.result) << c.box;
      ASSERT_EQ(boxes.Shown().size(), 1u) << c.box;
      EXPECT_EQ(boxes.Shown()[0].Text, c.box);
      EXPECT_EQ(boxes.Shown()[0].Style, c.style) << c.box;
      // This title shows that the box came from TestServerConnection; the connection failure box
      // of FindOrCreateUser carries another.
      EXPECT_EQ(boxes.Shown()[0].Title, "Test Server Connection");
    });
    // The password (scrambled here) never reaches the log.
    EXPECT_EQ(log.MessagesStartingWith("Checking expression."),
              std::vector<std::string>{"Checking expression.\r\nQuery: BEGIN EA_FindOrCreateUser( '127.0.0.1'," +
                                       std::to_string(remote.Port()) + ",'" + c.user + "','****',10 ) ; END;"});
  }
}

TEST(EnterpriseCalls, TestServerConnectionQuietOnSuccessAndFalseOnAClosedPort) {
  uint16_t closedPort = 0;
  {
    dataserver::testing::TestServer gone;
    // The port belonged to a server that ends with this block, so the number is a real one with
    // nobody listening on it.
    closedPort = gone.Port();
  }
  dataserver::testing::TestServer remote;
  InFreshThread([&] {
    dataserver::ServerOptions options = JournalledOptions();
    options.allowForward = true;
    StandIn standIn(options);
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.TestServerConnection("127.0.0.1", remote.Port(), "demo", "demo", 10, "", false));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(GDBUtil.TestServerConnection("127.0.0.1", closedPort, "demo", "demo", 5));
    // One box only: FindOrCreateUser shows it, and TestServerConnection stays silent on
    // "Connection Failed".
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(boxes.Shown()[0].Text.starts_with("Connection failed.\r\n")) << boxes.Shown()[0].Text;
    EXPECT_EQ(boxes.Shown()[0].Title, "FindOrCreateUser");
    EXPECT_EQ(boxes.Shown()[0].Style, 48);
  });
}

}  // namespace

}  // namespace storekit
