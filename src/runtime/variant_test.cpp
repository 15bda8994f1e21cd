/*
 * Pins down how a Variant is built, converted, compared and indexed, through tables of input and
 * expected result walked by one loop per test. Failing calls go through ErrorOf, which turns a
 * raised error into its number (0 for none), so errors are compared like values. Several tests run
 * first under the default regional settings and then under Continental ones set up by a
 * ScopedRegional, so the order of statements inside those tests matters. The last tests feed odd
 * and random text to the conversions and accept a result or error 6 or 13, nothing else.
 */
#include "runtime/variant.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime {
namespace {

using testing::ErrorOf;

using testing::Continental;
using testing::ScopedRegional;

using testing::At;

// A concrete object to put in a Variant. Its std::shared_ptr<Thing> enters through the templated
// constructor, which turns it into a std::shared_ptr<Object>.
class Thing : public Object {};

// The C++ type of each initializer picks the constructor, and so the kind: 1 becomes a Long,
// int16_t{1} an Integer, 1.0f a Single. "text" relies on the const char* constructor; without it
// the pointer would convert to bool and give a Boolean. Nothing shares vbObject with a real object
// and differs just in its name. The array's code is 8192 + 12 = 8204.
TEST(Variant, VarTypeAndTypeNameNameEachKind) {
  const struct {
    Variant value;
    VbVarType type;
    const char* name;
  } cases[] = {
      {Variant(), vbEmpty, "Empty"},
      {Variant::Null(), vbNull, "Null"},
      {true, vbBoolean, "Boolean"},
      {int16_t{1}, vbInteger, "Integer"},
      {1, vbLong, "Long"},
      {uint8_t{1}, vbByte, "Byte"},
      {Currency{10000}, vbCurrency, "Currency"},
      {1.0f, vbSingle, "Single"},
      {1.0, vbDouble, "Double"},
      {Date(), vbDate, "Date"},
      {"text", vbString, "String"},
      {std::make_shared<Thing>(), vbObject, "Object"},
      {Variant::Nothing(), vbObject, "Nothing"},
      {VariantArray(0, 1), static_cast<VbVarType>(vbArray + vbVariant), "Variant()"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VarType(c.value), c.type) << c.name;
    EXPECT_EQ(TypeName(c.value), c.name);
  }
  // Empty and Null are separate states: a default Variant is Empty, and IsNull is false for it.
  EXPECT_TRUE(IsEmpty(Variant()));
  EXPECT_TRUE(IsNull(Variant::Null()));
  EXPECT_FALSE(IsNull(Variant()));
}

// A tie goes to the even neighbour whatever the source type: 2.5 as Double, Single, text or
// Currency{25000} gives 2. Currency{-25001} is -2.5001, past the tie, so it gives -3. Noon without
// a day is 0.5 and gives 0.
TEST(Variant, IntegerConversionsRoundHalfToEven) {
  const struct {
    Variant value;
    int32_t expected;
  } cases[] = {
      {2.5, 2},   {3.5, 4},  {-2.5, -2}, {-3.5, -4}, {0.5, 0},        {1.5, 2},
      {2.4999, 2}, {-0.5, 0}, {"2.5", 2}, {"3.5", 4}, {Currency{25000}, 2}, {Currency{35000}, 4},
      {Currency{-25001}, -3}, {true, -1}, {false, 0}, {Variant(), 0}, {2.5f, 2}, {TimeSerial(12, 0, 0), 0},
  };
  for (const auto& c : cases) {
    // One expected column serves both conversions because the values in the table fit an Integer
    // as well as a Long.
    EXPECT_EQ(CLng(c.value), c.expected) << CStr(c.value);
    EXPECT_EQ(CInt(c.value), c.expected) << CStr(c.value);
  }
  // The range applies to the rounded value, not to the input: 254.5 becomes 254, and -0.5 becomes
  // 0, which a Byte can hold.
  EXPECT_EQ(CByte(254.5), 254);
  EXPECT_EQ(CByte(-0.5), 0);
  // -32768.5 lies below the smallest Integer but rounds to the even -32768, which fits. At the
  // other end 32767.5 rounds to 32768 and raises 6, as the next test expects.
  EXPECT_EQ(CInt(-32768.5), -32768);
  EXPECT_EQ(CLng("&H7FFFFFFF"), 2147483647);
  // Noon on two successive days gives the same Long: 37991.5 rounds up to 37992 and 37992.5 rounds
  // down to it, since 37992 is the even one.
  EXPECT_EQ(CLng(At(2004, 1, 5, 12)), 37992);
  EXPECT_EQ(CLng(At(2004, 1, 6, 12)), 37992);
}

// Separates the error numbers a caller can tell apart. Unreadable text raises 13, while readable
// text too large for the target raises 6: "&H100000000" needs 33 bits and overflows even for CDbl,
// though a double could hold it. CByte(True) overflows because True is -1. An object raises 13,
// but Nothing raises errObjectNotSet.
TEST(Variant, ConversionErrors) {
  const struct {
    std::function<void()> convert;
    int32_t error;
    const char* what;
  } cases[] = {
      {[] { CInt(32768); }, errOverflow, "CInt(32768)"},
      {[] { CInt(32767.5); }, errOverflow, "CInt(32767.5)"},
      {[] { CInt(-32769); }, errOverflow, "CInt(-32769)"},
      {[] { CInt("&H10000"); }, errOverflow, "CInt(\"&H10000\")"},
      {[] { CByte(-1); }, errOverflow, "CByte(-1)"},
      {[] { CByte(255.5); }, errOverflow, "CByte(255.5)"},
      {[] { CByte(true); }, errOverflow, "CByte(True)"},
      {[] { CLng("99999999999"); }, errOverflow, "CLng(\"99999999999\")"},
      {[] { CLng(2147483647.5); }, errOverflow, "CLng(2147483647.5)"},
      {[] { CLng(1e300); }, errOverflow, "CLng(1E+300)"},
      {[] { CSng(1e39); }, errOverflow, "CSng(1E+39)"},
      {[] { CCur(1e15); }, errOverflow, "CCur(1E+15)"},
      {[] { CDate(1e10); }, errOverflow, "CDate(1E+10)"},
      {[] { CDbl("1e999"); }, errOverflow, "CDbl(\"1e999\")"},
      {[] { CDbl("&H100000000"); }, errOverflow, "CDbl(\"&H100000000\")"},
      {[] { CDbl(""); }, errTypeMismatch, "CDbl(\"\")"},
      {[] { CDbl(" "); }, errTypeMismatch, "CDbl(\" \")"},
      {[] { CDbl("abc"); }, errTypeMismatch, "CDbl(\"abc\")"},
      {[] { CDbl("--1"); }, errTypeMismatch, "CDbl(\"--1\")"},
      {[] { CDbl("1-"); }, errTypeMismatch, "CDbl(\"1-\")"},
      {[] { CDbl("&H"); }, errTypeMismatch, "CDbl(\"&H\")"},
      {[] { CDbl("&HG"); }, errTypeMismatch, "CDbl(\"&HG\")"},
      {[] { CDbl("1e"); }, errTypeMismatch, "CDbl(\"1e\")"},
      {[] { CDbl("12,,3"); }, errTypeMismatch, "CDbl(\"12,,3\")"},
      {[] { CDbl("1.2.3"); }, errTypeMismatch, "CDbl(\"1.2.3\")"},
      {[] { CDbl("True"); }, errTypeMismatch, "CDbl(\"True\")"},
      {[] { CLng("x"); }, errTypeMismatch, "CLng(\"x\")"},
      {[] { CBool("yes"); }, errTypeMismatch, "CBool(\"yes\")"},
      {[] { CDate("abc"); }, errTypeMismatch, "CDate(\"abc\")"},
      {[] { CDate(""); }, errTypeMismatch, "CDate(\"\")"},
      {[] { CDate("2004-13-01"); }, errTypeMismatch, "CDate(\"2004-13-01\")"},
      {[] { CDate("02/30/2004"); }, errTypeMismatch, "CDate(\"02/30/2004\")"},
      {[] { CDate("25:00"); }, errTypeMismatch, "CDate(\"25:00\")"},
      {[] { CDbl(Variant(std::make_shared<Thing>())); }, errTypeMismatch, "CDbl(object)"},
      {[] { CStr(Variant(std::make_shared<Thing>())); }, errTypeMismatch, "CStr(object)"},
      {[] { CLng(Variant(VariantArray(0, 2))); }, errTypeMismatch, "CLng(array)"},
      {[] { CDbl(Variant::Nothing()); }, errObjectNotSet, "CDbl(Nothing)"},
      {[] { CBool(Variant::Null()); }, errInvalidUseOfNull, "CBool(Null)"},
      {[] { CByte(Variant::Null()); }, errInvalidUseOfNull, "CByte(Null)"},
      {[] { CInt(Variant::Null()); }, errInvalidUseOfNull, "CInt(Null)"},
      {[] { CLng(Variant::Null()); }, errInvalidUseOfNull, "CLng(Null)"},
      {[] { CSng(Variant::Null()); }, errInvalidUseOfNull, "CSng(Null)"},
      {[] { CDbl(Variant::Null()); }, errInvalidUseOfNull, "CDbl(Null)"},
      {[] { CCur(Variant::Null()); }, errInvalidUseOfNull, "CCur(Null)"},
      {[] { CDate(Variant::Null()); }, errInvalidUseOfNull, "CDate(Null)"},
      {[] { CStr(Variant::Null()); }, errInvalidUseOfNull, "CStr(Null)"},
  };
  // A std::function has no printable form, so the text in `what` identifies the failing row.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.convert), c.error) << c.what;
}

TEST(Variant, ErrorsCarryThePlatformTextAndTheConversionAsSource) {
  try {
    CInt("x");
    // Reached when CInt returns normally; without it the test would pass with no expectation
    // checked.
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "Type mismatch");
    // The source is the conversion the caller named, so an error from reading the text must still
    // be reported under "CInt".
    EXPECT_EQ(e.Source(), "CInt");
  }
}

// The smallest Long is written -2147483647 - 1 because 2147483648 does not fit an int, and its
// negation would have a wider type that matches no constructor exactly. Currency{INT64_MIN} has no
// positive counterpart in 64 bits, so its text cannot be made by negating the amount first.
// Trailing zeros are dropped: Currency{10000} is "1".
TEST(Variant, CStrWritesThePlatformsText) {
  const struct {
    Variant value;
    const char* expected;
  } cases[] = {
      {Variant(), ""},
      {true, "True"},
      {false, "False"},
      {int16_t{-5}, "-5"},
      {-2147483647 - 1, "-2147483648"},
      {uint8_t{255}, "255"},
      {Currency{15000}, "1.5"},
      {Currency{-1}, "-0.0001"},
      {Currency{INT64_MIN}, "-922337203685477.5808"},
      {Currency{10000}, "1"},
      {1.1f, "1.1"},
      {0.1, "0.1"},
      {1e20, "1E+20"},
      {At(2004, 1, 5, 7, 8, 9), "01/05/2004 07:08:09"},
      {"as is", "as is"},
  };
  for (const auto& c : cases) EXPECT_EQ(CStr(c.value), c.expected);
  // The settings apply from here to the end of the test, so the checks under the default settings
  // have to come before this line.
  const ScopedRegional regional(Continental());
  EXPECT_EQ(CStr(1.5), "1,5");
  EXPECT_EQ(CStr(Currency{15000}), "1,5");
  // A date at midnight is written without a time part.
  EXPECT_EQ(CStr(At(2004, 1, 5)), "05.01.2004");
}

// Hex text of up to four digits reads as a signed 16-bit value, so "&HFFFF" is -1 and "&H8000" is
// -32768, while "&H10000" is 65536; eight digits read as signed 32-bit. Group sizes are not
// checked, so "1,2,3" is 123. An exponent far too small gives 0, and a zero with a huge exponent
// stays 0 instead of overflowing.
TEST(Variant, TextReadsAsANumberThroughTheRegionalSymbols) {
  const struct {
    const char* text;
    double expected;
  } defaults[] = {
      {"1.5", 1.5}, {" -1.5 ", -1.5}, {"+3", 3},     {".5", 0.5},       {"5.", 5},         {"1,234.5", 1234.5},
      {"1,2,3", 123}, {"1e3", 1000}, {"1.5E-3", 0.0015}, {"2D2", 200}, {"&HFF", 255},      {"&hff", 255},
      {"&HFFFF", -1}, {"&H8000", -32768}, {"&HFFFFFFFF", -1}, {"&H10000", 65536}, {"&O17", 15}, {"1e-999", 0},
      {"000000000000000000000000000001", 1}, {"0e999", 0},
  };
  for (const auto& c : defaults) EXPECT_DOUBLE_EQ(CDbl(c.text), c.expected) << c.text;

  const ScopedRegional regional(Continental());
  const struct {
    const char* text;
    double expected;
  } continental[] = {
      {"1,5", 1.5}, {"1.234,5", 1234.5}, {" -1,5 ", -1.5}, {"1,5E3", 1500}, {"1.5", 15},  // "." groups digits here
  };
  for (const auto& c : continental) EXPECT_DOUBLE_EQ(CDbl(c.text), c.expected) << c.text;
  // The comma is now the decimal symbol, so a second one makes the text no number; under the
  // default settings the same text read as 123.
  EXPECT_EQ(ErrorOf([] { CDbl("1,2,3"); }), errTypeMismatch);
  EXPECT_FLOAT_EQ(CSng("2,5"), 2.5f);
  // 1.23456 × 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(CCur("1,23456").Scaled, 12346);
  EXPECT_EQ(CInt("2,5"), 2);
}

// The words are accepted in any letter case and with spaces around them; other text has to read as
// a number. Numbers are tested against zero without rounding first, so "0.5" and Currency{1},
// which is 0.0001, are both True.
TEST(Variant, CBoolReadsTheWordsAndNumbers) {
  const struct {
    Variant value;
    bool expected;
  } cases[] = {
      {"True", true}, {"false", false}, {" TRUE ", true}, {"0", false}, {"-1", true}, {"0.5", true},
      {0.0, false},   {2, true},        {Variant(), false}, {Currency{1}, true}, {Date(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(CBool(c.value), c.expected) << CStr(c.value);
}

TEST(Variant, CCurKeepsFourDecimalPlaces) {
  EXPECT_EQ(CCur(1.23456).Scaled, 12346);
  EXPECT_EQ(CCur(-1.23456).Scaled, -12346);
  EXPECT_EQ(CCur(int32_t{-7}).Scaled, -70000);
  EXPECT_EQ(CCur(true).Scaled, -10000);
  // Text converts exactly, without a detour through a double.
  EXPECT_EQ(CCur("922337203685477.5807").Scaled, INT64_MAX);
  // This amount needs the full 64 bits of INT64_MIN, while a double carries 53 significant bits
  // and would lose the last places. The negative side reaches one ten-thousandth further than the
  // positive one.
  EXPECT_EQ(CCur("-922337203685477.5808").Scaled, INT64_MIN);
  EXPECT_EQ(CCur("123456789012.3456").Scaled, 1234567890123456);
  EXPECT_EQ(CCur("0.00005").Scaled, 0);  // half to even
  // 0.00015 scales to 1.5 and goes to the even 2, where 0.00005 scaled to 0.5 and went to 0.
  EXPECT_EQ(CCur("0.00015").Scaled, 2);
  // Digits after the tie count: 0.000051 scales to 0.51, which is above the half and rounds up to
  // 1.
  EXPECT_EQ(CCur("0.000051").Scaled, 1);
  EXPECT_EQ(CCur("1.5e2").Scaled, 1500000);
  EXPECT_EQ(CCur("&HFF").Scaled, 2550000);
  // One step past INT64_MAX: the same digits are valid with a minus sign and overflow without one.
  EXPECT_EQ(ErrorOf([] { CCur("922337203685477.5808"); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { CCur("1e15"); }), errOverflow);
  EXPECT_DOUBLE_EQ(CDbl(Currency{12345}), 1.2345);
}

// Parts left out of the text get defaults: a missing day is the first, and a missing date is day
// zero. The two-digit years 04 and 99 read as 2004 and 1999. In the last row the day before day
// zero is -1, and the quarter day for 06:00 is added to the magnitude, giving -1.25 and not -0.75.
TEST(Variant, TextReadsAsADateThroughTheRegionalSettings) {
  const struct {
    const char* text;
    Date expected;
  } defaults[] = {
      {"01/05/2004", At(2004, 1, 5)},
      {"1/5/04", At(2004, 1, 5)},
      {"12/31/99", At(1999, 12, 31)},
      {"01/05/2004 07:08:09", At(2004, 1, 5, 7, 8, 9)},
      {"01/05/2004 7:08 PM", At(2004, 1, 5, 19, 8)},
      {"2004-01-05", At(2004, 1, 5)},  // a leading year reads year first
      {"2004/12/31 23:59:58", At(2004, 12, 31, 23, 59, 58)},
      {"07:08:09", TimeSerial(7, 8, 9)},
      {"12:30 am", TimeSerial(0, 30, 0)},
      {"12:30pm", TimeSerial(12, 30, 0)},
      {"January 5, 2004", At(2004, 1, 5)},
      {"Monday, January 05, 2004", At(2004, 1, 5)},
      {"5 Jan 2004 07:08", At(2004, 1, 5, 7, 8)},
      {"Jan 2004", At(2004, 1, 1)},
      {"1/2004", At(2004, 1, 1)},
      {"  02/29/2004  ", At(2004, 2, 29)},
      {"12/29/1899 06:00", Date(-1.25)},
  };
  for (const auto& c : defaults) EXPECT_EQ(CDate(c.text), c.expected) << c.text;

  const ScopedRegional regional(Continental());
  const struct {
    const char* text;
    Date expected;
  } continental[] = {
      {"05.01.2004", At(2004, 1, 5)},
      {"5.1.04", At(2004, 1, 5)},
      {"05.01.2004 07:08:09", At(2004, 1, 5, 7, 8, 9)},
      {"05/01/2004", At(2004, 1, 5)},
      {"2004-01-05", At(2004, 1, 5)},
  };
  // "05/01/2004" is now 5 January: the regional settings decide the order of day and month, and
  // the slash does not bring back month first.
  for (const auto& c : continental) EXPECT_EQ(CDate(c.text), c.expected) << c.text;
  EXPECT_EQ(ErrorOf([] { CDate("01.13.2004"); }), errTypeMismatch);  // no swapping of day and month
}

// CStr and CDate must agree on a form that keeps the exact second, from the year 100 to the last
// second of 9999. A bare time and a date at midnight are included because each is written with one
// of its two parts left out.
TEST(Variant, DatesComeBackFromTheirOwnText) {
  const Date dates[] = {At(2004, 1, 5, 7, 8, 9), At(2004, 1, 5), TimeSerial(23, 59, 59), At(1999, 12, 31, 12),
                        At(100, 1, 1), At(9999, 12, 31, 23, 59, 59)};
  for (const Date d : dates) EXPECT_EQ(CDate(CStr(d)), d) << CStr(d);
  RegionalSettings s = Continental();
  // Makes the time separator equal to the date separator, the ambiguous case. "23.59.59" has no
  // valid month in 59, so it must come back as a time.
  s.TimeSeparator = ".";
  s.ShortTimeFormat = "HH.mm.ss";
  const ScopedRegional regional(s);
  for (const Date d : dates) EXPECT_EQ(CDate(CStr(d)), d) << CStr(d);
}

TEST(Variant, NumbersConvertToDatesWithinTheDateRange) {
  EXPECT_EQ(CDate(37991.5), At(2004, 1, 5, 12));
  EXPECT_EQ(CDate(Variant()), Date());
  EXPECT_EQ(CDate(true), Date(-1.0));
  // -657434.5 is noon on the first day allowed, since the fraction of a negative date counts away
  // from zero. It is therefore valid although it is less than -657434; -657435, a whole day
  // earlier, raises 6.
  EXPECT_EQ(CDate(-657434.5), Date(-657434.5));
  // The last day allowed is 2958465, so this is the first value past the range.
  EXPECT_EQ(ErrorOf([] { CDate(2958466.0); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { CDate(-657435.0); }), errOverflow);
  EXPECT_EQ(ErrorOf([] { CDate("38000"); }), errTypeMismatch);  // a number as text is no date
}

// Both tests answer False where a conversion would raise: Null, objects, arrays and "1e999", whose
// CDbl raises 6. A Date is not numeric, although Compare treats it as a number. A lone "2004" is a
// number and no date.
TEST(Variant, IsNumericAndIsDate) {
  const struct {
    Variant value;
    bool numeric;
    bool date;
  } cases[] = {
      {Variant(), true, false},   {Variant::Null(), false, false}, {true, true, false},     {1, true, false},
      {Currency{1}, true, false}, {1.5, true, false},              {Date(), false, true},   {"1.5", true, false},
      {"1e3", true, false},       {"", false, false},              {" ", false, false},     {"abc", false, false},
      {"1e999", false, false},    {"01/05/2004", false, true},     {"7:08", false, true},   {"2004", true, false},
      {std::make_shared<Thing>(), false, false}, {VariantArray(0, 0), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNumeric(c.value), c.numeric) << TypeName(c.value);
    EXPECT_EQ(IsDate(c.value), c.date) << TypeName(c.value);
  }
}

// Empty takes the kind of its partner, equal to 0 beside a number and to "" beside a text. Text is
// not converted, so "4" is greater than 5. By character code "a" (97) follows "B" (66); ignoring
// case reverses that. The two Currency amounts differ in the last place and would be equal as
// doubles, so they need an exact comparison.
TEST(Variant, CompareFollowsThePlatformsRules) {
  const struct {
    Variant a;
    Variant b;
    bool ignoreCase;
    int32_t expected;
  } cases[] = {
      {1, 2, false, -1},
      {2.0, int16_t{2}, false, 0},
      {true, -1, false, 0},
      {Variant(), 0, false, 0},
      {Variant(), "", false, 0},
      {Variant(), "a", false, -1},
      {"a", "B", false, 1},
      {"a", "B", true, -1},
      {"abc", "ABC", true, 0},
      {"ab", "abc", false, -1},
      {5, "abc", false, -1},  // a number is less than a text
      {"4", 5, false, 1},
      {At(2004, 1, 5), 37991.0, false, 0},
      {Currency{INT64_MAX}, Currency{INT64_MAX - 1}, false, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Compare(c.a, c.b, c.ignoreCase), c.expected) << CStr(c.a) << " ? " << CStr(c.b);
  EXPECT_EQ(ErrorOf([] { Compare(Variant::Null(), 1); }), errInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { Compare(1, Variant(std::make_shared<Thing>())); }), errTypeMismatch);
}

TEST(Variant, EqualityIsSameTypeAndValue) {
  EXPECT_EQ(Variant(1), Variant(1));
  // Stricter than Compare, which finds a Long and an Integer of the same value equal.
  EXPECT_NE(Variant(1), Variant(int16_t{1}));
  EXPECT_NE(Variant(1.0), Variant(Date(1.0)));
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_EQ(Variant::Nothing(), Variant::Nothing());
  const auto thing = std::make_shared<Thing>();
  EXPECT_EQ(Variant(thing), Variant(thing));
  // Two objects of the same class are different values; equality looks at which object is held,
  // not at its contents.
  EXPECT_NE(Variant(thing), Variant(std::make_shared<Thing>()));
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  EXPECT_EQ(Variant(VariantArray::Of({1, "x"})), Variant(VariantArray::Of({1, "x"})));
  // The lower bound is part of an array's value: the same items numbered from 0 and from 1 are not
  // equal.
  EXPECT_NE(Variant(VariantArray::Of({1, "x"})), Variant(VariantArray::Of({1, "x"}, 1)));
}

TEST(Variant, ObjectsAreSharedAndArraysCopied) {
  const auto thing = std::make_shared<Thing>();
  const Variant held(thing);
  EXPECT_EQ(held.AsObject(), thing);
  EXPECT_EQ(ErrorOf([] { Variant(1).AsObject(); }), errTypeMismatch);

  // The array is held through a std::unique_ptr, so copying has to clone it. Construction and
  // assignment are separate functions, and each is checked by changing the new Variant and reading
  // the original.
  Variant original(VariantArray::Of({1, 2}));
  Variant copy = original;
  copy.AsArray().At(0) = "changed";
  EXPECT_EQ(original.AsArray().At(0), Variant(1));
  Variant assigned;
  assigned = original;
  assigned.AsArray().At(1) = 5.0;
  EXPECT_EQ(original.AsArray().At(1), Variant(2));
  EXPECT_EQ(ErrorOf([] { Variant("x").AsArray(); }), errTypeMismatch);
}

TEST(Variant, ArraysHaveBoundsPerDimension) {
  VariantArray list(1, 3);
  EXPECT_EQ(list.Dimensions(), 1);
  EXPECT_EQ(list.LBound(), 1);
  EXPECT_EQ(list.UBound(), 3);
  list.At(3) = "last";
  EXPECT_EQ(list.Items().back(), Variant("last"));
  EXPECT_TRUE(list.At(1).IsEmpty());

  VariantArray table(0, 1, 1, 3);
  EXPECT_EQ(table.Dimensions(), 2);
  EXPECT_EQ(table.UBound(1), 1);
  EXPECT_EQ(table.LBound(2), 1);
  EXPECT_EQ(table.UBound(2), 3);
  // Storage is row by row. With rows 0 to 1 and columns 1 to 3, element (1, 2) is at 1 × 3 + (2 -
  // 1) = 4, and (0, 3) is at 0 × 3 + (3 - 1) = 2.
  table.At(1, 2) = 12;
  table.At(0, 3) = 3;
  EXPECT_EQ(table.Items()[4], Variant(12));
  EXPECT_EQ(table.Items()[2], Variant(3));

  // An upper bound one below the lower means no elements, and UBound still returns it as given.
  const VariantArray none(0, -1);
  EXPECT_EQ(none.UBound(), -1);
  EXPECT_TRUE(none.Items().empty());

  // The number of indexes must match the number of dimensions, even where the bounds would admit
  // the value, as with list.At(1, 1).
  const struct {
    std::function<void()> access;
    const char* what;
  } outOfRange[] = {
      {[&] { list.At(0); }, "below the lower bound"},
      {[&] { list.At(4); }, "above the upper bound"},
      {[&] { list.At(1, 1); }, "two indexes on one dimension"},
      {[&] { table.At(0); }, "one index on two dimensions"},
      {[&] { table.At(2, 1); }, "row out of range"},
      {[&] { table.At(0, 0); }, "column out of range"},
      {[&] { list.LBound(2); }, "a dimension it does not have"},
      {[&] { table.UBound(0); }, "dimension 0"},
      {[] { VariantArray(5, 3); }, "upper bound two below lower"},
  };
  for (const auto& c : outOfRange) EXPECT_EQ(ErrorOf(c.access), errSubscriptOutOfRange) << c.what;
}

// Bounds at the edges of a Long. A dimension may span the whole range while
// the array holds nothing; a negative count raises 9; more elements than a
// Long counts (however the product of the dimensions comes out) raise 7
// before any memory is asked for.
TEST(Variant, ArrayBoundsAtTheEdgesOfALong) {
  constexpr int32_t kMin = INT32_MIN;
  constexpr int32_t kMax = INT32_MAX;
  // A count is upper - lower + 1 and is judged per dimension before the product. {kMax, kMin,
  // kMax, kMin} has two negative counts whose product is positive, yet it raises 9; {0, -2, kMin,
  // kMax} raises 9 and not 7. A dimension of 2^32 beside an empty one is valid, because the
  // product is 0.
  const struct {
    std::vector<int32_t> bounds;  // lower and upper of each dimension
    int32_t error;
    size_t elements;
  } cases[] = {
      {{0, -1}, 0, 0},
      {{kMax, kMax}, 0, 1},
      {{kMin, kMin}, 0, 1},
      {{kMax, kMax - 1}, 0, 0},
      {{kMin + 1, kMin}, 0, 0},
      {{5, 3}, errSubscriptOutOfRange, 0},
      {{kMax, kMin}, errSubscriptOutOfRange, 0},
      {{kMin, kMax}, errOutOfMemory, 0},
      {{kMin, -1}, errOutOfMemory, 0},
      {{0, 2, 1, 4}, 0, 12},
      {{kMin, kMax, 1, 0}, 0, 0},
      {{1, 0, kMin, kMax}, 0, 0},
      {{kMax, kMax, kMin, kMin}, 0, 1},
      {{0, -2, 0, 0}, errSubscriptOutOfRange, 0},
      {{0, 0, 5, 3}, errSubscriptOutOfRange, 0},
      {{0, -2, kMin, kMax}, errSubscriptOutOfRange, 0},
      {{kMax, kMin, kMax, kMin}, errSubscriptOutOfRange, 0},
      {{kMin, kMax, kMin, kMax}, errOutOfMemory, 0},          // 2^64: wraps to 0 in 64 bits
      {{kMin + 1, kMax, kMin + 1, kMax}, errOutOfMemory, 0},  // wraps negative in 64 bits
      {{0, kMax, kMin, kMax}, errOutOfMemory, 0},             // 2^63
      {{0, 65535, 0, 65535}, errOutOfMemory, 0},              // 2^32
      {{0, 1, 1, 1 << 30}, errOutOfMemory, 0},                // 2^31, one past a Long
  };
  for (const auto& c : cases) {
    const std::vector<int32_t>& b = c.bounds;
    const std::string what = ::testing::PrintToString(b);
    // Declared outside the lambda because the checks below read it after construction has
    // succeeded.
    VariantArray array;
    const int32_t error = ErrorOf([&] {
      // Two numbers describe one dimension, four describe two.
      array = b.size() == 2 ? VariantArray(b[0], b[1]) : VariantArray(b[0], b[1], b[2], b[3]);
    });
    EXPECT_EQ(error, c.error) << what;
    // After an error the array is still the default one without dimensions, so there is nothing to
    // read back. A wrong error number has already been reported by the line above.
    if (error != 0 || c.error != 0) continue;
    EXPECT_EQ(array.Items().size(), c.elements) << what;
    for (int32_t dimension = 1; dimension <= array.Dimensions(); ++dimension) {
      // The bounds lie in pairs, so dimension 2 starts at (2 - 1) × 2 = 2, with its lower bound in
      // b[2] and its upper in b[3].
      const auto d = static_cast<size_t>(dimension - 1) * 2;
      EXPECT_EQ(array.LBound(dimension), b[d]) << what;
      // An array stores lower and count, so the upper bound has to be worked out again. For kMin
      // to kMax that is kMin + 2^32 - 1, where the count alone exceeds 32 bits.
      EXPECT_EQ(array.UBound(dimension), b[d + 1]) << what;
    }
    // The first and the last element, when there are any.
    const int32_t expected = c.elements == 0 ? errSubscriptOutOfRange : 0;
    // 0 picks the lower bounds and 1 the upper ones: for {0, 2, 1, 4} that is (0, 1) and then (2,
    // 4). An empty array must raise 9 at both ends, even if one of its dimensions admits the
    // index.
    for (const size_t end : {size_t{0}, size_t{1}}) {
      EXPECT_EQ(ErrorOf([&] { b.size() == 2 ? array.At(b[end]) : array.At(b[end], b[2 + end]); }), expected)
          << what;
    }
  }

  // A list from a lower bound: its last subscript must still be a Long.
  EXPECT_EQ(VariantArray::Of({1, 2}, kMax - 1).UBound(), kMax);
  EXPECT_EQ(ErrorOf([] { VariantArray::Of({1, 2}, kMax); }), errSubscriptOutOfRange);
  // Even an empty list is refused here, because its upper bound would be kMin - 1, which is no
  // Long.
  EXPECT_EQ(ErrorOf([] { VariantArray::Of({}, kMin); }), errSubscriptOutOfRange);
}

// Odd and random texts: a conversion either succeeds or raises a ComError of
// its own (6 or 13); it never crashes, hangs or raises anything else.
void ExpectOnlyConversionErrors(const std::string& text) {
  const Variant value(text);
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single one.
  for (auto convert : {+[](const Variant& v) { CDbl(v); }, +[](const Variant& v) { CDate(v); },
                       +[](const Variant& v) { CLng(v); }, +[](const Variant& v) { CCur(v); },
                       +[](const Variant& v) { CBool(v); }, +[](const Variant& v) { IsNumeric(v); },
                       +[](const Variant& v) { IsDate(v); }}) {
    try {
      convert(value);
    } catch (const ComError& e) {
      // The value is a String, so the errors for Null or a missing object have no place here. An
      // exception of another type is not caught and fails the test.
      EXPECT_TRUE(e.Number() == errTypeMismatch || e.Number() == errOverflow) << e.Number() << " for " << text;
    }
  }
}

TEST(Variant, OddTextNeverBreaksAConversion) {
  // The long runs of digits and separators probe buffer sizes, recursion and running time. The
  // text with a zero byte passes its length, 3, because it would otherwise end at that byte; its
  // literal is split so that "\0" and "2" do not merge into one octal escape.
  const std::string odd[] = {
      "", " ", "\t", "1e999", "-1e999", "1e-999", "--1", "+-1", "12,,3", "1..2", "&H", "&O", "&", "&H-1",
      "&HFFFFFFFFFFFFFFFFFFFF", "1e", "1e+", "e5", ".", ",", "-", "+", "1 2", "1e99999999999999999999",
      "0.0000000000000000000000000000000000000001e-400", "NaN", "inf", "-inf", "Infinity", "0x10",
      std::string(100000, '9'), std::string(100000, '0') + "1", "1" + std::string(400, '0'),
      "0." + std::string(400, '0') + "1", std::string(5000, '/'), std::string(5000, ':'), "1/1/1/1", "1:2:3:4",
      "99999999999/1/1", "1/1/99999999999", "12:00 PM PM", "PM", "AM 12:00", "January", "January January 2004",
      "32/1/2004", "0/0/0", "2004-02-30", "24:00:00", "23:60", "23:59:60", "-1:00", "1/-1/2004", "Monday",
      "\xff\xfe", std::string("1\0" "2", 3), "1,5e3,5", "  +  1", "1 e5", "(1)", "$1", "1%", "T", "2004-01-05T07:08:09",
  };
  for (const std::string& text : odd) ExpectOnlyConversionErrors(text);
  // The same texts again with comma and point in exchanged roles, so that "1,5e3,5" or "1..2"
  // takes other paths through the number reader.
  const ScopedRegional regional(Continental());
  for (const std::string& text : odd) ExpectOnlyConversionErrors(text);
}

TEST(Variant, RandomTextNeverBreaksAConversion) {
  // Made of the characters the readers give meaning to: digits, separators, signs, exponent
  // letters, the "&H" and "&O" prefixes, AM/PM and the letters of "Jan". Random text from it gets
  // further into the parsing than arbitrary bytes would.
  static constexpr std::string_view kAlphabet = "0123456789.,:/-+ eEdDhHoO&aApPmMJanT\t";
  // A fixed seed makes a failure repeatable with the same standard library; the distributions may
  // produce other texts with another one.
  std::mt19937 random(20040105);
  std::uniform_int_distribution<std::size_t> length(0, 24);
  // Both ends of the distribution are inclusive, hence size() - 1. The length above may likewise
  // be 0, which tests empty text.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // The length is drawn once, when the loop starts, and then counted down; a character is drawn
    // for each step.
    for (std::size_t n = length(random); n > 0; --n) text += kAlphabet[pick(random)];
    ExpectOnlyConversionErrors(text);
  }
}

}  // namespace
}  // namespace runtime
