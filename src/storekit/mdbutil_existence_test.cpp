// Existence checks and their caches, each test on a thread of its own (the
// caches belong to the thread), with the questions counted on the stand-in's
// journal.
#include "storekit/mdbutil_existence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataserver/server.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::testing::InFreshThread;
using testing::LoggingThread;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;

// Builds the exact text expected on the wire, line break and four blanks included, so a change in
// the statement's layout fails the tests. The name goes in as given: callers pass it already
// upper-cased and with quotes doubled, as O''NEIL below.
std::string TableQuery(std::string_view upperName) {
  return "SELECT COUNT(table_name) FROM user_tables\r\n    WHERE table_name = '" + std::string(upperName) + "'";
}

// The SQL texts received since the last look, which starts a new count.
std::vector<std::string> Asked(StandIn& standIn) {
  // The texts are copied before the journal is cleared; the other way round would hand back an
  // empty list. Because each look empties the journal, two looks in one test never count the same
  // request twice.
  std::vector<std::string> texts = SqlTexts(standIn.Requests());
  standIn.ClearRequests();
  return texts;
}

using Texts = std::vector<std::string>;

TEST(ExistenceChecks, TablesAreAskedOnceWhateverTheirLetterCase) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // The lower-case spelling comes first, so the expected text with PM_ARCHIVE shows that the
    // name is upper-cased before it is sent.
    EXPECT_FALSE(GDBUtil.DoesTableExist("pm_archive"));
    EXPECT_EQ(Asked(standIn), Texts{TableQuery("PM_ARCHIVE")});
    // The next look at the journal comes only after three more questions and finds just the
    // RG_TASKLIST statement. That proves two things at once: the false answer for PM_ARCHIVE was
    // kept, and the second spelling of RG_TASKLIST found the entry of the first.
    EXPECT_FALSE(GDBUtil.DoesTableExist("PM_ARCHIVE"));
    EXPECT_TRUE(GDBUtil.DoesTableExist("rg_tasklist"));
    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_TaskList"));
    EXPECT_EQ(Asked(standIn), Texts{TableQuery("RG_TASKLIST")});
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ExistenceChecks, OneEntryPerRemoteHostAndPort) {
  InFreshThread([] {
    // The questions meant for the remote servers are sent to the local one with the remote address
    // inside the request, so the local server is the one that must forward, and its journal is the
    // one to count on.
    dataserver::ServerOptions options = testing::JournalledOptions();
    options.allowForward = true;
    StandIn local(options);
    ScriptedBoxes boxes;
    dataserver::testing::TestServer remote1(testing::JournalledOptions());
    dataserver::testing::TestServer remote2(testing::JournalledOptions());
    const std::string host = "127.0.0.1";

    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_JOBLIST", host, remote1.Port(), "demo", "demo", 20));
    // The raw requests are read here instead of the SQL texts, since the port and the time-out
    // travel as attributes of the request and not in the statement.
    const std::vector<std::string> sent = local.Requests();
    // Stops the test when the count is wrong, because the lines below index the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("RemotePort=\"" + std::to_string(remote1.Port()) + "\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("RemoteTimeout=\"20\""), std::string::npos) << sent[0];
    // Reading the raw requests leaves them in the journal, so they are dropped by hand before the
    // next count.
    local.ClearRequests();

    // Everything outside the key differs from the first call: letter case, user, password and
    // time-out. A request here would mean that one of them had slipped into the key.
    EXPECT_TRUE(GDBUtil.DoesTableExist("rg_joblist", host, remote1.Port(), "other", "pwd", 5))
        << "user, password and time-out share the entry";
    EXPECT_EQ(local.Requests().size(), 0u);
    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_JOBLIST", host, remote2.Port(), "demo", "demo", 20));
    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_JOBLIST"));
    // The two texts are equal because host and port are not part of the SQL. Only their number
    // tells that remote2 and the own server each got an entry beside the one of remote1.
    EXPECT_EQ(Asked(local), (Texts{TableQuery("RG_JOBLIST"), TableQuery("RG_JOBLIST")}))
        << "another port and the own server each ask once";
    // The table is already known for this host and port, yet the column needs a question of its
    // own. The second, identical call adds none, which leaves a count of one.
    EXPECT_TRUE(GDBUtil.DoesFieldExist("RG_JOBLIST", "OWNER", host, remote1.Port(), "demo", "demo"));
    EXPECT_TRUE(GDBUtil.DoesFieldExist("RG_JOBLIST", "OWNER", host, remote1.Port(), "demo", "demo"));
    EXPECT_EQ(Asked(local).size(), 1u);
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ExistenceChecks, ColumnProcedureAndObjectChecks) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.DoesThisProcedureExist("status", "update_status"));
    EXPECT_EQ(Asked(standIn), Texts{"SELECT COUNT(object_name)  FROM user_arguments WHERE package_name = 'STATUS'"
                                    " AND object_name = 'UPDATE_STATUS'"});
    // Table A, column B after package A, procedure B: the server is asked.
    EXPECT_FALSE(GDBUtil.DoesFieldExist("status", "update_status"));
    EXPECT_EQ(Asked(standIn), Texts{"SELECT COUNT(table_name)  FROM user_tab_columns WHERE table_name = 'STATUS'"
                                    " AND column_name = 'UPDATE_STATUS'"});
    // Both pairs were answered above in lower case, one true and one false, and come from the
    // cache now. Only the two new pairs that follow reach the server, hence the count of two; a
    // mixed-up entry would also show as a swapped answer.
    EXPECT_TRUE(GDBUtil.DoesThisProcedureExist("STATUS", "UPDATE_STATUS"));
    EXPECT_FALSE(GDBUtil.DoesFieldExist("STATUS", "UPDATE_STATUS"));
    EXPECT_TRUE(GDBUtil.DoesFieldExist("Task_FileName", "limit"));
    EXPECT_TRUE(GDBUtil.DoesThisProcedureExist("EA_CLIENT", "ENTITY_HAS_EQUIV"));
    EXPECT_EQ(Asked(standIn).size(), 2u);

    EXPECT_EQ(GDBUtil.GetProcedureLength("STATUS", "UPDATE_STATUS"), 4);
    EXPECT_EQ(Asked(standIn), Texts{"select MAX(position) AS ProcLen From user_arguments where package_name = "
                                    "'STATUS' and object_name = 'UPDATE_STATUS'"});
    // MAX over no rows still returns one row, whose value is NULL, so this case differs from an
    // empty answer and has to be read as 0. Its request stays in the journal and heads the list
    // compared further down.
    EXPECT_EQ(GDBUtil.GetProcedureLength("STATUS", "NO_SUCH_PROCEDURE"), 0) << "a NULL maximum";

    EXPECT_TRUE(GDBUtil.DoesDbObjectExist("SQ_CLIENTMACHINE", "SEQUENCE"));
    EXPECT_TRUE(GDBUtil.DoesDbObjectExist("sq_clientmachine"));
    // The type is upper-cased like the name, so 'TABLE' is sent. The answer is false because the
    // type takes part in the condition: the same name was found as a SEQUENCE two lines above.
    EXPECT_FALSE(GDBUtil.DoesDbObjectExist("SQ_CLIENTMACHINE", "table"));
    EXPECT_EQ(Asked(standIn),
              (Texts{"select MAX(position) AS ProcLen From user_arguments where package_name = 'STATUS' and "
                     "object_name = 'NO_SUCH_PROCEDURE'",
                     "Select object_name, object_type From user_objects Where object_name='SQ_CLIENTMACHINE' And "
                     "object_type='SEQUENCE'",
                     "Select object_name, object_type From user_objects Where object_name='SQ_CLIENTMACHINE'",
                     "Select object_name, object_type From user_objects Where object_name='SQ_CLIENTMACHINE' And "
                     "object_type='TABLE'"}))
        << "asked anew every time";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ExistenceChecks, QuotesInNamesAreDoubled) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_FALSE(GDBUtil.DoesTableExist("o'neil"));
    EXPECT_FALSE(GDBUtil.DoesFieldExist("a'b", "c'd"));
    // With the quotes left single, the literal would end after X and the OR condition would hold
    // for each row, giving true. Doubled, the whole input is one odd name that no object has, so
    // the answer is false.
    EXPECT_FALSE(GDBUtil.DoesDbObjectExist("x' OR 'a'='a"));
    // The quote is doubled here too, but the letters stay lower case, as this check sends names
    // the way they come: p' becomes 'p''' in the statement.
    EXPECT_EQ(GDBUtil.GetProcedureLength("p'", "q'"), 0);
    EXPECT_EQ(Asked(standIn),
              (Texts{TableQuery("O''NEIL"),
                     "SELECT COUNT(table_name)  FROM user_tab_columns WHERE table_name = 'A''B' AND column_name = "
                     "'C''D'",
                     "Select object_name, object_type From user_objects Where object_name='X'' OR ''A''=''A'",
                     "select MAX(position) AS ProcLen From user_arguments where package_name = 'p''' and "
                     "object_name = 'q'''"}));
    EXPECT_TRUE(boxes.Shown().empty()) << "every statement stays whole";
  });
}

TEST(ExistenceChecks, AFailedCheckStaysFalseUntilResetExistingTables) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // The fault names the table in upper case and between quotes because that is how it appears in
    // the statement, although a caller may write it in another case.
    standIn.server().SetFaults({{dataserver::Fault::FrameType, 9, "'RG_JOBLIST'"}});
    EXPECT_FALSE(GDBUtil.DoesTableExist("RG_JOBLIST"));
    EXPECT_EQ(boxes.Shown().size(), 1u) << "ExecuteQuery shows the failure";
    // The fault is lifted before the table is asked for again, so from here on the server could
    // answer true. A false can then only be the kept result of the failed query, and the
    // RG_TASKLIST question shows that the server does answer again.
    standIn.server().SetFaults({});
    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_TASKLIST"));
    standIn.ClearRequests();
    EXPECT_FALSE(GDBUtil.DoesTableExist("RG_JOBLIST")) << "kept";
    EXPECT_TRUE(standIn.Requests().empty());

    // Fills the column length and system value caches before the reset; without these two calls
    // the check at the end could not tell a kept answer from a first question.
    EXPECT_EQ(GDBUtil.DBColumnLength("PM_STRINGTABLE", "STRINGDATA"), 2000);
    EXPECT_TRUE(GDBUtil.SystemValueExists("StartOfWeek", "1"));
    standIn.ClearRequests();
    GDBUtil.ResetExistingTables();
    // The answer turns from false to true, so the reset is what lets a check that once failed be
    // repeated on the same thread.
    EXPECT_TRUE(GDBUtil.DoesTableExist("RG_JOBLIST"));
    EXPECT_EQ(GDBUtil.DBColumnLength("pm_stringtable", "stringdata"), 2000);
    EXPECT_TRUE(GDBUtil.SystemValueExists("StartOfWeek", "1"));
    // Three questions were put since the reset and one statement was sent. The length and the
    // system value came from their own caches, the length even under another spelling.
    EXPECT_EQ(Asked(standIn), Texts{TableQuery("RG_JOBLIST")}) << "only the existence cache was dropped";
  });
}

TEST(ExistenceChecks, ColumnLengthsAreKeptOnlyWhenKnown) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_EQ(GDBUtil.DBColumnLength("PM_StringTable", "StringData"), 2000);
    // Names go into this statement in lower case, the opposite of the existence checks, so the
    // expected text must not be built with upper-cased names.
    EXPECT_EQ(Asked(standIn), Texts{"SELECT FS_GetColumnLength('pm_stringtable','stringdata') FROM DUAL"});
    EXPECT_EQ(GDBUtil.DBColumnLength("pm_stringtable", "STRINGDATA"), 2000);
    EXPECT_TRUE(Asked(standIn).empty());
    // 0 means that no length is known and is not stored. A column added later is therefore found
    // without a reset, at the price of a request for each call until then.
    EXPECT_EQ(GDBUtil.DBColumnLength("PM_StringTable", "Nothing"), 0);
    EXPECT_EQ(GDBUtil.DBColumnLength("PM_StringTable", "Nothing"), 0);
    EXPECT_EQ(Asked(standIn).size(), 2u) << "an unknown column is asked every time";
  });
}

TEST(ExistenceChecks, SystemValuesAreAskedOncePerNameValueHostAndPort) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Both rows carry the same 9 and both texts hold a quote, so the check can find name and value
    // together only if each quote is doubled in its statement.
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VARIABLE VALUES (9, 'Owner''s choice')");
    GDBUtil.ExecuteRequest("INSERT INTO VQ_SYSTEM_VALUE VALUES (9, 'It''s on')");
    // Drops the two INSERT requests, which would otherwise head the list compared below.
    standIn.ClearRequests();

    EXPECT_TRUE(GDBUtil.SystemValueExists("Owner's choice", "It's on")) << "a value holding a quote is found";
    EXPECT_EQ(Asked(standIn), Texts{"SELECT COUNT(name) FROM VQ_SYSTEM_VALUES_V WHERE name = 'Owner''s choice' "
                                    "AND value = 'It''s on'"});
    // Nothing is sent for this call, so the answer is the one kept for the mixed-case spelling.
    // The statement itself carries the names as given, so folding happens in the key alone.
    EXPECT_TRUE(GDBUtil.SystemValueExists("OWNER'S CHOICE", "IT'S ON")) << "the key ignores case";
    EXPECT_FALSE(GDBUtil.SystemValueExists("EnableNHighAttempts", "False"));
    EXPECT_FALSE(GDBUtil.SystemValueExists("EnableNHighAttempts", "False"));
    // Same name, other value: the value belongs to the key, so the false kept for "False" does not
    // answer for "True". The count of two covers one question for each value.
    EXPECT_TRUE(GDBUtil.SystemValueExists("EnableNHighAttempts", "True"));
    EXPECT_EQ(Asked(standIn).size(), 2u);
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ExistenceChecks, DiagnosticLinesNameWhatWasAsked) {
  // Declared outside the thread's function because the messages are read after that thread has
  // ended.
  LoggingThread log;
  InFreshThread([&] {
    StandIn standIn;
    ScriptedBoxes boxes;
    log.StartLogging();
    GDBUtil.DoesTableExist("pm_archive");
    GDBUtil.DoesFieldExist("Task_FileName", "Limit");
    GDBUtil.DoesThisProcedureExist("status", "update_status");
    GDBUtil.DoesDbObjectExist("sq_clientmachine");
    // Set after the four checks that must succeed, so that only the two rg_joblist checks fail.
    standIn.server().SetFaults({{dataserver::Fault::FrameType, 9, "'RG_JOBLIST'"}});
    GDBUtil.DoesTableExist("rg_joblist");
    GDBUtil.DoesDbObjectExist("rg_joblist");
  });
  Texts succeeded;
  // The message prefixes differ from one check to the next, so the common start "Does" gathers
  // them and the middle part sorts out the failures. Success means that the query ran, not that
  // something was found: pm_archive is logged as succeeded although no such table exists.
  for (const std::string& message : log.MessagesStartingWith("Does")) {
    if (message.find(" succeeded for ") != std::string::npos) succeeded.push_back(message);
  }
  EXPECT_EQ(succeeded,
            (Texts{"DoesTableExists succeeded for pm_archive.\r\nQuery: " + TableQuery("PM_ARCHIVE"),
                   "DoesFieldExists succeeded for Task_FileName.Limit\r\nQuery: SELECT COUNT(table_name)  FROM "
                   "user_tab_columns WHERE table_name = 'TASK_FILENAME' AND column_name = 'LIMIT'",
                   "DoesProcedureExist succeeded for status.update_status\r\nQuery: SELECT COUNT(object_name)  FROM "
                   "user_arguments WHERE package_name = 'STATUS' AND object_name = 'UPDATE_STATUS'",
                   "DoesDbObjectExist succeeded for sq_clientmachine.\r\nQuery: Select object_name, object_type "
                   "From user_objects Where object_name='SQ_CLIENTMACHINE'"}));
  const Texts failed = log.MessagesStartingWith("DoesTableExists failed for rg_joblist.\r\nError: ");
  ASSERT_EQ(failed.size(), 1u);
  // Only the start and the end of the message are compared, as the error text between them depends
  // on the failure. The name appears as the caller wrote it, the query with the upper-cased one.
  EXPECT_TRUE(failed[0].ends_with("\r\nQuery: " + TableQuery("RG_JOBLIST"))) << failed[0];
  EXPECT_EQ(log.MessagesStartingWith("DoesDbObjectExist failed for rg_joblist.\r\nError: ").size(), 1u);
}

}  // namespace
}  // namespace storekit
