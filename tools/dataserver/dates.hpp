// Dates as the stand-in keeps them: SQLite text "YYYY-MM-DD HH:MM:SS", which
// sorts and compares like the dates it stands for. On the wire they read
// "yyyy/mm/dd hh:nn:ss".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dataserver::dates {

// Parses a stored date ("YYYY-MM-DD" with an optional " HH:MM:SS"); a "/"
// between the date fields is taken too.
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::optional<DateTime> Parse(std::string_view text);
bool IsDate(std::string_view text);

std::string Stored(const DateTime& value);  // "YYYY-MM-DD HH:MM:SS"
std::string Wire(const DateTime& value);    // "YYYY/MM/DD HH:MM:SS"

// The local time now, to the second.
DateTime Now();

// The text read with an Oracle format mask (YYYY, YY, MM, MON, DD, HH24, HH,
// HH12, MI, SS, AM/PM; other characters match themselves, blanks and
// punctuation loosely); std::nullopt when it does not match.
std::optional<DateTime> FromMask(std::string_view text, std::string_view mask);
// The text read with a strftime-like pattern (%Y %y %m %d %H %M %S %%).
std::optional<DateTime> FromPattern(std::string_view text, std::string_view pattern);

// Cut to the unit of an Oracle format (DD, MI, HH, MM, YYYY and their
// synonyms); std::nullopt for a format it does not know.
std::optional<DateTime> Truncate(const DateTime& value, std::string_view format);

// Plus a number of days (fractions are hours, minutes and seconds);
// std::nullopt when the result leaves the years 1 to 9999.
std::optional<DateTime> AddDays(const DateTime& value, double days);

}  // namespace dataserver::dates
