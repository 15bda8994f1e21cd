// The engine core in virtual time, against the stand-in, with the fixture
// task type: ticks, idle shutdown and revival, one task per tick, the output
// server's notices and the clean-up at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/test_support.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;
using testing::FixtureRecord;
using testing::InFreshThread;

// What the observer saw: "start <key>@<ms>" and "end <key>@<ms>".
struct Seen {
  std::vector<std::string> lines;
};

// gtest builds a new fixture for each test, so tests share neither server nor temp prefix. A test
// that calls WithEngine in a loop does share both between its rounds, and has to take back its own
// faults and files.
class EngineCore : public ::testing::Test {
protected:
  EngineCore() {
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    // Serves the one test that sends SELECT 2 and needs a query that gets no reply.
    options.faults = {{dataserver::Fault::NoAnswer, 0, "SELECT 2"}};
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // What a test body works with. The callbacks set in WithEngine hold references to this object
  // and append to seen and errors, so it is declared outside the part that runs and ends the
  // engine. main is null until the login has succeeded.
  struct Engine {
    testing::VirtualTime& time;
    std::shared_ptr<CDownloader> downloader;
    std::shared_ptr<CMain> main;
    std::vector<std::string> seen;
    std::vector<std::string> errors;

    // Passes on the result of CreateTaskType, so false means the task was refused. It needs main
    // and downloaderConnection, which WithEngine sets before it calls the body.
    bool Queue(const std::string& key, EOutputType output = Excel, std::string_view type = "TRAFFIC",
               std::string_view kind = "X") {
      return main->CreateTaskType(key, type, output, "9", "", "", downloaderConnection, false,
                                  std::make_shared<CEaGroupItem>(), false, false, false, true, kind);
    }
    std::shared_ptr<storekit::CConnection> downloaderConnection;
  };

  // A logged-in engine on a fresh thread in virtual time; `body` gets it.
  template <class F>
  void WithEngine(F&& body) {
    // An ASSERT that fails in a body returns from that lambda alone: the steps after it here still
    // run, and so do the checks a test makes after WithEngine.
    InFreshThread([&] {
      testing::VirtualTime time;
      time.loop().set_watch_grace(10s);
      RegisterWebFetchworkClasses();
      testing::RegisterFixtureTaskTypes();
      // Emptied for each engine, as a test may start several in turn and compares the runs with a
      // list that begins empty.
      FixtureRecord() = {};
      // Aggregate initialisation follows the order of the members: time, downloader, main, seen,
      // errors, downloaderConnection. A member added in between shifts the values.
      Engine engine{time, CGetDownloader::GetDownloader(), nullptr, {}, {}, nullptr};
      testing::ThenEndEngine([&] {
        engine.downloaderConnection = testing::TestConnection("127.0.0.1", server_->Port(), "demo", "demo");
        // Sets the 10 s after which an unanswered query fails, which the query test measures as
        // 10000 ms of virtual time.
        engine.downloaderConnection->Profile()->ReceiveTimeout("10");
        // Registered ahead of Init, so that an error reported during the login is collected too.
        engine.downloader->OnCriticalError([&](int32_t, const std::string& text, const std::string&) {
          engine.errors.push_back(text);
        });
        // Without a login there is no core to test, so the body is skipped and the test marked as
        // failed.
        if (!engine.downloader->Init(engine.downloaderConnection)) {
          ADD_FAILURE() << "the demo login was refused";
          return;
        }
        engine.main = engine.downloader->Main();
        // An end line carries the result and, if the run raised, the word error: "end t2
        // false@16000" is a plain false result, "end t3 false error@19000" a raised one. The times
        // are virtual milliseconds since the clock was made, hence exact enough to compare as
        // strings.
        engine.main->SetObserver(CMainObserver{
            [&](const std::string& key) { engine.seen.push_back("start " + key + "@" + Ms(time)); },
            [&](const std::string& key, bool result, const runtime::ComError* error) {
              engine.seen.push_back("end " + key + (result ? " true" : " false") + (error ? " error" : "") + "@" +
                                    Ms(time));
            }});
        body(engine);
      });
      // The reference held here would otherwise keep the core alive until the lambda returns. It
      // is dropped while the virtual clock and the collected lists still exist.
      engine.main.reset();
    });
  }

  static std::string Ms(testing::VirtualTime& time) { return std::to_string(time.Elapsed().count()); }

  // Declared before server_, so it is made first and destroyed after the server is gone.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

TEST_F(EngineCore, AnIdleEngineShutsDown300MsAfterTheIdleTick) {
  // Counted before the engine exists, so the test checks a difference and does not depend on
  // timers that others have loaded.
  const int32_t before = LoadedTimerWindows();
  WithEngine([&](Engine& engine) {
    EXPECT_EQ(LoadedTimerWindows(), before + 1) << "the queue timer";
    // The first tick comes at 3000 ms and finds the queue empty. Shutdown() is true from then on,
    // while the timer and the downloader reference last until 3300 ms: 299 ms later they are still
    // there, 1 ms more and they are gone.
    engine.time.RunFor(3000ms);
    EXPECT_TRUE(engine.main->Shutdown());
    EXPECT_NE(engine.main->QTimer(), nullptr);
    engine.time.RunFor(299ms);
    EXPECT_NE(engine.main->DownloaderRef(), nullptr);
    engine.time.RunFor(1ms);
    EXPECT_EQ(engine.main->QTimer(), nullptr);
    EXPECT_EQ(engine.main->DownloaderRef(), nullptr);
    EXPECT_EQ(LoadedTimerWindows(), before) << "nothing keeps the program alive";
  });
  // One entry proves one idle tick: the timer did not fire again before the shutdown.
  EXPECT_EQ(testing::EntriesWith("RunFromQue"),
            std::vector<std::string>{"(Fetchwrk)***(RunFromQue is Empty - Shutdown starts)"
                                     "(Source: CMain.RunFromQueue)(Information)"});
}

// A stop holds until a start, whenever it comes: during a run (whose tick
// would start the timer again), while the idle core's shutdown is pending,
// after the core shut down; and a start after the core shut down runs the
// queue with no error.
TEST_F(EngineCore, AStopHoldsUntilAStartWheneverItComes) {
  struct Case {
    const char* when;
    // Zero selects the branch that stops during t1. 3100 ms lies between the idle tick at 3000 and
    // the shutdown at 3300, and 3300 ms is just after the shutdown.
    std::chrono::milliseconds idle;  // before the stop; none: during t1's run
  };
  for (const Case& c : {Case{"during a run", 0ms}, Case{"while the shutdown is pending", 3100ms},
                        Case{"after the core shut down", 3300ms}}) {
    SCOPED_TRACE(c.when);
    WithEngine([&](Engine& engine) {
      std::vector<std::string> expected;
      if (c.idle == 0ms) {
        ASSERT_TRUE(engine.Queue("t1"));
        // Takes the place of the observer from WithEngine, so this test reads the runs from
        // FixtureRecord and not from seen. The stop comes from inside the start notice, when the
        // run has begun but its end has not yet set the next tick.
        engine.main->SetObserver(CMainObserver{[&](const std::string& key) {
                                                 if (key == "t1") engine.downloader->StopDownloader();
                                               },
                                               nullptr});
        engine.time.RunFor(4s);
        expected.push_back("t1");
      } else {
        engine.time.RunFor(c.idle);
        EXPECT_TRUE(engine.main->Shutdown());
        engine.downloader->StopDownloader();
        engine.time.RunFor(1s);
        // Holds in both idle cases, even where the core had already shut down and lost its timer
        // before the stop.
        ASSERT_NE(engine.main->QTimer(), nullptr);
      }
      ASSERT_TRUE(engine.Queue("t2"));
      // Room for three ticks of 3000 ms with t2 waiting, none of which may run it.
      engine.time.RunFor(10s);
      EXPECT_EQ(FixtureRecord().runs, expected) << "stopped";
      engine.downloader->StartDownloader();
      // Long enough for one tick after the start, which comes at 3000 ms, and too short for a
      // second.
      engine.time.RunFor(3500ms);
      expected.push_back("t2");
      EXPECT_EQ(FixtureRecord().runs, expected);
      // Idle again, a start after the core shut down finds no dead timer.
      engine.time.RunFor(10s);
      EXPECT_EQ(engine.main->QTimer(), nullptr);
      // The timer is null here, yet this start must report no error, unlike a direct StartTimer on
      // a core without a timer.
      engine.downloader->StartDownloader();
      EXPECT_TRUE(engine.errors.empty()) << ::testing::PrintToString(engine.errors);
      // More than the 3300 ms that an idle engine needs from its start to its shutdown.
      engine.time.RunFor(5s);
      EXPECT_EQ(engine.main->QTimer(), nullptr) << "idle, it shuts down again";
    });
  }
}

// An idle engine that keeps a status for a server it cannot reach stays,
// trying it at its ticks, and writes it once the server answers; it ends
// at its bound when the server never does, the status left to a login.
TEST_F(EngineCore, AnIdleEngineKeepingAStatusStaysToWriteItUpToItsBound) {
  for (const bool serverComesBack : {true, false}) {
    WithEngine([&](Engine& engine) {
      // The server showed "Pending"; a failure written since did not reach it.
      JournalStatusSeen(engine.downloaderConnection, "1", "101", "Pending");
      ASSERT_TRUE(JournalStatus("1", "101", "Done", "Download failed (kept)", engine.downloaderConnection, false));
      // Breaks the connection on statements for task 101, so the kept status cannot be written
      // while the fault is set.
      server_->server().SetFaults({dataserver::ParseFault("close-mid-frame@TASK_ID = '101'")});
      engine.time.RunFor(9min);
      // Nine minutes of empty queue would have ended an ordinary idle engine at 3300 ms.
      EXPECT_FALSE(engine.main->Shutdown()) << "it stays while it keeps the status";
      if (serverComesBack) server_->server().SetFaults({});
      // Takes the clock from 9:00 to 10:10 minutes. In this span the engine either writes the
      // status to the answering server or reaches its bound, and both lead to the shutdown.
      engine.time.RunFor(70s);
      EXPECT_TRUE(engine.main->Shutdown()) << serverComesBack;
      // Both rounds use the same server, so the fault must not reach the end of this engine or the
      // next round.
      server_->server().SetFaults({});
    });
    // The journal file goes once the status is written. If it is still there, the status waits for
    // a later login.
    EXPECT_EQ(std::filesystem::exists(RunJournalPath()), !serverComesBack);
    // Keeps the journal of one round from being found by the next engine. Removing a file that
    // does not exist is no error.
    std::filesystem::remove(RunJournalPath());
  }
}

TEST_F(EngineCore, StartEmptiesTheTempFolderAndMakesTheLogsFolder) {
  const std::filesystem::path temp = runtime::LocalPath("Temp");
  std::filesystem::create_directories(temp / "sub");
  runtime::testing::WriteFile(temp / "old.xls", "x");
  runtime::testing::WriteFile(temp / "sub" / "kept.txt", "x");
  std::filesystem::remove_all(runtime::LocalPath("Logs"));
  WithEngine([&](Engine& engine) { EXPECT_NE(engine.main->QTimer(), nullptr); });
  EXPECT_FALSE(std::filesystem::exists(temp / "old.xls"));
  EXPECT_TRUE(std::filesystem::exists(temp / "sub" / "kept.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(runtime::LocalPath("Logs")));
  EXPECT_EQ(testing::EntriesWith("*Starting Timer").size(), 1u);
}

TEST_F(EngineCore, AStatusMonitorKeepsAnEmptyEngineTickingSilently) {
  WithEngine([&](Engine& engine) {
    engine.downloader->StatusMonitorsActive(-1);
    // Twenty ticks on an empty queue, where the first would otherwise begin the shutdown.
    engine.time.RunFor(60s);
    EXPECT_FALSE(engine.main->Shutdown());
    EXPECT_TRUE(engine.main->QTimer()->TimerEnabled());
  });
  EXPECT_TRUE(testing::EntriesWith("CMain.RunFromQueue").empty());
}

// The wait is counted from the end of a run, not from its start: t1 runs from 3000 to 13000, so t2
// starts at 16000. The other tasks take no virtual time and follow at 19000 and 22000, the last
// moment of the RunFor.
TEST_F(EngineCore, OneTaskPerTickAndTheNextTick3000MsAfterARunEnds) {
  WithEngine([&](Engine& engine) {
    FixtureRecord().behaviour["t1"].runFor = 10s;
    FixtureRecord().behaviour["t2"].result = false;
    FixtureRecord().behaviour["t3"].raise = runtime::ComError(5, "CTraffic.Run", "broken");
    ASSERT_TRUE(engine.Queue("t1"));
    ASSERT_TRUE(engine.Queue("t2", Map, "TRAFFIC", "G"));
    ASSERT_TRUE(engine.Queue("t3", Log));
    ASSERT_TRUE(engine.Queue("t4", Raw));
    engine.time.RunFor(22000ms);
    EXPECT_EQ(engine.seen, (std::vector<std::string>{"start t1@3000", "end t1 true@13000", "start t2@16000",
                                                     "end t2 false@16000", "start t3@19000", "end t3 false error@19000",
                                                     "start t4@22000", "end t4 true@22000"}));
    EXPECT_TRUE(engine.errors.empty()) << "a task reports its own failures";
  });
  // The log tells a raised error from a result: t2 returns false and is still logged as succeeded,
  // while t3 raises and is logged as failed with its number and text. The wording of the request
  // follows the output type, with Excel and Map both a download.
  EXPECT_EQ(testing::EntriesWith("***(Task"),
            (std::vector<std::string>{
                "(Fetchwrk)***(Task t1) Request for Download(Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t1) Request Succeeded.  (Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t2) Request for Download(Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t2) Request Succeeded.  (Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t3) Request for View Log(Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t3) Request Failed.  5 - broken(Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t4) Request for View Raw Data(Source: CMain.RunFromQueue)(Information)",
                "(Fetchwrk)***(Task t4) Request Succeeded.  (Source: CMain.RunFromQueue)(Information)",
            }));
}

TEST_F(EngineCore, ATaskQueuedWhileTheShutdownIsPendingRunsAfterIt) {
  WithEngine([&](Engine& engine) {
    engine.time.RunFor(3000ms);
    ASSERT_TRUE(engine.main->Shutdown());
    engine.time.RunFor(100ms);
    ASSERT_TRUE(engine.Queue("late"));
    // Reaches 3300 ms, when the pending shutdown is due. The task queued at 3100 does not cancel
    // it; the core shuts down, comes back and starts its timer afresh, so the task runs at 3300 +
    // 3000 = 6300.
    engine.time.RunFor(200ms);
    EXPECT_TRUE(FixtureRecord().runs.empty()) << "not before the shutdown";
    EXPECT_EQ(engine.main->DownloaderRef(), engine.downloader) << "the core came back for the queued task";
    EXPECT_FALSE(engine.main->Shutdown());
    engine.time.RunFor(3000ms);
    EXPECT_EQ(engine.seen, (std::vector<std::string>{"start late@6300", "end late true@6300"}));
    EXPECT_EQ(engine.downloader->QueueCount(), 0);
  });
}

TEST_F(EngineCore, ARequestInHandKeepsTheCoreAndItsDownloaderToItsEnd) {
  WithEngine([&](Engine& engine) {
    {
      // Lives to the end of the block, across the tick at 3000 ms, and so keeps that tick from
      // starting the shutdown.
      const CMain::RequestInHand request;
      engine.time.RunFor(3000ms);
      EXPECT_FALSE(engine.main->Shutdown()) << "no idle tick while a request is in hand";
    }
    // The next tick, at 6000 ms, finds no request in hand and sets the shutdown for 6300.
    engine.time.RunFor(3000ms);
    ASSERT_TRUE(engine.main->Shutdown());
    {
      // Come after the idle tick, it holds the shutdown off until its end.
      const CMain::RequestInHand request;
      // Passes 6300 with the request still held, so the core has to be intact at 7000.
      engine.time.RunFor(1000ms);
      EXPECT_EQ(engine.main->DownloaderRef(), engine.downloader);
      ASSERT_TRUE(engine.Queue("late"));
    }
    engine.time.RunFor(3300ms);
    // The request ends at 7000. The first 300 ms step after that, counted from the idle tick at
    // 6000, is 7200, and one tick of 3000 ms later is 10200.
    EXPECT_EQ(engine.seen, (std::vector<std::string>{"start late@10200", "end late true@10200"}));
  });
}

TEST_F(EngineCore, NoTaskStartsWhileAQueryWaitsForItsAnswer) {
  WithEngine([&](Engine& engine) {
    engine.downloader->StatusMonitorsActive(-1);
    ASSERT_TRUE(engine.Queue("t1"));
    // The stand-in never answers this query: the transport waits 10 s, and
    // the queue timer ticks three times meanwhile.
    engine.time.loop().set_watch_grace(0ms);
    // Time passes inside this call, so the ticks at 3000, 6000 and 9000 arrive while the query is
    // still waiting. They must leave t1 in the queue.
    EXPECT_THROW(OpenRecordset("SELECT 2 FROM DUAL"), runtime::ComError);
    EXPECT_EQ(engine.time.Elapsed(), 10000ms);
    EXPECT_TRUE(FixtureRecord().runs.empty()) << "its first query would have failed as busy";
    EXPECT_EQ(engine.downloader->QueueCount(), 1);
    // The timer kept its rhythm through the wait: 10000 + 2000 is the tick at 12000, which runs
    // t1.
    engine.time.RunFor(2000ms);
    EXPECT_EQ(engine.seen, (std::vector<std::string>{"start t1@12000", "end t1 true@12000"}));
  });
}

TEST_F(EngineCore, ALostDownloaderReferenceEndsTheCoreWithLocalError15) {
  WithEngine([&](Engine& engine) {
    ASSERT_TRUE(engine.Queue("t1"));
    // Simulates the loss. The core can no longer report through its own reference, so the error
    // has to arrive by the process's downloader.
    engine.main->DownloaderRef(nullptr);
    EXPECT_FALSE(engine.Queue("t2"));
    ASSERT_EQ(engine.errors.size(), 1u) << "through the process's downloader";
    EXPECT_NE(engine.errors[0].find("Object Reference to m_DownloaderRef lost. Restart Downloader. Task: t2"),
              std::string::npos);
    EXPECT_TRUE(FixtureRecord().cancels.empty()) << "the core no longer reaches the queue";
    EXPECT_EQ(engine.downloader->QueueCount(), 1);
    EXPECT_TRUE(engine.main->Shutdown());
    // Ends before the first tick at 3000 ms, so the shutdown seen here comes from the failed
    // request and not from an idle queue.
    engine.time.RunFor(2000ms);
    EXPECT_EQ(engine.main->QTimer(), nullptr);
    engine.main->DownloaderRef(engine.downloader);
  });
  const auto reported = testing::EntriesWith("(Source: CMain.CreateTaskType)(Critical)");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0],
            "(Fetchwrk)Object Reference to m_DownloaderRef lost. Restart Downloader. Task: t2"
            "(Source: CMain.CreateTaskType)(Critical)");
}

TEST_F(EngineCore, StartTimerWithoutATimerReportsTheDeadTimer) {
  WithEngine([&](Engine& engine) {
    engine.main->ShutdownMain();
    EXPECT_THROW(engine.main->ShutdownMain(), runtime::ComError) << "the timer is gone";
    // A shut-down core has no downloader reference. Setting it again leaves the timer as the one
    // thing StartTimer lacks.
    engine.main->DownloaderRef(engine.downloader);
    engine.main->StartTimer();
    ASSERT_EQ(engine.errors.size(), 1u);
    EXPECT_TRUE(engine.errors[0].starts_with("Error: -2147195499 - The Queue timer died unexpectedly.\r\n"))
        << engine.errors[0];
  });
}

TEST_F(EngineCore, OutputServerNoticesBecomeCriticalErrors) {
  WithEngine([&](Engine& engine) {
    std::vector<std::string> events;
    engine.downloader->OnCriticalError([&](int32_t number, const std::string& text, const std::string& task) {
      events.push_back(std::to_string(number) + "|" + text + "|" + task);
    });
    // The tag holds tab-separated fields: kind, number, text, task. The kind is matched without
    // regard to case and fields after the fourth are ignored. Another kind, fewer than four fields
    // or a number that does not parse yields no event, and no exception either.
    const struct {
      std::string tag;
      std::vector<std::string> events;
    } cases[] = {
        {"ERROR\t1234\tsome text\t77", {"1234|some text|77"}},
        {"error\t-5\tx\t8\tignored", {"-5|x|8"}},
        {"Warning\t1\tx\t2", {}},
        {"Error\tx", {}},
        {"Error\tx\ty\tz", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
      events.clear();
      runtime::Variant tag(c.tag);
      engine.main->SendEvent(tag);
      EXPECT_EQ(events, c.events) << c.tag;
    }
  });
}

TEST_F(EngineCore, StripNullsCutsAtTheFirstNul) {
  // The length is given because a constructor from a plain literal would stop at the NUL and leave
  // nothing to cut.
  std::string text("abc\0def", 7);
  EXPECT_EQ(CMain::StripNulls(text), "abc");
  // The argument itself is shortened too, not just the returned text.
  EXPECT_EQ(text, "abc");
  std::string plain = "plain";
  EXPECT_EQ(CMain::StripNulls(plain), "plain");
}

TEST_F(EngineCore, TheEndDeletesTheTemporaryFilesOfUsedFoldersOnly) {
  const std::filesystem::path used = prefix_.Path() / "used";
  const std::filesystem::path other = prefix_.Path() / "other";
  for (const auto& folder : {used, other}) {
    std::filesystem::create_directories(folder / "sub");
    runtime::testing::WriteFile(folder / "a.tmp", "x");
    runtime::testing::WriteFile(folder / "B.TMP", "x");
    runtime::testing::WriteFile(folder / "keep.txt", "x");
    runtime::testing::WriteFile(folder / "sub" / "c.tmp", "x");
  }
  WithEngine([&](Engine& engine) {
    // Connecting with this folder is what marks it as used. The other folder has the same files
    // but no connection names it, so its a.tmp must survive.
    EXPECT_TRUE(SetConnection(testing::TestConnection("127.0.0.1", server_->Port(), "demo", "demo", used.string())));
    // The core ends when its last reference goes.
    engine.main->ShutdownMain();
  });
  EXPECT_FALSE(std::filesystem::exists(used / "a.tmp"));
  // The pattern ignores case, even on a file system that does not. Like the emptying of Temp, the
  // purge stays out of subfolders.
  EXPECT_FALSE(std::filesystem::exists(used / "B.TMP"));
  EXPECT_TRUE(std::filesystem::exists(used / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(used / "sub" / "c.tmp"));
  EXPECT_TRUE(std::filesystem::exists(other / "a.tmp"));
  EXPECT_EQ(testing::EntriesWith("*Deleting"),
            std::vector<std::string>{"(Fetchwrk)" + std::string(32, ' ') + "*Deleting " + used.string() +
                                     "/*.tmp(Source: CMain.PurgeTempFiles)(Diagnostic)"});
}

TEST_F(EngineCore, WithNoFolderUsedTheEndDeletesNothing) {
  WithEngine([&](Engine&) {});
  // The purge is skipped altogether without a used folder, yet the core still ends exactly once.
  EXPECT_TRUE(testing::EntriesWith("*Deleting").empty());
  EXPECT_EQ(testing::EntriesWith("*CMain.Class_Terminate").size(), 1u);
}

}  // namespace
}  // namespace webfetchwork
