/*
 * Checks the text functions with tables of cases, then with random bytes. A table row holds the
 * input and the expected result, and a loop compares them; arguments that must be refused go
 * through ExpectInvalidCall instead. Malformed bytes appear in many tables, because positions,
 * cuts and matches must treat each of them as one character. The last test ties the functions
 * together by rules that hold for whatever bytes are drawn.
 */
#include "runtime/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"

namespace runtime {
namespace {

// Five characters in thirteen bytes: two, two, two, three and four bytes.
const std::string kMixed = "ÄÖü€𝄞";

// ADD_FAILURE records a failure without throwing, so the catch does not see it and the test goes
// on to its next check. An exception that is not a ComError is not caught here and ends the test.
void ExpectInvalidCall(const std::function<void()>& call, const char* what) {
  try {
    call();
    ADD_FAILURE() << "no error for " << what;
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errInvalidProcedureCall) << what;
  }
}

// A sequence that breaks off counts byte by byte, not as one bad unit: E2 82 gives 2, while E2 82
// AC is well-formed and gives 1. Literals such as "\xFF" "b" are split because the escape would
// otherwise take the b as a further hex digit.
TEST(Text, LenCountsCharactersAndEachMalformedByteAsOne) {
  const struct {
    std::string text;
    int32_t length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {kMixed, 5},
      {"\xC3", 1},                    // lead byte at the end
      {"a\xFF" "b", 3},               // never a UTF-8 byte
      {"\xE2\x82", 2},                // euro sign cut short
      {"\xE2\x82\xAC", 1},            // the whole euro sign
      {"\xF0\x9D\x84", 3},            // clef cut short
      {"\xC0\x80", 2},                // overlong NUL
      {"\xED\xA0\x80", 3},            // surrogate
      {"\xF4\x90\x80\x80", 4},        // beyond U+10FFFF
      {"\x80\xBF", 2},                // lone continuation bytes
      {"\xC3\xA9\xA9", 2},            // é and a stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(Len(c.text), c.length) << c.text;
}

// The results are computed while the table is built. A count or start past the end is not an
// error: Mid from 6 of five characters is empty. In a, E2, 82, b the two stray bytes are
// characters 2 and 3, so Mid may part them.
TEST(Text, LeftRightMidCutWholeCharacters) {
  const struct {
    std::string result;
    std::string expected;
  } cases[] = {
      {Left(kMixed, 2), "ÄÖ"},
      {Left(kMixed, 0), ""},
      {Left(kMixed, 99), kMixed},
      {Right(kMixed, 2), "€𝄞"},
      {Right(kMixed, 0), ""},
      {Right(kMixed, 5), kMixed},
      {Right(kMixed, 99), kMixed},
      {Mid(kMixed, 3), "ü€𝄞"},
      {Mid(kMixed, 4, 1), "€"},
      {Mid(kMixed, 5, 10), "𝄞"},
      {Mid(kMixed, 6), ""},
      {Mid(kMixed, 99, 2), ""},
      {Mid(kMixed, 1, 0), ""},
      {Mid("a\xE2\x82" "b", 2, 1), "\xE2"},
      {Mid("a\xE2\x82" "b", 3), "\x82" "b"},
      {Mid("\xC3\xA9\xA9", 2), "\xA9"},
      {Right("x\xF0\x9D\x84", 1), "\x84"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);

  ExpectInvalidCall([] { Mid("abc", 0); }, "Mid start 0");
  ExpectInvalidCall([] { Mid("abc", 0, 1); }, "Mid start 0 with length");
  ExpectInvalidCall([] { Mid("abc", 1, -1); }, "Mid negative length");
  ExpectInvalidCall([] { Left("abc", -1); }, "Left negative");
  ExpectInvalidCall([] { Right("abc", -1); }, "Right negative");
}

// The answer counts from the beginning of the text, not from `start`: looking for c in abcABC from
// 4 with vbTextCompare gives 6. An empty `find` may stand one past the end, so abc answers 4 for
// start 4 but 0 for start 5.
TEST(Text, InStrFindsCharacterPositions) {
  const struct {
    int32_t start;
    std::string text;
    std::string find;
    CompareMethod compare;
    int32_t expected;
  } cases[] = {
      {1, kMixed, "€", vbBinaryCompare, 4},
      {1, kMixed, "𝄞", vbBinaryCompare, 5},
      {5, kMixed, "€", vbBinaryCompare, 0},
      {1, kMixed, "öü", vbBinaryCompare, 0},
      {1, kMixed, "öÜ", vbTextCompare, 2},
      {1, "abcABC", "C", vbBinaryCompare, 6},
      {1, "abcABC", "C", vbTextCompare, 3},
      {4, "abcABC", "c", vbTextCompare, 6},
      {1, "abc", "", vbBinaryCompare, 1},
      {3, "abc", "", vbBinaryCompare, 3},
      {4, "abc", "", vbBinaryCompare, 4},
      {5, "abc", "", vbBinaryCompare, 0},
      {1, "", "", vbBinaryCompare, 0},
      {1, "", "a", vbBinaryCompare, 0},
      {9, "abc", "a", vbBinaryCompare, 0},
      // A match never starts or ends inside a character.
      {1, "é", "\xA9", vbBinaryCompare, 0},
      {1, "\xC3\xA9\xA9", "\xA9", vbBinaryCompare, 2},
      {1, "€", "\xE2\x82", vbBinaryCompare, 0},
      {1, "x\xE2\x82" "y", "\xE2\x82", vbBinaryCompare, 2},
      {1, "A\xFF" "a", "\xFF" "A", vbTextCompare, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InStr(c.start, c.text, c.find, c.compare), c.expected)
        << c.start << " '" << c.text << "' '" << c.find << "' " << c.compare;
  }
  EXPECT_EQ(InStr("abcabc", "c"), 3);
  EXPECT_EQ(InStr("ABC", "b", vbTextCompare), 2);
  ExpectInvalidCall([] { InStr(0, "abc", "a"); }, "InStr start 0");
}

// `start` limits where a match may end, not where it begins: in abcabc the bc at 5 ends at 6, so
// start 5 passes it over and answers 2, while start 6 accepts it. A start past the end answers 0,
// as abc with start 4 shows.
TEST(Text, InStrRevFindsTheLastMatchEndingByStart) {
  const struct {
    std::string text;
    std::string find;
    int32_t start;
    CompareMethod compare;
    int32_t expected;
  } cases[] = {
      {"abcabc", "bc", -1, vbBinaryCompare, 5},
      {"abcabc", "bc", 5, vbBinaryCompare, 2},
      {"abcabc", "bc", 6, vbBinaryCompare, 5},
      {"€x€", "€", -1, vbBinaryCompare, 3},
      {"€x€", "€", 2, vbBinaryCompare, 1},
      {"ABCabc", "B", -1, vbTextCompare, 5},
      {"ABCabc", "B", -1, vbBinaryCompare, 2},
      {"abc", "", -1, vbBinaryCompare, 3},
      {"abc", "", 2, vbBinaryCompare, 2},
      {"abc", "a", 4, vbBinaryCompare, 0},
      {"", "a", -1, vbBinaryCompare, 0},
      {"\xC3\xA9\xA9", "\xA9", -1, vbBinaryCompare, 2},
      {"é", "\xA9", -1, vbBinaryCompare, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InStrRev(c.text, c.find, c.start, c.compare), c.expected)
        << "'" << c.text << "' '" << c.find << "' " << c.start;
  }
  ExpectInvalidCall([] { InStrRev("abc", "a", 0); }, "InStrRev start 0");
  ExpectInvalidCall([] { InStrRev("abc", "a", -2); }, "InStrRev start -2");
}

// The characters before `start` are missing from the result: aXbXc from 3 is bXc and becomes b-c.
// Matches are taken from the left, so aaa with aa replaced by b gives ba. An empty `find` replaces
// nothing, but the cut at `start` still applies.
TEST(Text, ReplaceReturnsTheTextFromStartWithReplacements) {
  const struct {
    std::string expression;
    std::string find;
    std::string with;
    int32_t start;
    int32_t count;
    CompareMethod compare;
    std::string expected;
  } cases[] = {
      {"aXbXc", "X", "-", 1, -1, vbBinaryCompare, "a-b-c"},
      {"aXbXc", "X", "-", 3, -1, vbBinaryCompare, "b-c"},
      {"aXbXc", "x", "-", 1, -1, vbBinaryCompare, "aXbXc"},
      {"aXbXc", "x", "-", 1, -1, vbTextCompare, "a-b-c"},
      {"aXbXc", "X", "-", 1, 1, vbBinaryCompare, "a-bXc"},
      {"aXbXc", "X", "", 1, -1, vbBinaryCompare, "abc"},
      {"aaa", "aa", "b", 1, -1, vbBinaryCompare, "ba"},
      {kMixed, "€", "EUR", 1, -1, vbBinaryCompare, "ÄÖüEUR𝄞"},
      {kMixed, "ö", "o", 1, -1, vbTextCompare, "Äoü€𝄞"},
      {kMixed, "x", "y", 3, -1, vbBinaryCompare, "ü€𝄞"},
      {"abc", "", "z", 2, -1, vbBinaryCompare, "bc"},
      {"abc", "b", "z", 1, 0, vbBinaryCompare, "abc"},
      {"abc", "b", "z", 4, -1, vbBinaryCompare, ""},
      {"", "a", "b", 1, -1, vbBinaryCompare, ""},
      {"\xC3\xA9\xA9", "\xA9", "!", 1, -1, vbBinaryCompare, "é!"},
      {"é", "\xA9", "!", 1, -1, vbBinaryCompare, "é"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Replace(c.expression, c.find, c.with, c.start, c.count, c.compare), c.expected)
        << "'" << c.expression << "' '" << c.find << "' start " << c.start << " count " << c.count;
  }
  ExpectInvalidCall([] { Replace("abc", "a", "b", 0); }, "Replace start 0");
  ExpectInvalidCall([] { Replace("abc", "a", "b", 1, -2); }, "Replace count -2");
}

// Blanks behind a tab or line end are not at the edge, so they stay: the text tab, a, blank, tab
// comes back whole.
TEST(Text, TrimRemovesBlanksOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta \t"), "\ta \t");
  EXPECT_EQ(Trim(" \r\n "), "\r\n");
  EXPECT_EQ(LTrim("  x "), "x ");
  EXPECT_EQ(RTrim("  x "), "  x");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(" € "), "€");
}

// Upper case can lose a distinction that lower case does not restore: σ and ς both become Σ, and Σ
// lowers to σ. Malformed bytes pass through unchanged while the letters beside them are still
// mapped.
TEST(Text, CaseMappings) {
  const struct {
    std::string text;
    std::string upper;
    std::string lower;
  } cases[] = {
      {"abcXYZ 09", "ABCXYZ 09", "abcxyz 09"},
      {"äöüß", "ÄÖÜß", "äöüß"},
      {"ÀÞ×÷", "ÀÞ×÷", "àþ×÷"},
      {"ÿŸ", "ŸŸ", "ÿÿ"},
      {"ĀāŁłŽžŊŋ", "ĀĀŁŁŽŽŊŊ", "āāłłžžŋŋ"},
      {"σοφία ς", "ΣΟΦΊΑ Σ", "σοφία ς"},
      {"Привет Ёё", "ПРИВЕТ ЁЁ", "привет ёё"},
      {"İıſµĸ", "İıſµĸ", "İıſµĸ"},
      {kMixed, "ÄÖÜ€𝄞", "äöü€𝄞"},
      {"a\xC3" "b\xFF", "A\xC3" "B\xFF", "a\xC3" "b\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UCase(c.text), c.upper) << c.text;
    EXPECT_EQ(LCase(c.text), c.lower) << c.text;
  }
}

TEST(Text, CaseMappingsKeepEveryCharactersLength) {
  // Text comparisons rely on it: folded and original text share byte offsets.
  for (int32_t code = 0; code < 0x3000; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string c = Chr(code);
    ASSERT_EQ(UCase(c).size(), c.size()) << code;
    ASSERT_EQ(LCase(c).size(), c.size()) << code;
    // The round trip is checked from the upper form down and back. Starting from a lower form
    // would fail for ς, which goes to Σ and then to σ.
    if (LCase(c) != c) {
      ASSERT_EQ(UCase(LCase(c)), c) << code;
    }
  }
}

// Binary order follows the bytes: a (61) is greater than B (42), so apple comes after Banana,
// while the lower-case forms compare a with b and give -1. A text that is the beginning of the
// other comes first.
TEST(Text, StrCompBinaryIsByteOrderTextIgnoresCase) {
  const struct {
    std::string a;
    std::string b;
    CompareMethod compare;
    int32_t expected;
  } cases[] = {
      {"a", "b", vbBinaryCompare, -1},
      {"b", "a", vbBinaryCompare, 1},
      {"abc", "ABC", vbBinaryCompare, 1},
      {"abc", "ABC", vbTextCompare, 0},
      {"apple", "Banana", vbBinaryCompare, 1},
      {"apple", "Banana", vbTextCompare, -1},
      {"Ä", "ä", vbBinaryCompare, -1},
      {"Ä", "ä", vbTextCompare, 0},
      {"z", "€", vbBinaryCompare, -1},
      {"€", "𝄞", vbBinaryCompare, -1},
      {"", "", vbBinaryCompare, 0},
      {"", "a", vbTextCompare, -1},
      {"ab", "a", vbTextCompare, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrComp(c.a, c.b, c.compare), c.expected) << c.a << " " << c.b << " " << c.compare;
  }
}

// The type of the second argument picks the overload: a text gives its first character, be it
// several bytes or one malformed byte, and a number is a character code.
TEST(Text, SpaceAndStringRepeatWholeCharacters) {
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(Space(0), "");
  EXPECT_EQ(String(3, "€uro"), "€€€");
  EXPECT_EQ(String(2, "𝄞"), "𝄞𝄞");
  EXPECT_EQ(String(2, 65), "AA");
  EXPECT_EQ(String(2, 0x20AC), "€€");
  EXPECT_EQ(String(0, "x"), "");
  EXPECT_EQ(String(2, "\xFF" "ab"), "\xFF\xFF");
  ExpectInvalidCall([] { Space(-1); }, "Space -1");
  ExpectInvalidCall([] { String(-1, "x"); }, "String -1");
  ExpectInvalidCall([] { String(1, ""); }, "String empty");
  ExpectInvalidCall([] { String(1, -5); }, "String bad code");
}

// A delimiter at an end gives an empty substring, so "a," gives two. The limit counts substrings,
// not cuts: limit 2 on a,b,c cuts once and leaves b,c whole. A stray A9 divides two é, but the A9
// inside an é (C3 A9) does not.
TEST(Text, SplitAndJoin) {
  using Substrings = std::vector<std::string>;
  const struct {
    std::string expression;
    std::string delimiter;
    int32_t limit;
    CompareMethod compare;
    Substrings expected;
  } cases[] = {
      {"a,b,,c", ",", -1, vbBinaryCompare, {"a", "b", "", "c"}},
      {"a,b,c", ",", 2, vbBinaryCompare, {"a", "b,c"}},
      {"a,b,c", ",", 1, vbBinaryCompare, {"a,b,c"}},
      {"a,b,c", ",", 0, vbBinaryCompare, {}},
      {"a,", ",", -1, vbBinaryCompare, {"a", ""}},
      {"", ",", -1, vbBinaryCompare, {}},
      {"abc", "", -1, vbBinaryCompare, {"abc"}},
      {"a b  c", " ", -1, vbBinaryCompare, {"a", "b", "", "c"}},
      {"1x2X3", "x", -1, vbTextCompare, {"1", "2", "3"}},
      {"1x2X3", "x", -1, vbBinaryCompare, {"1", "2X3"}},
      {"€;𝄞;Ä", ";", -1, vbBinaryCompare, {"€", "𝄞", "Ä"}},
      {"ÄxäXÄ", "ä", -1, vbTextCompare, {"", "x", "X", ""}},
      {"é\xA9é", "\xA9", -1, vbBinaryCompare, {"é", "é"}},
      {"éé", "\xA9", -1, vbBinaryCompare, {"éé"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Split(c.expression, c.delimiter, c.limit, c.compare), c.expected)
        << "'" << c.expression << "' '" << c.delimiter << "' " << c.limit;
  }
  EXPECT_EQ(Split("x y"), (Substrings{"x", "y"}));
  ExpectInvalidCall([] { Split("a", ",", -2); }, "Split limit -2");

  const Substrings substrings{"€", "", "𝄞"};
  EXPECT_EQ(Join(substrings, ", "), "€, , 𝄞");
  EXPECT_EQ(Join(substrings), "€  𝄞");
  EXPECT_EQ(Join(Substrings{}, ","), "");
  // This holds because no element contains the delimiter, and the empty one survives as two
  // delimiters side by side.
  EXPECT_EQ(Split(Join(substrings, "||"), "||"), substrings);
}

// Several codes sit where the encoded length changes: 127 takes one byte, 128 two, 0xFFFF three.
// Code 0 needs the sized constructor, as a plain literal would end at the NUL and hand Asc an
// empty text, which it refuses.
TEST(Text, AscAndChrUseUtf8) {
  const struct {
    int32_t code;
    std::string text;
  } cases[] = {
      {65, "A"},
      {0, std::string(1, '\0')},
      {127, "\x7F"},
      {128, "\xC2\x80"},
      {0xFF, "ÿ"},
      {0x20AC, "€"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1D11E, "𝄞"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Chr(c.code), c.text) << c.code;
    EXPECT_EQ(Asc(c.text), c.code) << c.code;
  }
  EXPECT_EQ(Asc("€uro"), 0x20AC);
  EXPECT_EQ(Asc("\xFF" "x"), 0xFF);
  EXPECT_EQ(Asc("\xE2\x82"), 0xE2);
  ExpectInvalidCall([] { Asc(""); }, "Asc empty");
  for (const int32_t bad : {-1, 0xD800, 0xDFFF, 0x110000}) {
    ExpectInvalidCall([bad] { Chr(bad); }, "Chr out of range");
  }
}

// Random bytes, mostly outside ASCII: every cut comes back together and
// counts add up, so no function splits a character or reads past the end.
TEST(Text, MalformedInputNeverSplitsOrOverruns) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(20240601);
  // Of these 160 values 128 are 0x80 or above, so on average four bytes in five are not ASCII.
  std::uniform_int_distribution<int> byte(0x60, 0xFF);
  std::uniform_int_distribution<int> size(0, 12);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = size(random); i > 0; --i) text += static_cast<char>(byte(random));
    const int32_t length = Len(text);
    // The step beyond the length tests a cut past the end, where Left gives the whole text and Mid
    // an empty one.
    for (int32_t k = 0; k <= length + 1; ++k) {
      const std::string left = Left(text, k);
      const std::string rest = Mid(text, k + 1);
      ASSERT_EQ(left + rest, text);
      ASSERT_EQ(Len(left) + Len(rest), length);
      // The min keeps the count at 0 when k is length + 1; a negative count would raise error 5.
      ASSERT_EQ(Right(text, length - std::min(k, length)), rest);
      ASSERT_EQ(Mid(text, k + 1, 1), Left(rest, 1));
      if (!rest.empty()) {
        const std::string first = Left(rest, 1);
        // The character stands at k + 1, so the forward search must stop there at once, and the
        // backward search, which needs a match ending by k + 1, must find the same one.
        const int32_t at = InStr(k + 1, text, first);
        ASSERT_EQ(at, k + 1);
        ASSERT_EQ(InStrRev(text, first, k + 1), k + 1);
      }
    }
    // This also holds for an empty text: Split gives no substrings, and joining none gives an
    // empty text.
    ASSERT_EQ(Join(Split(text, "\xA9"), "\xA9"), text);
    ASSERT_EQ(Len(UCase(text)), length);
    ASSERT_EQ(Replace(text, "\x80", "\x80"), text);
  }
}

}  // namespace
}  // namespace runtime
