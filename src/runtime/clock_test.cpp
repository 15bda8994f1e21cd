/*
 * Tests a clock that is moved by hand, the real clock, the replaceable default clock, and an
 * addition that stops at the ends of a clock's range. The virtual clock tests take the monotonic
 * and the wall time before a change and compare both after it, because some changes move both and
 * others only one. The zone and default clock tests change state of the whole process, so they do
 * it through scoped objects that undo the change at the end of a block.
 */
#include "runtime/clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "runtime/com_error.hpp"

namespace runtime {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The local date and time of a wall time, as a date type would read it.
struct LocalFields {
  year_month_day date;
  hh_mm_ss<seconds> time;
};

// Flooring to the day keeps the time of day from going negative before 1970: one second before the
// epoch gives 31 December 1969 and 23:59:59.
LocalFields Fields(const WallTime& wall) {
  const auto local = floor<seconds>(wall.Local());
  const auto day = floor<days>(local);
  return {year_month_day{day}, hh_mm_ss<seconds>{local - day}};
}

TEST(VirtualClock, AdvanceMovesMonotonicAndWallTimeTogether) {
  // Two seconds before midnight, so an advance of three has to carry into the date.
  VirtualClock clock(WallTime::FromLocal(local_days{2024y / March / 1} + 23h + 59min + 58s, 3600s));
  const auto start = clock.Now();

  clock.Advance(3s);

  EXPECT_EQ(clock.Now() - start, 3s);
  const LocalFields after = Fields(clock.WallNow());
  EXPECT_EQ(after.date, 2024y / March / 2);
  EXPECT_EQ(after.time.hours(), 0h);
  EXPECT_EQ(after.time.seconds(), 1s);
  EXPECT_EQ(clock.WallNow().UtcOffset, 3600s);
  // 00:00:01 local at +01:00 is 23:00:01 UTC the day before.
  EXPECT_EQ(clock.WallNow().Utc, sys_days{2024y / March / 1} + 23h + 1s);
}

TEST(VirtualClock, SetMovesTheWallClockOnly) {
  VirtualClock clock;
  EXPECT_EQ(Fields(clock.WallNow()).date, 2024y / January / 1);
  const auto before = clock.Now();

  // Earlier than the starting date, so the wall clock may be set back while the monotonic time
  // stands still.
  const WallTime summer = WallTime::FromLocal(local_days{2023y / July / 14} + 12h, 7200s);
  clock.Set(summer);

  EXPECT_EQ(clock.Now(), before);
  EXPECT_EQ(clock.WallNow(), summer);
  EXPECT_EQ(Fields(clock.WallNow()).time.hours(), 12h);
}

TEST(VirtualClock, NeverGoesBack) {
  VirtualClock clock;
  clock.Advance(10s);
  const auto now = clock.Now();
  const auto wall = clock.WallNow();

  // A target in the past is ignored without an error, unlike the negative advance below, which
  // raises error 5.
  clock.AdvanceTo(now - 5s);
  EXPECT_EQ(clock.Now(), now);
  EXPECT_EQ(clock.WallNow(), wall);

  try {
    clock.Advance(-1ms);
    FAIL() << "a negative advance was accepted";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errInvalidProcedureCall);
  }
  EXPECT_EQ(clock.Now(), now);

  clock.AdvanceTo(now + 250ms);
  EXPECT_EQ(clock.Now(), now + 250ms);
  EXPECT_EQ(clock.WallNow().Utc, wall.Utc + 250ms);
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied before setenv, since changing the environment may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  // Empty when TZ was not set at all, which is restored by unsetenv and not by an empty value.
  std::optional<std::string> previous_;
};

TEST(RealClock, WallTimeCarriesTheZonesOffset) {
  const RealClock clock;
  {
    const ScopedTimeZone zone("UTC0");
    EXPECT_EQ(clock.WallNow().UtcOffset, 0s);
  }
  {
    // A POSIX zone string gives what is added to local time to reach UTC, hence the minus for a
    // zone ahead of it.
    const ScopedTimeZone zone("XST-5:30");  // five and a half hours east of UTC
    const WallTime wall = clock.WallNow();
    EXPECT_EQ(wall.UtcOffset, 5h + 30min);
    EXPECT_EQ(wall.Local().time_since_epoch(), (wall.Utc + 5h + 30min).time_since_epoch());
  }
  const auto first = clock.Now();
  // Two reads may fall on the same tick, so equal times pass.
  EXPECT_LE(first, clock.Now());
}

TEST(DefaultClock, ScopedReplacementComesBack) {
  Clock& real = DefaultClock();
  EXPECT_FALSE(real.IsVirtual());
  VirtualClock outer;
  VirtualClock inner;
  {
    const ScopedDefaultClock useOuter(outer);
    EXPECT_EQ(&DefaultClock(), &outer);
    {
      const ScopedDefaultClock useInner(inner);
      EXPECT_EQ(&DefaultClock(), &inner);
    }
    EXPECT_EQ(&DefaultClock(), &outer);
  }
  EXPECT_EQ(&DefaultClock(), &real);
}

TEST(SaturatingAdd, AnAddendTooLargeForTheClockStopsAtItsEnds) {
  using Point = steady_clock::time_point;
  const Point start{1000s};
  // Here the addend fits the clock and only the sum runs over; 9300000000 s, at 9.3e18 ns, is
  // already beyond a signed 64-bit count before anything is added.
  const Point late = Point::max() - 1s;
  const struct {
    Point from;
    milliseconds add;
    Point sum;
  } cases[] = {
      {start, 0ms, start},
      {start, 1800s, start + 1800s},
      {start, -5s, start - 5s},
      // Seconds past what nanoseconds hold: a setting of 9300000000 s.
      {start, 9'300'000'000s, Point::max()},
      {start, milliseconds::max(), Point::max()},
      {start, milliseconds::min(), Point::min()},
      {late, 2s, Point::max()},
      {Point{-1000s}, milliseconds::max(), Point::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SaturatingAdd(c.from, c.add), c.sum) << c.from.time_since_epoch().count() << " + " << c.add.count();
  }
  // Coarser units and another clock must stop at the end in the same way.
  EXPECT_EQ(SaturatingAdd(start, seconds::max()), Point::max());
  EXPECT_EQ(SaturatingAdd(system_clock::time_point{}, hours::max()), system_clock::time_point::max());
}

}  // namespace
}  // namespace runtime
