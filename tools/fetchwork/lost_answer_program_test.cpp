// An answer that never came, end to end in real time: the stand-in cuts its
// answer to a status or dies holding it, and what the command says, its exit
// code and the server's rows follow what the server took, never the
// transport's error. And a job's end line says what its request did with
// each task, among them one it could not hand on.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"

namespace fetchwork {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ChildOutput;
using testing::FetchworkCommands;
using testing::kCommandDeadline;
using testing::Lines;
using testing::ScopedEnv;
using testing::Told;

size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

// The engine's own task types; every answer to a status holding `fault`'s
// trigger is cut after the server took the write.
class LostAnswer : public FetchworkCommands {
protected:
  void StandIn(std::vector<std::string> extra) {
    standInExtra_ = std::move(extra);
    FetchworkCommands::SetUp();
  }
  std::string Server() const { return "the data server 127.0.0.1:" + port_; }
  // Setup with a mail server nobody listens on: a mail tried fails.
  void SetUpMailingNowhere() {
    ASSERT_EQ(Run({"setup", "--smtp-host", "127.0.0.1", "--smtp-port", testing::ClosedPort(), "--sender",
                   "reports@example.org"})
                  .exitCode,
              0);
  }
  std::vector<std::string> Statuses(const std::string& task) {
    return Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = " + task + " ORDER BY ROWID");
  }
  std::vector<std::string> JobLines(const std::string& job) {
    return Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = " + job + " AND TASK_ID IS NULL ORDER BY ROWID");
  }

  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
};

class LostAnswerToDone : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "close-mid-frame@Value=\"Done\""}); }
};

// The raw data export of job 5 delivers its file, then its "Done" is taken
// but its answer cut: read back, the run is done, and nothing fails after it.
TEST_F(LostAnswerToDone, TheRunIsDoneAndTheLineSaysTheServerShowsIt) {
  const ChildOutput result = Run({"download", "--task", "106"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  EXPECT_EQ(Told(result.err), "Task 106 started\n");
  const std::vector<std::string> statuses = Statuses("106");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_EQ(Count(statuses, "Download failed"), 0u);
  EXPECT_EQ(Count(JobLines("5"), "Job Group download failed"), 0u);
}

class LostAnswerMidRun : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "close-mid-frame@Raw data: ToFile"}); }
};

// A step's status whose answer is cut: the server shows it, the line follows
// the run's end, and only the log tells of it.
TEST_F(LostAnswerMidRun, TheLineFollowsTheRunsEnd) {
  const ChildOutput result = Run({"download", "--task", "106"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  EXPECT_EQ(Count(Statuses("106"), "Download failed"), 0u);
  EXPECT_EQ(Count(JobLines("5"), "Job Group download failed"), 0u);
}

// The report macro's own status after its save, its answer cut: the
// workbook is delivered, the run is done, nothing fails after it.
class LostAnswerToTheMacro : public LostAnswer {
protected:
  void SetUp() override {
    StandIn({"--fault", "close-mid-frame@Excel report saved"});
    ASSERT_EQ(Run({"setup"}).exitCode, 0);
  }
};

TEST_F(LostAnswerToTheMacro, TheRunIsDone) {
  const ChildOutput result = Run({"download", "--task", "108"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 108 done: ") && lines[1].ends_with("Drop rates.xlsx")) << lines[1];
  const std::vector<std::string> statuses = Statuses("108");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_EQ(Count(statuses, "Excel processing failed"), 0u);
  EXPECT_EQ(Count(statuses, "DL Excel failed"), 0u);
}

// An answer that cannot be read (a wrong frame length: no XML; a frame of a
// type no answer has) is one that never came: at a run's step, at its
// "Done" and at the report macro's status, as when the answer is cut.
class UnreadableAnswer : public LostAnswer, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {}
  void At(const std::string& trigger) { StandIn({"--fault", std::string(GetParam()) + "@" + trigger}); }
};

INSTANTIATE_TEST_SUITE_P(NoXmlOrNoAnswerType, UnreadableAnswer,
                         ::testing::Values("frame-length=10", "frame-type=3"));

TEST_P(UnreadableAnswer, AtARunsStepTheLineFollowsTheRunsEnd) {
  At("Raw data: ToFile");
  const ChildOutput result = Run({"download", "--task", "106"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  EXPECT_EQ(Count(Statuses("106"), "Download failed"), 0u);
  EXPECT_EQ(Count(JobLines("5"), "Job Group download failed"), 0u);
}

TEST_P(UnreadableAnswer, AtTheRunsDoneTheRunIsDoneAndTheServerShowsIt) {
  At("Value=\"Done\"");
  const ChildOutput result = Run({"download", "--task", "106"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // The server shows it: nothing for the user to do, nothing more to read.
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  const std::vector<std::string> statuses = Statuses("106");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_EQ(Count(statuses, "Download failed"), 0u);
  EXPECT_EQ(Count(JobLines("5"), "Job Group download failed"), 0u);
}

TEST_P(UnreadableAnswer, AtTheMacrosStatusTheRunIsDone) {
  At("Excel report saved");
  ASSERT_EQ(Run({"setup"}).exitCode, 0);
  const ChildOutput result = Run({"download", "--task", "108"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 108 done: ") && lines[1].ends_with("Drop rates.xlsx")) << lines[1];
  const std::vector<std::string> statuses = Statuses("108");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
  EXPECT_EQ(Count(statuses, "Excel processing failed"), 0u);
  EXPECT_EQ(Count(statuses, "DL Excel failed"), 0u);
}

// Job 1's last task goes to a destination that does not mail: that settles
// the job unmailed, and the mail tables' check whose answer is cut fails
// nothing.
class LostAnswerToTheTablesCheckOfAnUnmailedJob : public LostAnswer {
protected:
  void SetUp() override {
    StandIn({"--fault", "close-mid-frame@'PM_EMAIL'"});
    SetUpMailingNowhere();
  }
};

TEST_F(LostAnswerToTheTablesCheckOfAnUnmailedJob, TheJobEndsDoneUnmailed) {
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find("Mail failed"), std::string::npos) << result.out;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_EQ(Count(lines, "Task 101 done: "), 1u) << result.out;
  EXPECT_EQ(Count(lines, "Task 102 done: "), 1u) << result.out;
  EXPECT_EQ(Count(Statuses("102"), "Mail failed"), 0u);
  const std::vector<std::string> jobLines = JobLines("1");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download done");
}

// Job 6 mails its reports; the answer to a question whether to mail them
// is cut: the engine's own (`Dest`), the macro's (`dest`), or the mail
// tables' check, which both ask. The server still answers, but the question
// stays open: the macro asks itself, and a mail it cannot tell about
// fails; the job never reads as mailed, nor done without its mail.
struct MailQuestion {
  const char* cut;
  const char* taskFailed;  // what the task's row says after "Mail failed: "
  const char* line;        // what its line says after "Task 107 failed: "
};

void PrintTo(const MailQuestion& question, std::ostream* os) { *os << "cut at " << question.cut; }

class LostAnswerToTheMailQuestion : public LostAnswer, public ::testing::WithParamInterface<MailQuestion> {
protected:
  void SetUp() override {
    StandIn({"--fault", std::string("close-mid-frame@") + GetParam().cut});
    SetUpMailingNowhere();
  }
};

constexpr std::string_view kNotAsked = "the data server could not be asked whether to mail the job's reports";
constexpr std::string_view kNotSent =
    "the mail was not sent: the data server could not be asked whether to mail the job's reports";

INSTANTIATE_TEST_SUITE_P(Cut, LostAnswerToTheMailQuestion,
                         ::testing::Values(MailQuestion{"dest.toemail", kNotAsked.data(), kNotSent.data()},
                                           // The macro asks again, is told to mail, and tries.
                                           MailQuestion{"Dest.toemail", "Failed to connect to 127.0.0.1",
                                                        "the mail server 127.0.0.1:"},
                                           MailQuestion{"'PM_EMAIL'", kNotAsked.data(), kNotSent.data()}));

TEST_P(LostAnswerToTheMailQuestion, TheMailFailsOrIsSent) {
  const ChildOutput result = Run({"download", "--job", "6"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::string failed = std::string("Mail failed: ") + GetParam().taskFailed;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with(std::string("Task 107 failed: ") + GetParam().line)) << lines[1];
  const std::vector<std::string> statuses = Statuses("107");
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(statuses.back().starts_with(failed)) << statuses.back();
  const std::vector<std::string> jobLines = JobLines("6");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_TRUE(jobLines.back().starts_with("Job Group download failed (" + failed)) << jobLines.back();
  EXPECT_EQ(Count(jobLines, "Job Group download done"), 0u);
}

// The fixture's task type: both tasks of job 1 have their "Done" answers
// cut, or garbled.
class LostAnswersOfAJob : public LostAnswer, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override { StandIn({"--fault", std::string(GetParam()) + "@Value=\"Done\""}); }
  ScopedEnv fixtureEngine_{"FETCHWORK_PROGRAM", "webfetchwork_testprogram"};
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

INSTANTIATE_TEST_SUITE_P(CutOrGarbled, LostAnswersOfAJob, ::testing::Values("close-mid-frame", "bad-zlib"));

TEST_P(LostAnswersOfAJob, EveryTaskIsDoneAndTheJobEndsDone) {
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_EQ(Count(lines, "Task 101 done: "), 1u) << result.out;
  EXPECT_EQ(Count(lines, "Task 102 done: "), 1u) << result.out;
  EXPECT_EQ(lines.size(), 4u) << "nothing to act on is said of the lost answers: " << result.out;
  for (const char* task : {"101", "102"}) {
    const std::vector<std::string> statuses = Statuses(task);
    ASSERT_FALSE(statuses.empty()) << task;
    EXPECT_EQ(statuses.back(), "Done") << task;
  }
  const std::vector<std::string> jobLines = JobLines("1");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download done");
  EXPECT_EQ(Count(jobLines, "Job Group download failed"), 0u);
}

// The stand-in's data in a file of its own, so that it can be killed while
// it holds an answer and come back.
class ServerLostHoldingAnAnswer : public LostAnswer {
protected:
  void StandInHolding(const std::string& text) {
    fs::create_directories(db_.parent_path());
    StandIn({"--db", db_.string(), "--fault", "delay=10000@" + text});
  }
  // Kills the stand-in once its file holds a row of `sql`.
  void KillWhenTheServerShows(const std::string& sql, Child& command) {
    ASSERT_TRUE(testing::DatabaseShows(db_, sql, kCommandDeadline)) << command.Output().err;
    standIn_.reset();
  }
  void ComeBack() {
    standIn_ = std::make_unique<Child>("dataserver", std::vector<std::string>{"--port", port_, "--db", db_.string()});
    ASSERT_TRUE(standIn_->WaitForOutput("\n", std::chrono::seconds(20))) << standIn_->Output().err;
  }

  fs::path db_ = prefix_.Path() / "standin" / "standin.db";
};

class ServerLostHoldingDone : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override { StandInHolding("Value=\"Done\""); }
};

// The report was delivered and the server went away before it answered its
// "Done": the run is done, and its "Done" and its job's end are kept and
// written at the next login, the job's while its row still shows this
// request's line.
TEST_F(ServerLostHoldingDone, TheRunIsDoneAndTheJobsEndIsWrittenOnceTheServerIsBack) {
  Child download("fetchwork", {"download", "--job", "5"});
  // The fixture's history holds an earlier run's "Done".
  KillWhenTheServerShows(
      "SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 106 AND STATUS_MESSAGE = 'Done' GROUP BY TASK_ID HAVING COUNT(*) = 2",
      download);
  const ChildOutput result = download.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 0) << "the task is done: " << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  EXPECT_EQ(lines[2], "Task 106: \"Done\" may not be on the server yet; the engine writes it when the server answers (it "
                      "tries for 10 minutes, then at the next login)");
  EXPECT_EQ(lines[3], "Job 5: its end waits for the server");
  EXPECT_EQ(result.err.find("cannot be reached"), std::string::npos) << result.err;

  ComeBack();
  // Any command's login writes what waits.
  const std::vector<std::string> jobLines = JobLines("5");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download done");
  const std::vector<std::string> statuses = Statuses("106");
  EXPECT_EQ(Count(statuses, "Done"), 2u) << "the run's taken once, never written again";
  EXPECT_EQ(Count(statuses, "Download failed"), 0u);
  EXPECT_FALSE(fs::exists(prefix_.Path() / "webfetchwork-open-runs.json"));
}

// The same, and nothing asks: the engine, still up, writes them at its
// ticks once the server is back.
class ServerLostHoldingDoneTheEngineStays : public ServerLostHoldingDone {
protected:
  ScopedEnv stays_{"NERIMO_KEPT_STATUS_WAIT", "120"};
};

TEST_F(ServerLostHoldingDoneTheEngineStays, ItWritesWhatItKeptWithoutACommand) {
  Child download("fetchwork", {"download", "--job", "5"});
  KillWhenTheServerShows(
      "SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 106 AND STATUS_MESSAGE = 'Done' GROUP BY TASK_ID HAVING COUNT(*) = 2",
      download);
  const ChildOutput result = download.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  ComeBack();
  EXPECT_TRUE(testing::DatabaseShows(db_,
                                     "SELECT 1 FROM TASK_STATUS WHERE JOB_ID = 5 AND TASK_ID IS NULL AND "
                                     "STATUS_MESSAGE = 'Job Group download done'",
                                     kCommandDeadline));
}

// The request of the run's "Done" never reaches the server (its connection
// closes unread): the row still shows the run's own last status, so the
// "Done" is still the run's to write, and its job's end with it.
class DoneNeverArrives : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    fs::create_directories(db_.parent_path());
    StandIn({"--db", db_.string(), "--fault", "drop@Value=\"Done\""});
  }
};

TEST_F(DoneNeverArrives, ItIsKeptAndWrittenWithItsJobsEndOnceTheServerTakesIt) {
  const ChildOutput result = Run({"download", "--job", "5"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 106 done: ")) << lines[1];
  EXPECT_EQ(lines[2], "Task 106: \"Done\" is not on the server yet; the engine writes it when the server answers (it "
                      "tries for 10 minutes, then at the next login)");
  EXPECT_EQ(lines[3], "Job 5: its end waits for the server");
  standIn_.reset();
  ComeBack();
  // The next login writes them.
  const std::vector<std::string> statuses = Statuses("106");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
  const std::vector<std::string> jobLines = JobLines("5");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download done");
}

// A server that reads no "Done" at all: each login's write is seen not taken
// (the row still shows the run's own step), which spends none of the
// entry's tries; it is written once the server takes it.
TEST_F(DoneNeverArrives, LoginsTheServerDoesNotTakeItAtSpendNoTries) {
  ASSERT_EQ(Run({"download", "--task", "106"}).exitCode, 0);
  for (int login = 0; login < 6; ++login) ASSERT_EQ(Run({"jobs"}).exitCode, 0);
  standIn_.reset();
  ComeBack();
  const std::vector<std::string> statuses = Statuses("106");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
}

// The macro's last status and the run's "Done" both never reach the server:
// the row shows the run's own "Excel started", which nobody wrote over, so
// the "Done" is kept and written later, not taken for another run's since.
class MacroStatusAndDoneNeverArrive : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    fs::create_directories(db_.parent_path());
    StandIn({"--db", db_.string(), "--fault", "drop@Value=\"Done\"", "--fault", "drop@Excel report saved"});
  }
};

TEST_F(MacroStatusAndDoneNeverArrive, TheDoneIsKeptOverTheRunsOwnEarlierStep) {
  ASSERT_EQ(Run({"setup"}).exitCode, 0);
  const ChildOutput result = Run({"download", "--task", "101"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 3u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 101 done: ")) << lines[1];
  EXPECT_EQ(lines[2], "Task 101: \"Done\" is not on the server yet; the engine writes it when the server answers (it "
                      "tries for 10 minutes, then at the next login)");
  standIn_.reset();
  ComeBack();
  const std::vector<std::string> statuses = Statuses("101");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done");
}

// A purge mark the server never read marks nothing: the command says so.
class PurgeMarkNeverArrives : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "drop@marked for delete"}); }
};

TEST_F(PurgeMarkNeverArrives, TheCommandSaysTheJobWasNotMarked) {
  const ChildOutput result = Run({"purge", "--job", "3", "--offset", "2"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(Told(result.err),
            "fetchwork: Job 3 was not marked for deletion: the data server did not take the mark; run the command "
            "again\n");
  EXPECT_EQ(Count(JobLines("3"), "Job Group marked for delete"), 0u);
}

// The mark taken, its time never read: the job is marked, and the command
// says what is missing.
class PurgeTimeNeverArrives : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "drop@RG_SetJobPurgeTime"}); }
};

TEST_F(PurgeTimeNeverArrives, TheCommandSaysTheTimeIsMissing) {
  const ChildOutput result = Run({"purge", "--job", "3", "--offset", "2"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "fetchwork: Job 3 is marked for deletion, but the data server did not take its time; run the command "
            "again");
  EXPECT_EQ(Count(JobLines("3"), "Job Group marked for delete"), 1u);
}

// A login that writes back what an earlier command kept is no question: cut
// short after it wrote, the command says what it may have changed.
TEST_F(ServerLostHoldingDone, ALoginCutShortAfterItsWriteBackSaysWhatItMayHaveWritten) {
  Child download("fetchwork", {"download", "--job", "5"});
  KillWhenTheServerShows(
      "SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 106 AND STATUS_MESSAGE = 'Done' GROUP BY TASK_ID HAVING COUNT(*) = 2",
      download);
  ASSERT_EQ(download.Finish(kCommandDeadline).exitCode, 0);
  standIn_ = std::make_unique<Child>("dataserver", std::vector<std::string>{"--port", port_, "--db", db_.string(),
                                                                            "--fault",
                                                                            "delay=60000@Job Group download done"});
  ASSERT_TRUE(standIn_->WaitForOutput("\n", std::chrono::seconds(20))) << standIn_->Output().err;
  Child jobs("fetchwork", {"jobs"});
  ASSERT_TRUE(testing::DatabaseShows(db_,
                                     "SELECT 1 FROM TASK_STATUS WHERE JOB_ID = 5 AND TASK_ID IS NULL AND "
                                     "STATUS_MESSAGE = 'Job Group download done'",
                                     kCommandDeadline))
      << jobs.Output().err;
  ::kill(jobs.Pid(), SIGTERM);
  const ChildOutput result = jobs.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 143);
  EXPECT_TRUE(result.err.ends_with("fetchwork: interrupted: the login may have written back statuses kept from "
                                   "earlier runs; nothing else was changed\n"))
      << result.err;
  // Its job line's answer lost with the server, the engine keeps it and
  // ends (the fixture's TearDown waits for that).
  standIn_.reset();
}

// Job 6's one task mails the job's reports. The server dies holding the
// answer to its macro's "Excel report saved: NAME": the macro cannot ask
// whether to mail, so the mail fails, and that failure, kept behind the
// run's "Done", is the job's end once the server is back.
class ServerLostHoldingTheMacrosStatus : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    StandInHolding("Excel report saved");
    SetUpMailingNowhere();
  }
};

TEST_F(ServerLostHoldingTheMacrosStatus, TheJobsMailFailsAndIsItsEnd) {
  Child download("fetchwork", {"download", "--job", "6"});
  KillWhenTheServerShows("SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 107 AND STATUS_MESSAGE LIKE 'Excel report saved%'",
                         download);
  const ChildOutput result = download.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 107 failed: the mail was not sent: the data server could not be asked "
                                   "whether to mail the job's reports; " +
                                   Server() + " cannot be reached (Connection refused) (saved: "))
      << lines[1];

  ComeBack();
  const std::vector<std::string> statuses = Statuses("107");
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], "Done");
  EXPECT_TRUE(statuses.back().starts_with("Mail failed: ")) << statuses.back();
  const std::vector<std::string> jobLines = JobLines("6");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_TRUE(jobLines.back().starts_with("Job Group download failed (Mail failed: ")) << jobLines.back();
  EXPECT_FALSE(fs::exists(prefix_.Path() / "webfetchwork-open-runs.json"));
}

// Task 102's report is missing: its failure is taken, and the server dies
// holding the answer. The line gives the run's reason and the lost server.
class ServerLostHoldingAFailure : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    spoolFolder_ = prefix_.Path() / "spool";
    fs::copy(testing::kStandInFolder / "demo_spool", spoolFolder_, fs::copy_options::recursive);
    fs::remove(spoolFolder_ / "job1" / "r102.lis");
    StandInHolding("Download failed");
  }
};

TEST_F(ServerLostHoldingAFailure, TheLineGivesTheRunsReasonAndTheLostServer) {
  Child download("fetchwork", {"download", "--task", "102"});
  KillWhenTheServerShows("SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 102 AND STATUS_MESSAGE LIKE 'Download failed%'",
                         download);
  const ChildOutput result = download.Finish(kCommandDeadline);
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out << result.err;
  EXPECT_EQ(lines[1], "Task 102 failed: Download failed Velquor Server Error: 'Empty Spool File'; " + Server() +
                          " cannot be reached (Connection refused)");
}

// The fixture's task type; task 102's lookup fails.
class JobTaskUnreadable : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "bad-zlib@TASK_ID = '102'"}); }
  ScopedEnv fixtureEngine_{"FETCHWORK_PROGRAM", "webfetchwork_testprogram"};
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

// The task the request could not hand on was not delivered: its row stays,
// and the job's end names it instead of reading done on its earlier run.
TEST_F(JobTaskUnreadable, TheJobsEndNamesTheTaskItsRequestCouldNotHandOn) {
  const std::vector<std::string> before = Statuses("102");
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("Task 102 was not queued: the engine could not hand it on (File Decompression error: Data "
                            "Error); nothing was written for it; job 1 ends failed, naming it\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("Error: "), std::string::npos) << "said once: " << result.err;
  EXPECT_EQ(Count(Lines(result.out), "Task 101 done: "), 1u) << result.out;
  EXPECT_EQ(Statuses("102"), before);
  const std::vector<std::string> jobLines = JobLines("1");
  ASSERT_FALSE(jobLines.empty());
  EXPECT_EQ(jobLines.back(), "Job Group download failed (Task 102: the engine could not hand it on)");
}

// A task alone that cannot be read: one line says why it was not handed on,
// never a status it does not have.
TEST_F(JobTaskUnreadable, ATaskAloneSaysWhyItWasNotHandedOn) {
  const std::vector<std::string> before = Statuses("102");
  const ChildOutput result = Run({"download", "--task", "102"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_EQ(Told(result.err),
            "Task 102 was not queued: the engine could not hand it on (File Decompression error: Data Error); nothing "
            "was written for it\n");
  EXPECT_EQ(Statuses("102"), before);
}

// A refusal (a type 0 answer) long enough to be cut short in the line of
// the task it kept from the queue is said there once.
class JobTaskRefused : public LostAnswer {
protected:
  void SetUp() override { StandIn({"--fault", "frame-type=0@TASK_ID = '102'"}); }
  ScopedEnv fixtureEngine_{"FETCHWORK_PROGRAM", "webfetchwork_testprogram"};
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

TEST_F(JobTaskRefused, TheRefusalIsSaidOnce) {
  const ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_EQ(Count(Lines(result.err), "Task 102 was not queued: the engine could not hand it on ("), 1u) << result.err;
  EXPECT_EQ(Count(Lines(result.err), "Error: "), 0u) << "said once: " << result.err;
}

// The engine's own task types: 102 cannot be read, and 101, whose
// destination mails, ends as its spool file lets it. The job's mail goes
// with its own last task, which the request could not hand on: nothing is
// mailed. And whatever else fails, the job's line names 102.
class JobTaskUnreadableRealEngine : public LostAnswer {
protected:
  void SetUp() override {
    spoolFolder_ = prefix_.Path() / "spool";
    fs::copy(testing::kStandInFolder / "demo_spool", spoolFolder_, fs::copy_options::recursive);
    StandIn({"--fault", "bad-zlib@TASK_ID = '102'"});
    SetUpMailingNowhere();
  }
};

TEST_F(JobTaskUnreadableRealEngine, NoJobMailGoesAndTheJobsLineNamesTheTaskWhateverElseFailed) {
  ChildOutput result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 101 done: ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" (not mailed: a job's mail goes with its last task, and task 102 was not handed on)"))
      << lines[1];
  EXPECT_EQ(JobLines("1").back(), "Job Group download failed (Task 102: the engine could not hand it on)");

  fs::remove(spoolFolder_ / "job1" / "r101.lis");
  result = Run({"download", "--job", "1"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
  EXPECT_TRUE(lines[1].starts_with("Task 101 failed: ")) << lines[1];
  const std::string jobLine = JobLines("1").back();
  EXPECT_TRUE(jobLine.starts_with("Job Group download failed (")) << jobLine;
  EXPECT_TRUE(jobLine.ends_with("; Task 102: the engine could not hand it on)")) << jobLine;
}

// A task an earlier request queued, whose lookup fails for a later request
// of its job: the later request follows it to its end all the same.
class QueuedTaskUnreadable : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    fs::create_directories(db_.parent_path());
    StandIn({"--db", db_.string()});
  }
  ScopedEnv fixtureEngine_{"FETCHWORK_PROGRAM", "webfetchwork_testprogram"};
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

TEST_F(QueuedTaskUnreadable, ALaterRequestOfTheJobHearsItsEnd) {
  ASSERT_EQ(Run({"engine", "stop"}).exitCode, 0);
  ASSERT_EQ(Run({"download", "--job", "1", "--no-wait"}).exitCode, 0);
  standIn_.reset();
  standIn_ = std::make_unique<Child>("dataserver", std::vector<std::string>{"--port", port_, "--db", db_.string(),
                                                                            "--fault", "bad-zlib@TASK_ID = '102'"});
  ASSERT_TRUE(standIn_->WaitForOutput("\n", std::chrono::seconds(20))) << standIn_->Output().err;
  Child download("fetchwork", {"download", "--job", "1"});
  ASSERT_TRUE(download.WaitForError("is queued, but the engine is stopped", kCommandDeadline)) << download.Output().err;
  ASSERT_EQ(Run({"engine", "start"}).exitCode, 0);
  const ChildOutput result = download.Finish(kCommandDeadline);
  // The failed lookup is the request's error, told; the task's line is its run's.
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_EQ(Count(lines, "Task 101 done: "), 1u) << result.out;
  EXPECT_EQ(Count(lines, "Task 102 done: "), 1u) << result.out;
  EXPECT_NE(result.err.find("File Decompression error"), std::string::npos) << result.err;
}


// macro's "Excel report saved: NAME" (taken). Another desktop runs the task
// since: its row at "Excel started", the dead run's earlier status, is not
// the dead run's to fail.
class DeadRunsMacroStatus : public ServerLostHoldingAnAnswer {
protected:
  void SetUp() override {
    fs::create_directories(db_.parent_path());
    StandIn({"--db", db_.string(), "--fault", "delay=600000@Excel report saved"});
    ASSERT_EQ(Run({"setup"}).exitCode, 0);
  }
};

TEST_F(DeadRunsMacroStatus, MatchesOnlyTheLastStatusOfItsRun) {
  {
    Child download("fetchwork", {"download", "--task", "108"});
    ASSERT_TRUE(testing::DatabaseShows(db_,
                                       "SELECT 1 FROM TASK_STATUS WHERE TASK_ID = 108 AND STATUS_MESSAGE = 'Excel "
                                       "report saved: Drop rates.xlsx'",
                                       kCommandDeadline))
        << download.Output().err;
    ASSERT_TRUE(testing::KillEngine());
    EXPECT_EQ(download.Finish(kCommandDeadline).exitCode, 3);
  }
  const ChildOutput other =
      Child("dataserver_client", {"--port", port_, "--user", "demo", "--password", "demo", "--sql",
                                  "BEGIN status.update_status(7, 108, NULL, 'Excel started'); END;"})
          .Finish(kCommandDeadline);
  ASSERT_EQ(other.exitCode, 0) << other.err;

  // This desktop's next command logs in.
  const std::vector<std::string> statuses = Statuses("108");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Excel started");
  EXPECT_EQ(Count(statuses, "Download failed"), 0u);
  EXPECT_EQ(Count(JobLines("7"), "Job Group download failed"), 0u);
}

}  // namespace
}  // namespace fetchwork
