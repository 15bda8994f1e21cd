// The platform's Format: dates and numbers written with a pattern, and the
// general text of a date or number that every value-to-text conversion uses.
//
// Date patterns: d dd ddd dddd (day, weekday names), ddddd (short date),
// dddddd (long date), w ww (weekday, week of year), m mm mmm mmmm (month; m or
// mm right after an hour is the minute), q, y (day of year), yy yyyy, h hh
// (24-hour unless an AM/PM marker is present), n nn, s ss, ttttt (time),
// c (general date), AM/PM am/pm A/P a/p AMPM. Named forms: "General Date",
// "Short Date", "Long Date", "Short Time", "Long Time".
// Number patterns: 0 and # digit places, "." decimal symbol, "," digit
// grouping, "%" percent, up to three sections "positive;negative;zero".
// Named forms: "General Number", "Fixed", "Standard", "Percent".
// In both, "..." and \x are literal, and other characters stand as they are.
//
// A regional pattern takes ":" and "/" for the user's time and date
// separators and "." and "," for the decimal and grouping symbols (all from
// runtime::Regional()); FormatSeparators::AsWritten keeps ":" and "/" as they
// stand, for fixed text forms that must not depend on the regional settings.
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.hpp"

namespace runtime {

class Variant;

enum class FormatSeparators { Regional, AsWritten };

// A date pattern formats the value as a date (CDate), a number pattern as a
// double (CDbl); text that does not convert comes back unchanged. An empty
// pattern gives CStr of the value; Empty and Null give "".
std::string Format(const Variant& value, std::string_view pattern = {},
                   FormatSeparators separators = FormatSeparators::Regional);

// The regional general date: the short date, a blank and the time in the
// regional time format; the date alone at midnight, the time alone on the zero
// date.
std::string GeneralDate(Date date);
// GeneralDate appended to `out`: for a caller that writes many dates into one text.
void AppendGeneralDate(std::string& out, Date date);

// The general text of a number: at most `significantDigits` significant
// digits (15 for a double, 7 for a single), the exponent form ("1E+20",
// "1.5E-07") when the decimal exponent is below -4 or reaches that count, and
// the regional decimal symbol. Raises 6 for infinity or NaN.
std::string GeneralNumber(double value, int significantDigits = 15);

// GeneralNumber appended to `out` with `decimal` for the decimal symbol: for
// a caller that shows many numbers under settings it asked for once.
void AppendGeneralNumber(std::string& out, double value, std::string_view decimal, int significantDigits = 15);

}  // namespace runtime
