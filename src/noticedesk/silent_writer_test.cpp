// A log writer program that does not answer (stopped here, as one blocked
// on a stalled disk is in effect) holds up no logging call: its records are
// kept in order, those beyond what the connection keeps are counted in one
// record in their place, and all reach the log once the program goes on.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/scoped_env.hpp"

namespace noticedesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The most a logging call waits for the program: a call that waited took at
// least this long, however quick the machine.
constexpr auto kWaitLimit = 1s;
using testing::HandlerTest;
using testing::InFreshThread;

// True once `shows` holds, looked at again at each change in `folder`.
bool FolderShowsWithin(const fs::path& folder, const std::function<bool()>& shows,
                       std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const runtime::Descriptor watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ::inotify_add_watch(watch.Fd(), folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  while (!shows()) {
    if (!runtime::WaitForDescriptor(watch.Fd(), POLLIN, deadline)) return shows();
    char events[4096];
    while (::read(watch.Fd(), events, sizeof events) > 0) {
    }
  }
  return true;
}

// Connections queued at `socket` until its listener's backlog is full, as
// the clients that tried a stopped program leave them.
std::vector<runtime::Descriptor> FillConnectionQueue(const fs::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  std::vector<runtime::Descriptor> queued;
  for (int tried = 0; tried < 4096; ++tried) {
    runtime::Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (::connect(peer.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) break;
    queued.push_back(std::move(peer));
  }
  return queued;
}

class SilentWriterTest : public HandlerTest {
protected:
  // Runs `whileStopped` on a fresh thread's handler, its record "before"
  // written, with the writer program stopped until `whileStopped` lets it go
  // on. The thread's end hands the program what was kept.
  void LogWithWriterStopped(
      const std::function<void(CMsgHandler& handler, runtime::testing::StoppedProcess& stop)>& whileStopped) {
    InFreshThread([&] {
      auto handler = LoggingHandler();
      handler->LogMessage("before");
      // The call gives up on a program that takes longer than a second, as
      // one on a loaded machine may: "before" is awaited in the log itself.
      ASSERT_TRUE(LogHoldsWithin(1, 20s));
      writer_ = testing::WriterProcessId();
      runtime::testing::StoppedProcess stop(writer_, 10s);
      ASSERT_TRUE(stop.Stopped());
      whileStopped(*handler, stop);
    });
    WaitForWriterToEnd();
  }

  // The program has written all it got once it has ended.
  void WaitForWriterToEnd() const { ASSERT_TRUE(runtime::testing::EndsWithin(writer_, 20s)); }

  bool LogHoldsWithin(size_t records, std::chrono::milliseconds limit) const {
    return FolderShowsWithin(logDir_, [&] { return Logged().size() >= records; }, limit);
  }

  pid_t writer_ = 0;
  // How long the slowest of the calls took.
  Clock::duration slowest_{};
  void Timed(const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    slowest_ = std::max(slowest_, Clock::now() - start);
  }
};

TEST_F(SilentWriterTest, AStoppedWriterHoldsUpOneCallAboutASecondAndGetsEveryRecordInOrderOnceItGoesOn) {
  // More than the program's socket holds, fewer than the connection keeps.
  constexpr int kRecords = 300;
  const std::string padding(1000, '.');
  std::vector<std::string> expected{"before"};
  Clock::duration first{};
  LogWithWriterStopped([&](CMsgHandler& handler, runtime::testing::StoppedProcess& stop) {
    for (int record = 0; record < kRecords; ++record) {
      expected.push_back(fmt::format("record {:03d} {}", record, padding));
      Timed([&] { handler.LogMessage(expected.back()); });
      if (record == 0) std::swap(first, slowest_);
    }
    // A value is not waited for either while records wait.
    Timed([&] { EXPECT_THROW(handler.LogFileName(), runtime::ComError); });
    EXPECT_EQ(Logged(), std::vector<std::string>{"before"});
    stop.GoOn();
  });
  EXPECT_LT(first, 3s) << "the first call waits for the program about a second";
  EXPECT_LT(slowest_, kWaitLimit) << "the calls after it do not wait";
  EXPECT_EQ(Logged(), expected);
}

TEST_F(SilentWriterTest, RecordsBeyondWhatTheConnectionKeepsAreCountedInOneRecordInTheirPlace) {
  constexpr int kKept = 512;  // the calls a connection keeps for its server
  constexpr int kLost = 8;
  std::vector<std::string> expected{"before"};
  LogWithWriterStopped([&](CMsgHandler& handler, runtime::testing::StoppedProcess& stop) {
    for (int record = 0; record < kKept + kLost; ++record) {
      const std::string message = fmt::format("record {:03d}", record);
      if (record < kKept) expected.push_back(message);
      Timed([&] { handler.LogMessage(message); });
    }
    stop.GoOn();
    // The program has taken a record once it has written the next: then
    // the connection has room again.
    ASSERT_TRUE(LogHoldsWithin(3, 20s));
    handler.LogMessage("after");
  });
  EXPECT_LT(slowest_, 3s);
  expected.push_back("8 log records were lost while the log writer did not answer");
  expected.push_back("after");
  EXPECT_EQ(Logged(), expected);
}

TEST_F(SilentWriterTest, AWriterWhoseConnectionQueueIsFullHoldsUpANewClientNoLongerThanAStart) {
  LogWithWriterStopped([&](CMsgHandler&, runtime::testing::StoppedProcess&) {
    const std::vector<runtime::Descriptor> queued = FillConnectionQueue(runtime::ipc::SocketPath("noteledger"));
    ASSERT_FALSE(queued.empty());
    InFreshThread([&] {
      Timed([&] { LoggingHandler()->LogMessage("from a new client"); });
    });
  });
  EXPECT_LT(slowest_, 6s) << "a program that starts is waited for three seconds";
}

TEST_F(SilentWriterTest, AWriterStoppedBeforeItListenedGetsTheRecordsOnceItGoesOn) {
  // The writer program is started through a script whose first run stops
  // itself before the program is started.
  const fs::path bin = prefix_.Path() / "bin";
  const fs::path stopped = bin / "stopped.pid";
  fs::create_directories(bin);
  runtime::testing::WriteFile(bin / "noteledger",
                              fmt::format("#!/bin/sh\n"
                                          "if mkdir '{0}.once' 2>/dev/null; then echo $$ >'{0}'; kill -STOP $$; fi\n"
                                          "exec '{1}' \"$@\"\n",
                                          stopped.string(), runtime::ProgramPath("noteledger").string()));
  fs::permissions(bin / "noteledger", fs::perms::owner_all);
  const runtime::testing::ScopedEnv binDir("NERIMO_BIN_DIR", bin.string());
  const auto stoppedRun = [&] {
    return static_cast<pid_t>(std::atoi(runtime::testing::ReadFile(stopped).c_str()));
  };
  std::vector<std::string> expected;
  Clock::duration binding{};
  InFreshThread([&] {
    std::shared_ptr<CMsgHandler> handler;
    Timed([&] {
      // As the engine does: after a first call that raised, the thread's
      // handler is taken as it is.
      try {
        GMsgHandler.GetMsgHandler();
      } catch (const runtime::ComError&) {
      }
      handler = GMsgHandler.GetMsgHandler();
    });
    std::swap(binding, slowest_);
    Timed([&] {
      EXPECT_NO_THROW(handler->LogDir(logDir_.string()));
      EXPECT_NO_THROW(handler->LogBaseName("Test"));
    });
    for (int record = 0; record < 5; ++record) {
      expected.push_back(fmt::format("record {}", record));
      Timed([&] { handler->LogMessage(expected.back()); });
    }
    ASSERT_TRUE(FolderShowsWithin(bin, [&] { return stoppedRun() > 0; }, 10s));
    ASSERT_TRUE(runtime::testing::StoppedWithin(stoppedRun(), 10s));
    ASSERT_EQ(::kill(stoppedRun(), SIGCONT), 0);
    // Its socket published, the program gets what was kept at the thread's end.
    const fs::path socket = runtime::ipc::SocketPath("noteledger");
    ASSERT_TRUE(FolderShowsWithin(socket.parent_path(), [&] { return fs::exists(socket); }, 20s));
    writer_ = stoppedRun();
  });
  EXPECT_LT(binding, 6s) << "a program that starts is waited for three seconds";
  EXPECT_LT(slowest_, kWaitLimit) << "the calls after it do not wait";
  WaitForWriterToEnd();
  EXPECT_EQ(Logged(), expected);
}

}  // namespace
}  // namespace noticedesk
