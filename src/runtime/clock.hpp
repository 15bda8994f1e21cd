// The one door to time: a monotonic clock for timers and time-outs, and the
// local wall-clock time from which dates are made. Code reads time through a
// Clock (usually DefaultClock()), so a test can put a VirtualClock in its place
// and run an hour of timers in microseconds, or stand one second before
// midnight.
//
//   runtime::VirtualClock clock(runtime::WallTime::FromLocal(
//       std::chrono::local_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{23}));
//   runtime::ScopedDefaultClock useIt(clock);
//   clock.Advance(std::chrono::minutes{90});
#pragma once

#include <chrono>
#include <mutex>
#include <ratio>

namespace runtime {

// `t` + `d`, held at the clock's first or last moment where the sum would
// pass it: a time-out from a setting or a caller may be of any size, and one
// too long for the clock is in effect none.
template <class Clock, class Duration, class Rep, class Period>
constexpr std::chrono::time_point<Clock, Duration> SaturatingAdd(std::chrono::time_point<Clock, Duration> t,
                                                                 std::chrono::duration<Rep, Period> d) {
  using TimePoint = std::chrono::time_point<Clock, Duration>;
  using Step = std::chrono::duration<Rep, Period>;
  static_assert(std::ratio_greater_equal_v<Period, typename Duration::period>, "a step no finer than the clock's");
  const Duration since = t.time_since_epoch();
  if (d > Step::zero()) {
    const Duration room = since < Duration::zero() ? Duration::max() : Duration::max() - since;
    if (d >= std::chrono::duration_cast<Step>(room)) return TimePoint::max();
  } else if (d < Step::zero()) {
    const Duration room = since > Duration::zero() ? Duration::min() : Duration::min() - since;
    if (d <= std::chrono::duration_cast<Step>(room)) return TimePoint::min();
  }
  return t + std::chrono::duration_cast<Duration>(d);
}

// A moment of wall-clock time and the offset of local time from UTC at that
// moment (local time = Utc + UtcOffset).
struct WallTime {
  using Duration = std::chrono::system_clock::duration;

  std::chrono::system_clock::time_point Utc{};
  std::chrono::seconds UtcOffset{0};

  // The local time as a calendar-free count since 1970-01-01 00:00 local;
  // std::chrono::floor<days> of it gives the local date.
  std::chrono::local_time<Duration> Local() const;

  static WallTime FromLocal(std::chrono::local_time<Duration> local,
                            std::chrono::seconds utcOffset = std::chrono::seconds{0});

  bool operator==(const WallTime&) const = default;
};

class Clock {
public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time: never goes back, unaffected by changes of the wall clock.
  virtual TimePoint Now() const = 0;
  virtual WallTime WallNow() const = 0;

  // A virtual clock moves only when told to; the event loop then moves it to
  // the next timer instead of sleeping.
  virtual bool IsVirtual() const { return false; }
  // Lets time pass up to `t` (never backwards); a real clock cannot and
  // ignores it.
  virtual void AdvanceTo(TimePoint t) { (void)t; }
};

class RealClock final : public Clock {
public:
  TimePoint Now() const override;
  // The UTC offset comes from the system's time zone (TZ) at that moment.
  WallTime WallNow() const override;
};

// Time that moves only by Advance, AdvanceTo or Set. Monotonic time starts at
// TimePoint{}; the wall clock at `start` (by default 2024-01-01 00:00:00 local,
// UTC offset 0). Safe to read from several threads.
class VirtualClock final : public Clock {
public:
  explicit VirtualClock(WallTime start = DefaultStart());

  TimePoint Now() const override;
  WallTime WallNow() const override;
  bool IsVirtual() const override { return true; }
  void AdvanceTo(TimePoint t) override;

  // Moves both clocks forward by `d`; a negative `d` raises error 5.
  void Advance(Duration d);
  // Puts the wall clock (and its UTC offset) at `wall`, as a user setting the
  // system time would; monotonic time does not move.
  void Set(WallTime wall);

  static WallTime DefaultStart();

private:
  mutable std::mutex mutex_;
  TimePoint now_{};
  WallTime wall_;
};

// The process's clock: a RealClock unless a test put another in its place.
Clock& DefaultClock();
// `clock` must outlive its use; nullptr restores the real clock.
void SetDefaultClock(Clock* clock);

// Makes `clock` the default clock for the guard's lifetime.
class ScopedDefaultClock {
public:
  explicit ScopedDefaultClock(Clock& clock);
  ~ScopedDefaultClock();
  ScopedDefaultClock(const ScopedDefaultClock&) = delete;
  ScopedDefaultClock& operator=(const ScopedDefaultClock&) = delete;

private:
  Clock* previous_;
};

}  // namespace runtime
