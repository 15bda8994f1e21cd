/*
 * Runs callbacks on one thread from three sources: posted calls, watched descriptors and timers,
 * served in that order by Pass. run, run_until and run_once are loops or single steps around Pass,
 * and a handler may call them again to wait inside itself, up to kMaxNesting deep. For that reason
 * handlers are looked up afresh before each call and marked or removed while they run. The loops
 * of a thread form a chain from the current one to older ones. With a virtual clock, an idle pass
 * moves the time forward instead of sleeping.
 */
#include "runtime/event_loop.hpp"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/abandon.hpp"
#include "runtime/com_error.hpp"

namespace runtime {

namespace {

// Head of this thread's chain of living loops, newest first, linked through previous_.
thread_local EventLoop* t_current = nullptr;
// A second source of work that every loop of this thread serves at the start of a pass; null when
// there is none.
thread_local ForeignLoop* t_foreign = nullptr;

using TimePoint = Clock::TimePoint;
using Duration = Clock::Duration;

constexpr int32_t kOutOfStackSpace = 28;

// Rounds up so that poll does not wake just before a timer is due: 0.4 ms becomes 1, where
// rounding down would give 0 and spin through empty passes. Waits too long for poll's int are cut
// to INT_MAX, and the next pass waits again.
int CeilMilliseconds(Duration d) {
  if (d <= Duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

short PollEvents(unsigned events) {
  short wanted = 0;
  if ((events & ioRead) != 0) wanted |= POLLIN;
  if ((events & ioWrite) != 0) wanted |= POLLOUT;
  return wanted;
}

// An error or hang-up also reports the watched events, so that a handler
// which reads or writes meets the end or the error itself.
unsigned ReadyEvents(short revents, unsigned watched) {
  // A hang-up alone on a descriptor watched for reading gives ioError and ioRead, though poll did
  // not report POLLIN.
  unsigned ready = 0;
  if ((revents & POLLIN) != 0) ready |= ioRead;
  if ((revents & POLLOUT) != 0) ready |= ioWrite;
  if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) ready |= ioError | watched;
  return ready;
}

// While queued is set, the pair of deadline and id stands in State::queue. A repeating timer
// leaves the queue while its handler runs; cancelled then tells the code after the handler not to
// arm it again.
struct Timer {
  EventLoop::TimerId id = 0;
  TimePoint deadline;
  Duration interval{};
  bool repeating = false;
  bool queued = false;
  bool running = false;
  bool cancelled = false;
  EventLoop::Callback fn;
};

// While running is set, nested passes leave this watch out of their poll, so a handler that waits
// inside itself is not entered a second time for the same data.
struct Watch {
  EventLoop::WatchId id = 0;
  int fd = -1;
  unsigned events = 0;
  bool running = false;
  EventLoop::IoCallback fn;
};

}  // namespace

struct EventLoop::State {
  // Timers and watches share the counter. It starts at 1, so 0 can mean no id, as an empty
  // ScopedWatch uses it.
  uint64_t nextId = 1;
  // Handlers hold a shared_ptr while they run, so removing a timer or watch
  // from inside its own handler never destroys the function being called.
  std::map<TimerId, std::shared_ptr<Timer>> timers;
  // Ordered by deadline and then by id, so of two timers due at the same moment the one made first
  // fires first.
  std::set<std::pair<TimePoint, TimerId>> queue;  // armed timers, not running
  std::map<WatchId, std::shared_ptr<Watch>> watches;
  std::deque<Callback> posted;
  int depth = 0;
  bool quitRequested = false;
  // Real time that a pass under a virtual clock gives descriptors before it moves the clock on.
  Duration watchGrace{};
  // Owns nothing: it exists so that weak_ref() expires when the loop ends.
  std::shared_ptr<EventLoop> self;

  // The timer must not be queued already: its deadline is part of the queue's key, and overwriting
  // it would leave the old entry beyond Disarm's reach.
  void Arm(Timer& timer, TimePoint deadline) {
    timer.deadline = deadline;
    timer.queued = true;
    queue.emplace(deadline, timer.id);
  }
  void Disarm(Timer& timer) {
    if (!timer.queued) return;
    queue.erase({timer.deadline, timer.id});
    timer.queued = false;
  }
};

class EventLoop::DepthGuard {
public:
  // Raises before counting. A constructor that throws gets no destructor call, so the depth stays
  // right on both paths.
  DepthGuard(State& state, const char* member) : state_(state) {
    if (state_.depth >= kMaxNesting) {
      RaisePlatformError(kOutOfStackSpace, std::string("runtime.EventLoop.") + member,
                         "Out of stack space");
    }
    ++state_.depth;
  }
  ~DepthGuard() { --state_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

private:
  State& state_;
};

EventLoop::EventLoop() : EventLoop(nullptr) {}

EventLoop::EventLoop(Clock& clock) : EventLoop(&clock) {}

EventLoop::EventLoop(Clock* clock) : state_(std::make_unique<State>()), clock_(clock), previous_(t_current) {
  // The empty deleter lets weak_ref hand out a weak_ptr without the shared_ptr ever deleting the
  // loop.
  state_->self = std::shared_ptr<EventLoop>(this, [](EventLoop*) {});
  t_current = this;
}

EventLoop::~EventLoop() {
  // Expired before the handlers go, so that nothing they own reaches back.
  state_->self.reset();
  // Loops may end in any order: unlink this one wherever it stands, so that
  // neither the current pointer nor a newer loop's link is left on it.
  for (EventLoop** link = &t_current; *link != nullptr; link = &(*link)->previous_) {
    if (*link == this) {
      *link = previous_;
      break;
    }
  }
}

EventLoop& EventLoop::Current() {
  if (t_current != nullptr) return *t_current;
  // Made on the thread's first need and kept until the thread ends. Its constructor sets
  // t_current, so later calls return on the line above.
  thread_local EventLoop threadLoop;
  return threadLoop;
}

Clock& EventLoop::clock() const { return clock_ != nullptr ? *clock_ : DefaultClock(); }

// A delay of 0 is allowed. Added by a posted call or a watch handler, such a timer can fire later
// in the same pass; added by a timer handler, it waits for the next one.
EventLoop::TimerId EventLoop::add_timer(Clock::Duration delay, Callback fn) {
  if (delay < Duration::zero()) {
    RaisePlatformError(errInvalidProcedureCall, "runtime.EventLoop.add_timer", "A timer's delay cannot be negative");
  }
  auto timer = std::make_shared<Timer>();
  timer->id = state_->nextId++;
  timer->fn = std::move(fn);
  state_->Arm(*timer, SaturatingAdd(clock().Now(), delay));
  state_->timers.emplace(timer->id, timer);
  return timer->id;
}

EventLoop::TimerId EventLoop::add_repeating_timer(Clock::Duration interval, Callback fn) {
  // An interval of 0 would be due again as soon as it was armed, so the loop would never come to
  // rest.
  if (interval <= Duration::zero()) {
    RaisePlatformError(errInvalidProcedureCall, "runtime.EventLoop.add_repeating_timer",
                       "A repeating timer's interval must be more than 0");
  }
  const TimerId id = add_timer(interval, std::move(fn));
  // Turning the timer into a repeating one after it is armed is in time, since timers fire only
  // within a pass.
  Timer& timer = *state_->timers.at(id);
  timer.repeating = true;
  timer.interval = interval;
  return id;
}

// Returns false for a one-shot timer whose handler has begun, because it left the map before the
// call. A repeating timer can cancel itself from its handler: the flag outlives the erased entry
// through the caller's shared_ptr.
bool EventLoop::cancel_timer(TimerId id) {
  const auto found = state_->timers.find(id);
  if (found == state_->timers.end()) return false;
  Timer& timer = *found->second;
  timer.cancelled = true;
  state_->Disarm(timer);
  state_->timers.erase(found);
  return true;
}

// Nothing locks the queue or wakes a waiting poll, so this is for the loop's own thread; other
// threads have to reach it through a watched descriptor.
void EventLoop::post(Callback fn) { state_->posted.push_back(std::move(fn)); }

// The descriptor stays the caller's: the loop does not close it. One descriptor may have several
// watches, each with its own id.
EventLoop::WatchId EventLoop::watch(int fd, unsigned events, IoCallback fn) {
  if (fd < 0) {
    RaisePlatformError(errInvalidProcedureCall, "runtime.EventLoop.watch", "Cannot watch a negative descriptor");
  }
  auto entry = std::make_shared<Watch>();
  entry->id = state_->nextId++;
  entry->fd = fd;
  entry->events = events;
  entry->fn = std::move(fn);
  state_->watches.emplace(entry->id, entry);
  return entry->id;
}

bool EventLoop::unwatch(WatchId id) { return state_->watches.erase(id) > 0; }

// Only run looks at the flag, before each pass, and clears it as it returns. One call therefore
// ends one run, the innermost that is active; run_until and run_once carry on, and a quit made
// before run makes it return at once.
void EventLoop::quit() { state_->quitRequested = true; }

int EventLoop::depth() const { return state_->depth; }

void EventLoop::set_watch_grace(Clock::Duration grace) {
  if (grace < Duration::zero()) {
    RaisePlatformError(errInvalidProcedureCall, "runtime.EventLoop.set_watch_grace", "A grace cannot be negative");
  }
  state_->watchGrace = grace;
}

Clock::Duration EventLoop::watch_grace() const { return state_->watchGrace; }

std::weak_ptr<EventLoop> EventLoop::weak_ref() const { return state_->self; }

ScopedWatch::ScopedWatch(EventLoop& loop, int fd, unsigned events, EventLoop::IoCallback fn)
    : loop_(loop.weak_ref()), id_(loop.watch(fd, events, std::move(fn))) {}

ScopedWatch::ScopedWatch(ScopedWatch&& other) noexcept
    : loop_(std::move(other.loop_)), id_(std::exchange(other.id_, 0)) {}

ScopedWatch& ScopedWatch::operator=(ScopedWatch&& other) noexcept {
  if (this == &other) return *this;
  // Ends the watch held so far; otherwise its id would be overwritten and its handler would stay
  // on the loop.
  reset();
  loop_ = std::move(other.loop_);
  id_ = std::exchange(other.id_, 0);
  return *this;
}

void ScopedWatch::reset() noexcept {
  // An expired reference means that the loop has ended and took the watch with it. On an empty
  // object the id is 0, which matches no watch.
  if (const auto loop = loop_.lock()) loop->unwatch(id_);
  loop_.reset();
  id_ = 0;
}

void EventLoop::run() {
  const DepthGuard guard(*state_, "run");
  for (;;) {
    if (state_->quitRequested) {
      state_->quitRequested = false;
      return;
    }
    // Ends when nothing more could happen. A watch or repeating timer whose handler is on the
    // stack does not count, so a nested run started there does not wait for its own caller.
    if (!HasWork()) return;
    Pass(nullptr, true);
  }
}

bool EventLoop::run_until(const std::function<bool()>& done, Clock::TimePoint deadline) {
  const DepthGuard guard(*state_, "run_until");
  for (;;) {
    // The condition comes before the clock, so one met during the last pass wins over a deadline
    // that has passed, and a timeout of 0 still tests it once.
    if (done()) return true;
    if (clock().Now() >= deadline) return false;
    Pass(&deadline, true);
  }
}

bool EventLoop::run_until(const std::function<bool()>& done, Clock::Duration timeout) {
  return run_until(done, SaturatingAdd(clock().Now(), timeout));
}

bool EventLoop::run_once() {
  const DepthGuard guard(*state_, "run_once");
  return Pass(nullptr, false);
}

std::optional<Clock::TimePoint> EventLoop::next_timer() const {
  if (state_->queue.empty()) return std::nullopt;
  return state_->queue.begin()->first;
}

std::vector<std::pair<int, unsigned>> EventLoop::idle_watches() const {
  std::vector<std::pair<int, unsigned>> idle;
  for (const auto& [id, entry] : state_->watches) {
    if (!entry->running) idle.emplace_back(entry->fd, entry->events);
  }
  return idle;
}

bool EventLoop::has_posted() const { return !state_->posted.empty(); }

// Returns the one set before, so that a caller can put it back.
ForeignLoop* EventLoop::SetForeignLoop(ForeignLoop* foreign) { return std::exchange(t_foreign, foreign); }

bool EventLoop::HasWork() const {
  if (!state_->posted.empty() || !state_->queue.empty()) return true;
  return HasIdleWatch();
}

bool EventLoop::HasIdleWatch() const {
  for (const auto& [id, entry] : state_->watches) {
    if (!entry->running) return true;
  }
  return false;
}

// One pass over everything that is ready. When nothing is and `mayWait` is
// set, it first waits for a descriptor up to the next timer or `limit`
// (without a limit, for ever); in virtual time it moves the clock there instead.
bool EventLoop::Pass(const Clock::TimePoint* limit, bool mayWait) {
  Clock& time = clock();
  ForeignLoop* const foreign = t_foreign;
  // What runs here is no part of a request that waits below.
  const OutsideRequest outside;
  bool ran = foreign != nullptr && foreign->ProcessPending();
  // The call stands left of the || so that it happens even when ran is already true; the same
  // holds for the two calls further down.
  ran = RunPosted() || ran;

  // Read after the posted calls, which may have taken time or added timers.
  const TimePoint now = time.Now();
  std::optional<TimePoint> wake;
  if (!state_->queue.empty()) wake = state_->queue.begin()->first;
  const bool timerDue = wake && *wake <= now;
  // The earlier of the two wins: with a timer due in 50 ms and a limit in 20 ms, the pass waits
  // 20.
  if (limit != nullptr && (!wake || *limit < *wake)) wake = *limit;

  int timeoutMs = 0;
  // Descriptors are polled in any case. Once something has run or is due the timeout stays 0, so
  // the caller can test its condition again without delay.
  if (mayWait && !ran && !timerDue && state_->posted.empty()) {
    if (!wake) timeoutMs = -1;
    else if (!time.IsVirtual()) timeoutMs = CeilMilliseconds(*wake - now);
    else if (state_->watchGrace > Duration::zero() && HasIdleWatch()) timeoutMs = CeilMilliseconds(state_->watchGrace);
    // Work for the foreign loop does not wake this poll, so the wait is capped: a wait of 500 ms
    // or an endless one becomes MaxWait, and the next pass asks the foreign loop again.
    if (foreign != nullptr && !time.IsVirtual()) {
      const int cap = CeilMilliseconds(foreign->MaxWait());
      if (timeoutMs < 0 || timeoutMs > cap) timeoutMs = cap;
    }
  }
  ran = PollWatches(timeoutMs) || ran;
  ran = FireDueTimers(time.Now()) || ran;

  // Moves the clock only when the whole pass found nothing to do. The timer itself fires in the
  // next pass, and run_until tests its condition in between.
  if (!ran && mayWait && wake && time.IsVirtual() && state_->posted.empty()) time.AdvanceTo(*wake);
  return ran;
}

bool EventLoop::RunPosted() {
  auto& posted = state_->posted;
  // Only the calls queued before this pass: one that posts itself runs once
  // per pass instead of starving the timers.
  size_t remaining = posted.size();
  bool ran = false;
  // A posted call may run a nested pass that drains the queue, so the count alone is not enough.
  while (remaining-- > 0 && !posted.empty()) {
    // Taken off the queue before the call, so a nested pass does not run it again.
    Callback fn = std::move(posted.front());
    posted.pop_front();
    ran = true;
    if (fn) fn();
  }
  return ran;
}

// Polls a snapshot of the idle watches. The two lists run in step, and ids rather than pointers
// are kept because handlers may remove watches before their turn comes.
bool EventLoop::PollWatches(int timeoutMs) {
  std::vector<pollfd> fds;
  std::vector<WatchId> ids;
  for (const auto& [id, entry] : state_->watches) {
    if (entry->running) continue;
    fds.push_back(pollfd{entry->fd, PollEvents(entry->events), 0});
    ids.push_back(id);
  }
  // With nothing to watch, poll only sleeps until the next timer or deadline.
  if (fds.empty() && timeoutMs <= 0) return false;

  const int count = ::poll(fds.data(), fds.size(), timeoutMs);
  if (count < 0) {
    // A signal counts as a pass in which no watch ran; the caller comes round again and works out
    // the remaining wait afresh.
    if (errno == EINTR) return false;
    RaisePlatformError(errDeviceIO, "runtime.EventLoop.run", std::string("poll failed: ") + std::strerror(errno));
  }
  if (count == 0) return false;

  bool ran = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    const auto found = state_->watches.find(ids[i]);
    if (found == state_->watches.end() || found->second->running) continue;  // removed or busy meanwhile
    const std::shared_ptr<Watch> entry = found->second;
    const unsigned ready = ReadyEvents(fds[i].revents, entry->events & (ioRead | ioWrite));
    entry->running = true;
    ran = true;
    // Clears the mark also when the handler throws, without which the watch would stay out of
    // every later poll. Declared after entry, it is destroyed while the watch still exists.
    struct Release {
      Watch& entry;
      ~Release() { entry.running = false; }
    } release{*entry};
    entry->fn(ready);
  }
  return ran;
}

bool EventLoop::FireDueTimers(Clock::TimePoint now) {
  // The due timers are fixed before any handler runs, so one that a handler adds or arms again
  // waits for the next pass and cannot hold this one up.
  std::vector<TimerId> due;
  for (const auto& [deadline, id] : state_->queue) {
    if (deadline > now) break;
    due.push_back(id);
  }

  bool ran = false;
  for (const TimerId id : due) {
    const auto found = state_->timers.find(id);
    if (found == state_->timers.end()) continue;  // cancelled by an earlier handler
    const std::shared_ptr<Timer> timer = found->second;
    // A nested wait in an earlier handler may have fired and re-armed it.
    if (!timer->queued || timer->deadline > now) continue;
    state_->Disarm(*timer);
    ran = true;

    if (!timer->repeating) {
      // Removed before the call, so a nested wait in the handler cannot fire it again; the
      // shared_ptr keeps the function alive.
      state_->timers.erase(found);
      timer->fn();
      continue;
    }

    struct Rearm {
      EventLoop& loop;
      Timer& timer;
      // Runs also when the handler throws, so the timer goes on repeating.
      ~Rearm() {
        timer.running = false;
        if (timer.cancelled) return;
        const TimePoint after = loop.clock().Now();
        TimePoint next = SaturatingAdd(timer.deadline, timer.interval);
        // Keeps the beat while the handler is quick and drops missed turns when it is not. With
        // deadline 100 and interval 10, a handler done at 103 is next due at 110; done at 135, it
        // is next due at 145, not four times in a row.
        if (next <= after) next = SaturatingAdd(after, timer.interval);
        loop.state_->Arm(timer, next);
      }
    } rearm{*this, *timer};
    timer->running = true;
    timer->fn();
  }
  return ran;
}

}  // namespace runtime
