/*
 * Implements the real and the virtual clock and the process-wide choice between them, an atomic
 * pointer that owns nothing and whose null means the real clock. VirtualClock guards its monotonic
 * and wall times with one mutex and advances them together; Set alone moves the wall time by
 * itself.
 */
#include "runtime/clock.hpp"

#include <atomic>
#include <ctime>

#include "runtime/com_error.hpp"

namespace runtime {

namespace {

std::atomic<Clock*> g_defaultClock{nullptr};

}  // namespace

std::chrono::local_time<WallTime::Duration> WallTime::Local() const {
  return std::chrono::local_time<Duration>{(Utc + UtcOffset).time_since_epoch()};
}

WallTime WallTime::FromLocal(std::chrono::local_time<Duration> local, std::chrono::seconds utcOffset) {
  // Takes the offset off again: 10:00 local with an offset of 3600 s is 09:00 UTC.
  return WallTime{std::chrono::system_clock::time_point{local.time_since_epoch()} - utcOffset, utcOffset};
}

Clock::TimePoint RealClock::Now() const { return std::chrono::steady_clock::now(); }

WallTime RealClock::WallNow() const {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The moment is still right without a local time; just the offset falls back to 0.
  if (localtime_r(&seconds, &local) == nullptr) return WallTime{now, std::chrono::seconds{0}};
  return WallTime{now, std::chrono::seconds{local.tm_gmtoff}};
}

VirtualClock::VirtualClock(WallTime start) : wall_(start) {}

WallTime VirtualClock::DefaultStart() {
  using namespace std::chrono;
  return WallTime::FromLocal(local_days{year{2024} / January / 1});
}

Clock::TimePoint VirtualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

WallTime VirtualClock::WallNow() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void VirtualClock::AdvanceTo(TimePoint t) {
  std::lock_guard lock(mutex_);
  if (t <= now_) return;
  // The wall time goes first, as the step is measured from the old now_: from 10 s to a t of 25 s,
  // both move 15 s.
  wall_.Utc = SaturatingAdd(wall_.Utc, t - now_);
  now_ = t;
}

void VirtualClock::Advance(Duration d) {
  if (d < Duration::zero()) {
    RaisePlatformError(errInvalidProcedureCall, "runtime.VirtualClock.Advance",
                       "A clock cannot go back in time");
  }
  std::lock_guard lock(mutex_);
  now_ = SaturatingAdd(now_, d);
  wall_.Utc = SaturatingAdd(wall_.Utc, d);
}

void VirtualClock::Set(WallTime wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

Clock& DefaultClock() {
  static RealClock realClock;
  Clock* clock = g_defaultClock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : realClock;
}

void SetDefaultClock(Clock* clock) { g_defaultClock.store(clock, std::memory_order_release); }

// The exchange remembers the clock it replaces, so nested guards unwind correctly when destroyed
// in reverse order.
ScopedDefaultClock::ScopedDefaultClock(Clock& clock)
    : previous_(g_defaultClock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedDefaultClock::~ScopedDefaultClock() { g_defaultClock.store(previous_, std::memory_order_release); }

}  // namespace runtime
