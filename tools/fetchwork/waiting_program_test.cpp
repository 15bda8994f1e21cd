// What bin/fetchwork says while it waits on the engine, and when Ctrl-C ends
// a wait: end to end with the stand-in, the engine and the front end as
// child processes, in real time and a private prefix.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"

namespace fetchwork {
namespace {

using testing::Child;
using testing::ChildOutput;
using testing::FetchworkCommands;
using testing::kCommandDeadline;
using testing::kStandInFolder;
using testing::Lines;
using testing::ScopedEnv;

size_t Count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// A task run whose first status write, the stop of tasks and one query wait
// long on the stand-in; the engine's transport is busy all that time.
class FetchworkWaits : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=6000@Download queued", "--fault", "delay=6000@RG_TASKLIST_TMP",
                     "--fault", "delay=6000@SLOW_ANSWER"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

TEST_F(FetchworkWaits, ACommandThatWaitsForTheEngineSaysWhyOnce) {
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  Child jobs("fetchwork", {"jobs", "--tsv"});
  const std::string waiting =
      "waiting: the engine is downloading task 101; this command waits up to 150 s for its turn\n";
  EXPECT_TRUE(jobs.WaitForError(waiting, kCommandDeadline)) << jobs.Output().err;
  const ChildOutput listed = jobs.Finish(kCommandDeadline);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.err, waiting);
  EXPECT_GT(Lines(listed.out).size(), 1u) << listed.out;
  EXPECT_EQ(download.Finish(kCommandDeadline).exitCode, 0);

  // Another client's request on the data server, no task.
  Child stop("fetchwork", {"stop", "--task", "202", "--job", "2"});
  ASSERT_TRUE(testing::EngineProbe().WaitUntilBusy(kCommandDeadline)) << "the stop never waited";
  const ChildOutput login = Run({"login"});
  EXPECT_EQ(login.exitCode, 0) << login.err;
  EXPECT_EQ(Count(login.err, "waiting: the engine is serving another request to the data server; this command "
                             "waits up to 150 s for its turn\n"),
            1u)
      << login.err;
  EXPECT_EQ(stop.Finish(kCommandDeadline).exitCode, 0);
}

// At the bound its waiting line gave, a command the engine still refuses
// says what holds the engine, with the exit code of an engine it cannot
// reach, and nothing of the transport's refusal.
TEST_F(FetchworkWaits, ACommandTheEngineKeepsRefusingEndsAtTheBoundItSaid) {
  Child stop("fetchwork", {"stop", "--task", "202", "--job", "2"});
  ASSERT_TRUE(testing::EngineProbe().WaitUntilBusy(kCommandDeadline)) << "the stop never waited";
  const ScopedEnv bound("NERIMO_FETCHWORK_BUSY_WAIT", "2");
  const ChildOutput jobs = Run({"jobs"});
  EXPECT_EQ(jobs.exitCode, 3) << jobs.err;
  EXPECT_EQ(jobs.err,
            "waiting: the engine is serving another request to the data server; this command waits up to 2 s for "
            "its turn\nfetchwork: the engine is still busy with another command's request to the data server after "
            "2 s; the request was not sent; try again later\n");
  EXPECT_EQ(stop.Finish(kCommandDeadline).exitCode, 0) << stop.Output().err;
}

// Ctrl-C (or SIGTERM) says what became of the request, and that is what happened: the
// server's rows show whether it was carried out.
TEST_F(FetchworkWaits, CtrlCSaysWhatBecameOfTheRequest) {
  // Sent: the engine stops task 202 after the command has gone.
  {
    Child stop("fetchwork", {"stop", "--task", "202", "--job", "2"});
    testing::EngineProbe probe;
    ASSERT_TRUE(probe.WaitUntilBusy(kCommandDeadline)) << "the stop never waited";
    // Not sent: refused while the stop waits, and given up.
    Child refused("fetchwork", {"stop", "--task", "203", "--job", "2"});
    ASSERT_TRUE(refused.WaitForError("waiting: ", kCommandDeadline)) << refused.Output().err;
    ::kill(refused.Pid(), SIGINT);
    ::kill(stop.Pid(), SIGTERM);  // stopped from outside: told as Ctrl-C is, its exit code its own
    const ChildOutput gaveUp = refused.Finish(kCommandDeadline);
    EXPECT_EQ(gaveUp.exitCode, 130);
    EXPECT_TRUE(gaveUp.err.ends_with("\nfetchwork: interrupted: the request was not sent (the engine was busy)\n"))
        << gaveUp.err;
    const ChildOutput sent = stop.Finish(kCommandDeadline);
    EXPECT_EQ(sent.exitCode, 143);
    EXPECT_EQ(sent.err, "fetchwork: interrupted: the request was sent; the engine carries it out without this "
                        "command\n");
  }
  EXPECT_EQ(Rows("SELECT ID, STATUS_MESSAGE FROM RG_TASKLIST WHERE JOBID = 2 ORDER BY ID"),
            (std::vector<std::string>{"201|Download queued", "202|Task stopped", "203|Pending"}));

  // A question changes nothing.
  {
    Child query("fetchwork", {"query", "SELECT 'SLOW_ANSWER' FROM DUAL"});
    ASSERT_TRUE(testing::EngineProbe().WaitUntilBusy(kCommandDeadline)) << "the query never waited";
    ::kill(query.Pid(), SIGINT);
    const ChildOutput asked = query.Finish(kCommandDeadline);
    EXPECT_EQ(asked.exitCode, 130);
    EXPECT_EQ(asked.err, "fetchwork: interrupted: nothing was changed\n");
  }

  // At the password prompt nothing has been sent.
  {
    testing::TerminalChild prompt("fetchwork", {"login", "--host", "127.0.0.1", "--port", port_, "--user", "demo"});
    ASSERT_TRUE(prompt.WaitFor("Password: ", kCommandDeadline)) << prompt.Text();
    prompt.Type("\x03");
    EXPECT_EQ(prompt.Finish(kCommandDeadline), 130);
    EXPECT_TRUE(prompt.Text().ends_with("fetchwork: interrupted: the request was not sent\r\n")) << prompt.Text();
  }
}

// Stopped from outside, a download's wait is told as Ctrl-C tells it, with
// SIGTERM's own exit code; its task stays with the engine.
TEST_F(FetchworkCommands, SigtermEndsADownloadsWaitAsCtrlCDoesWithItsOwnExitCode) {
  // The task stays queued while the command waits for it.
  ASSERT_EQ(Run({"engine", "stop"}).exitCode, 0);
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 is queued, but the engine is stopped", kCommandDeadline))
      << download.Output().err;
  ::kill(download.Pid(), SIGTERM);
  const ChildOutput stopped = download.Finish(kCommandDeadline);
  EXPECT_EQ(stopped.exitCode, 143) << stopped.err;
  EXPECT_TRUE(stopped.err.ends_with("\nfetchwork: interrupted: the tasks go on in the engine\n")) << stopped.err;
  EXPECT_EQ(Run({"queue"}).out, "101\n");
  // The engine ends once its queue has run.
  ASSERT_EQ(Run({"engine", "start"}).exitCode, 0);
}

// Task 101's run takes 6 s without asking the server, so that a stop comes
// during it: the end of its run does not start the queue again.
class FetchworkLongRun : public FetchworkCommands {
protected:
  ScopedEnv runsFor_{"NERIMO_FIXTURE_RUNS_FOR", "101=6000"};
};

TEST_F(FetchworkLongRun, AStopDuringARunHoldsForTheTasksQueuedAfterIt) {
  Child first("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(first.WaitForError("Task 101 started\n", kCommandDeadline)) << first.Output().err;
  ASSERT_EQ(Run({"engine", "stop"}).exitCode, 0);
  EXPECT_EQ(first.Finish(kCommandDeadline).exitCode, 0);
  Child second("fetchwork", {"download", "--task", "102"});
  ASSERT_TRUE(second.WaitForError("Task 102 is queued, but the engine is stopped", kCommandDeadline))
      << second.Output().err;
  EXPECT_EQ(Run({"queue"}).out, "102\n");
  ASSERT_EQ(Run({"engine", "start"}).exitCode, 0);
  const ChildOutput ran = second.Finish(kCommandDeadline);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(Lines(ran.out), (std::vector<std::string>{"102", "Task 102 done: no file"})) << ran.err;
}

// The engine's own task types, task 101's spool held back long enough for
// another request to wait behind it.
class FetchworkHeldSpool : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=6000@r101.lis"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
};

TEST_F(FetchworkHeldSpool, ARequestQueuedBehindAnotherTaskSaysWhatItWaitsForOnce) {
  // Both requests queued while the engine is stopped: neither is refused as
  // busy, as the spool's hold would refuse a request sent during it.
  ASSERT_EQ(Run({"engine", "stop"}).exitCode, 0);
  const ChildOutput first = Run({"download", "--task", "101", "--output", "raw", "--no-wait"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  Child queued("fetchwork", {"download", "--task", "108", "--output", "raw"});
  ASSERT_TRUE(queued.WaitForError("Task 108 is queued, but the engine is stopped", kCommandDeadline))
      << queued.Output().err;
  EXPECT_EQ(queued.Output().out, "108\n");
  ASSERT_EQ(Run({"engine", "start"}).exitCode, 0);
  EXPECT_TRUE(queued.WaitForError("waiting: the engine is downloading task 101\n", kCommandDeadline))
      << queued.Output().err;

  const ChildOutput ran = queued.Finish(kCommandDeadline);
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(Count(ran.err, "waiting: "), 1u) << ran.err;
  EXPECT_LT(ran.err.find("waiting: "), ran.err.find("Task 108 started\n")) << ran.err;
  EXPECT_EQ(Lines(ran.out), (std::vector<std::string>{
                                "108", "Task 108 done: " + (prefix_.Path() / "fetchwork/raw/task-108.txt").string()}));
}

// The engine's own task types, and task 101's spool made large; the
// stand-in holds its answer back a while and sends it uncompressed.
class FetchworkLongSpool : public FetchworkCommands {
protected:
  void SetUp() override {
    spoolFolder_ = prefix_.Path() / "spool";
    std::filesystem::copy(kStandInFolder / "demo_spool", spoolFolder_, std::filesystem::copy_options::recursive);
    std::ofstream spool(spoolFolder_ / "job1" / "r101.lis", std::ios::app | std::ios::binary);
    for (int row = 0; row < 200000; ++row) spool << "NRM" << row << "\t1520\t12\t08:00\n";
    spool.close();
    spoolSize_ = std::filesystem::file_size(spoolFolder_ / "job1" / "r101.lis");
    standInExtra_ = {"--compress-above", "1000000000", "--fault", "delay=3000@r101.lis"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
  uintmax_t spoolSize_ = 0;
};

TEST_F(FetchworkLongSpool, TheDownloadsProgressReachesTheClientThatAskedOnly) {
  Child download("fetchwork", {"download", "--task", "101", "--output", "raw"});
  ASSERT_TRUE(download.WaitForError("Task 101: downloading, ", kCommandDeadline)) << download.Output().err;
  // Another client meanwhile hears nothing of it.
  const ChildOutput other = Run({"login"});
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.err.find("Task 101"), std::string::npos) << other.err;

  const ChildOutput done = download.Finish(kCommandDeadline);
  EXPECT_EQ(done.exitCode, 0) << done.err;
  // Off a terminal a line now and then, not one a second, and the total.
  EXPECT_TRUE(std::regex_search(done.err, std::regex("Task 101: downloading, \\d+ bytes received\n"))) << done.err;
  EXPECT_LE(Count(done.err, "Task 101: downloading, "), 2u) << done.err;
  std::smatch total;
  ASSERT_TRUE(std::regex_search(done.err, total, std::regex("Task 101: downloaded (\\d+) bytes\n"))) << done.err;
  EXPECT_GE(std::stoull(total[1]), spoolSize_);
  EXPECT_NE(done.out.find("Task 101 done: "), std::string::npos) << done.out;

  // On a terminal one line that changes in place.
  testing::TerminalChild terminal("fetchwork", {"download", "--task", "101", "--output", "raw"});
  EXPECT_EQ(terminal.Finish(kCommandDeadline), 0) << terminal.Text();
  EXPECT_TRUE(std::regex_search(terminal.Text(),
                                std::regex("\rtask 1 of 1 \\(101\\): downloading, \\d+ bytes received, \\d+ s\x1b\\[K")))
      << terminal.Text();
  EXPECT_TRUE(std::regex_search(terminal.Text(),
                                std::regex("\rtask 1 of 1 \\(101\\): downloaded \\d+ bytes, \\d+ s\x1b\\[K\r\n")))
      << terminal.Text();
}

}  // namespace
}  // namespace fetchwork
