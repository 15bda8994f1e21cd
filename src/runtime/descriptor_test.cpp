/*
 * Runs the waits and WriteAll against real socket pairs, with signals timed to interrupt them.
 * SocketPair supplies the near end, which is under test, and the far end, which plays the peer;
 * SignalLater makes poll() return early with EINTR while a wait is under way. The tests check the
 * clock as well as the result, since a wait that gives up too soon is as wrong as one that misses
 * an event.
 */
#include "runtime/descriptor.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace runtime {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class SocketPair {
public:
  explicit SocketPair(int flags = 0) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0, fds), 0);
    near_ = fds[0];
    far_ = fds[1];
  }
  ~SocketPair() {
    CloseFar();
    ::close(near_);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int Near() const { return near_; }
  int Far() const { return far_; }
  // A test may call this before the destructor does; the -1 keeps the second call from closing
  // anything.
  void CloseFar() {
    if (far_ >= 0) ::close(far_);
    far_ = -1;
  }

private:
  int near_ = -1;
  int far_ = -1;
};

// Sends this thread a signal, whose handler does nothing, `after` from now:
// the wait it lands in must go on.
class SignalLater {
public:
  explicit SignalLater(std::chrono::milliseconds after) {
    struct sigaction action {};
    action.sa_handler = [](int) {};  // no SA_RESTART: poll() returns EINTR
    ::sigaction(SIGUSR2, &action, &previous_);
    sigevent event{};
    // Aims the signal at this very thread. Sent to the whole process, it could land in another
    // thread and leave the wait undisturbed.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGUSR2;
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    EXPECT_EQ(::timer_create(CLOCK_MONOTONIC, &event, &timer_), 0);
    itimerspec when{};
    // tv_nsec has to stay below one second, which limits the delays this class can take.
    when.it_value.tv_nsec = std::chrono::nanoseconds(after).count();
    EXPECT_EQ(::timer_settime(timer_, 0, &when, nullptr), 0);
  }
  // The timer goes before the old handler returns, because the default action of SIGUSR2 would end
  // the process.
  ~SignalLater() {
    ::timer_delete(timer_);
    ::sigaction(SIGUSR2, &previous_, nullptr);
  }
  SignalLater(const SignalLater&) = delete;
  SignalLater& operator=(const SignalLater&) = delete;

private:
  struct sigaction previous_ {};
  timer_t timer_{};
};

TEST(DescriptorTest, AWaitEndsWhenTheDescriptorIsReadyAndOnlyThen) {
  SocketPair pair;
  // Not before the deadline, though poll() counts whole milliseconds; a
  // signal in between does not end it.
  for (const auto limit : {1500us, 20000us}) {
    // At 5 ms the signal falls in the middle of the 20 ms wait; the 1.5 ms wait, whose time-out
    // rounds up to 2 ms, is there for the rounding.
    const SignalLater signal(5ms);
    const Deadline deadline = SteadyClock::now() + limit;
    EXPECT_FALSE(WaitForDescriptor(pair.Near(), POLLIN, deadline));
    EXPECT_GE(SteadyClock::now(), deadline);
  }
  EXPECT_TRUE(WaitForDescriptor(pair.Near(), POLLOUT, SteadyClock::now() + 10s)) << "room to write";
  EXPECT_FALSE(WaitForDescriptor(pair.Near(), POLLIN, SteadyClock::now() - 1s)) << "a deadline already past";

  ASSERT_EQ(::write(pair.Far(), "x", 1), 1);
  EXPECT_TRUE(WaitForDescriptor(pair.Near(), POLLIN, SteadyClock::now() + 10s));

  // A hang-up counts as ready: the next read meets the end.
  SocketPair ended;
  ended.CloseFar();
  EXPECT_TRUE(WaitForDescriptor(ended.Near(), POLLIN, SteadyClock::now() + 10s));
}

TEST(DescriptorTest, WriteAllSendsEverythingAsTheReaderMakesRoom) {
  std::string message(8u << 20, '\0');
  // The second term shifts the pattern by one every 4096 bytes, so neighbouring blocks differ and
  // a swap of two shows.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 + i / 4096);
  for (const int flags : {0, static_cast<int>(SOCK_NONBLOCK)}) {
    SCOPED_TRACE(flags == 0 ? "blocking" : "non-blocking");
    SocketPair pair(flags);
    std::string received;
    std::thread reader([&] {
      char chunk[65536];
      for (;;) {
        const ssize_t got = ::recv(pair.Far(), chunk, sizeof chunk, 0);
        if (got > 0) received.append(chunk, static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
        // The flags apply to both ends, so the reader of the non-blocking pair has to wait for
        // data too.
        if (got < 0 && errno == EAGAIN) WaitForDescriptor(pair.Far(), POLLIN, SteadyClock::now() + 10s);
      }
    });
    EXPECT_EQ(WriteAll(pair.Near(), message, SteadyClock::now() + 30s), 0);
    ::shutdown(pair.Near(), SHUT_WR);
    reader.join();
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both megabyte strings on a
    // mismatch.
    EXPECT_TRUE(received == message) << received.size() << " of " << message.size() << " bytes";
  }
}

TEST(DescriptorTest, WriteAllReportsAPeerThatDoesNotReadOrHasGone) {
  const std::string message(8u << 20, 'm');
  for (const int flags : {0, static_cast<int>(SOCK_NONBLOCK)}) {
    SCOPED_TRACE(flags == 0 ? "blocking" : "non-blocking");
    SocketPair silent(flags);
    const SignalLater signal(5ms);
    const Deadline deadline = SteadyClock::now() + 50ms;
    // Nobody reads the far end, so the socket fills up and the rest of the 8 MiB waits until the
    // deadline.
    EXPECT_EQ(WriteAll(silent.Near(), message, deadline), ETIMEDOUT);
    EXPECT_GE(SteadyClock::now(), deadline);

    // Without SIGPIPE, which would end this process.
    SocketPair gone(flags);
    gone.CloseFar();
    EXPECT_EQ(WriteAll(gone.Near(), "record", SteadyClock::now() + 10s), EPIPE);
  }
  EXPECT_EQ(WriteAll(-1, "x", SteadyClock::now() + 10s), EBADF);
}

}  // namespace
}  // namespace runtime
