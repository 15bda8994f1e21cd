// The service object's lookups against the stand-in: the job of a task and
// the failed-task text byte-exact, and ids that never reach the SQL.
#include "bookkit/mrpt_utilities.hpp"

#include <gtest/gtest.h>

#include <string>

#include "bookkit/cstatus.hpp"
#include "bookkit/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/testing/fresh_thread.hpp"

namespace bookkit {
namespace {

using runtime::testing::InFreshThread;
using testing::JobsServer;

// The thread's connection logged in to `server`, the journal emptied.
void LogIn(JobsServer& server) {
  // The login sends requests of its own; emptying the journal afterwards lets a test compare the
  // whole list with just the queries it caused.
  CStatus().Init("127.0.0.1", server.Port(), "demo", "demo");
  server.ClearRequests();
}

// Job 17 has three tasks: 1701 is done and must be missing, 1702 failed, and 1703 is still running
// but is listed because it is not "Done".
TEST(FailedTasksMessage, ListsTheTasksThatAreNotDoneWithAlignedLabels) {
  JobsServer server;
  // The connection and the task context belong to a thread, so a fresh one keeps this test's login
  // apart from those of other tests.
  InFreshThread([&] {
    testing::ScriptedBoxes boxes;
    LogIn(server);
    EXPECT_EQ(MRptUtilities::FailedTasksMessage("17"),
              "The following are failed task(s) for Job ID = 17\r\n"
              "\r\n"
              "          Task ID = 1702\r\n"
              "        Task Name = Dropped calls\r\n"
              "   Status Message = Failed: no data for the period\r\n"
              "\r\n"
              "          Task ID = 1703\r\n"
              "        Task Name = Handover summary\r\n"
              "   Status Message = Running\r\n"
              "\r\n"
              "For additional information on failed task(s), see Status Monitor.\r\n"
              "\r\n");
    // One request serves the whole text, the heading's job id included. The comparison is exact
    // down to the blank at the end of the SQL.
    EXPECT_EQ(storekit::testing::SqlTexts(server.Requests()),
              std::vector<std::string>{"SELECT * FROM report_status_v where job_id = 17 and status_word <> 'Done' "});
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

// Task 1801 has a NULL status message, which must read as empty text and not make the whole
// message fail.
TEST(FailedTasksMessage, AFailedTaskWithoutAMessageKeepsItsEntryWithAnEmptyMessage) {
  JobsServer server;
  InFreshThread([&] {
    testing::ScriptedBoxes boxes;
    LogIn(server);
    EXPECT_EQ(MRptUtilities::FailedTasksMessage("18"),
              "The following are failed task(s) for Job ID = 18\r\n"
              "\r\n"
              "          Task ID = 1801\r\n"
              "        Task Name = Top users\r\n"
              "   Status Message = \r\n"
              "\r\n"
              "For additional information on failed task(s), see Status Monitor.\r\n"
              "\r\n");
  });
}

// Job 19 has tasks, but the status condition filters them all out; job 4242 has no rows at all.
// Both end at the same check for an empty result, and neither counts as a failure that shows a
// box.
TEST(FailedTasksMessage, AJobWhoseTasksAreAllDoneOrAnUnknownJobGivesNothing) {
  JobsServer server;
  InFreshThread([&] {
    testing::ScriptedBoxes boxes;
    LogIn(server);
    EXPECT_EQ(MRptUtilities::FailedTasksMessage("19"), "");
    EXPECT_EQ(MRptUtilities::FailedTasksMessage("4242"), "");
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(GetJobID, GivesTheJobOfATaskAndNothingForAnUnknownTask) {
  JobsServer server;
  InFreshThread([&] {
    testing::ScriptedBoxes boxes;
    LogIn(server);
    EXPECT_EQ(MRptUtilities::GetJobID("1702"), "17");
    // The sign is accepted and travels into the SQL as written, as the second expected request
    // shows; the server reads +1801 as 1801.
    EXPECT_EQ(MRptUtilities::GetJobID("+1801"), "18");
    // An unknown but well-formed id is still asked for, hence the third request below.
    EXPECT_EQ(MRptUtilities::GetJobID("4242"), "");
    EXPECT_EQ(storekit::testing::SqlTexts(server.Requests()),
              (std::vector<std::string>{"SELECT jobid FROM rg_tasklist WHERE id = 1702",
                                        "SELECT jobid FROM rg_tasklist WHERE id = +1801",
                                        "SELECT jobid FROM rg_tasklist WHERE id = 4242"}));
  });
}

TEST(Lookups, AnIdThatIsNoWholeNumberGivesNothingAndSendsNoRequest) {
  JobsServer server;
  InFreshThread([&] {
    testing::ScriptedBoxes boxes;
    LogIn(server);
    // Each id breaks the digits-only rule in its own way: a sign with no digits, a decimal point,
    // a blank before or after, a word, nothing at all, or further SQL behind a number.
    for (const char* id : {"1 OR 1=1", "", "-", "17.0", " 17", "17 ", "1702; DELETE FROM rg_tasklist", "NULL"}) {
      SCOPED_TRACE(std::string("id \"") + id + "\"");
      EXPECT_EQ(MRptUtilities::GetJobID(id), "");
      EXPECT_EQ(MRptUtilities::FailedTasksMessage(id), "");
    }
    // Empty results alone would not prove that nothing was sent, since an unknown id gives "" too.
    // The journal shows that none of the 16 calls reached the server.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(Lookups, AQueryThatFailsGivesNothingAndRaisesNothing) {
  InFreshThread([] {
    testing::ScriptedBoxes boxes;
    markupworks::GXMLProc.ResolveINETAddress("127.0.0.1", markupworks::testing::ClosedPort());
    EXPECT_EQ(MRptUtilities::GetJobID("1702"), "");
    EXPECT_EQ(MRptUtilities::FailedTasksMessage("17"), "");
    // One box for each of the two lookups; they add none of their own.
    EXPECT_EQ(boxes.Shown().size(), 2u) << "the query function shows its own failures";
  });
}

}  // namespace
}  // namespace bookkit
