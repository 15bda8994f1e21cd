// The WebFetchwork program's life: a server that restarts, a program killed
// and replaced, clients served while a task waits, calls at their limits.
#include <gtest/gtest.h>

#include "webfetchwork/testing/program_client.hpp"

namespace webfetchwork {
namespace {

using namespace program_test;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class WebFetchworkProgramLife : public WebFetchworkProgram {};

// A downloader a client makes itself and logs in with while a task runs
// joins the program's one engine core: the Temp folder under the running
// task stays, its task waits in the one queue for the running one, and each
// client hears its own task's end.
TEST_F(WebFetchworkProgramLife, ADownloaderMadeAndLoggedInDuringARunJoinsTheOneCore) {
  // Task 12 runs without waiting on the server, as a macro runs.
  const runtime::testing::ScopedEnv runsFor("NERIMO_FIXTURE_RUNS_FOR", "12=8000");
  // Both clients connect before the task starts, so the second one's login is the only thing that
  // is new during the run.
  auto web = Connect();
  auto other = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"12"});
  // The run must have begun before the file is placed and the second downloader logs in; otherwise
  // nothing would be in use yet.
  ASSERT_FALSE(web->WaitForEvent("TaskStarted", "12").is_null());
  // A file that no task knows of. It disappears only if something empties the Temp folder, so its
  // presence after the second login shows that the login left the folder alone.
  const std::filesystem::path inUse = testing::WebInstallFolder() / "Temp" / "in-use.tmp";
  std::filesystem::create_directories(inUse.parent_path());
  runtime::testing::WriteFile(inUse, "the running task's");

  // Made with CreateObject instead of being fetched from CGetDownloader, which is the path on
  // which a second core could arise.
  const std::string made = WebClient::Handle(other->Call("", "CreateObject", Json{"FETCHWORK.CDownloader"}));
  other->Call(made, "Advise");
  const Json otherConnection = other->Call(made, "WebInit", LoginArgs());
  ASSERT_TRUE(otherConnection.is_object()) << otherConnection.dump();
  EXPECT_EQ(other->Call(made, "NewConnection"), false);
  EXPECT_EQ(other->Call(made, "DownloadReport", Json{"18", otherConnection, Excel, DwnLd_Default}), Json{"18"});
  // Asked through the first client's downloader, although the second client queued task 18.
  EXPECT_EQ(web->Call(downloader, "TaskIds"), Json{"18"}) << "one master queue";
  const Json state = web->Call("", "EngineState");
  EXPECT_EQ(state["running"], "12") << state.dump();
  EXPECT_EQ(state["queued"], Json{"18"}) << state.dump();
  EXPECT_TRUE(std::filesystem::exists(inUse)) << "the Temp folder was emptied under the running task";

  const Json ended12 = web->WaitForEvent("TaskEnded", "12");
  ASSERT_FALSE(ended12.is_null());
  EXPECT_EQ(ended12[2], "Done") << ended12.dump();
  const Json ended18 = other->WaitForEvent("TaskEnded", "18");
  ASSERT_FALSE(ended18.is_null());
  EXPECT_EQ(ended18[2], "Done") << ended18.dump();
  // The other client has already heard the end of task 18, so this looks without waiting for an
  // event that should not have come here.
  EXPECT_TRUE(web->WaitForEvent("TaskEnded", "18", std::chrono::milliseconds(0)).is_null());
  const Json results = web->Call("", "EngineState")["results"];
  ASSERT_EQ(results.size(), 2u) << results.dump();
  EXPECT_EQ(results[0]["key"], "12") << "runs one after the other";
  EXPECT_EQ(results[1]["key"], "18");
  EXPECT_TRUE(std::filesystem::exists(inUse));
}

// The stand-in restarted while the engine was idle: the next login notices
// the closed connection and logs in at once.
TEST_F(WebFetchworkProgramLife, ADataServerRestartedWhileTheEngineIsIdleTakesTheNextLoginAtOnce) {
  auto web = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  // Nothing is called between the restart and the next WebInit, so that login is the first to meet
  // the closed connection.
  RestartServer();
  const Json again = web->Call(downloader, "WebInit", LoginArgs());
  ASSERT_TRUE(again.is_object()) << again.dump();
  EXPECT_EQ(web->Call(downloader, "ClientQuery", Json{again, "SELECT 3 FROM DUAL"}), Json{"3"});
  // One more round trip, so that a CriticalError sent ahead of its answer is among the events
  // counted next.
  web->Call("", "EngineState");
  EXPECT_EQ(web->Count("CriticalError"), 0u);
}

// The stand-in restarted while a task's run does not use it (its macro's
// phase): the task's next status goes to the server that is back, and the
// task ends Done.
TEST_F(WebFetchworkProgramLife, ADataServerRestartedDuringATasksRunTakesItsNextStatus) {
  // Both variables are set before Connect, because a process gets its environment when it starts
  // and Connect may be what starts the program.
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  const runtime::testing::ScopedEnv runsFor("NERIMO_FIXTURE_RUNS_FOR", "12=6000");
  auto web = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"12"});
  // The queued status shows that the first server took a write for this task. The restart then
  // falls into the 6000 ms that the run is set to last.
  const Json queued = web->WaitForEvent("TaskStatus", "12");
  ASSERT_FALSE(queued.is_null());
  EXPECT_EQ(queued[3], "Download queued");
  RestartServer();
  const Json ended = web->WaitForEvent("TaskEnded", "12");
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended[2], "Done") << ended.dump();
  // Read back from the table, since the event alone would not show that the last status reached
  // the restarted server.
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 12"), std::vector<std::string>{"Done"});
}

// The run of task 201 is held in its first status write for 5000 ms while a second client starts
// the downloader, so a queue tick arrives inside that wait. The queue holds nothing else then, yet
// the tick must neither begin the idle shutdown nor drop the core under the running task.
TEST_F(WebFetchworkProgramLife, AQueueTickDuringAUdrTasksWaitWaitsForTheRunAndTheEngineStaysUp) {
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  auto web = Connect();
  auto front = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  // Longer than the queue tick that StartDownloader arms.
  server_->server().SetFaults({dataserver::ParseFault("delay=5000@Download queued")});
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"201", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"201"});
  // StartDownloader is called only once the task runs, so that the tick it arms falls inside the
  // delayed write and not before it.
  ASSERT_FALSE(web->WaitForEvent("TaskStarted", "201").is_null());
  const std::string frontDownloader = WebClient::Handle(front->Call("CGetDownloader", "GetDownloader"));
  front->Call(frontDownloader, "StartDownloader");

  const Json ended = web->WaitForEvent("TaskEnded", "201");
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended[2], "Done") << ended.dump();
  EXPECT_EQ(ended[4], "Done") << ended.dump();
  const Json state = front->Call("", "EngineState");
  EXPECT_EQ(state["core"], true);
  EXPECT_EQ(state["shutdown"], false) << "no idle shutdown began inside the run";
  server_->server().SetFaults({});
}

// Each round makes a downloader, has it raise one event and releases it. A released downloader
// must not keep the next one from reaching the client with its events.
TEST_F(WebFetchworkProgramLife, ADownloaderMadeAfterAReleasedOneGetsItsEventsAndNoSecondCoreIsMade) {
  auto web = Connect();
  for (int round = 0; round < 3; ++round) {
    const std::string made = WebClient::Handle(web->Call("", "CreateObject", Json{"FETCHWORK.CDownloader"}));
    web->Call(made, "Advise");
    const std::string path = "/tmp/shown-" + std::to_string(round) + ".log";
    web->Call(made, "DisplayFile", Json{path});
    // The client keeps the events of earlier rounds, so the number waited for grows by one each
    // time: round 2 waits for the third.
    ASSERT_TRUE(web->WaitForEvents(static_cast<size_t>(round) + 1)) << round;
    EXPECT_EQ(web->events.back(), (std::pair<std::string, Json>{"DisplayFile", Json{path}})) << round;
    web->Call(made, "Release");
  }
  // The core cannot be made by name from outside, and writing the name in lower case makes no
  // difference.
  EXPECT_EQ(ErrorOf([&] { web->Call("", "CreateObject", Json{"FETCHWORK.CMain"}); }), runtime::errCannotCreateObject);
  EXPECT_EQ(ErrorOf([&] { web->Call("", "CreateObject", Json{"webfetchwork.cmain"}); }),
            runtime::errCannotCreateObject);
}

// The inner block ends the client's connection while three tasks are still queued. The program has
// to finish them without any client and only then end by itself, so its process id is taken while
// the client is still there.
TEST_F(WebFetchworkProgramLife, QueuedTasksRunAfterTheClientHasGoneAndTheProgramEndsWhenIdle) {
  pid_t program = 0;
  {
    auto web = Connect();
    program = web->Pid();
    const auto [downloader, connection] = LogIn(*web);
    const Json ids = web->Call(downloader, "DownloadReportGroup", Json{"11", Json{{"$ref", connection}}, Excel,
                                                                       DwnLd_Default});
    // One request for group 11 puts its three member tasks into the queue, in this order.
    EXPECT_EQ(ids, (Json{"111", "112", "113"}));
    const Json state = web->Call("", "EngineState");
    EXPECT_EQ(state["queued"], (Json{"111", "112", "113"}));
    EXPECT_EQ(state["core"], true);
  }
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds)) << "the engine's idle shutdown ends it";
  // Read after the program has ended, so no further line can be added to the log meanwhile.
  const std::vector<std::string> entries = testing::LoggedEntries(testing::DesktopLog());
  std::vector<std::string> told;
  for (const std::string& entry : entries) {
    if (entry.find("Request Succeeded.") != std::string::npos ||
        entry.find("RunFromQue is Empty - Shutdown starts") != std::string::npos) {
      told.push_back(entry.substr(entry.find_first_not_of(' ')));
    }
  }
  // Three successes and one shutdown line make 4. The two checks below also fix the order: the
  // shutdown may start only after the third success.
  ASSERT_EQ(told.size(), 4u) << ::testing::PrintToString(entries);
  EXPECT_EQ(std::count_if(told.begin(), told.begin() + 3,
                          [](const std::string& e) { return e.find("Request Succeeded.") != std::string::npos; }),
            3);
  EXPECT_NE(told.back().find("***(RunFromQue is Empty - Shutdown starts)"), std::string::npos) << told.back();
}

// Goes through what a client may name in a call: its own handles, objects inside arguments and
// arrays, and then the calls that must be refused, each with its error number. One program serves
// the whole test, so every refusal must also leave it able to answer the next call.
TEST_F(WebFetchworkProgramLife, HandlesArePrivateToTheirClientAndReachTheRequests) {
  auto web = Connect();
  auto other = Connect();
  const auto [downloader, connection] = LogIn(*web);
  const Json conn{{"$ref", connection}};
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", conn, Excel, DwnLd_Default}), Json{"12"});

  const std::string profile = WebClient::Handle(web->Call(connection, "Profile"));
  EXPECT_TRUE(profile.starts_with("CProfile#")) << profile;
  EXPECT_EQ(web->Call(profile, "uid"), "demo");

  // Pairs of (task, job), first index fastest.
  const Json pairs{{"array", {{"lbound", {1, 1}}, {"ubound", {2, 2}}, {"items", {20, 10, 113, 11}}}}};
  // With bounds 1 to 2 both ways and the first index fastest, the items 20, 10, 113, 11 read as
  // task 20 of job 10 and task 113 of job 11. Those are the two rows checked next.
  web->Call(downloader, "StopTasks", Json{conn, pairs});
  EXPECT_EQ(Rows("SELECT ID || '|' || STATUS_CODE FROM RG_TASKLIST WHERE ID IN (20, 113) ORDER BY ID"),
            (std::vector<std::string>{"20|7", "113|4"}));
  EXPECT_EQ(web->Call(downloader, "ClientQuery", Json{conn, "SELECT ID, REPORT_TYPE FROM RG_TASKLIST WHERE ID IN "
                                                            "(12, 14) ORDER BY ID"}),
            (Json{"12|TRAFFIC", "14|Aggregator"}));

  // The first two cases use handles that are valid for one client from another one, once as the
  // object called and once inside the arguments. Both must look like handles that name nothing.
  const struct {
    const char* what;
    std::function<void()> call;
    int32_t number;
  } cases[] = {
      {"another client's handle", [&] { other->Call(downloader, "QueueCount"); }, runtime::errObjectRequired},
      {"another client's handle as argument",
       [&] { other->Call(WebClient::Handle(other->Call("CGetDownloader", "GetDownloader")), "DownloadReport",
                         Json{"12", conn, Excel, DwnLd_Default}); },
       runtime::errObjectRequired},
      {"unknown object", [&] { web->Call("CSomething", "Count"); }, runtime::errObjectRequired},
      {"unknown member", [&] { web->Call(downloader, "NoSuchMember"); }, runtime::errMemberNotSupported},
      {"unknown global member", [&] { web->Call("CGetDownloader", "Release2"); }, runtime::errMemberNotSupported},
      {"too many arguments", [&] { web->Call(downloader, "QueueCount", Json{1}); }, runtime::errWrongArgumentCount},
      {"too few arguments", [&] { web->Call(downloader, "DownloadReport", Json{"12"}); },
       runtime::errWrongArgumentCount},
      {"args not an array", [&] { web->Call(downloader, "QueueCount", Json{{"a", 1}}); },
       runtime::errWrongArgumentCount},
      {"text for a number", [&] { web->Call(downloader, "DownloadReport", Json{"12", conn, "x", 1}); },
       runtime::errTypeMismatch},
      {"a number for the connection", [&] { web->Call(downloader, "DownloadReport", Json{"12", 5, 1, 1}); },
       runtime::errTypeMismatch},
      {"overflow", [&] { web->Call(downloader, "StatusMonitorsActive", Json{70000}); }, runtime::errOverflow},
      {"Null for text", [&] { web->Call(downloader, "DisplayFile", Json{Json{{"$type", "Null"}}}); },
       runtime::errInvalidUseOfNull},
      {"a foreign ProgID", [&] { web->Call("", "CreateObject", Json{"Scripting.FileSystemObject"}); },
       runtime::errCannotCreateObject},
      {"no array", [&] { web->Call(downloader, "StopTasks", Json{conn, 5}); }, runtime::errTypeMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.number) << c.what;

  // A member's own error comes back unchanged.
  const int32_t sqlError = ErrorOf([&] { web->Call(downloader, "ClientQuery", Json{conn, "SELECT * FROM NO_SUCH"}); });
  EXPECT_EQ(sqlError, kObjectErrorBase + 28004);

  const std::string queue = WebClient::Handle(web->Call("", "CreateObject", Json{"FETCHWORK.CQueue"}));
  EXPECT_TRUE(queue.starts_with("CQueue#")) << queue;
  // After the release the handle must fail in both places it can stand: as the object of a call
  // and as an argument of another object's member.
  web->Call(connection, "Release");
  EXPECT_EQ(ErrorOf([&] { web->Call(connection, "DestPath"); }), runtime::errObjectRequired);
  EXPECT_EQ(ErrorOf([&] { web->Call(downloader, "DownloadReport", Json{"12", conn, Excel, DwnLd_Default}); }),
            runtime::errObjectRequired);
  // Still 1: none of the refused DownloadReport calls added to the queue. The lower-case name
  // shows that member names match without regard to case.
  EXPECT_EQ(web->Call(downloader, "queuecount"), 1);
}

// A task is held in a status write for up to 8000 ms while a second client keeps calling. Calls
// that the engine can answer by itself must come back during that time, and a call that needs the
// data server must be refused with an error and not left hanging.
TEST_F(WebFetchworkProgramLife, OtherClientsAreServedWhileATaskWaitsForTheServer) {
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  pid_t program = 0;
  {
    auto web = Connect();
    auto front = Connect();
    program = web->Pid();
    const auto [downloader, connection] = LogIn(*web);
    const auto [frontDownloader, frontConnection] = LogIn(*front);
    // The task's first status write waits long on the stand-in.
    server_->server().SetFaults({dataserver::ParseFault("delay=8000@Download queued")});
    EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
              Json{"12"});

    // The queue timer starts the task within a few seconds: wait for it.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Json state;
    // Each pass is itself a call from the second client, so the loop also exercises serving it
    // while the task starts.
    do {
      state = front->Call("", "EngineState");
    } while (state["running"].is_null() && Clock::now() < deadline);
    ASSERT_EQ(state["running"], "12") << state.dump();
    // The running task has already left the queue, so the count is 0 although the task is not
    // done.
    EXPECT_EQ(front->Call(frontDownloader, "QueueCount"), 0);
    try {
      front->Call(frontDownloader, "ClientQuery", Json{Json{{"$ref", frontConnection}}, "SELECT 1 FROM DUAL"});
      ADD_FAILURE() << "no busy error";
    } catch (const runtime::ComError& error) {
      // The transport's busy error (32), as a transport error reaches its caller.
      EXPECT_EQ(error.Number(), kObjectErrorBase + 1700 + 32) << error.Description();
    }
    // Requests arriving from here on are answered without the delay, so the later status writes do
    // not slow the run.
    server_->server().SetFaults({});
    const auto done = Clock::now() + std::chrono::seconds(30);
    // A result is recorded once the run is over, so a non-empty list is the sign to wait for, not
    // an empty running field, which would also hold before a start.
    do {
      state = front->Call("", "EngineState");
    } while (state["results"].empty() && Clock::now() < done);
    ASSERT_EQ(state["results"].size(), 1u) << state.dump();
    EXPECT_EQ(state["results"][0]["key"], "12");
    EXPECT_EQ(state["results"][0]["result"], true);
    EXPECT_EQ(state["results"][0]["number"], 0);
    EXPECT_TRUE(state["running"].is_null());
  }
  // Both clients went with the block above, so nothing but the engine's own work can keep the
  // program alive now.
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds));
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 12"), std::vector<std::string>{"Done"});
}

// Kills the program in the middle of a query and looks at both sides of the rule: the interrupted
// call fails and is not repeated, while the next call from the same client gets a new program.
TEST_F(WebFetchworkProgramLife, AKilledProgramFailsTheCallAndIsReplacedOnTheNextOne) {
  auto web = Connect();
  const pid_t program = web->Pid();
  const auto [downloader, connection] = LogIn(*web);
  // The delay applies to requests holding this text, and the query below carries it as a literal.
  // The same text lets the test find the request in the server's log.
  server_->server().SetFaults({dataserver::ParseFault("delay=20000@NO_SUCH_WAIT")});
  // The call blocks until it is answered or broken off, so it runs on a thread of its own while
  // this one does the killing. The handles are captured by value.
  auto call = std::async(std::launch::async, [&, downloader = downloader, connection = connection] {
    return ErrorOf([&] {
      web->Call(downloader, "ClientQuery", Json{Json{{"$ref", connection}}, "SELECT 'NO_SUCH_WAIT' FROM DUAL"});
    });
  });
  // Killed once the query waits on the stand-in.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Waits until the server has seen the query, so that the kill hits a call that is really under
  // way. The check inside stops the test at once if the call came back early.
  while (testing::RequestsWith(*server_, "NO_SUCH_WAIT").empty() && Clock::now() < deadline) {
    ASSERT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  }
  ::kill(program, SIGKILL);
  ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The ipc's call error: the call may have been carried out, so it is not
  // sent to a new program.
  EXPECT_EQ(call.get(), static_cast<int32_t>(0x800706BE));
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds));
  EXPECT_FALSE(runtime::ConnectSocket(runtime::ipc::SocketPath("webfetchwork")))
      << "no program was started for the failed call";
  server_->server().SetFaults({});
  // Object handles live in the program that made them, so the new one does not know the downloader
  // and answers with an error of its own. That answer is the proof that a program is there again.
  EXPECT_EQ(ErrorOf([&] { web->Call(downloader, "QueueCount"); }), runtime::errObjectRequired)
      << "the next call reaches a new program, where the old handle names nothing";
  EXPECT_NE(web->Pid(), program);
  EXPECT_TRUE(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")).starts_with("CDownloader#"));
}

// Every waiting client adds one more run of the event loop on top of the earlier ones. The test
// adds clients one at a time until one is refused, then lets all the others go and checks that the
// program is back to rest.
TEST_F(WebFetchworkProgramLife, ACallNestedDeeperThanTheLoopAllowsGets28AndTheProgramGoesOn) {
  auto front = Connect();
  // This client never waits itself. It watches the number of waits and ends them at last, which
  // also shows that calls are still served at full depth.
  const std::string frontProbe = WebClient::Handle(front->Call("", "CreateObject", Json{"FETCHWORK.CNestingProbe"}));
  // Each client's Wait runs the loop inside the one before, until one more
  // would pass the loop's limit.
  std::vector<std::unique_ptr<WebClient>> waiters;
  std::vector<std::future<int32_t>> waits;
  int32_t refused = 0;
  // The bound of 40 lies above the loop's limit of 32, so the loop ends even if no wait is ever
  // refused; the check for 28 then fails.
  for (int32_t waiting = 0; waiting < 40 && refused == 0; ++waiting) {
    ASSERT_EQ(front->Call(frontProbe, "Waiting"), waiting);
    waiters.push_back(Connect());
    WebClient& web = *waiters.back();
    const std::string probe = WebClient::Handle(web.Call("", "CreateObject", Json{"FETCHWORK.CNestingProbe"}));
    // The reference is to the client object itself, which a unique_ptr owns, so it stays valid
    // when the vector of waiters grows. An answer other than true becomes -1, which no check
    // accepts.
    waits.push_back(std::async(std::launch::async, [&web, probe] {
      try {
        return web.Call(probe, "Wait") == Json(true) ? 0 : -1;
      } catch (const runtime::ComError& error) {
        return error.Number();
      }
    }));
    // Running, or refused.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Goes on until one of two things happens: the count rises, so the new wait is running, or the
    // future is ready, so the call came back. Without this the next client could start before the
    // order of nesting is settled.
    while (front->Call(frontProbe, "Waiting") == waiting &&
           waits.back().wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout) {
      ASSERT_LT(Clock::now(), deadline) << "the wait neither ran nor was refused";
    }
    // A wait that is already over before Let was called is the refused one. It is taken off the
    // list so that only the running waits are counted and let go below.
    if (waits.back().wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
      refused = waits.back().get();
      waits.pop_back();
    }
  }
  EXPECT_EQ(refused, 28);
  // The outer loop and 31 waits inside it: the loop's limit of 32 runs.
  EXPECT_EQ(waits.size(), 31u);

  // One call lets every wait end. Nested runs can only return from the innermost outwards, so no
  // wait is checked before this has been sent.
  front->Call(frontProbe, "Let");
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(wait.get(), 0) << "every wait ended as let";
  }
  EXPECT_EQ(front->Call(frontProbe, "Waiting"), 0);
  // The probes need no engine core, and neither the waits nor the refusal made one.
  EXPECT_EQ(front->Call("", "EngineState")["core"], false);
}

// Sends two huge frames that are valid JSON but no call, and measures the engine's memory around
// each. Both must be refused with the same error, whichever way they are parsed, without the
// engine building the values they hold.
TEST_F(WebFetchworkProgramLife, AFlatFrameOfThirtyMillionValuesIsNoCallAndCostsTheEngineLittle) {
  auto web = Connect();
  // The number in the handle is used again at the end: the next downloader must be the second one,
  // from the same process.
  ASSERT_EQ(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")), "CDownloader#1");
  const pid_t engine = web->Pid();
  // 60 MB, within the frame limit.
  std::string zeros = "[0";
  // The text comes to 60,000,001 characters: 2 for the start, 2 for each of the 29,999,999 further
  // values and 1 for the closing bracket. Reserving it up front avoids repeated copying while it
  // grows.
  zeros.reserve(60'000'002);
  for (int i = 1; i < 30'000'000; ++i) zeros += ",0";
  zeros += "]";
  // As a client writes a call, and with blanks that leave it to the full parser.
  const std::string asWritten = "{\"args\":" + zeros + ",\"id\":7,\"member\":\"EngineState\",\"object\":\"\"}";
  const std::string withBlanks = "{\"id\": 8, \"member\": \"EngineState\", \"args\": " + zeros + "}";
  // Frees the test's own third copy of the 60 MB, which the two bodies already contain.
  zeros = std::string();
  for (const std::string* body : {&asWritten, &withBlanks}) {
    SCOPED_TRACE(body->substr(0, 20));
    const int64_t before = runtime::testing::ProcessStatus(engine, "VmRSS");
    // A raw connection, because the usual client can only send well-formed calls. Each body gets a
    // new one.
    runtime::testing::RawConnection connection(runtime::ipc::SocketPath("webfetchwork"));
    ASSERT_TRUE(connection.SendAll(runtime::testing::RawConnection::Frame(*body), std::chrono::seconds(60)));
    const Json refused = Json::parse(connection.ReadFrame(std::chrono::seconds(60)));
    EXPECT_EQ(refused["error"]["number"], runtime::errInvalidProcedureCall) << refused.dump();
    // The exact text matters here, since the error number alone could also come from a call that
    // was carried out.
    EXPECT_EQ(refused["error"]["description"], "The message is no call");
    // The frame's own bytes, and little besides: not the values they hold.
    EXPECT_LT(runtime::testing::ProcessStatus(engine, "VmHWM") - before, 100 * 1024) << "kB";
  }
  EXPECT_EQ(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")), "CDownloader#2");
  // The same process id shows that the engine outlived both frames and was not replaced by a new
  // one in between.
  EXPECT_EQ(web->Pid(), engine);
}

}  // namespace
}  // namespace webfetchwork
