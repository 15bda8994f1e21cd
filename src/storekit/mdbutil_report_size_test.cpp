// Report size checks against the stand-in: task 102 of the demo fixture is
// marked too large, 101 is not; the journal shows which tasks were asked.
#include "storekit/mdbutil_report_size.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::FixtureScript;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;

// The task statements among the SQL texts received.
std::vector<std::string> TaskQueries(StandIn& standIn) {
  // The alias B marks the statement sent by ReportTooBigForXL. The column lookup and this file's
  // own UPDATE and DELETE on the same table lack it and are left out.
  std::vector<std::string> found;
  for (std::string& text : SqlTexts(standIn.Requests())) {
    if (text.find("FROM TASK_FILENAME B") != std::string::npos) found.push_back(std::move(text));
  }
  return found;
}

TEST(ReportSize, TheLimitMarkReadsTrueOnlyForCapitalY) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    EXPECT_TRUE(GDBUtil.ReportTooBigForXL("102"));
    EXPECT_FALSE(GDBUtil.ReportTooBigForXL("101")) << "NULL";
    // Changes the mark of the task that just read true, so the case of the letter is the only
    // difference.
    GDBUtil.ExecuteRequest("UPDATE TASK_FILENAME SET \"LIMIT\" = 'y' WHERE TASKID = 102");
    EXPECT_FALSE(GDBUtil.ReportTooBigForXL("102"));
    // Compared in full, with the missing space before "=" and the one after it.
    EXPECT_EQ(TaskQueries(standIn).front(), "SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 102");
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ReportSize, UnknownTaskRaisesWithTheTaskAppended) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    const runtime::ComError error = ErrorRaisedBy([] { GDBUtil.ReportTooBigForXL("999"); });
    EXPECT_EQ(error.Number(), MDBUtil::DBUtilErrorNumber(dbuNoDataError));
    // The parts follow each other without a separator: the original description ending in 999,
    // then the label with the id and a comma, then the error's own text starting with "Error: ".
    EXPECT_TRUE(error.Description().starts_with(
        "Report does not exists, Report Id:999Unexpected error, Task Id:999,Error: "))
        << error.Description();
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ReportSize, IdentifiersThatAreNotNumbersNeverReachTheServer) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Covers text after a number, no characters at all, a sign without digits, a trailing letter
    // and a second statement.
    for (const char* id : {"1 OR 1=1", "", "-", "12a", "1;DROP TABLE X"}) {
      const runtime::ComError error = ErrorRaisedBy([&] { GDBUtil.ReportTooBigForXL(id); });
      EXPECT_EQ(error.Number(), runtime::errInvalidProcedureCall) << id;
      EXPECT_NE(error.Description().find("Unexpected error, Task Id:" + std::string(id) + ","), std::string::npos)
          << error.Description();
      EXPECT_EQ(ErrorRaisedBy([&] { GDBUtil.JobReportsTooBigForXL(id); }).Number(),
                runtime::errInvalidProcedureCall)
          << id;
    }
    // The journal is not empty here, because ReportTooBigForXL looks for the column before it
    // checks the identifier. The requests are therefore searched for the two statements that would
    // carry an identifier.
    EXPECT_TRUE(TaskQueries(standIn).empty());
    for (const std::string& text : SqlTexts(standIn.Requests())) {
      EXPECT_EQ(text.find("Report_Status_V"), std::string::npos) << text;
    }
    // The no-data error proves that "-5" passed the check and was queried; a refusal would have
    // given errInvalidProcedureCall.
    EXPECT_EQ(ErrorRaisedBy([] { GDBUtil.ReportTooBigForXL("-5"); }).Number(),
              MDBUtil::DBUtilErrorNumber(dbuNoDataError))
        << "a negative number is asked for";
  });
}

TEST(ReportSize, JobCountsItsFinishedTasksMarkedOrFailing) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // Job 1 has 101 and 102 done with spool files; 103 is done too, 104 is
    // pending and 105 done without a spool file.
    GDBUtil.ExecuteRequest("INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES (8, 103, 1, 'r103')");
    GDBUtil.ExecuteRequest("INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES (9, 104, 1, 'r104')");
    GDBUtil.ExecuteRequest("INSERT INTO RG_TASKLIST (ID, JOBID, SPOOLFILEID, STATUS_CODE) VALUES (103, 1, 8, 4)");
    GDBUtil.ExecuteRequest("INSERT INTO RG_TASKLIST (ID, JOBID, SPOOLFILEID, STATUS_CODE) VALUES (104, 1, 9, 1)");
    GDBUtil.ExecuteRequest("INSERT INTO RG_TASKLIST (ID, JOBID, SPOOLFILEID, STATUS_CODE) VALUES (105, 1, NULL, 4)");
    standIn.ClearRequests();
    // 101 has no mark, 102 is marked and 103 has none, which makes 1; 104 and 105 are filtered out
    // by the job's query.
    EXPECT_EQ(GDBUtil.JobReportsTooBigForXL("1"), 1);
    const std::vector<std::string> texts = SqlTexts(standIn.Requests());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "select task_id FROM Report_Status_V where Job_ID=1 and Spool_Filename IS NOT NULL "
                        "and status_word='Done' order by task_id"),
              texts.end());
    // Shows the ascending order from "order by task_id" and that 104 and 105 are not asked about.
    EXPECT_EQ(TaskQueries(standIn), (std::vector<std::string>{
                                        "SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 101",
                                        "SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 102",
                                        "SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= 103",
                                    }));
    // A task whose own check fails counts as too large.
    GDBUtil.ExecuteRequest("DELETE FROM TASK_FILENAME WHERE TASKID = 103");
    // With its row deleted, task 103 would also lose its spool file name and drop out of the job's
    // list. This row supplies a file name but no TASKID, so 103 is still listed while its own
    // check finds nothing.
    GDBUtil.ExecuteRequest("INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES (10, NULL, 1, 'x')");
    GDBUtil.ExecuteRequest("UPDATE RG_TASKLIST SET SPOOLFILEID = 10 WHERE ID = 103");
    // 102 counts for its mark and 103 for its failing check.
    EXPECT_EQ(GDBUtil.JobReportsTooBigForXL("1"), 2);
    // A job without tasks is no failure, unlike an unknown task.
    EXPECT_EQ(GDBUtil.JobReportsTooBigForXL("999"), 0);
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

TEST(ReportSize, ServerWithoutTheLimitColumnIsNeverAskedForATask) {
  // Built before the thread starts and destroyed after it, so the script is there as long as the
  // server that uses it.
  const FixtureScript fixture("ALTER TABLE TASK_FILENAME DROP COLUMN \"LIMIT\";");
  // The answer about the column is kept per thread; a thread that had already seen the column
  // would go on asking for tasks.
  InFreshThread([&] {
    StandIn standIn(fixture.Options());
    ScriptedBoxes boxes;
    EXPECT_FALSE(GDBUtil.ReportTooBigForXL("102"));
    EXPECT_FALSE(GDBUtil.ReportTooBigForXL("102"));
    EXPECT_EQ(SqlTexts(standIn.Requests()).size(), 1u) << "the column is looked for once";
    standIn.ClearRequests();
    EXPECT_EQ(GDBUtil.JobReportsTooBigForXL("1"), 0);
    // The column lookup is already remembered, so the job's list is the single request and each
    // listed task reads false without one.
    EXPECT_EQ(SqlTexts(standIn.Requests()).size(), 1u) << "the job's tasks only";
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

}  // namespace

}  // namespace storekit
