// The platform's date: days since 30 December 1899 as a double, the time of
// day as the fraction, and the calendar helpers the system uses.
//
// Negative values keep the platform's layout: the whole part counts days back
// from the zero date and the fraction counts the time forward in absolute
// value, so -1.25 is 29 December 1899 06:00. A default Date is the zero date,
// 30 December 1899 00:00:00. Valid dates run from 1 January 100 to
// 31 December 9999; the helpers raise error 5 when a result leaves that range.
//
// Fields are read as the platform read them: the time rounded to the nearest
// whole second, so a value a hair below a second boundary reads as the next
// second (and 23:59:59.6 as midnight of the next day).
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace runtime {

class Date {
public:
  constexpr Date() noexcept = default;
  constexpr explicit Date(double serial) noexcept : serial_(serial) {}

  constexpr double Serial() const noexcept { return serial_; }

  // Ordered by the serial value, as the platform compared dates.
  friend constexpr bool operator==(Date, Date) noexcept = default;
  friend constexpr std::partial_ordering operator<=>(Date a, Date b) noexcept {
    return a.serial_ <=> b.serial_;
  }

private:
  double serial_ = 0.0;
};

// The first day of the week for Weekday and DateDiff("ww").
enum DayOfWeek : int32_t {
  vbUseSystemDayOfWeek = 0,  // the regional settings carry none: Sunday
  vbSunday = 1,
  vbMonday = 2,
  vbTuesday = 3,
  vbWednesday = 4,
  vbThursday = 5,
  vbFriday = 6,
  vbSaturday = 7,
};

// The calendar fields of a date, read with whole-second rounding. SerialDay
// is the day's number counted from the zero date (negative before it).
struct DateParts {
  int32_t Year = 1899;
  int32_t Month = 12;
  int32_t Day = 30;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t SerialDay = 0;
};

// True when `serial` is a date the platform can hold.
bool IsDateInRange(double serial) noexcept;

// Raises 6 for a serial outside the date range (or not a number).
DateParts SplitDate(Date date);

// The date of (year, month, day) with carry: month 13 of 2004 is January 2005,
// day 0 is the last day of the month before. Years 0 to 29 mean 2000 to 2029
// and 30 to 99 mean 1930 to 1999, as on the platform.
Date DateSerial(int32_t year, int32_t month, int32_t day);

// hour:minute:second on the zero date, with carry: 25:00:00 is 31 December
// 1899 01:00, -1:00:00 is 29 December 1899 23:00.
Date TimeSerial(int32_t hour, int32_t minute, int32_t second);

// Adds `number` intervals: "yyyy" years, "q" quarters, "m" months (the day is
// clamped to the month's end: 31 January + 1 month is 29 February 2004),
// "y", "d" and "w" days, "ww" weeks, "h" hours, "n" minutes, "s" seconds.
// The interval compares without regard to case; another raises 5.
Date DateAdd(std::string_view interval, int32_t number, Date date);

// The number of interval boundaries from date1 to date2 (negative when date2
// is earlier), with the intervals of DateAdd; "w" counts whole weeks of days,
// "ww" the week starts on firstDayOfWeek.
int64_t DateDiff(std::string_view interval, Date date1, Date date2,
                 int32_t firstDayOfWeek = vbSunday);

int32_t Year(Date date);
int32_t Month(Date date);
int32_t Day(Date date);
int32_t Hour(Date date);
int32_t Minute(Date date);
int32_t Second(Date date);

// 1 to 7, 1 being firstDayOfWeek (Sunday by default); a first day outside 0 to
// 7 raises 5.
int32_t Weekday(Date date, int32_t firstDayOfWeek = vbSunday);

// The local date and time of a moment (seconds since 1970-01-01 UTC, as a
// clock gives it) to the whole second: the platform's Now, Date and Time.
Date Now(int64_t unixSeconds);
Date Today(int64_t unixSeconds);
Date TimeOfDay(int64_t unixSeconds);

}  // namespace runtime
