// The engine's journal of open runs end to end, in real time and a private
// prefix: what one engine kept, or a run its death left open, reaches the
// stand-in's rows only while they still show what that engine saw; a journal
// the engine cannot read holds up neither a login nor a download.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace fetchwork {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ChildOutput;
using testing::FetchworkCommands;
using testing::GoneWithin;
using testing::kCommandDeadline;
using testing::kProgramEnds;
using testing::Lines;
using testing::ScopedEnv;

fs::path Journal() { return runtime::Prefix() / "webfetchwork-open-runs.json"; }
// Where a save writes the journal before it takes the journal's name.
fs::path Staging() { return Journal().string() + ".new"; }

size_t Count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// The status log `fetchwork setup` names in its output.
fs::path StatusLog(const std::string& setupOutput) {
  std::smatch match;
  if (!std::regex_search(setupOutput, match, std::regex("Status log: ([^\n]*)\n"))) return {};
  return match[1].str();
}

// The messages written after the last `last` (all of them without one).
std::vector<std::string> After(const std::vector<std::string>& messages, const std::string& last) {
  const auto at = std::find(messages.rbegin(), messages.rend(), last);
  return {at.base(), messages.end()};
}

// Every "Download failed" the stand-in takes is applied, its answer cut.
class JournalLostAnswer : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "close-mid-frame@Download failed"};
    FetchworkCommands::SetUp();
  }
};

TEST_F(JournalLostAnswer, AFailureKeptForALostAnswerIsNotWrittenOverTheTasksLaterDone) {
  {
    // The engine writes the run's failure itself.
    const ScopedEnv failing("NERIMO_FIXTURE_FAILS", "102");
    EXPECT_EQ(Run({"download", "--task", "102"}).exitCode, 1);
    ASSERT_TRUE(GoneWithin(runtime::ipc::SocketPath("webfetchwork"), kProgramEnds));
  }
  // The next command's engine runs the task as it should, to "Done".
  const ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  const ChildOutput again = Run({"download", "--task", "102"});
  EXPECT_EQ(again.exitCode, 0) << again.err;

  // A later login (the query's) writes nothing after the "Done".
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 102 ORDER BY ROWID");
  ASSERT_NE(std::find(statuses.begin(), statuses.end(), "Done"), statuses.end());
  EXPECT_EQ(After(statuses, "Done"), std::vector<std::string>{});
  EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                          [](const std::string& message) { return message.starts_with("Download failed"); }),
            1)
      << "written once, by the run that failed";
  EXPECT_FALSE(fs::exists(Journal()));
}

// The same, and job 7's one task is of a report type no task type here
// delivers: its refusal is the task's own, written as its failure.
class JournalLostAnswerUnknownType : public JournalLostAnswer {
protected:
  void SetUp() override {
    const fs::path fixture = prefix_.Path() / "unknown_type.sql";
    runtime::testing::WriteFile(fixture, "UPDATE RG_TASKLIST SET REPORT_TYPE = 'PIE CHART' WHERE ID = 108;\n");
    standInExtra_ = {"--fault", "close-mid-frame@Download failed", "--fixture", fixture.string()};
    FetchworkCommands::SetUp();
  }
};

TEST_F(JournalLostAnswerUnknownType, ARefusedTasksFailureIsNotWrittenOverAnotherDesktopsLaterDone) {
  // Refused, its failure's answer lost: read back, the server shows it, and
  // nothing is kept to write again.
  EXPECT_EQ(Run({"download", "--job", "7"}).exitCode, 1);
  EXPECT_FALSE(fs::exists(Journal()));
  // Another desktop, whose engine delivers the type, ends the task "Done".
  const ChildOutput other =
      Child("dataserver_client", {"--port", port_, "--user", "demo", "--password", "demo", "--sql",
                                  "BEGIN status.update_status(7, 108, 4, 'Done'); END;"})
          .Finish(kCommandDeadline);
  ASSERT_EQ(other.exitCode, 0) << other.err;

  // Back at the first desktop, a plain command (the query) logs in.
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 108 ORDER BY ROWID");
  ASSERT_NE(std::find(statuses.begin(), statuses.end(), "Done"), statuses.end());
  EXPECT_EQ(After(statuses, "Done"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Journal()));
}

class JournalTwoDesktops : public FetchworkCommands {
protected:
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

TEST_F(JournalTwoDesktops, ARunADeadEngineLeftIsNotWrittenFailedOverAnotherDesktopsLaterRun) {
  {
    // The first desktop's run holds, as a report macro would, and its
    // engine is killed meanwhile.
    const ScopedEnv holds("NERIMO_FIXTURE_HOLDS", "101:8000");
    Child download("fetchwork", {"download", "--task", "101"});
    ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
    ASSERT_TRUE(testing::KillEngine());
    EXPECT_EQ(download.Finish(kCommandDeadline).exitCode, 3);
  }
  ASSERT_TRUE(fs::exists(Journal()));
  // A second desktop of the same user downloads the task; its engine ends
  // while the first desktop goes on.
  const runtime::testing::TempPrefix second;
  ASSERT_EQ(Run({"profile", "add", "demo", "--host", "127.0.0.1", "--port", port_, "--user", "demo", "--current"},
                "demo\n")
                .exitCode,
            0);
  const ChildOutput done = Run({"download", "--task", "101"});
  EXPECT_EQ(done.exitCode, 0) << done.err;
  const fs::path secondEngine = runtime::ipc::SocketPath("webfetchwork");
  ::setenv("NERIMO_PREFIX", prefix_.Path().c_str(), 1);

  // Back at the first desktop, a plain command (the query) logs in.
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 101 ORDER BY ROWID");
  ASSERT_NE(std::find(statuses.begin(), statuses.end(), "Done"), statuses.end());
  EXPECT_EQ(After(statuses, "Done"), std::vector<std::string>{});
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 1 AND TASK_ID IS NULL ORDER BY ROWID");
  EXPECT_EQ(std::count_if(jobLines.begin(), jobLines.end(),
                          [](const std::string& line) { return line.starts_with("Job Group download failed"); }),
            0);
  EXPECT_FALSE(fs::exists(Journal()));
  EXPECT_TRUE(GoneWithin(secondEngine, kProgramEnds));
}

// The stand-in's data in a file of its own, so that it can be killed and
// come back with it.
class JournalStandInOnFile : public FetchworkCommands {
protected:
  // The stand-in with `faults`, on a new port.
  void StartStandIn(const std::vector<std::string>& faults) {
    fs::create_directories(db_.parent_path());
    standInExtra_ = {"--db", db_.string()};
    standInExtra_.insert(standInExtra_.end(), faults.begin(), faults.end());
    FetchworkCommands::SetUp();
  }
  // Back on its port, without faults.
  void RestartStandIn() {
    standIn_ = std::make_unique<Child>("dataserver", std::vector<std::string>{"--port", port_, "--db", db_.string()});
    ASSERT_TRUE(standIn_->WaitForOutput("\n", std::chrono::seconds(20))) << standIn_->Output().err;
  }

  bool DatabaseShows(const std::string& sql, std::chrono::milliseconds limit) {
    return testing::DatabaseShows(db_, sql, limit);
  }

  fs::path db_ = prefix_.Path() / "standin" / "standin.db";
};

// The engine's own task types and report macros. The macro's own status
// write, after its save, is applied and its answer held.
class JournalMacroStatus : public JournalStandInOnFile {
protected:
  void SetUp() override {
    StartStandIn({"--fault", "delay=600000@Excel report saved"});
    ASSERT_EQ(Run({"setup"}).exitCode, 0);
  }

  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
};

TEST_F(JournalMacroStatus, ARunWhoseServerIsLostAfterItsMacrosStatusIsWrittenDoneOnceTheServerIsBack) {
  Child download("fetchwork", {"download", "--task", "108"});
  ASSERT_TRUE(DatabaseShows("SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 108 AND STATUS_MESSAGE = "
                            "'Excel report saved: Drop rates.xlsx'",
                            kCommandDeadline))
      << download.Output().err;
  // The server dies holding the answer: the workbook is saved, the run is
  // done, and its "Done" waits for the server.
  standIn_.reset();
  const ChildOutput done = download.Finish(kCommandDeadline);
  EXPECT_EQ(done.exitCode, 0) << "the task is done: " << done.out << done.err;
  ASSERT_GE(Lines(done.out).size(), 2u) << done.out << done.err;
  EXPECT_TRUE(Lines(done.out)[1].starts_with("Task 108 done: ")) << done.out;

  RestartStandIn();
  // Any command's login writes what the run left: the row shows the macro's
  // status, which the run counts as its own.
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 108 ORDER BY ROWID");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], "Excel report saved: Drop rates.xlsx");
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_FALSE(fs::exists(Journal()));
}

// A run the fixture's task type holds as a report macro would, after its
// first status, killed with its engine.
class JournalKilledRun : public JournalStandInOnFile {
protected:
  // Task 101's download, its engine killed once the server shows the run's
  // first status: the command's end.
  ChildOutput RunKilledWithItsEngine() {
    Child download("fetchwork", {"download", "--task", "101"});
    EXPECT_TRUE(DatabaseShows("SELECT 1 FROM RG_TASKLIST WHERE ID = 101 AND STATUS_MESSAGE = 'Download queued'",
                              kCommandDeadline))
        << download.Output().err;
    EXPECT_TRUE(testing::KillEngine());
    return download.Finish(kCommandDeadline);
  }

  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
  ScopedEnv holds_{"NERIMO_FIXTURE_HOLDS", "101:8000"};
};

// The journal is written under a name of its own before it takes the
// journal's: what stands there must neither hold up a save for good nor go
// untold. Logging on, as an installer leaves it.
class JournalStaging : public JournalKilledRun {
protected:
  void SetUp() override {
    StartStandIn({});
    const ChildOutput setup = Run({"setup"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    log_ = StatusLog(setup.out);
    ASSERT_FALSE(log_.empty()) << setup.out;
  }
  // The status log, once the programs have ended and their records are all in.
  std::string Logged() {
    TearDown();
    EXPECT_TRUE(GoneWithin(runtime::ipc::SocketPath("noteledger"), kProgramEnds));
    return runtime::testing::ReadFile(log_);
  }

  fs::path log_;
};

TEST_F(JournalStaging, WhatStandsInItsWayGoesAsideAndARunTheEnginesDeathLeftIsWrittenBack) {
  const struct {
    const char* kind;
    std::function<void()> make;
    fs::file_type type;
  } cases[] = {
      // Never opened to be written: a FIFO would take the journal and lose it.
      {"FIFO", [] { ASSERT_EQ(::mkfifo(Staging().c_str(), 0600), 0); }, fs::file_type::fifo},
      {"folder", [] { fs::create_directories(Staging() / "inside"); }, fs::file_type::directory},
  };
  const std::string endedRun = "Download failed (the engine ended during the run)";
  size_t ended = 0;
  for (const auto& c : cases) {
    c.make();
    EXPECT_EQ(RunKilledWithItsEngine().exitCode, 3) << c.kind;
    // The next command's login writes the run's end.
    EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 101"), std::vector<std::string>{endedRun})
        << c.kind;
    ++ended;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE TASK_ID = 101 AND STATUS_MESSAGE = '" + endedRun + "'"),
              std::vector<std::string>{std::to_string(ended)})
        << c.kind;
  }
  std::set<fs::file_type> asideTypes;
  for (const auto& file : fs::directory_iterator(prefix_.Path())) {
    if (file.path().filename().string().starts_with(Staging().filename().string() + ".bad-")) {
      asideTypes.insert(file.symlink_status().type());
    }
  }
  EXPECT_EQ(asideTypes, (std::set<fs::file_type>{fs::file_type::fifo, fs::file_type::directory}));
  const std::string text = Logged();
  EXPECT_EQ(Count(text, "*Note: the staging file of the journal of open runs " + Staging().string() +
                            " is not a plain file; moved aside to " + Staging().string() + ".bad-"),
            2u)
      << text;
  EXPECT_EQ(Count(text, "cannot be saved"), 0u) << text;
}

TEST_F(JournalStaging, AJournalThatCannotBeSavedIsToldOnceByTheCommandThatMetIt) {
  fs::create_directories(Staging());
  // Not even root moves an immutable folder.
  const runtime::testing::ScopedFolderFlag immutable(Staging(), FS_IMMUTABLE_FL);
  if (!immutable.Set()) GTEST_SKIP() << "this file system or user cannot keep a folder from being moved";
  const std::string line = "The engine cannot save its journal of open runs (" + Staging().string() +
                           ": not a plain file, and it cannot be moved aside): if it ends during a run, the run is "
                           "not written back failed at the next login; remove or fix " +
                           Staging().string() + ".\n";
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError(line, kCommandDeadline)) << download.Output().err;
  ASSERT_TRUE(testing::KillEngine());
  const ChildOutput killed = download.Finish(kCommandDeadline);
  EXPECT_EQ(killed.exitCode, 3) << killed.err;
  EXPECT_EQ(Count(killed.err, line), 1u) << "once, however often the engine tried\n" << killed.err;
  // As it said: nothing is written back.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE TASK_ID = 101 AND STATUS_MESSAGE LIKE 'Download failed%'"),
            std::vector<std::string>{"0"});
  const std::string text = Logged();
  EXPECT_EQ(Count(text, "*Note: the journal of open runs " + Journal().string() + " cannot be saved (" +
                            Staging().string() + ": not a plain file, and it cannot be moved aside: "),
            1u)
      << text;
}

// The stand-in, killed while it holds its answer to a login's write-back.
class JournalWriteBackServerLost : public JournalKilledRun {
protected:
  void SetUp() override { StartStandIn({"--fault", "delay=5000@Download failed"}); }
};

TEST_F(JournalWriteBackServerLost, IsToldAsADataServerThatCannotBeReached) {
  EXPECT_EQ(RunKilledWithItsEngine().exitCode, 3);
  Child jobs("fetchwork", {"jobs"});
  ASSERT_TRUE(DatabaseShows("SELECT 1 FROM RG_TASKLIST WHERE ID = 101 AND STATUS_MESSAGE = 'Download failed (the "
                            "engine ended during the run)'",
                            kCommandDeadline))
      << jobs.Output().err;
  standIn_.reset();
  const ChildOutput lost = jobs.Finish(kCommandDeadline);
  EXPECT_EQ(lost.exitCode, 3) << lost.err;
  EXPECT_TRUE(lost.err.ends_with("fetchwork: the data server 127.0.0.1:" + port_ +
                                 " cannot be reached: Connection refused; check that it runs and the host and port "
                                 "('fetchwork profile list')\n"))
      << lost.err;

  // Back on its port: the next command goes on, and the run's end stands once.
  RestartStandIn();
  const ChildOutput listed = Run({"jobs"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE TASK_ID = 101 AND STATUS_MESSAGE = 'Download failed (the "
                 "engine ended during the run)'"),
            std::vector<std::string>{"1"});
}

class JournalUnreadable : public FetchworkCommands {};

TEST_F(JournalUnreadable, IsMovedAsideAndHoldsUpNeitherALoginNorADownload) {
  const ChildOutput setup = Run({"setup"});  // logging on, as an installer leaves it
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  const fs::path log = StatusLog(setup.out);
  ASSERT_FALSE(log.empty()) << setup.out;
  const std::string bad[] = {
      "[1]",
      R"j([{"kind":"status","engine":"1-1-1","host":"127.0.0.1","port":")j" + port_ +
          R"j(","user":"demo","job":"1","task":102,"word":"Done","message":"Download failed (x)"}])j",
      "[{\"kind\": \"run\"",
  };
  for (const std::string& text : bad) {
    runtime::testing::WriteFile(Journal(), text);
    const ChildOutput download = Run({"download", "--task", "101"});
    EXPECT_EQ(download.exitCode, 0) << text << "\n" << download.err;
    EXPECT_FALSE(fs::exists(Journal())) << text;
  }

  std::set<std::string> kept;
  std::vector<fs::path> aside;
  for (const auto& file : fs::directory_iterator(prefix_.Path())) {
    if (file.path().filename().string().starts_with("webfetchwork-open-runs.json.bad-")) {
      aside.push_back(file.path());
      kept.insert(runtime::testing::ReadFile(file.path()));
    }
  }
  EXPECT_EQ(kept, std::set<std::string>(std::begin(bad), std::end(bad)));

  // What is no plain file is never opened to be read: a FIFO would hold the
  // engine for ever. A FIFO and a folder go aside; a link and a socket,
  // which hold no entries, go.
  const fs::path elsewhere = prefix_.Path() / "elsewhere.json";
  runtime::testing::WriteFile(elsewhere, "[]");
  const struct {
    const char* kind;
    std::function<void()> make;
  } notPlain[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo(Journal().c_str(), 0600), 0); }},
      {"folder", [] { fs::create_directories(Journal() / "inside"); }},
      {"link", [&] { fs::create_symlink(elsewhere, Journal()); }},
      {"socket",
       [] {
         const runtime::Descriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(Journal().string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, Journal().c_str());
         ASSERT_EQ(::bind(listening.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       }},
  };
  for (const auto& c : notPlain) {
    c.make();
    // A Child's own deadline: a blocked engine fails the command, not the run.
    const ChildOutput login = Child("fetchwork", {"login"}).Finish(std::chrono::seconds(30));
    EXPECT_EQ(login.exitCode, 0) << c.kind << "\n" << login.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Journal()))) << c.kind;
  }
  EXPECT_EQ(runtime::testing::ReadFile(elsewhere), "[]") << "a link is never followed";
  std::set<fs::file_type> asideTypes;
  for (const auto& file : fs::directory_iterator(prefix_.Path())) {
    if (file.path().filename().string().starts_with("webfetchwork-open-runs.json.bad-")) {
      asideTypes.insert(file.symlink_status().type());
    }
  }
  EXPECT_EQ(asideTypes, (std::set<fs::file_type>{fs::file_type::regular, fs::file_type::fifo,
                                                 fs::file_type::directory}));
  EXPECT_EQ(Run({"download", "--task", "101"}).exitCode, 0) << "runs go on";
  TearDown();  // the program's records are all taken once it has ended
  ASSERT_TRUE(GoneWithin(runtime::ipc::SocketPath("noteledger"), kProgramEnds));
  const std::string text = runtime::testing::ReadFile(log);
  const auto told = [&](const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  };
  const std::string notPlainFile = "*Note: the journal of open runs " + Journal().string() +
                                   " cannot be read (not a plain file)";
  EXPECT_EQ(told(notPlainFile + "; moved aside to "), 2u) << "the FIFO and the folder\n" << text;
  EXPECT_EQ(told(notPlainFile + " nor moved aside ("), 2u) << "the link and the socket\n" << text;
  EXPECT_EQ(told("); removed, a new one is started"), 2u) << text;
  for (const fs::path& path : aside) {
    EXPECT_NE(text.find("*Note: the journal of open runs " + Journal().string() + " cannot be read ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("); moved aside to " + path.string() + "(Source: Global.RunJournal)"), std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace fetchwork
