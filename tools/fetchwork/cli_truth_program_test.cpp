// bin/fetchwork end to end against the stand-in: what the command line and
// the server's rows say after a download is what happened, each reason
// said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"
#include "runtime/testing/files.hpp"

namespace fetchwork {
namespace {

using testing::ChildOutput;
using testing::ClosedPort;
using testing::FetchworkCommands;
using testing::Lines;
using testing::ScopedEnv;
using testing::Told;

// Job 1 with a third task that no task type takes and whose message says
// its download is pending; a task's and a job's message stored with line
// breaks, as a spool failure writes them.
class FetchworkTruth : public FetchworkCommands {
protected:
  void SetUp() override {
    const auto fixture = prefix_.Path() / "truth.sql";
    // The doubled quotes inside the SQL literal store the message of task 302 with single quotes
    // around Empty Spool File. Its line break is a carriage return and a line feed after a blank,
    // the one in job 3's message a bare line feed, so both forms are covered.
    runtime::testing::WriteFile(
        fixture,
        "INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, "
        "DESTINATIONID, SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES "
        "(109, 1, 11, 'Pie', 'PIE CHART', 'X', 1, 1, 5, 'N', '0', 4, 'Pending');\n"
        "UPDATE RG_TASKLIST SET STATUS_MESSAGE = 'Download failed Velquor Server Error: ' || char(13) || char(10) "
        "|| '''Empty Spool File''' WHERE ID = 302;\n"
        "UPDATE RG_JOBLIST SET STATUS_MESSAGE = 'Job Group download failed' || char(10) || '(no spoolfile)' "
        "WHERE ID = 3;\n");
    standInExtra_ = {"--fixture", fixture.string()};
    FetchworkCommands::SetUp();
  }
  // A member rather than a line in SetUp: members are initialized when the fixture object is
  // constructed, so the variable is set before SetUp runs.
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

// Two of the job's three tasks end well, yet the exit code is 1, because one task that was not
// queued is enough to fail the request. The test then reads the same outcome back from the
// server's two status views.
TEST_F(FetchworkTruth, ARefusedTaskFailsItsJobOnTheServerAndAnUnmailedTaskSaysWhy) {
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // Task 101's destination mails, but the job's last task, 109, was refused.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{"101", "102",
                                      "Task 101 done: no file (not mailed: a job's mail goes with its last task, and "
                                      "task 109 was not handed on)",
                                      "Task 102 done: no file"}))
      << result.err;
  // The refusal goes to standard error ahead of the started lines, so a script that reads ids from
  // standard output does not meet it.
  EXPECT_EQ(Told(result.err),
            "Task 109 was not queued: unknown report type \"PIE CHART\"\n"
            "Task 101 started\nTask 102 started\n");

  // Other users read the job as failed, not delivered, nor forever started.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM REPORT_STATUS_V WHERE JOB_ID = 1 ORDER BY TASK_ID"),
            (std::vector<std::string>{"Done", "Done", "Download failed (unknown report type \"PIE CHART\")"}));
  // The job's row must fail although tasks 101 and 102 are done, since the refused task counts as
  // one of its tasks.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM REPORT_GROUP_STATUS_V WHERE JOB_ID = 1"),
            std::vector<std::string>{"Job Group download failed"});
}

// First the messages with line breaks are read through each way of listing rows. Then downloads
// with an output the reports cannot make are refused, and the server's rows are compared from
// before and after.
TEST_F(FetchworkTruth, ListingsShowALineBreakAsABlankAndARefusedOutputIsToldOnce) {
  const ChildOutput tasks = Run({"tasks", "--job", "3", "--tsv"});
  EXPECT_EQ(tasks.exitCode, 0) << tasks.err;
  ASSERT_EQ(Lines(tasks.out).size(), 3u) << tasks.out;
  // The stored text is "Error: ", then CR LF, then the quoted words. It must show as "Error:
  // 'Empty Spool File'" with a single blank, so the blank and the two break characters fold into
  // one.
  EXPECT_TRUE(Lines(tasks.out)[2].ends_with("\tDownload failed Velquor Server Error: 'Empty Spool File'"))
      << tasks.out;
  const ChildOutput jobs = Run({"jobs", "--status", "failed"});
  ASSERT_EQ(Lines(jobs.out).size(), 2u) << jobs.out;
  // This listing is the aligned one, without --tsv, so two blanks stand before the message where
  // the tab stood above. The stored "failed", line feed, "(no spoolfile)" becomes "failed (no
  // spoolfile)".
  EXPECT_TRUE(Lines(jobs.out)[1].ends_with("  Job Group download failed (no spoolfile)")) << jobs.out;
  // The constant second column shows that the message stays one field of one row: the expected
  // result is a single entry in which "|x" follows directly on the message.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE, 'x' FROM RG_TASKLIST WHERE ID = 302"),
            std::vector<std::string>{"Download failed Velquor Server Error: 'Empty Spool File'|x"});

  // A report that makes no map: why it was not queued, and nothing after;
  // the request's mistake is not written on any row.
  const auto listed = [&] { return Run({"jobs", "--tsv"}).out; };
  // The job listing and the count of TASK_STATUS rows are taken before the refused requests and
  // compared after all of them, so a write by any one of the three cases would show.
  const std::string jobsBefore = listed();
  const std::vector<std::string> historyBefore = Rows("SELECT COUNT(*) FROM TASK_STATUS");
  // The cases refuse a single task, a job, and a job in which every task is refused. In the last
  // one task 109 is told for making no map, not for its unknown report type as in the test above,
  // so each task gets one reason.
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } cases[] = {
      {{"download", "--task", "101", "--output", "map"},
       "Task 101 was not queued: a report of type \"TRAFFIC\" and kind \"X\" makes no map; nothing was written on the "
       "server\n"},
      {{"download", "--job", "7", "--output", "map"},
       "Task 108 was not queued: a report of type \"TRAFFIC\" and kind \"T\" makes no map; nothing was written on the "
       "server\n"},
      {{"download", "--job", "1", "--output", "map"},
       "Task 101 was not queued: a report of type \"TRAFFIC\" and kind \"X\" makes no map; nothing was written on the "
       "server\n"
       "Task 102 was not queued: a report of type \"TRAFFIC\" and kind \"T\" makes no map; nothing was written on the "
       "server\n"
       "Task 109 was not queued: a report of type \"PIE CHART\" and kind \"X\" makes no map; nothing was written on "
       "the server\n"},
  };
  // No task was handed on, so there is no id to print and standard output must stay empty.
  for (const auto& c : cases) {
    const ChildOutput refused = Run(c.arguments);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(Told(refused.err), c.err);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM TASK_STATUS"), historyBefore);
  EXPECT_EQ(listed(), jobsBefore);
}

// The three outcomes of a save, in an order that matters because each uses the same profile name:
// a refused login saves nothing, an accepted one saves as checked, and an unreachable server saves
// as unchecked.
TEST_F(FetchworkCommands, AProfileIsSavedWithItsPasswordCheckedWhenTheServerCanTell) {
  // The password goes in on standard input with a line break after it, as if typed. Name, user and
  // host stay the same, so the calls differ in port and password alone.
  const auto add = [&](const std::string& port, const char* password) {
    return Run({"profile", "add", "demo", "--host", "127.0.0.1", "--port", port, "--user", "demo", "--current"},
               std::string(password) + "\n");
  };
  const ChildOutput mistyped = add(port_, "dmeo");
  EXPECT_EQ(mistyped.exitCode, 1) << mistyped.err;
  EXPECT_EQ(Told(mistyped.err), "fetchwork: profile \"demo\" was not saved: the login of demo at 127.0.0.1:" + port_ +
                              " was refused (a wrong user name or password); check the user name and password, and "
                              "add it again\n");
  // The profile saved before still logs in.
  EXPECT_EQ(Run({"login"}).exitCode, 0);

  const ChildOutput checked = add(port_, "demo");
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(Told(checked.err), "Profile \"demo\" saved as the current profile: user demo at 127.0.0.1:" + port_ +
                             ", password checked by a login.\n");

  // Nothing answers at this port, which gives the "Connection refused" told below. That is no
  // verdict on the password, so the profile is saved all the same.
  const std::string closed = ClosedPort();
  const ChildOutput unchecked = add(closed, "anything");
  EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
  EXPECT_EQ(Told(unchecked.err), "Profile \"demo\" saved as the current profile: user demo at 127.0.0.1:" + closed +
                               ", password not checked: the data server cannot be reached (Connection refused).\n");
  // One row with the closed port: the unchecked save replaced the earlier profile of that name
  // instead of adding a second one.
  EXPECT_EQ(Run({"profile", "list", "--tsv"}).out,
            "NAME\tHOST\tPORT\tUSER\tCURRENT\ndemo\t127.0.0.1\t" + closed + "\tdemo\tyes\n");

  // A refused login points to `profile add` only where a profile was used.
  ScopedEnv password("FETCHWORK_PASSWORD", "dmeo");
  // Host, port and user are given directly, so no profile takes part and the message must end
  // without the hint.
  EXPECT_EQ(Told(Run({"login", "--host", "127.0.0.1", "--port", port_, "--user", "demo"}).err),
            "fetchwork: Unable to login to dataserver 127.0.0.1:" + port_ + "; check the user name and password\n");
  // The login that follows names neither a profile nor a host, so it goes through the saved
  // profile and its refusal carries the hint.
  SaveProfile("mistyped", "demo", "dmeo");
  EXPECT_EQ(Told(Run({"login"}).err),
            "fetchwork: Unable to login to dataserver 127.0.0.1:" + port_ +
                "; check the user name and password ('fetchwork profile add' saves a profile again with new ones)\n");
}

// A data server that answers the login 3 s late, as over a slow link.
class FetchworkSlowLogin : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=3000@LOGIN Name"};
    FetchworkCommands::SetUp();
  }
};

// A slow answer is still an answer: the profile is saved as checked and the exit code is 0, with a
// waiting line said in between.
TEST_F(FetchworkSlowLogin, ALoginTheServerIsSlowToAnswerIsSaidWhileItWaits) {
  const ChildOutput added =
      Run({"profile", "add", "slow", "--host", "127.0.0.1", "--port", port_, "--user", "demo"}, "demo\n");
  EXPECT_EQ(added.exitCode, 0) << added.err;
  // Standard error is compared whole, without Told, so the waiting line has to come exactly once
  // and before the saved line.
  EXPECT_EQ(added.err, "waiting: the login at the data server 127.0.0.1:" + port_ +
                           " has not ended yet; the engine waits up to 120 s for each of the server's answers\n"
                           "Profile \"slow\" saved: user demo at 127.0.0.1:" +
                           port_ + ", password checked by a login.\n");
}

// A data server whose answer to the login is cut off: nothing refused it.
class FetchworkLoginAnswerLost : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "close-mid-frame@LOGIN"};
    FetchworkCommands::SetUp();
  }
};

// The same lost answer is judged by what was asked for: `profile add` can still save the profile
// and exits with 0, while `login` has nothing else to deliver and exits with 3.
TEST_F(FetchworkLoginAnswerLost, AProfileWhoseLoginAnswerWasLostIsSavedUnchecked) {
  const ChildOutput lost =
      Run({"profile", "add", "other", "--host", "127.0.0.1", "--port", port_, "--user", "demo"}, "demo\n");
  EXPECT_EQ(lost.exitCode, 0) << lost.err;
  // The word "refused" would blame the password, which the server did not reject here.
  EXPECT_EQ(lost.err.find("refused"), std::string::npos) << lost.err;
  // Just the end of the text is compared, so other lines may come before it.
  EXPECT_TRUE(lost.err.ends_with("Profile \"other\" saved: user demo at 127.0.0.1:" + port_ +
                                 ", password not checked: the answer of the data server 127.0.0.1:" + port_ +
                                 " to the login was lost.\n"))
      << lost.err;
  const ChildOutput login = Run({"login", "--host", "127.0.0.1", "--port", port_, "--user", "demo"}, "demo\n");
  EXPECT_EQ(login.exitCode, 3) << login.err;
  EXPECT_TRUE(login.err.ends_with("fetchwork: the answer of the data server 127.0.0.1:" + port_ +
                                  " to the login was lost; try again\n"))
      << login.err;
}

}  // namespace
}  // namespace fetchwork
