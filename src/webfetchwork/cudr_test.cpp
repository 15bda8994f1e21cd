// The user-defined report task type end to end: the data-server stand-in on
// loopback with the tests' own UDR tasks and spool files, the log writer,
// sheetapp's test build running the report macros, and the saved workbooks
// read back by openpyxl, in a private prefix.
#include "webfetchwork/cudr.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/report_task_test.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Engine;

// A task's place in its job, and where the queued task type is handed back.
struct InJob {
  // The defaults describe a task that is the last of an unmailed job; a null pointer means the
  // caller does not want the task type back.
  bool mailed = false;
  bool last = true;
  std::shared_ptr<ITaskType>* ran = nullptr;
};

// Drives real tasks through the factory and the queue, with helpers that read back what the server
// and the folders hold afterwards. The task and job numbers in the tests are rows of the SQL
// fixture named here.
class UdrTask : public testing::ReportTaskTest {
protected:
  UdrTask() : ReportTaskTest({"cudr_fixture.sql"}, "udr_spool") {}

  void RegisterTaskType() override {
    // Both names are dropped first, so the class the factory creates comes from the registration
    // on the next line and not from an earlier one.
    for (const char* progId : {"FETCHWORK.CUdr", "WEBFETCHWORK.CUdr"}) runtime::UnregisterClass(progId);
    RegisterWebFetchworkClasses();
  }

  // Queues the task through the factory and runs it as a tick of the queue
  // timer does; Run's result.
  static bool RunTask(Engine& engine, const std::string& taskId, const std::string& jobId,
                      EOutputType output = Excel, InJob job = {}) {
    // EXPECT is used and not ASSERT because an ASSERT returns without a value, which a function
    // returning bool cannot do.
    EXPECT_TRUE(engine.Main().CreateTaskType(taskId, "UDR", output, jobId, "Pending", "", engine.connection, false,
                                             std::make_shared<CEaGroupItem>(), false, false, job.mailed, job.last,
                                             "T"))
        << "refused: " << engine.Main().Refusal();
    const auto queued = engine.downloader->MasterQueue()->Item(runtime::Variant(taskId));
    EXPECT_EQ(queued->ClassName(), "CUdr");
    // Taken before the tick runs, so the shared pointer keeps the task type alive for checks made
    // after the run and after the engine has ended.
    if (job.ran) *job.ran = queued;
    // Stays empty unless the observer is called, which separates a task that ran and returned
    // false from one that never ran.
    std::optional<bool> result;
    engine.Main().SetObserver({nullptr, [&](const std::string&, bool ran, const runtime::ComError*) { result = ran; }});
    engine.Main().RunFromQueue();
    EXPECT_TRUE(result.has_value()) << "task " << taskId << " did not run";
    return result.value_or(false);
  }

  std::vector<std::string> JobStatuses(const std::string& jobId) {
    // Rows with no TASK_ID belong to the job as a whole; ordering by ROWID gives them in the order
    // they were written.
    return testing::ServerRows(*server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = " + jobId +
                                             " AND TASK_ID IS NULL ORDER BY ROWID");
  }
  std::vector<std::string> DownloadRows(const std::string& taskId) {
    return testing::ServerRows(*server_, "SELECT STATUS_CODE FROM RG_DOWNLOAD WHERE TASK_ID = " + taskId);
  }

  static std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare them with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(UdrTask, TwoTasksRunTheirFourStepsIntoWorkbooksSavedUnderTheBlocksName) {
  std::vector<std::string> displayed;
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, "701", "70"));
    // The second task uses the instance the first started.
    EXPECT_TRUE(RunTask(engine, "702", "70"));
    EXPECT_EQ(engine.downloader->RunningTasks(), 0) << "not counted in the running tasks";
    // The message is evaluated only when the check fails, which is when the list has a first
    // element.
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
    EXPECT_TRUE(Files(dest_).empty()) << "each cleanup deleted its .tmp";
    // Copied out because the engine exists only inside this call, while the check on it comes
    // later.
    displayed = engine.displayed;
  });

  const std::map<std::string, std::string> saved = {{"701", "Weekly users.xlsx"}, {"702", "Users second.xlsx"}};
  for (const auto& [task, file] : saved) {
    // The first status comes from queuing, the second from Download, the third from OutputToExcel
    // before the macro, and "Done" ends the cleanup.
    EXPECT_EQ(Statuses(task), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                        "Excel report saved: " + file, "Done"}))
        << task;
  }
  EXPECT_EQ(DownloadRows("701"), std::vector<std::string>{"1"});
  EXPECT_TRUE(DownloadRows("702").empty()) << "requested from another machine: neither purged nor flagged";
  EXPECT_EQ(Files(out_), (std::vector<std::string>{"Users second.xlsx", "Weekly users.xlsx"}));
  EXPECT_EQ(displayed, std::vector<std::string>{(out_ / "Weekly users.xlsx").string()}) << "701's block: toscreen 1";
  // One log entry for each of the four steps Run lists, and for task 701 alone.
  EXPECT_EQ(testing::WebEntriesWith("(Task 701) Step ").size(), 4u);

  const auto runs = RunLog();
  std::vector<std::string> macros;
  for (const auto& run : runs) macros.push_back(run["macro"]);
  // Run 0 is FullyVisible, run 1 is 701's RunUDR and run 2 is 702's, so the arguments read below
  // from runs[1] belong to 701.
  EXPECT_EQ(macros, (std::vector<std::string>{CUdr::kFullyVisible, CUdr::kRunUDR, CUdr::kRunUDR}))
      << "FullyVisible only on the instance the first task started";
  ASSERT_EQ(runs.size(), 3u);
  std::vector<std::string> types;
  std::vector<std::string> texts;
  for (const auto& arg : runs[1]["args"]) {
    types.push_back(arg["type"]);
    // Strings are taken without their JSON quotes and other values as their JSON text, so a
    // Boolean compares as "true" or "false".
    texts.push_back(arg["type"] == "String" ? arg["value"].get<std::string>() : arg["value"].dump());
  }
  const std::string s = "String";
  const std::string b = "Boolean";
  // Twelve arguments in the order OutputToExcel passes them: seven strings, the last-task and
  // mailed flags, the workbook count, a fixed false and the earlier reports. "Integer" holds only
  // while the count is cast to 16 bits.
  EXPECT_EQ(types, (std::vector<std::string>{s, s, s, s, s, s, s, b, b, "Integer", b, s}));
  EXPECT_EQ(texts[0], "127.0.0.1");
  EXPECT_EQ(texts[2], "demo");
  EXPECT_EQ(texts[4], "70");
  EXPECT_EQ(texts[5], "701");
  EXPECT_EQ(texts[6], "Users");
  EXPECT_EQ(texts[7], "true") << "the last task in its job";
  EXPECT_EQ(texts[10], "false");

  // Skipped this late so that the checks above still count on a machine without openpyxl.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(out_ / "Weekly users.xlsx");
  ASSERT_EQ(book["sheets"].size(), 1u);
  const auto& sheet = book["sheets"][0];
  EXPECT_EQ(sheet["name"], "Users");
  EXPECT_EQ(sheet["cells"]["B2"]["v"], 12.0);
  nlohmann::json hidden = nlohmann::json::array();
  // Rows 4 to 11 inclusive, eight in all, must be the only hidden ones, as the whole array is
  // compared.
  for (int row = 4; row <= 11; ++row) hidden.push_back(row);
  EXPECT_EQ(sheet["hidden_rows"], hidden);
}

// The earlier report has to reach the last task's macro through the engine, since the spreadsheet
// process that made it is killed before the second task starts.
TEST_F(UdrTask, AJobsMailHoldsEveryReportThoughSheetappWasReplacedBetweenItsTasks) {
  runtime::testing::SmtpSink sink;
  MailTasks("701, 702", std::to_string(sink.Port()));
  std::shared_ptr<ITaskType> first;
  std::shared_ptr<ITaskType> last;
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, "701", "70", Excel, {.mailed = true, .last = false, .ran = &first}));
    const auto pid = static_cast<pid_t>(engine.Main().GetExcel()->ProcessId());
    ::kill(pid, SIGKILL);
    // Waits for the process to be gone, so that the second task cannot meet an instance that is
    // still dying.
    ASSERT_TRUE(runtime::testing::EndsWithin(pid, 10s));
    EXPECT_TRUE(RunTask(engine, "702", "70", Excel, {.mailed = true, .last = true, .ran = &last}));
  });
  // An ASSERT inside the lambda leaves only the lambda, so both pointers are checked again before
  // they are used.
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->Mail(), MailOutcome{}) << "nothing is mailed before the job's last task";
  EXPECT_EQ(last->Mail(), (MailOutcome{MailOutcome::Mailed, "noc@example.test, planning@example.test"}));
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u) << sink.ServerLog();
  std::vector<std::string> attached;
  for (const auto& attachment : messages[0].attachments) attached.push_back(attachment.filename);
  // 701's report comes first, in the order the tasks ran, although 702 ran in an instance that
  // never made it.
  EXPECT_EQ(attached, (std::vector<std::string>{"Weekly users.xlsx", "Users second.xlsx"}));
}

// The task is queued as a single request first, so it must take on its job's mailing when the job
// is asked for afterwards.
TEST_F(UdrTask, AJobAskedForWhileItsTaskWaitsQueuedAloneIsStillMailed) {
  runtime::testing::SmtpSink sink;
  MailTasks("701, 702", std::to_string(sink.Port()));
  // Job 70 is done, with 701 its one finished task.
  dataserver::Client client = server_->LoggedIn();
  client.Exchange(dataserver::SqlRequest("UPDATE RG_JOBLIST SET STATUS_CODE = 4 WHERE ID = 70"));
  client.Exchange(dataserver::SqlRequest("UPDATE RG_TASKLIST SET STATUS_CODE = 4 WHERE ID = 701"));
  std::optional<TaskRun> ended;
  WithEngine([&](Engine& engine) {
    // From here the queue is meant to move only when the test calls RunFromQueue.
    engine.downloader->StopDownloader();
    ASSERT_NE(engine.downloader->DownloadReport("701", engine.connection, Excel, DwnLd_Default), nullptr);
    ASSERT_NE(engine.downloader->DownloadReportGroup("70", engine.connection, Excel, DwnLd_Default), nullptr);
    // The job's request joins the task already waiting and adds no second entry.
    EXPECT_EQ(engine.downloader->QueueCount(), 1);
    Runs().OnEnded([&](const TaskRun& run) { ended = run; });
    engine.Main().RunFromQueue();
    // The callback refers to a local of this test, so it is removed before that local goes away.
    Runs().OnEnded(nullptr);
    EXPECT_TRUE(engine.critical.empty()) << ::testing::PrintToString(engine.critical);
  });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->task, "701");
  EXPECT_EQ(ended->outcome, kOutcomeDone) << ended->reason;
  EXPECT_EQ(ended->mail, std::string(kMailSent) + ": noc@example.test, planning@example.test");
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u) << sink.ServerLog();
  // One attachment only: 702 is not marked finished, so the job's run consists of 701.
  ASSERT_EQ(messages[0].attachments.size(), 1u);
  EXPECT_EQ(messages[0].attachments[0].filename, "Weekly users.xlsx");
}

// Job 70 done with both its tasks finished, 702 its last.
class UdrJobAfterASingleRequest : public UdrTask {
protected:
  // The sink is a member and so is already listening when this body asks for its port; the server
  // belongs to the base class, which is built before it.
  UdrJobAfterASingleRequest() {
    MailTasks("701, 702", std::to_string(sink_.Port()));
    dataserver::Client client = server_->LoggedIn();
    client.Exchange(dataserver::SqlRequest("UPDATE RG_JOBLIST SET STATUS_CODE = 4 WHERE ID = 70"));
    client.Exchange(dataserver::SqlRequest("UPDATE RG_TASKLIST SET STATUS_CODE = 4 WHERE ID IN (701, 702)"));
  }

  // 702 asked for alone as `output` by client 1, then job 70 by client 2, and
  // the queue run to its end: the runs as they ended.
  std::vector<TaskRun> RunBoth(EOutputType output) {
    std::vector<TaskRun> ended;
    WithEngine([&](Engine& engine) {
      engine.downloader->StopDownloader();
      Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
      {
        // The scope names the client for requests made while it lives. The braces end it before
        // the second client's scope begins.
        RequesterScope single(kSingle, NewRequestId());
        ASSERT_NE(engine.downloader->DownloadReport("702", engine.connection, output, DwnLd_Default), nullptr);
      }
      {
        RequesterScope job(kJob, NewRequestId());
        ASSERT_NE(engine.downloader->DownloadReportGroup("70", engine.connection, Excel, DwnLd_Default), nullptr);
      }
      // Two entries for either output: 702 from the single request and 701 from the job. The job's
      // own request for 702 adds none, whether it is joined to the waiting task or refused.
      EXPECT_EQ(engine.downloader->QueueCount(), 2);
      // One tick for each queued entry; the check below confirms that nothing is left.
      for (int tick = 0; tick < 2; ++tick) engine.Main().RunFromQueue();
      Runs().OnEnded(nullptr);
      EXPECT_EQ(engine.downloader->QueueCount(), 0);
      EXPECT_TRUE(engine.critical.empty()) << ::testing::PrintToString(engine.critical);
    });
    return ended;
  }

  // Flattens the attachments of all messages into one list, so the number of messages has to be
  // checked separately.
  std::vector<std::string> Attached() const {
    std::vector<std::string> attached;
    for (const auto& message : sink_.Messages()) {
      for (const auto& attachment : message.attachments) attached.push_back(attachment.filename);
    }
    return attached;
  }

  static constexpr uint64_t kSingle = 1;
  static constexpr uint64_t kJob = 2;
  runtime::testing::SmtpSink sink_;
};

TEST_F(UdrJobAfterASingleRequest, TheJobsLastTaskQueuedAloneRunsLastAndMailsEveryReport) {
  const std::vector<TaskRun> ended = RunBoth(Excel);
  ASSERT_EQ(ended.size(), 2u);
  // 702 was queued first, yet 701 runs before it: joining the job moves its last task behind the
  // others, so that the mail can hold both reports.
  EXPECT_EQ(ended[0].task, "701");
  EXPECT_EQ(ended[1].task, "702") << "the job's last runs last";
  for (const TaskRun& run : ended) EXPECT_EQ(run.outcome, kOutcomeDone) << run.task << ": " << run.reason;
  EXPECT_EQ(ended[1].client, kSingle) << "its own request hears its end";
  // The run keeps the client that queued it first and lists the job's client as a further
  // listener.
  EXPECT_EQ(ended[1].alsoAsked, std::vector<uint64_t>{kJob});
  EXPECT_EQ(ended[1].mail, std::string(kMailSent) + ": noc@example.test, planning@example.test");
  EXPECT_EQ(sink_.Messages().size(), 1u) << sink_.ServerLog();
  EXPECT_EQ(Attached(), (std::vector<std::string>{"Weekly users.xlsx", "Users second.xlsx"}));
}

TEST_F(UdrJobAfterASingleRequest, ATaskQueuedAloneForRawDataStaysRawAndTheJobMailsItsOtherReports) {
  const std::vector<TaskRun> ended = RunBoth(Raw);
  // Two queued entries give three ended runs, because the refusal of the job's request for 702 is
  // reported as a run of its own. It comes first, being decided when the job is asked for, before
  // any tick.
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[0].task, "702");
  EXPECT_EQ(ended[0].client, kJob);
  EXPECT_EQ(ended[0].outcome, kOutcomeNotQueued);
  EXPECT_EQ(ended[0].reason, "it is queued already for another output; ask again when it has run; nothing was written on the server");
  // With its raw request left as it was, 702 keeps its place ahead of 701.
  EXPECT_EQ(ended[1].task, "702");
  EXPECT_EQ(ended[1].client, kSingle);
  EXPECT_TRUE(ended[1].alsoAsked.empty()) << "the job's client was told already";
  EXPECT_EQ(ended[1].outcome, kOutcomeDone) << ended[1].reason;
  EXPECT_EQ(ended[1].mail, kMailNone);
  ASSERT_EQ(ended[1].outputFiles.size(), 1u);
  EXPECT_TRUE(ended[1].outputFiles[0].ends_with(".tmp")) << "the raw data shown: " << ended[1].outputFiles[0];
  EXPECT_EQ(ended[2].task, "701");
  EXPECT_EQ(ended[2].client, kJob);
  EXPECT_EQ(ended[2].outcome, kOutcomeDone) << ended[2].reason;
  EXPECT_EQ(ended[2].mail, std::string(kMailSent) + ": noc@example.test, planning@example.test");
  // The job's mail holds 701's workbook alone, as 702 produced a raw view and no workbook.
  EXPECT_EQ(Attached(), std::vector<std::string>{"Weekly users.xlsx"}) << sink_.ServerLog();
}

// A failed mail must not undo the saved report, but it has to show in the task's statuses, the
// job's last line, the client's answer and the log.
TEST_F(UdrTask, AMailServerThatIsDownEndsTheTaskWithAFailedMailAndALogLine) {
  MailTasks("701, 702", "1");  // nobody listens
  // 702 finished: 701's run would end the job.
  server_->LoggedIn().Exchange(
      dataserver::SqlRequest("UPDATE RG_TASKLIST SET STATUS_CODE = 4, STATUS_MESSAGE = 'Done' WHERE ID = 702"));
  // No install folder registered: sheetapp's loggers write to "\Logs" on drive C.
  fs::create_directories(testing::DesktopLog().parent_path());
  const std::string settings = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";
  // Logging is switched on for the "not sent" line that the last check of this test looks for.
  runtime::testing::SetValue(settings, "Logging", "True");
  runtime::testing::SetValue(settings, "LogLevel", "3");
  std::shared_ptr<ITaskType> task;
  std::optional<TaskRun> ended;
  WithEngine([&](Engine& engine) {
    Runs().OnEnded([&](const TaskRun& run) { ended = run; });
    // Run still returns true here: its four steps succeeded, and the failed mail shows only in the
    // outcome checked further down.
    EXPECT_TRUE(RunTask(engine, "701", "70", Excel, {.mailed = true, .last = true, .ran = &task}));
    Runs().OnEnded(nullptr);
  });
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Mail().state, MailOutcome::Failed);
  EXPECT_FALSE(task->Mail().reason.empty());
  // The report is saved: the mail costs the mail only, and says so after "Done".
  const std::vector<std::string> statuses = Statuses("701");
  ASSERT_GE(statuses.size(), 2u);
  // Just the last two statuses are compared, since the reason text comes from the mail attempt and
  // is known only at run time.
  EXPECT_EQ(std::vector<std::string>(statuses.end() - 2, statuses.end()),
            (std::vector<std::string>{"Done", "Mail failed: " + task->Mail().reason}));
  // The job's mail failed with it: the job no longer reads done.
  const std::vector<std::string> jobLines = testing::ServerRows(
      *server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 70 AND TASK_ID IS NULL ORDER BY ROWID");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download failed (Mail failed: " + task->Mail().reason + ")");
  EXPECT_EQ(std::count(jobLines.begin(), jobLines.end(), "Job Group download done"), 0) << "never told done first";
  // What the requesting client is told: the task failed on its mail, and
  // where its report is.
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->outcome, kOutcomeFailed);
  EXPECT_EQ(ended->mail, std::string(kMailFailed) + ": " + task->Mail().reason);
  ASSERT_FALSE(ended->statuses.empty());
  EXPECT_EQ(ended->statuses.back().second, "Mail failed: " + task->Mail().reason) << "the client hears it too";
  // The client still gets the path of the saved workbook, although the outcome it is told is a
  // failure.
  EXPECT_EQ(ended->outputFiles, std::vector<std::string>{(out_ / "Weekly users.xlsx").string()});
  EXPECT_FALSE(testing::EntriesWith("Mail for task 701 not sent: ").empty());
}

TEST_F(UdrTask, AMissingSpoolFileFailsTheDownloadWithNoSpoolfile) {
  std::vector<std::string> informational;
  WithEngine([&](Engine& engine) {
    EXPECT_FALSE(RunTask(engine, "721", "72"));
    informational = engine.informational;
    EXPECT_TRUE(Files(dest_).empty()) << "the failed download's empty .tmp stayed behind";
  });
  // One reason string serves three places: this message, the task's status and the job's status.
  // Each adds its own words in front of "(no spoolfile)".
  EXPECT_EQ(informational, std::vector<std::string>{"Download failed, Task: 721 (no spoolfile)"});
  EXPECT_EQ(Statuses("721"), (std::vector<std::string>{"Download queued", "Download failed (no spoolfile)"}));
  EXPECT_EQ(JobStatuses("72"), std::vector<std::string>{"Job Group download failed (no spoolfile)"});
}

// A zip's first two bytes are "PK". Finding them as text in A1 shows that the spool was imported
// as text; opened as a workbook, it would have shown its sheets.
TEST_F(UdrTask, ASpoolThatIsAZipIsReadAsTextNeverAsAWorkbook) {
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, "731", "73"));
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
  });
  EXPECT_EQ(Statuses("731"), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                       "Excel report saved: Zipped spool.xlsx", "Done"}));
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(out_ / "Zipped spool.xlsx");
  ASSERT_EQ(book["sheets"].size(), 1u);
  const auto& a1 = book["sheets"][0]["cells"]["A1"]["v"];
  // Asserted first because get<std::string>() throws on a value of another type.
  ASSERT_TRUE(a1.is_string());
  EXPECT_TRUE(a1.get<std::string>().starts_with("PK")) << a1;
}

// Sends tasks down the output roads that build no workbook, one after another in the same engine,
// so what is left in the folders at the end is the sum of them all.
TEST_F(UdrTask, OutputRoads) {
  std::vector<std::string> displayed;
  WithEngine([&](Engine& engine) {
    // Only its block: stops before the cleanup, the .tmp stays.
    EXPECT_FALSE(RunTask(engine, "703", "71"));
    // A raw data view: the .tmp is shown and stays; the cleanup only logs.
    EXPECT_TRUE(RunTask(engine, "704", "71", Raw));
    // "excelformat" 0: raw data through the user-defined rows in step 2.
    EXPECT_TRUE(RunTask(engine, "705", "71"));
    // Log and map output: straight to the cleanup.
    EXPECT_TRUE(RunTask(engine, "706", "71", Log));
    // A map of a report that makes none is not queued, and says why.
    EXPECT_FALSE(engine.Main().CreateTaskType("707", "UDR", Map, "71", "Pending", "", engine.connection, false,
                                              std::make_shared<CEaGroupItem>(), false, false, false, true, "T"));
    EXPECT_EQ(engine.Main().Refusal(), "a report of type \"UDR\" and kind \"T\" makes no map");
    // A task whose word is "Failed" sends no "Download complete".
    EXPECT_TRUE(RunTask(engine, "708", "71", Log));
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
    displayed = engine.displayed;
    // The engine core deletes what is left when it ends.
    EXPECT_EQ(Files(dest_), (std::vector<std::string>{"Only block.tmp", "Users view.tmp"}));
    // The view's file is the spool file with its user-defined name row made
    // a formula, as every road but raw data saves it.
    EXPECT_NE(runtime::testing::ReadFile(dest_ / "Users view.tmp").find("sfilename\t=\"Weekly users.xls\""),
              std::string::npos);
  });
  EXPECT_EQ(Statuses("703"), (std::vector<std::string>{"Download queued", "Download complete", "No report data",
                                                       "Download failed (No report data)"}));
  // There is no "Done" here, because the cleanup is told that the file is being viewed.
  EXPECT_EQ(Statuses("704"), (std::vector<std::string>{"Download queued", "Download complete", "Download raw data"}));
  EXPECT_EQ(displayed, std::vector<std::string>{(dest_ / "Users view.tmp").string()});
  EXPECT_EQ(testing::WebEntriesWith("*Note: No cleanup on View Raw Data. Task 704").size(), 1u);
  // The first "Download complete" is sent once the .tmp is saved; the second comes with the raw
  // data work that follows it in the same step. The output step then adds no status of its own.
  EXPECT_EQ(Statuses("705"), (std::vector<std::string>{"Download queued", "Download complete", "Download complete",
                                                       "Raw data: ToFile: OK ", "Done"}));
  EXPECT_EQ(testing::WebEntriesWith("*Report Output is Raw Data.  No processing required.").size(), 1u);
  EXPECT_EQ(runtime::testing::ReadFile(out_ / "UsersRaw.txt"), "User\tSessions\r\nalice\t12\r\nbob\t9");
  EXPECT_EQ(Statuses("706"), (std::vector<std::string>{"Download queued", "Download complete", "Done"}));
  EXPECT_TRUE(Statuses("707").empty()) << "nothing was run";
  // "Download complete" is missing because the task's word is compared in lower case, so "Failed"
  // matches and the status is skipped, while the step still succeeds.
  EXPECT_EQ(Statuses("708"), (std::vector<std::string>{"Download queued", "Done"}));
  // 703 is turned away before the spreadsheet is asked for, and the other tasks never enter the
  // workbook branch, so not even FullyVisible was run.
  EXPECT_TRUE(RunLog().empty()) << "no workbook work on these roads";
}

}  // namespace
}  // namespace webfetchwork
