// The WebFetchwork program itself, run as the web client runs it: a real
// child process in a private prefix, the stand-in over loopback, real time.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/raw_connection.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/unix_socket.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using runtime::ipc::Client;
using runtime::ipc::Json;
using Clock = std::chrono::steady_clock;

constexpr auto kProgramEnds = std::chrono::seconds(60);
// The transport's busy error, and how soon a refused client asks again.
constexpr int32_t kBusy = kObjectErrorBase + 1700 + 32;
constexpr auto kAskAgain = std::chrono::milliseconds(5);

// A client of the test build, with the events it received.
struct WebClient {
  std::shared_ptr<Client> client;
  std::vector<std::pair<std::string, Json>> events;

  Json Call(const std::string& object, const std::string& member, Json args = Json::array()) {
    return client->Call(object, member, args);
  }
  // The handle of an object in a result.
  static std::string Handle(const Json& value) { return value.at("$ref").get<std::string>(); }
  pid_t Pid() { return static_cast<pid_t>(client->ServerProcessId()); }

  // The arguments of the first event `name` whose first argument is `key`;
  // waits for it with a deadline. Null when none came.
  Json WaitForEvent(const std::string& name, const std::string& key,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    for (size_t seen = 0;; ++seen) {
      for (; seen < events.size(); ++seen) {
        const auto& [event, args] = events[seen];
        if (event == name && args.is_array() && !args.empty() && args[0] == key) return args;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !WaitForEvents(events.size() + 1, left)) return nullptr;
      --seen;
    }
  }
  size_t Count(const std::string& name) const {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == name; }));
  }

  // Waits, with a deadline, until `count` events have come.
  bool WaitForEvents(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      client->PumpEvents();
      if (events.size() >= count) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd waiter{client->Fd(), POLLIN, 0};
      ::poll(&waiter, 1, static_cast<int>(left.count()));
    }
  }
};

// The number of an error a call raised; 0 when it raised none.
template <class F>
int32_t ErrorOf(F&& call) {
  try {
    call();
  } catch (const runtime::ComError& error) {
    return error.Number();
  }
  return 0;
}

// Polls `done` until it holds; false once `limit` has passed first.
bool WaitFor(const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(kAskAgain);
  }
  return true;
}

// A client on the bare socket, which a test can end while a call of its
// waits, as the system ends a killed program's connection.
struct RawClient {
  runtime::testing::RawConnection connection{runtime::ipc::SocketPath("webfetchwork")};
  int64_t id = 0;

  // Sends a call without waiting for its answer.
  bool Ask(const std::string& object, const std::string& member, const Json& args) {
    const Json call{{"id", ++id}, {"object", object}, {"member", member}, {"args", args}};
    return connection.SendAll(runtime::testing::RawConnection::Frame(call.dump()), std::chrono::seconds(10));
  }
  // A call's value (null when it raised an error).
  Json Value(const std::string& object, const std::string& member, const Json& args) {
    if (!Ask(object, member, args)) return Json();
    return Json::parse(connection.ReadFrame(std::chrono::seconds(30))).value("value", Json());
  }
};

class WebFetchworkProgram : public ::testing::Test {
protected:
  WebFetchworkProgram() : spool_(prefix_.Path() / "spool") {
    std::filesystem::create_directories(spool_ / "job1");
    runtime::testing::WriteFile(spool_ / "job1" / "job1.log", "job one\nits second line\n");
    // The log folder of the install: the client asks for the downloader
    // before its login sets the web mode.
    std::filesystem::create_directories(testing::DesktopLog().parent_path());
    options_ = testing::RequestServerOptions();
    options_.spool = spool_;
    server_ = std::make_unique<dataserver::testing::TestServer>(options_);
  }

  // The stand-in stopped, closing its connections, and started again on its
  // port with its fixture.
  void RestartServer() {
    options_.port = server_->Port();
    server_.reset();
    server_ = std::make_unique<dataserver::testing::TestServer>(options_);
  }

  Json LoginArgs() const {
    return Json{"Test", "demo", "demo", "127.0.0.1", std::to_string(server_->Port()), "10", "30", "15", "True",
                "machine"};
  }

  std::unique_ptr<WebClient> Connect() {
    runtime::ipc::ClientOptions options;
    options.service = "webfetchwork";
    options.program = runtime::ProgramPath("webfetchwork_testprogram");
    // The engine's calls are not safe to repeat on a new program.
    options.resendInterruptedCall = false;
    auto web = std::make_unique<WebClient>();
    web->client = std::make_shared<Client>(options);
    web->client->OnEvent([events = &web->events](const std::string& name, const Json& args) {
      events->emplace_back(name, args);
    });
    return web;
  }

  // Logs in as demo: the downloader's and the connection's handles.
  std::pair<std::string, std::string> LogIn(WebClient& web) {
    const std::string downloader = WebClient::Handle(web.Call("CGetDownloader", "GetDownloader"));
    const Json connection = web.Call(downloader, "WebInit",
                                     Json{"Test", "demo", "demo", "127.0.0.1", std::to_string(server_->Port()), "10",
                                          "30", "15", "True", "machine"});
    return {downloader, WebClient::Handle(connection)};
  }

  std::vector<std::string> Rows(const std::string& sql) { return testing::ServerRows(*server_, sql); }

  runtime::testing::TempPrefix prefix_;
  std::filesystem::path spool_;
  dataserver::ServerOptions options_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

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

// A downloader a client makes itself and logs in with while a task runs
// joins the program's one engine core: the Temp folder under the running
// task stays, its task waits in the one queue for the running one, and each
// client hears its own task's end.
TEST_F(WebFetchworkProgram, ADownloaderMadeAndLoggedInDuringARunJoinsTheOneCore) {
  // Task 12 runs without waiting on the server, as a macro runs.
  const runtime::testing::ScopedEnv runsFor("NERIMO_FIXTURE_RUNS_FOR", "12=8000");
  auto web = Connect();
  auto other = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"12"});
  ASSERT_FALSE(web->WaitForEvent("TaskStarted", "12").is_null());
  const std::filesystem::path inUse = testing::WebInstallFolder() / "Temp" / "in-use.tmp";
  std::filesystem::create_directories(inUse.parent_path());
  runtime::testing::WriteFile(inUse, "the running task's");

  const std::string made = WebClient::Handle(other->Call("", "CreateObject", Json{"FETCHWORK.CDownloader"}));
  other->Call(made, "Advise");
  const Json otherConnection = other->Call(made, "WebInit", LoginArgs());
  ASSERT_TRUE(otherConnection.is_object()) << otherConnection.dump();
  EXPECT_EQ(other->Call(made, "NewConnection"), false);
  EXPECT_EQ(other->Call(made, "DownloadReport", Json{"18", otherConnection, Excel, DwnLd_Default}), Json{"18"});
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
  EXPECT_TRUE(web->WaitForEvent("TaskEnded", "18", std::chrono::milliseconds(0)).is_null());
  const Json results = web->Call("", "EngineState")["results"];
  ASSERT_EQ(results.size(), 2u) << results.dump();
  EXPECT_EQ(results[0]["key"], "12") << "runs one after the other";
  EXPECT_EQ(results[1]["key"], "18");
  EXPECT_TRUE(std::filesystem::exists(inUse));
}

// The stand-in restarted while the engine was idle: the next login notices
// the closed connection and logs in at once.
TEST_F(WebFetchworkProgram, ADataServerRestartedWhileTheEngineIsIdleTakesTheNextLoginAtOnce) {
  auto web = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  RestartServer();
  const Json again = web->Call(downloader, "WebInit", LoginArgs());
  ASSERT_TRUE(again.is_object()) << again.dump();
  EXPECT_EQ(web->Call(downloader, "ClientQuery", Json{again, "SELECT 3 FROM DUAL"}), Json{"3"});
  web->Call("", "EngineState");
  EXPECT_EQ(web->Count("CriticalError"), 0u);
}

// The stand-in restarted while a task's run does not use it (its macro's
// phase): the task's next status goes to the server that is back, and the
// task ends Done.
TEST_F(WebFetchworkProgram, ADataServerRestartedDuringATasksRunTakesItsNextStatus) {
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  const runtime::testing::ScopedEnv runsFor("NERIMO_FIXTURE_RUNS_FOR", "12=6000");
  auto web = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"12", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"12"});
  const Json queued = web->WaitForEvent("TaskStatus", "12");
  ASSERT_FALSE(queued.is_null());
  EXPECT_EQ(queued[3], "Download queued");
  RestartServer();
  const Json ended = web->WaitForEvent("TaskEnded", "12");
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended[2], "Done") << ended.dump();
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 12"), std::vector<std::string>{"Done"});
}

TEST_F(WebFetchworkProgram, AQueueTickDuringAUdrTasksWaitWaitsForTheRunAndTheEngineStaysUp) {
  const runtime::testing::ScopedEnv writesStatus("NERIMO_FIXTURE_WRITES_STATUS", "1");
  auto web = Connect();
  auto front = Connect();
  const auto [downloader, connection] = LogIn(*web);
  web->Call(downloader, "Advise");
  // Longer than the queue tick that StartDownloader arms.
  server_->server().SetFaults({dataserver::ParseFault("delay=5000@Download queued")});
  EXPECT_EQ(web->Call(downloader, "DownloadReport", Json{"201", Json{{"$ref", connection}}, Excel, DwnLd_Default}),
            Json{"201"});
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

TEST_F(WebFetchworkProgram, ADownloaderMadeAfterAReleasedOneGetsItsEventsAndNoSecondCoreIsMade) {
  auto web = Connect();
  for (int round = 0; round < 3; ++round) {
    const std::string made = WebClient::Handle(web->Call("", "CreateObject", Json{"FETCHWORK.CDownloader"}));
    web->Call(made, "Advise");
    const std::string path = "/tmp/shown-" + std::to_string(round) + ".log";
    web->Call(made, "DisplayFile", Json{path});
    ASSERT_TRUE(web->WaitForEvents(static_cast<size_t>(round) + 1)) << round;
    EXPECT_EQ(web->events.back(), (std::pair<std::string, Json>{"DisplayFile", Json{path}})) << round;
    web->Call(made, "Release");
  }
  EXPECT_EQ(ErrorOf([&] { web->Call("", "CreateObject", Json{"FETCHWORK.CMain"}); }), runtime::errCannotCreateObject);
  EXPECT_EQ(ErrorOf([&] { web->Call("", "CreateObject", Json{"webfetchwork.cmain"}); }),
            runtime::errCannotCreateObject);
}

TEST_F(WebFetchworkProgram, QueuedTasksRunAfterTheClientHasGoneAndTheProgramEndsWhenIdle) {
  pid_t program = 0;
  {
    auto web = Connect();
    program = web->Pid();
    const auto [downloader, connection] = LogIn(*web);
    const Json ids = web->Call(downloader, "DownloadReportGroup", Json{"11", Json{{"$ref", connection}}, Excel,
                                                                       DwnLd_Default});
    EXPECT_EQ(ids, (Json{"111", "112", "113"}));
    const Json state = web->Call("", "EngineState");
    EXPECT_EQ(state["queued"], (Json{"111", "112", "113"}));
    EXPECT_EQ(state["core"], true);
  }
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds)) << "the engine's idle shutdown ends it";
  const std::vector<std::string> entries = testing::LoggedEntries(testing::DesktopLog());
  std::vector<std::string> told;
  for (const std::string& entry : entries) {
    if (entry.find("Request Succeeded.") != std::string::npos ||
        entry.find("RunFromQue is Empty - Shutdown starts") != std::string::npos) {
      told.push_back(entry.substr(entry.find_first_not_of(' ')));
    }
  }
  ASSERT_EQ(told.size(), 4u) << ::testing::PrintToString(entries);
  EXPECT_EQ(std::count_if(told.begin(), told.begin() + 3,
                          [](const std::string& e) { return e.find("Request Succeeded.") != std::string::npos; }),
            3);
  EXPECT_NE(told.back().find("***(RunFromQue is Empty - Shutdown starts)"), std::string::npos) << told.back();
}

TEST_F(WebFetchworkProgram, HandlesArePrivateToTheirClientAndReachTheRequests) {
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
  web->Call(downloader, "StopTasks", Json{conn, pairs});
  EXPECT_EQ(Rows("SELECT ID || '|' || STATUS_CODE FROM RG_TASKLIST WHERE ID IN (20, 113) ORDER BY ID"),
            (std::vector<std::string>{"20|7", "113|4"}));
  EXPECT_EQ(web->Call(downloader, "ClientQuery", Json{conn, "SELECT ID, REPORT_TYPE FROM RG_TASKLIST WHERE ID IN "
                                                            "(12, 14) ORDER BY ID"}),
            (Json{"12|TRAFFIC", "14|Aggregator"}));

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
  web->Call(connection, "Release");
  EXPECT_EQ(ErrorOf([&] { web->Call(connection, "DestPath"); }), runtime::errObjectRequired);
  EXPECT_EQ(ErrorOf([&] { web->Call(downloader, "DownloadReport", Json{"12", conn, Excel, DwnLd_Default}); }),
            runtime::errObjectRequired);
  EXPECT_EQ(web->Call(downloader, "queuecount"), 1);
}

TEST_F(WebFetchworkProgram, OtherClientsAreServedWhileATaskWaitsForTheServer) {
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
    do {
      state = front->Call("", "EngineState");
    } while (state["running"].is_null() && Clock::now() < deadline);
    ASSERT_EQ(state["running"], "12") << state.dump();
    EXPECT_EQ(front->Call(frontDownloader, "QueueCount"), 0);
    try {
      front->Call(frontDownloader, "ClientQuery", Json{Json{{"$ref", frontConnection}}, "SELECT 1 FROM DUAL"});
      ADD_FAILURE() << "no busy error";
    } catch (const runtime::ComError& error) {
      // The transport's busy error (32), as a transport error reaches its caller.
      EXPECT_EQ(error.Number(), kObjectErrorBase + 1700 + 32) << error.Description();
    }
    server_->server().SetFaults({});
    const auto done = Clock::now() + std::chrono::seconds(30);
    do {
      state = front->Call("", "EngineState");
    } while (state["results"].empty() && Clock::now() < done);
    ASSERT_EQ(state["results"].size(), 1u) << state.dump();
    EXPECT_EQ(state["results"][0]["key"], "12");
    EXPECT_EQ(state["results"][0]["result"], true);
    EXPECT_EQ(state["results"][0]["number"], 0);
    EXPECT_TRUE(state["running"].is_null());
  }
  ASSERT_TRUE(runtime::testing::EndsWithin(program, kProgramEnds));
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM RG_TASKLIST WHERE ID = 12"), std::vector<std::string>{"Done"});
}

TEST_F(WebFetchworkProgram, AKilledProgramFailsTheCallAndIsReplacedOnTheNextOne) {
  auto web = Connect();
  const pid_t program = web->Pid();
  const auto [downloader, connection] = LogIn(*web);
  server_->server().SetFaults({dataserver::ParseFault("delay=20000@NO_SUCH_WAIT")});
  auto call = std::async(std::launch::async, [&, downloader = downloader, connection = connection] {
    return ErrorOf([&] {
      web->Call(downloader, "ClientQuery", Json{Json{{"$ref", connection}}, "SELECT 'NO_SUCH_WAIT' FROM DUAL"});
    });
  });
  // Killed once the query waits on the stand-in.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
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
  EXPECT_EQ(ErrorOf([&] { web->Call(downloader, "QueueCount"); }), runtime::errObjectRequired)
      << "the next call reaches a new program, where the old handle names nothing";
  EXPECT_NE(web->Pid(), program);
  EXPECT_TRUE(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")).starts_with("CDownloader#"));
}

TEST_F(WebFetchworkProgram, ACallNestedDeeperThanTheLoopAllowsGets28AndTheProgramGoesOn) {
  auto front = Connect();
  const std::string frontProbe = WebClient::Handle(front->Call("", "CreateObject", Json{"FETCHWORK.CNestingProbe"}));
  // Each client's Wait runs the loop inside the one before, until one more
  // would pass the loop's limit.
  std::vector<std::unique_ptr<WebClient>> waiters;
  std::vector<std::future<int32_t>> waits;
  int32_t refused = 0;
  for (int32_t waiting = 0; waiting < 40 && refused == 0; ++waiting) {
    ASSERT_EQ(front->Call(frontProbe, "Waiting"), waiting);
    waiters.push_back(Connect());
    WebClient& web = *waiters.back();
    const std::string probe = WebClient::Handle(web.Call("", "CreateObject", Json{"FETCHWORK.CNestingProbe"}));
    waits.push_back(std::async(std::launch::async, [&web, probe] {
      try {
        return web.Call(probe, "Wait") == Json(true) ? 0 : -1;
      } catch (const runtime::ComError& error) {
        return error.Number();
      }
    }));
    // Running, or refused.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (front->Call(frontProbe, "Waiting") == waiting &&
           waits.back().wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout) {
      ASSERT_LT(Clock::now(), deadline) << "the wait neither ran nor was refused";
    }
    if (waits.back().wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
      refused = waits.back().get();
      waits.pop_back();
    }
  }
  EXPECT_EQ(refused, 28);
  // The outer loop and 31 waits inside it: the loop's limit of 32 runs.
  EXPECT_EQ(waits.size(), 31u);

  front->Call(frontProbe, "Let");
  for (auto& wait : waits) {
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(wait.get(), 0) << "every wait ended as let";
  }
  EXPECT_EQ(front->Call(frontProbe, "Waiting"), 0);
  EXPECT_EQ(front->Call("", "EngineState")["core"], false);
}

TEST_F(WebFetchworkProgram, AFlatFrameOfThirtyMillionValuesIsNoCallAndCostsTheEngineLittle) {
  auto web = Connect();
  ASSERT_EQ(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")), "CDownloader#1");
  const pid_t engine = web->Pid();
  // 60 MB, within the frame limit.
  std::string zeros = "[0";
  zeros.reserve(60'000'002);
  for (int i = 1; i < 30'000'000; ++i) zeros += ",0";
  zeros += "]";
  // As a client writes a call, and with blanks that leave it to the full parser.
  const std::string asWritten = "{\"args\":" + zeros + ",\"id\":7,\"member\":\"EngineState\",\"object\":\"\"}";
  const std::string withBlanks = "{\"id\": 8, \"member\": \"EngineState\", \"args\": " + zeros + "}";
  zeros = std::string();
  for (const std::string* body : {&asWritten, &withBlanks}) {
    SCOPED_TRACE(body->substr(0, 20));
    const int64_t before = runtime::testing::ProcessStatus(engine, "VmRSS");
    runtime::testing::RawConnection connection(runtime::ipc::SocketPath("webfetchwork"));
    ASSERT_TRUE(connection.SendAll(runtime::testing::RawConnection::Frame(*body), std::chrono::seconds(60)));
    const Json refused = Json::parse(connection.ReadFrame(std::chrono::seconds(60)));
    EXPECT_EQ(refused["error"]["number"], runtime::errInvalidProcedureCall) << refused.dump();
    EXPECT_EQ(refused["error"]["description"], "The message is no call");
    // The frame's own bytes, and little besides: not the values they hold.
    EXPECT_LT(runtime::testing::ProcessStatus(engine, "VmHWM") - before, 100 * 1024) << "kB";
  }
  EXPECT_EQ(WebClient::Handle(web->Call("CGetDownloader", "GetDownloader")), "CDownloader#2");
  EXPECT_EQ(web->Pid(), engine);
}

}  // namespace
}  // namespace webfetchwork
