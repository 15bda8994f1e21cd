// The socket layer against plain loopback listeners.
#include "markupworks/csocketx.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/testing/errors.hpp"

namespace markupworks {
namespace {

using runtime::testing::ErrorRaisedBy;
using testing::Listener;

std::unique_ptr<CSocketX> Connected(const Listener& listener) {
  auto socket = std::make_unique<CSocketX>();
  socket->RemoteHost("127.0.0.1");
  socket->RemotePort(listener.Port());
  socket->Connect();
  return socket;
}

TEST(CSocketX, ConnectsWritesAndReadsUntilThePeerCloses) {
  runtime::EventLoop loop;
  Listener listener;
  CSocketX socket;
  socket.RemoteHost("127.0.0.1");
  socket.RemotePort(listener.Port());
  socket.Connect();
  EXPECT_EQ(socket.State(), CSocketX::kStateConnected);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);

  EXPECT_EQ(socket.Write("request"), 7u);
  char buffer[16] = {};
  EXPECT_EQ(::read(peer, buffer, sizeof buffer), 7);

  ASSERT_EQ(::write(peer, "answer", 6), 6);
  std::string got;
  while (got.size() < 6) ASSERT_EQ(socket.Read(got), CSocketX::ReadResult::Data);
  EXPECT_EQ(got, "answer");

  ::close(peer);
  EXPECT_EQ(socket.Read(got), CSocketX::ReadResult::Closed);
  socket.Close();
  EXPECT_EQ(socket.State(), CSocketX::kStateClosed);
  EXPECT_EQ(socket.Write("x"), 0u);
  EXPECT_EQ(socket.LastError(), 10057);
}

TEST(CSocketX, ReadTimesOutWhileTheLoopRunsTimers) {
  runtime::VirtualClock clock;
  runtime::ScopedDefaultClock useIt(clock);
  runtime::EventLoop loop;
  Listener listener;
  CSocketX socket;
  socket.RemoteHost("127.0.0.1");
  socket.RemotePort(listener.Port());
  socket.ReceiveTimeout(5);
  socket.Connect();
  int ticks = 0;
  loop.add_repeating_timer(std::chrono::seconds(1), [&] { ++ticks; });
  const auto started = clock.Now();
  std::string got;
  EXPECT_EQ(socket.Read(got), CSocketX::ReadResult::TimedOut);
  EXPECT_EQ(clock.Now() - started, std::chrono::seconds(5));
  EXPECT_GE(ticks, 4);
}

TEST(CSocketX, ConnectFailuresCarryWinsockNumbers) {
  Listener full(0);
  const auto first = Connected(full);  // fills the backlog
  CSocketX socket;
  socket.RemoteHost("127.0.0.1");
  socket.RemotePort(full.Port());
  socket.ConnectTimeout(1);
  runtime::ComError e = ErrorRaisedBy([&] { socket.Connect(); });
  EXPECT_EQ(e.Number(), 10060);
  EXPECT_EQ(e.Source(), "CSocketX.Connect");
  EXPECT_EQ(e.Description(), "Connection timed out.");
  EXPECT_EQ(socket.LastError(), 10060);

  socket.RemotePort(testing::ClosedPort());
  e = ErrorRaisedBy([&] { socket.Connect(); });
  EXPECT_EQ(e.Number(), 10061);
  EXPECT_EQ(e.Description(), "Connection refused.");

  socket.RemotePort(-1);
  EXPECT_EQ(ErrorRaisedBy([&] { socket.Connect(); }).Number(), runtime::errOverflow);
}

TEST(CSocketX, SystemErrorsMapToWinsockNumbers) {
  const std::pair<int, int32_t> cases[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ECONNRESET, 10054}, {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},  {EPIPE, 10058},     {EINVAL, 10022},     {ENOENT, 10022},
  };
  for (const auto& [error, number] : cases) EXPECT_EQ(WinsockErrorOf(error), number) << error;
}

}  // namespace
}  // namespace markupworks
