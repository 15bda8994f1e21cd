// The thread's message loop, standing in for the window message loop: timers
// (the queue timer, delayed calls), posted calls and file-descriptor watches,
// all run on the thread that owns the loop; there are no worker threads. Time
// comes from a Clock, so with a VirtualClock the loop jumps to the next timer
// instead of sleeping and tests run hours of timers in microseconds.
//
//   auto& loop = runtime::EventLoop::Current();
//   auto id = loop.add_repeating_timer(std::chrono::seconds{3}, [] { Tick(); });
//   bool answered = loop.run_until([&] { return frameComplete; }, std::chrono::seconds{30});
//
// Order: each pass first runs the calls posted before it (in order), then the
// handlers of ready descriptors (in the order the watches were added), then the
// timers that are due, by deadline and, for equal deadlines, in the order the
// timers were created.
//
// Nested waits: a handler may run the loop again (run_until while waiting for
// an answer), as code that pumped messages during a long call did. Timers,
// posted calls and watches keep running inside, but a timer or watch is never
// called again while its own handler is still running; they run outside the
// request whose wait runs them (runtime/abandon.hpp). At most kMaxNesting
// run, run_until and run_once calls may be active on one loop at once; one
// more raises ComError 28 ("Out of stack space") instead of running.
//
// Exceptions thrown by a handler leave through the run call that dispatched
// it, and the loop stays consistent: a one-shot timer is gone, a repeating
// timer stays armed, calls posted after it stay queued.
//
// Virtual time: when nothing is ready the loop advances the virtual clock to
// the next timer (or to run_until's deadline). Descriptors are then polled
// without waiting, so in virtual time a watch fires only for a descriptor that
// is already ready; only run() with watches and no timer at all blocks on them.
//
// Another loop on the same thread (a GUI toolkit's) joins through
// SetForeignLoop: every pass of every loop of the thread first lets it handle
// what it has pending, and no pass waits longer than its MaxWait, so a nested
// run_until keeps the other loop's windows and timers alive. The other loop
// in turn calls run_once when next_timer() is due.
//
// A loop is not thread-safe: it belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/clock.hpp"

namespace runtime {

// Readiness of a watched descriptor. ioError (error, hang-up or a descriptor
// that is not open) is always reported, together with the watched events so
// that a handler which reads or writes meets the end or the error itself; a
// handler should then remove its watch, or it is called again on every pass.
enum IoEvents : unsigned { ioRead = 1u, ioWrite = 2u, ioError = 4u };

// A loop of another library sharing the thread; see SetForeignLoop.
class ForeignLoop {
public:
  virtual ~ForeignLoop() = default;
  // Handles what is pending now without waiting; true when anything was.
  virtual bool ProcessPending() = 0;
  // The longest a pass may wait before it asks again.
  virtual Clock::Duration MaxWait() const = 0;
};

class EventLoop {
public:
  using Callback = std::function<void()>;
  using IoCallback = std::function<void(unsigned ready)>;
  using TimerId = uint64_t;
  using WatchId = uint64_t;

  static constexpr int kMaxNesting = 32;

  // A loop that reads DefaultClock() whenever it needs the time; replace the
  // default clock only while such a loop has no timers.
  EventLoop();
  explicit EventLoop(Clock& clock);
  // A new loop becomes the thread's current loop until it is destroyed, so a
  // test gets a fresh loop by making one. Loops may end in any order; the
  // current loop is then the newest one still alive.
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The loop made last on this thread and still alive; without one, the
  // thread's own loop (made on first use, following the default clock).
  static EventLoop& Current();

  Clock& clock() const;

  // Calls `fn` once after `delay` (0 or more). A negative delay raises error 5.
  TimerId add_timer(Clock::Duration delay, Callback fn);
  // Calls `fn` every `interval` (more than 0, else error 5). After a handler
  // that overran its interval the next call comes one interval after it
  // returned: missed ticks are dropped, never piled up.
  TimerId add_repeating_timer(Clock::Duration interval, Callback fn);
  // True when the timer was still there. A handler may cancel any timer,
  // its own included.
  bool cancel_timer(TimerId id);

  // Runs `fn` on a later pass, after the calls posted before it.
  void post(Callback fn);

  // Calls `fn(ready)` while `fd` is ready for `events` (ioRead, ioWrite). A
  // negative descriptor raises error 5. A handler may remove any watch.
  WatchId watch(int fd, unsigned events, IoCallback fn);
  bool unwatch(WatchId id);

  // Runs until quit() or until nothing is left to wait for (no posted call,
  // armed timer or watch).
  void run();
  // Makes the innermost run() return after the current handler; a quit before
  // run() makes the next run() return at once.
  void quit();
  // Runs until `done()` is true (checked before each pass) or the deadline
  // passes; true when `done()` came true. It waits until the deadline even
  // when nothing is left to wait for.
  bool run_until(const std::function<bool()>& done, Clock::TimePoint deadline);
  bool run_until(const std::function<bool()>& done, Clock::Duration timeout);
  // One pass over what is ready now, without waiting (and without moving a
  // virtual clock); true when anything ran.
  bool run_once();

  // How many run calls are active on this loop now.
  int depth() const;

  // In virtual time: the real time a pass with watches waits for one of them
  // before it moves the clock. Zero (the default) waits not at all; negative
  // raises error 5. A real clock ignores it.
  void set_watch_grace(Clock::Duration grace);
  Clock::Duration watch_grace() const;

  // The deadline of the earliest armed timer; nothing when none is armed.
  std::optional<Clock::TimePoint> next_timer() const;
  // What another loop waits on in this loop's stead: the descriptors of the
  // watches whose handler is not running, with their events (ioRead,
  // ioWrite), and whether posted calls wait for a pass.
  std::vector<std::pair<int, unsigned>> idle_watches() const;
  bool has_posted() const;

  // Sets the calling thread's foreign loop (nullptr: none) and returns the
  // previous one. The caller keeps it alive while it is set.
  static ForeignLoop* SetForeignLoop(ForeignLoop* foreign);

  // Expires when the loop is destroyed. Whatever may outlive its loop (a
  // window, a connection) keeps this instead of the loop's address and locks
  // it only for the call at hand, never keeping the locked pointer.
  std::weak_ptr<EventLoop> weak_ref() const;

private:
  struct State;
  class DepthGuard;

  explicit EventLoop(Clock* clock);

  bool Pass(const Clock::TimePoint* limit, bool mayWait);
  bool RunPosted();
  bool PollWatches(int timeoutMs);
  bool FireDueTimers(Clock::TimePoint now);
  bool HasWork() const;
  bool HasIdleWatch() const;

  std::unique_ptr<State> state_;
  Clock* clock_;
  EventLoop* previous_;
};

// One watch owned by its holder: removed when the handle is reset or
// destroyed, and only while its loop lives, so the holder may outlive the loop.
//
//   runtime::ScopedWatch watch(loop, fd, runtime::ioRead, [this](unsigned) { OnReadable(); });
class ScopedWatch {
public:
  ScopedWatch() = default;
  ScopedWatch(EventLoop& loop, int fd, unsigned events, EventLoop::IoCallback fn);
  ~ScopedWatch() { reset(); }
  ScopedWatch(ScopedWatch&& other) noexcept;
  ScopedWatch& operator=(ScopedWatch&& other) noexcept;
  ScopedWatch(const ScopedWatch&) = delete;
  ScopedWatch& operator=(const ScopedWatch&) = delete;

  void reset() noexcept;
  // Holds a watch (until reset).
  bool active() const noexcept { return id_ != 0; }

private:
  std::weak_ptr<EventLoop> loop_;
  EventLoop::WatchId id_ = 0;
};

}  // namespace runtime
