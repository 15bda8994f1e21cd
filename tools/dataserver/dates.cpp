/*
 * Turns text into calendar dates and back, and cuts or shifts them. Parse, FromMask and
 * FromPattern eat their input from the front, mostly through Digits, which shortens the caller's
 * view, and hand out a value only once Valid has passed it as a whole. AddDays leaves the calendar
 * for a plain count of seconds and comes back through the same check. Nothing is kept between
 * calls; the clock is read in Now, which FromMask uses for its defaults.
 */
#include "dataserver/dates.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "dataserver/sql_dialect.hpp"
#include "runtime/civil_date.hpp"

namespace dataserver::dates {

namespace {

// Centuries are leap years only when 400 divides them: 2000 is one, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes kDays unchecked, so it must already be 1 to 12.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The month range has to stand before the DaysIn call: && stops there, and a month of 0 or 13
// never reaches the table.
bool Valid(const DateTime& v) {
  return v.year >= 1 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 &&
         v.day <= DaysIn(v.year, v.month) && v.hour >= 0 && v.hour <= 23 && v.minute >= 0 && v.minute <= 59 &&
         v.second >= 0 && v.second <= 59;
}

// Reads exactly `width` digits (or up to `width` when `loose`) at `text`.
std::optional<int> Digits(std::string_view& text, size_t width, bool loose) {
  // The view moves forward only on success. With width 2, "7:05" gives 7 and leaves ":05" when
  // loose, but fails and stays untouched when strict. The callers ask for at most four digits, so
  // the sum cannot overflow.
  size_t n = 0;
  int value = 0;
  while (n < width && n < text.size() && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  if (n == 0 || (!loose && n != width)) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// substr clamps to the text's end, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<DateTime> Parse(std::string_view text) {
  DateTime v;
  auto year = Digits(text, 4, false);
  if (!year || text.empty() || (text[0] != '-' && text[0] != '/')) return std::nullopt;
  // Kept so that the second separator must equal the first; "2024/01-31" is refused.
  const char separator = text[0];
  text.remove_prefix(1);
  auto month = Digits(text, 2, false);
  if (!month || text.empty() || text[0] != separator) return std::nullopt;
  text.remove_prefix(1);
  auto day = Digits(text, 2, false);
  if (!day) return std::nullopt;
  v.year = *year;
  v.month = *month;
  v.day = *day;
  // The time may be missing, but once a blank or "T" follows the day, hours and minutes are
  // required and only the seconds may be left out, counting as 0.
  if (!text.empty()) {
    if (text[0] != ' ' && text[0] != 'T') return std::nullopt;
    text.remove_prefix(1);
    auto hour = Digits(text, 2, false);
    if (!hour || text.empty() || text[0] != ':') return std::nullopt;
    text.remove_prefix(1);
    auto minute = Digits(text, 2, false);
    if (!minute) return std::nullopt;
    int second = 0;
    if (!text.empty()) {
      if (text[0] != ':') return std::nullopt;
      text.remove_prefix(1);
      auto s = Digits(text, 2, false);
      if (!s) return std::nullopt;
      second = *s;
    }
    if (!text.empty()) return std::nullopt;
    v.hour = *hour;
    v.minute = *minute;
    v.second = second;
  }
  // Ranges are judged last, because the day's limit depends on month and year: "2023-02-29" reads
  // well digit by digit and fails here.
  if (!Valid(v)) return std::nullopt;
  return v;
}

bool IsDate(std::string_view text) { return Parse(text).has_value(); }

// Zero padding gives valid dates a fixed 19 characters, which is what makes text order equal date
// order.
std::string Stored(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                v.second);
  return buffer;
}

std::string Wire(const DateTime& v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                v.second);
  return buffer;
}

DateTime Now() {
  const std::time_t now = std::time(nullptr);
  // tm counts years from 1900 and months from 0, hence the two corrections below.
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::optional<DateTime> FromMask(std::string_view text, std::string_view mask) {
  DateTime v{1, 1, 1, 0, 0, 0};
  // Oracle's default: the first day of the current month; only the year and
  // month come from the clock when the mask leaves them out.
  const DateTime now = Now();
  v.year = now.year;
  v.month = now.month;
  // -1 while no AM/PM mark was read, 0 for AM, 1 for PM.
  int pm = -1;
  bool twelveHour = false;
  // m is a view into this string, which therefore has to live as long as the loop.
  const std::string upper = sql::Upper(mask);
  std::string_view m = upper;
  while (!m.empty()) {
    std::optional<int> field;
    // Longer elements are tried before their own prefixes, YYYY before YY and HH24 before HH;
    // otherwise "YYYY" would be read as two two-digit years.
    if (StartsWith(m, "YYYY")) {
      m.remove_prefix(4);
      if (!(field = Digits(text, 4, true))) return std::nullopt;
      v.year = *field;
    } else if (StartsWith(m, "YY") || StartsWith(m, "RR")) {
      m.remove_prefix(2);
      if (!(field = Digits(text, 2, false))) return std::nullopt;
      v.year = 2000 + *field;
    } else if (StartsWith(m, "MON")) {
      m.remove_prefix(3);
      // A text with fewer than three characters left gives a shorter word that equals no month, so
      // the remove_prefix(3) below never runs past the end.
      const std::string word = sql::Upper(text.substr(0, 3));
      field.reset();
      for (int i = 0; i < 12; ++i) {
        if (word == kMonths[i]) field = i + 1;
      }
      if (!field) return std::nullopt;
      text.remove_prefix(3);
      v.month = *field;
    } else if (StartsWith(m, "MM")) {
      m.remove_prefix(2);
      if (!(field = Digits(text, 2, true))) return std::nullopt;
      v.month = *field;
    } else if (StartsWith(m, "DD")) {
      m.remove_prefix(2);
      if (!(field = Digits(text, 2, true))) return std::nullopt;
      v.day = *field;
    } else if (StartsWith(m, "HH24")) {
      m.remove_prefix(4);
      if (!(field = Digits(text, 2, true))) return std::nullopt;
      v.hour = *field;
    } else if (StartsWith(m, "HH")) {
      m.remove_prefix(StartsWith(m, "HH12") ? 4 : 2);
      if (!(field = Digits(text, 2, true)) || *field < 1 || *field > 12) return std::nullopt;
      // 12 becomes 0, so that 12 AM is midnight and the later + 12 turns 12 PM into 12 and 1 PM
      // into 13.
      v.hour = *field % 12;
      twelveHour = true;
    } else if (StartsWith(m, "MI")) {
      m.remove_prefix(2);
      if (!(field = Digits(text, 2, true))) return std::nullopt;
      v.minute = *field;
    } else if (StartsWith(m, "SS")) {
      m.remove_prefix(2);
      if (!(field = Digits(text, 2, true))) return std::nullopt;
      v.second = *field;
    } else if (StartsWith(m, "AM") || StartsWith(m, "PM")) {
      m.remove_prefix(2);
      const std::string word = sql::Upper(text.substr(0, 2));
      // Either mark is taken whichever one the mask names: "AM" in the mask also reads "PM".
      if (word != "AM" && word != "PM") return std::nullopt;
      pm = word == "PM" ? 1 : 0;
      text.remove_prefix(2);
    } else {
      // A literal: punctuation and blanks in the mask match any one
      // punctuation or blank in the text, as Oracle does.
      const char c = m[0];
      m.remove_prefix(1);
      const bool loose = c == ' ' || c == '-' || c == '/' || c == ':' || c == '.' || c == ',' || c == ';';
      if (text.empty()) return std::nullopt;
      const char t = text[0];
      const bool tLoose = t == ' ' || t == '-' || t == '/' || t == ':' || t == '.' || t == ',' || t == ';';
      // Other characters must match exactly one for one, apart from case: the mask is already in
      // upper case, so the text's character is raised too.
      if (!(loose ? tLoose : sql::Upper(std::string_view(&t, 1)) == std::string(1, c))) return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  // Done after the loop because the mark may stand before the hour. Under HH24 the mark is read
  // but changes nothing.
  if (twelveHour && pm == 1) v.hour += 12;
  if (!Valid(v)) return std::nullopt;
  return v;
}

// Fields the pattern leaves out stay at 1900-01-01 00:00:00; unlike FromMask, the clock plays no
// part.
std::optional<DateTime> FromPattern(std::string_view text, std::string_view pattern) {
  DateTime v{1900, 1, 1, 0, 0, 0};
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A "%" that ends the pattern has nothing to introduce and is matched as itself.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      if (text.empty() || text[0] != pattern[i]) return std::nullopt;
      text.remove_prefix(1);
      continue;
    }
    std::optional<int> field;
    switch (pattern[++i]) {
      // The 0 stored when Digits fails never gets out, as the check after the switch returns
      // first.
      case 'Y': field = Digits(text, 4, false), v.year = field.value_or(0); break;
      case 'y': field = Digits(text, 2, false), v.year = 2000 + field.value_or(0); break;
      case 'm': field = Digits(text, 2, true), v.month = field.value_or(0); break;
      case 'd': field = Digits(text, 2, true), v.day = field.value_or(0); break;
      case 'H': field = Digits(text, 2, true), v.hour = field.value_or(0); break;
      case 'M': field = Digits(text, 2, true), v.minute = field.value_or(0); break;
      case 'S': field = Digits(text, 2, true), v.second = field.value_or(0); break;
      case '%':
        if (text.empty() || text[0] != '%') return std::nullopt;
        text.remove_prefix(1);
        // Any value will do; it only lets "%%" pass the check for a field that was not read.
        field = 0;
        break;
      default: return std::nullopt;
    }
    if (!field) return std::nullopt;
  }
  if (!text.empty() || !Valid(v)) return std::nullopt;
  return v;
}

// Case does not matter in the format. MI cuts to the minute and MM to the month, whose day
// restarts at 1, not 0, so a valid date stays valid.
std::optional<DateTime> Truncate(const DateTime& value, std::string_view format) {
  const std::string f = sql::Upper(format);
  DateTime v = value;
  if (f == "MI") {
    v.second = 0;
  } else if (f == "HH" || f == "HH12" || f == "HH24") {
    v.minute = v.second = 0;
  } else if (f == "DD" || f == "DDD" || f == "J") {
    v.hour = v.minute = v.second = 0;
  } else if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
    v = DateTime{v.year, v.month, 1, 0, 0, 0};
  } else if (f == "YYYY" || f == "YEAR" || f == "YYY" || f == "YY" || f == "Y" || f == "SYYYY") {
    v = DateTime{v.year, 1, 1, 0, 0, 0};
  } else {
    return std::nullopt;
  }
  return v;
}

std::optional<DateTime> AddDays(const DateTime& value, double days) {
  // Beyond this no date of the years 1 to 9999 is reached anyway.
  if (!(std::fabs(days) < 4.0e6)) return std::nullopt;
  // Rounding to the nearest second absorbs the error of fractions such as 1/24, whose product may
  // fall just short of 3600.
  const int64_t seconds =
      runtime::DaysFromCivil(value.year, value.month, value.day) * 86400 + value.hour * 3600 + value.minute * 60 +
      value.second + static_cast<int64_t>(std::llround(days * 86400.0));
  int64_t day = seconds / 86400;
  int64_t rest = seconds % 86400;
  // C++ division rounds toward zero, but the day must round down. For -1 second it gives day 0 and
  // rest -1, corrected here to day -1 and rest 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --day;
  }
  const runtime::Civil civil = runtime::CivilFromDays(day);
  DateTime v;
  v.year = static_cast<int>(civil.year);
  v.month = civil.month;
  v.day = civil.day;
  v.hour = static_cast<int>(rest / 3600);
  v.minute = static_cast<int>(rest % 3600 / 60);
  v.second = static_cast<int>(rest % 60);
  if (!Valid(v)) return std::nullopt;
  return v;
}

}  // namespace dataserver::dates
