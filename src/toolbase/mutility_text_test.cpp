/*
 * Checks the text helpers mostly through tables of inputs and expected results, with failed rows
 * naming their input in many of the loops. Error cases run through ErrorRaisedBy, which hands back
 * the raised error so that its number, and in places its description and source, can be compared.
 * UTF-8 bytes are written as escapes where a test must tell characters from bytes or fold the case
 * of accented letters.
 */
#include "toolbase/mutility_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::testing::ErrorRaisedBy;

TEST(Quote, WrapsInApostrophesOrSaysNull) {
  EXPECT_EQ(Quote("abc"), "'abc'");
  EXPECT_EQ(Quote(""), "NULL");
  EXPECT_EQ(Quote("abc", true), " 'abc' ");
  EXPECT_EQ(Quote("", true), " NULL ");
  // The inner apostrophe stays single: Quote wraps the text and does not escape it.
  EXPECT_EQ(Quote("it's"), "'it's'");
}

TEST(Compare, ThreeWay) {
  EXPECT_EQ(DoubleCompare(1.5, 1.5), 0);
  EXPECT_EQ(DoubleCompare(-1.5, 1.5), -1);
  EXPECT_EQ(NumberCompare(3, 2), 1);
  // The two ends of the int32_t range; a comparison by subtraction would overflow here. The
  // smallest value is written as a difference because 2147483648 is not an int literal.
  EXPECT_EQ(NumberCompare(-2147483647 - 1, 2147483647), -1);
  EXPECT_EQ(DateCompare(runtime::Date(45000.25), runtime::Date(45000.5)), -1);
  EXPECT_EQ(DateCompare(runtime::Date(1), runtime::Date(1)), 0);
}

// "apple" before "Banana" shows that text order decides first, since by character code 'B' (66)
// comes before 'a' (97). Codes count only between "abc" and "ABC", where the text comparison finds
// a tie. The accented row needs case folding beyond ASCII.
TEST(StringCompare, BreaksTiesOfTextByCharacterCodes) {
  const struct {
    std::string a, b;
    bool ignoreCase;
    int32_t expected;
  } cases[] = {
      {"apple", "Banana", false, -1}, {"Banana", "apple", false, 1}, {"abc", "ABC", false, 1},
      {"ABC", "abc", false, -1},      {"abc", "ABC", true, 0},       {"abc", "abc", false, 0},
      {"", "", false, 0},             {"", "a", true, -1},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringCompare(c.a, c.b, c.ignoreCase), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(StringMatch(c.a, c.b, c.ignoreCase), c.expected == 0) << c.a << " / " << c.b;
  }
  // Called without the third argument, StringMatch ignores case, whereas StringCompare respects it
  // by default.
  EXPECT_TRUE(StringMatch("abc", "ABC"));
  EXPECT_FALSE(StringMatch("abc", "ABC", false));
  EXPECT_FALSE(StringMatch("abc", "abcd"));
}

TEST(SpecialCharacters, AreTheElevenAFileNameMayNotHold) {
  EXPECT_EQ(SpecialCharacters(), "\\ / : * ? \" ' < > | ; ");
  EXPECT_TRUE(IsSpecialCharacter("a/b"));
  EXPECT_FALSE(IsSpecialCharacter(""));
  EXPECT_FALSE(IsSpecialCharacter("a.b-c_d e"));
  EXPECT_TRUE(IsSpecialStringOk(""));
  EXPECT_TRUE(IsSpecialStringOk("report 1.xls"));
  // Tries each character alone, so that one missing from the set is named in the failure.
  for (const char c : std::string_view("\\/:*?\"'<>|;")) {
    EXPECT_FALSE(IsSpecialStringOk(std::string("a") + c)) << c;
    EXPECT_EQ(ReplaceSpecialCharacters(std::string("a") + c + "b"), "a_b") << c;
  }
  EXPECT_EQ(ReplaceSpecialCharacters("a:b?c"), "a_b_c");
}

TEST(GetValidExcelWkbkName, TrimsAndReplacesThirteenCharacters) {
  // After trimming, "[" becomes one "_" and the neighbouring "]" and "." become two.
  EXPECT_EQ(GetValidExcelWkbkName(" Q1 [North].xls "), "Q1 _North__xls");
  EXPECT_EQ(GetValidExcelWkbkName("it's"), "it's");
  EXPECT_EQ(GetValidExcelWkbkName("[]\\/:*?\"<>|;."), std::string(13, '_'));
  // Only blanks are trimmed: the leading tab stays while the trailing blank goes.
  EXPECT_EQ(GetValidExcelWkbkName("\tTab "), "\tTab");
}

TEST(ClipboardFormat, NamesAFormatOfTheThread) {
  EXPECT_EQ(ClipboardFormat("Rows"), "Rows:" + std::to_string(::gettid()));
}

TEST(Trim0, CutsAtTheFirstZeroCharacterElseTrims) {
  // The explicit length keeps the zero character and what follows it; built from the literal
  // alone, the string would end at "abc".
  EXPECT_EQ(Trim0(std::string("abc\0xyz", 7)), "abc");
  EXPECT_EQ(Trim0(std::string(" ab \0 x", 7)), " ab ");
  EXPECT_EQ(Trim0(std::string("\0abc", 4)), "");
  EXPECT_EQ(Trim0(" ab "), "ab");
  EXPECT_EQ(Trim0(""), "");
}

// Each row is checked in both directions. The zero byte and 0xFF cover both ends of the byte
// range, and the lower-case digits below are tested apart because HEXedString writes only upper
// case.
TEST(HexText, TwoDigitsPerByteBothWays) {
  const struct {
    std::string text, hex;
  } cases[] = {
      {"AZ", "415A"}, {"\n", "0A"}, {"", ""}, {std::string("\0\xFF", 2), "00FF"}, {"caf\xC3\xA9", "636166C3A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HEXedString(c.text), c.hex);
    EXPECT_EQ(UnHEXedString(c.hex), c.text);
  }
  EXPECT_EQ(UnHEXedString("415a"), "AZ");
}

TEST(HexText, RefusesTextThatIsNotPairsOfDigits) {
  const runtime::ComError odd = ErrorRaisedBy([] { UnHEXedString("415"); });
  EXPECT_EQ(odd.Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(odd.Description(), "The hexadecimal text has an odd number of digits");
  EXPECT_EQ(odd.Source(), "Utilities.MUtility.UnHEXedString");
  // Each pair has one character that is no hexadecimal digit. Signs, leading blanks and the "0x"
  // prefix, which common number parsers accept, are refused here.
  for (const char* bad : {"4G", "-1", " 1", "0x"}) {
    EXPECT_EQ(ErrorRaisedBy([&] { UnHEXedString(bad); }).Number(), runtime::errTypeMismatch) << bad;
  }
}

// With length 2, "ab cd" first fills a line with "ab", so the blank after it starts the next line.
// The head " c" is then cut after that blank, which leaves it on a line of its own. The last row
// has four two-byte letters and a length of 3, so the first line must hold six bytes, not three.
TEST(SplitLine, WrapsAtBlanksOrInsideWords) {
  const struct {
    std::string text;
    int32_t length;
    std::string expected;
  } cases[] = {
      {"the quick brown fox", 10, "the quick \r\nbrown fox"},
      {"abcdefghijklmno", 10, "abcdefghij\r\nklmno"},
      {"abcdefghij", 10, "abcdefghij"},
      {"", 10, ""},
      {"a b c d", 1, "a\r\n \r\nb\r\n \r\nc\r\n \r\nd"},
      {"ab cd", 2, "ab\r\n \r\ncd"},
      {"one two three four", 9, "one two \r\nthree \r\nfour"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\r\n\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLine(c.text, c.length), c.expected) << c.text;
  const std::string longText(100, 'x');
  // Relies on the default length of 70: a hundred letters without a blank break into 70 and 30.
  EXPECT_EQ(SplitLine(longText), std::string(70, 'x') + "\r\n" + std::string(30, 'x'));
}

TEST(SplitLines, WrapsEachLine) {
  EXPECT_EQ(SplitLines(""), "");
  EXPECT_EQ(SplitLines("a\r\nb"), "a\r\nb");
  // The final CR LF survives because the empty piece after it is wrapped to "" and joined again.
  EXPECT_EQ(SplitLines("aaa bbb\r\nccc ddd\r\n", 4), "aaa \r\nbbb\r\nccc \r\nddd\r\n");
}

TEST(SplitLine, RefusesALengthBelowOne) {
  for (const int32_t length : {0, -5}) {
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (const auto& call : {+[](int32_t n) { SplitLine("abc", n); }, +[](int32_t n) { SplitLines("abc", n); }}) {
      const runtime::ComError e = ErrorRaisedBy([&] { call(length); });
      EXPECT_EQ(e.Number(), runtime::errInvalidProcedureCall);
      EXPECT_EQ(e.Description(), "The split length must be 1 or more, not " + std::to_string(length));
    }
  }
}

// The rows with "k=1;k=2;" show how the directions combine: from the last "k=" to the next ";"
// gives "2", from the first "k=" to the last ";" gives "1;k=2". Patterns that do not occur leave
// "abc" whole, and a begin pattern equal to the text leaves nothing.
TEST(TrimPatterns, KeepsWhatLiesBetweenThePatterns) {
  const struct {
    std::string text, begin;
    bool beginReverse;
    std::string end;
    bool endReverse;
    std::string expected;
  } cases[] = {
      {"<a>xyz</a>", "<a>", false, "</a>", false, "xyz"},
      {"k=1;k=2;", "k=", true, ";", false, "2"},
      {"k=1;k=2;", "k=", false, ";", true, "1;k=2"},
      {"k=1;k=2;", "", false, ";", false, "k=1"},
      {"k=1;k=2;", "k=", false, "", false, "1;k=2;"},
      {"abc", "", false, "", false, "abc"},
      {"abc", "zz", false, "yy", false, "abc"},
      {"abc", "abc", false, "", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimPatterns(c.text, c.begin, c.beginReverse, c.end, c.endReverse), c.expected) << c.text;
  }
}

TEST(FixPath, EndsAFolderInASlash) {
  const struct {
    std::string path, expected;
  } cases[] = {
      {"/var/log", "/var/log/"}, {"/var/log/", "/var/log/"}, {"", ""},
      {"logs\\", "logs/"},       {"AppGraphics\\Sub", "AppGraphics/Sub/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixPath(c.path), c.expected) << c.path;
}

TEST(CompareVersionArrays, ComparesPartByPart) {
  const struct {
    std::string version, reference;
    int32_t ubound;
    int32_t expected;
  } cases[] = {
      {"8.1.2", "8.1", 2, 1},  {"8.1.0", "8.1", 2, 0},   {"8.1", "8.1", 2, -2},    {"R7.3.1", "8.0", 2, -1},
      {"9.0.0", "8.9", 2, 1},  {"8.1.2", "8.1.3", 2, -1}, {"8.1.2.7", "8.1.2", 2, 0}, {"8.1.2", "8.1.2", 0, 0},
      {"v 10.2", "9", 0, 1},   {"", "", -1, 0},           {"..1", "0.0.0", 2, -2},  {"8.x.2", "8.2", 1, -2},
      {"8.1", "8.1", INT32_MAX, -2}, {"8", "7", INT32_MIN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersionArrays(c.version, c.reference, c.ubound), c.expected)
        << c.version << " / " << c.reference;
  }
  EXPECT_EQ(ErrorRaisedBy([] { CompareVersionArrays("99999999999.1", "1.1", 1); }).Number(), runtime::errOverflow);
}

TEST(InStrCount, CountsOccurrencesFromAStart) {
  EXPECT_EQ(InStrCount(1, "a,b,,c", ","), 3);
  // Character 4 is itself a comma, so the start position is included in the search.
  EXPECT_EQ(InStrCount(4, "a,b,,c", ","), 2);
  EXPECT_EQ(InStrCount(1, "aaaa", "aa"), 2) << "occurrences do not overlap";
  EXPECT_EQ(InStrCount(1, "Abc abc ABC", "abc"), 3);
  EXPECT_EQ(InStrCount(1, "Abc abc ABC", "abc", true), 1);
  // The third character is the "x" at byte offset 4, with one accented letter after it. Taken as a
  // byte position, 3 would be offset 2 and the count 2.
  EXPECT_EQ(InStrCount(3, "\xC3\xA9\xC3\xA9x\xC3\xA9", "\xC3\xA9"), 1) << "the start counts characters";
  EXPECT_EQ(InStrCount(1, "abc", ""), 0);
  EXPECT_EQ(InStrCount(10, "abc", "a"), 0);
  EXPECT_EQ(ErrorRaisedBy([] { InStrCount(0, "abc", "a"); }).Number(), runtime::errInvalidProcedureCall);
}

TEST(NullStringArray, HasNoElements) { EXPECT_TRUE(NullStringArray().empty()); }

}  // namespace
}  // namespace toolbase::MUtility
