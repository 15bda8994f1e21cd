// The study task type against the stand-in over loopback: superfiles and data
// files in a spool folder of the test, the study trees on drive X of the
// test's private prefix.
#include "webfetchwork/cqud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;

const std::string kSaveFailed = "(Unable to save QUD files. See Status Monitor log.)";

// What is left of a run once the client is gone; the report texts are copied out for that reason.
struct Outcome {
  bool result = false;
  std::vector<std::string> critical;  // report texts
};

// Gives each test its own spool folder, drive X and server. A test writes its superfiles and data
// files first, then calls RunTask, which starts a server if none runs, and finally compares the
// files on drive X and the status rows with what it expects.
class QudTask : public ::testing::Test {
protected:
  QudTask() {
    fs::create_directories(Spool() / "qud");
    // Drive X exists because its folder is made here. No other drive is made, so a test can use Q
    // as a missing one.
    fs::create_directories(DriveX());
  }

  fs::path Spool() const { return prefix_.Path() / "spool"; }
  static fs::path DriveX() { return runtime::LocalPath("X:\\"); }

  // The superfile of `task`; its lines end with LF as on the server.
  void Superfile(const std::string& task, const std::string& text) {
    // The superfile of task 911 is "qud/s911.sup" in the spool folder.
    WriteFile(Spool() / "qud" / ("s" + task + ".sup"), text);
  }
  void DataFile(const std::string& name, const std::string& text) { WriteFile(Spool() / name, text); }

  // Needs an explicit call only when a test wants faults or does not use RunTask. A second call
  // would replace the server.
  void StartServer(std::vector<dataserver::Fault> faults = {}) {
    dataserver::ServerOptions options = testing::TaskServerOptions();
    options.scripts.push_back(testing::FixtureFolder() / "qud_fixture.sql");
    options.spool = Spool();
    options.serveEmptySpool = true;
    options.faults = std::move(faults);
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // Runs the study task of `key` (job key / 10) made by its ProgID; `during`
  // runs on the engine thread before Run, with the task.
  template <class F>
  Outcome RunTask(const std::string& key, F&& during) {
    // A running server is kept, so a second RunTask in one test adds its rows to those of the
    // first.
    if (!server_) StartServer();
    Outcome outcome;
    testing::WithRequestClient(server_->Port(), "/tmp/d", [&](testing::RequestClient& client) {
      // The engine's own study task type in place of the fixture's.
      runtime::UnregisterClass("FETCHWORK.CQUD");
      // Registers the engine's classes again after the fixture's was taken out, so the ProgID
      // below leads to CQud; the ClassName check confirms it.
      RegisterWebFetchworkClasses();
      auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject("FETCHWORK.CQUD"));
      // A failed ASSERT leaves only this lambda, not RunTask. The outcome then keeps its default
      // result of false and the calling test goes on.
      ASSERT_NE(task, nullptr);
      ASSERT_EQ(task->ClassName(), "CQud");
      task->Key(key);
      // The first two characters of the task key are the job key: "911" belongs to job "91".
      task->JobId(key.substr(0, 2));
      task->OrigStatusWord("Pending");
      task->Main(client.downloader->Main());
      task->Connection(client.connection);
      // Main and the connection are set by now, so the hook may use them; the shutdown test
      // reaches Main through the task.
      during(*task, client);
      outcome.result = task->Run();
      for (const auto& critical : client.critical) outcome.critical.push_back(critical.text);
    });
    return outcome;
  }
  Outcome RunTask(const std::string& key) {
    return RunTask(key, [](ITaskType&, testing::RequestClient&) {});
  }

  // The statuses written on the job's task, and on the job, in order.
  std::vector<std::string> TaskStatuses(const std::string& job) {
    // Rows with a TASK_ID belong to the task, rows without one to the job. ROWID puts them in the
    // order they were inserted.
    return testing::ServerRows(*server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = " + job +
                                             " AND TASK_ID IS NOT NULL ORDER BY ROWID");
  }
  std::vector<std::string> JobStatuses(const std::string& job) {
    return testing::ServerRows(*server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = " + job +
                                             " AND TASK_ID IS NULL ORDER BY ROWID");
  }
  std::vector<std::string> DownloadRows(const std::string& task) {
    return testing::ServerRows(*server_, "SELECT STATUS_CODE FROM RG_DOWNLOAD WHERE TASK_ID = " + task);
  }

  // Every regular file under drive X, relative to it.
  static std::vector<std::string> FilesOnDriveX() {
    // Folders are left out, so the empty "savdrpts" trees do not show up here. The iterator
    // promises no order, hence the sort before a comparison.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(DriveX())) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), DriveX()).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// One line for each way a path is chosen: the four folders of their own, "err" sharing "hom",
// "txt" with no folder, and a line with an empty key and a capital extension. The first line also
// carries a sixth field, which must be ignored.
TEST_F(QudTask, WritesEachDataFileWhereItsExtensionSays) {
  Superfile("911",
            "d1.hom\tK1\thom\tf1\tX:\\QUD\textra\n"
            "d2.plm\tK1\tplm\tf2\tX:\\QUD\n"
            "d3.rfcx\tK1\trfcx\tf3\tX:\\QUD\n"
            "d4.vcs\tK1\tvcs\tf4\tX:\\QUD\n"
            "d5.err\tK2\terr\tf5\tX:\\QUD\n"
            "d6.txt\tK2\ttxt\tf6\tX:\\QUD\n"
            "d7.HOM\t\tHOM\tf7\tX:\\QUD\n");
  // "]]>" would end a CDATA section, so d3 shows that such text survives the XML wrapping. The
  // line feed in d1 shows that data files keep their line ends.
  const std::map<std::string, std::string> data = {
      {"d1.hom", "hom\ndata"}, {"d2.plm", "plm"}, {"d3.rfcx", "rf]]>call"}, {"d4.vcs", "vcs"},
      {"d5.err", "err"},       {"d6.txt", "txt"}, {"d7.HOM", "capitals"},
  };
  for (const auto& [name, text] : data) DataFile(name, text);
  // Written over: the file is replaced, not appended to or kept.
  WriteFile(DriveX() / "QUD/K1/hom/f1.hom", "an older and much longer text");

  const Outcome outcome = RunTask("911");
  EXPECT_TRUE(outcome.result);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(outcome.critical.empty()) << outcome.critical.front();

  const std::map<std::string, std::string> written = {
      {"QUD/K1/hom/f1.hom", "hom\ndata"}, {"QUD/K1/plm/f2.plm", "plm"}, {"QUD/K1/rfcall/f3.rft", "rf]]>call"},
      {"QUD/K1/vcsa/f4.vcs", "vcs"},      {"QUD/K2/hom/f5.err", "err"}, {"QUD/K2/f6.txt", "txt"},
      {"QUD/f7.hom", "capitals"},
  };
  std::vector<std::string> expectedFiles;
  for (const auto& [path, text] : written) {
    expectedFiles.push_back(path);
    EXPECT_EQ(ReadFile(DriveX() / path), text) << path << ": as served, line ends unchanged";
  }
  std::sort(expectedFiles.begin(), expectedFiles.end());
  // Comparing the whole list also catches a leftover scratch file or a file written to a second
  // place.
  EXPECT_EQ(FilesOnDriveX(), expectedFiles);
  // Three roots for the seven lines: keys K1 and K2, and "QUD/" itself for the line without a key.
  for (const char* key : {"QUD/K1/", "QUD/K2/", "QUD/"}) {
    for (const char* folder : {"savdrpts", "hom/savdrpts", "plm/savdrpts", "rfcall/savdrpts", "vcsa/savdrpts"}) {
      EXPECT_TRUE(fs::is_directory(DriveX() / (std::string(key) + folder))) << key << folder;
    }
  }

  EXPECT_EQ(TaskStatuses("91"), (std::vector<std::string>{"Download queued", "Done"}));
  EXPECT_EQ(JobStatuses("91").size(), 1u) << "the job's completion";
  EXPECT_EQ(DownloadRows("911"), std::vector<std::string>{"1"}) << "requested from this machine";

  // Every line's folders are made before the first data file is fetched;
  // lines with one key make and log the same folders again.
  const std::vector<std::string> entries = testing::EntriesWith("Task 911");
  const auto firstDownload = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
    return e.find("*Download Datafile d1.hom. Task 911") != std::string::npos;
  });
  ASSERT_NE(firstDownload, entries.end());
  // The search runs backwards to find the last folder entry.
  const auto lastFolder = std::find_if(entries.rbegin(), entries.rend(), [](const std::string& e) {
    return e.find("*QUD folder created/verified") != std::string::npos;
  });
  // base() points one past the entry found: with the last folder entry at index 9 the left side is
  // 10. The check still holds because the success entries of the folder step stand between the
  // two.
  EXPECT_LT(lastFolder.base() - entries.begin(), firstDownload - entries.begin());
  // Four, because four of the superfile's lines have key K1 and each goes through the whole tree
  // again.
  EXPECT_EQ(testing::EntriesWith("*QUD folder created/verified X:/QUD/K1/hom/savdrpts/. Task 911").size(), 4u);
  // One entry for each of the three steps in CQud::Run.
  EXPECT_EQ(testing::EntriesWith("(Task 911) Step ").size(), 3u);
  EXPECT_EQ(testing::EntriesWith("*Success: Write Datafile X:/QUD/K1/rfcall/f3.rft. Task 911").size(), 1u);
}

// Each case expects one reason, which must show up in both the task's and the job's status, and at
// most one report. All cases share a server and drive X, so the checks after the loop cover what
// all of them left behind.
TEST_F(QudTask, FailuresStopTheTaskWithTheirStatuses) {
  // 921: a drive that does not exist; 931: the second data file is missing;
  // 941: a line of four fields; 951: a key that climbs out of DestPath;
  // 961: no superfile named; 911: a local folder, which the server may not
  // name. Then 921 again without its superfile.
  const fs::path elsewhere = prefix_.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  Superfile("911", "d1.hom\tK\thom\tf1\t" + elsewhere.string() + "\n");
  Superfile("921", "d1.hom\tK\thom\tf1\tQ:\\QUD\n");
  // The third file does exist in the spool folder, so its absence from drive X shows that the task
  // stopped at the second.
  Superfile("931", "d1.hom\tK\thom\tf1\tX:\\R\nnone.plm\tK\tplm\tf2\tX:\\R\nd3.vcs\tK\tvcs\tf3\tX:\\R\n");
  DataFile("d1.hom", "one");
  DataFile("d3.vcs", "three");
  // The first line is valid, so its folders are made before the second, with four fields, fails
  // the superfile.
  Superfile("941", "d1.hom\tK\thom\tf1\tX:\\V\nd1.hom\tK\thom\tX:\\V\n");
  // Taken literally, the second key would turn "X:\H\in" into "X:\H\x", the folder looked for at
  // the end of the test.
  Superfile("951", "d1.hom\tK\thom\tf1\tX:\\H\\in\nd1.hom\t..\\x\thom\tf1\tX:\\H\\in\n");
  const struct {
    const char* task;
    const char* reason;
    const char* report;   // part of the one report, or none
    const char* routine;  // where it was reported
  } cases[] = {
      {"921", "(Unable to save QUD files. See Status Monitor log.)",
       "Task 921: Unable to create QUD folder structure: Invalid drive specified in SuperFile.",
       "Module: CQud\r\nRoutine: CreateFolderStructure"},
      {"931", "(Data file not found in spool area)", "'Empty Spool File'",
       "Module: Global\r\nRoutine: DownloadSpoolFile"},
      {"941", "(Unable to save QUD files. See Status Monitor log.)", "Subscript out of range",
       "Module: CQud\r\nRoutine: SuperFileToMem"},
      {"951", "(Unable to save QUD files. See Status Monitor log.)", "SuperFile line 2:",
       "Module: CQud\r\nRoutine: SuperFileToMem"},
      {"961", "(no superfile)", nullptr, nullptr},
      {"911", "(Unable to save QUD files. See Status Monitor log.)",
       "Task 911: Unable to create QUD folder structure: Invalid drive specified in SuperFile.",
       "Module: CQud\r\nRoutine: CreateFolderStructure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    const Outcome outcome = RunTask(c.task);
    EXPECT_FALSE(outcome.result);
    if (c.report == nullptr) {
      // A task without a superfile name gets a reason but raises nothing, so no report is
      // expected.
      EXPECT_TRUE(outcome.critical.empty()) << outcome.critical.front();
    } else {
      // Exactly one: a routine that gets false from another does not report the same failure
      // again.
      ASSERT_EQ(outcome.critical.size(), 1u);
      EXPECT_NE(outcome.critical[0].find(c.report), std::string::npos) << outcome.critical[0];
      // The report ends with module and routine, which tells at what level the error was caught.
      EXPECT_TRUE(outcome.critical[0].ends_with(c.routine)) << outcome.critical[0];
    }
    const std::string job = std::string(c.task).substr(0, 2);
    EXPECT_EQ(TaskStatuses(job),
              (std::vector<std::string>{"Download queued", std::string("Download failed ") + c.reason}));
    EXPECT_EQ(JobStatuses(job), std::vector<std::string>{std::string("Job Group download failed ") + c.reason});
  }
  // Tasks 941 and 951 begin with a valid line for f1 as well, but write nothing: all lines must be
  // read before the first data file is fetched.
  EXPECT_EQ(FilesOnDriveX(), std::vector<std::string>{"R/K/hom/f1.hom"}) << "931 stops before its third file";
  EXPECT_FALSE(fs::exists(DriveX() / "H" / "x")) << "the climbing key made no folder";
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // The server's type-0 answer for a missing superfile is the same as none.
  fs::remove(Spool() / "qud" / "s921.sup");
  // Second run of 921 on the same server. The earlier statuses are still there, so the next check
  // looks at the last row only.
  EXPECT_FALSE(RunTask("921").result);
  EXPECT_EQ(JobStatuses("92").back(), "Job Group download failed (no superfile)");
  EXPECT_TRUE(DownloadRows("921").empty()) << "a failed task is neither purged nor flagged";
}

// Follows one write error through the three levels: ReplaceFile raises it, WriteDataFile turns it
// into the local error with the path, and DownloadDataFile reports it and sends its reason.
TEST_F(QudTask, ADataFileThatCannotBeWrittenIsLocalErrorFourAndFailsTheTask) {
  DataFile("d1.hom", "one");
  DataFile("d2.hom", "two");
  Superfile("911", "d1.hom\tK\thom\tf1\tX:\\W\nd2.hom\tK\thom\tf2\tX:\\W\n");
  // A folder stands where the first file is to go.
  fs::create_directories(DriveX() / "W/K/hom/f1.hom");
  const Outcome outcome = RunTask("911");
  EXPECT_FALSE(outcome.result);
  // One report although two routines catch the error, because WriteDataFile passes local error 4
  // on without reporting it.
  ASSERT_EQ(outcome.critical.size(), 1u);
  EXPECT_NE(outcome.critical[0].find("Task 911: Cannot write QUD file X:/W/K/hom/f1.hom. Check path and permissions."),
            std::string::npos)
      << outcome.critical[0];
  EXPECT_TRUE(outcome.critical[0].ends_with("Module: CQud\r\nRoutine: DownloadDataFile")) << outcome.critical[0];
  EXPECT_EQ(TaskStatuses("91"), (std::vector<std::string>{"Download queued",
                                                          "Download failed (couldn't save the Data file)"}))
      << "never left queued";
  EXPECT_EQ(JobStatuses("91"), std::vector<std::string>{"Job Group download failed (couldn't save the Data file)"});
  // Only regular files are listed, so the folder standing at f1.hom does not count, but a scratch
  // file left behind would.
  EXPECT_TRUE(FilesOnDriveX().empty()) << "nothing half-written, the second file not fetched";
}

TEST_F(QudTask, EmptyDataFileIsWrittenEmptyAndALastLineWithoutBreakIsRead) {
  DataFile("empty.hom", "");
  DataFile("last.vcs", "last line's file");
  // No line break after the last line: splitting gives two lines and no empty third, and the
  // second must still be read.
  Superfile("941", "empty.hom\tK\thom\tf1\tX:\\E\nlast.vcs\tK\tvcs\tf2\tX:\\E");
  const Outcome outcome = RunTask("941");
  EXPECT_TRUE(outcome.result);
  // Checked apart from the contents, so that a missing file cannot pass for an empty one.
  EXPECT_TRUE(fs::is_regular_file(DriveX() / "E/K/hom/f1.hom"));
  EXPECT_EQ(ReadFile(DriveX() / "E/K/hom/f1.hom"), "");
  EXPECT_EQ(ReadFile(DriveX() / "E/K/vcsa/f2.vcs"), "last line's file");
  EXPECT_EQ(TaskStatuses("94"), (std::vector<std::string>{"Download queued", "Done"}));
}

// The counterpart of task 911, which was requested from this machine and gets a row with code 1.
// Here the file is written and the task ends "Done", but no download row may appear.
TEST_F(QudTask, ARemoteTaskIsNeitherPurgedNorFlagged) {
  DataFile("d1.plm", "x");
  Superfile("921", "d1.plm\tK\tplm\tf1\tX:\\P\n");
  EXPECT_TRUE(RunTask("921").result);
  EXPECT_EQ(ReadFile(DriveX() / "P/K/plm/f1.plm"), "x");
  EXPECT_EQ(TaskStatuses("92").back(), "Done");
  EXPECT_TRUE(DownloadRows("921").empty());
}

// Shows that a shutdown is noticed between two files: the one under way is completed, the next is
// not requested, and the server hears of no failure.
TEST_F(QudTask, ShutdownBetweenDataFilesStopsWithoutAStatus) {
  // The first data file's answer is held back while the test's check, run
  // by the loop that waits for it, sees its request and shuts the engine.
  StartServer({{dataserver::Fault::Delay, 300, "s1.hom"}});
  DataFile("s1.hom", "one");
  DataFile("s2.hom", "two");
  Superfile("911", "s1.hom\tK\thom\tf1\tX:\\S\ns2.hom\tK\thom\tf2\tX:\\S\n");
  // Declared out here because the loop calls it during Run, when the hook that fills it has
  // already returned.
  std::function<void()> check;
  const Outcome outcome = RunTask("911", [&](ITaskType& task, testing::RequestClient&) {
    check = [this, &task, &check] {
      // Until the request for the first file shows up, the check posts itself again and so gets
      // another turn on the same loop.
      if (!testing::RequestsWith(*server_, "s1.hom").empty()) {
        task.Main()->Shutdown(true);
        return;
      }
      runtime::EventLoop::Current().post(check);
    };
    runtime::EventLoop::Current().post(check);
  });
  EXPECT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.critical.empty());
  // The shutdown comes while this file is awaited, yet the file is written: Download looks at
  // Shutdown only before it starts a file.
  EXPECT_EQ(ReadFile(DriveX() / "S/K/hom/f1.hom"), "one");
  EXPECT_FALSE(fs::exists(DriveX() / "S/K/hom/f2.hom"));
  EXPECT_TRUE(testing::RequestsWith(*server_, "s2.hom").empty()) << "the second file is not fetched";
  // Download returns false without calling SendFailure, so the task keeps the status it had before
  // the run.
  EXPECT_EQ(TaskStatuses("91"), std::vector<std::string>{"Download queued"});
  EXPECT_TRUE(JobStatuses("91").empty());
}

TEST_F(QudTask, CancelSendsTheQueuedStatusWord) {
  // RunTask is not used here, so nothing else would start the server.
  StartServer();
  testing::WithRequestClient(server_->Port(), "/tmp/d", [&](testing::RequestClient& client) {
    // Made directly instead of by its ProgID, and without a Main: this test calls only Init and
    // Cancel, not Run.
    CQud task;
    task.Key("911");
    task.JobId("91");
    // Differs from the server's "Pending", so the check after Init shows that the word came from
    // the server and not from here.
    task.OrigStatusWord("Done");
    task.Connection(client.connection);
    ASSERT_TRUE(task.Init(client.connection));
    EXPECT_EQ(task.Task()->StatusWord(), "Pending") << "Init read the current word";
    task.Cancel();
  });
  EXPECT_EQ(TaskStatuses("91"), (std::vector<std::string>{"Download queued", "Download Cancelled"}));
  EXPECT_EQ(testing::ServerRows(*server_, "SELECT STATUS_CODE FROM TASK_STATUS WHERE STATUS_MESSAGE = "
                                          "'Download Cancelled'"),
            std::vector<std::string>{"4"});
}

// DataFilePath is static and only builds a string, so this needs no server, spool folder or drive.
TEST(QudPaths, PrefixChoosesFolderAndExtension) {
  // The capital cases show the two lookups differing: "HOM" and "Rfc" find their extension but no
  // folder. "plmx" and "errlog" show the cut to three characters, "ab" an unknown prefix with an
  // empty key, and the empty extension leaves the bare "f.".
  const struct {
    const char* extension;
    const char* key;
    const char* path;
  } cases[] = {
      {"hom", "K", "X:/Q/K/hom/f.hom"},   {"plmx", "K", "X:/Q/K/plm/f.plm"}, {"rfcx", "K", "X:/Q/K/rfcall/f.rft"},
      {"vcs", "K", "X:/Q/K/vcsa/f.vcs"},  {"errlog", "K", "X:/Q/K/hom/f.err"}, {"txt", "K", "X:/Q/K/f.txt"},
      {"HOM", "K", "X:/Q/K/f.hom"},       {"Rfc", "K", "X:/Q/K/f.rft"},       {"ab", "", "X:/Q/f.ab"},
      {"", "K", "X:/Q/K/f."},
  };
  for (const auto& c : cases) {
    CQudSuperFile record;
    record.FileExtension(c.extension);
    record.EcpKey(c.key);
    record.DestFilename("f");
    record.DestPath("X:\\Q");
    // The expected paths have forward slashes although DestPath is given with a backslash, as Join
    // puts each part through FixPath.
    EXPECT_EQ(CQud::DataFilePath(record), c.path) << c.extension;
  }
}

}  // namespace
}  // namespace webfetchwork
