// The run records on their own: how a run ends by what it wrote and what was
// raised while it ran, and who hears of it.
#include "webfetchwork/task_runs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace webfetchwork {
namespace {

// A record of its own (not the thread's), with the ends it told.
struct Record {
  TaskRuns runs;
  std::vector<TaskRun> ended;
  Record() {
    runs.OnEnded([this](const TaskRun& run) { ended.push_back(run); });
  }
  // Task `task` of job 1, asked for by `client` in request `request`.
  void Queue(const std::string& task, uint64_t client, uint64_t request) {
    RequesterScope asking(client, request);
    runs.Queued(task, "1");
  }
};

TEST(TaskRuns, ARunThatReturnsWellEndsByItsLastStatusMessage) {
  using Statuses = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* what;
    Statuses written;
    const char* outcome;
    const char* reason;
  } cases[] = {
      {"nothing written", {}, "Done", ""},
      {"the cleanup's Done", {{"Done", "Download queued"}, {"Done", "Done"}}, "Done", ""},
      {"a raw data view, which has no cleanup", {{"Done", "Download queued"}, {"Done", "Download raw data"}}, "Done",
       ""},
      {"a failed download under the task's word",
       {{"Done", "Download queued"}, {"Done", "Download failed (no data)"}}, "Failed", "Download failed (no data)"},
      {"stopped after a step", {{"Done", "Download queued"}, {"Done", "Download complete"}}, "Failed",
       "the task ended at status \"Download complete\""},
      {"a failed workbook", {{"Failed", "Excel started"}, {"Failed", "DL Excel failed"}}, "Failed", "DL Excel failed"},
  };
  for (const auto& c : cases) {
    Record record;
    record.Queue("101", 1, 7);
    record.runs.Started("101");
    for (const auto& [word, message] : c.written) record.runs.StatusWritten("101", word, message);
    record.runs.Ended("101", true, nullptr);
    ASSERT_EQ(record.ended.size(), 1u) << c.what;
    EXPECT_EQ(record.ended[0].outcome, c.outcome) << c.what;
    EXPECT_EQ(record.ended[0].reason, c.reason) << c.what;
  }
}

// Why a run failed is what the run itself knew: not the step its last
// written status names, nor a bare failure text where its error says more.
TEST(TaskRuns, AFailedRunsReasonIsItsOwn) {
  const struct {
    const char* what;
    std::vector<std::string> written;
    const char* sentOnly;  // set out to write, its answer lost
    const char* critical;
    bool result;
    const char* reason;
  } cases[] = {
      {"a failure whose answer was lost", {"Download queued"}, "Download failed (no spoolfile)",
       "An unexpected error has occurred on the socket", false, "Download failed (no spoolfile)"},
      {"a bare failure after the error that caused it", {"Excel started", "DL Excel failed"}, "",
       "The report macro did not end within 2 s", false, "error 7: The report macro did not end within 2 s"},
      {"a bare failure alone", {"Excel started", "DL Excel failed"}, "", "", false, "DL Excel failed"},
      {"nothing said", {"Download queued"}, "", "", false, "the task's run returned False"},
      {"an error raised during a run that ended well", {"Excel started"}, "", "Type mismatch", true,
       "error 7: Type mismatch"},
  };
  for (const auto& c : cases) {
    Record record;
    record.Queue("101", 1, 7);
    RequesterScope running(1, 7);
    record.runs.Started("101");
    for (const std::string& message : c.written) {
      record.runs.StatusSending("101", message);
      record.runs.StatusWritten("101", "Done", message);
    }
    if (*c.sentOnly) record.runs.StatusSending("101", c.sentOnly);
    if (*c.critical) record.runs.CriticalRaised(7, c.critical);
    record.runs.Ended("101", c.result, nullptr);
    ASSERT_EQ(record.ended.size(), 1u) << c.what;
    EXPECT_EQ(record.ended[0].outcome, "Failed") << c.what;
    EXPECT_EQ(record.ended[0].reason, c.reason) << c.what;
  }
}

// The job's line or the clean-up failing after the server took the task's
// "Done" says nothing of the task.
TEST(TaskRuns, AnErrorAfterTheServerTookTheTasksEndIsNotTheTasks) {
  for (const bool afterDone : {false, true}) {
    Record record;
    record.Queue("101", 1, 7);
    RequesterScope running(1, 7);
    record.runs.Started("101");
    if (!afterDone) record.runs.CriticalRaised(7, "An unexpected error has occurred on the socket");
    record.runs.StatusWritten("101", "Done", "Done");
    if (afterDone) record.runs.CriticalRaised(7, "An unexpected error has occurred on the socket");
    record.runs.Ended("101", true, nullptr);
    ASSERT_EQ(record.ended.size(), 1u);
    EXPECT_EQ(record.ended[0].outcome, afterDone ? "Done" : "Failed") << afterDone;
  }
}

TEST(TaskRuns, OnlyAnErrorRaisedForTheRunFailsIt) {
  const struct {
    const char* what;
    uint64_t client;
    uint64_t request;
    const char* outcome;
  } cases[] = {
      {"the run's own request", 1, 7, "Failed"},
      {"another client's call served during the run", 2, 0, "Done"},
      {"another client's download request", 2, 9, "Done"},
      {"a later call of the same client", 1, 0, "Done"},
  };
  for (const auto& c : cases) {
    Record record;
    record.Queue("101", 1, 7);
    {
      // As the engine runs it: under the requester of the run.
      RequesterScope running(1, 7);
      record.runs.Started("101");
      {
        RequesterScope raising(c.client, c.request);
        record.runs.CriticalRaised(-2147195495, "Could not retrieve Logfile name from table TASK_FILENAME.");
      }
      record.runs.Ended("101", true, nullptr);
    }
    ASSERT_EQ(record.ended.size(), 1u) << c.what;
    EXPECT_EQ(record.ended[0].outcome, c.outcome) << c.what;
  }
}

TEST(TaskRuns, ADownloadsProgressIsToldForTheRunsOwnDownloadOnlyAndOnlyWhenSomebodyAsked) {
  const struct {
    const char* what;
    uint64_t asker;  // of the run; 0: the engine queued it itself
    Requester downloading;
    bool told;
  } cases[] = {
      {"the run's own download", 1, {1, 7}, true},
      {"another client's call served during the run", 1, {2, 0}, false},
      {"a later call of the same client", 1, {1, 0}, false},
      {"a run nobody asked for", 0, {0, 0}, false},
  };
  for (const auto& c : cases) {
    Record record;
    std::vector<std::pair<uint64_t, bool>> told;
    record.runs.OnProgress([&](const TaskRun& run, uint64_t bytes, bool done) {
      EXPECT_EQ(run.task, "101") << c.what;
      told.emplace_back(bytes, done);
    });
    record.Queue("101", c.asker, c.asker == 0 ? 0 : 7);
    record.runs.Received(c.downloading, 10, false);  // nothing runs yet
    record.runs.Started("101");
    record.runs.Received(c.downloading, 4096, false);
    record.runs.Received(c.downloading, 8192, true);
    record.runs.Ended("101", true, nullptr);
    record.runs.Received(c.downloading, 20, false);  // the run is over
    using Told = std::vector<std::pair<uint64_t, bool>>;
    const Told expected = c.told ? Told{{4096, false}, {8192, true}} : Told{};
    EXPECT_EQ(told, expected) << c.what;
  }
}

TEST(TaskRuns, ALaterRequestForATaskRunningAndQueuedAgainHearsTheQueuedRun) {
  Record record;
  record.Queue("101", 1, 1);
  record.runs.Started("101");
  record.Queue("101", 2, 2);  // queued again while it runs
  {
    RequesterScope asking(3, 3);
    record.runs.AlsoAsked("101");
  }
  record.runs.Ended("101", true, nullptr);
  ASSERT_EQ(record.ended.size(), 1u);
  EXPECT_EQ(record.ended[0].client, 1u);
  EXPECT_EQ(record.ended[0].alsoAsked, std::vector<uint64_t>{}) << "the third asked for the run to come";

  record.runs.Started("101");
  record.runs.Ended("101", true, nullptr);
  ASSERT_EQ(record.ended.size(), 2u);
  EXPECT_EQ(record.ended[1].client, 2u);
  EXPECT_EQ(record.ended[1].alsoAsked, std::vector<uint64_t>{3});
}

}  // namespace
}  // namespace webfetchwork
