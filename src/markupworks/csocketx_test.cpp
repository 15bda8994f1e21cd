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

// Returns a connected socket without the listener having accepted yet: the kernel completes the
// handshake for a listening port, so a test may call Accept afterwards or leave the connection
// pending. It is held by pointer because CSocketX can be neither copied nor moved.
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
  // TCP keeps no message boundaries, so the six bytes may come in several reads; Read appends each
  // part to the same string.
  std::string got;
  while (got.size() < 6) ASSERT_EQ(socket.Read(got), CSocketX::ReadResult::Data);
  EXPECT_EQ(got, "answer");

  ::close(peer);
  // The end of the connection is reported only once the bytes sent before it have been read.
  EXPECT_EQ(socket.Read(got), CSocketX::ReadResult::Closed);
  socket.Close();
  EXPECT_EQ(socket.State(), CSocketX::kStateClosed);
  // Writing to a closed socket raises nothing: it takes 0 bytes and leaves the reason, 10057 (not
  // connected), in LastError.
  EXPECT_EQ(socket.Write("x"), 0u);
  EXPECT_EQ(socket.LastError(), 10057);
}

TEST(CSocketX, ReadTakesNoMoreThanAskedAndMovesNothingWithinTheRoom) {
  runtime::EventLoop loop;
  Listener listener;
  const auto socket = Connected(listener);
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  // More than one block, so the bound holds across the reads it makes.
  const std::string sent(CSocketX::kReadBlock + 1000, 'x');
  // Nobody reads during this loop, so all 263144 bytes (262144 + 1000) must fit in the kernel's
  // socket buffers. A much larger payload would stall here.
  for (size_t at = 0; at < sent.size();) {
    const ssize_t n = ::write(peer, sent.data() + at, sent.size() - at);
    ASSERT_GT(n, 0);
    at += static_cast<size_t>(n);
  }

  std::string got = "head";
  ASSERT_EQ(socket->Read(got, 3), CSocketX::ReadResult::Data);
  EXPECT_EQ(got, "headxxx");
  const size_t most = CSocketX::kReadBlock + 10;
  // Room is reserved before the pointer and capacity are noted, since growing the string later
  // could move it and void both checks.
  got.reserve(got.size() + most);
  const char* const place = got.data();
  const size_t capacity = got.capacity();
  // A read may bring less than asked, so each pass asks only for what is left. The 7 is the length
  // of "headxxx".
  while (got.size() < 7 + most) {
    const size_t before = got.size();
    ASSERT_EQ(socket->Read(got, 7 + most - before), CSocketX::ReadResult::Data);
  }
  EXPECT_EQ(got.size(), 7 + most) << "never past the bound";
  EXPECT_EQ(got.data(), place) << "within the room nothing moves";
  EXPECT_EQ(got.capacity(), capacity);
  // 263144 sent, less 3 and 262154 already taken, leaves 987 bytes.
  std::string rest;
  while (rest.size() < sent.size() - 3 - most) ASSERT_EQ(socket->Read(rest), CSocketX::ReadResult::Data);
  EXPECT_EQ(rest, std::string(sent.size() - 3 - most, 'x')) << "what was not taken stays for the next read";
  ::close(peer);
}

TEST(CSocketX, ReadTimesOutWhileTheLoopRunsTimers) {
  runtime::VirtualClock clock;
  // The virtual clock becomes the default before the loop exists and, being declared earlier,
  // outlives it.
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
  // The fifth tick falls due at the same moment as the time-out, so either may come first and only
  // four are certain.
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

  // The same object connects again after a failure, and LastError moves on with it.
  socket.RemotePort(testing::ClosedPort());
  e = ErrorRaisedBy([&] { socket.Connect(); });
  EXPECT_EQ(e.Number(), 10061);
  EXPECT_EQ(e.Description(), "Connection refused.");

  socket.RemotePort(-1);
  EXPECT_EQ(ErrorRaisedBy([&] { socket.Connect(); }).Number(), runtime::errOverflow);
}

TEST(CSocketX, SystemErrorsMapToWinsockNumbers) {
  // EINVAL maps to 10022 in its own right, while ENOENT gets it as the fallback for errors without
  // a counterpart.
  const std::pair<int, int32_t> cases[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ECONNRESET, 10054}, {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},  {EPIPE, 10058},     {EINVAL, 10022},     {ENOENT, 10022},
  };
  for (const auto& [error, number] : cases) EXPECT_EQ(WinsockErrorOf(error), number) << error;
}

}  // namespace
}  // namespace markupworks
