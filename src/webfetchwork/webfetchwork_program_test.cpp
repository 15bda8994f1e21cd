// The WebFetchwork program itself, run as the web client runs it: its
// clients, their events and handles, logins beside a task that waits.
#include <gtest/gtest.h>

#include "webfetchwork/testing/program_client.hpp"

namespace webfetchwork {
namespace {

using namespace program_test;

TEST_F(WebFetchworkProgram, ClientsShareOneProgramThatEndsWhenTheLastHasGone) {
  pid_t first = 0;
  {
    auto one = Connect();
    auto two = Connect();
    first = one->Pid();
    EXPECT_EQ(two->Pid(), first);
    EXPECT_EQ(one->Call("", "serverprocessid"), Json(first)) << "names in any letter case";
    const Json state = two->Call("", "EngineState");
    EXPECT_EQ(state["core"], false);
    EXPECT_EQ(state["queued"], Json::array());
  }
  ASSERT_TRUE(runtime::testing::EndsWithin(first, kProgramEnds));
  EXPECT_FALSE(std::filesystem::exists(runtime::ipc::SocketPath("webfetchwork")));
  auto next = Connect();
  EXPECT_NE(next->Pid(), first);
}

TEST_F(WebFetchworkProgram, SubscribedClientsReceiveTheEventsOfTheDownloader) {
  auto one = Connect();
  auto two = Connect();
  auto silent = Connect();
  const auto [downloader, connection] = LogIn(*one);
  EXPECT_TRUE(downloader.starts_with("CDownloader#")) << downloader;
  EXPECT_TRUE(connection.starts_with("CConnection#")) << connection;
  one->Call(downloader, "Advise");
  const std::string sameDownloader = WebClient::Handle(two->Call("CGetDownloader", "getdownloader"));
  two->Call(sameDownloader, "advise");
  silent->Call("CGetDownloader", "GetDownloader");

  EXPECT_EQ(one->Call(downloader, "DownloadLogFile", Json{"1", IdIsJob, Json{{"$ref", connection}}}), true);
  ASSERT_TRUE(one->WaitForEvents(1));
  // The event of one's request is one's only.
  two->Call("", "EngineState");
  EXPECT_TRUE(two->events.empty());
  ASSERT_EQ(one->events[0].first, "DisplayFile");
  const std::string path = one->events[0].second.at(0).get<std::string>();
  EXPECT_EQ(runtime::testing::ReadFile(path), "job one\r\nits second line\r\n");
  // A reply comes after every event sent to the same client before it.
  silent->Call("", "EngineState");
  EXPECT_TRUE(silent->events.empty());

  // Events in the order raised; an unsubscribed client gets no more.
  two->Call(sameDownloader, "Unadvise");
  EXPECT_EQ(one->Call(downloader, "DownloadReport", Json{"12'", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            nullptr);
  one->Call(downloader, "DisplayFile", Json{"/tmp/shown.log"});
  ASSERT_TRUE(one->WaitForEvents(3));
  EXPECT_EQ(one->events[1].first, "CriticalError");
  EXPECT_EQ(one->events[1].second.size(), 3u);
  EXPECT_TRUE(one->events[1].second.at(1).get<std::string>().starts_with("Error: 13 - Type mismatch"))
      << one->events[1].second.dump();
  EXPECT_EQ(one->events[2], (std::pair<std::string, Json>{"DisplayFile", Json{"/tmp/shown.log"}}));
  two->Call("", "EngineState");
  EXPECT_TRUE(two->events.empty());
}

TEST_F(WebFetchworkProgram, TwoClientsHearTheirOwnRequestsAndTheEndsOfTheirOwnTasksOnly) {
  auto one = Connect();
  auto two = Connect();
  const auto [d1, c1] = LogIn(*one);
  const auto [d2, c2] = LogIn(*two);
  one->Call(d1, "Advise");
  two->Call(d2, "Advise");
  EXPECT_EQ(one->Call(d1, "DownloadReport", Json{"12", Json{{"$ref", c1}}, Excel, DwnLd_Default}), Json{"12"});
  EXPECT_EQ(two->Call(d2, "DownloadReport", Json{"18", Json{{"$ref", c2}}, Excel, DwnLd_Default}), Json{"18"});
  // Task 20 is scheduled: two's request is refused, and only two is told.
  EXPECT_EQ(two->Call(d2, "DownloadReport", Json{"20", Json{{"$ref", c2}}, Excel, DwnLd_Default}), nullptr);

  const Json ended12 = one->WaitForEvent("TaskEnded", "12");
  ASSERT_FALSE(ended12.is_null());
  EXPECT_EQ(ended12, (Json{"12", "10", "Done", "", "", "", Json::array(), "", Json::array()}));
  const Json ended18 = two->WaitForEvent("TaskEnded", "18");
  ASSERT_FALSE(ended18.is_null());
  EXPECT_EQ(ended18[2], "Done");
  one->Call("", "EngineState");
  two->Call("", "EngineState");
  for (const auto& [event, args] : one->events) {
    EXPECT_NE(args.dump().find("\"12\""), std::string::npos) << "one heard " << event << " " << args.dump();
  }
  for (const auto& [event, args] : two->events) {
    EXPECT_EQ(args.dump().find("\"12\""), std::string::npos) << "two heard " << event << " " << args.dump();
  }
  EXPECT_EQ(two->Count("InformationalMsg"), 1u);
  EXPECT_EQ(one->Count("InformationalMsg"), 0u);
  EXPECT_EQ(one->Count("TaskStarted"), 1u);
  EXPECT_EQ(two->Count("TaskStarted"), 1u);
}

TEST_F(WebFetchworkProgram, ALoginWhileATaskWaitsOnTheServerIsRefusedAtOnceAndTheTaskGoesOnUndisturbed) {
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  auto web = Connect();
  auto front = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  const std::string frontDownloader = WebClient::Handle(front->Call("CGetDownloader", "GetDownloader"));
  server_->server().SetFaults({dataserver::ParseFault("delay=3000@Download queued")});
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"12"});
  ASSERT_FALSE(web->WaitForEvent("TaskStarted", "12").is_null());

  // Every request that reaches the server waits its turn: it is refused at
  // once with the transport's busy error, and has done nothing.
  const Json login{"Test", "demo", "demo", "127.0.0.1", std::to_string(server_->Port()), "10", "30", "15", "True",
                   "machine"};
  EXPECT_EQ(ErrorOf([&] { front->Call(frontDownloader, "WebInit", login); }), kBusy);
  EXPECT_EQ(ErrorOf([&] {
              front->Call(frontDownloader, "DownloadLogFile", Json{"1", IdIsJob, nullptr});
            }),
            kBusy);

  const Json ended = web->WaitForEvent("TaskEnded", "12");
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended[2], "Done") << ended.dump();
  EXPECT_EQ(ended[4], "Done") << ended.dump();
  server_->server().SetFaults({});

  // Both go on on the same transport afterwards.
  const std::string frontConnection = WebClient::Handle(front->Call(frontDownloader, "WebInit", login));
  EXPECT_EQ(front->Call(frontDownloader, "ClientQuery", Json{Json{{"$ref", frontConnection}}, "SELECT 1 FROM DUAL"}),
            Json{"1"});
  EXPECT_EQ(web->Call(downloader, "ClientQuery", Json{Json{{"$ref", connection}}, "SELECT 2 FROM DUAL"}), Json{"2"});
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 12"), std::vector<std::string>{"Done"});
}

// Four clients log in at once (as the web client does) and ask three
// queries each, round after round. Every step is answered, or refused with
// the busy error and asked again; a refusal comes only while another
// client's request, the only ones here, is in the engine, and never to a
// step that does not reach the server. Once the engine has logged in, each
// login reaches the server once, and a query after it does not log in again.
TEST_F(WebFetchworkProgram, ClientsLoggingInAtOnceGetTheirAnswersOrTheBusyErrorOnly) {
  // Each login's answer waits a little, so the clients' calls meet.
  server_->server().SetFaults({dataserver::ParseFault("delay=60@LOGIN"),
                               dataserver::ParseFault("delay=60@PM_PRODUCT_INFO")});
  constexpr int kClients = 4;
  constexpr int kRounds = 4;
  // Far more than the other clients' steps take.
  constexpr auto kRefusedAtMost = std::chrono::seconds(30);
  const Json login = LoginArgs();
  struct Step {
    std::string member;
    Clock::time_point asked;
    Clock::time_point heard;
    bool refused;
  };
  const auto reachesServer = [](const std::string& member) {
    return member == "WebInit" || member == "InitializeConnectionFeatures" || member == "ClientQuery";
  };
  for (int round = 0; round < kRounds; ++round) {
    server_->server().ClearRequests();
    std::vector<std::unique_ptr<WebClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Connect());
    std::vector<std::vector<Step>> steps(kClients);
    std::vector<std::future<std::string>> logins;
    for (int i = 0; i < kClients; ++i) {
      logins.push_back(std::async(std::launch::async, [&, i]() -> std::string {
        WebClient& web = *clients[i];
        const auto ask = [&](const std::string& object, const std::string& member, const Json& args) {
          const Clock::time_point first = Clock::now();
          for (;;) {
            const Clock::time_point asked = Clock::now();
            try {
              Json answer = web.Call(object, member, args);
              steps[i].push_back({member, asked, Clock::now(), false});
              return answer;
            } catch (const runtime::ComError& error) {
              if (error.Number() != kBusy || asked - first > kRefusedAtMost) throw;
              steps[i].push_back({member, asked, Clock::now(), true});
            }
            std::this_thread::sleep_for(kAskAgain);
          }
        };
        try {
          const std::string handle = WebClient::Handle(ask("CGetDownloader", "GetDownloader", Json::array()));
          const Json connection = ask(handle, "WebInit", login);
          if (!connection.is_object()) return "WebInit answered " + connection.dump();
          ask(WebClient::Handle(connection), "InitializeConnectionFeatures", Json::array());
          ask(handle, "Advise", Json::array());
          for (int query = 0; query < 3; ++query) {
            const std::string value = std::to_string(round * 100 + i * 10 + query);
            const Json rows = ask(handle, "ClientQuery", Json{connection, "SELECT " + value + " FROM DUAL"});
            if (rows != Json{value}) return "ClientQuery answered " + rows.dump() + " for " + value;
          }
          return "";
        } catch (const runtime::ComError& error) {
          return "error " + std::to_string(error.Number()) + ": " + error.Description();
        } catch (const std::exception& error) {
          return error.what();
        }
      }));
    }
    for (auto& done : logins) {
      ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
      EXPECT_EQ(done.get(), "") << "round " << round;
    }
    std::vector<std::string> unexplained;
    for (int i = 0; i < kClients; ++i) {
      for (const Step& refusal : steps[i]) {
        if (!refusal.refused) continue;
        bool anotherWaited = false;
        for (int j = 0; j < kClients; ++j) {
          if (j == i) continue;
          anotherWaited = anotherWaited || std::ranges::any_of(steps[j], [&](const Step& step) {
                            return !step.refused && reachesServer(step.member) && step.asked <= refusal.heard &&
                                   refusal.asked <= step.heard;
                          });
        }
        if (!reachesServer(refusal.member) || !anotherWaited) {
          unexplained.push_back("client " + std::to_string(i) + "'s " + refusal.member);
        }
      }
    }
    EXPECT_TRUE(unexplained.empty()) << "round " << round << ": " << unexplained.size()
                                     << " refusals while no other request was in the engine, or of a step that "
                                        "does not reach the server; the first: "
                                     << (unexplained.empty() ? "" : unexplained.front());
    if (round > 0) {
      EXPECT_EQ(testing::RequestsWith(*server_, "<LOGIN ").size(), static_cast<size_t>(kClients))
          << "round " << round << ": logged in again to the server and as the user it was logged in as";
    }
    for (auto& client : clients) {
      client->Call("", "EngineState");
      for (const auto& [event, args] : client->events) EXPECT_NE(event, "CriticalError") << args.dump();
    }
  }
}

// A client that dies while its slow query waits on the stand-in (its
// socket closed, as the system closes a killed program's) frees the one link
// at once: the query is given up, and the connection it waited on is closed,
// so its late answer is never taken for another request's. A login sent
// once, right after the death, is answered, not refused: by a client that
// was connected before, and by a new one. Round after round, on the same
// engine.
TEST_F(WebFetchworkProgram, AClientKilledDuringASlowQueryFreesTheLinkAtOnce) {
  // Far longer than the rest of a round: a login that waited for it shows.
  server_->server().SetFaults({dataserver::ParseFault("delay=20000@SLOW_ANSWER")});
  const Json login = LoginArgs();
  constexpr auto kAtOnce = std::chrono::seconds(5);
  const auto waitFor = [&](const std::function<bool()>& done) { return WaitFor(done, kAtOnce); };
  auto keeper = Connect();
  const std::string keeperDownloader = WebClient::Handle(keeper->Call("CGetDownloader", "GetDownloader"));
  keeper->Call(keeperDownloader, "Advise");
  constexpr size_t kRounds = 3;
  for (size_t round = 0; round < kRounds; ++round) {
    server_->server().ClearRequests();
    std::optional<RawClient> doomed(std::in_place);
    const std::string downloader = WebClient::Handle(doomed->Value("CGetDownloader", "GetDownloader", Json::array()));
    const Json connection = doomed->Value(downloader, "WebInit", login);
    ASSERT_TRUE(connection.is_object()) << connection.dump();
    ASSERT_TRUE(doomed->Ask(downloader, "ClientQuery", Json{connection, "SELECT 'SLOW_ANSWER' FROM DUAL"}));
    ASSERT_TRUE(waitFor([&] { return !testing::RequestsWith(*server_, "SLOW_ANSWER").empty(); }))
        << "round " << round << ": the slow query never reached the stand-in";
    doomed.reset();
    const auto died = Clock::now();

    Json again;
    EXPECT_EQ(ErrorOf([&] { again = keeper->Call(keeperDownloader, "WebInit", login); }), 0) << "round " << round;
    auto next = Connect();
    const std::string nextDownloader = WebClient::Handle(next->Call("CGetDownloader", "GetDownloader"));
    next->Call(nextDownloader, "Advise");
    Json nextConnection;
    EXPECT_EQ(ErrorOf([&] { nextConnection = next->Call(nextDownloader, "WebInit", login); }), 0)
        << "round " << round;
    EXPECT_LT(Clock::now() - died, kAtOnce) << "round " << round;
    ASSERT_TRUE(again.is_object() && nextConnection.is_object()) << again.dump() << " " << nextConnection.dump();
    EXPECT_TRUE(waitFor([&] { return !server_->server().HungUpOn().empty(); }))
        << "round " << round << ": the connection of the query given up is still open";
    const std::string answer = std::to_string(round);
    EXPECT_EQ(next->Call(nextDownloader, "ClientQuery", Json{nextConnection, "SELECT " + answer + " FROM DUAL"}),
              Json{answer});
    EXPECT_EQ(keeper->Call(keeperDownloader, "ClientQuery", Json{again, "SELECT 'kept' FROM DUAL"}), Json{"kept"});
    next->Call("", "EngineState");
    EXPECT_EQ(next->Count("CriticalError"), 0u) << "round " << round;
  }
  keeper->Call("", "EngineState");
  EXPECT_EQ(keeper->Count("CriticalError"), 0u);
  EXPECT_TRUE(waitFor([] { return testing::EntriesWith("*ClientQuery of client ").size() == kRounds; }))
      << ::testing::PrintToString(testing::EntriesWith("given up"));
  for (const std::string& entry : testing::EntriesWith("Critical")) ADD_FAILURE() << entry;
}

// A client that dies while its login or its connection's features wait on
// the stand-in frees the link at once, as one whose query waits does: the
// next login is answered, not refused. A login's write-back of what an
// engine kept is a write: it runs to its end though its client has gone, the
// status reaching the server once and leaving the journal.
TEST_F(WebFetchworkProgram, AClientKilledDuringItsLoginFreesTheLinkAtOnceButTheLoginsWriteBackRunsToItsEnd) {
  constexpr auto kAtOnce = std::chrono::seconds(5);
  const auto waitFor = [&](const std::function<bool()>& done) { return WaitFor(done, kAtOnce); };
  Json systemLogin = LoginArgs();
  systemLogin[1] = "system";
  systemLogin[2] = "";
  // A failure an engine that has gone kept for task 102, whose row showed
  // "Pending" then and still does.
  server_->LoggedIn().Exchange(
      dataserver::SqlRequest("UPDATE RG_TASKLIST SET STATUS_MESSAGE = 'Pending' WHERE ID = 102"));
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const Json kept{{"kind", "status"}, {"engine", "1-1-1"},  {"host", "127.0.0.1"},
                  {"port", std::to_string(server_->Port())}, {"user", "demo"}, {"job", "1"},
                  {"task", "102"},      {"word", "Done"},     {"message", "Download failed (kept)"},
                  {"time", now - 3600}, {"shown", {"Pending"}}};
  const struct {
    const char* member;  // the doomed client's call when it dies
    const char* held;    // the request of that call whose answer is held back
    int holdMs;
    bool givenUp;
  } cases[] = {
      // First: the connection's features are read once per engine.
      {"InitializeConnectionFeatures", "PM_PRODUCT_INFO", 20000, true},
      {"WebInit", "LOGIN Name=\"system\"", 20000, true},
      {"WebInit", "Download failed (kept)", 1500, false},
  };
  auto keeper = Connect();
  const std::string keeperDownloader = WebClient::Handle(keeper->Call("CGetDownloader", "GetDownloader"));
  for (const auto& c : cases) {
    const std::string name = std::string(c.member) + " held at " + c.held;
    if (!c.givenUp) runtime::testing::WriteFile(RunJournalPath(), Json::array({kept}).dump());
    server_->server().ClearRequests();
    {
      RawClient doomed;
      const std::string downloader = WebClient::Handle(doomed.Value("CGetDownloader", "GetDownloader", Json::array()));
      const std::string hold = "delay=" + std::to_string(c.holdMs) + "@" + c.held;
      if (std::string_view(c.member) == "WebInit") {
        server_->server().SetFaults({dataserver::ParseFault(hold)});
        ASSERT_TRUE(doomed.Ask(downloader, "WebInit", c.givenUp ? systemLogin : LoginArgs()));
      } else {
        const Json connection = doomed.Value(downloader, "WebInit", LoginArgs());
        ASSERT_TRUE(connection.is_object()) << connection.dump();
        server_->server().SetFaults({dataserver::ParseFault(hold)});
        ASSERT_TRUE(doomed.Ask(WebClient::Handle(connection), c.member, Json::array()));
      }
      ASSERT_TRUE(waitFor([&] { return !testing::RequestsWith(*server_, c.held).empty(); }))
          << name << ": never reached the stand-in";
    }  // the client has gone, its call unanswered
    const auto died = Clock::now();
    server_->server().SetFaults({});
    if (!c.givenUp) {
      EXPECT_TRUE(waitFor([] { return !std::filesystem::exists(RunJournalPath()); }))
          << name << ": the write-back ended with its client";
    }

    Json connection;
    for (;;) {
      const int32_t error = ErrorOf([&] { connection = keeper->Call(keeperDownloader, "WebInit", LoginArgs()); });
      if (error == 0) break;
      ASSERT_EQ(error, kBusy) << name;
      ASSERT_FALSE(c.givenUp) << name << ": refused, though the call that held the link was given up";
      ASSERT_LT(Clock::now() - died, std::chrono::seconds(30)) << name;
      std::this_thread::sleep_for(kAskAgain);
    }
    if (c.givenUp) {
      EXPECT_LT(Clock::now() - died, kAtOnce) << name;
    }
    ASSERT_TRUE(connection.is_object()) << name << ": " << connection.dump();
    EXPECT_EQ(keeper->Call(keeperDownloader, "ClientQuery", Json{connection, "SELECT 1 FROM DUAL"}), Json{"1"})
        << name;
  }
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM TASK_STATUS WHERE TASK_ID = 102 AND "
                 "STATUS_MESSAGE = 'Download failed (kept)'")
                .size(),
            1u);
  EXPECT_FALSE(std::filesystem::exists(RunJournalPath()));
  keeper->Call("", "EngineState");
  EXPECT_EQ(keeper->Count("CriticalError"), 0u);
  EXPECT_TRUE(waitFor([] {
    return testing::EntriesWith("*InitializeConnectionFeatures of client ").size() == 1 &&
           testing::EntriesWith("*WebInit of client ").size() == 1;
  })) << ::testing::PrintToString(testing::EntriesWith("given up"));
  for (const std::string& entry : testing::EntriesWith("Critical")) ADD_FAILURE() << entry;
}

}  // namespace
}  // namespace webfetchwork
