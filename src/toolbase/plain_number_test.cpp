/*
 * Compares ReadPlainNumber, the short road for simple number text, with the runtime's general
 * conversion over many texts and regional settings. A result or a raised error is turned into one
 * comparable Outcome. Where the short road gives a value, it must equal the general one bit for
 * bit; where it gives nothing, the public functions must still answer as the general road does. A
 * last test pins texts and settings that the short road must decline.
 */
#include "toolbase/internal/plain_number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/locale_test_support.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase {
namespace {

using runtime::testing::ScopedRegional;
using testing::Continental;
using testing::LocaleTest;

// A double bit for bit (the sign of a zero counts), or the number of the
// error raised instead.
struct Outcome {
  // Stays 0 on an error, so two failures are equal when their error numbers are.
  uint64_t bits = 0;
  int32_t error = 0;
  bool operator==(const Outcome&) const = default;
};

// A float from CSng is widened to double, which is exact, so one Outcome serves both types.
// Exceptions other than ComError are not caught here.
template <class F>
Outcome OutcomeOf(F&& read) {
  try {
    return {std::bit_cast<uint64_t>(static_cast<double>(read())), 0};
  } catch (const runtime::ComError& e) {
    return {0, e.Number()};
  }
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.error != 0) return out << "error " << o.error;
  return out << std::bit_cast<double>(o.bits);
}

// The general roads as they read every text: StrToDbl makes the user's
// decimal symbol (when it fits in one character) a ".", then "." and "," the
// decimal and grouping symbols, and the runtime reads that; StringToFloat
// makes "." the decimal symbol.
std::string StrToDblForm(std::string_view text) {
  const runtime::RegionalSettings& regional = runtime::Regional();
  const std::string decimal = runtime::Len(regional.DecimalSymbol) <= 1 ? regional.DecimalSymbol : ".";
  std::string form;
  // Mapping one character at a time keeps the two symbols apart: with "," as the decimal and "."
  // as the grouping symbol, "1.000,5" first becomes "1.000.5" and then "1,000,5". Two whole
  // replacements in a row would turn the new commas into points again.
  for (const char c : runtime::Replace(text, decimal, ".")) {
    if (c == '.') {
      form += regional.DecimalSymbol;
    } else if (c == ',') {
      form += regional.DigitGroupingSymbol;
    } else {
      form += c;
    }
  }
  return form;
}

Outcome GeneralStrToDbl(std::string_view text) {
  const std::string form = StrToDblForm(text);
  // Empty text counts as 0 here; GeneralStringToFloat makes no such exception and passes it on to
  // CDbl.
  return OutcomeOf([&] { return form.empty() ? 0.0 : runtime::CDbl(form); });
}

Outcome GeneralStrToSng(std::string_view text) {
  const std::string form = StrToDblForm(text);
  return OutcomeOf([&] { return form.empty() ? 0.0f : runtime::CSng(form); });
}

Outcome GeneralStringToFloat(std::string_view text) {
  return OutcomeOf([&] { return runtime::CDbl(runtime::Replace(text, ".", runtime::Regional().DecimalSymbol)); });
}

std::string Digits(std::mt19937_64& random, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// Texts of the plain shape with every part present or not, "." and "," as
// the point, long mantissas and exponents near the ends of the range; hand
// picked texts around the edges; and short random texts of the characters
// that number text is made of.
std::vector<std::string> Texts() {
  // Some texts sit on both sides of a limit of the plain reader: 40 and 41 characters, exponents
  // of three digits ("1E-005") and of four ("1e0005"). 9007199254740993 is 2 to the 53rd plus 1,
  // halfway between two doubles, so it tests the rounding.
  std::vector<std::string> texts{
      "9007199254740993", "9007199254740993.0000000001", "0.1", "1.7976931348623157e308",
      "1.7976931348623159e308", "2.2250738585072014E-308", "2.2250738585072011e-308", "4.9e-324",
      "1e-400", "1e400", "0", "-0", "0.000", "-0.0e5", "00012.5000", "1.", ".5", "-.5", "+.5e+3", "1E-005",
      "1e0005", "1.5.5", "1,5,5", "1,000.5", "1.000,5", "1,000", " 1.5", "1.5 ", "1e", "1e+", "e5", "-", "+", ".",
      ",", "", "1d5", "1D-3", "&H10", "&O17", "1_5", "+-1", "-+1", "--1", "1e--5", "\xD9\xA1", "1.5\xE2\x82\xAC",
      "\xE2\x88\x92" "5", "~5", "15", "51", "5e5", "1234567890123456789012345678901234567890",
      "12345678901234567890123456789012345678901", "1.5E-07", "-2.5E-300", "1E+20",
  };
  // A fixed seed, with remainders taken straight from the engine, gives the same random choices on
  // every run, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    const auto sign = random() % 4;
    if (sign >= 2) text += sign == 2 ? '+' : '-';
    // About a third of the digit runs may reach 24 digits, more than a double can hold; the others
    // have at most 5. Both kinds may be empty.
    text += Digits(random, random() % 3 == 0 ? random() % 25 : random() % 6);
    const auto point = random() % 3;
    if (point > 0) text += point == 1 ? '.' : ',';
    text += Digits(random, random() % 3 == 0 ? random() % 25 : random() % 6);
    if (random() % 2 == 0) {
      text += random() % 2 == 0 ? 'E' : 'e';
      if (random() % 2 == 0) text += random() % 2 == 0 ? '-' : '+';
      text += random() % 4 == 0 ? std::to_string(random() % 400) : Digits(random, random() % 5);
    }
    texts.push_back(text);
  }
  const std::string_view alphabet = "0123456789.,+-eEdD &H";
  for (int i = 0; i < 800; ++i) {
    std::string text;
    for (std::size_t n = random() % 10; n > 0; --n) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  const CLocaleInfo locale;
  for (int i = 0; i < 400; ++i) {
    const double mantissa = static_cast<double>(random() % 10000000) - 5000000;
    texts.push_back(locale.FloatToString(std::ldexp(mantissa, static_cast<int>(random() % 200) - 100)));
  }
  return texts;
}

runtime::RegionalSettings With(std::string decimal, std::string grouping, std::string negative = "-") {
  runtime::RegionalSettings s;
  s.DecimalSymbol = std::move(decimal);
  s.DigitGroupingSymbol = std::move(grouping);
  s.NegativeSign = std::move(negative);
  return s;
}

class PlainNumberTest : public LocaleTest {};

TEST_F(PlainNumberTest, ReadsEveryTextAsTheGeneralRoadDoes) {
  const std::vector<std::string> texts = Texts();
  // A decimal symbol other than "." or "," makes ReadPlainNumber decline every text, as do the
  // grouping symbols "e" and "E" and the negative signs "1" and "." in these rows. There the test
  // compares only the public functions with the general roads.
  const std::vector<runtime::RegionalSettings> settings{
      runtime::RegionalSettings{}, Continental(), With(",", " "), With(".", "'"), With(".", ""), With(",", ","),
      With(".", "e"), With(",", "E"), With(".", ",", "~"), With(".", ",", "1"), With(",", ".", "."),
      With(",", ".", "\xE2\x88\x92"), With("ab", ","), With("e", ","), With("", ","), With("'", ","),
  };
  for (const runtime::RegionalSettings& s : settings) {
    const ScopedRegional regional(s);
    const CLocaleInfo locale;
    std::size_t plain = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE("text \"" + text + "\" decimal \"" + s.DecimalSymbol + "\" grouping \"" +
                   s.DigitGroupingSymbol + "\" negative \"" + s.NegativeSign + "\"");
      const Outcome general = GeneralStrToDbl(text);
      if (const auto value = ReadPlainNumber(text, runtime::Regional())) {
        ++plain;
        EXPECT_EQ((Outcome{std::bit_cast<uint64_t>(*value), 0}), general);
        EXPECT_EQ(GeneralStringToFloat(text), general);
      }
      EXPECT_EQ(OutcomeOf([&] { return MUtility::StrToDbl(text); }), general);
      EXPECT_EQ(OutcomeOf([&] { return MUtility::StrToSng(text); }), GeneralStrToSng(text));
      EXPECT_EQ(OutcomeOf([&] { return locale.StringToFloat(text); }), GeneralStringToFloat(text));
    }
    // Narrower than what the plain reader accepts: it also works with the negative signs "~" and
    // the Unicode minus, but the count below does not ask for that.
    const bool ordinary = (s.DecimalSymbol == "." || s.DecimalSymbol == ",") && s.NegativeSign == "-" &&
                          s.DigitGroupingSymbol != "e" && s.DigitGroupingSymbol != "E";
    if (ordinary) {
      // Without this lower limit, a reader that gave std::nullopt for every text would pass all
      // the comparisons above.
      EXPECT_GT(plain, texts.size() / 4) << "the plain road is taken";
    }
  }
}

// The texts fail at different steps: zeros and values below DBL_MIN are dropped after the
// conversion, "1e400" is out of range for from_chars, and "1,000.5" breaks off at the comma, which
// is neither a digit, a point nor an "E" under the default settings.
TEST_F(PlainNumberTest, LeavesToTheGeneralRoadWhatItReadsItsOwnWay) {
  struct Case {
    const char* text;
    const char* why;
  };
  const std::vector<Case> cases{
      {"-0", "a zero loses its sign"},       {"1e-400", "too small for a double reads as 0"},
      {"4.9e-324", "beneath the normal range"}, {"1e400", "beyond the range raises 6"},
      {"1,000.5", "digit grouping"},          {" 1.5", "blanks around"},
      {"1D3", "the D exponent"},              {"&H10", "hexadecimal"},
      {"1e0005", "a long exponent"},          {"", "empty text"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadPlainNumber(c.text, runtime::Regional())) << c.why;
  // "1.5" itself has no "E": the settings are checked before the characters are read, so they rule
  // out every text.
  EXPECT_FALSE(ReadPlainNumber("1.5", With(".", "E"))) << "a grouping symbol E would be taken at the exponent";
  EXPECT_FALSE(ReadPlainNumber("1.5", With(".", ",", "1"))) << "a negative sign that starts with a digit";
  EXPECT_EQ(ReadPlainNumber("1,5", Continental()), 1.5);
  EXPECT_EQ(ReadPlainNumber("-1.5E-3", Continental()), -0.0015);
}

}  // namespace
}  // namespace toolbase
