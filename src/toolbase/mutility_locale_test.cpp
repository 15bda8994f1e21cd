/*
 * Checks the regional readers, the number and date conversions and the short date check, called
 * through one shared GUtilityLocale object. A test sets the user's settings with a ScopedRegional,
 * whose effect ends with its block, and then compares what the calls return under them. Tests that
 * expect message boxes run inside WithPresenter and look at the dialogs recorded there. Expected
 * texts are written out in full, so a changed blank or line break in a message fails a test.
 */
#include "toolbase/mutility_locale.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/text.hpp"
#include "toolbase/gutility_locale.hpp"
#include "toolbase/locale_test_support.hpp"

namespace toolbase {
namespace {

using runtime::testing::ExpectError;
using runtime::testing::ScopedRegional;
using testing::At;
using testing::Continental;
using testing::LocaleTest;
using testing::Presenter;

const GUtilityLocale utility;

// Expected when the short date format is too long to be read. Lines are parted by a lone "\r", and
// the comparison is exact.
const std::string kMessageA =
    "System Date Information is not setup.  Please Setup\r"
    "your System date in the Regional Settings in the control\r"
    "panel and run the program again.";

// Expected when the format can be read but matches none of the accepted patterns. The product name
// stands inside the sentence, and the tests pass the same title that they expect on the box.
std::string MessageB(const std::string& productName) {
  return "INVALID DATE FORMAT\r"
         "The system date format is not compatible with the " +
         productName +
         " application's date format.\r"
         "Please use the Regional Settings in the Control Panel to set the date format.\r"
         "For day, use d or dd.\r"
         "For month, use M or MM.\r"
         "For year, use yy or yyyy.\r"
         "For the separator use / (slash), - (dash), or . (period).\r"
         "The order must be one of these: month/day/year, day/month/year, or year/month/day.\r"
         "Examples: MM/dd/yy or yyyy/MM/dd";
}

// Changes the short date format alone; the other fields keep their defaults, so a result can
// depend on nothing else in the settings.
runtime::RegionalSettings WithShortDate(std::string_view format) {
  runtime::RegionalSettings s;
  s.ShortDateFormat = format;
  return s;
}

class RegionalReadersTest : public LocaleTest {};

// The same object is asked before, during and after a change of settings. A reader that kept its
// first value would fail inside the block, and one that kept its last would fail after it.
TEST_F(RegionalReadersTest, ReadTheSettingsAtEveryCall) {
  EXPECT_EQ(utility.shortDateFormat(), "MM/dd/yyyy");
  EXPECT_EQ(utility.DecimalSeparator(), ".");
  {
    const ScopedRegional regional(Continental());
    EXPECT_EQ(utility.shortDateFormat(), "dd.MM.yyyy");
    EXPECT_EQ(utility.ShortDateFormatUser(), "dd.MM.yyyy");
    EXPECT_EQ(utility.DecimalSeparator(), ",");
    EXPECT_EQ(utility.DecimalSeparatorUser(), ",");
    EXPECT_EQ(utility.DateSeparator(), ".");
    EXPECT_EQ(utility.TimeSeparator(), ".");
    EXPECT_EQ(utility.ShortTimeFormat(), "HH.mm.ss");
    // This is also the text the next test gets as the default for a long date format that is too
    // long.
    EXPECT_EQ(utility.LongDateFormat(), "DDDD, MMMM DD, YYYY");
  }
  EXPECT_EQ(utility.shortDateFormat(), "MM/dd/yyyy");
  EXPECT_EQ(utility.DecimalSeparator(), ".");
}

// Covers both sides of the length rule: "ab" and "--" are too long for one character and give the
// defaults, while an empty time separator fits and stays empty.
TEST_F(RegionalReadersTest, AValueThatDoesNotFitItsRoomReadsAsItsDefault) {
  runtime::RegionalSettings odd;
  odd.DecimalSymbol = "ab";
  odd.DateSeparator = "--";
  odd.TimeSeparator = "";
  odd.ShortDateFormat = "dd MMMM yyyy, dddd..";  // 20 characters
  // 17 characters, within the room of 19, so this format is returned as it is although the short
  // date format above it is not.
  odd.ShortTimeFormat = "HH:mm:ss 'Uhr' tt";
  odd.LongDateFormat = "dddd, d. MMMM yyyy 'um'";  // 23: the long date has room for 29
  const ScopedRegional regional(odd);
  EXPECT_EQ(utility.DecimalSeparator(), ".");
  EXPECT_EQ(utility.DateSeparator(), "/");
  EXPECT_EQ(utility.TimeSeparator(), "");
  EXPECT_EQ(utility.shortDateFormat(), "MM/dd/yyyy");
  EXPECT_EQ(utility.ShortTimeFormat(), "HH:mm:ss 'Uhr' tt");
  EXPECT_EQ(utility.LongDateFormat(), "dddd, d. MMMM yyyy 'um'");
  // 30 characters, one more than the long date format may have. The second ScopedRegional is
  // nested in the first and is undone before it.
  odd.LongDateFormat = std::string(30, 'd');
  const ScopedRegional tooLong(odd);
  EXPECT_EQ(utility.LongDateFormat(), "DDDD, MMMM DD, YYYY");
}

class NumberTextTest : public LocaleTest {};

// Results are compared for equality, not within a tolerance. The float expectation is the double
// rounded once by the cast, so StrToSng must round to the same neighbour.
TEST_F(NumberTextTest, StrToDblAndStrToSngReadTheServerAndTheRegionalForm) {
  struct Case {
    const char* text;
    double expected;
  };
  const std::vector<Case> underComma{
      {"1,5", 1.5}, {"1.5", 1.5}, {"-0,25", -0.25}, {"  42 ", 42}, {"1E3", 1000}, {"1,5E-3", 0.0015},
      {"", 0},      {"0", 0},     {"1234567,891", 1234567.891},
  };
  // "1,000.5" appears only in this list. Where "," is the decimal symbol it would first become
  // "1.000.5", a text with two decimal points.
  const std::vector<Case> underPoint{
      {"1.5", 1.5}, {"-0.25", -0.25}, {"", 0}, {"1234567.891", 1234567.891}, {"1,000.5", 1000.5},
  };
  {
    const ScopedRegional regional(Continental());
    for (const Case& c : underComma) {
      EXPECT_EQ(utility.StrToDbl(c.text), c.expected) << c.text;
      EXPECT_EQ(utility.StrToSng(c.text), static_cast<float>(c.expected)) << c.text;
    }
  }
  // The block above has ended, so these cases run under the settings that the fixture started
  // with.
  for (const Case& c : underPoint) {
    EXPECT_EQ(utility.StrToDbl(c.text), c.expected) << c.text;
    EXPECT_EQ(utility.StrToSng(c.text), static_cast<float>(c.expected)) << c.text;
  }
}

// Runs under both settings because the text takes a different route through the symbols in each,
// and the error number must not depend on that.
TEST_F(NumberTextTest, TextThatIsNoNumberRaisesTheConversionsError) {
  for (const auto& settings : {runtime::RegionalSettings{}, Continental()}) {
    const ScopedRegional regional(settings);
    for (const char* text : {"abc", "1.5.5", "1.5x", "--1", "1e"}) {
      ExpectError(runtime::errTypeMismatch, [&] { utility.StrToDbl(text); });
      ExpectError(runtime::errTypeMismatch, [&] { utility.StrToSng(text); });
    }
    // 1e400 is beyond a double. 3.5e38 fits a double but lies above the largest float, about
    // 3.4e38, so it shows that StrToSng checks the range and does not just cast.
    ExpectError(runtime::errOverflow, [&] { utility.StrToDbl("1e400"); });
    ExpectError(runtime::errOverflow, [&] { utility.StrToSng("3.5e38"); });
  }
}

// FloatToString must write enough digits for StrToDbl to give back the identical double, even
// under a decimal comma. The values include 0.1, which has no exact binary form, and magnitudes
// close to both ends of the range.
TEST_F(NumberTextTest, ServerNumberTextRoundTripsThroughStrToDbl) {
  const ScopedRegional regional(Continental());
  for (const double v : {0.1, -2.5, 1e-7, 6.02214076e23, 123456.789, 1.5e308, 2.5e-300}) {
    EXPECT_EQ(utility.StrToDbl(utility.LocaleInfo()->FloatToString(v)), v) << v;
  }
}

// The settings have a decimal comma on purpose: "1.5" must still read as 1.5 and "1,000.5" as
// 1000.5, since StrToType takes its marks from the text's fixed form and not from the user.
TEST_F(NumberTextTest, StrToTypeConvertsThroughTheRecordsetsTypes) {
  const ScopedRegional regional(Continental());
  struct Case {
    const char* text;
    int32_t adType;
    runtime::Variant expected;
  };
  const std::vector<Case> cases{
      {"1.5", adDouble, 1.5},
      {"1,000.5", adDouble, 1000.5},  // "," is the grouping symbol, as on the server
      {"1.5", adSingle, 1.5f},
      {"12", adInteger, int32_t{12}},
      {"2.5", adSmallInt, int16_t{2}},  // rounded half to even
      {"255", adUnsignedTinyInt, uint8_t{255}},
      {"1.25", adCurrency, runtime::Currency{12500}},
      {"True", adBoolean, true},
      {"2004-01-05", adDate, At(2004, 1, 5)},
      {"1,5 text", adVarWChar, "1,5 text"},
      {"x", adBSTR, "x"},
  };
  // The expected value is a Variant of a definite type, such as int16_t for adSmallInt.
  for (const Case& c : cases) EXPECT_EQ(utility.StrToType(c.text, c.adType), c.expected) << c.text;
  EXPECT_TRUE(utility.StrToType("", adDouble).IsEmpty());
  EXPECT_TRUE(utility.StrToType("", 999).IsEmpty()) << "an empty text converts nothing";
  ExpectError(runtime::errTypeMismatch, [] { utility.StrToType("x", adInteger); });
  // 40000 is a proper number but above 32767, the largest 16-bit integer, so the error is overflow
  // and not a type mismatch.
  ExpectError(runtime::errOverflow, [] { utility.StrToType("40000", adSmallInt); });
  // 72 is not among the DataTypeEnum codes. The error is caught as an object here because the
  // description, which has to name the refused code, is checked along with the number.
  const auto unknown = runtime::testing::ErrorRaisedBy([] { utility.StrToType("1", 72); });
  EXPECT_EQ(unknown.Number(), runtime::errInvalidProcedureCall);
  EXPECT_NE(unknown.Description().find("data type 72"), std::string::npos) << unknown.Description();
}

class DateTextTest : public LocaleTest {};

// Under these settings both separators are ".", so the date and the time change their look. At
// midnight the time is left out, and the flag selects the ISO form with "T".
TEST_F(DateTextTest, DateTimeStringWritesServerTextAsRegionalText) {
  const ScopedRegional regional(Continental());
  EXPECT_EQ(utility.DateTimeString(""), "");
  EXPECT_EQ(utility.DateTimeString("2004/12/31 23:59:58"), "31.12.2004 23.59.58");
  EXPECT_EQ(utility.DateTimeString("2004/12/31 00:00:00"), "31.12.2004");
  EXPECT_EQ(utility.DateTimeString("20041231T07:08:09", true), "31.12.2004 07.08.09");
  EXPECT_EQ(utility.DateTimeFormat(At(2004, 1, 5, 7, 8, 9), eServerDateTimeFormat), "2004/01/05 07:08:09");
  EXPECT_EQ(utility.NativeDateTime("2004/01/05 07:08:09"), At(2004, 1, 5, 7, 8, 9));
  EXPECT_EQ(utility.NativeDateTime("20040105T07:08:09", true), At(2004, 1, 5, 7, 8, 9));
}

TEST_F(DateTextTest, AnUnreadableDateIsShownAndWrittenAsMidnightAlone) {
  const ScopedRegional regional(Continental());
  WithPresenter([](Presenter& presenter) {
    // The text lacks its seconds, so the conversion fails and shows one box. The caller still gets
    // a text: the zero date at midnight, which is written as the time alone.
    EXPECT_EQ(utility.DateTimeString("2004/12/31 23:59"), "00.00.00");
    const auto dialogs = presenter->Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Text,
              "Error converting server date and time to regional date time.\r\nType mismatch, Error Number : 13");
    EXPECT_EQ(dialogs[0].Style, noticedesk::msghCritical);
    EXPECT_EQ(dialogs[0].Title, testing::kTitle);
  });
}

TEST_F(DateTextTest, EachThreadHasItsOwnSharedLocaleInfo) {
  const auto mine = utility.LocaleInfo();
  EXPECT_EQ(utility.LocaleInfo(), mine);
  std::shared_ptr<CLocaleInfo> other;
  // The copied shared_ptr keeps the other thread's instance alive after that thread ends. Both
  // objects therefore exist at the comparison, and a reused address cannot make them look equal.
  runtime::testing::InFreshThread([&] { other = utility.LocaleInfo(); });
  EXPECT_NE(other, mine);
}

// Month, day and year forms in the three orders with the three separators.
const std::vector<std::string> kAcceptedPatterns{
    "M/d/yy",     "M/d/yyyy",     "M/dd/yy",     "M/dd/yyyy",     "MM/d/yy",     "MM/d/yyyy",     "MM/dd/yy",
    "MM/dd/yyyy", "M-d-yy",       "M-d-yyyy",    "M-dd-yy",       "M-dd-yyyy",   "MM-d-yy",       "MM-d-yyyy",
    "MM-dd-yy",   "MM-dd-yyyy",   "M.d.yy",      "M.d.yyyy",      "M.dd.yy",     "M.dd.yyyy",     "MM.d.yy",
    "MM.d.yyyy",  "MM.dd.yy",     "MM.dd.yyyy",  "d/M/yy",        "d/M/yyyy",    "dd/M/yy",       "dd/M/yyyy",
    "d/MM/yy",    "d/MM/yyyy",    "dd/MM/yy",    "dd/MM/yyyy",    "d-M-yy",      "d-M-yyyy",      "dd-M-yy",
    "dd-M-yyyy",  "d-MM-yy",      "d-MM-yyyy",   "dd-MM-yy",      "dd-MM-yyyy",  "d.M.yy",        "d.M.yyyy",
    "dd.M.yy",    "dd.M.yyyy",    "d.MM.yy",     "d.MM.yyyy",     "dd.MM.yy",    "dd.MM.yyyy",    "yy/M/d",
    "yyyy/M/d",   "yy/M/dd",      "yyyy/M/dd",   "yy/MM/d",       "yyyy/MM/d",   "yy/MM/dd",      "yyyy/MM/dd",
    "yy-M-d",     "yyyy-M-d",     "yy-M-dd",     "yyyy-M-dd",     "yy-MM-d",     "yyyy-MM-d",     "yy-MM-dd",
    "yyyy-MM-dd", "yy.M.d",       "yyyy.M.d",    "yy.M.dd",       "yyyy.M.dd",   "yy.MM.d",       "yyyy.MM.d",
    "yy.MM.dd",   "yyyy.MM.dd",
};

class ShortDateCheckTest : public LocaleTest {};

// The list is written by hand, so it checks the loops that build the patterns without repeating
// their logic. The size check guards against a pattern dropped from the list itself.
TEST_F(ShortDateCheckTest, AcceptsTheSeventyTwoPatternsInAnyLetterCaseSilently) {
  ASSERT_EQ(kAcceptedPatterns.size(), 72u);
  WithPresenter([](Presenter& presenter) {
    const CLocaleInfo locale;
    for (const std::string& pattern : kAcceptedPatterns) {
      const ScopedRegional regional(WithShortDate(pattern));
      EXPECT_TRUE(utility.ValidDateFormat()) << pattern;
      EXPECT_TRUE(locale.ValidDateFormat()) << pattern;
      // Upper case turns "dd/MM/yyyy" into "DD/MM/YYYY", which has to pass as well. This setting
      // lies over the one above until the end of the loop body.
      const ScopedRegional otherCase(WithShortDate(runtime::UCase(pattern)));
      EXPECT_TRUE(utility.ValidDateFormat()) << runtime::UCase(pattern);
    }
    EXPECT_TRUE(presenter->Dialogs().empty());
  });
}

// Each entry breaks one part of the rule. The empty format and the one of 19 characters both fit
// the room, so they must bring up the message about the rule and not the one about missing setup.
TEST_F(ShortDateCheckTest, RejectsAnyOtherFormatWithTheRule) {
  const std::vector<std::string> rejected{
      "dd MMM yyyy",   // a month name
      "dd.MM/yyyy",    // two separators
      "d/M/y",         // a one-letter year
      "ddd/MM/yyyy",   // a weekday
      "MM/yyyy",       // no day
      "yyyy/dd/MM",    // year-day-month
      "dd,MM,yyyy",    // another separator
      " dd/MM/yyyy",   // a blank
      "",              //
      "dddd, MMMM dd, yyyy",  // 19 characters, still readable
  };
  WithPresenter([&](Presenter& presenter) {
    for (const std::string& format : rejected) {
      const ScopedRegional regional(WithShortDate(format));
      presenter->Queue(runtime::ui::vbOK);
      EXPECT_FALSE(utility.ValidDateFormat()) << format;
      // The dialogs add up over the loop, so the last one belongs to the current format; the total
      // after the loop proves that each format showed exactly one.
      const auto dialogs = presenter->Dialogs();
      ASSERT_FALSE(dialogs.empty());
      EXPECT_EQ(dialogs.back().Text, MessageB(testing::kTitle)) << format;
      EXPECT_EQ(dialogs.back().Style, noticedesk::msghCritical);
      EXPECT_EQ(dialogs.back().Title, testing::kTitle);
    }
    EXPECT_EQ(presenter->Dialogs().size(), rejected.size());
  });
}

TEST_F(ShortDateCheckTest, AFormatOfTwentyOrMoreCharactersCannotBeRead) {
  WithPresenter([](Presenter& presenter) {
    // The first format has 20 characters, one more than fits, and differs from the longest
    // readable one above only by its final period.
    for (const std::string format : {"dddd, MMMM dd, yyyy.", "dd/MM/yyyy dd/MM/yyyy dd/MM/yyyy"}) {
      const ScopedRegional regional(WithShortDate(format));
      const CLocaleInfo locale;
      EXPECT_FALSE(locale.ValidDateFormat()) << format;
      EXPECT_EQ(presenter->Dialogs().back().Text, kMessageA);
      EXPECT_EQ(presenter->Dialogs().back().Style, noticedesk::msghCritical);
    }
    EXPECT_EQ(presenter->Dialogs().size(), 2u);
  });
}

}  // namespace
}  // namespace toolbase
