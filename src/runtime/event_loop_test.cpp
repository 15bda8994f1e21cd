/*
 * Drives the event loop through its public calls and checks what ran, in which order and at what
 * time. The usual pattern is to register handlers that log or count, run the loop, then compare
 * the log, the counters and the clock. The fixture gives each of its tests a loop on its own
 * virtual clock, so times can be compared exactly. Tests with real descriptors use pipes, and
 * those with real time check bounds instead of exact values. Handlers capture locals by reference,
 * so those locals must live until the loop has stopped calling them.
 */
#include "runtime/event_loop.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime {
namespace {

using testing::ExpectError;

using namespace std::chrono_literals;

// A loop on its own virtual clock, with a log of what ran when.
class VirtualLoop : public ::testing::Test {
protected:
  Clock::Duration Elapsed() const { return clock.Now() - start; }
  // Dividing by 1ms gives a whole number, so an entry made 2.5 s after the start ends in "@2500".
  void Note(const std::string& what) { log.push_back(what + "@" + std::to_string(Elapsed() / 1ms)); }

  // Must stay ahead of start and loop, which are initialised from it; members are destroyed in
  // reverse order, so the loop also ends before its clock.
  VirtualClock clock;
  const Clock::TimePoint start = clock.Now();
  EventLoop loop{clock};
  std::vector<std::string> log;
};

TEST_F(VirtualLoop, TimersFireByDeadlineThenCreationOrderWithoutSleeping) {
  loop.add_timer(300ms, [&] { Note("c"); });
  loop.add_timer(100ms, [&] { Note("a1"); });
  loop.add_timer(200ms, [&] { Note("b"); });
  loop.add_timer(100ms, [&] { Note("a2"); });
  // Created last but due first: the deadline decides, and creation order only settles ties such as
  // a1 and a2.
  loop.add_timer(0ms, [&] { Note("now"); });

  const auto realStart = std::chrono::steady_clock::now();
  loop.run();  // returns when nothing is left

  EXPECT_EQ(log, (std::vector<std::string>{"now@0", "a1@100", "a2@100", "b@200", "c@300"}));
  EXPECT_EQ(Elapsed(), 300ms);
  // The bound lies below the 300 ms of virtual time, so a loop that slept through its delays would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 250ms);
}

TEST_F(VirtualLoop, RepeatingTimerRunsAVirtualHour) {
  int ticks = 0;
  Clock::Duration lastTick{};
  loop.add_repeating_timer(1s, [&] {
    ++ticks;
    lastTick = Elapsed();
  });

  // The extra millisecond puts the deadline just after the 3600th tick at exactly 1 h; a timer due
  // at the deadline itself would not run.
  const bool done = loop.run_until([] { return false; }, 1h + 1ms);

  EXPECT_FALSE(done);
  EXPECT_EQ(ticks, 3600);
  EXPECT_EQ(lastTick, 1h);
  EXPECT_EQ(Elapsed(), 1h + 1ms);
}

TEST_F(VirtualLoop, RepeatingTimerThatOverrunsDropsMissedTicks) {
  int ticks = 0;
  loop.add_repeating_timer(1s, [&] {
    Note("tick");
    // The clock goes from 1000 to 4500 inside the handler. The ticks of 2000, 3000 and 4000 are
    // dropped, and the next comes at 4500 + 1000 = 5500.
    if (++ticks == 1) clock.Advance(3500ms);  // the handler "runs" for 3.5 s
  });

  loop.run_until([&] { return ticks == 4; }, 1min);

  EXPECT_EQ(log, (std::vector<std::string>{"tick@1000", "tick@5500", "tick@6500", "tick@7500"}));
}

TEST_F(VirtualLoop, PostedCallsRunInOrderBeforeTheTimersOfTheSamePass) {
  loop.add_timer(0ms, [&] { Note("timer"); });
  loop.post([&] {
    Note("first");
    // Posted while a pass is running, so it waits for the next one; the timer already due at 0
    // gets in before it.
    loop.post([&] { Note("posted by first"); });
  });
  loop.post([&] { Note("second"); });

  loop.run();

  EXPECT_EQ(log, (std::vector<std::string>{"first@0", "second@0", "timer@0", "posted by first@0"}));
}

TEST_F(VirtualLoop, HandlerCancelsOtherTimersIncludingOnesDueInTheSamePass) {
  // The ids are captured by reference because the cancelling timer is created before the timers it
  // cancels. That order matters: with equal deadlines at 1 s, the canceller must run first.
  EventLoop::TimerId sameDeadline = 0;
  EventLoop::TimerId later = 0;
  EventLoop::TimerId repeating = 0;
  loop.add_timer(1s, [&] {
    Note("canceller");
    EXPECT_TRUE(loop.cancel_timer(sameDeadline));
    EXPECT_TRUE(loop.cancel_timer(later));
    EXPECT_TRUE(loop.cancel_timer(repeating));
    // A second cancel finds nothing, which tells a removed timer from one that is still armed.
    EXPECT_FALSE(loop.cancel_timer(later));
  });
  sameDeadline = loop.add_timer(1s, [&] { Note("same deadline"); });
  later = loop.add_timer(2s, [&] { Note("later"); });
  repeating = loop.add_repeating_timer(400ms, [&] { Note("repeat"); });
  loop.add_timer(3s, [&] { Note("survivor"); });

  // Returns only because the repeating timer was cancelled; it ran at 400 and 800 and would have
  // been due again at 1200.
  loop.run();

  EXPECT_EQ(log, (std::vector<std::string>{"repeat@400", "repeat@800", "canceller@1000", "survivor@3000"}));
}

TEST_F(VirtualLoop, RepeatingTimerCancelsItself) {
  EventLoop::TimerId id = 0;
  int ticks = 0;
  id = loop.add_repeating_timer(10s, [&] {
    if (++ticks == 3) {
      // The timer still counts as present while its own handler runs, so cancelling it succeeds.
      // That leaves the loop without work, and run() returns with the clock at 30 s.
      EXPECT_TRUE(loop.cancel_timer(id));
    }
  });

  loop.run();

  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(Elapsed(), 30s);
  EXPECT_FALSE(loop.cancel_timer(id));
}

TEST_F(VirtualLoop, NestedWaitKeepsTimersRunningUntilItsDeadline) {
  int ticks = 0;
  loop.add_repeating_timer(1s, [&] { ++ticks; });
  bool nestedResult = true;
  int nestedTicks = 0;
  loop.add_timer(2500ms, [&] {
    EXPECT_EQ(loop.depth(), 1);
    const int before = ticks;
    // Waits from 2.5 s to 12.5 s inside a handler of the outer run_until, while the repeating
    // timer goes on ticking.
    nestedResult = loop.run_until([] { return false; }, 10s);
    nestedTicks = ticks - before;
    Note("nested wait over");
  });

  loop.run_until([&] { return !log.empty(); }, 1min);

  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(nestedTicks, 10);  // 3 s to 12 s
  EXPECT_EQ(log, (std::vector<std::string>{"nested wait over@12500"}));
  EXPECT_EQ(loop.depth(), 0);
}

TEST_F(VirtualLoop, ATimerNeverReentersItsOwnHandler) {
  int calls = 0;
  int active = 0;
  loop.add_repeating_timer(1s, [&] {
    ++calls;
    // Counts the handlers of this timer now on the stack; a second entry during the nested wait
    // would make it 2.
    EXPECT_EQ(++active, 1) << "re-entered";
    if (calls == 1) {
      Note("waiting");
      // The wait lasts from 1 s to 6 s. The other timer is due at 6 s too, but a timer falling on
      // the deadline is left to the outer run, so "waited" is logged before it. This timer then
      // comes back at 6 + 1 = 7 s.
      loop.run_until([] { return false; }, 5s);
      Note("waited");
    }
    --active;
  });
  loop.add_repeating_timer(2s, [&] { Note("other"); });

  loop.run_until([&] { return calls == 2; }, 1min);

  // Inside the wait only the other timer ran; the first comes back one
  // interval after its long handler returned.
  EXPECT_EQ(log, (std::vector<std::string>{"waiting@1000", "other@2000", "other@4000", "waited@6000",
                                           "other@6000"}));
  EXPECT_EQ(Elapsed(), 7s);
}

TEST_F(VirtualLoop, NestingDeeperThanTheLimitRaisesOutOfStackSpace) {
  int deepest = 0;
  bool stop = false;
  // Each call posts itself and runs another pass, which calls it one level deeper. At depth 32 the
  // next run_once raises the error instead of running, and the error unwinds through all the
  // active passes.
  std::function<void()> nest = [&] {
    if (stop) return;
    deepest = loop.depth();
    loop.post(nest);
    loop.run_once();
  };
  loop.post(nest);

  ExpectError(28, [&] { loop.run_once(); });
  // The call posted at the deepest level is still queued; with stop set it returns at once when
  // the later pass reaches it.
  stop = true;

  EXPECT_EQ(deepest, EventLoop::kMaxNesting);
  EXPECT_EQ(loop.depth(), 0);
  bool ranAfterwards = false;
  loop.post([&] { ranAfterwards = true; });
  loop.run_once();
  EXPECT_TRUE(ranAfterwards);
}

TEST_F(VirtualLoop, HandlerExceptionLeavesThroughRunAndTheLoopGoesOn) {
  int ticks = 0;
  loop.add_repeating_timer(1s, [&] {
    if (++ticks == 1) throw std::runtime_error("handler failed");
  });
  EXPECT_THROW(loop.run_until([] { return false; }, 1min), std::runtime_error);
  EXPECT_EQ(loop.depth(), 0);
  // Still armed.
  EXPECT_TRUE(loop.run_until([&] { return ticks == 3; }, 1min));
  // The first tick threw at 1 s, so the second wait starts there and needs only the ticks at 2 s
  // and 3 s.
  EXPECT_EQ(Elapsed(), 3s);

  loop.post([] { RaisePlatformError(errFileNotFound, "Test"); });
  loop.post([&] { Note("after the failure"); });
  // The failing call has left the queue and the one behind it stays. The next run_once returns
  // true because of that call alone, since it does not move the clock to the timer's next tick.
  ExpectError(errFileNotFound, [&] { loop.run_once(); });
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(loop.run_once());
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(VirtualLoop, QuitEndsTheInnermostRun) {
  int ticks = 0;
  loop.add_repeating_timer(1s, [&] {
    if (++ticks == 3) loop.quit();
  });
  // The repeating timer stays armed, so nothing but the quit in its handler ends this run.
  loop.run();
  EXPECT_EQ(ticks, 3);

  loop.quit();
  loop.run();  // a quit before run returns at once
  EXPECT_EQ(ticks, 3);
}

TEST_F(VirtualLoop, RunUntilStopsWhenThePredicateComesTrueOrAtTheDeadline) {
  bool flag = false;
  loop.add_timer(7s, [&] { flag = true; });
  EXPECT_TRUE(loop.run_until([&] { return flag; }, 1min));
  EXPECT_EQ(Elapsed(), 7s);

  // Nothing left to wait for: the deadline still passes, in no real time.
  EXPECT_FALSE(loop.run_until([] { return false; }, 30s));
  EXPECT_EQ(Elapsed(), 37s);

  // A predicate that holds already runs nothing.
  loop.post([&] { Note("posted"); });
  // The predicate is checked before the first pass, so the posted call stays in the queue.
  EXPECT_TRUE(loop.run_until([] { return true; }, 1s));
  EXPECT_TRUE(log.empty());
}

TEST_F(VirtualLoop, RejectsBadArguments) {
  ExpectError(errInvalidProcedureCall, [&] { loop.add_timer(-1ms, [] {}); });
  // Zero is valid as the delay of a one-shot timer but not as an interval.
  ExpectError(errInvalidProcedureCall, [&] { loop.add_repeating_timer(0ms, [] {}); });
  ExpectError(errInvalidProcedureCall, [&] { loop.watch(-1, ioRead, [](unsigned) {}); });
}

// A pipe closed at the end of the test.
struct Pipe {
  Pipe() {
    if (::pipe(fds.data()) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    // Goes through the function so that a write end the test has already closed is not closed a
    // second time.
    CloseWriteEnd();
    ::close(fds[0]);
  }
  void CloseWriteEnd() {
    if (fds[1] >= 0) ::close(fds[1]);
    // Marks the end as closed; its number may soon belong to another descriptor.
    fds[1] = -1;
  }
  int ReadEnd() const { return fds[0]; }
  int WriteEnd() const { return fds[1]; }
  // pipe() puts the read end at index 0 and the write end at index 1.
  std::array<int, 2> fds{-1, -1};
};

TEST(EventLoopWatch, PipeInRealTime) {
  RealClock clock;
  EventLoop loop(clock);
  Pipe pipe;
  std::string received;
  bool endOfFile = false;

  // Declared before the call that fills it, because the handler needs its own id to remove itself.
  EventLoop::WatchId reader = 0;
  reader = loop.watch(pipe.ReadEnd(), ioRead, [&](unsigned ready) {
    EXPECT_NE(ready & ioRead, 0u);
    char buffer[64];
    const ssize_t got = ::read(pipe.ReadEnd(), buffer, sizeof buffer);
    if (got > 0) {
      received.append(buffer, static_cast<size_t>(got));
      return;
    }
    // Reached when read returns 0, which happens once the write end is closed and the buffered
    // bytes have been read.
    endOfFile = true;
    EXPECT_TRUE(loop.unwatch(reader));  // removes its own watch
  });
  // The writer writes once when the pipe has room, then removes itself.
  EventLoop::WatchId writer = 0;
  writer = loop.watch(pipe.WriteEnd(), ioWrite, [&](unsigned ready) {
    EXPECT_NE(ready & ioWrite, 0u);
    EXPECT_EQ(::write(pipe.WriteEnd(), "hello", 5), 5);
    // A pipe with room stays writable, so without this the handler would run on every pass and
    // write "hello" again.
    loop.unwatch(writer);
  });
  // A real timer closes the write end a little later.
  loop.add_timer(20ms, [&] {
    EXPECT_EQ(::write(pipe.WriteEnd(), " world", 6), 6);
    pipe.CloseWriteEnd();
  });

  EXPECT_TRUE(loop.run_until([&] { return endOfFile; }, 10s));
  EXPECT_EQ(received, "hello world");
  EXPECT_FALSE(loop.unwatch(reader));
  EXPECT_FALSE(loop.unwatch(writer));

  // A watch on a silent pipe times out at the deadline.
  Pipe silent;
  loop.watch(silent.ReadEnd(), ioRead, [](unsigned) { ADD_FAILURE() << "silent pipe was ready"; });
  const auto before = clock.Now();
  EXPECT_FALSE(loop.run_until([] { return false; }, 30ms));
  // Only a lower bound: real waits may overshoot.
  EXPECT_GE(clock.Now() - before, 30ms);
}

TEST_F(VirtualLoop, WatchesInVirtualTimeArePolledWithoutWaiting) {
  Pipe ready;
  Pipe silent;
  ASSERT_EQ(::write(ready.WriteEnd(), "x", 1), 1);
  int readyCalls = 0;
  EventLoop::WatchId readyWatch = 0;
  readyWatch = loop.watch(ready.ReadEnd(), ioRead, [&](unsigned) {
    char c;
    EXPECT_EQ(::read(ready.ReadEnd(), &c, 1), 1);
    ++readyCalls;
    loop.unwatch(readyWatch);
  });
  loop.watch(silent.ReadEnd(), ioRead, [](unsigned) { ADD_FAILURE() << "silent pipe was ready"; });
  int ticks = 0;
  loop.add_repeating_timer(1min, [&] { ++ticks; });

  const auto realStart = std::chrono::steady_clock::now();
  EXPECT_FALSE(loop.run_until([] { return false; }, 2h));

  EXPECT_EQ(readyCalls, 1);
  // Ticks fall at minutes 1 to 119; the one at minute 120 meets the deadline and does not run.
  EXPECT_EQ(ticks, 119);
  EXPECT_EQ(Elapsed(), 2h);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 2s);
}

TEST_F(VirtualLoop, WatchGraceLetsALatePeerAnswerBeforeTheNextTimer) {
  EXPECT_EQ(loop.watch_grace(), Clock::Duration::zero());
  ExpectError(errInvalidProcedureCall, [&] { loop.set_watch_grace(-1ms); });
  // The grace is real time and far longer than the peer's 50 ms, so the answer arrives before the
  // loop would move its clock to the first tick.
  loop.set_watch_grace(5s);

  Pipe answer;
  int ticks = 0;
  loop.add_repeating_timer(1s, [&] { ++ticks; });
  bool answered = false;
  loop.watch(answer.ReadEnd(), ioRead, [&](unsigned) {
    char c;
    EXPECT_EQ(::read(answer.ReadEnd(), &c, 1), 1);
    answered = true;
  });
  // A peer whose answer takes a little real time, as a server on loopback.
  std::thread peer([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(::write(answer.WriteEnd(), "x", 1), 1);
  });
  const bool got = loop.run_until([&] { return answered; }, 30s);
  // Joined before the checks, so the thread is done with the pipe before the pipe can go out of
  // scope.
  peer.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(ticks, 0) << "no virtual time passed while the answer was on its way";
  EXPECT_EQ(Elapsed(), 0ms);

  // A silent peer costs the grace per pass, then time moves on as before.
  loop.set_watch_grace(10ms);
  Pipe silent;
  loop.watch(silent.ReadEnd(), ioRead, [](unsigned) { ADD_FAILURE() << "silent pipe was ready"; });
  EXPECT_FALSE(loop.run_until([] { return false; }, 3500ms));
  // Ticks at 1, 2 and 3 s fit into the 3.5 s; the grace spent on each pass is real time and adds
  // nothing to the virtual clock.
  EXPECT_EQ(ticks, 3);
}

TEST(EventLoopWatch, ScopedWatchEndsWithItsHolderAndMayOutliveItsLoop) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.WriteEnd(), "x", 1), 1);  // stays readable: nobody reads it
  ScopedWatch outlives;
  std::weak_ptr<EventLoop> ended;
  {
    VirtualClock clock;
    EventLoop loop(clock);
    int calls = 0;
    ScopedWatch watch(loop, pipe.ReadEnd(), ioRead, [&](unsigned) { ++calls; });
    EXPECT_TRUE(loop.run_once());
    ScopedWatch moved = std::move(watch);
    // Must not remove the watch that moved now holds; the next pass checks this by bringing calls
    // to 2.
    watch.reset();  // moved from: owns nothing
    EXPECT_TRUE(loop.run_once());
    EXPECT_EQ(calls, 2);
    moved.reset();
    EXPECT_FALSE(loop.run_once());
    loop.run();  // returns: nothing is left to wait for

    // The temporary gives up its watch in the move assignment, so its destruction removes nothing.
    outlives = ScopedWatch(loop, pipe.ReadEnd(), ioRead, [](unsigned) {});
    ended = loop.weak_ref();
    EXPECT_EQ(ended.lock().get(), &loop);
  }
  EXPECT_TRUE(ended.expired());
  outlives.reset();  // its loop has gone: nothing is touched
}

// Stands for a GUI toolkit's loop: it has something pending on every
// second call and asks to be called again within 5 ms.
class CountingForeignLoop : public ForeignLoop {
public:
  bool ProcessPending() override { return ++calls % 2 == 0; }
  Clock::Duration MaxWait() const override { return 5ms; }
  int calls = 0;
};

TEST(EventLoopForeign, NestedWaitsLetTheForeignLoopRunAndWaitNoLongerThanItAsks) {
  CountingForeignLoop foreign;
  EventLoop loop;
  ASSERT_EQ(EventLoop::SetForeignLoop(&foreign), nullptr);
  // Nothing of the loop's own is due for a second: the foreign loop is still
  // asked again and again while the wait goes on.
  loop.add_timer(1s, [] {});
  EXPECT_TRUE(loop.run_until([&] { return foreign.calls >= 4; }, 10s));
  // The setting belongs to the thread, not to the loop, so it has to be cleared before foreign
  // goes out of scope.
  EXPECT_EQ(EventLoop::SetForeignLoop(nullptr), &foreign);
  const int before = foreign.calls;
  loop.run_once();
  EXPECT_EQ(foreign.calls, before) << "no foreign loop once it is taken away";
}

TEST_F(VirtualLoop, NextTimerIsTheEarliestArmedDeadline) {
  EXPECT_EQ(loop.next_timer(), std::nullopt);
  const auto id = loop.add_timer(200ms, [] {});
  loop.add_timer(300ms, [] {});
  EXPECT_EQ(loop.next_timer(), start + 200ms);
  loop.cancel_timer(id);
  EXPECT_EQ(loop.next_timer(), start + 300ms);
}

TEST_F(VirtualLoop, IdleWatchesLeaveOutAWatchWhoseHandlerRunsAndPostedCallsShow) {
  Pipe pipe;
  std::vector<std::pair<int, unsigned>> seenInside;
  // Takes the list while this handler runs, so the write end is missing from it and only the read
  // end remains.
  loop.watch(pipe.fds[1], ioWrite, [&](unsigned) { seenInside = loop.idle_watches(); });
  loop.watch(pipe.fds[0], ioRead, [](unsigned) {});
  using Watches = std::vector<std::pair<int, unsigned>>;
  EXPECT_EQ(loop.idle_watches(), (Watches{{pipe.fds[1], ioWrite}, {pipe.fds[0], ioRead}}));
  EXPECT_FALSE(loop.has_posted());
  loop.post([] {});
  EXPECT_TRUE(loop.has_posted());
  loop.run_once();  // the posted call, and the writable end's handler
  EXPECT_FALSE(loop.has_posted());
  EXPECT_EQ(seenInside, (Watches{{pipe.fds[0], ioRead}}));
}

TEST(EventLoopCurrent, ANewLoopIsCurrentWhileItLives) {
  EventLoop& threadLoop = EventLoop::Current();
  EXPECT_EQ(&EventLoop::Current(), &threadLoop);
  {
    VirtualClock clock;
    EventLoop outer(clock);
    EXPECT_EQ(&EventLoop::Current(), &outer);
    EXPECT_EQ(&outer.clock(), &clock);
    {
      EventLoop inner;
      EXPECT_EQ(&EventLoop::Current(), &inner);
      // Without a clock of its own a loop follows the default clock.
      const ScopedDefaultClock useVirtual(clock);
      // The default clock was replaced after inner was made, so this passes only if the loop looks
      // the clock up when asked.
      EXPECT_EQ(&inner.clock(), &clock);
    }
    EXPECT_EQ(&EventLoop::Current(), &outer);
  }
  EXPECT_EQ(&EventLoop::Current(), &threadLoop);
  EXPECT_FALSE(threadLoop.clock().IsVirtual());
}

TEST(EventLoopCurrent, LoopsEndingInAnyOrderLeaveTheNewestLiveLoopCurrent) {
  EventLoop& threadLoop = EventLoop::Current();
  // Every order of ending three loops: after each end the current loop is the
  // newest one still alive.
  std::array<int, 3> order{0, 1, 2};
  // The array starts sorted, so next_permutation goes through all 3! = 6 orders before it returns
  // false.
  do {
    std::array<std::unique_ptr<EventLoop>, 3> loops;
    for (auto& loop : loops) loop = std::make_unique<EventLoop>();
    for (const int ending : order) {
      loops[static_cast<size_t>(ending)].reset();
      EventLoop* newest = &threadLoop;
      for (const auto& loop : loops) {
        // Loops are created in index order, so the last live one found is the newest. With the
        // order 1, 2, 0 the expected loops are 2, then 0, then the thread's own.
        if (loop) newest = loop.get();
      }
      EXPECT_EQ(&EventLoop::Current(), newest) << "order " << order[0] << order[1] << order[2] << ", after " << ending;
      EventLoop::Current().post([] {});  // touches the loop: a dangling one fails under ASan
      EXPECT_TRUE(EventLoop::Current().run_once());
    }
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(&EventLoop::Current(), &threadLoop);
}

}  // namespace
}  // namespace runtime
