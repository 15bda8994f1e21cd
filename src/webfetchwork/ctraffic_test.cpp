// The traffic task type end to end: the data-server stand-in on loopback with
// the tests' own traffic tasks and spool files, the log writer, sheetapp's
// test build running the report macros, and the saved workbooks read back by
// openpyxl, in a private prefix.
#include "webfetchwork/ctraffic.hpp"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/scoped_umask.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/report_task_test.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using testing::Engine;

// Key of the Order value that decides whether a report workbook is made from the template. Tests
// write it with SetValue before queuing a task: "0" leaves the template out, and text that is no
// Boolean keeps it in.
const std::string kOrderKey =
    "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\MacroOptions\\ReportProcessing\\SaveLinks";

// One queued task as a download request hands it to the factory.
struct Queued {
  // The defaults describe a plain Excel task of kind "T" outside any enterprise group and outside
  // a mailed job, so a test names only the fields it departs from.
  std::string taskId;
  std::string jobId;
  std::string kind = "T";
  EOutputType output = Excel;
  // Left empty for a task of no enterprise group. RunTask tells the factory so and still hands it
  // a blank item in place of the null pointer.
  std::shared_ptr<CEaGroupItem> group{};
  // Position inside the enterprise group, not inside the job: the group's workbook name is
  // registered from the first task on and dropped at the last.
  bool isFirst = false;
  bool isLast = false;
  bool mailed = false;  // a task of a mailed job
  // The mail of a job waits for the task with this flag, which then sends the reports its earlier
  // tasks left.
  bool lastInJob = false;
};

class TrafficTask : public testing::ReportTaskTest {
protected:
  // The enterprise SQL is loaded on top of the traffic fixture, not in its place, so enterprise
  // tests can still use its tasks.
  explicit TrafficTask(bool enterprise = false)
      : ReportTaskTest(enterprise ? std::vector<std::string>{"ctraffic_fixture.sql", "enterprise_fixture.sql"}
                                  : std::vector<std::string>{"ctraffic_fixture.sql"},
                       "traffic_spool") {}

  void RegisterTaskType() override {
    RegisterWebFetchworkClasses();
    // Registered by hand after the engine's own registration, because that one leaves a name alone
    // when a fixture task type already holds it. Without this loop a test could run the fixture's
    // type in place of CTraffic.
    for (const char* progId : {"FETCHWORK.CTraffic", "WEBFETCHWORK.CTraffic"}) {
      runtime::RegisterClass(progId, [] { return std::make_shared<CTraffic>(); });
    }
  }

  // Queues the task through the factory and runs it as a tick of the queue
  // timer does; Run's result.
  static bool RunTask(Engine& engine, const Queued& task) {
    // The factory gets a real object even for an ungrouped task; whether the test gave one travels
    // separately as task.group != nullptr.
    const auto group = task.group ? task.group : std::make_shared<CEaGroupItem>();
    // A refusal is an EXPECT, not an ASSERT, since a function returning bool cannot use the fatal
    // form. The run is still tried, and the missing result is reported below.
    EXPECT_TRUE(engine.Main().CreateTaskType(task.taskId, "TRAFFIC", task.output, task.jobId, "Done", "",
                                             engine.connection, task.group != nullptr, group, task.isFirst, task.isLast,
                                             task.mailed, task.lastInJob, task.kind))
        << "refused: " << engine.Main().Refusal();
    // Optional, so that a task that never ran is told apart from one that ran and returned false.
    std::optional<bool> result;
    // Set anew on each call, before the queue runs, because the lambda writes into this call's
    // local result.
    engine.Main().SetObserver({nullptr, [&](const std::string&, bool ran, const runtime::ComError*) { result = ran; }});
    engine.Main().RunFromQueue();
    EXPECT_TRUE(result.has_value()) << "task " << task.taskId << " did not run";
    // A task that did not run counts as false here, on top of the failure already recorded, so
    // callers expecting true fail as well.
    return result.value_or(false);
  }

  // Needs openpyxl; tests check OracleAvailable before they call it.
  static nlohmann::json ReadBook(const fs::path& path) { return spreadsheet::testing::ReadXlsxWithOracle(path); }
};

// Runs 801 and then 802 in one engine, so that what belongs to the start of the spreadsheet
// instance can be told from what belongs to each task. Log, server, file and macro checks come
// first because they need no openpyxl.
TEST_F(TrafficTask, ATaskRunsItsFourStepsIntoASavedWorkbookMadeFromTheTemplate) {
  std::vector<std::string> displayed;
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, {.taskId = "801", .jobId = "80"}));
    EXPECT_EQ(engine.downloader->RunningTasks(), 0) << "the task is counted out at its end";
    // A second task in the same instance: no FullyVisible, no template
    // ("Order" reads false).
    runtime::testing::SetValue(kOrderKey, "Order", "0");
    EXPECT_TRUE(RunTask(engine, {.taskId = "802", .jobId = "80"}));
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
    // Copied out because the engine exists only inside WithEngine.
    displayed = engine.displayed;
  });

  EXPECT_EQ(Statuses("801"), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                       "Excel report saved: Cells.xlsx", "Done"}));
  const std::vector<std::string> steps = {"Create Task", "Download Spoolfile", "Process", "Cleanup"};
  std::vector<std::string> stepLines;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Builds the exact log lines: i = 0 gives "Step 1 (of 4): Create Task". Comparing whole
    // vectors also catches a step that is repeated, skipped or out of order.
    stepLines.push_back("(Fetchwrk)   (Task 801) Step " + std::to_string(i + 1) + " (of 4): " + steps[i] +
                        "(Source: CTraffic.ITaskType_Run)(Information)");
  }
  EXPECT_EQ(testing::WebEntriesWith("(Task 801) Step"), stepLines);
  EXPECT_EQ(testing::WebEntriesWith("*XL.Run has finished successfully. " + (dest_ / "Cells.tmp").string()).size(), 1u);
  EXPECT_EQ(testing::ServerRows(*server_, "SELECT TASK_ID FROM RG_DOWNLOAD WHERE TASK_ID IN (801, 802)"),
            std::vector<std::string>{"801"})
      << "only the task requested from this machine is marked downloaded";
  const fs::path saved = out_ / "Cells.xlsx";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_TRUE(fs::exists(out_ / "Cells second.xlsx"));
  // The cleanup step removes both spool files once their workbooks are saved.
  EXPECT_FALSE(fs::exists(dest_ / "Cells.tmp"));
  EXPECT_FALSE(fs::exists(dest_ / "Cells second.tmp"));
  EXPECT_EQ(displayed, std::vector<std::string>{saved.string()}) << "the block of 801 asks for display";

  // FullyVisible only for the task that started the instance; the main
  // macro's 20 arguments with their types.
  const auto runs = RunLog();
  std::vector<std::string> macros;
  for (const auto& run : runs)
    macros.push_back(run["macro"]);
  // FullyVisible appears once for two tasks, so 802 reused the instance. That makes runs[1] the
  // MainProc call of 801, which the argument checks below rely on.
  EXPECT_EQ(macros, (std::vector<std::string>{"BrinMain.xls!MainModule.FullyVisible",
                                              "BrinMain.xls!MainModule.MainProc", "BrinMain.xls!MainModule.MainProc"}));
  // Fatal, since runs[1] is read next and a shorter log would be indexed past its end.
  ASSERT_EQ(runs.size(), 3u);
  std::vector<std::string> types;
  for (const auto& arg : runs[1]["args"])
    types.push_back(arg["type"]);
  const std::string s = "String";
  const std::string b = "Boolean";
  // The macro receives its arguments by position, so a changed order or type breaks it even when
  // the values look right.
  EXPECT_EQ(types, (std::vector<std::string>{s, s, s, s, s, s, s, s, b, s, b, s, s, s, s, s, b, b, "Integer", s, s}));
  const auto& args = runs[1]["args"];
  EXPECT_EQ(args[0]["value"], "127.0.0.1");
  EXPECT_EQ(args[2]["value"], "demo");
  EXPECT_EQ(args[4]["value"], "80");
  EXPECT_EQ(args[5]["value"], "801");
  EXPECT_EQ(args[6]["value"], "Cells");
  EXPECT_EQ(args[7]["value"], "T");
  EXPECT_EQ(args[19]["value"], "TRAFFIC");

  // The skip ends the test at this point; a failure recorded above still counts. Only the reading
  // of the workbook depends on openpyxl.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = ReadBook(saved);
  ASSERT_FALSE(book["sheets"].empty());
  const auto& sheet = book["sheets"][0];
  EXPECT_EQ(sheet["name"], "Cells") << "the data sheet comes first";
  // Cell type "n" shows that the text of the spool became a number; the value alone would not rule
  // out a text cell.
  EXPECT_EQ(sheet["cells"]["B4"]["t"], "n");
  EXPECT_EQ(sheet["cells"]["B4"]["v"], 12.0);
  EXPECT_EQ(sheet["cells"]["C5"]["v"], 0.69);
  // Rows 6 to 46 inclusive, 41 in all. The whole list is compared, so one row too many or too few
  // hidden is noticed.
  nlohmann::json hidden = nlohmann::json::array();
  for (int row = 6; row <= 46; ++row)
    hidden.push_back(row);
  EXPECT_EQ(sheet["hidden_rows"], hidden);
  EXPECT_EQ(sheet["cells"]["A17"]["v"], "filename");
  EXPECT_EQ(sheet["cells"]["B17"]["cached"], "Cells");
  for (int i = 1; i <= 5; ++i) {
    const std::string style = "Highlight " + std::to_string(i);
    EXPECT_NE(std::find(book["styles"].begin(), book["styles"].end(), style), book["styles"].end()) << style;
  }
  // 802 ran after Order was set to "0". The Highlight styles come with the template, so their
  // absence shows it was not used.
  const auto second = ReadBook(out_ / "Cells second.xlsx");
  EXPECT_EQ(std::find(second["styles"].begin(), second["styles"].end(), "Highlight 1"), second["styles"].end())
      << "Order 0: no template";
}

// Covers the three outcomes of ReadOrderText: true, false and unreadable. Surrounding blanks and
// letter case do not matter, and any number other than zero is true, so "-2" and "2.5" read true
// while "0.0" reads false.
TEST(OrderText, ReadsBooleansInAnyCaseAndNumbers) {
  const struct {
    const char* text;
    // An empty optional means the text is no Boolean. "1x" belongs there because the whole text
    // has to be a number, not just its beginning.
    std::optional<bool> read;
  } cases[] = {
      {"True", true}, {"FALSE", false}, {"false", false}, {" tRuE ", true}, {"0", false}, {"1", true},
      {"-2", true},   {"0.0", false},   {"2.5", true},    {"", {}},         {"yes", {}},  {"1x", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadOrderText(c.text), c.read) << c.text;
}

// An unreadable Order does not stop the task: the value counts as True, one log line names it, and
// the Highlight styles prove that the template was applied.
TEST_F(TrafficTask, AnOrderThatIsNoBooleanCountsAsTrueAndIsLogged) {
  WithEngine([&](Engine& engine) {
    runtime::testing::SetValue(kOrderKey, "Order", "sometimes");
    EXPECT_TRUE(RunTask(engine, {.taskId = "802", .jobId = "80"}));
  });
  EXPECT_EQ(testing::WebEntriesWith("Registry value Order \"sometimes\" is no Boolean; taken as True.").size(), 1u);
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = ReadBook(out_ / "Cells second.xlsx");
  EXPECT_NE(std::find(book["styles"].begin(), book["styles"].end(), "Highlight 1"), book["styles"].end());
}

TEST_F(TrafficTask, ASpoolThatIsAZipIsReadAsTextNeverAsAWorkbook) {
  // Its bytes come from the server: a deeply nested zip must not reach the
  // workbook reader, and the report holds them as text.
  WithEngine([&](Engine& engine) {
    // Leaves the template out, so the one sheet expected below can only hold the spool's own text.
    runtime::testing::SetValue(kOrderKey, "Order", "0");
    EXPECT_TRUE(RunTask(engine, {.taskId = "831", .jobId = "83"}));
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
  });
  EXPECT_EQ(Statuses("831"), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                       "Excel report saved: Zipped spool.xlsx", "Done"}));
  const fs::path saved = out_ / "Zipped spool.xlsx";
  ASSERT_TRUE(fs::exists(saved));
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = ReadBook(saved);
  // A zip taken for a workbook would bring its own sheets or fail. One sheet whose A1 starts with
  // "PK", the signature that opens a zip file, shows the bytes went in as text.
  ASSERT_EQ(book["sheets"].size(), 1u);
  const auto& a1 = book["sheets"][0]["cells"]["A1"]["v"];
  ASSERT_TRUE(a1.is_string());
  EXPECT_TRUE(a1.get<std::string>().starts_with("PK")) << a1;
}

// A report with too many rows skips the macros and is saved as a text file instead. That counts as
// success: the task returns true and its history ends in "Done".
TEST_F(TrafficTask, ATooBigReportIsKeptAsTextAndTheTaskEndsDone) {
  WithEngine([&](Engine& engine) { EXPECT_TRUE(RunTask(engine, {.taskId = "821", .jobId = "82"})); });
  EXPECT_EQ(Statuses("821"), (std::vector<std::string>{"Download queued", "Download complete",
                                                       "Too many rows for Excel to process. Saved to file.", "Done"}));
  // Lists the whole folder instead of asking for one name, so a workbook left beside the text file
  // would fail the comparison.
  std::vector<std::string> texts;
  for (const auto& entry : fs::directory_iterator(out_))
    texts.push_back(entry.path().filename().string());
  EXPECT_EQ(texts, std::vector<std::string>{"Big cells.txt"});
  EXPECT_TRUE(RunLog().empty()) << "no workbook work";
}

// Covers three ways a report is written: the workbook by sheetapp, the kept text of a too big
// report, and the raw data file. New files start from 0666, so umask 022 leaves 0644 and 077
// leaves 0600.
TEST_F(TrafficTask, EveryOutputGetsTheModeTheUsersUmaskLeaves) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}};
  for (const auto& c : cases) {
    {
      // sheetapp, started inside, inherits it.
      const runtime::testing::ScopedUmask mask(c.umask);
      WithEngine([&](Engine& engine) {
        runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
        // Task 823 also prints its raw data, so it needs a printer to run through.
        windows->InstallPrinter("Office");
        EXPECT_TRUE(RunTask(engine, {.taskId = "801", .jobId = "80"}));
        EXPECT_TRUE(RunTask(engine, {.taskId = "821", .jobId = "82"}));
        EXPECT_TRUE(RunTask(engine, {.taskId = "823", .jobId = "82"}));
      });
    }
    for (const char* output : {"Cells.xlsx", "Big cells.txt", "raw.txt"}) {
      struct stat info {};
      ASSERT_EQ(::stat((out_ / output).c_str(), &info), 0) << output;
      // The mask 07777 drops the file type bits of st_mode and keeps permissions with the setuid,
      // setgid and sticky bits, so none of those may be set either.
      EXPECT_EQ(info.st_mode & 07777, c.mode) << output << " under umask 0" << std::oct << c.umask;
    }
    // Empties the folder for the next umask. A file left from this round would keep its old mode
    // and could push the new report to a counted name.
    for (const auto& entry : fs::directory_iterator(out_)) fs::remove(entry.path());
  }
}

// The names of the files one mail of the sink carried.
std::vector<std::string> Attached(const runtime::testing::SinkMessage& message) {
  std::vector<std::string> names;
  for (const auto& attachment : message.attachments) names.push_back(attachment.filename);
  return names;
}

// Reports wait in a list until the job's last task mails them. When that last task fails, the list
// must be dropped, or the next run of the same job would send the old report as well.
TEST_F(TrafficTask, AJobRunAgainAfterItsLastTaskFailedMailsThisRunsReportsOnly) {
  runtime::testing::SmtpSink sink;
  // Marks the three tasks as mailed ones on the server and points their mail at the sink's port.
  MailTasks("822, 825, 827", std::to_string(sink.Port()));
  WithEngine([&](Engine& engine) {
    // Makes "Cell traffic X.xlsx", which waits for the end of the job and must not turn up in the
    // mail.
    EXPECT_TRUE(RunTask(engine, {.taskId = "825", .jobId = "82", .kind = "X", .mailed = true}));
    // The job's last task fails before its macro: nothing is mailed.
    EXPECT_FALSE(RunTask(engine, {.taskId = "822", .jobId = "82", .mailed = true, .lastInJob = true}));
    EXPECT_TRUE(RunTask(engine, {.taskId = "827", .jobId = "82", .mailed = true}));
    EXPECT_TRUE(RunTask(engine, {.taskId = "825", .jobId = "82", .kind = "X", .mailed = true, .lastInJob = true}));
  });
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u) << sink.ServerLog();
  // The second run of 825 finds its earlier workbook still in the folder and saves as "Cell
  // traffic X-1.xlsx". The suffix is what tells this run's report from the first one.
  EXPECT_EQ(Attached(messages[0]), (std::vector<std::string>{"Cells second.xlsx", "Cell traffic X-1.xlsx"}))
      << "the first run's report came along";
}

// The last task, 821, is too big and yields only a text file, yet as the last of the job it must
// still send the workbook of 827. The text itself is not attached.
TEST_F(TrafficTask, AMailedJobWhoseLastReportIsKeptAsTextMailsItsEarlierReports) {
  runtime::testing::SmtpSink sink;
  // Sent through the sink; then through a port nobody listens on.
  for (const std::string& port : {std::to_string(sink.Port()), std::string("1")}) {
    MailTasks("821, 827", port);
    std::vector<TaskRun> ended;
    WithEngine([&](Engine& engine) {
      // Collects the record of each ended run, which holds the mail's result; RunTask alone
      // returns only what Run gave back.
      Runs().OnEnded([&](const TaskRun& run) { ended.push_back(run); });
      EXPECT_TRUE(RunTask(engine, {.taskId = "827", .jobId = "82", .mailed = true}));
      // Expected true in both rounds: a mail that cannot be sent changes the run's recorded
      // outcome, not the result of Run.
      EXPECT_TRUE(RunTask(engine, {.taskId = "821", .jobId = "82", .mailed = true, .lastInJob = true}));
      // Takes the callback out again, since it refers to the vector of this round, which ends with
      // the loop body.
      Runs().OnEnded(nullptr);
    });
    ASSERT_EQ(ended.size(), 2u) << port;
    EXPECT_EQ(ended[0].mail, "") << "nothing is mailed before the job's last task";
    // With nobody listening the reports were made but not delivered, so the run is recorded as
    // failed, with the mail error as its reason.
    if (port == "1") {
      EXPECT_TRUE(ended[1].mailFailed()) << ended[1].mail;
      EXPECT_EQ(ended[1].outcome, kOutcomeFailed);
      EXPECT_TRUE(ended[1].reason.starts_with("Mail failed: ")) << ended[1].reason;
    } else {
      EXPECT_TRUE(ended[1].mail.starts_with(kMailSent)) << ended[1].mail;
      EXPECT_EQ(ended[1].outcome, kOutcomeDone) << ended[1].reason;
    }
  }
  const auto messages = sink.Messages();
  // Two rounds but one message: the round through port 1 never reached the sink.
  ASSERT_EQ(messages.size(), 1u) << sink.ServerLog();
  EXPECT_EQ(Attached(messages[0]), std::vector<std::string>{"Cells second.xlsx"});
}

TEST_F(TrafficTask, ATooBigReportThatCannotBeKeptFailsAndKeepsItsSpoolFile) {
  // Not even root makes a file in an immutable folder.
  const runtime::testing::ScopedFolderFlag immutable(out_, FS_IMMUTABLE_FL);
  if (!immutable.Set()) {
    if (::geteuid() == 0) GTEST_SKIP() << "root without a way to keep a folder from being written";
    fs::permissions(out_, fs::perms(0500));
  }
  WithEngine([&](Engine& engine) {
    EXPECT_FALSE(RunTask(engine, {.taskId = "828", .jobId = "82"}));
    // Checked while the engine is still alive, because spool files kept in dest_ last only until
    // the engine core ends.
    EXPECT_TRUE(fs::exists(dest_ / "Long name.tmp")) << "the data is still there";
  });
  // Gives the folder its write permission back, so that it can be cleaned up after the test.
  if (!immutable.Set()) fs::permissions(out_, fs::perms(0700));
  // "Saved to file." is written before the save is tried, so it stands in the history even here;
  // the line after it tells the real end.
  EXPECT_EQ(Statuses("828"), (std::vector<std::string>{"Download queued", "Download complete",
                                                       "Too many rows for Excel to process. Saved to file.",
                                                       "DL Excel failed"}));
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(testing::WebEntriesWith("*Error:  Could not persist file as .txt file: ").size(), 1u);
}

TEST_F(TrafficTask, AReportNameHoldingALineBreakIsDownloadedUnderOnePlainName) {
  // The result is ignored on purpose: the test is about the name given to the spool file, not
  // about how the report ends.
  WithEngine([&](Engine& engine) { RunTask(engine, {.taskId = "829", .jobId = "82"}); });
  const auto statuses = Statuses("829");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[1], "Download complete");
  EXPECT_EQ(testing::WebEntriesWith("*Success: Spoolfile saved. " + (dest_ / "Two__lines.tmp").string()).size(), 1u);
}

// Names from the server longer than a file name can be: cut between two
// characters, so that a counter and an extension still fit, and the cut told
// once in the engine's log.
TEST_F(TrafficTask, ANameTooLongForAFileIsCutBetweenCharactersAndTheCutLogged) {
  const std::string ascii = [] {
    std::string text;
    while (text.size() < 300) text += "Busy hour traffic per cell and day ";
    return text.substr(0, 300);
  }();
  std::string cjk;
  // The source text has nine characters of three bytes each, so (i % 9) * 3 steps through it one
  // whole character at a time. 84 characters make 252 bytes: with ".xlsx" that is 257, over the
  // 255 a Linux file name may have.
  for (int i = 0; i < 84; ++i) cjk += std::string_view("基地局別通話量日報").substr(static_cast<size_t>(i % 9) * 3, 3);
  const struct {
    const char* taskId;
    std::string given;
    std::string made;
    const char* extension;
  } cases[] = {
      // The report name, for the workbook; the block names no file.
      {"832", ascii, ascii.substr(0, 230), ".xlsx"},
      // 230 bytes would split the 77th character.
      {"833", cjk, cjk.substr(0, 76 * 3), ".xlsx"},
      // The block's file name, for the kept text.
      {"828", std::string(300, 'L'), std::string(230, 'L'), ".txt"},
  };
  WithEngine([&](Engine& engine) {
    for (const auto& c : cases) EXPECT_TRUE(RunTask(engine, {.taskId = c.taskId, .jobId = "82"})) << c.taskId;
  });
  for (const auto& c : cases) {
    EXPECT_EQ(Statuses(c.taskId).back(), "Done") << c.taskId;
    EXPECT_TRUE(fs::is_regular_file(out_ / (c.made + c.extension))) << c.taskId;
    // Counts every log entry quoting the full name; together with the next check this shows that
    // the only one is the message about the cut.
    EXPECT_EQ(testing::WebEntriesWith("\"" + c.given + "\"").size(), 1u) << c.taskId;
    EXPECT_EQ(testing::WebEntriesWith("*Name cut to fit a file name: \"" + c.given + "\" is now \"" + c.made + "\"")
                  .size(),
              1u)
        << c.taskId;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 3);
}

TEST_F(TrafficTask, AMacroThatNeverEndsFailsItsTaskAtTheDeadlineAndTheNextTaskGetsANewInstance) {
  // In place before WithEngine, so that the engine started inside sees a deadline of 2 seconds.
  const runtime::testing::ScopedEnv deadline("NERIMO_MACRO_DEADLINE", "2");
  // The macro's own status write is held far past the deadline.
  server_->server().SetFaults({dataserver::ParseFault("delay=600000@Excel report saved")});
  std::vector<std::string> critical;
  WithEngine([&](Engine& engine) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunTask(engine, {.taskId = "801", .jobId = "80"}));
    // A generous bound: it only has to show that the deadline ended the wait and not the server's
    // held answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // Lifted before 802 runs, or its own "Excel report saved" status would be held in the same
    // way.
    server_->server().SetFaults({});
    EXPECT_TRUE(RunTask(engine, {.taskId = "802", .jobId = "80"}));
    critical = engine.critical;
  });
  // The server took the macro's status; only its answer was held.
  EXPECT_EQ(Statuses("801"), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                       "Excel report saved: Cells.xlsx", "DL Excel failed"}));
  EXPECT_EQ(Statuses("802").back(), "Done");
  ASSERT_EQ(critical.size(), 1u);
  EXPECT_NE(critical[0].find("The report macro did not end within 2 s"), std::string::npos)
      << critical[0];
  std::vector<std::string> macros;
  // FullyVisible runs only for the task that starts an instance, so two calls mean that the stuck
  // instance was given up and 802 started a fresh one.
  for (const auto& run : RunLog()) macros.push_back(run["macro"]);
  EXPECT_EQ(std::count(macros.begin(), macros.end(), "BrinMain.xls!MainModule.FullyVisible"), 2)
      << "the second task runs in a new instance";
}

// The download itself succeeds; the failure comes in the process step, when nothing is left beside
// the block.
TEST_F(TrafficTask, AReportHoldingOnlyItsBlockFailsWithNoReportData) {
  WithEngine([&](Engine& engine) { EXPECT_FALSE(RunTask(engine, {.taskId = "822", .jobId = "82"})); });
  // The server's history ends in the failure, so that the job can end.
  EXPECT_EQ(Statuses("822"), (std::vector<std::string>{"Download queued", "Download complete", "No report data",
                                                       "Download failed (No report data)"}));
  EXPECT_EQ(testing::WebEntriesWith("*Error: Processing Failed. ").size(), 1u);
}

// A traffic task made as the factory makes it, whose steps the test takes one
// at a time.
std::shared_ptr<CTraffic> MadeTask(Engine& engine, const std::string& taskId, const std::string& kind,
                                   EOutputType output = Excel) {
  // Sets the properties directly, so nothing is queued and no step has run yet. Tests call Init,
  // Download, Output and Cleanup in that order, or Run for all of them.
  auto task = std::make_shared<CTraffic>();
  task->Key(taskId);
  // Job 82 holds most of these tasks; a test using a task of job 80 sets the number again where
  // the job matters.
  task->JobId("82");
  task->OrigStatusWord("Done");
  task->OutputType(output);
  task->ReportKind(kind);
  task->ReportType("TRAFFIC");
  task->Main(engine.downloader->Main());
  task->Connection(engine.connection);
  // A blank item, as RunTask gives for a task of no group.
  task->EnterpriseInfo(std::make_shared<CEaGroupItem>());
  return task;
}

TEST_F(TrafficTask, ARawDataReportGoesToFilePrinterAndScreenWithoutAWorkbook) {
  size_t printed = 0;
  std::vector<std::string> displayed;
  WithEngine([&](Engine& engine) {
    // Lives only inside the lambda, so the number of printed documents is copied out before the
    // window system goes away.
    runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
    windows->InstallPrinter("Office");
    EXPECT_TRUE(RunTask(engine, {.taskId = "823", .jobId = "82"}));
    printed = windows->DefaultPrinter().Documents().size();
    displayed = engine.displayed;
  });
  // Compared byte for byte, which also fixes the CR LF line ends, the leading blanks of a row and
  // the missing line end at the close.
  EXPECT_EQ(runtime::testing::ReadFile(out_ / "raw.txt"),
            "Raw traffic\tBusy hour\r\n\r\nCell\tCalls\tRate\r\n  NRM001\t12\t0.79");
  EXPECT_EQ(printed, 1u);
  EXPECT_EQ(displayed, std::vector<std::string>{(out_ / "raw.txt").string()});
  const auto statuses = Statuses("823");
  // One status line reports all three targets, so a single failing one would change this text.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Raw data: ToFile: OK ToPrinter: OK ToScreen: OK"),
            statuses.end());
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_EQ(testing::WebEntriesWith("*Report Output is Raw Data.  No processing required.").size(), 1u);
  EXPECT_TRUE(RunLog().empty()) << "no workbook work";
}

// The viewer is given the spool file itself, so removing it in the cleanup would take it away from
// the user. The history therefore ends at "Download raw data", without a "Done".
TEST_F(TrafficTask, AViewAsRawDataShowsTheLocalCopyAndSkipsTheCleanup) {
  std::vector<std::string> displayed;
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, {.taskId = "801", .jobId = "80", .output = Raw}));
    displayed = engine.displayed;
    EXPECT_TRUE(fs::exists(dest_ / "Cells.tmp")) << "kept until the engine core ends";
  });
  EXPECT_EQ(displayed, std::vector<std::string>{(dest_ / "Cells.tmp").string()});
  EXPECT_EQ(Statuses("801"), (std::vector<std::string>{"Download queued", "Download complete", "Download raw data"}));
  // A row without a TASK_ID belongs to the job as a whole; viewing raw data writes one beside the
  // task's own.
  EXPECT_EQ(
      testing::ServerRows(*server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 80 AND TASK_ID IS NULL"),
      std::vector<std::string>{"Job Group download raw data"});
  EXPECT_EQ(testing::WebEntriesWith("*Note: No cleanup on View Raw Data. Task 801").size(), 1u);
}

// The steps are taken by hand because the test has to reach between them: once to read the spool
// file before it is cleaned up, once to delete it before Output.
TEST_F(TrafficTask, AGraphGoesToTheOutputServerAndAVanishedFileFailsOnce) {
  std::string savedText;
  WithEngine([&](Engine& engine) {
    const auto task = MadeTask(engine, "824", "G");
    // An ASSERT inside the lambda leaves only the lambda; the checks after WithEngine still run.
    ASSERT_TRUE(task->Init(engine.connection));
    ASSERT_TRUE(task->Download());
    savedText = runtime::testing::ReadFile(task->TempFileName());
    EXPECT_TRUE(task->Output());
    EXPECT_TRUE(task->Cleanup());
    EXPECT_TRUE(engine.critical.empty());

    const auto vanished = MadeTask(engine, "824", "G");
    ASSERT_TRUE(vanished->Init(engine.connection));
    ASSERT_TRUE(vanished->Download());
    fs::remove(vanished->TempFileName());
    EXPECT_FALSE(vanished->Output());
    EXPECT_EQ(engine.critical.size(), 1u);
  });
  std::vector<nlohmann::json> calls;
  std::ifstream in(prefix_.Path() / "emitstation" / "calls.jsonl");
  for (std::string line; std::getline(in, line);) {
    auto call = nlohmann::json::parse(line);
    if (call["member"] == "DoOutput") calls.push_back(std::move(call));
  }
  ASSERT_EQ(calls.size(), 1u) << "the vanished file never reaches the output server";
  EXPECT_EQ(calls[0]["args"]["flags"], 4);
  EXPECT_EQ(calls[0]["args"]["mapId"], 12);
  // The hash of the file as read before Output ties the call to the very bytes that were
  // downloaded.
  EXPECT_EQ(calls[0]["args"]["reportFnv1a64"], testing::Fnv1a64Hex(savedText));
  const auto statuses = Statuses("824");
  EXPECT_EQ(statuses.back(), "MapGraph function failed");
  // Both tasks have the id 824 and share one history: "Done" comes from the first, the failure at
  // the end from the second.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Done"), statuses.end());
}

TEST_F(TrafficTask, AKindXReportHasItsHeaderTurnedIntoBlockRows) {
  WithEngine([&](Engine& engine) {
    EXPECT_TRUE(RunTask(engine, {.taskId = "825", .jobId = "82", .kind = "X"}));
    // A kind-X spool without its header fails the download visibly.
    EXPECT_FALSE(RunTask(engine, {.taskId = "826", .jobId = "82", .kind = "X"}));
    ASSERT_FALSE(engine.informational.empty());
    EXPECT_EQ(engine.informational.back(), "Download failed, Task: 826 (report header unreadable)");
    EXPECT_FALSE(fs::exists(dest_ / "No header.tmp")) << "the failed download's empty file stayed behind";
  });
  EXPECT_EQ(Statuses("826"),
            (std::vector<std::string>{"Download queued", "Download failed (report header unreadable)"}));
  EXPECT_EQ(testing::ServerRows(*server_,
                                "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 82 AND TASK_ID IS NULL "
                                "AND STATUS_MESSAGE LIKE '%header%'"),
            std::vector<std::string>{"Job Group download failed (report header unreadable)"});
  EXPECT_EQ(Statuses("825"), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                       "Excel report saved: Cell traffic X.xlsx", "Done"}));
  const fs::path saved = out_ / "Cell traffic X.xlsx";
  ASSERT_TRUE(fs::exists(saved)) << "named and placed by the header's OUTPUT element";
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = ReadBook(saved);
  ASSERT_EQ(book["sheets"].size(), 1u) << "kind X never uses the template";
  const auto& sheet = book["sheets"][0];
  EXPECT_EQ(sheet["name"], "Cell traffic");
  EXPECT_EQ(sheet["cells"]["A1"]["v"], "Cell traffic");
  EXPECT_EQ(sheet["cells"]["B3"]["v"], 1520.0);
  // Collects label and value pairs from columns A and B, so the test need not know in which row a
  // label stands. If a label occurs twice, the later cell wins.
  std::map<std::string, std::string> rows;
  for (const auto& [cell, value] : sheet["cells"].items()) {
    if (cell[0] != 'A' || !value["v"].is_string()) continue;
    // The value stands in the same row: label cell "A12" leads to "B12".
    const std::string next = "B" + cell.substr(1);
    if (!sheet["cells"].contains(next)) continue;
    const auto& b = sheet["cells"][next];
    // Prefers the stored result of a formula to its text. dump() gives JSON text, which is why the
    // strings expected below carry their own quotes.
    rows[value["v"]] = b.contains("cached") ? b["cached"].dump() : b["v"].dump();
  }
  EXPECT_EQ(rows["Orientation"], "\"Landscape\"");
  EXPECT_EQ(rows["DataBlock1"], "\"Busy hour\"");
}

TEST_F(TrafficTask, ACancelWritesTheStatusFromThePropertiesAlone) {
  WithEngine([&](Engine& engine) {
    const auto task = MadeTask(engine, "801", "T");
    // MadeTask sets job 82, but 801 belongs to job 80, and Cancel has only these properties to go
    // by since Init is never called.
    task->JobId("80");
    task->Cancel();
    // Cancel does not count the task out; a task that runs to its end brings the number back to 0.
    EXPECT_EQ(engine.downloader->RunningTasks(), 1);
  });
  // No "Download queued" either: that row comes from the first step, which was never taken.
  EXPECT_EQ(Statuses("801"), std::vector<std::string>{"Download Cancelled"});
}

TEST_F(TrafficTask, AMissingTaskOrAShutdownStopsWithoutAStatus) {
  WithEngine([&](Engine& engine) {
    // The server has no task 899, so the run stops within step 1: one step line in the log and no
    // status row.
    EXPECT_FALSE(MadeTask(engine, "899", "T")->Run());
    const auto task = MadeTask(engine, "801", "T");
    // With the shutdown flag set the first step still passes, and the run stops in the download.
    // That gives two step lines and "Download queued" as the only status.
    engine.Main().Shutdown(true);
    EXPECT_FALSE(task->Run());
    // Taken back so that the engine is not left in its shutdown state for what follows.
    engine.Main().Shutdown(false);
  });
  EXPECT_EQ(testing::WebEntriesWith("(Task 899) Step").size(), 1u);
  EXPECT_EQ(testing::WebEntriesWith("(Task 801) Step").size(), 2u);
  EXPECT_EQ(Statuses("801"), std::vector<std::string>{"Download queued"});
  EXPECT_TRUE(Statuses("899").empty());
}

TEST_F(TrafficTask, TheSavedWorkbookConvertsToAPdfWithLibreOffice) {
  // Stands first because the whole test depends on the conversion.
  if (!spreadsheet::testing::LibreOfficeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
  WithEngine([&](Engine& engine) { EXPECT_TRUE(RunTask(engine, {.taskId = "801", .jobId = "80"})); });
  const fs::path pdfFolder = prefix_.Path() / "pdf";
  fs::create_directories(pdfFolder);
  const auto pdf = spreadsheet::testing::ConvertWithLibreOffice(out_ / "Cells.xlsx", pdfFolder, "pdf");
  ASSERT_TRUE(pdf);
  EXPECT_GT(fs::file_size(*pdf), 0u);
}

TEST(TrafficRegistration, TheEngineRegistersTheTaskTypeUnlessAFixtureHoldsItsName) {
  // The class registry is shared by the whole process, so names left by other tests are removed
  // before the engine registers its own.
  testing::UnregisterFixtureTaskTypes();
  RegisterWebFetchworkClasses();
  for (const char* progId : {"FETCHWORK.CTraffic", "WEBFETCHWORK.CTraffic"}) {
    const auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject(progId));
    ASSERT_TRUE(task) << progId;
    EXPECT_NE(std::dynamic_pointer_cast<CTraffic>(task), nullptr) << progId;
  }
  testing::RegisterFixtureTaskTypes();
  RegisterWebFetchworkClasses();
  // The object comes from the fixture's type and the cast gives null: registering again does not
  // replace a name already held.
  EXPECT_EQ(std::dynamic_pointer_cast<CTraffic>(runtime::CreateObject("FETCHWORK.CTraffic")), nullptr);
  // Leaves the registry without fixture types for the tests that run later in this process.
  testing::UnregisterFixtureTaskTypes();
}

// The task goes through all its steps and ends in "Done"; its history only lacks the "Download
// complete" row that 801 has.
TEST_F(TrafficTask, AFailedTaskIsProcessedWithoutDownloadComplete) {
  WithEngine([&](Engine& engine) { EXPECT_TRUE(RunTask(engine, {.taskId = "827", .jobId = "82"})); });
  EXPECT_EQ(Statuses("827"), (std::vector<std::string>{"Download queued", "Excel started",
                                                       "Excel report saved: Cells second.xlsx", "Done"}));
  EXPECT_TRUE(fs::exists(out_ / "Cells second.xlsx"));
}

TEST_F(TrafficTask, OutputTypesLogAndMapPassTheProcessStepWithTheFailureLine) {
  WithEngine([&](Engine& engine) {
    for (const EOutputType output : {Log, Map}) {
      const auto task = MadeTask(engine, "802", "T", output);
      ASSERT_TRUE(task->Init(engine.connection));
      ASSERT_TRUE(task->Download());
      // Output returns true even though it logs "Processing Failed", so these output types do not
      // fail the task. The two log lines below are one for each type.
      EXPECT_TRUE(task->Output()) << output;
    }
  });
  EXPECT_EQ(testing::WebEntriesWith("*Error: Processing Failed. ").size(), 2u);
  EXPECT_TRUE(RunLog().empty());
}

TEST_F(TrafficTask, AWorkbookWhoseNameEndsLikeAMacroWorkbookDoesNotHideIt) {
  // "XBrinMain.xls" open in the instance: the macro workbook is opened all
  // the same and the main macro runs.
  runtime::testing::WriteFile(prefix_.Path() / "XBrinMain.xls", "not a macro workbook\r\n");
  WithEngine([&](Engine& engine) {
    // Fetched before the task runs, so that the workbook is already open in the instance the task
    // then uses.
    const auto excel = engine.Main().GetExcel();
    ASSERT_TRUE(excel);
    excel->Workbooks()->Open((prefix_.Path() / "XBrinMain.xls").string());
    EXPECT_TRUE(RunTask(engine, {.taskId = "802", .jobId = "80"}));
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
  });
  EXPECT_TRUE(fs::exists(out_ / "Cells second.xlsx"));
}

// The same fixture with the enterprise data loaded as well, so that the connection reports an
// enterprise server.
class EnterpriseTrafficTask : public TrafficTask {
protected:
  EnterpriseTrafficTask() : TrafficTask(true) {}
};

// Three tasks from three servers share one GUID and so one workbook: the first creates and saves
// it, each adds its sheet, and the last makes the summary and ends the group.
TEST_F(EnterpriseTrafficTask, AGroupByServerEndsInOneWorkbookWithASheetPerServer) {
  const struct {
    const char* taskId;
    const char* server;
    const char* serverId;
  } tasks[] = {{"811", "North", "2"}, {"812", "South", "3"}, {"813", "East", "4"}};
  std::vector<std::string> registered;
  WithEngine([&](Engine& engine) {
    ASSERT_TRUE(engine.connection->IsEnterpriseServer());
    for (size_t i = 0; i < 3; ++i) {
      // A new item for each task, as the server name and id differ; the GUID is what holds the
      // group together.
      auto group = std::make_shared<CEaGroupItem>();
      group->GroupBy = "S";
      group->GUID = "{G81}";
      group->GroupName = "Traffic group";
      group->RemoteServerName = tasks[i].server;
      group->RemoteServerID = tasks[i].serverId;
      group->ReportID = "11";
      EXPECT_TRUE(RunTask(
          engine, {.taskId = tasks[i].taskId, .jobId = "81", .group = group, .isFirst = i == 0, .isLast = i == 2}));
      // Read after each task: the name stays registered while more tasks are to come and is empty
      // after the last, so a later group cannot pick up a finished workbook.
      registered.push_back(engine.Main().GetEnterpriseWorkbookName("{G81}"));
      if (i == 0) {
        EXPECT_TRUE(fs::exists(dest_ / "Group cells.xlsx")) << "saved by the first task";
      }
    }
    EXPECT_TRUE(engine.critical.empty()) << engine.critical.front();
  });
  EXPECT_EQ(registered, (std::vector<std::string>{"Group cells.xlsx", "Group cells.xlsx", ""}));
  EXPECT_EQ(testing::WebEntriesWith("   ({G81}): End of Enterprise Download.").size(), 1u);
  for (const auto& task : tasks) {
    EXPECT_EQ(Statuses(task.taskId), (std::vector<std::string>{"Download queued", "Download complete", "Excel started",
                                                                "Excel report saved: Group cells.xlsx", "Done"}))
        << task.taskId;
  }
  std::vector<std::string> left;
  // The group's workbook is saved in dest_, not in out_. It must be the only file there, so the
  // three spool files have been removed.
  for (const auto& entry : fs::directory_iterator(dest_))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Group cells.xlsx"});

  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = ReadBook(dest_ / "Group cells.xlsx");
  std::vector<std::string> sheets;
  for (const auto& sheet : book["sheets"])
    sheets.push_back(sheet["name"]);
  EXPECT_EQ(sheets, (std::vector<std::string>{"Summary", "North", "South", "East"}))
      << "the group's summary first, made at its last task";
  std::vector<std::string> ids;
  // Each server's sheet has its own hidden ServerID name, so the same name occurs three times with
  // different scopes.
  for (const auto& name : book["names"]) {
    if (name["name"] != "ServerID") continue;
    EXPECT_TRUE(name["hidden"].get<bool>());
    ids.push_back(name["scope"].get<std::string>() + "=" + name["refers_to"].get<std::string>());
  }
  // Sorted because the order in which the names are stored does not matter here. The quotes are
  // part of the value: the id is stored as text.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"East=\"4\"", "North=\"2\"", "South=\"3\""}));
}

TEST_F(EnterpriseTrafficTask, AGroupWorkbookClosedByTheUserFailsTheLaterTaskWithAStatus) {
  WithEngine([&](Engine& engine) {
    std::string gone = "Closed.xlsx";
    // Registers a name for the group without opening such a workbook, which is the state left when
    // the user closes it between two tasks.
    engine.Main().SaveEnterpriseWorkbookName(gone, "{G82}");
    auto group = std::make_shared<CEaGroupItem>();
    group->GroupBy = "S";
    group->GUID = "{G82}";
    group->RemoteServerName = "South";
    // Not the first of its group, so the task looks for the registered workbook instead of
    // creating one. It must fail with a status and not start a second workbook.
    EXPECT_FALSE(RunTask(engine, {.taskId = "812", .jobId = "81", .group = group, .isLast = true}));
  });
  EXPECT_EQ(Statuses("812"), (std::vector<std::string>{"Download queued", "Download complete", "DL Excel failed"}));
  EXPECT_EQ(testing::WebEntriesWith("*Error: Processing Failed. ").size(), 1u);
}

}  // namespace
}  // namespace webfetchwork
