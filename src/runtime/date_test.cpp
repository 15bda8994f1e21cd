/*
 * Checks calendar arithmetic on serials, which are doubles that count days from 30 December 1899
 * and hold the time of day in the fraction. Many cases build a Date, run one function on it and
 * compare the string that Text makes of the result, so a wrong day and a wrong second both show.
 * Calls that must fail go through ErrorOf, whose result is compared with the expected error code.
 * The tests share no state and can run in any order.
 */
#include "runtime/date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime {
namespace {

using testing::ErrorOf;

// "yyyy-mm-dd hh:nn:ss" of the fields as the platform reads them.
std::string Text(Date d) {
  const DateParts p = SplitDate(d);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return buffer;
}

using testing::At;

TEST(Date, TheZeroDateIsSaturday30December1899AtMidnight) {
  const Date zero;
  EXPECT_EQ(zero.Serial(), 0.0);
  EXPECT_EQ(Text(zero), "1899-12-30 00:00:00");
  EXPECT_EQ(Weekday(zero), vbSaturday);
  EXPECT_EQ(DateSerial(1899, 12, 30), zero);
}

// Months and days outside their usual range count on from the start of the year and month given.
// Month 25 of 2004 lies 24 months past January 2004, so it is January 2006, and day 366 of
// December 2004 lies 365 days past the 1st, so it is 1 December 2005.
TEST(Date, DateSerialCarriesMonthsAndDaysIntoNeighbours) {
  const struct {
    int32_t y, m, d;
    const char* expected;
  } cases[] = {
      {2004, 1, 5, "2004-01-05 00:00:00"},
      {2004, 13, 1, "2005-01-01 00:00:00"},
      {2004, 3, 0, "2004-02-29 00:00:00"},   // day 0: last day of the month before
      {2005, 3, 0, "2005-02-28 00:00:00"},
      {2004, 1, 32, "2004-02-01 00:00:00"},
      {2004, 0, 1, "2003-12-01 00:00:00"},
      {2004, -1, 1, "2003-11-01 00:00:00"},
      {2004, 1, -1, "2003-12-30 00:00:00"},
      {2004, 25, 1, "2006-01-01 00:00:00"},
      {2004, 12, 366, "2005-12-01 00:00:00"},
      {1900, 2, 29, "1900-03-01 00:00:00"},  // 1900 was no leap year
      {2000, 2, 29, "2000-02-29 00:00:00"},
      {99, 1, 1, "1999-01-01 00:00:00"},     // two-digit years
      {30, 1, 1, "1930-01-01 00:00:00"},
      {29, 1, 1, "2029-01-01 00:00:00"},
      {4, 12, 31, "2004-12-31 00:00:00"},
      {1899, 12, 29, "1899-12-29 00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(DateSerial(c.y, c.m, c.d)), c.expected) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_EQ(DateSerial(2004, 1, 5).Serial(), 37991.0);
  EXPECT_EQ(DateSerial(100, 1, 1).Serial(), -657434.0);
  EXPECT_EQ(DateSerial(9999, 12, 31).Serial(), 2958465.0);
}

// The range has to be checked after the carry, not argument by argument: month 13 of 9999 and day
// 0 of January 100 are ordinary arguments whose result falls just outside.
TEST(Date, DateSerialOutsideTheDateRangeRaises5) {
  EXPECT_EQ(ErrorOf([] { DateSerial(10000, 1, 1); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateSerial(9999, 13, 1); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateSerial(100, 1, 0); }), errInvalidProcedureCall);
  // Sums of such arguments do not fit in 32 bits and must not wrap round to a plausible date.
  EXPECT_EQ(ErrorOf([] { DateSerial(2004, INT32_MAX, INT32_MAX); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateSerial(INT32_MIN, INT32_MIN, INT32_MIN); }), errInvalidProcedureCall);
}

// A negative total steps back whole days first and then counts the time forward from midnight.
// Minus one hour is 23:00 on 29 December, which is day -1, so its serial is -1 - 23/24 or about
// -1.958, not -1/24.
TEST(Date, TimeSerialCarriesPastMidnightBothWays) {
  const struct {
    int32_t h, n, s;
    const char* expected;
    double serial;
  } cases[] = {
      {7, 8, 9, "1899-12-30 07:08:09", 25689.0 / 86400},
      {25, 0, 0, "1899-12-31 01:00:00", 1 + 1.0 / 24},
      {23, 59, 60, "1899-12-31 00:00:00", 1.0},
      {0, 0, 86400, "1899-12-31 00:00:00", 1.0},
      {-1, 0, 0, "1899-12-29 23:00:00", -1 - 23.0 / 24},  // the fraction counts forward
      {0, -1, 0, "1899-12-29 23:59:00", -1 - 1439.0 / 1440},
      {-24, 0, 0, "1899-12-29 00:00:00", -1.0},
      {-30, 0, 0, "1899-12-28 18:00:00", -2 - 0.75},
      {12, -30, 0, "1899-12-30 11:30:00", 11.5 / 24},
  };
  for (const auto& c : cases) {
    const Date t = TimeSerial(c.h, c.n, c.s);
    EXPECT_EQ(Text(t), c.expected) << c.h << ":" << c.n << ":" << c.s;
    EXPECT_NEAR(t.Serial(), c.serial, 1e-9) << c.h << ":" << c.n << ":" << c.s;
  }
  EXPECT_EQ(ErrorOf([] { TimeSerial(INT32_MAX, INT32_MAX, INT32_MAX); }), errInvalidProcedureCall);
}

// Below zero the whole part names the day and the size of the fraction gives the time after that
// day's midnight, so -0.5 and 0.5 are the same noon.
TEST(Date, NegativeSerialsHoldTheirTimeForwardInAbsoluteValue) {
  EXPECT_EQ(Text(Date(-1.25)), "1899-12-29 06:00:00");
  EXPECT_EQ(Text(Date(-0.5)), "1899-12-30 12:00:00");
  EXPECT_EQ(Text(Date(-2.75)), "1899-12-28 18:00:00");
  // Adding to the raw serial would go wrong here: -1.25 + 0.75 is -0.5, noon on the 30th, while 18
  // hours after 06:00 on the 29th is midnight. The sum has to be made on a continuous time line
  // and then converted back.
  EXPECT_EQ(Text(DateAdd("h", 18, Date(-1.25))), "1899-12-30 00:00:00");
  EXPECT_EQ(Text(DateAdd("h", 1, Date(-1.25))), "1899-12-29 07:00:00");
  EXPECT_EQ(Text(DateAdd("h", -7, Date(0.25))), "1899-12-29 23:00:00");
}

// 25689 seconds after midnight is 07:08:09, and half a second rounds up. Rounding has to come
// before the split into fields, so that 23:59:59.6 becomes midnight of the next day and not a 60th
// second.
TEST(Date, FieldsRoundToTheNearestWholeSecond) {
  const double day = DateSerial(2004, 1, 5).Serial();
  EXPECT_EQ(Text(Date(day + 25688.9999 / 86400)), "2004-01-05 07:08:09");
  EXPECT_EQ(Text(Date(day + 25689.4 / 86400)), "2004-01-05 07:08:09");
  EXPECT_EQ(Text(Date(day + 25689.5 / 86400)), "2004-01-05 07:08:10");
  EXPECT_EQ(Text(Date(day + 86399.6 / 86400)), "2004-01-06 00:00:00");  // into the next day
  EXPECT_EQ(Text(Date(std::nextafter(day + 1, 0.0))), "2004-01-06 00:00:00");
  EXPECT_EQ(Text(Date(-1 - 86399.7 / 86400)), "1899-12-30 00:00:00");
  // The functions for single fields must round as the full split does, or Day and Second could
  // disagree about one value.
  EXPECT_EQ(Second(Date(day + 25688.9999 / 86400)), 9);
  EXPECT_EQ(Day(Date(day + 86399.6 / 86400)), 6);
}

// Both limits are exclusive. -657434.9999 is still late on 1 January 100, because the fraction
// counts forward, and -657435 is the first whole day outside.
TEST(Date, FieldsOfAValueOutsideTheDateRangeRaise6) {
  EXPECT_EQ(ErrorOf([] { Year(Date(1e10)); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { Year(Date(-1e10)); }), errOverflow);
  // NaN compares false with both limits, so a test for "below or above" alone would let it pass.
  EXPECT_EQ(ErrorOf([] { Month(Date(std::numeric_limits<double>::quiet_NaN())); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { Hour(Date(std::numeric_limits<double>::infinity())); }), errOverflow);
  EXPECT_TRUE(IsDateInRange(2958465.9999));
  EXPECT_FALSE(IsDateInRange(2958466.0));
  EXPECT_TRUE(IsDateInRange(-657434.9999));
  EXPECT_FALSE(IsDateInRange(-657435.0));
}

TEST(Date, FieldFunctionsReadEachField) {
  // Six different numbers, so a function that reads the wrong field cannot pass.
  const Date d = At(2004, 2, 29, 13, 5, 9);
  EXPECT_EQ(Year(d), 2004);
  EXPECT_EQ(Month(d), 2);
  EXPECT_EQ(Day(d), 29);
  EXPECT_EQ(Hour(d), 13);
  EXPECT_EQ(Minute(d), 5);
  EXPECT_EQ(Second(d), 9);
}

// Month steps move the month first and then cut the day to that month's length: 30 November 2004
// plus a quarter is 28 February 2005. The intervals d, y and w each add single days, ww adds
// seven, and upper or lower case makes no difference.
TEST(Date, DateAddClampsMonthsToTheMonthsEndAndKeepsTheTime) {
  const struct {
    const char* interval;
    int32_t number;
    Date from;
    const char* expected;
  } cases[] = {
      {"m", 1, At(2004, 1, 31), "2004-02-29 00:00:00"},
      {"m", 1, At(2005, 1, 31), "2005-02-28 00:00:00"},
      {"m", -1, At(2004, 3, 31), "2004-02-29 00:00:00"},
      {"m", 1, At(2004, 1, 31, 13, 5, 9), "2004-02-29 13:05:09"},
      {"M", 12, At(2004, 1, 15), "2005-01-15 00:00:00"},
      {"m", -13, At(2004, 1, 15), "2002-12-15 00:00:00"},
      {"yyyy", 1, At(2004, 2, 29), "2005-02-28 00:00:00"},
      {"yyyy", -4, At(2004, 2, 29), "2000-02-29 00:00:00"},
      {"q", 1, At(2004, 11, 30), "2005-02-28 00:00:00"},
      {"d", 1, At(2004, 12, 31, 23), "2005-01-01 23:00:00"},
      {"y", -1, At(2005, 1, 1), "2004-12-31 00:00:00"},
      {"w", 1, At(2004, 1, 5), "2004-01-06 00:00:00"},
      {"ww", 2, At(2004, 12, 25), "2005-01-08 00:00:00"},
      {"h", 2, At(2004, 12, 31, 23), "2005-01-01 01:00:00"},
      {"n", -1, At(2005, 1, 1), "2004-12-31 23:59:00"},
      {"s", 86400, At(2004, 1, 5, 7, 8, 9), "2004-01-06 07:08:09"},
      {"S", -1, At(2004, 1, 1), "2003-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(DateAdd(c.interval, c.number, c.from)), c.expected) << c.interval << " " << c.number;
  }
}

// A bad interval and a result out of range raise the same error. 9000 years after 1899 is 10899,
// and day 3000000 lies past the last serial, 2958465.
TEST(Date, DateAddRaises5ForAnUnknownIntervalOrALeavingResult) {
  EXPECT_EQ(ErrorOf([] { DateAdd("x", 1, Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateAdd("", 1, Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateAdd("yyyy", 9000, Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateAdd("m", INT32_MIN, Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateAdd("d", 3000000, Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateAdd("d", 1, Date(1e300)); }), errInvalidProcedureCall);
}

// Most intervals count the boundaries crossed, not the time elapsed: 10:00:59 to 10:01:00 is one
// minute. The interval w counts full weeks, cut towards zero, so 13 days give 1 or -1. The
// interval ww counts how often a week begins on the way, which makes its result depend on
// firstDay.
TEST(Date, DateDiffCountsIntervalBoundaries) {
  const struct {
    const char* interval;
    Date from;
    Date to;
    int64_t expected;
    int32_t firstDay = vbSunday;
  } cases[] = {
      {"d", At(2004, 1, 1, 23, 59), At(2004, 1, 2, 0, 1), 1},
      {"d", At(2004, 1, 2), At(2004, 1, 1, 23, 59), -1},
      {"y", At(2004, 1, 1), At(2005, 1, 1), 366},
      {"s", At(2004, 1, 1, 23, 59), At(2004, 1, 2, 0, 1), 120},
      {"s", At(2004, 1, 1), At(2004, 1, 1), 0},
      {"n", At(2004, 1, 1, 10, 0, 59), At(2004, 1, 1, 10, 1, 0), 1},
      {"h", At(2004, 1, 1, 10, 59, 59), At(2004, 1, 1, 11, 0, 0), 1},
      {"h", Date(-1.25), Date(0.25), 24},  // 29 Dec 06:00 to 30 Dec 06:00
      {"m", At(2004, 1, 31), At(2004, 2, 1), 1},
      {"m", At(2004, 3, 1), At(2003, 12, 31), -3},
      {"q", At(2004, 3, 31), At(2004, 4, 1), 1},
      {"yyyy", At(2004, 12, 31), At(2005, 1, 1), 1},
      {"w", At(2004, 1, 1), At(2004, 1, 14), 1},
      {"w", At(2004, 1, 14), At(2004, 1, 1), -1},
      {"ww", At(2004, 1, 3), At(2004, 1, 4), 1},  // Saturday to Sunday
      {"ww", At(2004, 1, 3), At(2004, 1, 4), 0, vbMonday},
      {"ww", At(2004, 1, 4), At(2004, 1, 5), 1, vbMonday},
      {"ww", At(2004, 1, 4), At(2004, 1, 5), 0, vbUseSystemDayOfWeek},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateDiff(c.interval, c.from, c.to, c.firstDay), c.expected)
        << c.interval << " " << Text(c.from) << " -> " << Text(c.to);
  }
  EXPECT_EQ(ErrorOf([] { DateDiff("x", Date(), Date()); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([] { DateDiff("d", Date(), Date(), 8); }), errInvalidProcedureCall);
}

// The first day of the week gives 1 and the day before it gives 7. With Tuesday first, a Monday is
// the 7th day; with Saturday first it is the 3rd.
TEST(Date, WeekdayCountsFromTheFirstDayOfTheWeek) {
  const Date monday = At(2004, 1, 5, 23, 59, 59);
  const struct {
    Date date;
    int32_t firstDay;
    int32_t expected;
  } cases[] = {
      {monday, vbSunday, 2},
      {monday, vbUseSystemDayOfWeek, 2},
      {monday, vbMonday, 1},
      {monday, vbTuesday, 7},
      {monday, vbSaturday, 3},
      {At(2004, 1, 4), vbSunday, 1},
      {Date(-1.0), vbSunday, 6},  // Friday 29 December 1899
      {At(100, 1, 1), vbSunday, 6},
      {Date(DateSerial(2004, 1, 5).Serial() + 86399.7 / 86400), vbSunday, 3},  // rounds into Tuesday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Weekday(c.date, c.firstDay), c.expected) << Text(c.date) << " first " << c.firstDay;
  }
  EXPECT_EQ(ErrorOf([&] { Weekday(monday, 8); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { Weekday(monday, -1); }), errInvalidProcedureCall);
}

TEST(Date, NowTodayAndTimeReadTheLocalTimeOfAMoment) {
  // mktime() turns local fields into a moment, so the expected text does not depend on the time
  // zone of the machine. tm_year counts from 1900, tm_mon from 0, and -1 in tm_isdst leaves it to
  // the library whether summer time applies.
  std::tm local{};
  local.tm_year = 2004 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const int64_t moment = std::mktime(&local);
  EXPECT_EQ(Text(Now(moment)), "2004-01-05 07:08:09");
  EXPECT_EQ(Now(moment), At(2004, 1, 5, 7, 8, 9));
  EXPECT_EQ(Today(moment), DateSerial(2004, 1, 5));
  EXPECT_EQ(TimeOfDay(moment), TimeSerial(7, 8, 9));
  EXPECT_EQ(DateDiff("s", Now(moment), Now(moment + 3600)), 3600);
}

}  // namespace
}  // namespace runtime
