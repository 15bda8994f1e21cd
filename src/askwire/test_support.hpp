// Helpers of this library's tests (included by *_test.cpp only): the
// stand-in on loopback with the demo fixture and its request journal, and
// the thread's transport logged in to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/test_support.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_password.hpp"

namespace askwire::testing {

using markupworks::GXMLProc;

inline dataserver::ServerOptions JournalledOptions() {
  dataserver::ServerOptions options = dataserver::testing::DemoOptions();
  options.journal = true;
  return options;
}

// A stand-in with the journal on; the thread's transport logs in to it (and
// lets go of its connection at the end). The journal starts after the login.
class StandIn {
public:
  explicit StandIn(dataserver::ServerOptions options = JournalledOptions()) : server_(std::move(options)) {
    markupworks::testing::RegisterTransportErrors();
    GXMLProc.InitializeSocket();
    GXMLProc.ResolveINETAddress("127.0.0.1", server_.Port());
    if (!GXMLProc.LoginToDataServer("demo", toolbase::MUtility::EncryptUserPassword("demo"))) {
      ADD_FAILURE() << "the demo login was refused";
    }
    server_.server().ClearRequests();
  }
  ~StandIn() {
    GXMLProc.InitializeSocket();
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  dataserver::Server& server() { return server_.server(); }
  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests() { return server().Requests(); }
  // The one request the server received since the last ClearRequests.
  std::string OnlyRequest() {
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? std::string() : requests.back();
  }
  void ClearRequests() { server().ClearRequests(); }

private:
  dataserver::testing::TestServer server_;
};

}  // namespace askwire::testing

#include <filesystem>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace askwire::testing {

// The thread's message handler writing every severity, sent data included,
// to Test.log in a folder of a private prefix; read the log once the thread
// that logged has ended (its end hands the records to the writer).
class LoggingThread {
public:
  LoggingThread() { std::filesystem::create_directories(folder_); }

  // Call on the logging thread, before anything logs.
  void StartLogging() const {
    const auto handler = noticedesk::GMsgHandler.GetMsgHandler();
    handler->LogDir(folder_.string());
    handler->LogBaseName("Test");
    handler->LogSeverity(noticedesk::msghSeverityDiagnostic);
    handler->WriteLogFlag(true);
    handler->EnableSentLogging(true);
  }
  std::vector<std::string> Messages() const { return noticedesk::testing::FullRecordMessages(folder_ / "Test.log"); }
  // The messages that begin with `prefix`.
  std::vector<std::string> MessagesStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (std::string& message : Messages()) {
      if (message.starts_with(prefix)) found.push_back(std::move(message));
    }
    return found;
  }

private:
  runtime::testing::TempPrefix prefix_;
  std::filesystem::path folder_ = prefix_.Path() / "logs";
};

}  // namespace askwire::testing

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "dataserver/frame.hpp"

namespace askwire::testing {

// A data server for answers the stand-in never gives: on 127.0.0.1, for one
// connection, it answers each request (the login first) with the next text
// of its script and keeps the requests; a request beyond the script closes
// the connection. It gives up ten seconds after it started.
class ScriptedServer {
public:
  explicit ScriptedServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::pipe2(stop_, O_CLOEXEC) != 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    const char stop = 's';
    (void)!::write(stop_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t Port() const { return port_; }
  // What arrived so far; each request is kept before it is answered.
  std::vector<std::string> Requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

private:
  // Waits for `fd` to be readable; false on the stop signal or the deadline.
  bool Readable(int fd, std::chrono::steady_clock::time_point deadline) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 && ::poll(fds, 2, static_cast<int>(left.count())) > 0 && fds[1].revents == 0;
  }

  void Serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (!Readable(listener_, deadline)) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    dataserver::FrameReader reader(dataserver::kDefaultMaxPayload, dataserver::FrameReader::Requests);
    size_t next = 0;
    char buffer[4096];
    for (bool open = connection >= 0; open && Readable(connection, deadline);) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reader.Feed(std::string_view(buffer, static_cast<size_t>(got)));
      while (auto frame = reader.Next()) {
        {
          const std::lock_guard lock(mutex_);
          requests_.push_back(frame->payload);
        }
        open = next < answers_.size();
        if (!open) break;
        const std::string answer = dataserver::EncodeFrame(dataserver::kFrameAnswer, answers_[next++]);
        if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
          open = false;
          break;
        }
      }
    }
    if (connection >= 0) ::close(connection);
  }

  std::vector<std::string> answers_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The thread's transport logged in to a scripted server; the script's first
// answer is the login's.
inline void LogInTo(const ScriptedServer& server) {
  markupworks::testing::RegisterTransportErrors();
  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", server.Port());
  if (!GXMLProc.LoginToDataServer("demo", toolbase::MUtility::EncryptUserPassword("demo"))) {
    ADD_FAILURE() << "the scripted login was refused";
  }
}

}  // namespace askwire::testing
