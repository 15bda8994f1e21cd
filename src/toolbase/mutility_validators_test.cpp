/*
 * Runs the text validators over tables of inputs, bounds, expected answers and expected reasons.
 * Out-strings hold a marker before most calls, so a test sees both what was written and what was
 * left alone. Number and date tests take default regional settings from their fixture, and one
 * swaps in a comma as the decimal symbol. The recipient tests run on a thread of their own, where
 * a scripted presenter records the message boxes for comparison.
 */
#include "toolbase/mutility_validators.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "toolbase/gutility_validators.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::Variant;

// Filled into the out-strings before a call. A validator that writes nothing leaves it standing,
// which an empty start could not tell from an empty write.
constexpr const char* kPassed = "(unchanged)";

// Number and date text is read through the regional settings: a private
// prefix gives each test the default ones, whatever other programs set.
class RegionalDefaults : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
};
class IntegerValidator : public RegionalDefaults {};
class BigIntValidator : public RegionalDefaults {};
class FloatValidator : public RegionalDefaults {};
class DateValidator : public RegionalDefaults {};

// In the bounds, {} is std::nullopt, a bound left out, while Variant() is a bound given as the
// empty Variant. The two lead to different messages, so a row must not swap one for the other.
struct NumberCase {
  Variant v;
  ValidatorBound min;
  ValidatorBound max;
  bool passes;
  std::string reason;  // kPassed when it passes
};

// The reason depends on how far the text gets: "-42", "4.2" and " 42" fail as integers, while
// "abc" and "" fail as numbers already. 3000000000 is all digits but above 2147483647, the largest
// 32-bit value.
TEST_F(IntegerValidator, DigitsOnlyWithin32BitsAndTheBounds) {
  // With an empty lower bound, "15" passes and "25" fails against 20 alone, yet the message names
  // both bounds, the empty one as no text, hence the two blanks in "between  and 20.". A bound of
  // "ten" or Null gives the error's text as the reason instead of raising.
  const NumberCase cases[] = {
      {"42", {}, {}, true, kPassed},
      {"-42", {}, {}, false, "Input cannot be evaluated as an integer"},
      {"4.2", {}, {}, false, "Input cannot be evaluated as an integer"},
      {"1e3", {}, {}, false, "Input cannot be evaluated as an integer"},
      {" 42", {}, {}, false, "Input cannot be evaluated as an integer"},
      {true, {}, {}, false, "Input cannot be evaluated as an integer"},
      {"abc", {}, {}, false, "Input cannot be evaluated as a number."},
      {"", {}, {}, false, "Input cannot be evaluated as a number."},
      {"3000000000", {}, {}, false, "Too many digits in given number."},
      {"5", 10, 20, false, "Input value must be between 10 and 20."},
      {"5", 10, {}, false, "Input value must be greater than or equal to 10."},
      {"25", {}, 20, false, "Input value must be less than or equal to 20."},
      {"20", 10, 20, true, kPassed},
      {Variant(), {}, {}, true, kPassed},
      {"15", Variant(), 20, true, kPassed},
      {"25", Variant(), 20, false, "Input value must be between  and 20."},
      {"5", "ten", {}, false, "Type mismatch"},
      {"5", Variant::Null(), {}, false, "Invalid use of Null"},
  };
  for (const NumberCase& c : cases) {
    int32_t number = -1;
    std::string reason = kPassed;
    EXPECT_EQ(IsInteger(c.v, &number, c.min, c.max, &reason), c.passes) << runtime::CStr(c.v);
    EXPECT_EQ(reason, c.reason) << runtime::CStr(c.v);
  }

  int32_t number = -1;
  EXPECT_FALSE(IsInteger("5", &number, 10, 20));
  EXPECT_EQ(number, 5) << "the value is there also when a bound refuses it";
  // number still holds 5 from the call before, so the 0 below shows that the empty Variant was
  // converted and written.
  EXPECT_TRUE(GUtilityValidators{}.IsInteger(Variant(), &number));
  EXPECT_EQ(number, 0);
}

// Currency is a 64-bit integer counting ten-thousandths. 922337203685477 times 10000 is
// 9223372036854770000 and fits below 9223372036854775807; 9223372036854775 has one digit more and
// does not fit. Unlike IsInteger, IsBigInt refuses an empty Variant.
TEST_F(BigIntValidator, ASignAndDigitsWithinTheCurrencyRange) {
  // The text bounds count as numbers: compared as text, "-5" would sort behind "-1" and be
  // refused.
  const NumberCase cases[] = {
      {"-42", {}, {}, true, kPassed},
      {"922337203685477", {}, {}, true, kPassed},
      {"9223372036854775", {}, {}, false, "Too many digits in given number."},
      {" - 7 ", {}, {}, false, "Input cannot be evaluated as a number."},
      {"1.5", {}, {}, false, "Input cannot be evaluated as a number."},
      {"abc", {}, {}, false, "Input cannot be evaluated as a number."},
      {Variant(), {}, {}, false, "Input is empty."},
      {"-5", "-10", "-1", true, kPassed},
      {"5", "-10", "-1", false, "Input value must be between -10 and -1."},
  };
  for (const NumberCase& c : cases) {
    std::string reason = kPassed;
    EXPECT_EQ(IsBigInt(c.v, nullptr, c.min, c.max, &reason), c.passes) << runtime::CStr(c.v);
    EXPECT_EQ(reason, c.reason) << runtime::CStr(c.v);
  }
  runtime::Currency number;
  EXPECT_TRUE(IsBigInt("922337203685477", &number));
  EXPECT_EQ(number.Scaled, 9223372036854770000);
}

// The part behind the "E" must be digits only, so "1e-5" and "1E+5" fail with the integer wording,
// while a bad mantissa such as ".5" fails with the number wording. "1,500" is refused because the
// comma is not the decimal symbol here and digit grouping is not accepted.
TEST_F(FloatValidator, PointAndExponentFormsWithThePointAsDecimalSymbol) {
  const struct {
    Variant v;
    bool passes;
    double number;
    std::string reason;
  } cases[] = {
      {"1.5", true, 1.5, kPassed},
      {"-1.5", true, -1.5, kPassed},
      {"15", true, 15, kPassed},
      {"1.5e3", true, 1500, kPassed},
      {"2E2", true, 200, kPassed},
      {Variant(2.25), true, 2.25, kPassed},
      {".5", false, 0, "Input cannot be evaluated as a number."},
      {"5.", false, 0, "Input cannot be evaluated as a number."},
      {"1e-5", false, 0, "Input cannot be evaluated as an integer"},
      {"1E+5", false, 0, "Input cannot be evaluated as an integer"},
      {".5e3", false, 0, "Input cannot be evaluated as a number."},
      {"abc", false, 0, "Input cannot be evaluated as a number."},
      {"1,500", false, 0, "Input cannot be evaluated as a number."},
  };
  for (const auto& c : cases) {
    // Rows that fail the form checks expect this 0 back, because nothing is written for them.
    double number = 0;
    std::string reason = kPassed;
    EXPECT_EQ(IsFloat(c.v, &number, std::nullopt, std::nullopt, &reason), c.passes) << runtime::CStr(c.v);
    EXPECT_EQ(number, c.number) << runtime::CStr(c.v);
    EXPECT_EQ(reason, c.reason) << runtime::CStr(c.v);
  }
  std::string reason;
  EXPECT_FALSE(IsFloat("1.5", nullptr, 2, std::nullopt, &reason));
  EXPECT_EQ(reason, "Input value must be greater than or equal to 2.");
}

// With the point as the grouping symbol "1.5" could be taken for 15; the test holds it to 1.5.
// Blanks around the text are accepted, unlike " 42" in IsInteger.
TEST_F(FloatValidator, TheRegionalDecimalSymbolAndThePointBothReadAsTheDecimalPoint) {
  runtime::RegionalSettings settings;
  settings.DecimalSymbol = ",";
  settings.DigitGroupingSymbol = ".";
  const runtime::testing::ScopedRegional regional(settings);
  for (const char* text : {"1,5", "1.5", " 1,5 "}) {
    double number = 0;
    EXPECT_TRUE(IsFloat(text, &number)) << text;
    EXPECT_EQ(number, 1.5) << text;
  }
  std::string reason;
  EXPECT_FALSE(IsFloat("1,5", nullptr, 2.5, 3.5, &reason));
  EXPECT_EQ(reason, "Input value must be between 2,5 and 3,5.") << "bounds in the regional form";
}

// The default form puts the month first, so "03/15/2024" is 15 March. An empty lower bound counts
// as the zero date, 30 December 1899: "12/29/1899" lies one day before it and is refused, and the
// message shows the bound as no text.
TEST_F(DateValidator, RegionalDatesWithinTheBounds) {
  const Variant first(runtime::DateSerial(2024, 3, 1));
  const Variant last(runtime::DateSerial(2024, 3, 10));
  const struct {
    Variant v;
    ValidatorBound min;
    ValidatorBound max;
    bool passes;
    std::string reason;
  } cases[] = {
      {"03/05/2024", {}, {}, true, kPassed},
      {"03/15/2024", {}, last, false, "Input value must be less than or equal to 03/10/2024."},
      {"03/15/2024", first, last, false, "Input value must be between 03/01/2024 and 03/10/2024."},
      {"02/15/2024", first, {}, false, "Input value must be greater than or equal to 03/01/2024."},
      {"abc", {}, {}, false, "Input cannot be evaluated as a date."},
      {"", {}, {}, false, "Input cannot be evaluated as a date."},
      {"03/05/2024", Variant(), {}, true, kPassed},
      {"12/29/1899", Variant(), {}, false, "Input value must be greater than or equal to ."},
  };
  for (const auto& c : cases) {
    std::string reason = kPassed;
    EXPECT_EQ(IsValidDate(c.v, nullptr, c.min, c.max, &reason), c.passes) << runtime::CStr(c.v);
    EXPECT_EQ(reason, c.reason) << runtime::CStr(c.v);
  }
  runtime::Date date;
  EXPECT_FALSE(IsValidDate("03/15/2024", &date, first, last));
  EXPECT_EQ(date, runtime::DateSerial(2024, 3, 15));
}

// The opening and closing quotes must be two separate characters, so "'" alone is not quoted.
// Between them quotes must come in pairs: "''''" holds one pair and passes, "'''" holds a single
// one and fails.
TEST(IsQuotedString, SingleQuotesWithInnerQuotesDoubled) {
  const struct {
    const char* text;
    bool passes;
    std::string result;
  } cases[] = {
      {"'abc'", true, "'abc'"},
      {"  ''  ", true, "''"},
      {" 'it''s' ", true, "'it''s'"},
      {"''''", true, "''''"},
      {"abc", false, "String is not quoted."},
      {"'abc", false, "String is not quoted."},
      {"", false, "String is not quoted."},
      {"'", false, "String is not quoted."},
      {" ' ", false, "String is not quoted."},
      {"'it's'", false, "String is not quoted properly."},
      {"'''", false, "String is not quoted properly."},
      {"'a''b'c'", false, "String is not quoted properly."},
  };
  for (const auto& c : cases) {
    std::string result = kPassed;
    std::string reason = kPassed;
    EXPECT_EQ(IsQuotedString(c.text, &result, &reason), c.passes) << c.text;
    EXPECT_EQ(c.passes ? result : reason, c.result) << c.text;
    // The string that the outcome does not concern must stay as it was: the reason on success, the
    // result on failure.
    EXPECT_EQ(c.passes ? reason : result, kPassed) << c.text;
  }
}

// The message boxes ValidateRecipients showed, with its answers.
struct RecipientsCheck {
  std::vector<bool> answers;
  // The boxes of all lists together; to tie a box to its list, a test passes one list per check.
  std::vector<runtime::ui::Dialog> shown;
};

RecipientsCheck CheckRecipients(const std::vector<std::string>& lists) {
  const runtime::testing::TempPrefix prefix;
  RecipientsCheck check;
  runtime::testing::InFreshThread([&] {
    const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    for (const std::string& list : lists) check.answers.push_back(ValidateRecipients(list, "Send Report"));
    // Taken before the lambda ends, because the presenter goes out of scope with it.
    check.shown = presenter->Dialogs();
  });
  return check;
}

TEST(ValidateRecipients, WellFormedListsPassWithoutAMessage) {
  const RecipientsCheck check =
      CheckRecipients({"ann@example.com; bob@mail.example.org", "  a@b.c ; d@e.f  ", "", "a.b@c@d.e;", "x @y z.q"});
  EXPECT_EQ(check.answers, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_TRUE(check.shown.empty());
}

// Each listed entry ends with a line break, the last one too. "a@.com" lacks a character between
// "@" and ".", and "a@b." ends with its ".". In "  bad ; worse  " the blank behind "bad" stays in
// the message, while those at both ends of the list and after the ";" are gone.
TEST(ValidateRecipients, OneMessageListsEveryIllFormedEntry) {
  const struct {
    const char* list;
    const char* listed;
  } cases[] = {
      {"ann@example.com;bob@nodot;@example.com", "bob@nodot\r\n@example.com\r\n"},
      {"a@.com; a@b.", "a@.com\r\na@b.\r\n"},
      {"  bad ; worse  ", "bad \r\nworse\r\n"},
      // Entries behind an empty one are checked too.
      {"ann@example.com;;bad", "bad\r\n"},
      {"ann@example.com; ;bad;", "bad\r\n"},
      {";bad", "bad\r\n"},
  };
  for (const auto& c : cases) {
    const RecipientsCheck check = CheckRecipients({c.list});
    EXPECT_EQ(check.answers, std::vector<bool>{false}) << c.list;
    // Stops the test on a wrong count, since reading shown[0] of an empty vector is undefined.
    ASSERT_EQ(check.shown.size(), 1u) << c.list;
    EXPECT_EQ(check.shown[0].Text, std::string("Invalid recipient(s):\r\n") + c.listed);
    EXPECT_EQ(check.shown[0].Title, "Send Report");
    EXPECT_EQ(check.shown[0].Icon, noticedesk::msghExclamation);
    EXPECT_EQ(check.shown[0].HelpFile, "");
  }
}

}  // namespace
}  // namespace toolbase::MUtility
