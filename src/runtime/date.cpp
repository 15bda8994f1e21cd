/*
 * Converts between serial dates and calendar fields and does date arithmetic on them. Serials
 * before the zero date do not run evenly with time, so adding days or shorter units goes through
 * Linear and FromLinear, while adding months goes through calendar fields. SplitDate rounds to the
 * whole second and feeds the field readers, Weekday and DateDiff, so that they agree on which day
 * a moment falls. Results are checked against the serial day limits before they are encoded.
 */
#include "runtime/date.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "runtime/ascii.hpp"
#include "runtime/civil_date.hpp"
#include "runtime/com_error.hpp"

namespace runtime {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 1 January 100 and 31 December 9999 as serial days.
constexpr int64_t kFirstSerialDay = -657434;
constexpr int64_t kLastSerialDay = 2958465;

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  // Built-in division rounds toward zero, which would put moments just before the zero date on day
  // 0. Here -3600 / 86400 gives -1, the day before.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0 to b - 1, also for negative a: FloorMod(-1, 12) is 11.
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Subtracting this offset turns a day number of DaysFromCivil into a serial day, and adding it
// turns one back.
constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

constexpr int64_t SerialDayOf(int64_t y, int64_t m, int64_t d) { return DaysFromCivil(y, m, d) - kEpochDays; }

Civil CivilOfSerialDay(int64_t serialDay) { return CivilFromDays(serialDay + kEpochDays); }

int32_t DaysInMonth(int64_t year, int32_t month) {
  const int64_t first = SerialDayOf(year, month, 1);
  // December has to step to January of the next year. The length is the distance between two month
  // starts, so leap years need no case here.
  const int64_t next = month == 12 ? SerialDayOf(year + 1, 1, 1) : SerialDayOf(year, month + 1, 1);
  return static_cast<int32_t>(next - first);
}

[[noreturn]] void RaiseOutOfRange(const char* member) {
  RaisePlatformError(errInvalidProcedureCall, member);
}

// The serial value of a day and a fraction of a day in [0, 1).
double Encode(int64_t serialDay, double fraction) {
  const double day = static_cast<double>(serialDay);
  // Before the zero date the time is subtracted, so that it grows in absolute value: day -1 at
  // 06:00 is -1 - 0.25 = -1.25.
  return serialDay >= 0 ? day + fraction : day - fraction;
}

// A serial value as a point on a continuous time line, in days from the zero
// date; negative serials hold their time forward in absolute value.
double Linear(double serial) {
  const double whole = std::trunc(serial);
  // For -1.25 this gives -1 + 0.25 = -0.75, a quarter day after the start of day -1, so durations
  // can simply be added.
  return whole + std::fabs(serial - whole);
}

Date FromLinear(double linear, const char* member) {
  // Rounding down, not toward zero, undoes Linear: -0.75 gives day -1 and fraction 0.25, encoded
  // as -1.25.
  const double whole = std::floor(linear);
  // The finite test is needed because NaN would pass both comparisons and then reach the integer
  // cast.
  if (!std::isfinite(whole) || whole < kFirstSerialDay || whole > kLastSerialDay) RaiseOutOfRange(member);
  return Date(Encode(static_cast<int64_t>(whole), linear - whole));
}

Date FromSerialDay(int64_t serialDay, double fraction, const char* member) {
  if (serialDay < kFirstSerialDay || serialDay > kLastSerialDay) RaiseOutOfRange(member);
  return Date(Encode(serialDay, fraction));
}

// Whole seconds from the zero date on the time line, rounded as fields are read.
int64_t RoundedSeconds(Date date) {
  const DateParts p = SplitDate(date);
  // The last valid day comes to about 2.6e11 seconds, so the sum needs 64 bits. The result is
  // continuous across zero: -1.25 gives -86400 + 21600 = -64800.
  return int64_t{p.SerialDay} * kSecondsPerDay + p.Hour * 3600 + p.Minute * 60 + p.Second;
}

void CheckFirstDayOfWeek(int32_t firstDayOfWeek, const char* member) {
  if (firstDayOfWeek < vbUseSystemDayOfWeek || firstDayOfWeek > vbSaturday) {
    RaisePlatformError(errInvalidProcedureCall, member);
  }
}

int32_t EffectiveFirstDay(int32_t firstDayOfWeek) {
  return firstDayOfWeek == vbUseSystemDayOfWeek ? vbSunday : firstDayOfWeek;
}

Date AddMonths(Date date, int64_t months) {
  const double whole = std::trunc(date.Serial());
  // This must precede the cast to an integer below, which is undefined for NaN or a huge value.
  if (!IsDateInRange(date.Serial())) RaiseOutOfRange("DateAdd");
  const double fraction = std::fabs(date.Serial() - whole);
  const Civil c = CivilOfSerialDay(static_cast<int64_t>(whole));
  // Months are counted from January of year 0, so a carry over years is plain addition. For 31
  // January 2004 plus one month the index is 24049, which splits into year 2004 and month 2, and
  // the day is cut from 31 to 29.
  const int64_t monthIndex = c.year * 12 + (c.month - 1) + months;
  const int64_t year = FloorDiv(monthIndex, 12);
  if (year < 100 || year > 9999) RaiseOutOfRange("DateAdd");
  const auto month = static_cast<int32_t>(FloorMod(monthIndex, 12) + 1);
  const int32_t day = std::min(c.day, DaysInMonth(year, month));
  return FromSerialDay(SerialDayOf(year, month, day), fraction, "DateAdd");
}

Date AddSeconds(Date date, double seconds) {
  if (!IsDateInRange(date.Serial())) RaiseOutOfRange("DateAdd");
  // Adding 12 hours to -1.25 gives -0.75 + 0.5 = -0.25, encoded as -1.75, which is 18:00 on the
  // same day. Adding to the raw serial would give -0.75 and land on the zero date.
  return FromLinear(Linear(date.Serial()) + seconds / kSecondsPerDay, "DateAdd");
}

// A local calendar day with the seconds since its midnight, 0 to 86399.
struct LocalClock {
  int64_t serialDay;
  int64_t seconds;
};

LocalClock LocalMoment(int64_t unixSeconds, const char* member) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // The conversion uses the process's local time zone and gives null when the year does not fit.
  if (localtime_r(&t, &local) == nullptr) RaiseOutOfRange(member);
  // The C library counts years from 1900 and months from 0.
  const int64_t serialDay = SerialDayOf(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday);
  if (serialDay < kFirstSerialDay || serialDay > kLastSerialDay) RaiseOutOfRange(member);
  // A leap second reads as the last second of its minute.
  return {serialDay, int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59)};
}

}  // namespace

bool IsDateInRange(double serial) noexcept {
  // The bounds are open and one day outside the limits, so that times on the first and last day
  // count as valid, for example -657434.75 and 2958465.75.
  return std::isfinite(serial) && serial > static_cast<double>(kFirstSerialDay - 1) &&
         serial < static_cast<double>(kLastSerialDay + 1);
}

DateParts SplitDate(Date date) {
  const double serial = date.Serial();
  if (!IsDateInRange(serial)) RaisePlatformError(errOverflow);
  const double whole = std::trunc(serial);
  auto serialDay = static_cast<int64_t>(whole);
  int64_t seconds = std::llround(std::fabs(serial - whole) * kSecondsPerDay);
  // A time in the last half second rounds to 86400 and must become midnight of the next day.
  // Without the carry the hour would read 24.
  if (seconds >= kSecondsPerDay) {
    ++serialDay;
    seconds -= kSecondsPerDay;
  }
  const Civil c = CivilOfSerialDay(serialDay);
  DateParts parts;
  parts.Year = static_cast<int32_t>(c.year);
  parts.Month = c.month;
  parts.Day = c.day;
  parts.Hour = static_cast<int32_t>(seconds / 3600);
  parts.Minute = static_cast<int32_t>(seconds / 60 % 60);
  parts.Second = static_cast<int32_t>(seconds % 60);
  parts.SerialDay = static_cast<int32_t>(serialDay);
  return parts;
}

Date DateSerial(int32_t year, int32_t month, int32_t day) {
  int64_t fullYear = year;
  // The short year is expanded before the month carry, so year 99 with month 13 becomes January
  // 2000.
  if (fullYear >= 0 && fullYear <= 29) fullYear += 2000;
  if (fullYear >= 30 && fullYear <= 99) fullYear += 1900;
  const int64_t monthIndex = int64_t{month} - 1;
  // Month 0 has index -1, which gives a carry of -1 and month 12: December of the year before.
  fullYear += FloorDiv(monthIndex, 12);
  // This bound is looser than the valid range because the day can still bring the date back: year
  // 9999, month 13, day 0 starts from 1 January 10000 and ends on 31 December 9999. FromSerialDay
  // makes the final check.
  if (fullYear < 0 || fullYear > 10000) RaiseOutOfRange("DateSerial");
  const int64_t serialDay = SerialDayOf(fullYear, FloorMod(monthIndex, 12) + 1, 1) + (int64_t{day} - 1);
  return FromSerialDay(serialDay, 0.0, "DateSerial");
}

Date TimeSerial(int32_t hour, int32_t minute, int32_t second) {
  // The products are taken in 64 bits, since large hour counts would overflow 32.
  const int64_t total = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  // For -1:00:00 the total is -3600, which splits into day -1 and 82800 seconds, that is 23:00 on
  // the day before.
  const int64_t serialDay = FloorDiv(total, kSecondsPerDay);
  const int64_t rest = FloorMod(total, kSecondsPerDay);
  return FromSerialDay(serialDay, static_cast<double>(rest) / kSecondsPerDay, "TimeSerial");
}

Date DateAdd(std::string_view interval, int32_t number, Date date) {
  // Widened first, because multiplying by 12 or by the seconds of a week can overflow 32 bits.
  const int64_t n = number;
  if (EqualsIgnoreCase(interval, "yyyy")) return AddMonths(date, n * 12);
  if (EqualsIgnoreCase(interval, "q")) return AddMonths(date, n * 3);
  if (EqualsIgnoreCase(interval, "m")) return AddMonths(date, n);
  if (EqualsIgnoreCase(interval, "y") || EqualsIgnoreCase(interval, "d") || EqualsIgnoreCase(interval, "w")) {
    return AddSeconds(date, static_cast<double>(n * kSecondsPerDay));
  }
  if (EqualsIgnoreCase(interval, "ww")) return AddSeconds(date, static_cast<double>(n * 7 * kSecondsPerDay));
  if (EqualsIgnoreCase(interval, "h")) return AddSeconds(date, static_cast<double>(n * 3600));
  if (EqualsIgnoreCase(interval, "n")) return AddSeconds(date, static_cast<double>(n * 60));
  if (EqualsIgnoreCase(interval, "s")) return AddSeconds(date, static_cast<double>(n));
  RaisePlatformError(errInvalidProcedureCall, "DateAdd");
}

int64_t DateDiff(std::string_view interval, Date date1, Date date2, int32_t firstDayOfWeek) {
  CheckFirstDayOfWeek(firstDayOfWeek, "DateDiff");
  const int64_t from = RoundedSeconds(date1);
  const int64_t to = RoundedSeconds(date2);
  const int64_t fromDay = FloorDiv(from, kSecondsPerDay);
  const int64_t toDay = FloorDiv(to, kSecondsPerDay);
  if (EqualsIgnoreCase(interval, "s")) return to - from;
  // Both ends are floored before subtracting, so boundaries are counted and not elapsed time:
  // 10:00:59 to 10:01:00 is one minute.
  if (EqualsIgnoreCase(interval, "n")) return FloorDiv(to, 60) - FloorDiv(from, 60);
  if (EqualsIgnoreCase(interval, "h")) return FloorDiv(to, 3600) - FloorDiv(from, 3600);
  if (EqualsIgnoreCase(interval, "d") || EqualsIgnoreCase(interval, "y")) return toDay - fromDay;
  // This is elapsed time, not boundaries, and rounds toward zero: 13 days give 1 and -13 give -1.
  if (EqualsIgnoreCase(interval, "w")) return (toDay - fromDay) / 7;
  if (EqualsIgnoreCase(interval, "ww")) {
    // Weeks are numbered so that each starts on the first day of the week;
    // the zero date was a Saturday.
    const int64_t shift = 7 - EffectiveFirstDay(firstDayOfWeek);
    // With Sunday first the shift is 6: Saturday, day 0, falls in week 0 and Sunday, day 1, in
    // week 7 / 7 = 1.
    return FloorDiv(toDay + shift, 7) - FloorDiv(fromDay + shift, 7);
  }
  const DateParts a = SplitDate(date1);
  const DateParts b = SplitDate(date2);
  if (EqualsIgnoreCase(interval, "yyyy")) return int64_t{b.Year} - a.Year;
  if (EqualsIgnoreCase(interval, "q")) {
    // Quarters are numbered on across years, so December 2003 to January 2004 is 8016 - 8015 = 1.
    return (int64_t{b.Year} * 4 + (b.Month - 1) / 3) - (int64_t{a.Year} * 4 + (a.Month - 1) / 3);
  }
  if (EqualsIgnoreCase(interval, "m")) return (int64_t{b.Year} * 12 + b.Month) - (int64_t{a.Year} * 12 + a.Month);
  RaisePlatformError(errInvalidProcedureCall, "DateDiff");
}

// Each reader rounds the whole date, so a time just before midnight on 31 December can already
// read as the next year.
int32_t Year(Date date) { return SplitDate(date).Year; }
int32_t Month(Date date) { return SplitDate(date).Month; }
int32_t Day(Date date) { return SplitDate(date).Day; }
int32_t Hour(Date date) { return SplitDate(date).Hour; }
int32_t Minute(Date date) { return SplitDate(date).Minute; }
int32_t Second(Date date) { return SplitDate(date).Second; }

int32_t Weekday(Date date, int32_t firstDayOfWeek) {
  CheckFirstDayOfWeek(firstDayOfWeek, "Weekday");
  // Sunday is 0 here; the zero date was a Saturday.
  const int64_t dayOfWeek = FloorMod(int64_t{SplitDate(date).SerialDay} + 6, 7);
  // Day 2 was a Monday, with dayOfWeek 1: counted from Sunday it gives 2, counted from Monday 1.
  // The floor keeps the difference from going negative when the week starts later than the day.
  return static_cast<int32_t>(FloorMod(dayOfWeek - (EffectiveFirstDay(firstDayOfWeek) - 1), 7) + 1);
}

Date Now(int64_t unixSeconds) {
  const LocalClock local = LocalMoment(unixSeconds, "Now");
  // Encode is needed for moments before the zero date, where the time has to be subtracted.
  return Date(Encode(local.serialDay, static_cast<double>(local.seconds) / kSecondsPerDay));
}

Date Today(int64_t unixSeconds) { return Date(static_cast<double>(LocalMoment(unixSeconds, "Date").serialDay)); }

Date TimeOfDay(int64_t unixSeconds) {
  // Leaving out the day puts the time on the zero date, with a serial from 0 to just under 1.
  return Date(static_cast<double>(LocalMoment(unixSeconds, "Time").seconds) / kSecondsPerDay);
}

}  // namespace runtime
