// The configuration task type against the stand-in over loopback: its
// superfile, steering, data and map files in a spool folder of the test's
// own, the statuses it writes, the files it saves, and the outputs that need
// no workbook (map statuses, raw data). The workbook output is in
// cconfig_output_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;
using Rows = std::vector<std::string>;

// What a run of one configuration task left.
struct Outcome {
  // What Run returned; it is true for a finished task and false after a failed download or a
  // shutdown.
  bool result = false;
  // Shared, so that the children and steering files can still be read once the request client of
  // the run is gone.
  std::shared_ptr<CConfig> task;
  // File names in the order they were shown; raw output is seen here, and an empty list means
  // nothing was put out.
  std::vector<std::string> displayed;
  size_t criticalEvents = 0;
};

// Each test gets a fixture of its own, with new folders and a new server. Within one test the
// status rows add up over the runs, so a test that runs several tasks compares only the end of the
// list.
class ConfigTask : public ::testing::Test {
protected:
  // The folders come first, since the server is given the spool folder as its root and the runs
  // save into the destination. Creating a folder that is already there does no harm.
  ConfigTask() {
    fs::create_directories(spool_ / "cfg");
    fs::create_directories(dest_);
    fs::create_directories(testing::DesktopLog().parent_path());
    server_ = std::make_unique<dataserver::testing::TestServer>(Options());
  }

  // Built anew at each call, so a test can add faults to its copy and start a second server over
  // the same spool folder and fixture script.
  dataserver::ServerOptions Options() const {
    dataserver::ServerOptions options = testing::TaskServerOptions();
    options.scripts.push_back(testing::FixtureFolder() / "config_fixture.sql");
    options.spool = spool_;
    return options;
  }

  // The name is relative to cfg, while the server's spool is the folder above. Superfiles and
  // steering files must therefore write "cfg/" before a name that is passed here without it.
  void Spool(const std::string& name, const std::string& text) { WriteFile(spool_ / "cfg" / name, text); }

  // Task 4711's superfile of three lines, each steering file naming a data
  // file and an NA file.
  void ThreeInstances() {
    // Five fields parted by tabs, of which the third is the task id, the fourth the instance
    // number and the fifth the steering file in the spool area.
    Spool("super4711.txt",
          "steer1\tENT\t4711\t1\tcfg/s1.txt\nsteer2\tENT\t4711\t2\tcfg/s2.txt\nsteer3\tENT\t4711\t3\tcfg/s3.txt\n");
    for (const char* n : {"1", "2", "3"}) {
      // One name and value per line. CRSDataFile has an empty value and so costs no download,
      // which leaves two files for each instance, six for the whole task.
      Spool(std::string("s") + n + ".txt", std::string("PFDataFileName\tcfg/a") + n + ".dat\nCRSDataFile\t\nNA_file1\tcfg/b" +
                                               n + ".dat\nNA_numfiles\t1\nNA_lab1\tNorth\nCRSaveSheetFile\tReport" + n +
                                               "\n");
      // These lines end in LF alone, so a test can see that the saved copy has CR LF.
      Spool(std::string("a") + n + ".dat", std::string("Cell\tCalls\nC") + n + "\t10\n");
      Spool(std::string("b") + n + ".dat", std::string("Site\tDrops\nS") + n + "\t2\n");
    }
  }

  // Runs the queued parent of `taskId` as the engine's tick does.
  Outcome RunTask(const std::string& taskId, EOutputType output, bool lastInJob = true, bool emailed = true,
                  const std::function<void(CConfig&, testing::RequestClient&)>& before = nullptr) {
    // Filled inside the callback, as the client is at hand only there; what the tests need of it
    // is copied out before the callback ends.
    Outcome outcome;
    testing::WithRequestClient(server_->Port(), dest_.string() + "/", [&](testing::RequestClient& client) {
      // As in the engine's tick: the queue timer waits meanwhile.
      client.downloader->Main()->StopTimer();
      auto task = std::make_shared<CConfig>();
      task->Key(taskId);
      task->JobId("47");
      task->OrigStatusWord("Active");
      task->OutputType(output);
      task->Connection(client.connection);
      task->Main(client.downloader->Main());
      task->IsLastTaskInJob(lastInJob);
      task->IsJobEmailed(emailed);
      // Called last before Run, so the hook finds the connection and Main set and can change any
      // property given above.
      if (before) before(*task, client);
      outcome.result = task->Run();
      outcome.task = task;
      outcome.displayed = client.displayed;
      outcome.criticalEvents = client.critical.size();
    });
    return outcome;
  }

  // The statuses written for job 47, task id or "NULL" and the message.
  Rows Statuses() {
    // A message for the whole job has no task id; NVL makes it readable as "NULL", so the tests
    // can tell it from the same message for a task.
    return testing::ServerRows(
        *server_, "SELECT NVL(TASK_ID, 'NULL') || '|' || STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 47");
  }

  // Must stay ahead of the two paths, whose initialisers use it. Members go in reverse order, so
  // the server is stopped before the folders' prefix is released.
  runtime::testing::TempPrefix prefix_;
  fs::path spool_ = prefix_.Path() / "spool";
  fs::path dest_ = prefix_.Path() / "dest";
  // A pointer, as the server can start only after the constructor has made the folders, and as a
  // test may put another server in its place.
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// Covers the whole good path: superfile lines become keyed entries, each entry a steering file
// with its downloads, and each steering file a child task.
TEST_F(ConfigTask, ThreeSteeringFilesGiveThreeChildren) {
  ThreeInstances();
  const Outcome outcome = RunTask("4711", EOutputType::Log);
  ASSERT_TRUE(outcome.result);
  const CConfig& parent = *outcome.task;
  Rows superKeys;
  // The collection counts from 1, unlike the vector of steering files used below.
  for (int32_t i = 1; i <= parent.SuperFiles().Count(); ++i) {
    superKeys.push_back(std::to_string((*parent.SuperFiles().Item(i))->InstanceID()));
  }
  EXPECT_EQ(superKeys, (Rows{"1", "2", "3"}));
  // The key is the task id, a dash and the instance number.
  EXPECT_TRUE(parent.SuperFiles().Exists("4711-3"));
  EXPECT_EQ(parent.m_TotalTasks, 3);
  // Run has made the children but counted none of them as done.
  EXPECT_EQ(parent.m_DoneTasks, 0);
  Rows children;
  for (const auto& child : parent.Children()) {
    children.push_back(child->Key() + "|" + child->ParentKey() + "|" + std::to_string(child->IsLastTaskInJob()) +
                       std::to_string(child->IsJobEmailed()) + "|" + child->SteeringFile()->CRSaveSheetFile());
  }
  // The parent had both flags set, yet only the last child carries them; the first two show 00, so
  // the end of the job is tied to one child.
  EXPECT_EQ(children, (Rows{"4711-1|4711|00|Report1", "4711-2|4711|00|Report2", "4711-3|4711|11|Report3"}));

  // Data files in download order, with CR LF ends, named after the report.
  const CSteeringFile& second = *parent.SteeringFiles()[1];
  // The saved files take the task's report name, not the Report1 to Report3 of the steering files.
  // One counter runs through all instances: the first file has no number, and the second
  // instance's data file, third in the run, gets _2.
  const std::string base = dest_.string() + "/Cell config";
  EXPECT_EQ(parent.SteeringFiles()[0]->PFDataFilename(), base + ".tmp");
  EXPECT_EQ(parent.SteeringFiles()[0]->NA_file1(), base + "_1.tmp");
  EXPECT_EQ(second.PFDataFilename(), base + "_2.tmp");
  EXPECT_EQ(second.CRSDataFile(), "");
  EXPECT_EQ(second.NA_file1(), base + "_3.tmp");
  EXPECT_EQ(second.TaskId(), "4711");
  EXPECT_EQ(ReadFile(base + "_3.tmp"), "Site\tDrops\r\nS2\t2\r\n");

  // One queued row, then three instances times two files make six completed rows, then a single
  // Done for the parent.
  Rows expected = {"4711|Download queued"};
  for (int i = 0; i < 6; ++i) expected.push_back("4711|Download complete");
  expected.push_back("4711|Done");
  EXPECT_EQ(Statuses(), expected);
  EXPECT_EQ(outcome.criticalEvents, 0u);
}

TEST_F(ConfigTask, InstanceNumbersAreRoundedHalfToEven) {
  // Both numbers lie midway: 2.5 goes down to the even 2 and 3.5 up to the even 4. Rounding halves
  // up would give 3 and 4 instead. The first line ends in CR LF, the second in nothing.
  Spool("super4711.txt", "s\te\t4711\t2.5\tcfg/s.txt\r\ns\te\t4711\t3.5\tcfg/s.txt");
  Spool("s.txt", "CRPrint\tN\n");
  const Outcome outcome = RunTask("4711", EOutputType::Log);
  ASSERT_TRUE(outcome.result);
  Rows keys;
  for (const auto& child : outcome.task->Children()) keys.push_back(child->Key());
  EXPECT_EQ(keys, (Rows{"4711-2", "4711-4"})) << "the last line has no LF and is read; its CR is no part of it";
}

TEST_F(ConfigTask, SuperfilesAndSteeringFilesThatFailTellTaskAndJob) {
  // Each reason must end both the task's message and the job's. 2147483648 is one more than a
  // signed 32-bit number holds. A file with just a CR is not empty but yields no lines, so its
  // reason differs from that of the empty file.
  const struct {
    const char* name;
    const char* super;
    const char* reason;
  } cases[] = {
      {"not a number", "s\te\t4711\tx\tcfg/s.txt\n", "(superfile couldn't save)"},
      {"a repeated instance", "s\te\t4711\t1\tcfg/s.txt\ns\te\t4711\t1\tcfg/s.txt\n", "(superfile couldn't save)"},
      {"too few fields", "s\te\t4711\t1\n", "(superfile couldn't save)"},
      {"beyond 32 bits", "s\te\t4711\t2147483648\tcfg/s.txt\n", "(superfile couldn't save)"},
      {"an empty file", "", "(no superfile)"},
      {"no lines", "\r", "(Superfile: No data)"},
      {"a steering file not in the spool area", "s\te\t4711\t1\tcfg/none.txt\ns\te\t4711\t2\tcfg/s.txt\n",
       "(steering file not found in spool area)"},
      {"no steering file name", "s\te\t4711\t1\t\n", "(missing steering filename)"},
      {"a bad steering file", "s\te\t4711\t1\tcfg/bad.txt\n", "(couldn't save the steering file)"},
  };
  Spool("s.txt", "CRPrint\tN\n");
  // A name without a tab and a value, which makes the steering file unfit to be saved.
  Spool("bad.txt", "CRPrint\n");
  for (const auto& c : cases) {
    Spool("super4711.txt", c.super);
    // The cases share one server, so the rows already there are counted first and cut off before
    // comparing.
    const size_t before = Statuses().size();
    const Outcome outcome = RunTask("4711", EOutputType::Log);
    EXPECT_FALSE(outcome.result) << c.name;
    // No child is left even where a line is good, as with the first of two repeated instances or
    // the good steering file after a missing one.
    EXPECT_EQ(outcome.task->Children().Count(), 0) << c.name;
    const Rows all = Statuses();
    EXPECT_EQ(Rows(all.begin() + static_cast<long>(before), all.end()),
              (Rows{"4711|Download queued", std::string("4711|Download failed ") + c.reason,
                    std::string("NULL|Job Group download failed ") + c.reason}))
        << c.name;
  }
}

// Nothing is spooled for this task, and the rows are the same as for an empty superfile.
TEST_F(ConfigTask, ATaskWithoutSuperfile) {
  const Outcome outcome = RunTask("4715", EOutputType::Log);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(Statuses(), (Rows{"4715|Download queued", "4715|Download failed (no superfile)",
                              "NULL|Job Group download failed (no superfile)"}));
}

TEST_F(ConfigTask, AFailedDataFileStopsTheTaskWithoutAJobMessage) {
  ThreeInstances();
  // Replaces the second steering file: its first data file exists and its second does not, so the
  // failure comes after one instance has fully succeeded.
  Spool("s2.txt", "PFDataFileName\tcfg/a2.dat\nNA_file1\tcfg/missing.dat\n");
  bool outputCalled = false;
  // Raw output, because each file shown would then appear in the displayed list.
  const Outcome outcome = RunTask("4711", EOutputType::Raw);
  outputCalled = !outcome.displayed.empty();
  EXPECT_FALSE(outcome.result);
  EXPECT_FALSE(outputCalled) << "not even the first child's report";
  // The first instance became a child before the second failed; the failing one was not added.
  EXPECT_EQ(outcome.task->Children().Count(), 1);
  const Rows statuses = Statuses();
  ASSERT_FALSE(statuses.empty());
  // The task's own row is the last, so no "NULL" row for the job follows it, unlike the superfile
  // and steering file failures.
  EXPECT_EQ(statuses.back(), "4711|Download failed (no spoolfile)");
  for (const auto& status : statuses) EXPECT_NE(status, "4711|Done");
}

TEST_F(ConfigTask, AFailedStatusWordSendsNoDownloadComplete) {
  Spool("super4713.txt", "s\te\t4713\t1\tcfg/s.txt\n");
  Spool("s.txt", "PFDataFileName\tcfg/a.dat\n");
  Spool("a.dat", "x\n");
  const Outcome outcome = RunTask("4713", EOutputType::Log);
  ASSERT_TRUE(outcome.result);
  // Only the completed row is left out: the run succeeds, and the data file is fetched and saved
  // as the next checks show.
  EXPECT_EQ(Statuses(), (Rows{"4713|Download queued", "4713|Done"}));
  EXPECT_EQ(outcome.task->SteeringFiles()[0]->PFDataFilename(), dest_.string() + "/Scenario.tmp");
  EXPECT_EQ(ReadFile(dest_ / "Scenario.tmp"), "x\r\n");
}

TEST_F(ConfigTask, AShutdownDuringTheSecondSteeringFileStopsTheTask) {
  ThreeInstances();
  // The second steering file comes late, and the loop runs meanwhile.
  dataserver::ServerOptions options = Options();
  options.faults = {{dataserver::Fault::Delay, 200, "cfg/s2.txt"}};
  // The spool files written above stay in use, as the new server is given the same folder. The
  // status rows and requests checked below are the new server's own.
  server_ = std::make_unique<dataserver::testing::TestServer>(options);
  // Checked on every pass of the loop while the task waits for answers.
  std::function<void()> check;
  // The check posts itself again until the request for the second steering file is seen, then
  // shuts down once and stops posting. It refers to the variable outside, which must outlive the
  // run.
  const Outcome outcome = RunTask("4711", EOutputType::Log, true, true, [&](CConfig& task, testing::RequestClient&) {
    check = [&] {
      if (!testing::RequestsWith(*server_, "cfg/s2.txt").empty()) {
        task.Main()->Shutdown(true);
        return;
      }
      runtime::EventLoop::Current().post(check);
    };
    runtime::EventLoop::Current().post(check);
  });
  EXPECT_FALSE(outcome.result);
  // The first file and the one being waited for are both in the list; the third was not even
  // requested.
  EXPECT_EQ(outcome.task->SteeringFiles().size(), 2u);
  EXPECT_TRUE(testing::RequestsWith(*server_, "cfg/s3.txt").empty());
  // A shutdown is not told as a failure: neither a failed nor a Done row follows the queued one.
  EXPECT_EQ(Statuses(), (Rows{"4711|Download queued"}));
}

TEST_F(ConfigTask, MapFilesAreNamedByTheSaveNameInTheSaveFolder) {
  // The server names the folder by its drive, and the test needs the local folder that stands for
  // it, to create it and read the results.
  const fs::path maps = runtime::LocalPath("D:\\maps");
  fs::create_directories(maps);
  Spool("super4712.txt", "s\tm\t4712\t1\tcfg/m.txt\n");
  // The third map field is left empty: skipped, the others fetched.
  std::string steering = "CRSaveSheetDir\tD:\\maps\nCRSaveSheetFile\tCells\nCRPrint\tN\nCRScreen\tN\n";
  for (int n = 1; n <= 6; ++n) {
    if (n == 3) continue;
    steering += "NA_file" + std::to_string(n) + "\tcfg/m" + std::to_string(n) + "\n";
    Spool("m" + std::to_string(n), "map " + std::to_string(n) + "\n");
  }
  Spool("m.txt", steering);
  const Outcome outcome = RunTask("4712", EOutputType::Excel);
  ASSERT_TRUE(outcome.result);
  // The ending depends on the field's number, not on how many files were fetched: with the third
  // field empty, the fourth is still Cells1.mid and does not move up to Cells1.mif.
  const Rows names = {"Cells0.mif", "Cells0.mid", "", "Cells1.mid", "Cells.lgd", "Cells.msg"};
  const CSteeringFile& record = *outcome.task->SteeringFiles()[0];
  for (int n = 1; n <= 6; ++n) {
    const std::string& name = names[static_cast<size_t>(n - 1)];
    // The record holds the drive form of the path with forward slashes, not the local path from
    // which the file is read.
    EXPECT_EQ(record.GetNVP("NA_file" + std::to_string(n)), name.empty() ? "" : "D:/maps/" + name);
    if (!name.empty()) {
      EXPECT_EQ(ReadFile(maps / name), "map " + std::to_string(n) + "\r\n") << name;
    }
  }
  EXPECT_FALSE(fs::exists(maps / "Cells1.mif"));
  // Five fetched files give five completed rows; after the message on the map reports, Done is
  // written twice here.
  Rows expected = {"4712|Download queued"};
  for (int i = 0; i < 5; ++i) expected.push_back("4712|Download complete");
  for (const char* last : {"4712|Map reports downloaded", "4712|Done", "4712|Done"}) expected.push_back(last);
  EXPECT_EQ(Statuses(), expected);
}

TEST_F(ConfigTask, MapFilesWithoutSaveFolderOrNameGoToTheDestination) {
  Spool("super4712.txt", "s\tm\t4712\t1\tcfg/m.txt\n");
  // The folder on the drive is never created and no save name is given, so both have to be
  // replaced.
  Spool("m.txt", "CRSaveSheetDir\tD:\\nowhere\nNA_file1\tcfg/m1\nNA_file6\tcfg/m6\nCRPrint\tY\nCRScreen\tN\n");
  Spool("m1", "one\n");
  Spool("m6", "six\n");
  const Outcome outcome = RunTask("4712", EOutputType::Excel);
  ASSERT_TRUE(outcome.result);
  const CSteeringFile& record = *outcome.task->SteeringFiles()[0];
  // The missing save name is filled into the record, and the map endings are then added to it.
  EXPECT_EQ(record.CRSaveSheetFile(), "Cell map");
  EXPECT_EQ(record.NA_file1(), dest_.string() + "/Cell map0.mif");
  EXPECT_EQ(record.NA_file6(), dest_.string() + "/Cell map.msg");
  EXPECT_EQ(ReadFile(dest_ / "Cell map.msg"), "six\r\n");
  // The invalid folder does not fail the task; it changes the closing message, and a single Done
  // follows.
  EXPECT_EQ(Statuses(), (Rows{"4712|Download queued", "4712|Download complete", "4712|Download complete",
                              "4712|Output destination invalid. Map reports saved to file.", "4712|Done"}));

  // The server names folders on the drives only: a local folder, even an
  // existing one, is refused and the maps go to the destination as well.
  const fs::path elsewhere = prefix_.Path() / "elsewhere";
  const fs::path maps = runtime::LocalPath("D:\\maps");
  fs::create_directories(elsewhere);
  fs::create_directories(maps);
  // The second path is the local form of a folder that would be accepted as D:\maps, so it is the
  // way of naming it that gets it refused.
  for (const fs::path& local : {elsewhere, maps}) {
    SCOPED_TRACE(local);
    Spool("m.txt", "CRSaveSheetDir\t" + local.string() + "\nNA_file6\tcfg/m6\nCRPrint\tY\nCRScreen\tN\n");
    const Outcome again = RunTask("4712", EOutputType::Excel);
    ASSERT_TRUE(again.result);
    // Only the folder is compared, and the file is read by whatever name the record gives.
    const std::string saved = again.task->SteeringFiles()[0]->NA_file6();
    EXPECT_EQ(fs::path(saved).parent_path(), dest_) << saved;
    EXPECT_EQ(ReadFile(saved), "six\r\n");
    EXPECT_EQ(Statuses().back(), "4712|Done");
  }
  // Neither folder may have received a file, which the check on the saved path alone would not
  // prove.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_empty(maps));
}

TEST_F(ConfigTask, RawOutputShowsTheFilesAndLeavesTheServerAlone) {
  Spool("super4712.txt", "s\tm\t4712\t1\tcfg/m.txt\n");
  // The data file named here and NA_file8 below are not spooled at all; the run still succeeds
  // because a map task fetches only the first six NA files.
  std::string steering = "PFDataFileName\tcfg/server.dat\nCRSaveSheetFile\tCells\n";
  for (int n = 1; n <= 6; ++n) {
    steering += "NA_file" + std::to_string(n) + "\tcfg/m" + std::to_string(n) + "\n";
    Spool("m" + std::to_string(n), "map\n");
  }
  Spool("m.txt", steering + "NA_file8\tcfg/other.dat\n");
  const Outcome outcome = RunTask("4712", EOutputType::Raw);
  ASSERT_TRUE(outcome.result);
  const std::string base = dest_.string() + "/Cells";
  // Shown in field order, the data file before the NA files: fetched ones by their saved path, the
  // others by the name in the steering file.
  EXPECT_EQ(outcome.displayed, (Rows{"cfg/server.dat", base + "0.mif", base + "0.mid", base + "1.mif", base + "1.mid",
                                     base + ".lgd", base + ".msg", "cfg/other.dat"}))
      << "fields a map task does not fetch keep their server names";
  EXPECT_TRUE(outcome.task->RawDataViewed());
  const Rows statuses = Statuses();
  ASSERT_GE(statuses.size(), 2u);
  // Raw output ends with one row for the task and one for the job, in place of Done.
  EXPECT_EQ(Rows(statuses.end() - 2, statuses.end()),
            (Rows{"4712|Download raw data", "NULL|Job Group download raw data"}));
  EXPECT_EQ(testing::EntriesWith("*Note: No cleanup on View Raw Data. Task 4712").size(), 1u);
}

// Cancel is called on a task that was never run, with just a key, a job, a status word and a
// connection. The row reads "Download Cancelled" although the task's own status word was
// "Pending".
TEST_F(ConfigTask, CancelTellsTheFactorysStatusWord) {
  testing::WithRequestClient(server_->Port(), dest_.string(), [&](testing::RequestClient& client) {
    CConfig task;
    task.Key("4711");
    task.JobId("47");
    task.OrigStatusWord("Pending");
    task.Connection(client.connection);
    task.Cancel();
  });
  EXPECT_EQ(Statuses(), (Rows{"4711|Download Cancelled"}));
  EXPECT_EQ(testing::ServerRows(*server_, "SELECT STATUS_CODE FROM TASK_STATUS WHERE TASK_ID = 4711"), (Rows{"1"}));
}

}  // namespace
}  // namespace webfetchwork
