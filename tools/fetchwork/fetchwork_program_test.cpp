// bin/fetchwork end to end, in real time and a private prefix: the stand-in
// as a child process on a free port with the demo fixture, the front end as
// a child process, and the engine's test build (fixture task types) started
// on demand by the front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fetchwork/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace fetchwork {
namespace {

using testing::Child;
using testing::ChildOutput;
using testing::ClosedPort;
using namespace std::chrono_literals;

using testing::FetchworkCommands;
using testing::kCommandDeadline;
using testing::kProgramEnds;
using testing::kStandInFolder;
using testing::Lines;
using testing::ScopedEnv;
using testing::Told;

// Drives the fetchwork command line as a child process against a data server child on a free port,
// and judges it by exit code, the exact text of both output streams, the server's rows and the
// files left behind. Fixtures derived from FetchworkCommands change the scene: they fill
// standInExtra_, spoolFolder_ or scoped environment variables first and then call the base SetUp,
// which uses them. Downloads pass from the command to an engine process that the command starts on
// demand, so several tests wait for a line of output before they kill, stop or query something.
// The exit codes checked are 0 for success, 1 for a failed operation, 2 for wrong usage, 3 for a
// lost or unreachable server or engine, and 130 after Ctrl-C. The later plain TEST cases skip the
// server and need just a temporary prefix.
TEST_F(FetchworkCommands, LogsInOrSaysWhyNot) {
  const ChildOutput login = Run({"login"});
  EXPECT_EQ(login.exitCode, 0) << login.err;
  // With a start position of 0, rfind can match at the very beginning and nowhere else, so this is
  // a prefix test. The text after the profile name is left open.
  EXPECT_EQ(login.out.rfind("Logged in to 127.0.0.1:" + port_ + " as demo (profile demo", 0), 0u) << login.out;

  // The exit code tells the causes apart: a refused login is 1, a server that does not answer is
  // 3, and a password on the command line is 2 because it is wrong usage. A null password means
  // that the case sets no FETCHWORK_PASSWORD of its own.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* password;
    int exitCode;
    const char* message;
    const char* advice;
  } cases[] = {
      {"a wrong password", {"login", "--host", "127.0.0.1", "--port", port_, "--user", "demo"}, "wrong", 1,
       "Unable to login to dataserver 127.0.0.1:", "; check the user name and password"},
      {"a closed port", {"login", "--host", "127.0.0.1", "--port", ClosedPort(), "--user", "demo"}, "demo", 3,
       "cannot be reached", "; check that it runs and the host and port"},
      {"the password given on the command line", {"login", "--password", "demo"}, nullptr, 2, "--password", ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ScopedEnv> password;
    // The pointer makes the scoped variable optional while keeping it alive across the Run below.
    // It goes at the end of this pass, so one case's password does not reach the next.
    if (c.password) password = std::make_unique<ScopedEnv>("FETCHWORK_PASSWORD", c.password);
    const ChildOutput result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.advice), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << c.what << ": " << result.err;
  }

  // The failed logins named a host, port and user of their own. None of that may end up among the
  // saved profiles: demo is still the one row, and still current.
  const ChildOutput listed = Run({"profile", "list", "--tsv"});
  EXPECT_EQ(listed.out, "NAME\tHOST\tPORT\tUSER\tCURRENT\ndemo\t127.0.0.1\t" + port_ + "\tdemo\tyes\n");
}

// The front end has to refuse these by itself, with exit 2, one line on the error stream and an
// empty output stream. The order inside the test matters: the check that no engine socket exists
// must come before the first purge with a valid offset, since that one does start the engine.
TEST_F(FetchworkCommands, WrongUsageEndsBeforeAnythingIsSent) {
  // Each row breaks one rule. For example, 99999999999 is above 4294967295 and so fits no 32-bit
  // integer, and the stop command completes its first pair (202 of job 2) but leaves task 203
  // without a job. The offset "inf" is there because it can be parsed as a floating-point number
  // and still is no number of days.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {
      {"unknown command", {"fetch"}},
      {"unknown option", {"jobs", "--bogus"}},
      {"no command", {}},
      {"an id that is no number", {"tasks", "--job", "one"}},
      {"an id out of range", {"log", "--task", "99999999999"}},
      {"a pair without its job", {"stop", "--task", "202", "--job", "2", "--task", "203"}},
      {"task and job at once", {"download", "--task", "101", "--job", "1"}},
      {"a missing profile", {"--profile", "nobody", "jobs"}},
      {"an unknown output", {"download", "--task", "101", "--output", "pdf"}},
      {"a free SQL time", {"schedule", "--id", "1", "--type", "3", "--when", "SYSDATE; DROP TABLE X"}},
      {"a negative purge offset", {"purge", "--job", "3", "--offset", "-1"}},
      {"a purge offset beyond the server's dates", {"purge", "--job", "3", "--offset", "99999999999"}},
      {"an endless purge offset", {"purge", "--job", "3", "--offset", "inf"}},
      {"a mistyped command", {"downlaod", "--task", "101"}},
  };
  for (const auto& c : cases) {
    const ChildOutput result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.what << ": " << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << c.what << ": " << result.err;
    // This looks for a backslash followed by the letter n, two characters, which would mean that a
    // message was shown with its line breaks still escaped.
    EXPECT_EQ(result.err.find("\\n"), std::string::npos) << c.what << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << c.what;
  }
  EXPECT_EQ(Told(Run({"downlaod", "--task", "101"}).err), "fetchwork: unknown command 'downlaod'; did you mean 'download'?\n");
  const std::string negative = Run({"purge", "--job", "3", "--offset", "-1"}).err;
  EXPECT_NE(negative.find("0 or more"), std::string::npos);
  EXPECT_NE(negative.find("fetchwork: --offset: a number of days"), std::string::npos) << negative;
  // The limit belongs to the accepted range: 99999999999 is refused with the limit and the typed
  // value in the message, while 2000000 itself is accepted further down.
  const std::string far = Run({"purge", "--job", "3", "--offset", "99999999999"}).err;
  EXPECT_NE(far.find("at most 2000000, not \"99999999999\""), std::string::npos) << far;
  // A command that got as far as needing the engine would have left its socket here. After the
  // next command the check would no longer mean anything.
  EXPECT_FALSE(std::filesystem::exists(runtime::ipc::SocketPath("webfetchwork"))) << "a program was started";
  // The longest offset still reaches the server, and the server takes it.
  const ChildOutput longest = Run({"purge", "--job", "3", "--offset", "2000000"});
  EXPECT_EQ(longest.exitCode, 0) << longest.err;
  EXPECT_NE(longest.err.find("marked for deletion in 2000000 day(s)"), std::string::npos) << longest.err;

  // This comes last because the commands above rely on the demo profile. With it removed there is
  // no current profile, and a command that names no server is then wrong usage (2), not an
  // unreachable server (3).
  const ChildOutput removed = Run({"profile", "remove", "demo"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  const ChildOutput noCurrent = Run({"jobs"});
  EXPECT_EQ(noCurrent.exitCode, 2) << noCurrent.err;
}

// Reads the demo rows three ways: as listings, as log text and as failures. The normal messages
// are compared whole, so that a stray engine line in front of or behind them would be noticed; the
// --verbose run then shows where the engine's own error belongs.
TEST_F(FetchworkCommands, ShowsRowsAndLogFiles) {
  const ChildOutput tasks = Run({"tasks", "--job", "1", "--tsv"});
  EXPECT_EQ(tasks.exitCode, 0) << tasks.err;
  const std::vector<std::string> rows = Lines(tasks.out);
  // This must be an ASSERT, since rows[0] and rows[1] are read below. The three lines are the
  // header and job 1's two tasks, 101 and 102.
  ASSERT_EQ(rows.size(), 3u) << tasks.out;
  EXPECT_EQ(rows[0], "TASK\tJOB\tSTATUS\tTYPE\tREPORT\tSTARTED\tENDED\tMESSAGE");
  // The report name holds a "|", which a TAB-separated listing passes through unchanged. The
  // comparison stops after the start time, leaving the end time and the message open.
  EXPECT_EQ(rows[1].rfind("101\t1\tDone\tTRAFFIC\tCell traffic|busy hour\t2024-03-04 06:00:05\t", 0), 0u) << rows[1];
  const ChildOutput failed = Run({"jobs", "--status", "FAILED", "--tsv"});
  // The status filter is typed in capitals but finds the row shown as "Failed". Two lines are the
  // header and job 3.
  EXPECT_EQ(Lines(failed.out).size(), 2u) << failed.out;
  EXPECT_EQ(Lines(failed.out).back().rfind("3\tFailed\tConfiguration audit\t", 0), 0u) << failed.out;

  const ChildOutput log = Run({"log", "--job", "1"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  std::string expected = runtime::testing::ReadFile(kStandInFolder / "demo_spool" / "job1" / "job1.log");
  // The spool file has bare line feeds, while the log comes out with a carriage return before each
  // one, so the expected text is converted before the comparison.
  expected = std::regex_replace(expected, std::regex("\n"), "\r\n");
  EXPECT_EQ(log.out, expected);
  // The engine's temporary file is not named: the text is all there is.
  EXPECT_EQ(Told(log.err), "");
  EXPECT_EQ(log.err.find("DisplayFile"), std::string::npos) << log.err;

  // Job 4 is cancelled and has no log. The server's sentence is passed on as it is, including the
  // two spaces after its first full stop.
  const ChildOutput none = Run({"log", "--job", "4"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("Schedule was cancelled or deactivated.  There is no log file."), std::string::npos)
      << none.err;

  // What went wrong, in plain lines that say what to do; where it was raised only with --verbose.
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } failures[] = {
      {{"log", "--task", "999"}, "fetchwork: task 999 was not found; 'fetchwork tasks' lists the tasks there are\n"},
      {{"download", "--job", "99"}, "fetchwork: job 99 was not found; 'fetchwork jobs' lists the jobs there are\n"},
      // Leading zeros: decimal all the same, never octal (010 would be job 8).
      {{"download", "--job", "010"}, "fetchwork: job 10 was not found; 'fetchwork jobs' lists the jobs there are\n"},
      {{"log", "--task", "0777"}, "fetchwork: task 777 was not found; 'fetchwork tasks' lists the tasks there are\n"},
      {{"purge", "--job", "99", "--offset", "1"},
       "fetchwork: job 99 was not found; 'fetchwork jobs' lists the jobs there are\n"},
      {{"purge", "--job", "99", "--offset", "1", "--status", "Gone"},
       "fetchwork: job 99 was not found; 'fetchwork jobs' lists the jobs there are\n"},
      // The engine's error line does not come before the plain one.
      {{"log", "--task", "203"}, "fetchwork: task 203 has no log file; 'fetchwork log --job 2' shows its job's log\n"},
  };
  for (const auto& f : failures) {
    const ChildOutput result = Run(f.arguments);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Told(result.err), f.says);
    EXPECT_EQ(result.err.find("\\n"), std::string::npos) << result.err;
    // "Routine:" opens a detail line of the engine's error, as the --verbose run below shows.
    // Finding it here would mean that the internal error had leaked into a normal message.
    EXPECT_EQ(result.err.find("Routine:"), std::string::npos) << result.err;
  }
  // With --verbose, the engine's error after the plain line, a line of its own a line of its text.
  const ChildOutput verbose = Run({"--verbose", "log", "--task", "203"});
  // This takes the last row of the table above, the one for task 203, because the verbose command
  // asks for the same log. A case appended after that row would make this line compare the wrong
  // text, so new cases belong before it.
  EXPECT_TRUE(verbose.err.starts_with(std::end(failures)[-1].says)) << verbose.err;
  // The leading line break in this and the next pattern requires the text to begin a line: the
  // error starts at the margin, its details are indented by two spaces.
  EXPECT_NE(verbose.err.find("\nCriticalError: -2147195495: Error: -2147195495 - "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("\n  Routine: DownloadLogFile\n"), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find("\\n"), std::string::npos) << verbose.err;

  // An empty listing says so where a person sees it; the header stays for a script.
  const ChildOutput empty = Run({"tasks", "--job", "99", "--tsv"});
  // No match is a success, not a failure. The header stays on the output stream and the remark
  // goes to the error stream, so a script that reads the listing gets no line that is not a row.
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "TASK\tJOB\tSTATUS\tTYPE\tREPORT\tSTARTED\tENDED\tMESSAGE\n");
  EXPECT_EQ(Told(empty.err), "no tasks match\n");
  EXPECT_EQ(Told(Run({"jobs", "--status", "nothing"}).err), "no jobs match\n");
}

// Follows a download through four situations: a whole job, one task on a terminal, a stopped
// engine that is started during the wait, and work whose status forbids a download. Task ids and
// result lines go to the output stream; progress and refusals go to the error stream.
TEST_F(FetchworkCommands, DownloadsWaitForTheirTasks) {
  const ChildOutput done = Run({"download", "--job", "1"});
  EXPECT_EQ(done.exitCode, 0) << done.err;
  // The ids come first, as the tasks are queued, followed by one result line for each task. A
  // job's mail goes out with its last task, here 102, and that task's destination does not mail.
  // So the line for 101 carries the reason, and the line for 102 says nothing of mail.
  EXPECT_EQ(Lines(done.out), (std::vector<std::string>{"101", "102",
                                                       "Task 101 done: no file (not mailed: a job's mail goes with "
                                                       "its last task, and task 102's destination does not mail)",
                                                       "Task 102 done: no file"}));
  // Progress is told on the error stream. It must not appear among the lines compared above, or a
  // script that reads ids and results would meet it.
  EXPECT_NE(done.err.find("Task 101 started\n"), std::string::npos) << done.err;

  // On a terminal, the steps as they come and not again at the end; task
  // 101's destination mails, so it says why it was not mailed.
  {
    testing::TerminalChild terminal("fetchwork", {"download", "--task", "101"});
    EXPECT_EQ(terminal.Finish(kCommandDeadline), 0) << terminal.Text();
    // The elapsed seconds depend on the machine, so they are matched as digits. A terminal turns
    // each line feed into a carriage return and line feed, hence the ending.
    EXPECT_TRUE(std::regex_search(terminal.Text(), std::regex("task 1 of 1 \\(101\\): started, \\d+ s\r\n")))
        << terminal.Text();
    // The line break in front makes sure that the result has a line of its own and is not written
    // behind a progress step. The mail reason also differs from the job's above, because a task
    // downloaded alone has no job mail to wait for.
    EXPECT_NE(terminal.Text().find("\r\nTask 101 done: no file (not mailed: a task alone is never mailed, only a "
                                   "job's download mails)\r\n"),
              std::string::npos)
        << terminal.Text();
  }

  // With the engine stopped, the download says so instead of waiting silently.
  const ChildOutput stopped = Run({"engine", "stop"});
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  EXPECT_NE(stopped.err.find("The engine is stopped"), std::string::npos) << stopped.err;
  {
    Child waiting("fetchwork", {"download", "--task", "102"});
    // The waiting text has to be seen before the engine is started below. Started earlier, the
    // engine could take the task at once and the message would never be due.
    EXPECT_TRUE(waiting.WaitForError("Task 102 is queued, but the engine is stopped", kCommandDeadline))
        << waiting.Output().err;
    // The start comes from a second command while the first still waits, which shows that the
    // waiting download notices the engine by itself and needs no restart.
    EXPECT_EQ(Run({"engine", "start"}).exitCode, 0);
    const ChildOutput ran = waiting.Finish(kCommandDeadline);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    // Its destination does not mail: nothing is said of mail.
    EXPECT_EQ(Lines(ran.out), (std::vector<std::string>{"102", "Task 102 done: no file"})) << ran.err;
  }

  // What the engine hands nothing on of says why once, with the server's status.
  const struct {
    // Three statuses that are not Done: a pending task, a cancelled task and a cancelled job. The
    // job's message also points to the command that lists its tasks.
    std::vector<std::string> arguments;
    std::string err;
  } notDone[] = {
      {{"download", "--task", "203"},
       "fetchwork: Task 203: Only tasks with status of 'Done' can be downloaded; its status is Pending\n"},
      {{"download", "--task", "401"},
       "fetchwork: Task 401: Only tasks with status of 'Done' can be downloaded; its status is Canceled\n"},
      {{"download", "--job", "4"},
       "fetchwork: Job 4: Only jobs with status of 'Done' can be downloaded; its status is Canceled; 'fetchwork tasks "
       "--job 4' shows its tasks\n"},
  };
  for (const auto& c : notDone) {
    const ChildOutput refused = Run(c.arguments);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(Told(refused.err), c.err);
    // An id on the output stream stands for a queued task. Nothing was queued here, so not even
    // the id may appear.
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }
}

// Two kinds of failure that share exit code 1: a run that fails in the engine, and a stop or
// delete whose task does not belong to the job given with it.
TEST_F(FetchworkCommands, AFailedTaskAndAnUnknownTaskToStopOrDeleteEndInExit1) {
  {
    // The fixture's tasks read this variable inside the engine, which inherits its environment
    // from the command that starts it. It must therefore be set before the first Run of this test.
    ScopedEnv failing("NERIMO_FIXTURE_FAILS", "102");
    const ChildOutput failed = Run({"download", "--task", "102"});
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    // The server's last status says the task failed.
    EXPECT_EQ(Lines(failed.out),
              (std::vector<std::string>{"102", "Task 102 failed: Download failed (the task's run returned False)"}));
  }
  // The delete names one pair that exists (102 of job 1) and one that does not (202 of job 9). A
  // single wrong pair stops the whole command.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"stop", "--task", "999", "--job", "2"}, "Task 999 of job 2 was not found; nothing was stopped"},
      {{"delete", "--task", "102", "--job", "1", "--task", "202", "--job", "9"},
       "Task 202 of job 9 was not found; nothing was deleted"},
  };
  for (const auto& c : cases) {
    const ChildOutput result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 1) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Task 102 was the valid half of the refused delete. Its row shows that the pairs are checked
  // before anything is removed.
  EXPECT_EQ(Rows("SELECT ID FROM RG_TASKLIST WHERE ID = 102"), std::vector<std::string>{"102"});
}

// Each command is checked twice: by the sentence it prints and by the rows it leaves, read back
// with SQL. The steps share one server, so a later query sees what the earlier steps changed.
TEST_F(FetchworkCommands, JobAndTaskOperationsChangeTheServersRows) {
  const ChildOutput stopped = Run({"stop", "--task", "202", "--job", "2"});
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  EXPECT_EQ(Told(stopped.err), "Stopped task 202 of job 2.\n");
  // The whole job is read, not just task 202, so that a stop which also touched its neighbours 201
  // and 203 would show. Rows gives each row as one string with "|" between the fields.
  EXPECT_EQ(Rows("SELECT ID, STATUS_CODE, STATUS_MESSAGE FROM RG_TASKLIST WHERE JOBID = 2 ORDER BY ID"),
            (std::vector<std::string>{"201|4|Download queued", "202|7|Task stopped", "203|1|Pending"}));

  const ChildOutput deleted = Run({"delete", "--task", "102", "--job", "1", "--task", "301", "--job", "3"});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
  EXPECT_EQ(Told(deleted.err), "Deleted task 102 of job 1, task 301 of job 3.\n");
  // Of the three ids asked for, 102 and 301 were deleted, each from its own job. Task 101 shares
  // job 1 with 102 and has to remain.
  EXPECT_EQ(Rows("SELECT ID FROM RG_TASKLIST WHERE ID IN (101, 102, 301) ORDER BY ID"),
            std::vector<std::string>{"101"});

  const ChildOutput purged = Run({"purge", "--job", "3", "--offset", "2"});
  EXPECT_EQ(purged.exitCode, 0) << purged.err;
  EXPECT_EQ(Told(purged.err), "Job 3 is marked for deletion in 2 day(s), status \"Failed\".\n");
  // The purge time depends on when the test runs, so the query reduces it to "set" or "none". Job
  // 2 is read along with job 3 as the one that must be left alone.
  EXPECT_EQ(Rows("SELECT ID, STATUS_CODE, STATUS_MESSAGE, CASE WHEN PURGE_TIME IS NULL THEN 'none' ELSE 'set' END "
                 "FROM RG_JOBLIST WHERE ID IN (2, 3) ORDER BY ID"),
            (std::vector<std::string>{"2|1002|Running|none", "3|5|Job Group marked for delete|set"}));

  // Without --when the job is scheduled at SYSDATE, as the message confirms. The table then holds
  // this single row, so nothing else was scheduled on the way.
  const ChildOutput scheduled = Run({"schedule", "--id", "17", "--type", "3"});
  EXPECT_EQ(scheduled.exitCode, 0) << scheduled.err;
  EXPECT_EQ(Told(scheduled.err), "Scheduled job type 3 for id 17 at SYSDATE.\n");
  EXPECT_EQ(Rows("SELECT JOB_TYPE, SCHED_FK, PERIOD, IS_SUSPENDED FROM SCHEDULE"),
            std::vector<std::string>{"3|17|I|N"});

  const ChildOutput rerun = Run({"rerun", "--job", "3"});
  EXPECT_EQ(rerun.exitCode, 1);
  EXPECT_NE(rerun.err.find("Error: "), std::string::npos) << rerun.err;
  // The sentence for success must not be printed when the server refuses. A user who saw both
  // would not know which one holds.
  EXPECT_EQ(rerun.err.find("The server will re-run"), std::string::npos) << rerun.err;
  EXPECT_NE(rerun.err.find("The Enterprise server you are connected to does not support re-run of tasks/jobs."),
            std::string::npos)
      << rerun.err;
}

// Follows one engine process from its start to its idle end and then to its successor. The process
// id in the output of the version command tells the two apart.
TEST_F(FetchworkCommands, TheProgramEndsAfterItsIdleShutdownAndANewOneServesTheNextCommand) {
  // The match refers to the text of the given output, which the caller keeps alive for as long as
  // the lambda runs. When no id is found the failure is recorded and 0 is returned, so that
  // match[1] is not converted from nothing.
  const auto pidOf = [](const ChildOutput& version) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(version.out, match, std::regex("ProcessId: (\\d+)"))) << version.out;
    return match.empty() ? pid_t{0} : static_cast<pid_t>(std::stol(match[1]));
  };
  // The option --version answers without starting the engine, while the version command further
  // down starts or reaches one. This check therefore has to come first, before any command that
  // needs the engine.
  const ChildOutput idle = Run({"--version"});
  EXPECT_EQ(idle.out, "fetchwork 2.1.0\nengine not running\n") << idle.err;
  const ChildOutput kept = Run({"log", "--job", "1", "--path"});
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  // The path is the one line of output; it is read back with front() after the engine has ended.
  ASSERT_EQ(Lines(kept.out).size(), 1u) << kept.out;
  const ChildOutput first = Run({"version"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("FileVersion: 2.1.0.0\n"), std::string::npos) << first.out;
  const pid_t program = pidOf(first);
  // The id is taken while the engine runs, and the wait then follows exactly that process. Without
  // its end, neither the check on the socket nor the comparison with the next process would say
  // anything.
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds));
  EXPECT_FALSE(std::filesystem::exists(runtime::ipc::SocketPath("webfetchwork")));
  // The engine's temporary files went with it; the path given stays.
  EXPECT_EQ(runtime::testing::ReadFile(Lines(kept.out).front()),
            std::regex_replace(runtime::testing::ReadFile(kStandInFolder / "demo_spool" / "job1" / "job1.log"),
                               std::regex("\n"), "\r\n"));
  const ChildOutput next = Run({"version"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(pidOf(next), program);
}

// In a new prefix the log's folder does not exist yet when the engine writes its first record. The
// test makes sure that these first records are not lost while the log is being set up.
TEST_F(FetchworkCommands, TheEnginesFirstRecordsReachItsLogInAFreshPrefix) {
  // Logging on, as an installer leaves it; the folder of the log is made by nobody.
  const ChildOutput setup = Run({"setup"});
  ASSERT_EQ(setup.exitCode, 0) << setup.err;
  EXPECT_NE(setup.out.find("Prefix: " + prefix_.Path().string() + "\n"), std::string::npos) << setup.out;
  EXPECT_NE(setup.out.find("Engine error log: " + (runtime::ipc::SocketPath("webfetchwork").parent_path() /
                                                   "webfetchwork.err").string()),
            std::string::npos)
      << setup.out;
  const ChildOutput version = Run({"version"});
  ASSERT_EQ(version.exitCode, 0) << version.err;
  // GoogleTest calls TearDown again after the test body, so the fixture's version has to stand a
  // second call.
  TearDown();  // the program's records are all taken once it has ended
  const auto log = prefix_.Path() / "drive_c" / "Program Files" / "Viz 2.1 Odivuro Zazivoz" / "Logs" /
                   "StatusMonitor.log";
  EXPECT_NE(setup.out.find("Status log: " + log.string() + "\n"), std::string::npos) << setup.out;
  // The records pass through a separate log writer process. Its socket disappears when it is done,
  // and the file is read after that.
  ASSERT_TRUE(testing::GoneWithin(runtime::ipc::SocketPath("noteledger"), kProgramEnds));
  const std::string text = runtime::testing::ReadFile(log);
  const size_t first = text.find("*CDownloader.Init Start");
  EXPECT_NE(first, std::string::npos) << text;
  // The start of Init has to stand before the record of a later step, which shows that the log
  // begins at the beginning and that the records kept their order.
  EXPECT_LT(first, text.find("*Setting m_MasterQueue")) << text;
}

// Adds a user whose password can be searched for. The demo account would not do, because "demo" is
// also its user and profile name and would turn up in many places without being a leak.
class FetchworkOtherUser : public FetchworkCommands {
protected:
  static constexpr const char* kPassword = "Secret-Word-42";
  void SetUp() override {
    const auto fixture = prefix_.Path() / "tester.sql";
    runtime::testing::WriteFile(fixture, std::string("INSERT INTO DS_USERS (USER_NAME, PASSWORD) VALUES ('tester', '") +
                                             kPassword + "');\n");
    // The script must be written and named here before the base SetUp runs, since that starts the
    // server with these extra arguments.
    standInExtra_ = {"--fixture", fixture.string()};
    FetchworkCommands::SetUp();
  }
};

// Follows one password through its accepted ways in, a saved profile and the environment variable,
// and looks for it where others could read it: the command line, the engine's environment, usage
// errors and the files below the prefix.
TEST_F(FetchworkOtherUser, ThePasswordIsNeitherInTheProcessListNorInAnyFile) {
  const ChildOutput added = Run({"profile", "add", "other", "--host", "127.0.0.1", "--port", port_, "--user",
                                 "tester"},
                                std::string(kPassword) + "\n");
  ASSERT_EQ(added.exitCode, 0) << added.err;
  Child login("fetchwork", {"--profile", "other", "login"});
  // This is read before Finish, because the entry below /proc disappears once the ended process
  // has been waited for.
  const std::string commandLine = runtime::testing::ReadFile("/proc/" + std::to_string(login.Pid()) + "/cmdline");
  const ChildOutput loggedIn = login.Finish(kCommandDeadline);
  EXPECT_EQ(loggedIn.exitCode, 0) << loggedIn.err;
  EXPECT_EQ(commandLine.find(kPassword), std::string::npos);
  {
    ScopedEnv password("FETCHWORK_PASSWORD", kPassword);
    const ChildOutput jobs = Run({"--host", "127.0.0.1", "--port", port_, "--user", "tester", "jobs"});
    EXPECT_EQ(jobs.exitCode, 0) << jobs.err;
  }
  {
    // Taken out of the environment before the engine (and the log writer it
    // starts) could inherit it.
    ScopedEnv password("FETCHWORK_PASSWORD", kPassword);
    const ChildOutput version = Run({"--host", "127.0.0.1", "--port", port_, "--user", "tester", "version"});
    ASSERT_EQ(version.exitCode, 0) << version.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(version.out, match, std::regex("ProcessId: (\\d+)"))) << version.out;
    // This file shows the environment the engine was started with, which is where an inherited
    // password would be.
    const std::string environment = runtime::testing::ReadFile("/proc/" + match[1].str() + "/environ");
    // A process that has ended gives no environment, and in an empty text the two searches below
    // would find nothing and pass. A variable known to be set proves that something was read.
    EXPECT_NE(environment.find("NERIMO_PREFIX="), std::string::npos) << "the program had ended";
    EXPECT_EQ(environment.find(kPassword), std::string::npos);
    EXPECT_EQ(environment.find("FETCHWORK_PASSWORD"), std::string::npos);
  }
  // A password typed on the command line is not repeated in the usage error.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"login", "--password", kPassword}, {"login", std::string("--password=") + kPassword},
        {"--profile", "other", "login", kPassword}, {"profile", "list", kPassword}}) {
    // The password stands in four places: after its option, joined to the option with "=", as a
    // surplus word after login, and as one after profile list. The refusal has to leave the word
    // out in each of them, although other usage errors do quote what was typed.
    const ChildOutput refused = Run(arguments);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("(a password is read from FETCHWORK_PASSWORD or standard input only)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find(kPassword), std::string::npos) << refused.err;
  }
  TearDown();  // the program's logs are complete once it has ended
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_.Path())) {
    // The fixture script is skipped because SetUp itself wrote the password into it. Folders and
    // sockets are passed over, as they have no text to read.
    if (!entry.is_regular_file() || entry.path().filename() == "tester.sql") continue;
    // The login through the saved profile worked without being given the password again, so this
    // search also shows that the profile does not keep it as plain text.
    EXPECT_EQ(runtime::testing::ReadFile(entry.path()).find(kPassword), std::string::npos) << entry.path();
  }
}

// Holds back the server's answer to the first status of a run. That leaves a test time to kill the
// engine, drop the server or interrupt the command while the task is known to be under way.
class FetchworkSlowServer : public FetchworkCommands {
protected:
  void SetUp() override {
    // The task's first status write waits long on the stand-in, its row
    // in the stand-in's file meanwhile.
    standInExtra_ = {"--db", db_.string(), "--fault", "delay=8000@Download queued"};
    FetchworkCommands::SetUp();
  }
  // As a member this is set when the fixture object is built, before SetUp and so before an engine
  // can be started that has to inherit it. It makes the fixture's run write the statuses on which
  // the delay acts.
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
  // This uses prefix_, which is a member of the base class and therefore already built. The file
  // lets a test look at the rows past the server, even while the server withholds its answer.
  std::filesystem::path db_ = prefix_.Path() / "standin.db";
};

TEST_F(FetchworkSlowServer, AProgramThatDiesDuringTheCommandEndsItWithExit3) {
  Child download("fetchwork", {"download", "--task", "101"});
  // The printed id shows that the engine has taken the task. Killing the engine earlier would test
  // a failed start, not a death during the command.
  ASSERT_TRUE(download.WaitForOutput("101\n", kCommandDeadline)) << download.Output().err;
  ASSERT_TRUE(testing::KillEngine());
  const ChildOutput result = download.Finish(kCommandDeadline);
  // A dead engine gives the same code as an unreachable server, since in both cases the command
  // cannot say how the task ended. The message then leads to the engine's error file, which lies
  // beside its socket.
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_NE(result.err.find("fetchwork: the engine (the WebFetchwork program) ended during the command; its errors "
                            "are in " +
                            (runtime::ipc::SocketPath("webfetchwork").parent_path() / "webfetchwork.err").string()),
            std::string::npos)
      << result.err;
}

// The engine notes open runs in a journal file. When it is killed it cannot write their end, so
// the next engine finds the note at a login, marks task and job as failed on the server, and
// removes the journal.
TEST_F(FetchworkSlowServer, ARunTheEnginesDeathLeftOpenIsWrittenBackFailedAtTheNextLogin) {
  namespace fs = std::filesystem;
  const fs::path journal = prefix_.Path() / "webfetchwork-open-runs.json";
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  ASSERT_TRUE(fs::exists(journal));
  // The mask keeps the nine permission bits, and the comparison allows reading and writing by the
  // owner and nothing for anyone else (0600).
  EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(testing::KillEngine());
  EXPECT_EQ(download.Finish(kCommandDeadline).exitCode, 3);

  // The next command's login writes the run's end.
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 101 ORDER BY ROWID");
  // The Rows call above is itself that next command: its login writes the missing end, and its
  // query then already sees it. The check for an empty result must stop the test, because back()
  // on an empty vector is undefined.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Download failed (the engine ended during the run)");
  // Rows with a job but no task id are the job's own status lines, and the job needs its ending
  // just as the task does.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 1 AND TASK_ID IS NULL ORDER BY ROWID").back(),
            "Job Group download failed (the engine ended during the run)");
  EXPECT_FALSE(fs::exists(journal));
  // Several commands have logged in since the engine died. A journal entry that was used more than
  // once would have left a second failure line.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS WHERE TASK_ID = 101 AND STATUS_MESSAGE LIKE 'Download failed%'"),
            std::vector<std::string>{"1"})
      << "written once";
}

// A stand-in whose data outlives it, so that it can come back.
class FetchworkServerComesBack : public FetchworkCommands {
protected:
  // The file is what lets a second server process show the rows of the first. The delay gives the
  // test time to take the server away while the run's first status is still waiting.
  void SetUp() override {
    standInExtra_ = {"--db", db_.string(), "--fault", "delay=3000@Download queued"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
  // The run fails while the server is away.
  ScopedEnv failing_{"NERIMO_FIXTURE_FAILS", "101"};
  std::filesystem::path db_ = prefix_.Path() / "standin.db";
};

// The run fails while no server is there to be told. The failure has to survive the end of the
// engine in the journal, and reach the server at the first login after its return.
TEST_F(FetchworkServerComesBack, AFailureStatusTheServerCouldNotTakeIsWrittenOnceItIsBack) {
  namespace fs = std::filesystem;
  const fs::path journal = prefix_.Path() / "webfetchwork-open-runs.json";
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  // Destroying the child takes the server away in the middle of the run, after the start was
  // reported and while the first status write is delayed.
  standIn_.reset();
  EXPECT_EQ(download.Finish(kCommandDeadline).exitCode, 3);
  // The run ends failed with nobody to tell; the idle engine ends, its
  // failure kept.
  ASSERT_TRUE(testing::GoneWithin(runtime::ipc::SocketPath("webfetchwork"), kProgramEnds));
  ASSERT_TRUE(fs::exists(journal));

  // The same port is needed because the saved profile still names it, and the same file because it
  // holds the rows. The fault is left out this time, so the late statuses go through without a
  // delay.
  standIn_ = std::make_unique<Child>("dataserver", std::vector<std::string>{"--port", port_, "--db", db_.string()});
  ASSERT_TRUE(standIn_->WaitForOutput("\n", 20s)) << standIn_->Output().err;
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 101 ORDER BY ROWID");
  ASSERT_FALSE(statuses.empty());
  // The text inside the brackets is left open, so the test holds whatever reason the run gives for
  // its failure.
  EXPECT_EQ(statuses.back().rfind("Download failed (", 0), 0u) << statuses.back();
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 1 AND TASK_ID IS NULL ORDER BY ROWID");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back().rfind("Job Group download failed (", 0), 0u) << jobLines.back();
  // The journal may go once both the task's and the job's line are on the server, which is why its
  // absence is checked after them.
  EXPECT_FALSE(fs::exists(journal));
}

// The server keeps every "Download failed" written to it but its answer
// never arrives, so the engine cannot know the write took.
class FetchworkLostAnswers : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "close-mid-frame@Download failed"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv failing_{"NERIMO_FIXTURE_FAILS", "102"};
};

// Since the answer is cut after the server has stored the line, each further attempt adds another
// row. The engine therefore has to give up at some point, and the number of rows shows how often
// it tried.
TEST_F(FetchworkLostAnswers, AFailureStatusWhoseWritesKeepFailingIsTriedABoundedNumberOfTimes) {
  EXPECT_EQ(Run({"download", "--task", "102"}).exitCode, 1);
  // Eight logins are more than the five further attempts allowed, so the entry must be given up
  // within this loop. The results of these logins are not judged here.
  for (int login = 0; login < 8; ++login) Run({"login"});
  const std::vector<std::string> statuses =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 102 ORDER BY ROWID");
  // The counting is done here and not with a LIKE in the query: the query would then contain
  // "Download failed" itself, and the server's fault answers to those words.
  const auto failures = std::count_if(statuses.begin(), statuses.end(), [](const std::string& message) {
    return message.starts_with("Download failed (");
  });
  EXPECT_GE(failures, 1);
  // One first write and at most five repeats make six rows. The lower bound of one shows that the
  // server did store the failure.
  EXPECT_LE(failures, 6) << "tried at most five more times";
  // Dropped at last, it no longer holds back the job's line behind it.
  const std::vector<std::string> jobLines =
      Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 1 AND TASK_ID IS NULL ORDER BY ROWID");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back().rfind("Job Group download failed (", 0), 0u) << jobLines.back();
  EXPECT_FALSE(std::filesystem::exists(prefix_.Path() / "webfetchwork-open-runs.json"));
}

// Here the run itself succeeds and just its report is missing, so the command ends with 0. In the
// test where the task fails while the server is away, the same loss ends with 3.
TEST_F(FetchworkSlowServer, LosingTheDataServerDuringADownloadEndsItDoneWithWhatWaitsForTheServer) {
  Child download("fetchwork", {"download", "--task", "101"});
  // The server goes away holding the answer to the run's first status.
  ASSERT_TRUE(testing::DatabaseShows(
      db_, "SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 101 AND STATUS_MESSAGE = 'Download queued'", kCommandDeadline))
      << download.Output().err;
  standIn_.reset();
  const ChildOutput result = download.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 0) << "the task is done: " << result.err;
  // The run went on to its end, which the server cannot be told now: one
  // line for what waits, none for a step nobody can act on.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{"101", "Task 101 done: no file",
                                      "Task 101: \"Done\" is not on the server yet; the engine writes it when the "
                                      "server answers (it tries for 10 minutes, then at the next login)",
                                      "Job 1: its end waits for the server"}))
      << result.err;
  // Losing the server is told in the result lines on the output stream. The error stream keeps its
  // one line of progress and gets no engine error.
  EXPECT_EQ(Told(result.err), "Task 101 started\n");
}

// A shorter wait on the stand-in: long enough for other commands to come
// during it.
class FetchworkBusyServer : public FetchworkCommands {
protected:
  // The server stays up in these tests, so its rows need no file of their own. The delay must be
  // long enough for a login, a listing and a query to run while the download waits.
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=3000@Download queued"};
    FetchworkCommands::SetUp();
  }
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

// One command's wait on the server must not block or disturb others that use the same engine. The
// login, the two reads and the query are all made between the start of the download and its
// Finish.
TEST_F(FetchworkBusyServer, AnotherClientLogsInListsAndQueriesWhileADownloadWaitsAndBothFinishRight) {
  Child download("fetchwork", {"--verbose", "download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  const ChildOutput login = Run({"login"});
  EXPECT_EQ(login.exitCode, 0) << login.err;
  // Without a login, from the engine that is serving the download.
  const ChildOutput running = Run({"--version"});
  // The option finds the engine and reports its version without starting one. In the idle test the
  // same option answers "engine not running".
  EXPECT_EQ(running.out, "fetchwork 2.1.0\nengine 2.1.0.0 (running)\n") << running.err;
  const ChildOutput jobs = Run({"jobs", "--tsv"});
  EXPECT_EQ(jobs.exitCode, 0) << jobs.err;
  EXPECT_GT(Lines(jobs.out).size(), 1u) << jobs.out;
  EXPECT_EQ(Rows("SELECT 7 FROM DUAL"), std::vector<std::string>{"7"});

  const ChildOutput done = download.Finish(kCommandDeadline);
  EXPECT_EQ(done.exitCode, 0) << done.err;
  // With --verbose, the run's earlier status is not hidden under its last.
  EXPECT_EQ(Lines(done.out),
            (std::vector<std::string>{"101", "Task 101 done: no file (not mailed: a task alone is never mailed, only a "
                                             "job's download mails); status: Done: Done: Done; messages: Download "
                                             "queued"}));
  EXPECT_EQ(done.err.find("CriticalError"), std::string::npos) << done.err;
  // Nothing is left broken for the commands after.
  const ChildOutput after = Run({"tasks", "--job", "1", "--tsv"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.err.find("CriticalError"), std::string::npos) << after.err;
}

// The rows are read as the engine's answer is parsed: every text the wire
// escapes comes out as the row held it.
TEST_F(FetchworkCommands, QueryRowsComeOutWholeWhateverTheirTextsHold) {
  // The first row mixes a quote, a backslash, a TAB, letters outside ASCII, a control character
  // and an empty text; the second has a NULL, a fraction and an integer. Together they pass
  // through the escapes of both the transport and the printed form.
  const ChildOutput result =
      Run({"query", "SELECT 'a\"b\\c', char(9) || 't', '\u00fcn\u00ef \u20ac', char(1), '' FROM DUAL "
                    "UNION ALL SELECT 'x', NULL, 1.5, 2, 'z' FROM DUAL"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // In the printed form a backslash is doubled, a TAB becomes a backslash and "t", and the control
  // character becomes \x01, while quotes and accented letters stay. NULL gives an empty field,
  // just as the empty text does.
  EXPECT_EQ(result.out, "a\"b\\\\c|\\tt|\u00fcn\u00ef \u20ac|\\x01|\nx||1.5|2|z\n");
  EXPECT_EQ(Rows("SELECT 1 FROM DUAL WHERE 1 = 0"), std::vector<std::string>{});
  // As the listings do: a TAB between the fields, none inside one.
  const ChildOutput tsv = Run({"query", "--tsv", "SELECT 101, 'Cell traffic', 'x' || char(9) || 'y', NULL FROM DUAL"});
  EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
  // The TAB inside 'x' TAB 'y' is written as a backslash and "t", so each real TAB is a separator.
  // The last TAB stands before the empty field that NULL gives.
  EXPECT_EQ(tsv.out, "101\tCell traffic\tx\\ty\t\n");
  // A "|" inside a value (task 101's report name) is no separator.
  const std::string sql = "SELECT ID, REPORT_NAME, 'a\\' FROM RG_TASKLIST WHERE ID = 101";
  EXPECT_EQ(Run({"query", sql}).out, "101|Cell traffic\\|busy hour|a\\\\\n");
  EXPECT_EQ(Run({"query", "--tsv", sql}).out, "101\tCell traffic|busy hour\ta\\\\\n");
}

TEST_F(FetchworkCommands, AnAnswerTooLongToHandOverIsToldAsSuch) {
  // One value of 70 MB: more than a message between the programs may hold.
  const ChildOutput result = Run({"query", "SELECT printf('%.*c', 70000000, 'x') FROM DUAL"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(result.err.find("cannot be reached"), std::string::npos) << result.err;
  // The whole error stream has to match, so nothing may stand before or after this line. The size
  // is left open because the message holds more than the value itself.
  EXPECT_TRUE(std::regex_match(result.err, std::regex("fetchwork: the engine could not hand over its answer: A message of "
                                                      "[0-9]+ bytes is larger than the limit \\(67108864 bytes\\)\n")))
      << result.err;
  // The engine is still there for the next command.
  EXPECT_EQ(Rows("SELECT 4 FROM DUAL"), std::vector<std::string>{"4"});
}

// A query whose answer the stand-in holds back.
class FetchworkSlowQuery : public FetchworkCommands {
protected:
  // The fault looks for a word in the statement, and the test puts that word into its own query.
  // Other queries and logins are answered without delay.
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=6000@SLOW_ANSWER"};
    FetchworkCommands::SetUp();
  }
};

TEST_F(FetchworkSlowQuery, AClientKilledWhileItsQueryWaitsLeavesTheEngineUsableForTheNextLogin) {
  // The test's own client starts the engine, and sees when the query waits.
  testing::EngineProbe watcher;
  Child query("fetchwork", {"query", "SELECT 'SLOW_ANSWER' FROM DUAL"});
  // The kill below has to fall while the engine waits for the server on behalf of this client. The
  // probe waits for that state, where a fixed pause could be too short or too long.
  ASSERT_TRUE(watcher.WaitUntilBusy(kCommandDeadline)) << "the query never waited";
  ::kill(query.Pid(), SIGKILL);
  // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
  EXPECT_EQ(query.Finish(kCommandDeadline).exitCode, 128 + SIGKILL);

  // The killed client's answer still arrives at the engine later. The new login and the query
  // after it must get their own answers and not that leftover one.
  const ChildOutput login = Run({"login"});
  EXPECT_EQ(login.exitCode, 0) << login.err;
  EXPECT_EQ(login.err.find("CriticalError"), std::string::npos) << login.err;
  EXPECT_EQ(Rows("SELECT 4 FROM DUAL"), std::vector<std::string>{"4"});
}

// A task whose report type no task type takes.
class FetchworkUnknownType : public FetchworkCommands {
protected:
  void SetUp() override {
    const auto fixture = prefix_.Path() / "unknown_type.sql";
    // The row is marked Done, so the refusal in the tests comes from its report type and not from
    // the check on the status. Its id, 109, is above 101 and 102, which makes it the last task of
    // job 1.
    runtime::testing::WriteFile(
        fixture,
        "INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, "
        "DESTINATIONID, SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES "
        "(109, 1, 11, 'Pie', 'PIE CHART', 'X', 1, 1, 5, 'N', '0', 4, 'Done');\n");
    standInExtra_ = {"--fixture", fixture.string()};
    FetchworkCommands::SetUp();
  }
};

// No id is printed, because the task was never queued, and the command must not treat having
// nothing to wait for as success.
TEST_F(FetchworkUnknownType, ATaskNoTaskTypeTakesIsNotReportedDone) {
  const ChildOutput result = Run({"download", "--task", "109"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("Task 109 was not queued: unknown report type \"PIE CHART\""),
            std::string::npos)
      << result.err;
}

// One refused task makes the whole command end with 1, but the other two are still followed to
// their end. The reason in task 101's line now names 109, the last task of the job, on which the
// mail would have depended.
TEST_F(FetchworkUnknownType, ARefusedTaskOfAJobIsToldAndTheOthersAreFollowed) {
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // The job's last task, 109, was refused: nothing of the job is mailed.
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{"101", "102",
                                                         "Task 101 done: no file (not mailed: a job's mail goes with "
                                                         "its last task, and task 109 was not handed on)",
                                                         "Task 102 done: no file"}))
      << result.err;
  EXPECT_NE(result.err.find("Task 109 was not queued: unknown report type \"PIE CHART\""),
            std::string::npos)
      << result.err;
  // That wording is for a download of which nothing at all was queued, and here two of the three
  // tasks were.
  EXPECT_EQ(result.err.find("nothing was handed on"), std::string::npos) << result.err;
}

// Every run of task 101 takes a while, as a report macro would, and ends
// with the macro's status; the engine's transport is free meanwhile.
class FetchworkHeldRun : public FetchworkCommands {
protected:
  // Both variables are members and so are set before the base SetUp, which needs no change here.
  // The first makes the run write its statuses; the second names the task whose run is held.
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
  ScopedEnv holds_{"NERIMO_FIXTURE_HOLDS", "101:8000"};
};

// Two clients use one engine at the same time, and the second one's call fails. The error must go
// to the client that caused it and must not turn the running task into a failed one.
TEST_F(FetchworkHeldRun, AnotherClientsFailingCallLeavesTheRunningTaskDone) {
  Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  const ChildOutput log = Run({"log", "--task", "203"});
  EXPECT_EQ(log.exitCode, 1) << log.err;
  EXPECT_NE(log.err.find("task 203 has no log file"), std::string::npos) << log.err;

  const ChildOutput done = download.Finish(kCommandDeadline);
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(Lines(done.out),
            (std::vector<std::string>{"101", "Task 101 done: no file (not mailed: a task alone is never mailed, only a "
                                             "job's download mails)"}));
  EXPECT_EQ(done.err.find("Error"), std::string::npos) << "the other client's error is its own: " << done.err;
}

// Two commands ask for the same task, so the engine runs it twice, one run after the other. Each
// command has to report the statuses of the run it waited for, told apart by "run 1" and "run 2".
TEST_F(FetchworkHeldRun, ATasksLineListsTheStatusesOfItsOwnRunOnly) {
  Child first("fetchwork", {"--verbose", "download", "--task", "101"});
  ASSERT_TRUE(first.WaitForError("Task 101 started\n", kCommandDeadline)) << first.Output().err;
  // Asked for again while it runs: the second command follows the run after.
  Child second("fetchwork", {"--verbose", "download", "--task", "101"});
  // The id shows that the engine has queued the second request. The first run is still being held
  // at that time, so the second gets a run of its own.
  ASSERT_TRUE(second.WaitForOutput("101\n", kCommandDeadline)) << second.Output().err;

  const ChildOutput ranFirst = first.Finish(kCommandDeadline);
  EXPECT_EQ(ranFirst.exitCode, 0) << ranFirst.err;
  // The messages of one run are listed in the order they came, with " / " between them. If the
  // second run's statuses were mixed in, the line would not end after "run 1".
  EXPECT_NE(ranFirst.out.find("; status: Done: Done: Done; messages: Download queued / Excel report saved: run 1\n"),
            std::string::npos)
      << ranFirst.out;
  const ChildOutput ranSecond = second.Finish(kCommandDeadline);
  EXPECT_EQ(ranSecond.exitCode, 0) << ranSecond.err;
  EXPECT_NE(ranSecond.out.find("; status: Done: Done: Done; messages: Download queued / Excel report saved: run 2\n"),
            std::string::npos)
      << ranSecond.out;
}

// The engine's own task types, for what the fixture's do not show.
class FetchworkRealEngine : public FetchworkCommands {
protected:
  // Selects the engine program that the front end starts, in place of the build with the fixture's
  // task types.
  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
};

// Tries the output kinds log, raw and map, and log for a whole job. What is shown to the user is a
// copy below the prefix; the engine's own temporary file is used up with the engine, so the copies
// are read after its end.
TEST_F(FetchworkRealEngine, TheOtherOutputKindsEndAsTheyWentAndWhatTheyShowOutlivesTheEngine) {
  const std::filesystem::path keptLog = prefix_.Path() / "fetchwork" / "logs" / "task-101.log";
  const std::filesystem::path keptRaw = prefix_.Path() / "fetchwork" / "raw" / "task-101.txt";
  const ChildOutput log = Run({"download", "--task", "101", "--output", "log"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  ASSERT_EQ(Lines(log.out).size(), 2u) << log.out;
  EXPECT_TRUE(Lines(log.out)[1].starts_with("Task 101 done: " + keptLog.string())) << log.out;

  // The engine's own copy is named with --verbose only.
  const ChildOutput raw = Run({"--verbose", "download", "--task", "101", "--output", "raw"});
  EXPECT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_NE(raw.out.find("Task 101 done: " + keptRaw.string()), std::string::npos) << raw.out;
  std::smatch shown;
  // The captured path points into the text of raw.err, which stays alive to the end of the test.
  // It is needed once more, after the engine has gone.
  ASSERT_TRUE(std::regex_search(raw.err, shown, std::regex("DisplayFile: ([^\n]*\\.tmp)\n"))) << raw.err;

  // A kind of output that the report cannot give is refused before queueing, with the report's
  // type and kind in the message, and the command ends with 1.
  const ChildOutput map = Run({"download", "--task", "101", "--output", "map"});
  EXPECT_EQ(map.exitCode, 1) << map.out;
  EXPECT_NE(map.err.find("Task 101 was not queued: a report of type \"TRAFFIC\" and kind \"X\" makes "
                         "no map"),
            std::string::npos)
      << map.err;

  const std::filesystem::path keptJobLog = prefix_.Path() / "fetchwork" / "logs" / "job-1.log";
  const ChildOutput jobLog = Run({"download", "--job", "1", "--output", "log"});
  EXPECT_EQ(jobLog.exitCode, 0) << jobLog.err;
  // Asked for a job's log, the command prints a single line, without the task ids and result lines
  // of a normal job download.
  EXPECT_EQ(jobLog.out, "Log of job 1: " + keptJobLog.string() + "\n") << jobLog.err;

  // The engine's temporary files go at its end; the kept copies stay.
  const ChildOutput version = Run({"version"});
  std::smatch program;
  ASSERT_TRUE(std::regex_search(version.out, program, std::regex("ProcessId: (\\d+)"))) << version.out;
  // The temporary files go when the engine ends, so the two checks below are meaningful only after
  // this wait.
  ASSERT_TRUE(runtime::testing::EndsWithin(static_cast<pid_t>(std::stol(program[1])), kProgramEnds));
  EXPECT_FALSE(std::filesystem::exists(shown[1].str())) << "the engine's own copy outlived it";
  EXPECT_EQ(runtime::testing::ReadFile(keptLog),
            std::regex_replace(runtime::testing::ReadFile(kStandInFolder / "demo_spool" / "job1" / "job1.log"),
                               std::regex("\n"), "\r\n"));
  EXPECT_NE(runtime::testing::ReadFile(keptRaw).find("_PACE_CONTROL_INFORMATION_"), std::string::npos);
  // For this demo data the log of job 1 and that of task 101 are the same file on the server, so
  // the two kept copies have to be equal.
  EXPECT_EQ(runtime::testing::ReadFile(keptJobLog), runtime::testing::ReadFile(keptLog)) << "job 1's log, as task 101's";
}

// Task 102's spool file is gone from the server: its download fails.
class FetchworkMissingSpool : public FetchworkRealEngine {
protected:
  // The demo folder is copied first, so the file is removed from the copy and other tests still
  // find theirs. spoolFolder_ has to be set before the base SetUp, which hands it on.
  void SetUp() override {
    spoolFolder_ = prefix_.Path() / "spool";
    std::filesystem::copy(kStandInFolder / "demo_spool", spoolFolder_, std::filesystem::copy_options::recursive);
    std::filesystem::remove(spoolFolder_ / "job1" / "r102.lis");
    FetchworkRealEngine::SetUp();
  }
};

// The failure is known from three sides: the engine's error, its message and the final status.
// Normally the result line alone tells it; with --verbose the other two are shown as well.
TEST_F(FetchworkMissingSpool, AFailedDownloadIsToldOnceUnlessVerbose) {
  const std::string told = "Task 102 failed: Download failed Velquor Server Error: 'Empty Spool File'";
  const ChildOutput plain = Run({"download", "--task", "102"});
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  EXPECT_EQ(Lines(plain.out), (std::vector<std::string>{"102", told}));
  // The engine's error and its "Download failed" message say what the result line says.
  EXPECT_EQ(Told(plain.err), "Task 102 started\n");

  const ChildOutput verbose = Run({"--verbose", "download", "--task", "102"});
  EXPECT_EQ(verbose.exitCode, 1) << verbose.err;
  ASSERT_EQ(Lines(verbose.out).size(), 2u) << verbose.out;
  // The verbose line begins with the same text as the plain one, so whoever reads the reason finds
  // it in the same place, with the statuses added behind it.
  EXPECT_TRUE(Lines(verbose.out)[1].starts_with(told + "; status: ")) << verbose.out;
  EXPECT_NE(verbose.err.find("CriticalError: "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("InformationalMsg: Download failed, Task: 102 Velquor Server Error: \n  'Empty Spool "
                             "File'\n"),
            std::string::npos)
      << verbose.err;
}

// The same, and the answer to its failure status is cut (the server took
// it): the step its last answered status names is no reason.
class FetchworkMissingSpoolAnswerCut : public FetchworkMissingSpool {
protected:
  // The steps are chained: this sets the fault, the parent prepares the folder without the file,
  // and the base then starts the server with both.
  void SetUp() override {
    standInExtra_ = {"--fault", "close-mid-frame@Download failed"};
    FetchworkMissingSpool::SetUp();
  }
};

// The last status that was answered belongs to an earlier step of the run. The reason must
// therefore come from the run itself, not from what the engine last heard from the server.
TEST_F(FetchworkMissingSpoolAnswerCut, TheFailedLineGivesTheRunsOwnReason) {
  const ChildOutput failed = Run({"download", "--task", "102"});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_EQ(Lines(failed.out),
            (std::vector<std::string>{"102", "Task 102 failed: Download failed Velquor Server Error: 'Empty Spool File'"}))
      << failed.err;
  EXPECT_EQ(failed.err.find("Velquor"), std::string::npos) << "said once: " << failed.err;
  // The failure the server took is there once, however the engine checks
  // it again (the query must not hold the fault's words).
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 102 AND STATUS_MESSAGE LIKE 'Download "
                 "fail%'")
                .size(),
            1u);
}

// This fixture does not run setup, so the report macros are missing. The advice to run it has to
// reach the user as the reason of the failure, in front of the engine's technical error.
TEST_F(FetchworkRealEngine, AMissingSetupIsToldAsWhatToDoBeforeTheEnginesError) {
  const std::string macrosMissing =
      "The report macros are missing on this machine: run 'fetchwork setup' once, then download again.\n";
  const ChildOutput plain = Run({"download", "--task", "101"});
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  ASSERT_EQ(Lines(plain.out).size(), 2u) << plain.out;
  // Once, as why the task failed.
  EXPECT_TRUE(Lines(plain.out)[1].starts_with("Task 101 failed: " + macrosMissing.substr(0, macrosMissing.size() - 1)))
      << plain.out;
  EXPECT_EQ(Told(plain.err), "Task 101 started\n");

  const ChildOutput verbose = Run({"--verbose", "download", "--task", "101"});
  EXPECT_EQ(verbose.exitCode, 1) << verbose.err;
  const size_t told = verbose.err.find(macrosMissing);
  ASSERT_NE(told, std::string::npos) << verbose.err;
  // The search starts at the advice and must hit exactly where it ends, so the engine's error
  // follows on the very next line with nothing in between.
  EXPECT_EQ(verbose.err.find("CriticalError: ", told), told + macrosMissing.size()) << verbose.err;
  EXPECT_EQ(verbose.err.find("\\n"), std::string::npos) << verbose.err;
}

// Task 101's report data runs past the last row a sheet holds: the report
// cannot be opened, with the macros in place.
class FetchworkUnopenableReport : public FetchworkRealEngine {
protected:
  void SetUp() override {
    spoolFolder_ = prefix_.Path() / "spool";
    std::filesystem::copy(kStandInFolder / "demo_spool", spoolFolder_, std::filesystem::copy_options::recursive);
    const std::filesystem::path spool = spoolFolder_ / "job1" / "r101.lis";
    std::string text = runtime::testing::ReadFile(spool);
    // The loop includes its upper end and so adds 1048577 lines, one more than the 1,048,576 a
    // sheet holds. The report is too long whatever was in the file before.
    for (int i = 0; i <= 1048576; ++i) text += "a\n";
    runtime::testing::WriteFile(spool, text);
    FetchworkRealEngine::SetUp();
  }
};

TEST_F(FetchworkUnopenableReport, IsToldInTheEnginesWordsWithTheSheetsReasonInTheLog) {
  // Without setup the download would already fail over the missing macros, and the text would
  // never be opened.
  ASSERT_EQ(Run({"setup"}).exitCode, 0);
  const ChildOutput plain = Run({"download", "--task", "101"});
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  ASSERT_EQ(Lines(plain.out).size(), 2u) << plain.out;
  const std::filesystem::path install = prefix_.Path() / "drive_c" / "Program Files" / "Viz 2.1 Odivuro Zazivoz";
  // The engine's error is why, said once.
  EXPECT_EQ(Lines(plain.out)[1], "Task 101 failed: Excel Workbook not found: " +
                                     (install / "Cell traffic_busy hour.tmp").string() +
                                     ". (not mailed: a task alone is never mailed, only a job's download mails)")
      << plain.out;
  EXPECT_EQ(Told(plain.err), "Task 101 started\n");

  TearDown();  // the program's records are all taken once it has ended
  ASSERT_TRUE(testing::GoneWithin(runtime::ipc::SocketPath("noteledger"), kProgramEnds));
  const std::string log = runtime::testing::ReadFile(install / "Logs" / "StatusMonitor.log");
  const size_t failed = log.find(" open failed.");
  ASSERT_NE(failed, std::string::npos) << log;
  // The search starts at the failed open, so the reason has to come after it in the log and cannot
  // be an earlier record.
  EXPECT_NE(log.find("*Error: The text has more than 1,048,576 lines, more than a sheet holds; it is not opened",
                     failed),
            std::string::npos)
      << log;
}

// Ctrl-C ends the command that waits, not the work it asked for. The test then asks the engine
// directly whether it still has the task.
TEST_F(FetchworkSlowServer, CtrlCStopsTheWaitingButNotTheTask) {
  Child download("fetchwork", {"download", "--task", "101"});
  // The signal must not come before the task is in the engine, and the printed id is the sign of
  // that.
  ASSERT_TRUE(download.WaitForOutput("101\n", kCommandDeadline)) << download.Output().err;
  ::kill(download.Pid(), SIGINT);
  const ChildOutput result = download.Finish(kCommandDeadline);
  // 130 is 128 plus the number of SIGINT, 2, the value a shell also gives for an interrupted
  // command.
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_TRUE(result.err.ends_with("fetchwork: interrupted: the tasks go on in the engine\n")) << result.err;
  runtime::ipc::ClientOptions options;
  options.service = "webfetchwork";
  // The state asked for has to be that of the engine which took the task, so the client is told
  // not to restart a server.
  options.restartServer = false;
  const nlohmann::json state = runtime::ipc::Client(options).Call("", "EngineState", nlohmann::json::array());
  // The task may already run or still be queued, depending on timing, and either shows that it was
  // not dropped. The braces build an array with one element, the form in which the queue is given.
  EXPECT_TRUE(state["running"] == "101" || state["queued"] == nlohmann::json{"101"}) << state.dump();
}

// The values as their readers look them up (the e-mail client spells its key
// "EmailOptions"); nullopt when missing.
std::optional<std::string> RegistryText(std::string_view key, std::string_view name) {
  const auto store = runtime::RegistryStore::Current();
  const auto opened = store->OpenKey(key);
  // A missing key and a missing value both give nullopt, so a comparison with an expected text
  // fails in the normal way and no key that was not opened is used.
  return opened ? store->FindValue(*opened, name) : std::nullopt;
}

// Runs setup twice in one prefix. The second run changes one setting, and the check covers three
// groups: values given now, values given earlier, and values that setup fills in by itself.
TEST(FetchworkSetup, WritesTheInstallersSettingsAndTheMacroFolderAndKeepsWhatALaterRunLeavesOut) {
  runtime::testing::TempPrefix prefix;
  const ChildOutput first = Child("fetchwork", {"setup", "--smtp-host", "127.0.0.1", "--smtp-port", "2525", "--sender",
                                                "reports@example.org"})
                                .Finish(kCommandDeadline);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Only --smtp-port again: the server and sender stay.
  const ChildOutput again = Child("fetchwork", {"setup", "--smtp-port", "2526"}).Finish(kCommandDeadline);
  ASSERT_EQ(again.exitCode, 0) << again.err;

  const std::string machine = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\";
  const std::string user = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\";
  struct Expected {
    std::string key, name, data;
  };
  // The port must be 2526 from the second run, while the server and the sender come from the
  // first. Logging, the log level and the mail size were never given on a command line.
  const std::vector<Expected> expected{
      {machine + "Velquor\\Nerimo\\Setup", "AppRootFolder", "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz"},
      {user + "StatusMonitor\\Settings", "Logging", "True"},
      {user + "StatusMonitor\\Settings", "LogLevel", "3"},
      {user + "EmailOptions", "SMTP Server", "127.0.0.1"},
      {user + "EmailOptions", "SMTP Port Number", "2526"},
      {user + "EmailOptions", "Reply Email Address", "reports@example.org"},
      {user + "EmailOptions", "Max Email Size", "2000"},
  };
  for (const Expected& e : expected) EXPECT_EQ(RegistryText(e.key, e.name), e.data) << e.key << " " << e.name;
  const auto mailClient = RegistryText(machine + "Clients\\Mail", "");
  ASSERT_TRUE(mailClient.has_value());
  // Setup has to leave some mail client registered; which one is left open.
  EXPECT_FALSE(mailClient->empty());

  const auto macros = prefix.Path() / "drive_c" / "Program Files" / "Viz 2.1 Odivuro Zazivoz" / "SystemMacros";
  for (const char* file : {"BrinMain.XLS", "Apmacro/BrinMain.XLS", "Apmacro/TrafTemplWC.xls"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(macros / file)) << macros / file;
  }
}

// Every entry below `folder`.
std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) entries.push_back(entry.path());
  // The iterator gives entries in no defined order. Sorted, two lists taken at different times can
  // be compared directly.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The suite's programs, started by their full path as a shell would from
// PATH: each speaks of itself by its plain name.
const std::vector<std::string> kPrograms{"fetchwork",  "webfetchwork", "sheetapp",          "emitstation",
                                         "noteledger", "dataserver",   "dataserver_client", "plotpanel_host"};

// Help and version are answered before a program does anything else: the entries below the prefix
// are listed before the first call and must be the same after the last.
TEST(FetchworkPrograms, AnswerHelpAndVersionAndStartNothing) {
  runtime::testing::TempPrefix prefix;
  const std::vector<std::filesystem::path> before = Entries(prefix.Path());
  for (const std::string& program : kPrograms) {
    const ChildOutput help = Child(program, {"--help"}).Finish(kCommandDeadline);
    EXPECT_EQ(help.exitCode, 0) << program << ": " << help.err;
    // What it is, then how it is started.
    const std::vector<std::string> lines = Lines(help.out);
    // The second line is read below, so a shorter help text has to end the test here.
    ASSERT_GE(lines.size(), 2u) << program << ": " << help.out;
    EXPECT_TRUE(lines[1].starts_with("Usage: " + program + " [OPTIONS]")) << program << ": " << lines[1];
    EXPECT_NE(help.out.find("--version"), std::string::npos) << program << ": " << help.out;
    EXPECT_NE(help.out.find("\nExample:\n  "), std::string::npos) << program << ": " << help.out;
    // The parser's own words for types and checks.
    for (const char* word : {" TEXT", " INT", " UINT", "FLOAT", "BOOLEAN", "REQUIRED", ":INT", ":TEXT", " in ["}) {
      // These are the words the option parser would put into a help text by default. Finding one
      // means that an option was left without a description of its own.
      EXPECT_EQ(help.out.find(word), std::string::npos) << word << " in " << program << ": " << help.out;
    }

    const ChildOutput version = Child(program, {"--version"}).Finish(kCommandDeadline);
    EXPECT_EQ(version.exitCode, 0) << program << ": " << version.err;
    // Just the first line is compared, because a program may add more: fetchwork follows with a
    // line on the engine.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), program + " 2.1.0") << program;
  }
  // A value is named for what it is, and a needed option is said to be.
  const struct {
    std::string program;
    std::vector<std::string> shown;
  } placeholders[] = {
      {"dataserver",
       {"  --port PORT=6444 ", "  --fixture FILE ... ", "  --spool FOLDER ", "  --frame-timeout MS=30000 "}},
      {"dataserver_client", {"  --port PORT=6444 ", "  --user USER (required) "}},
      {"sheetapp", {"  --service NAME ", "  --install-macros FOLDER "}},
      {"plotpanel_host", {"  script ", "  --render FILE ", "  --size WIDTHxHEIGHT=800x600 "}},
  };
  for (const auto& p : placeholders) {
    const ChildOutput help = Child(p.program, {"--help"}).Finish(kCommandDeadline);
    for (const std::string& shown : p.shown) {
      // The patterns hold the spaces around them. "--port PORT=6444 " therefore matches when the
      // default ends there, and would not match a longer number.
      EXPECT_NE(help.out.find(shown), std::string::npos) << shown << " in " << p.program << ": " << help.out;
    }
  }
  EXPECT_EQ(Entries(prefix.Path()), before) << "a program wrote below the prefix";

  // Ctrl-C at the password prompt gives the terminal its echo back.
  testing::TerminalChild login("fetchwork", {"login", "--host", "127.0.0.1", "--user", "demo"});
  // Echo is switched off for the prompt, so its state is read after the prompt has appeared.
  ASSERT_TRUE(login.WaitFor("Password: ", kCommandDeadline)) << login.Text();
  EXPECT_FALSE(login.Echoes());
  // This is the character a terminal sends for Ctrl-C. It is typed and not sent as a signal, so
  // the terminal itself has to turn it into the interrupt.
  login.Type("\x03");
  EXPECT_EQ(login.Finish(kCommandDeadline), 130) << login.Text();
  EXPECT_TRUE(login.Echoes());
}

TEST(FetchworkPrograms, WrongUsageIsOneLineNamingTheWordAndEndsInExit2) {
  runtime::testing::TempPrefix prefix;
  const std::vector<std::filesystem::path> before = Entries(prefix.Path());
  for (const std::string& program : kPrograms) {
    const ChildOutput wrong = Child(program, {"--colour"}).Finish(kCommandDeadline);
    EXPECT_EQ(wrong.exitCode, 2) << program;
    EXPECT_EQ(wrong.out, "") << program;
    // The whole message is compared: the program's plain name, although it is started by its full
    // path, then the word it did not know, then where to look.
    EXPECT_EQ(Told(wrong.err), program + ": unknown option '--colour'; try '" + program + " --help'\n");
  }

  // The rows cover missing values, text in place of numbers, ranges, missing or conflicting
  // options and surplus words. The limits differ by program: port 0 is refused by the client,
  // whose range starts at 1, while the server's starts at 0. The largest number,
  // 18446744073709551615, is the highest 64-bit unsigned value.
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string told;  // between "<program>: " and "; try '<program> --help'"
  } cases[] = {
      {"dataserver_client", {"--user", "demo", "--port"}, "--port needs a value"},
      {"dataserver_client", {"--user", "demo", "--port", "many"}, "--port many is not a whole number (1 to 65535)"},
      {"dataserver_client", {"--user", "demo", "--port", "0"}, "--port 0 is out of range (1 to 65535)"},
      {"dataserver", {"--port", "70000"}, "--port 70000 is out of range (0 to 65535)"},
      {"dataserver", {"--max-connections", "0"}, "--max-connections 0 is out of range (1 to 18446744073709551615)"},
      {"dataserver", {"--frame-timeout", "-5"}, "--frame-timeout -5 is out of range (0 to 1000000000000)"},
      {"dataserver", {"--max-frame", "1k"}, "--max-frame 1k is not a whole number (0 to 18446744073709551615)"},
      {"dataserver", {"--fault", "nothing"}, "--fault 'nothing' is no fault switch (see PROTOCOL.md)"},
      {"dataserver_client", {"--port", "6444"}, "--user is required"},
      // Unknown first, and the value after "=" may be a password.
      {"dataserver_client", {"--pasword=secret"}, "unknown option '--pasword'"},
      {"dataserver", {"--port", "0", "schema.sql"}, "unexpected argument 'schema.sql'"},
      {"plotpanel_host", {"--size", "800"}, "--size takes WIDTHxHEIGHT, not 800"},
      {"plotpanel_host", {"--render", "chart.jpg"}, "--render writes a .png or .svg file, not chart.jpg"},
      {"sheetapp", {}, "--service or --install-macros is needed"},
      {"sheetapp", {"--service", "x", "--install-macros", (prefix.Path() / "install").string()},
       "--service and --install-macros cannot be given together"},
      {"plotpanel_host",
       {"/dev/null", "--render", (prefix.Path() / "p.png").string(), "--screenshot", (prefix.Path() / "s.png").string()},
       "--render and --screenshot cannot be given together"},
  };
  for (const auto& c : cases) {
    const ChildOutput wrong = Child(c.program, c.arguments).Finish(kCommandDeadline);
    EXPECT_EQ(wrong.exitCode, 2) << c.program << " " << c.told;
    EXPECT_EQ(wrong.out, "") << c.program << " " << c.told;
    EXPECT_EQ(Told(wrong.err), c.program + ": " + c.told + "; try '" + c.program + " --help'\n");
  }
  // Some cases name an output file or an install folder below the prefix. A refused command must
  // not have created any of them.
  EXPECT_EQ(Entries(prefix.Path()), before) << "a program wrote below the prefix";
}

// Exit 2 is for wrong usage only: a file that cannot be read or written is a
// failure, told with the file and the system's reason.
TEST(FetchworkPrograms, AFileThatCannotBeReadOrWrittenIsAFailureNamingTheFileAndWhy) {
  runtime::testing::TempPrefix prefix;
  const std::string missing = (prefix.Path() / "missing").string();
  // A full disk, under the names a picture takes.
  const std::string fullPng = (prefix.Path() / "full.png").string();
  const std::string fullSvg = (prefix.Path() / "full.svg").string();
  // Writing to /dev/full fails with "No space left on device". The link gives it a name ending in
  // .png or .svg, which the program demands before it tries to write.
  std::filesystem::create_symlink("/dev/full", fullPng);
  std::filesystem::create_symlink("/dev/full", fullSvg);
  const struct {
    std::string program;
    std::vector<std::string> arguments;
    std::string told;
  } cases[] = {
      {"plotpanel_host", {missing, "--render", (prefix.Path() / "p.png").string()},
       "plotpanel_host: cannot read " + missing + ": No such file or directory\n"},
      {"plotpanel_host", {prefix.Path().string(), "--render", (prefix.Path() / "p.png").string()},
       "plotpanel_host: cannot read " + prefix.Path().string() + ": Is a directory\n"},
      {"dataserver", {"--port", "0", "--fixture", missing},
       "dataserver: Cannot read the script " + missing + ": No such file or directory\n"},
      {"plotpanel_host", {"/dev/null", "--render", missing + "/p.png"},
       "plotpanel_host: cannot write " + missing + "/p.png: No such file or directory\n"},
      {"plotpanel_host", {"/dev/null", "--render", missing + "/p.svg"},
       "plotpanel_host: cannot write " + missing + "/p.svg: No such file or directory\n"},
      {"plotpanel_host", {"/dev/null", "--render", fullPng},
       "plotpanel_host: cannot write " + fullPng + ": No space left on device\n"},
      {"plotpanel_host", {"/dev/null", "--render", fullSvg},
       "plotpanel_host: cannot write " + fullSvg + ": No space left on device\n"},
  };
  for (const auto& c : cases) {
    const ChildOutput failed = Child(c.program, c.arguments).Finish(kCommandDeadline);
    EXPECT_EQ(failed.exitCode, 1) << c.program << ": " << failed.err;
    // After whatever Qt says of the session it finds.
    EXPECT_TRUE(failed.err.ends_with(c.told)) << failed.err;
  }
  // A program that clears up after a failed write could remove the link. It was there before, so
  // it has to stay; is_symlink looks at the link and not at what it points to.
  EXPECT_TRUE(std::filesystem::is_symlink(fullPng)) << "what was there is not the program's to remove";
  // Clearing up through the link could hit the device itself when the tests run with enough
  // rights, so it is checked as well.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  // A disk that fills part-way through the picture: the file it made is not
  // left half written; a file that was there before is still there.
  // A link that points nowhere yet makes the file it names.
  const std::filesystem::path made = prefix.Path() / "made.png";
  const std::filesystem::path there = prefix.Path() / "there.png";
  const std::filesystem::path link = prefix.Path() / "link.png";
  const std::filesystem::path linked = prefix.Path() / "linked.png";
  runtime::testing::WriteFile(there, "an older picture");
  std::filesystem::create_symlink(linked, link);
  for (const std::filesystem::path& picture : {made, there, link}) {
    std::unique_ptr<Child> host;
    {
      // A child inherits the limit when it is started, so it has to be in force around its
      // construction. The block ends it right after, and the test's own writes are not cut.
      const testing::ScopedFileSizeLimit limit(512);
      host = std::make_unique<Child>("plotpanel_host", std::vector<std::string>{"/dev/null", "--render", picture.string()});
    }
    const ChildOutput failed = host->Finish(kCommandDeadline);
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_TRUE(failed.err.ends_with("plotpanel_host: cannot write " + picture.string() + ": File too large\n"))
        << failed.err;
    // exists follows links: the older picture has to be there still, the new file must be gone,
    // and for the link the answer is about the file it names.
    EXPECT_EQ(std::filesystem::exists(picture), picture == there) << picture;
  }
  EXPECT_FALSE(std::filesystem::exists(linked)) << "the file the link made is left half written";
}

// An output stream that fails must turn a command that otherwise succeeded into exit 1. Help and a
// listing are tried, so that both the option parser's output and a command's own are covered.
TEST(FetchworkPrograms, OutputThatCannotBeWrittenIsAFailure) {
  const runtime::testing::TempPrefix prefix;
  const std::filesystem::path told = prefix.Path() / "told.txt";
  for (const char* command : {"--help", "profile list"}) {
    // The line goes through a shell because it needs redirections. The paths are in single quotes
    // to survive spaces, while the command is left unquoted so that "profile list" becomes two
    // words.
    const std::string line = "'" + runtime::ProgramPath("fetchwork").string() + "' " + command + " >/dev/full 2>'" +
                             told.string() + "'";
    const int status = std::system(line.c_str());
    // The exit status can be taken from the value when the process ended normally, not by a
    // signal, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    EXPECT_EQ(runtime::testing::ReadFile(told), "fetchwork: cannot write the output: No space left on device\n")
        << command;
  }
}

// The prefix is where the programs keep their state, and it must be a directory that belongs to
// the user. The message has to say which of the two is not met.
TEST(FetchworkPrefix, AnUnusablePrefixIsRefusedWithItsOwnReason) {
  const runtime::testing::TempPrefix prefix;
  const auto file = prefix.Path() / "not-a-folder";
  runtime::testing::WriteFile(file, "x");
  std::vector<std::pair<std::filesystem::path, std::string>> cases{{file, "it is not a directory"}};
  const auto foreign = prefix.Path() / "foreign";
  std::filesystem::create_directory(foreign);
  // Only root can give a folder away.
  if (::chown(foreign.c_str(), 4242, 4242) == 0) cases.emplace_back(foreign, "it belongs to user 4242");
  // There are one or two cases: without the right to change the owner, chown fails and the second
  // is left out, so the test also passes for a normal user.
  for (const auto& [path, reason] : cases) {
    ScopedEnv unusable("NERIMO_PREFIX", path.c_str());
    const ChildOutput listed = Child("fetchwork", {"profile", "list"}).Finish(kCommandDeadline);
    // A folder that cannot be used is a failure of the surroundings and gives 1; the command
    // itself was typed correctly, so it is not 2.
    EXPECT_EQ(listed.exitCode, 1) << listed.err;
    EXPECT_NE(listed.err.find("Cannot keep per-user state in " + path.string() + ": " + reason), std::string::npos)
        << listed.err;
  }
}

}  // namespace
}  // namespace fetchwork
