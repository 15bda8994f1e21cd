// Status writes, job completion and download rows, checked in the stand-in's
// tables over loopback.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/task_status.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

// The lookup ignores letter case but compares the whole word: "Done" and "DONE" both give "4",
// while "done " with its trailing blank gives "<NULL>", as do the empty word and the literal
// "null". The codes do not run on without a gap, since "running" is 1002; the job rows checked
// further down show these same numbers.
TEST(ConvertStatusCode, WordsToCodes) {
  const struct {
    const char* word;
    const char* code;
  } cases[] = {{"scheduled", "0"}, {"Pending", "1"},       {"ACTIVE", "2"},       {"waiting", "3"},
               {"Done", "4"},      {"DONE", "4"},          {"failed", "5"},       {"Deleted", "6"},
               {"running", "1002"}, {"started", "<NULL>"}, {"null", "<NULL>"},    {"", "<NULL>"},
               {"done ", "<NULL>"}, {"canceled", "<NULL>"}};
  for (const auto& c : cases) EXPECT_EQ(ConvertStatusCode(c.word), c.code) << c.word;
}

// A job's failure line names what its request could not deliver beside
// the run's own failure, which gives way to it within the 255 bytes.
TEST(JobFailedLine, NamesTheTasksTheRequestCouldNotDeliver) {
  JobHold request;
  request.notDelivered = {{"102", "the engine could not hand it on"}};
  // 402 bytes with its brackets, more than the 255 a message may have, so this reason has to be
  // cut.
  const std::string longWhy = "(" + std::string(400, 'w') + ")";
  const struct {
    std::string reason;
    const JobHold* record;
    std::string line;
  } cases[] = {
      {"(no data)", nullptr, "Job Group download failed (no data)"},
      {"", nullptr, "Job Group download failed"},
      {"", &request, "Job Group download failed (Task 102: the engine could not hand it on)"},
      {"(Mail failed: refused)", &request,
       "Job Group download failed (Mail failed: refused; Task 102: the engine could not hand it on)"},
  };
  // Reason and undelivered tasks share one pair of brackets: "(Mail failed: refused)" loses its
  // closing bracket, "; Task 102: ..." is joined on, and the bracket closes after it. An empty
  // reason leaves the tasks alone inside the brackets, and with no record the reason stands as
  // given.
  for (const auto& c : cases) EXPECT_EQ(JobFailedLine(c.reason, c.record), c.line) << c.reason;
  const std::string cut = JobFailedLine(longWhy, &request);
  // The size is in bytes, so the ellipsis that marks the cut takes three of the 255 in UTF-8. The
  // reason is what gets shortened; the task's part must come through whole.
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with("…; Task 102: the engine could not hand it on)")) << cut;
}

// Each test builds its own fixture and with it its own server, so rows written by one test do not
// show in another. The prefix is declared before the server, so it is made first and outlives it.
class TaskStatus : public ::testing::Test {
protected:
  TaskStatus() : server_(testing::TaskServerOptions()) {}
  // One value of the stand-in's database, "NULL" for a NULL.
  std::string Value(const std::string& sql) {
    // Reads through a login of its own, apart from the connection under test. Anything but exactly
    // one row gives a marker text that matches none of the expected values, so the check fails
    // with a readable message instead of indexing a missing row.
    dataserver::Client client = server_.LoggedIn();
    const auto table = dataserver::answers::ReadDataset(client.Exchange(dataserver::SqlRequest(sql)));
    if (!table || table->rows.size() != 1) return "<no single row>";
    return table->rows[0][0].value_or("NULL");
  }
  runtime::testing::TempPrefix prefix_;
  dataserver::testing::TestServer server_;
};

TEST_F(TaskStatus, StatusMsgSendsNullsAndSuppressSendsNothing) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    ASSERT_TRUE(StatusMsg("50", "NULL", "NULL", "NULL", connection, false));
    EXPECT_TRUE(StatusMsg("50", "501", "Done", "Download complete", connection, false));
    // Counting requests on the server's side shows that the suppressed call sent nothing; its
    // answer alone would not, since a written status answers true as well.
    const size_t before = server_.server().Requests().size();
    EXPECT_TRUE(StatusMsg("50", "501", "Done", "not sent", connection, true));
    EXPECT_EQ(server_.server().Requests().size(), before);
    EXPECT_FALSE(StatusMsg("50", "999", "Done", "no such task", connection, false)) << "a server error";
    EXPECT_EQ(events.size(), 1u);
  });
  EXPECT_EQ(Value("SELECT count(*) FROM TASK_STATUS WHERE JOB_ID = 50 AND TASK_ID IS NULL AND STATUS_CODE IS NULL "
                  "AND STATUS_MESSAGE IS NULL"),
            "1");
  // Two rows: the one of NULLs and "Download complete". Neither the suppressed call nor the
  // refused one for task 999 has added to them.
  EXPECT_EQ(Value("SELECT count(*) FROM TASK_STATUS WHERE JOB_ID = 50"), "2");
  EXPECT_EQ(Value("SELECT STATUS_CODE || '|' || STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 501"),
            "4|Download complete");
  // Stopped server: suppressed still answers true.
  server_.server().Stop();
  testing::WithEngineThread([&](std::vector<std::string>&) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    EXPECT_TRUE(StatusMsg("50", "501", "Done", "x", connection, true));
  });
}

// A status whose answer cannot be read may have been taken: the row, read
// back, tells. A type 0 frame is the server's refusal: not taken, whatever
// the stand-in did before it sent one.
TEST_F(TaskStatus, AStatusWhoseAnswerCannotBeReadIsReadBack) {
  const struct {
    const char* fault;
    StatusSent sent;
  } cases[] = {
      {"frame-length=10", StatusSent::Written}, {"frame-type=3", StatusSent::Written},
      {"bad-zlib", StatusSent::Written},
      // The row still shows this run's previous step: the server never took it.
      {"drop", StatusSent::NotTaken},
      // A type 0 frame is the server's refusal.
      {"frame-type=0", StatusSent::Refused},
  };
  testing::WithEngineThread([&](std::vector<std::string>&) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    for (const auto& c : cases) {
      const std::string message = std::string("Step at ") + c.fault;
      // Each case writes a message of its own, so a row read back cannot be taken for an earlier
      // case's. The order matters too: when "drop" loses its write, the row still shows "Step at
      // bad-zlib", the run's own last status, and that is what makes the answer NotTaken.
      server_.server().SetFaults({dataserver::ParseFault(std::string(c.fault) + "@" + message)});
      EXPECT_EQ(WriteStatus("50", "501", "Running", message, connection), c.sent) << c.fault;
    }
    server_.server().SetFaults({});
  });
}

TEST_F(TaskStatus, SetJobDoneFollowsTheJobsState) {
  // Code and message of a finished job are set apart from each other: job 60 has 4, the code of
  // "done", beside a failure line, and job 64 has 6, the code of "deleted". Jobs that are not
  // finished must keep "1002|Running" untouched.
  const struct {
    const char* job;
    bool result;
    const char* jobRow;  // code|message of the job afterwards
  } cases[] = {
      {"60", true, "4|Job Group download failed"},  // last task's word "done"
      {"61", false, "1002|Running"},
      {"62", true, "4|Job Group download done"},
      {"63", false, "1002|Running"},
      {"64", true, "6|Job Group download failed"},
      {"65", false, "1002|Running"},
  };
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    std::vector<std::string> informational;
    g_Downloader()->OnInformationalMsg([&](const std::string& text) { informational.push_back(text); });
    WebMode(true);
    for (const auto& c : cases) EXPECT_EQ(SetJobDone(c.job, connection), c.result) << c.job;
    EXPECT_EQ(informational.size(), 3u) << "one per finished job, in web mode";
    // An id that is not wholly a number is not read as job 60, which would answer true: it ends in
    // error 13 (type mismatch) and false.
    EXPECT_FALSE(SetJobDone("60 or 1=1", connection));
    // Asserted, not merely expected, because the next check indexes the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("Error: 13 - ")) << events[0];
  });
  // The row-by-row rule over the job's rows gives the same decisions.
  for (const auto& c : cases) {
    dataserver::Client client = server_.LoggedIn();
    const auto rows = dataserver::answers::ReadDataset(client.Exchange(dataserver::SqlRequest(
        std::string("select status_word, status_message from Report_Status_V where Job_ID=") + c.job +
        " order by task_id")));
    ASSERT_TRUE(rows.has_value());
    // A job without rows counts as unfinished; otherwise one row that has neither failed nor ended
    // is enough to make it so.
    bool finished = !rows->rows.empty();
    for (const auto& row : rows->rows) {
      auto lower = [](std::optional<std::string> text) {
        std::string value = text.value_or("");
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined.
        for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return value;
      };
      const std::string word = lower(row[0]);
      const std::string message = lower(row[1]);
      const bool failed = word == "failed" || message.find("failed") != std::string::npos;
      // Only the message tells that a task is done, not its status word: word "Done" with
      // "Download complete" is neither failed nor done here, so its job stays open. A failure may
      // show in either.
      const bool done = message.find("done") != std::string::npos || message.find("delete") != std::string::npos;
      if (!failed && !done) finished = false;
    }
    EXPECT_EQ(finished, c.result) << c.job;
  }
  for (const auto& c : cases) {
    EXPECT_EQ(Value(std::string("SELECT STATUS_CODE || '|' || STATUS_MESSAGE FROM RG_JOBLIST WHERE ID = ") + c.job),
              c.jobRow)
        << c.job;
  }
}

TEST_F(TaskStatus, SetAutoDownloadFlagWritesOneRow) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    EXPECT_TRUE(SetAutoDownloadFlag("501", 1, connection));
    // The task already has its row, so nothing is written and the answer is false; that is no
    // error.
    EXPECT_FALSE(SetAutoDownloadFlag("501", 1, connection));
    EXPECT_FALSE(SetAutoDownloadFlag("501); DELETE FROM rg_download; --", 1, connection));
    EXPECT_EQ(events.size(), 1u);
    // Comes after the event count, so that whatever the refused login reports does not disturb it.
    EXPECT_FALSE(SetAutoDownloadFlag("502", 1, testing::TestConnection("127.0.0.1", server_.Port(), "nobody", "x")));
  });
  // One row with code 1, though the flag was asked for twice and a DELETE was tacked onto the
  // third id.
  EXPECT_EQ(Value("SELECT count(*) || '|' || max(STATUS_CODE) FROM RG_DOWNLOAD WHERE TASK_ID = 501"), "1|1");
  EXPECT_EQ(Value("SELECT count(*) FROM RG_DOWNLOAD"), "1");
}

}  // namespace
}  // namespace webfetchwork
