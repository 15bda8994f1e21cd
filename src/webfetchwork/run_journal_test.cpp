#include "webfetchwork/run_journal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/clock.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/status_lookup.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace webfetchwork {
namespace {

using Json = nlohmann::json;

// The journal of another engine of the same server and user (or of this
// one), as a login finds it; the server's rows read from the stand-in.
class RunJournal : public ::testing::Test {
protected:
  RunJournal() : server_(testing::TaskServerOptions()) {}

  // Now on an engine thread's clock, in seconds since 1970.
  static int64_t EngineNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               runtime::VirtualClock::DefaultStart().Utc.time_since_epoch())
        .count();
  }
  // A failure status another engine kept an hour ago, when the task's row
  // showed "Pending".
  Json Kept(const std::string& message, const std::string& task = "102") const {
    return {{"kind", "status"}, {"engine", "1-1-1"}, {"host", "127.0.0.1"}, {"port", std::to_string(server_.Port())},
            {"user", "demo"},   {"job", "1"},        {"task", task},        {"word", "Done"},
            {"message", message}, {"time", EngineNow() - 3600}, {"shown", {"Pending"}}};
  }
  // An open run another engine's death left, begun a minute ago.
  Json DeadRun(const std::string& task, const std::string& shown) const {
    Json run = Kept("", task);
    run.erase("message");
    run["kind"] = "run";
    run["shows"] = "";
    run["time"] = EngineNow() - 60;
    run["shown"] = {shown};
    run["jobShown"] = Json::array();
    return run;
  }
  static void WriteJournal(const Json& entries) { runtime::testing::WriteFile(RunJournalPath(), entries.dump()); }
  static Json ReadJournal() { return Json::parse(runtime::testing::ReadFile(RunJournalPath())); }
  // The task's row shows `message`, with the word of `code` (4: "Done").
  void ShowOnServer(const std::string& task, const std::string& message, int code = 4) {
    server_.LoggedIn().Exchange(dataserver::SqlRequest("UPDATE RG_TASKLIST SET STATUS_MESSAGE = '" + message +
                                                       "', STATUS_CODE = " + std::to_string(code) +
                                                       " WHERE ID = " + task));
  }
  // The status messages the engine wrote, in order.
  std::vector<std::string> Written(const std::string& where) {
    return testing::ServerRows(server_, "SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE " + where + " ORDER BY ROWID");
  }
  std::shared_ptr<storekit::CConnection> Connection() {
    return testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
  }
  // Task 102 as the engine queued it, having read "Pending".
  std::unique_ptr<testing::FixtureTaskType> Task102() {
    auto task = std::make_unique<testing::FixtureTaskType>("CTraffic");
    task->Key("102");
    task->JobId("1");
    task->OrigStatusMsg("Pending");
    task->Connection(Connection());
    return task;
  }
  // A login's write-back, by an engine of its own.
  void LogIn() {
    testing::WithEngineThread([&](std::vector<std::string>&) {
      testing::LogToWebFolder();
      RecoverOpenRuns(Connection());
    });
  }

  runtime::testing::TempPrefix prefix_;
  dataserver::testing::TestServer server_;
};

TEST_F(RunJournal, AKeptStatusIsWrittenOnlyWhileTheServerShowsWhatWasThereWhenItWasKept) {
  Json stale = Kept("Download failed (4)");
  stale["time"] = EngineNow() - 8 * 24 * 3600;
  Json older = Kept("Download failed (5)");  // as an engine before the check wrote it
  older.erase("time");
  older.erase("shown");
  const struct {
    const char* rowShows;
    Json entry;
    bool written;
    std::string logged;
  } cases[] = {
      {"Pending", Kept("Download failed (1)"), true, ""},
      {"Done", Kept("Download failed (2)"), false,
       "*Note: not written back (the server shows \"Done\" since): Task 102 Download failed (2)("},
      {"Download failed (3)", Kept("Download failed (3)"), false,
       "*Note: not written back (the server shows it already): Task 102 Download failed (3)("},
      {"Pending", stale, false, "*Note: not written back (older than 7 days): Task 102 Download failed (4)("},
      {"Pending", older, false,
       "*Note: not written back (kept by an older engine, which did not note what the server showed): Task 102 "
       "Download failed (5)("},
  };
  for (const auto& c : cases) {
    const std::string message = c.entry["message"];
    ShowOnServer("102", c.rowShows);
    WriteJournal(Json::array({c.entry}));
    LogIn();
    EXPECT_EQ(Written("TASK_ID = 102 AND STATUS_MESSAGE = '" + message + "'").size(), c.written ? 1u : 0u)
        << message;
    EXPECT_FALSE(std::filesystem::exists(RunJournalPath())) << message;
    if (!c.logged.empty()) {
      EXPECT_EQ(testing::WebEntriesWith(c.logged).size(), 1u) << c.logged;
    }
  }
}

TEST_F(RunJournal, ADeadEnginesRunIsWrittenBackFailedOnlyWhileItsTaskShowsWhatTheRunLeft) {
  // Another desktop ran the task since, or the server scheduled it again
  // (the run's message, another word): nothing is written; then the task
  // as the dead run left it: its failure and its job's.
  const struct {
    const char* message;
    int code;
  } rows[] = {{"Done", 4}, {"Download queued", 0}, {"Download queued", 4}};
  for (const auto& row : rows) {
    ShowOnServer("101", row.message, row.code);
    WriteJournal(Json::array({DeadRun("101", "Download queued")}));
    LogIn();
  }
  EXPECT_EQ(Written("TASK_ID = 101 AND STATUS_MESSAGE LIKE '%failed%'"),
            std::vector<std::string>{"Download failed (the engine ended during the run)"});
  EXPECT_EQ(Written("JOB_ID = 1 AND TASK_ID IS NULL AND STATUS_MESSAGE LIKE '%failed%'"),
            std::vector<std::string>{"Job Group download failed (the engine ended during the run)"});
  EXPECT_EQ(testing::WebEntriesWith("*Note: not written back (the server shows \"Done\" since): Task 101 "
                                    "Download failed (the engine ended during the run)(")
                .size(),
            1u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: not written back (the server shows the status word \"Scheduled\" "
                                    "since): Task 101 Download failed (the engine ended during the run)(")
                .size(),
            1u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: not written back (Task 101 shows \"Done\" since): Job 1 Job Group "
                                    "download failed (the engine ended during the run)(")
                .size(),
            1u);
  EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
}

TEST_F(RunJournal, ANewRunOfATaskDropsWhatAnyEngineKeptForIt) {
  Json jobLine = Kept("Job Group download failed (x)", "NULL");
  jobLine["ofTask"] = "102";
  Json otherServer = Kept("Download failed (z)");
  otherServer["port"] = "1";
  Json otherEngine = DeadRun("102", "Download queued");
  otherEngine["engine"] = "2-2-2";
  WriteJournal(Json::array({Kept("Download failed (x)"), jobLine, otherEngine, Kept("Download failed (y)", "101"),
                            otherServer}));
  testing::WithEngineThread([&](std::vector<std::string>&) {
    testing::LogToWebFolder();
    JournalRunStarted(*Task102());
  });
  const Json entries = ReadJournal();
  ASSERT_EQ(entries.size(), 3u) << entries.dump();
  EXPECT_EQ(entries[0]["message"], "Download failed (y)");
  EXPECT_EQ(entries[1]["port"], "1");
  EXPECT_EQ(entries[2]["kind"], "run");
  EXPECT_EQ(entries[2]["task"], "102");
  EXPECT_EQ(entries[2]["shown"], Json::array({"Pending"})) << "what the engine read when it queued the task";
  EXPECT_EQ(testing::WebEntriesWith("*Note: not written back (Task 102 runs again): ").size(), 3u);
}

TEST_F(RunJournal, AJournalThatCannotBeReadGoesAsideAndItsEntriesOfTheRightShapeStay) {
  namespace fs = std::filesystem;
  const auto good = [&](int n) { return Kept("Download failed (good " + std::to_string(n) + ")").dump(); };
  Json numbered = Kept("Download failed (n)");
  numbered["task"] = 5;
  const Json noId = Kept("Download failed (i)", "1 OR 1=1");
  // The entries of the right shape beside the others (the first three) are
  // written back all the same.
  const std::string cases[] = {
      "[1," + good(1) + "]", "[" + numbered.dump() + "," + good(2) + "]", "[" + noId.dump() + "," + good(3) + "]",
      "{\"kind\":\"status\"}",
      "[{\"kind\": \"status\"", "\xff\xfe[]",
  };
  std::set<fs::path> aside;
  for (const std::string& text : cases) {
    ShowOnServer("102", "Pending");
    runtime::testing::WriteFile(RunJournalPath(), text);
    LogIn();
    EXPECT_FALSE(fs::exists(RunJournalPath())) << text;
    std::set<fs::path> now;
    for (const auto& file : fs::directory_iterator(prefix_.Path())) {
      if (file.path().filename().string().starts_with("webfetchwork-open-runs.json.bad-")) now.insert(file.path());
    }
    // Each in a file of its own (the same second's get "-1", "-2", ...).
    ASSERT_EQ(now.size(), aside.size() + 1) << text;
    fs::path moved;
    for (const fs::path& path : now) {
      if (!aside.contains(path)) moved = path;
    }
    aside = now;
    EXPECT_EQ(runtime::testing::ReadFile(moved), text);
    EXPECT_EQ(testing::WebEntriesWith("*Note: the journal of open runs " + RunJournalPath().string() +
                                      " cannot be read (")
                  .size(),
              aside.size());
    EXPECT_EQ(testing::WebEntriesWith("); moved aside to " + moved.string() + "(").size(), 1u) << text;
  }
  EXPECT_EQ(Written("TASK_ID = 102 AND STATUS_MESSAGE LIKE 'Download failed (good %'"),
            (std::vector<std::string>{"Download failed (good 1)", "Download failed (good 2)",
                                      "Download failed (good 3)"}));
}

// A save writes the journal under a name of its own first: what stands
// there and is no plain file is never written through (a FIFO would take the
// journal and lose it, a link would write elsewhere); it goes aside as an
// unreadable journal does, or goes, and the journal is saved.
TEST_F(RunJournal, WhatStandsAtTheStagingNameGoesAsideAndTheJournalIsSaved) {
  namespace fs = std::filesystem;
  const fs::path staging = RunJournalPath().string() + ".new";
  const fs::path elsewhere = prefix_.Path() / "elsewhere.json";
  runtime::testing::WriteFile(elsewhere, "[]");
  const runtime::Descriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const struct {
    const char* kind;
    std::function<void()> make;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(staging.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directories(staging / "inside"); }},
      {"link", [&] { fs::create_symlink(elsewhere, staging); }},
      {"socket",
       [&] {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(staging.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, staging.c_str());
         ASSERT_EQ(::bind(listening.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       }},
      // What a save cut short left: replaced, nothing to tell.
      {"plain file", [&] { runtime::testing::WriteFile(staging, "[{\"kind\""); }},
  };
  for (const auto& c : cases) {
    c.make();
    testing::WithEngineThread([&](std::vector<std::string>&) {
      testing::LogToWebFolder();
      JournalRunStarted(*Task102());
      EXPECT_FALSE(JournalSaveFailure()) << c.kind << ": " << JournalSaveFailure()->why;
    });
    ASSERT_TRUE(fs::exists(RunJournalPath())) << c.kind;
    const Json entries = ReadJournal();
    ASSERT_EQ(entries.size(), 1u) << c.kind;
    EXPECT_EQ(entries[0]["kind"], "run") << c.kind;
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << c.kind;
    fs::remove(RunJournalPath());
  }
  EXPECT_EQ(runtime::testing::ReadFile(elsewhere), "[]") << "a link is never followed";
  std::set<fs::file_type> aside;
  for (const auto& file : fs::directory_iterator(prefix_.Path())) {
    if (file.path().filename().string().starts_with(staging.filename().string() + ".bad-")) {
      aside.insert(file.symlink_status().type());
    }
  }
  EXPECT_EQ(aside, (std::set<fs::file_type>{fs::file_type::fifo, fs::file_type::directory}));
  EXPECT_EQ(testing::WebEntriesWith("*Note: the staging file of the journal of open runs " + staging.string() +
                                    " is not a plain file; moved aside to ")
                .size(),
            2u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: the staging file of the journal of open runs " + staging.string() +
                                    " is not a plain file nor moved aside (")
                .size(),
            2u)
      << "the link and the socket";
  EXPECT_EQ(testing::WebEntriesWith("); removed(").size(), 2u);
  EXPECT_TRUE(testing::WebEntriesWith("cannot be saved").empty());
}

// A journal that cannot be saved is said once in the log, however often the
// engine meets it, and to the engine's clients until a save goes well.
TEST_F(RunJournal, AJournalThatCannotBeSavedIsToldUntilItIsSavedAgain) {
  namespace fs = std::filesystem;
  const fs::path staging = RunJournalPath().string() + ".new";
  fs::create_directories(staging);
  // Not even root moves an immutable folder.
  std::optional<runtime::testing::ScopedFolderFlag> immutable(std::in_place, staging, FS_IMMUTABLE_FL);
  if (!immutable->Set()) GTEST_SKIP() << "this file system or user cannot keep a folder from being moved";
  testing::WithEngineThread([&](std::vector<std::string>&) {
    testing::LogToWebFolder();
    EXPECT_FALSE(JournalSaveFailure()) << "before any save";
    for (int run = 0; run < 2; ++run) {
      JournalRunStarted(*Task102());
      const std::optional<JournalUnsaved> failure = JournalSaveFailure();
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->path, staging.string());
      EXPECT_EQ(failure->why, "not a plain file, and it cannot be moved aside");
    }
    EXPECT_FALSE(fs::exists(RunJournalPath()));
    immutable.reset();
    JournalRunStarted(*Task102());
    EXPECT_FALSE(JournalSaveFailure()) << "saved again";
  });
  ASSERT_TRUE(fs::exists(RunJournalPath()));
  EXPECT_EQ(ReadJournal().size(), 1u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: the journal of open runs " + RunJournalPath().string() +
                                    " cannot be saved (" + staging.string() +
                                    ": not a plain file, and it cannot be moved aside: ")
                .size(),
            1u);
}

// The same for a user who cannot write the prefix's folder (root can: the
// test above keeps it from saving instead).
TEST_F(RunJournal, AJournalInAReadOnlyFolderIsToldUntilItIsSavedAgain) {
  namespace fs = std::filesystem;
  if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only folder all the same";
  const fs::path folder = RunJournalPath().parent_path();
  const fs::perms before = fs::status(folder).permissions();
  testing::WithEngineThread([&](std::vector<std::string>&) {
    testing::LogToWebFolder();
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    JournalRunStarted(*Task102());
    const std::optional<JournalUnsaved> failure = JournalSaveFailure();
    fs::permissions(folder, before);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, RunJournalPath().string() + ".new");
    EXPECT_EQ(failure->why, "Permission denied");
    JournalRunStarted(*Task102());
    EXPECT_FALSE(JournalSaveFailure()) << "saved again";
  });
  EXPECT_EQ(ReadJournal().size(), 1u);
}

// A kept status whose row the server refuses to read spends a try each
// time, as a write that went out does, and goes after the last; the
// entries behind it are written.
TEST_F(RunJournal, AKeptStatusWhoseReadTheServerRefusesSpendsItsTries) {
  WriteJournal(Json::array({Kept("Download failed (1)", "102"), Kept("Download failed (2)", "101")}));
  server_.server().SetFaults({dataserver::ParseFault("frame-type=0@TASK_ID = '102'")});
  for (int login = 0; login < 5; ++login) LogIn();
  server_.server().SetFaults({});
  EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  EXPECT_TRUE(Written("TASK_ID = 102 AND STATUS_MESSAGE = 'Download failed (1)'").empty());
  EXPECT_EQ(Written("TASK_ID = 101 AND STATUS_MESSAGE = 'Download failed (2)'").size(), 1u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: status not written after 5 tries, dropped: Task 102 Download failed (1)")
                .size(),
            1u);
}

// The file is read only up to its limit, and the kept statuses up to theirs,
// a dead run's among them.
TEST_F(RunJournal, AJournalBeyondItsLimitsIsNotReadWhole) {
  namespace fs = std::filesystem;
  runtime::testing::WriteFile(RunJournalPath(), "[" + std::string(9 << 20, ' ') + "]");
  LogIn();
  EXPECT_FALSE(fs::exists(RunJournalPath()));
  EXPECT_EQ(testing::WebEntriesWith("cannot be read (larger than 8 MiB); moved aside to ").size(), 1u);

  // Kept statuses beyond 200 (a pass that entered dead runs' failures saves
  // them all) go at the next read, the oldest first.
  Json entries = Json::array();
  for (int i = 0; i < 250; ++i) entries.push_back(Kept("Download failed (" + std::to_string(i) + ")", "101"));
  WriteJournal(entries);
  testing::WithEngineThread([&](std::vector<std::string>&) {
    testing::LogToWebFolder();
    JournalRunStarted(*Task102());
  });
  const Json kept = ReadJournal();
  ASSERT_EQ(kept.size(), 201u);
  EXPECT_EQ(kept[0]["message"], "Download failed (50)");
  EXPECT_EQ(kept[200]["kind"], "run");
}

TEST_F(RunJournal, AStatusHoldingBytesOfNoCharacterIsKeptAllTheSame) {
  testing::WithEngineThread([&](std::vector<std::string>&) {
    JournalRunStarted(*Task102());
    // Not written: the server did not answer.
    JournalStatus("1", "102", "Done", "Download failed (spool \xff\xfe)", Connection(), false);
  });
  const Json entries = ReadJournal();
  ASSERT_EQ(entries.size(), 2u) << entries.dump();
  EXPECT_EQ(entries[1]["message"], "Download failed (spool \xEF\xBF\xBD\xEF\xBF\xBD)");
  EXPECT_EQ(entries[1]["shown"], Json::array({"Pending"}));
}

// A row showing bytes of no character is kept with U+FFFD in their place:
// the server showing the same bytes still is what was seen.
TEST_F(RunJournal, ARowShowingBytesOfNoCharacterStillReadsAsUnchanged) {
  ShowOnServer("102", "Pending \xff");
  testing::WithEngineThread([&](std::vector<std::string>&) {
    IdInfo info;
    ASSERT_TRUE(ReadInfoByID("102", IdIsTask, Connection(), info));
    ASSERT_EQ(info.StatusMessage, "Pending \xff");
    JournalRunStarted(*Task102());
    JournalStatus("1", "102", "Done", "Download failed (x)", Connection(), false);
  });
  // The engine died with the failure unwritten; nobody touched the row.
  LogIn();
  EXPECT_EQ(Written("TASK_ID = 102 AND STATUS_MESSAGE = 'Download failed (x)'").size(), 1u);
}

// A dead run's entry matches only the last status its run wrote or set out
// to write (its macro's included): an earlier one may be another run's now.
TEST_F(RunJournal, ADeadRunMatchesOnlyTheLastStatusItWroteOrSetOutToWrite) {
  for (const char* rowShows : {"Excel started", "Excel report saved: a.xlsx"}) {
    ShowOnServer("101", rowShows);
    Json run = DeadRun("101", "");
    run["shown"] = {"Excel started", "Excel report saved: a.xlsx"};
    WriteJournal(Json::array({run}));
    LogIn();
  }
  EXPECT_EQ(Written("TASK_ID = 101 AND STATUS_MESSAGE LIKE 'Download failed%'").size(), 1u);
  EXPECT_EQ(testing::WebEntriesWith("*Note: not written back (the server shows \"Excel started\" since): Task 101 "
                                    "Download failed (the engine ended during the run)(")
                .size(),
            1u);
}

// A run's "Done" and its job's end, kept while the server was away: written
// once it is back, the end as the tasks' rows and the request's record tell
// it, and only while the job's row shows what the engine last saw there.
TEST_F(RunJournal, AKeptDoneAndItsJobsEndAreWrittenOnceTheServerIsBack) {
  Json done = Kept("Done");
  done["shown"] = {"Excel started", "Done"};
  const Json none = Json::array();
  const Json started = Json::array({"Job Group download started"});
  const struct {
    const char* jobShows;
    const char* otherTaskShows;
    Json notDelivered;
    Json jobShown;        // what the engine saw of the job's row; none for a task's request alone
    const char* jobLine;  // written last on the job's row, if any
    const char* logged;
  } cases[] = {
      {"Job Group download started", "Done", none, started, "Job Group download done", nullptr},
      {"Job Group download started", "Done", Json::array({Json::array({"101", "the engine could not hand it on"})}),
       started, "Job Group download failed (Task 101: the engine could not hand it on)", nullptr},
      {"Job Group download started", "Pending", none, started, nullptr,
       "*Note: not written back (its tasks have not all ended): the end of Job 1("},
      {"Job Group sent to downloader.", "Done", none, started, nullptr,
       "*Note: not written back (the server shows \"Job Group sent to downloader.\" since): the end of Job 1("},
      // A task's request alone: the rows tell, and what the job shows
      // already is not said twice.
      {"Job Group sent to downloader.", "Done", none, none, "Job Group download done", nullptr},
      {"Job Group download done", "Done", none, none, nullptr, nullptr},
  };
  const auto jobEnd = [&](const Json& notDelivered, const Json& shown) {
    Json end = Kept("", "NULL");
    end.erase("message");
    end["kind"] = "jobEnd";
    end["word"] = "NULL";
    end["shown"] = shown;
    end["leftOut"] = Json::array();
    end["notDelivered"] = notDelivered;
    return end;
  };
  for (const auto& c : cases) {
    server_.LoggedIn().Exchange(dataserver::SqlRequest("DELETE FROM TASK_STATUS"));
    server_.LoggedIn().Exchange(dataserver::SqlRequest(std::string("UPDATE RG_JOBLIST SET STATUS_MESSAGE = '") +
                                                       c.jobShows + "' WHERE ID = 1"));
    ShowOnServer("101", c.otherTaskShows);
    ShowOnServer("102", "Excel started");
    WriteJournal(Json::array({done, jobEnd(c.notDelivered, c.jobShown)}));
    LogIn();
    EXPECT_EQ(Written("TASK_ID = 102"), std::vector<std::string>{"Done"}) << c.jobShows;
    EXPECT_EQ(Written("JOB_ID = 1 AND TASK_ID IS NULL"),
              c.jobLine ? std::vector<std::string>{c.jobLine} : std::vector<std::string>{})
        << c.jobShows << " " << c.otherTaskShows;
    if (c.logged) {
      EXPECT_EQ(testing::WebEntriesWith(c.logged).size(), 1u) << c.logged;
    }
    EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  }
}

// A run whose "Done" waits for the server failed its mail after it: the
// failure follows its "Done", and the job's end is that failure, unless
// another run of the job has ended since.
TEST_F(RunJournal, AFailedMailWaitsBehindItsRunsKeptDoneAndIsTheJobsEnd) {
  const std::vector<std::string> none;
  const struct {
    const char* taskShows;
    const char* jobShows;
    std::vector<std::string> taskWritten;
    std::vector<std::string> jobWritten;
  } cases[] = {
      {"Excel started", "Job Group download started", {"Done", "Mail failed: no server"},
       {"Job Group download failed (Mail failed: no server)"}},
      // The server shows "Done": taken before it went away, or a later
      // run's, whose request left the same line on the job. The task's row
      // stays; the job's line says the failure.
      {"Done", "Job Group download started", none, {"Job Group download failed (Mail failed: no server)"}},
      // Another desktop's run of the job ended since: its "Done" is not ours.
      {"Done", "Job Group download done", none, none},
  };
  for (const auto& c : cases) {
    server_.LoggedIn().Exchange(dataserver::SqlRequest("DELETE FROM TASK_STATUS"));
    ShowOnServer("101", "Done");
    ShowOnServer("102", "Excel started");
    server_.LoggedIn().Exchange(
        dataserver::SqlRequest("UPDATE RG_JOBLIST SET STATUS_MESSAGE = 'Job Group download started' WHERE ID = 1"));
    // The run ends while its "Done" waits for the server.
    testing::WithEngineThread([&](std::vector<std::string>&) {
      JournalStatusSeen(Connection(), "1", "NULL", "Job Group download started");
      JournalRunStarted(*Task102());
      JournalStatusSending("1", "102", "Excel started", Connection());
      JournalStatus("1", "102", "Done", "Excel started", Connection(), true);
      JournalStatusSending("1", "102", "Done", Connection());
      EXPECT_TRUE(JournalStatus("1", "102", "Done", "Done", Connection(), false));
      EXPECT_TRUE(JournalJobEnd("1", JobHold{}, Connection(), "102"));
      TaskRun run;
      run.task = "102";
      run.job = "1";
      run.ran = true;
      run.result = true;
      run.outcome = kOutcomeFailed;
      run.mail = "Failed: no server";
      run.endUnanswered = run.endKept = true;
      JournalRunEnded(run);
    });
    ShowOnServer("102", c.taskShows);
    server_.LoggedIn().Exchange(dataserver::SqlRequest(std::string("UPDATE RG_JOBLIST SET STATUS_MESSAGE = '") +
                                                       c.jobShows + "' WHERE ID = 1"));
    LogIn();
    EXPECT_EQ(Written("TASK_ID = 102"), c.taskWritten) << c.taskShows << ", " << c.jobShows;
    EXPECT_EQ(Written("JOB_ID = 1 AND TASK_ID IS NULL"), c.jobWritten) << c.taskShows << ", " << c.jobShows;
    EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  }
}

// A dead engine's run that had set out to write its "Done": no failure is
// written over it; its job's end is, while the task shows that "Done".
TEST_F(RunJournal, ADeadRunWhoseDoneTheServerTookHasItsJobEnded) {
  const struct {
    const char* taskShows;
    std::vector<std::string> jobWritten;
  } cases[] = {
      {"Done", {"Job Group download done"}},
      // Another desktop's run of the task failed since.
      {"Download failed (could not save tempfile)", {}},
  };
  for (const auto& c : cases) {
    server_.LoggedIn().Exchange(dataserver::SqlRequest("DELETE FROM TASK_STATUS"));
    ShowOnServer("101", "Done");
    ShowOnServer("102", c.taskShows);
    server_.LoggedIn().Exchange(
        dataserver::SqlRequest("UPDATE RG_JOBLIST SET STATUS_MESSAGE = 'Job Group download started' WHERE ID = 1"));
    Json run = DeadRun("102", "");
    run["shown"] = {"Excel started", "Done"};
    run["jobShown"] = {"Job Group download started"};
    WriteJournal(Json::array({run}));
    LogIn();
    EXPECT_EQ(Written("TASK_ID = 102"), std::vector<std::string>{}) << c.taskShows;
    EXPECT_EQ(Written("JOB_ID = 1 AND TASK_ID IS NULL"), c.jobWritten) << c.taskShows;
    EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  }
}

// Every good run ends "Done": a failure kept after the engine read it (a
// task downloaded before) cannot tell the row from one another desktop's
// later run left.
TEST_F(RunJournal, AKeptFailureIsNotWrittenOverDone) {
  ShowOnServer("101", "Done");
  testing::WithEngineThread([&](std::vector<std::string>&) {
    IdInfo info;
    ASSERT_TRUE(ReadInfoByID("101", IdIsTask, Connection(), info));
    // Its failure did not reach the server.
    JournalStatusSending("1", "101", "Download failed (x)", Connection());
    JournalStatus("1", "101", "Done", "Download failed (x)", Connection(), false);
  });
  ASSERT_TRUE(std::filesystem::exists(RunJournalPath()));
  // Another desktop downloads the task meanwhile.
  ShowOnServer("101", "Download queued");
  ShowOnServer("101", "Done");
  LogIn();
  EXPECT_EQ(Written("TASK_ID = 101 AND STATUS_MESSAGE = 'Download failed (x)'").size(), 0u)
      << "a failure written over a later success";
}

// A refused task of a job: its failure the server refused takes its job's
// line with it; one that did not reach the server keeps the job's line
// behind it, and a new run of the task drops both.
TEST_F(RunJournal, AJobLineFollowsItsTasksFailure) {
  const std::string jobFailed = "JOB_ID = 1 AND TASK_ID IS NULL AND STATUS_MESSAGE = 'Job Group download failed (x)'";
  testing::WithEngineThread([&](std::vector<std::string>&) {
    JournalStatusSeen(Connection(), "1", "NULL", "Job Group download done");
    // No task 999 in job 1.
    EXPECT_FALSE(DownloadFailedStatus("1", "999", "Done", "(x)", Connection()));
  });
  EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  LogIn();
  EXPECT_EQ(Written(jobFailed).size(), 0u) << "the job's line written though the server refused its task's failure";

  server_.LoggedIn().Exchange(
      dataserver::SqlRequest("UPDATE RG_JOBLIST SET STATUS_MESSAGE = 'Job Group download started' WHERE ID = 1"));
  // Its answer cut, and the server cannot be asked since.
  server_.server().SetFaults({dataserver::ParseFault("close-mid-frame@Download failed (x)"),
                              dataserver::ParseFault("close-mid-frame@TASK_ID = '101'")});
  testing::WithEngineThread([&](std::vector<std::string>&) {
    JournalStatusSeen(Connection(), "1", "NULL", "Job Group download started");
    JournalStatusSeen(Connection(), "1", "101", "Done");
    EXPECT_FALSE(DownloadFailedStatus("1", "101", "Done", "(x)", Connection()));
    ASSERT_TRUE(std::filesystem::exists(RunJournalPath()));
    server_.server().SetFaults({});
    // The task runs again, here, and ends "Done".
    auto task = std::make_unique<testing::FixtureTaskType>("CTraffic");
    task->Key("101");
    task->JobId("1");
    task->OrigStatusMsg("Done");
    task->Connection(Connection());
    JournalRunStarted(*task);
    TaskRun run;
    run.task = "101";
    run.job = "1";
    run.outcome = kOutcomeDone;
    run.result = true;
    JournalRunEnded(run);
  });
  ShowOnServer("101", "Done");
  LogIn();
  EXPECT_EQ(Written(jobFailed).size(), 0u) << "the job's failure line written after its task ran again and ended Done";
}

}  // namespace
}  // namespace webfetchwork
