/*
 * Checks splitting with a table of cases and trimming with direct calls. The cases cover empty
 * items, several separators, separators of two bytes and broken UTF-8, where the bytes must come
 * back unchanged.
 */
#include "plotpanel/lifa_str.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotpanel {
namespace {

using ::testing::ElementsAreArray;

// One call of StrSplit and the items it must give; their number is also the expected return value.
struct SplitCase {
  const char* text;
  const char* separators;
  std::vector<std::string> items;
};

class StrSplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StrSplitCases, GiveTheTextsBetweenSeparators) {
  const SplitCase& c = GetParam();
  // Starts with an entry, so a case fails if StrSplit adds to the list without clearing it.
  std::vector<std::string> list = {"left over"};
  EXPECT_EQ(StrSplit(c.text, list, c.separators), static_cast<int32_t>(c.items.size()));
  EXPECT_THAT(list, ElementsAreArray(c.items));
}

// "|" gives one empty item: the separator ends an item that had no text, and nothing follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrSplitCases,
    ::testing::Values(SplitCase{"", "|", {}},
                      SplitCase{"a", "|", {"a"}},
                      SplitCase{"a|b|", "|", {"a", "b"}},
                      SplitCase{"a||b", "|", {"a", "", "b"}},
                      SplitCase{"|a", "|", {"", "a"}},
                      SplitCase{"|", "|", {""}},
                      SplitCase{"a;b,c", ";,", {"a", "b", "c"}},
                      SplitCase{"a b", "", {"a b"}},
                      SplitCase{"x\xC2\xA7y\xC2\xA7", "\xC2\xA7", {"x", "y"}},      // a two-byte separator
                      SplitCase{"\xC3\xA4|\xC3\xB6", "|", {"\xC3\xA4", "\xC3\xB6"}},  // items keep their characters
                      SplitCase{"a\xC2|b", "|", {"a\xC2", "b"}}));                    // a stray byte is a character

// The item of 40000 bytes is longer than a signed 16-bit length can count.
TEST(StrSplit, TakesTextsBeyond32767Characters) {
  std::string text(40000, 'a');
  text += "|tail";
  std::vector<std::string> list;
  ASSERT_EQ(StrSplit(text, list, "|"), 2);
  EXPECT_EQ(list[0].size(), 40000u);
  EXPECT_EQ(list[1], "tail");
}

TEST(StrTrim, RemovesControlCharactersAndBlanksAtEitherEnd) {
  EXPECT_EQ(StrTrim(" \t\r\n "), "");
  // The blanks between a and b stay, as trimming stops at the first other character from each end.
  EXPECT_EQ(StrTrim("\x01 a b \x1f"), "a b");
  EXPECT_EQ(StrTrimLeft("\t a \t"), "a \t");
  EXPECT_EQ(StrTrimRight("\t a \t"), "\t a");
  EXPECT_EQ(StrTrim("\xC3\xA4 "), "\xC3\xA4");  // bytes above 127 are never trimmed
  EXPECT_EQ(StrTrim(""), "");
}

}  // namespace
}  // namespace plotpanel
