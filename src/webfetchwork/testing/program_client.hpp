// The WebFetchwork program's test build run as the web client runs it: a
// real child process in a private prefix, the stand-in over loopback, real
// time; its clients, on the library's connection and on the bare socket.
#pragma once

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

namespace webfetchwork::program_test {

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
inline bool WaitFor(const std::function<bool()>& done, Clock::duration limit) {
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

}  // namespace webfetchwork::program_test
