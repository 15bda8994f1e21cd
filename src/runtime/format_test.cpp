/*
 * Compares the text made by Format, GeneralDate, GeneralNumber and their appending forms with
 * literal results, mostly in tables of one value and its expected text per row. The settings in
 * force decide the separators and decimal symbol, so a test either puts its own in force with
 * ScopedRegional or relies on the defaults. Where one test checks both, the default half has to
 * run first. The last test has no table of results: it compares thousands of generated numbers
 * with what printf rounds them to.
 */
#include "runtime/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/variant.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime {
namespace {

using testing::ErrorOf;

using testing::ScopedRegional;

// A decimal-comma user with a long date of his own.
RegionalSettings Continental() {
  // Only the long date differs from the shared continental settings. The tables below show the
  // rest: "." between the parts of dates and of times, "," as the decimal symbol and "." for
  // grouping.
  RegionalSettings s = testing::Continental();
  s.LongDateFormat = "dddd, d. MMMM yyyy";
  return s;
}

using testing::At;

// Each pattern runs twice on one date. With AsWritten, ":" and "/" in the pattern survive, but
// ddddd, dddddd, ttttt, c and the named forms built on regional formats still give the user's own
// text. "Short Time" is the exception among the named forms: it gives 07.08 in one mode and 07:08
// in the other.
TEST(Format, DatePatternsInBothSeparatorModes) {
  const ScopedRegional regional(Continental());
  // Day 5, hour 7, minute 8 and second 9 all differ from month 1, so a field taken for another
  // shows in the text. It is a Monday, hence w gives 2 with Sunday as 1, and ww gives 2 because
  // the first Sunday of 2004 was 4 January.
  const Date monday = At(2004, 1, 5, 7, 8, 9);
  const struct {
    const char* pattern;
    const char* regional;
    const char* asWritten;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss", "2004-01-05 07.08.09", "2004-01-05 07:08:09"},
      {"yyyy-mm-dd hh:mm:ss", "2004-01-05 07.08.09", "2004-01-05 07:08:09"},  // m after h: minutes
      {"yyyy/mm/dd hh:nn:ss", "2004.01.05 07.08.09", "2004/01/05 07:08:09"},
      {"yyyymmdd", "20040105", "20040105"},
      {"yyyymmddThh:nn:ss", "20040105T07.08.09", "20040105T07:08:09"},
      {"hh:mm:ss", "07.08.09", "07:08:09"},
      {"hh:nn", "07.08", "07:08"},
      {"dd.MM.yyyy", "05.01.2004", "05.01.2004"},
      {"MM/dd/yyyy", "01.05.2004", "01/05/2004"},
      {"d/m/yy", "5.1.04", "5/1/04"},
      {"yyyy-mm", "2004-01", "2004-01"},
      {"mm:ss", "01.09", "01:09"},  // no hour before it: the month
      {"hh:mm dd/mm", "07.08 05.01", "07:08 05/01"},  // minutes once, then months
      {"d-mmm hh:mm", "5-Jan 07.08", "5-Jan 07:08"},
      {"dddd", "Monday", "Monday"},
      {"ddd d mmmm yyyy", "Mon 5 January 2004", "Mon 5 January 2004"},
      {"h:nn AM/PM", "7.08 AM", "7:08 AM"},
      {"hh am/pm", "07 am", "07 am"},
      {"h A/P", "7 A", "7 A"},
      {"q y w ww", "1 5 2 2", "1 5 2 2"},
      {"\\h\\h \"at\" hh", "hh at 07", "hh at 07"},
      {"ddddd", "05.01.2004", "05.01.2004"},
      {"dddddd", "Monday, 5. January 2004", "Monday, 5. January 2004"},
      {"ttttt", "07.08.09", "07.08.09"},
      {"c", "05.01.2004 07.08.09", "05.01.2004 07.08.09"},
      {"General Date", "05.01.2004 07.08.09", "05.01.2004 07.08.09"},
      {"short date", "05.01.2004", "05.01.2004"},
      {"Long Date", "Monday, 5. January 2004", "Monday, 5. January 2004"},
      {"Long Time", "07.08.09", "07.08.09"},
      {"Short Time", "07.08", "07:08"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(monday, c.pattern), c.regional) << c.pattern;
    EXPECT_EQ(Format(monday, c.pattern, FormatSeparators::AsWritten), c.asWritten) << c.pattern;
  }
}

// A marker anywhere in the pattern changes an hour written before it, so the whole pattern must be
// known before the hour is written. Hour 19 becomes 7, and both hour 0 and hour 12 become 12, told
// apart only by the marker.
TEST(Format, HoursFollowAnAmPmMarkerAndFieldsRoundToTheSecond) {
  const Date evening = At(2004, 12, 31, 19, 5, 0);
  EXPECT_EQ(Format(evening, "h:nn AM/PM"), "7:05 PM");
  EXPECT_EQ(Format(evening, "hh:nn ampm"), "07:05 PM");
  EXPECT_EQ(Format(evening, "hh:nn"), "19:05");
  EXPECT_EQ(Format(At(2004, 1, 1, 0, 30), "h:nn a/p"), "12:30 a");
  EXPECT_EQ(Format(At(2004, 1, 1, 12, 30), "h:nn a/p"), "12:30 p");
  // This is 0.4 seconds before midnight. Rounded to the second it is the next day, so the date
  // fields must come from the rounded value too; otherwise the text would be 2004-01-05 00:00:00,
  // almost a day early.
  const Date aHairBeforeMidnight(DateSerial(2004, 1, 5).Serial() + 86399.6 / 86400);
  EXPECT_EQ(Format(aHairBeforeMidnight, "yyyy-mm-dd hh:nn:ss", FormatSeparators::AsWritten), "2004-01-06 00:00:00");
}

// Date() is both midnight and the zero date, and then the time is what remains. For -1.25 the
// whole part counts back one day from 12/30/1899, while the fraction still counts forward from
// midnight: a quarter of a day is 06:00.
TEST(Format, GeneralDateLeavesOutMidnightAndTheZeroDate) {
  const struct {
    Date date;
    const char* defaults;
    const char* continental;
  } cases[] = {
      {At(2004, 1, 5, 7, 8, 9), "01/05/2004 07:08:09", "05.01.2004 07.08.09"},
      {At(2004, 1, 5), "01/05/2004", "05.01.2004"},
      {TimeSerial(7, 8, 9), "07:08:09", "07.08.09"},
      {Date(), "00:00:00", "00.00.00"},
      {Date(-1.25), "12/29/1899 06:00:00", "29.12.1899 06.00.00"},
  };
  // Starts from text that is already there, so a function that overwrote its target instead of
  // appending would fail.
  const auto appended = [](Date date) {
    std::string text = "x|";
    AppendGeneralDate(text, date);
    return text;
  };
  // Must stay ahead of the ScopedRegional below, since these expectations hold for the default
  // settings.
  for (const auto& c : cases) {
    EXPECT_EQ(GeneralDate(c.date), c.defaults);
    EXPECT_EQ(CStr(c.date), c.defaults);
    EXPECT_EQ(appended(c.date), std::string("x|") + c.defaults);
  }
  const ScopedRegional regional(Continental());
  for (const auto& c : cases) {
    EXPECT_EQ(GeneralDate(c.date), c.continental);
    EXPECT_EQ(appended(c.date), std::string("x|") + c.continental);
  }
}

// Single letters leave out the leading zero, tt switches h to the 12-hour clock, HH keeps 24 hours
// and text in single quotes is literal. The second time picture has no seconds, so the 9 seconds
// do not show.
TEST(Format, RegionalPicturesFollowTheSystemsPictureRules) {
  RegionalSettings s;
  s.ShortDateFormat = "M/d/yy";
  s.ShortTimeFormat = "h:mm:ss tt";
  const ScopedRegional regional(s);
  EXPECT_EQ(GeneralDate(At(2004, 1, 5, 19, 8, 9)), "1/5/04 7:08:09 PM");
  s.ShortDateFormat = "yyyy-MM-dd";
  s.ShortTimeFormat = "'at' HH:mm";
  SetRegional(s);
  EXPECT_EQ(GeneralDate(At(2004, 1, 5, 19, 8, 9)), "2004-01-05 at 19:08");
}

// The double nearest 1.005 lies slightly below it, so rounding its exact value to two places would
// give 1,00; taking it to 15 digits first restores the tie. Digits fill the places from the right,
// around literals: 12345 under 00-000 gives 12-345. A negative section replaces the sign, so
// -1234.5 shows as (1.235).
TEST(Format, NumberPatternsUseTheRegionalSymbols) {
  const ScopedRegional regional(Continental());
  const struct {
    double value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {5, "0", "5"},
      {5, "00", "05"},
      {123, "00", "123"},
      {2.5, "0", "3"},  // half away from zero, unlike CInt
      {-2.5, "0", "-3"},
      {0.4, "0", "0"},
      {-0.4, "0", "0"},  // no sign on a number that rounds to zero
      {1234567.891, "#,##0", "1.234.568"},
      {1234567.891, "#,##0.00", "1.234.567,89"},
      {0, "#,##0", "0"},
      {999.5, "#,##0", "1.000"},
      {1.005, "0.00", "1,01"},  // 15 significant digits, then rounded
      {99.995, "0.00", "100,00"},
      {0.5, "0.00", "0,50"},
      {-1.5, "0.00", "-1,50"},
      {0.5, "#.##", ",5"},
      {1.5, "0.0#", "1,5"},
      {1.256, "0.0#", "1,26"},
      {12345, "00-000", "12-345"},
      {-1234.5, "#,##0;(#,##0)", "(1.235)"},
      {1234.4, "#,##0;(#,##0)", "1.234"},
      {0, "0;-0;\"zero\"", "zero"},
      {-7, "0;\\m\\i\\n\\u\\s 0", "minus 7"},
      {0.256, "0.0%", "25,6%"},
      {1, "0%", "100%"},
      {1e20, "0", "100000000000000000000"},
      {1e-7, "0.00", "0,00"},
      {12, "\"No. \"0", "No. 12"},
      {1234.5, "General Number", "1234,5"},
      {1234.5, "Fixed", "1234,50"},
      {1234.5, "Standard", "1.234,50"},
      {0.125, "Percent", "12,50%"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST(Format, DefaultSymbolsAndOtherValueTypes) {
  EXPECT_EQ(Format(1234567.891, "#,##0.00"), "1,234,567.89");
  // True converts to -1, and the sign is kept.
  EXPECT_EQ(Format(true, "0"), "-1");
  EXPECT_EQ(Format(int16_t{7}, "00"), "07");
  // Currency counts in ten-thousandths: 12345 is 1.2345.
  EXPECT_EQ(Format(Currency{12345}, "0.00"), "1.23");
  EXPECT_EQ(Format("1234.5", "#,##0.00"), "1,234.50");  // numeric text
  EXPECT_EQ(Format("abc", "0.00"), "abc");                // text that is no number
  EXPECT_EQ(Format("abc", "yyyy"), "abc");
  EXPECT_EQ(Format("2004-01-05", "dd mmm yyyy"), "05 Jan 2004");
  // Day 37991 is 5 January 2004 and the half is noon; the line below goes the other way, from date
  // to serial number.
  EXPECT_EQ(Format(37991.5, "yyyy-mm-dd hh:nn"), "2004-01-05 12:00");
  EXPECT_EQ(Format(At(2004, 1, 5, 12), "0.00"), "37991.50");
  // Empty and Null give no text even under a pattern that would show a zero.
  EXPECT_EQ(Format(Variant(), "0"), "");
  EXPECT_EQ(Format(Variant::Null(), "0"), "");
  EXPECT_EQ(Format(2.5), "2.5");
  EXPECT_EQ(Format("text"), "text");
  // Ten billion days lies far past the last date that can be held, so the conversion to a date
  // fails before any formatting.
  EXPECT_EQ(ErrorOf([] { Format(1e10, "yyyy"); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { Format(std::numeric_limits<double>::infinity(), "0"); }), errOverflow);
}

// The form is chosen after rounding: 999999999999999.9 has 15 digits before the point, but rounds
// up to 1E+15 and so takes the exponent form. With 7 digits the switch comes at exponent 7, as
// 16777216 shows, and the noise that 1.1f gains when widened to double is cut off.
TEST(Format, GeneralNumberKeepsFifteenDigitsAndSwitchesToExponents) {
  const struct {
    double value;
    int digits;
    const char* expected;
  } cases[] = {
      {0, 15, "0"},
      {1.5, 15, "1.5"},
      {-2.5, 15, "-2.5"},
      {100, 15, "100"},
      {0.1, 15, "0.1"},
      {1.0 / 3, 15, "0.333333333333333"},
      {2.0 / 3, 15, "0.666666666666667"},
      {0.0001, 15, "0.0001"},
      {0.00001, 15, "1E-05"},
      {1.5e-7, 15, "1.5E-07"},
      {123456789012345, 15, "123456789012345"},
      {1e15, 15, "1E+15"},
      {1234567890123456, 15, "1.23456789012346E+15"},
      {999999999999999.9, 15, "1E+15"},
      {1e20, 15, "1E+20"},
      {-1e20, 15, "-1E+20"},
      {1.7976931348623157e308, 15, "1.79769313486232E+308"},
      {4.9e-324, 15, "4.94065645841247E-324"},
      {static_cast<double>(1.1f), 7, "1.1"},
      {16777216.0, 7, "1.677722E+07"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneralNumber(c.value, c.digits), c.expected) << c.value;
  const ScopedRegional regional(Continental());
  EXPECT_EQ(GeneralNumber(1.5), "1,5");
  EXPECT_EQ(GeneralNumber(1.5e-7), "1,5E-07");
  EXPECT_EQ(ErrorOf([] { GeneralNumber(std::numeric_limits<double>::quiet_NaN()); }), errOverflow);
}

// Whether a number's shortest digits already fit the count or not, its
// general text reads back as the number printf rounds to that count: any two
// texts of at most 15 digits that read as one normal double are the same
// number (below the normal range the table above checks the digits).
TEST(Format, GeneralNumberRoundsAsPrintfDoes) {
  // A fixed seed gives the same numbers in each run, so a failure can be repeated.
  std::mt19937_64 random(64);
  // Chosen edges: ties and near-ties that carry into a new leading digit (9999999.5 at 7 digits),
  // a sum with 17 digits, and the smallest and largest normal doubles.
  std::vector<double> values = {0.5, 9.5, 0.1 + 0.2, 1e15 - 0.5, 999999999999999.4, 9999999.5, 99999995,
                                0.00009999999999999999, 1e-5, 123456789012345.6, 2.2250738585072014e-308, 1.7976931348623157e308};
  for (int i = 0; i < 20000; ++i) {
    // Random bits: mostly numbers whose shortest form has 16 or 17 digits.
    const uint64_t bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    // Drops infinity and NaN, which GeneralNumber refuses, and subnormal numbers, for which the
    // argument above does not hold.
    if (std::isnormal(any)) values.push_back(any);
    // Decimals of up to 15 digits: shortest forms at or under the count.
    const auto digits = static_cast<double>(random() % 1000000000000000);
    values.push_back(-digits / std::pow(10.0, static_cast<double>(random() % 24)));
    // A single widened to double, below a million, for the 7-digit count.
    values.push_back(static_cast<double>(static_cast<float>(digits / 1e9)));
  }
  for (const double value : values) {
    for (const int count : {7, 15}) {
      char rounded[64];
      // The precision of %e counts only digits after the point, so 15 significant digits need 14.
      std::snprintf(rounded, sizeof rounded, "%.*e", count - 1, value);
      const std::string shown = GeneralNumber(value, count);
      // Compared as numbers because the layouts differ, such as 1E+15 against
      // 1.00000000000000e+15. Reading the text back needs the default "." as decimal symbol, so no
      // other settings may be in force here.
      EXPECT_EQ(std::strtod(shown.c_str(), nullptr), std::strtod(rounded, nullptr)) << shown << " " << rounded;
    }
  }
  std::string out = "x";
  // The symbol passed in is used although the regional one is "." at this point.
  AppendGeneralNumber(out, -1.25, ",");
  EXPECT_EQ(out, "x-1,25");
}

}  // namespace
}  // namespace runtime
