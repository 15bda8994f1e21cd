/*
 * Pins the wildcard language of MatchPattern with a table of texts, patterns and switches, each
 * with its expected answer. One further call goes through the GUtilityWildcards object. A second
 * test checks that a pattern with many "*" still finishes within a time limit.
 */
#include "toolbase/mutility_wildcards.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "toolbase/gutility_wildcards.hpp"

namespace toolbase::MUtility {
namespace {

// Without complete, MatchPattern puts "*" on both sides, so "port" is tried as "*port*". "Report
// 20[" becomes "*Report 20[*", whose bracket has no end, and gives False. "[]" stands for no
// character, so "a[]b" fits "ab", while "[!]" matches "x" but not the empty text. "é" counts as
// one character although UTF-8 stores it in two bytes.
TEST(MatchPattern, FollowsTheWildcardLanguage) {
  const struct {
    std::string text, pattern;
    bool complete, matchCase, expected;
  } cases[] = {
      {"Report 2024", "port", false, true, true},
      {"Report 2024", "port", true, true, false},
      {"Report 2024", "REPORT ####", true, false, true},
      {"Report 2024", "REPORT ####", true, true, false},
      {"Report 2024", "[ab", false, false, false},
      {"Report 2024", "Report 20[", false, true, false},
      {"abc", "a?c", true, true, true},
      {"ac", "a?c", true, true, false},
      {"abbbc", "a*c", true, true, true},
      {"abbbd", "a*c", true, true, false},
      {"", "*", true, true, true},
      {"", "", true, true, true},
      {"x", "", true, true, false},
      {"x", "", false, true, true},
      {"a1", "a#", true, true, true},
      {"ab", "a#", true, true, false},
      {"b", "[a-c]", true, true, true},
      {"d", "[a-c]", true, true, false},
      {"d", "[!a-c]", true, true, true},
      {"b", "[!a-c]", true, true, false},
      {"B", "[a-c]", true, false, true},
      {"B", "[a-c]", true, true, false},
      {"b", "[A-C]", true, false, true},
      {"-", "[a-]", true, true, true},
      {"-", "[-a]", true, true, true},
      {"b", "[a-]", true, true, false},
      {"*", "[*]", true, true, true},
      {"x", "[*]", true, true, false},
      {"?", "[?]", true, true, true},
      {"#", "[#]", true, true, true},
      {"[", "[[]", true, true, true},
      {"!", "[a!]", true, true, true},
      {"ab", "a[]b", true, true, true},
      {"x", "[!]", true, true, true},
      {"", "[!]", true, true, false},
      {"]", "]", true, true, true},
      {"!a", "!a", true, true, true},
      {"b", "[z-a]", true, true, false},
      {"b", "[b-b]", true, true, true},
      {"é", "?", true, true, true},
      {"Straße", "stra?e", true, false, true},
      {"ÉTÉ", "été", true, false, true},
      {"ÉTÉ", "été", true, true, false},
      {"ü", "[à-ÿ]", true, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchPattern(c.text, c.pattern, c.complete, c.matchCase), c.expected)
        << "'" << c.text << "' against '" << c.pattern << "' complete " << c.complete << " case " << c.matchCase;
  }
  EXPECT_TRUE(GUtilityWildcards{}.MatchPattern("Report", "re*", true, false));
}

// A matcher that tried every split of the 20000 letters among the nine "*" would not end in any
// useful time, as the missing "b" makes each split fail. Both calls share the ten seconds.
TEST(MatchPattern, TimeStaysBoundedForManyRuns) {
  const std::string text(20000, 'a');
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(MatchPattern(text, "*a*a*a*a*a*a*a*a*b", true, true));
  EXPECT_TRUE(MatchPattern(text + "b", "*a*a*a*a*a*a*a*a*b", true, false));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace toolbase::MUtility
