/*
 * Checks the conversion of dates and numbers to and from the server's fixed text forms, and the
 * caching of regional settings, under a regional setup whose separators differ from the server's.
 * The hand-written cases pin known texts and error numbers. Two larger tests instead feed
 * generated dates and damaged texts both to CLocaleInfo and to a slower reference built on the
 * runtime's Format, Mid and CInt, and demand the same result or the same error number. No test
 * attaches a window, so a CLocaleInfo here changes its cached settings only through
 * InitializeRegionalSettings.
 */
#include "toolbase/clocale_info.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/format.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "toolbase/locale_test_support.hpp"

namespace toolbase {
namespace {

using runtime::Date;
using runtime::testing::ScopedRegional;
using testing::At;
using testing::Continental;
using testing::LocaleTest;
using testing::Presenter;

// The constant does not fit a signed 32-bit integer, so the cast turns it into the negative number
// -2147220505, the form in which ComError::Number() is compared below.
constexpr int32_t kGlobalErrorNumber = static_cast<int32_t>(0x800403E7);

// The settings are in force before a test body starts and until it ends, so a CLocaleInfo made in
// the body reads the comma as its decimal symbol. A test that needs other settings nests a further
// ScopedRegional of its own.
class LocaleInfoTest : public LocaleTest {
protected:
  ScopedRegional regional_{Continental()};
};

// The padded case shows the places: in "2004/ 1/ 5  7: 8: 9" the month is characters 6 and 7, "
// 1", and the hour is characters 12 and 13, " 7". Such fields are not plain digits, so they go
// through CInt, which accepts the blank. A time of 25:30:00 is 91800 seconds, and the remainder
// after 86400 is 5400, which is 01:30 of the same date.
TEST_F(LocaleInfoTest, ReadsServerAndIsoTextAtFixedPlaces) {
  struct Case {
    const char* text;
    bool iso;
    Date expected;
  };
  const std::vector<Case> cases{
      {"20041231T23:59:58", true, At(2004, 12, 31, 23, 59, 58)},
      {"20041231", true, At(2004, 12, 31)},
      {"20041231 23:59:58", true, At(2004, 12, 31)},  // no T: the time is ignored
      {"20041231t23:59:58", true, At(2004, 12, 31)},  // only a capital T
      {"20041231T23.59.58", true, At(2004, 12, 31, 23, 59, 58)},
      {"2004/12/31 23:59:58", false, At(2004, 12, 31, 23, 59, 58)},
      {"2004-12-31", false, At(2004, 12, 31)},
      {"2004.12.31x23.59.58", false, At(2004, 12, 31, 23, 59, 58)},
      {"2004/12/31 ", false, At(2004, 12, 31)},  // under 12 characters: no time
      {"2004/ 1/ 5  7: 8: 9", false, At(2004, 1, 5, 7, 8, 9)},  // fields read as numbers
      {"2004/01/05 07:08:09 and more", false, At(2004, 1, 5, 7, 8, 9)},
      // Month and day carry; the time of day does not.
      {"2004/13/01", false, At(2005, 1, 1)},
      {"2004/12/32", false, At(2005, 1, 1)},
      {"2004/03/00", false, At(2004, 2, 29)},
      {"2004/12/31 24:00:00", false, At(2004, 12, 31)},
      {"2004/12/31 25:30:00", false, At(2004, 12, 31, 1, 30)},
      {"20041231T24:00:01", true, At(2004, 12, 31, 0, 0, 1)},
      {"2004/12/31 00:90:00", false, At(2004, 12, 31, 1, 30)},
  };
  CLocaleInfo locale;
  for (const Case& c : cases) {
    EXPECT_EQ(locale.NativeDateTime(c.text, c.iso), c.expected) << c.text;
    // StringToDate has no ISO switch and always reads the server form, so only the server cases
    // can be repeated through it.
    if (!c.iso) {
      EXPECT_EQ(locale.StringToDate(c.text), c.expected) << c.text;
    }
  }
}

// NativeDateTime catches the conversion error, so a failure shows only as a box and the zero date.
// "2004/12/31 23:59" has 16 characters, enough to count as having a time, but its seconds would
// start at character 18; the empty field raises error 13. "9999/12/32" has readable fields and
// fails later, when the day carries past the last date.
TEST_F(LocaleInfoTest, UnreadableDateTextShowsWhyAndGivesTheZeroDate) {
  struct Case {
    const char* text;
    bool iso;
    const char* why;
  };
  const std::vector<Case> cases{
      {"2004/12/31 23:59", false, "Type mismatch, Error Number : 13"},  // no seconds
      {"20041231T23:59", true, "Type mismatch, Error Number : 13"},
      {"", false, "Type mismatch, Error Number : 13"},
      {"yyyy/12/31", false, "Type mismatch, Error Number : 13"},
      {"9999/12/32", false, "Invalid procedure call or argument, Error Number : 5"},  // beyond the date range
      {"99999/12/31", false, "Type mismatch, Error Number : 13"},                    // the month is "9/"
  };
  WithPresenter([&](Presenter& presenter) {
    CLocaleInfo locale;
    for (const Case& c : cases) {
      // One answer is queued for the one box that a failed reading shows.
      presenter->Queue(runtime::ui::vbOK);
      EXPECT_EQ(locale.NativeDateTime(c.text, c.iso), Date{}) << c.text;
      const auto dialogs = presenter->Dialogs();
      ASSERT_FALSE(dialogs.empty());
      EXPECT_EQ(dialogs.back().Text,
                std::string("Error converting server date and time to regional date time.\r\n") + c.why)
          << c.text;
      EXPECT_EQ(dialogs.back().Style, noticedesk::msghCritical);
      EXPECT_EQ(dialogs.back().Title, testing::kTitle);
      EXPECT_EQ(dialogs.back().HelpFile, "");
    }
    // The loop looks at the last box only; the total proves that no reading showed a second one.
    EXPECT_EQ(presenter->Dialogs().size(), cases.size());
  });
}

// The regional date and time separators are both "." here, so a form that picked them up would
// differ from the expected "/" and ":".
TEST_F(LocaleInfoTest, WritesEveryFixedFormWhateverTheRegionalSeparators) {
  CLocaleInfo locale;
  const Date d = At(2004, 1, 5, 7, 8, 9);
  const std::vector<std::pair<EDateTimeFormat, const char*>> cases{
      {eISO8601DateTimeFormat, "20040105T07:08:09"}, {eISO8601DateOnlyFormat, "20040105"},
      {eISO8601TimeOnlyFormat, "07:08:09"},          {eServerDateTimeFormat, "2004/01/05 07:08:09"},
      {eServerDateOnlyFormat, "2004/01/05"},         {eServerTimeOnlyFormat, "07:08:09"},
      {eServerDateTimeNoSecFormat, "2004/01/05 07:08"}, {eServerTimeOnlyNoSecFormat, "07:08"},
  };
  for (const auto& [fmt, expected] : cases) EXPECT_EQ(locale.DateTimeFormat(d, fmt), expected) << fmt;
  EXPECT_EQ(locale.DateToString(At(2004, 12, 31, 23, 0, 0)), "2004/12/31 23:00:00");
  EXPECT_EQ(locale.DateToString(Date{}), "1899/12/30 00:00:00");
  // Year 100 has three digits and gets one leading zero, which keeps the month and day at the
  // places where the reader looks for them.
  EXPECT_EQ(locale.DateTimeFormat(At(100, 1, 1), eServerDateOnlyFormat), "0100/01/01");
}

// A result or the number of the error raised instead.
template <class T>
using Outcome = std::variant<T, int32_t>;

// Two outcomes are equal only when both hold a value or both hold an error number, and these
// match, so a result never passes for an error. The call must not itself return int32_t: the
// variant would then have two alternatives of one type and the return would not compile.
// Exceptions other than ComError pass through.
template <class F>
auto OutcomeOf(F&& call) -> Outcome<decltype(call())> {
  try {
    return call();
  } catch (const runtime::ComError& e) {
    return e.Number();
  }
}

// Dates at the ends of the range, at and beside the half second that rounds
// up (the last second of 9999 reads as the year 10000), before the zero date,
// beyond the range, and many at random.
std::vector<Date> DatesToWrite() {
  // A serial counts days from the zero date, with the time of day as its fraction, so one second
  // is 1/86400.
  constexpr double kSecond = 1.0 / 86400;
  std::vector<Date> dates{
      Date{},
      At(100, 1, 1),
      At(9999, 12, 31, 23, 59, 59),
      Date(2958465 + 86399.5 * kSecond),
      Date(2958465 + 86399.4999 * kSecond),
      Date(-657434.0),
      Date(-657434.99999),
      Date(-1.25),
      Date(-0.5),
      Date(0.5 * kSecond),
      Date(0.4999 * kSecond),
      Date(-657435.0),
      Date(2958466.0),
      Date(std::numeric_limits<double>::quiet_NaN()),
      Date(std::numeric_limits<double>::infinity()),
  };
  // The fixed seed repeats the same sequence of dates on every run with the same standard library,
  // so a failure can be reproduced.
  std::mt19937_64 random(1899);
  std::uniform_real_distribution<double> anyDay(-657434.0, 2958466.0);
  for (int i = 0; i < 2000; ++i) {
    dates.emplace_back(anyDay(random));
    const double whole = std::trunc(anyDay(random));
    const double half = (static_cast<double>(random() % 86400) + 0.5) * kSecond;
    // Before the zero date the time of day is counted away from zero, so it is subtracted there:
    // whole day -2 with a quarter day gives -2.25, which is 06:00 on day -2. Adding it would give
    // -1.75, which belongs to day -1.
    dates.emplace_back(whole + (whole < 0 ? -half : half) + static_cast<double>(random() % 3) * 1e-12);
  }
  return dates;
}

// Format serves as the reference for the hand-written field writer. Dates out of range are
// compared too: there both sides must raise the same error number instead of giving text.
TEST_F(LocaleInfoTest, WritesTheFixedFormsAsFormatWritesTheirPatterns) {
  // The backslash makes Format write the T as itself. The table behind DateTimeFormat needs no
  // such escape, because it copies characters it does not know as fields.
  const std::vector<std::pair<EDateTimeFormat, const char*>> patterns{
      {eISO8601DateTimeFormat, "yyyymmdd\\Thh:nn:ss"}, {eISO8601DateOnlyFormat, "yyyymmdd"},
      {eISO8601TimeOnlyFormat, "hh:nn:ss"},             {eServerDateTimeFormat, "yyyy/mm/dd hh:nn:ss"},
      {eServerDateOnlyFormat, "yyyy/mm/dd"},            {eServerTimeOnlyFormat, "hh:nn:ss"},
      {eServerDateTimeNoSecFormat, "yyyy/mm/dd hh:nn"}, {eServerTimeOnlyNoSecFormat, "hh:nn"},
  };
  CLocaleInfo locale;
  for (const Date d : DatesToWrite()) {
    for (const auto& [fmt, pattern] : patterns) {
      const auto expected = OutcomeOf(
          [&] { return runtime::Format(runtime::Variant(d), pattern, runtime::FormatSeparators::AsWritten); });
      // Seventeen significant digits identify a double exactly, so the printed serial is enough to
      // rebuild the failing date.
      EXPECT_EQ(OutcomeOf([&] { return locale.DateTimeFormat(d, fmt); }), expected)
          << "serial " << std::setprecision(17) << d.Serial() << " format " << fmt;
    }
  }
}

// Server and ISO text read with the fields taken at fixed places as Mid and
// Len count characters, read as numbers by CInt.
Date ReadByCharacters(std::string_view text, bool iso) {
  // Every field goes through Mid and CInt, with neither the byte counting for ASCII text nor the
  // shortcut for plain digits that NativeDateTime uses, so a slip in either shows as a difference.
  // Fields are read in the same order as there, since the first one that fails decides the error
  // number.
  const auto field = [&](int32_t start, int32_t length) { return runtime::CInt(runtime::Mid(text, start, length)); };
  const int32_t year = field(1, 4);
  const int32_t month = field(iso ? 5 : 6, 2);
  const int32_t day = field(iso ? 7 : 9, 2);
  int64_t seconds = 0;
  if (iso ? runtime::Mid(text, 9, 1) == "T" : runtime::Len(text) >= 12) {
    const int32_t first = iso ? 10 : 12;
    const int64_t total = int64_t{field(first, 2)} * 3600 + field(first + 3, 2) * 60 + field(first + 6, 2);
    // The second step matters for a negative time, which a "-" put into the text can produce: an
    // hour of "-1" with no minutes or seconds gives -3600, and this turns it into 82800, 23:00 of
    // the same date.
    seconds = (total % 86400 + 86400) % 86400;
  }
  return runtime::DateAdd("s", static_cast<int32_t>(seconds), runtime::DateSerial(year, month, day));
}

// Server and ISO text of many dates, each changed at random: a character
// replaced by a digit, a blank, a separator, a letter or a character of two
// to four bytes, one inserted or removed, the text cut short.
std::vector<std::pair<std::string, bool>> DateTextsToRead() {
  const std::vector<std::string> pieces{"0", "1", "5", "9", " ", "/", ":", "-", ".", ",", "T", "t", "x", "+",
                                        "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::mt19937_64 random(2004);
  const CLocaleInfo locale;
  std::vector<std::pair<std::string, bool>> texts;
  for (int i = 0; i < 1000; ++i) {
    const Date d(static_cast<double>(random() % 60000) + static_cast<double>(random() % 86400) / 86400);
    const bool iso = i % 3 == 0;
    std::string text = locale.DateTimeFormat(d, iso ? eISO8601DateTimeFormat : eServerDateTimeFormat);
    for (auto changes = random() % 3; changes > 0; --changes) {
      // The added 1 lets a change fall at the very end and keeps the divisor above zero when an
      // earlier change has emptied the text.
      const std::size_t at = random() % (text.size() + 1);
      const std::string& piece = pieces[random() % pieces.size()];
      switch (random() % 4) {
        case 0: text.insert(at, piece); break;
        // Erasing counts bytes, so a second change may cut into a character inserted by the first
        // and leave a broken sequence.
        case 1: text.erase(at, 1); break;
        case 2: text.resize(at); break;
        default: text.replace(at, 1, piece);
      }
    }
    texts.emplace_back(text, iso);
  }
  return texts;
}

TEST_F(LocaleInfoTest, ReadsDateTextAtPlacesCountedInCharacters) {
  const auto texts = DateTextsToRead();
  WithPresenter([&](Presenter& presenter) {
    CLocaleInfo locale;
    for (const auto& [text, iso] : texts) {
      const auto expected = OutcomeOf([&] { return ReadByCharacters(text, iso); });
      // The count is taken before the reading, so the checks below can tell whether this one text
      // added a box.
      const std::size_t shown = presenter->Dialogs().size();
      const Date read = locale.NativeDateTime(text, iso);
      // The zero date alone does not prove a failure, since "1899/12/30 00:00:00" reads as that
      // date too; the number of boxes tells the two apart.
      if (const auto* error = std::get_if<int32_t>(&expected)) {
        EXPECT_EQ(read, Date{}) << text;
        ASSERT_EQ(presenter->Dialogs().size(), shown + 1) << text;
        // Only the error number is compared, because the reference keeps nothing else of the
        // error.
        EXPECT_TRUE(presenter->Dialogs().back().Text.ends_with(", Error Number : " + std::to_string(*error)))
            << text << ": " << presenter->Dialogs().back().Text;
      } else {
        EXPECT_EQ(read, std::get<Date>(expected)) << text;
        EXPECT_EQ(presenter->Dialogs().size(), shown) << text;
      }
    }
  });
}

// The values lie just outside the ranges 1 to 8 and 1 to 2. The range check must come before the
// table of forms is indexed with fmt - 1, where 0 or 9 would read beyond it. Both enumerations
// have int32_t as their fixed underlying type, so casting these numbers is well defined.
TEST_F(LocaleInfoTest, AFormatOutsideTheEnumerationsRaisesTheGlobalAssertion) {
  CLocaleInfo locale;
  for (const int32_t fmt : {0, 9, -1}) {
    const auto error = runtime::testing::ErrorRaisedBy(
        [&] { locale.DateTimeFormat(Date{}, static_cast<EDateTimeFormat>(fmt)); });
    EXPECT_EQ(error.Number(), kGlobalErrorNumber) << fmt;
  }
  for (const int32_t fmt : {0, 3}) {
    runtime::testing::ExpectError(kGlobalErrorNumber,
                                  [&] { locale.FloatFormat("1.5", static_cast<EFloatFormat>(fmt)); });
  }
}

// The dates include year 100, whose serial is negative, and the last second of 9999, so reading
// and writing must agree on both sides of the zero date.
TEST_F(LocaleInfoTest, DateTextRoundTripsBothWays) {
  CLocaleInfo locale;
  for (const Date d : {At(2004, 1, 5, 7, 8, 9), At(1999, 12, 31, 23, 59, 59), At(2024, 2, 29), At(100, 1, 1, 0, 0, 1),
                       At(9999, 12, 31, 23, 59, 59)}) {
    EXPECT_EQ(locale.StringToDate(locale.DateToString(d)), d);
    EXPECT_EQ(locale.NativeDateTime(locale.DateTimeFormat(d, eISO8601DateTimeFormat), true), d);
  }
  for (const char* text : {"2004/01/05 07:08:09", "1899/12/30 00:00:00", "2038/01/19 03:14:08"}) {
    EXPECT_EQ(locale.DateToString(locale.StringToDate(text)), text);
  }
}

TEST_F(LocaleInfoTest, NumbersTravelWithAPointUnderACommaDecimalSymbol) {
  CLocaleInfo locale;
  // Under a point as decimal symbol the checks below would pass without any swapping, so the test
  // stops here if the comma is not in force.
  ASSERT_EQ(locale.DecimalSymbol(), ",");
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases{
      {1.5, "1.5"},       {-0.25, "-0.25"},          {0, "0"},
      {1234567.5, "1234567.5"},  // no digit grouping
      {1e20, "1E+20"},    {1.5e-7, "1.5E-07"},       {0.333333333333333, "0.333333333333333"},
      {123456789012345, "123456789012345"},          {-2.5e-300, "-2.5E-300"},
  };
  // For 1.5 the runtime's general text is "1,5", and FloatToString turns the comma into a point;
  // StringToFloat accepts that text and must return the same double.
  for (const Case& c : cases) {
    EXPECT_EQ(locale.FloatToString(c.value), c.text);
    EXPECT_EQ(locale.StringToFloat(c.text), c.value) << c.text;
  }
  // A third needs more than 15 digits, so its text does not lead back to the same double; it is
  // therefore only written, not read back.
  EXPECT_EQ(locale.FloatToString(1.0 / 3), "0.333333333333333") << "15 significant digits";
  EXPECT_EQ(locale.StringToFloat("1,5"), 1.5) << "the regional form is read too";
  EXPECT_EQ(locale.FloatFormat("1,5", eServerFormat), "1.5");
  EXPECT_EQ(locale.FloatFormat("1.5", eRegionalFormat), "1,5");
  // Unlike unreadable dates, unreadable numbers raise their error to the caller and show no box.
  runtime::testing::ExpectError(runtime::errTypeMismatch, [&] { locale.StringToFloat("one"); });
  runtime::testing::ExpectError(runtime::errTypeMismatch, [&] { locale.StringToFloat(""); });
  runtime::testing::ExpectError(runtime::errOverflow, [&] { locale.StringToFloat("1e999"); });
  runtime::testing::ExpectError(runtime::errOverflow,
                                [&] { locale.FloatToString(std::numeric_limits<double>::infinity()); });
}

// The values have at most 15 significant digits, as many as FloatToString writes, so nothing is
// lost on the way to text and back.
TEST_F(LocaleInfoTest, NumbersOfFifteenDigitsRoundTripUnderBothDecimalSymbols) {
  const std::vector<double> values{0.1, 2.5, -1234.5678, 9.87654321098765e-5, 3.14159265358979e100, 65535.0};
  for (const auto& settings : {runtime::RegionalSettings{}, Continental()}) {
    const ScopedRegional regional(settings);
    CLocaleInfo locale;
    for (const double v : values) EXPECT_EQ(locale.StringToFloat(locale.FloatToString(v)), v) << v;
  }
}

// A locale object that does not watch keeps its old symbols; its server text
// must still be server text.
TEST_F(LocaleInfoTest, ServerNumberTextDoesNotDependOnAStaleCache) {
  // The order sets up the stale cache: the object reads "." as its decimal symbol, then the comma
  // comes into force. The runtime now writes 1.5 as "1,5", and replacing the cached "." in that
  // text would leave the comma standing.
  const ScopedRegional pointFirst{runtime::RegionalSettings{}};
  CLocaleInfo locale;
  const ScopedRegional commaNow{Continental()};
  ASSERT_EQ(locale.DecimalSymbol(), ".");
  EXPECT_EQ(locale.FloatToString(1.5), "1.5");
  EXPECT_EQ(locale.StringToFloat("1.5"), 1.5);
}

TEST_F(LocaleInfoTest, CachesTheSettingsUntilAskedToReadThemAgain) {
  CLocaleInfo locale;
  EXPECT_EQ(locale.DecimalSymbol(), ",");
  EXPECT_EQ(locale.DigitGroupingSymbol(), ".");
  EXPECT_EQ(locale.ListSeparator(), ";");
  EXPECT_EQ(locale.DateSeparator(), ".");
  EXPECT_EQ(locale.TimeSeparator(), ".");
  EXPECT_EQ(locale.shortDateFormat(), "dd.MM.yyyy");
  EXPECT_EQ(locale.ShortTimeFormat(), "HH.mm.ss");
  EXPECT_EQ(locale.NegativeSign(), "-");
  EXPECT_EQ(locale.LongDateFormat(), "DDDD, MMMM DD, YYYY");

  runtime::RegionalSettings changed = Continental();
  changed.ShortDateFormat = "yyyy-MM-dd";
  // The object is not attached, so it keeps the old short date format until it is told to read the
  // settings again.
  const ScopedRegional regional(changed);
  EXPECT_EQ(locale.shortDateFormat(), "dd.MM.yyyy");
  locale.InitializeRegionalSettings();
  EXPECT_EQ(locale.shortDateFormat(), "yyyy-MM-dd");
}

// Room is counted in characters, not bytes, so the two-byte date separator fits where the two
// commas do not. An empty value fits and stays empty rather than becoming the default. The
// 23-character long date format gives way to the default pattern, while the short one of 19
// characters is kept.
TEST_F(LocaleInfoTest, AValueThatDoesNotFitItsRoomReadsAsItsDefault) {
  runtime::RegionalSettings odd;
  odd.DecimalSymbol = ",,";
  odd.TimeSeparator = "";
  odd.DateSeparator = "\xC2\xB7";  // one character of two bytes
  odd.ShortDateFormat = "dddd, MMMM dd, yyyy";  // 19: fits
  odd.LongDateFormat = "dddd, d. MMMM yyyy 'um'";   // 23: does not
  const ScopedRegional regional(odd);
  CLocaleInfo locale;
  EXPECT_EQ(locale.DecimalSymbol(), ".");
  EXPECT_EQ(locale.TimeSeparator(), "");
  EXPECT_EQ(locale.DateSeparator(), "\xC2\xB7");
  EXPECT_EQ(locale.shortDateFormat(), "dddd, MMMM dd, yyyy");
  EXPECT_EQ(locale.LongDateFormat(), "DDDD, MMMM DD, YYYY");
}

}  // namespace
}  // namespace toolbase
