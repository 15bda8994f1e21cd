/*
 * Tests the generator in three ways: by the exact text it produces, by running that text through
 * std::regex, and by comparing the answers with MUtility::MatchPattern on random input. Settings
 * carries one combination of switches, and RegexpOf applies it to a new generator. Tests that run
 * the expression with std::regex or std::wregex need a single backslash as Escape; those that
 * compare text mostly keep the default of two.
 */
#include "toolbase/cregexp_generator.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "runtime/text.hpp"
#include "toolbase/mutility_wildcards.hpp"

namespace toolbase {
namespace {

// The initial values repeat the generator's own defaults, so {} in a table row means an untouched
// generator. StartsWithTheDefaults pins the same values on the class itself.
struct Settings {
  bool usePattern = true;
  bool matchCase = false;
  bool generateWhole = false;
  bool matchWhole = true;
  std::string escape = "\\\\";
};

// A new generator for each call keeps one case from passing settings or a kept expression to the
// next.
std::string RegexpOf(std::string_view pattern, const Settings& s = {}) {
  CRegexpGenerator generator;
  generator.UsePatternMatching(s.usePattern);
  generator.MatchCase(s.matchCase);
  generator.GenerateRegexpMatchingWholeString(s.generateWhole);
  generator.MatchWholeString(s.matchWhole);
  generator.Escape(s.escape);
  generator.Pattern(pattern);
  return generator.Regexp();
}

Settings MatchCase() {
  Settings s;
  s.matchCase = true;
  return s;
}

Settings Literal() {
  Settings s;
  s.usePattern = false;
  return s;
}

Settings OneBackslash() {
  Settings s;
  s.escape = "\\";
  return s;
}

// Starts from MatchCase so that letters stay single and the expected text differs in nothing but
// the anchoring.
Settings Anchoring(bool generateWhole, bool matchWhole) {
  Settings s = MatchCase();
  s.generateWhole = generateWhole;
  s.matchWhole = matchWhole;
  return s;
}

TEST(CRegexpGenerator, StartsWithTheDefaults) {
  const CRegexpGenerator generator;
  EXPECT_EQ(generator.Escape(), "\\\\");
  EXPECT_FALSE(generator.GenerateRegexpMatchingWholeString());
  EXPECT_TRUE(generator.UsePatternMatching());
  EXPECT_TRUE(generator.MatchWholeString());
  EXPECT_FALSE(generator.MatchCase());
  EXPECT_EQ(generator.Pattern(), "");
  EXPECT_TRUE(generator.IsEmpty());
  EXPECT_EQ(generator.Regexp(), "");
}

TEST(CRegexpGenerator, TranslatesPatternsAndTexts) {
  // The expected texts are C++ literals: four backslashes before x2B stand for the two that the
  // default Escape writes. The row "[" expects ^$ because the pattern is not empty, though its
  // translation is; "ab[cd" keeps what came before the open bracket.
  const struct {
    std::string pattern;
    Settings settings;
    std::string expected;
  } cases[] = {
      {"a?b", {}, "^[aA].[bB]$"},
      {"a?b", MatchCase(), "^a.b$"},
      {"a*", MatchCase(), "^a.*$"},
      {"1+1", Literal(), "^1\\\\x2B1$"},
      {"a?*#", Literal(), "^[aA]\\\\x3F\\\\x2A#$"},
      {"file#.txt", MatchCase(), "^file[0-9]\\\\x2Etxt$"},
      {"\\+*?.[]^$", Literal(), "^\\\\x5C\\\\x2B\\\\x2A\\\\x3F\\\\x2E\\\\x5B\\\\x5D\\\\x5E\\\\x24$"},
      {"(a|b){2}", MatchCase(), "^\\\\x28a\\\\x7Cb\\\\x29\\\\x7B2\\\\x7D$"},
      {"]!-", {}, "^\\\\x5D!-$"},
      {"[!a-c]x", {}, "^[^a-cA-C][xX]$"},
      {"[A-F0-9]", {}, "^[a-fA-F0-9]$"},
      {"[a-f]", MatchCase(), "^[a-f]$"},
      {"[a-Z]", {}, "^[aA\\\\x2DzZ]$"},
      {"[c-a]", {}, "^[cC\\\\x2DaA]$"},
      {"[-a]", MatchCase(), "^[\\\\x2Da]$"},
      {"[*?#!^]", {}, "^[\\\\x2A\\\\x3F#!\\\\x5E]$"},
      {"[[]", {}, "^[\\\\x5B]$"},
      {"ab[cd", {}, "^[aA][bB]$"},
      {"[]x", {}, "^[xX]$"},
      {"[!]x", {}, "^[xX]$"},
      {"[", {}, "^$"},
      {"é?", {}, "^é.$"},
      {"abc", Anchoring(false, true), "^abc$"},
      {"abc", Anchoring(false, false), "abc"},
      {"abc", Anchoring(true, true), "abc"},
      {"abc", Anchoring(true, false), ".*abc.*"},
      {".", [] {
         // Combines two changes, one backslash and literal text, which no single helper above
         // offers.
         Settings s = OneBackslash();
         s.usePattern = false;
         return s;
       }(), "^\\x2E$"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegexpOf(c.pattern, c.settings), c.expected) << "pattern '" << c.pattern << "'";
}

// Includes the anchoring that would put .* on both sides, so the early return in Generate is what
// keeps the result empty.
TEST(CRegexpGenerator, AnEmptyPatternGivesNothingWhateverTheSettings) {
  for (const Settings& s : {Settings{}, MatchCase(), Literal(), Anchoring(true, false), Anchoring(false, false)}) {
    EXPECT_EQ(RegexpOf("", s), "");
  }
}

// The reads between the changes matter: each one fills the kept expression, so a setter that
// failed to mark it stale would show the previous text at the next check.
TEST(CRegexpGenerator, RegeneratesOnlyAfterAChange) {
  CRegexpGenerator generator;
  generator.Pattern("ab");
  EXPECT_FALSE(generator.IsEmpty());
  EXPECT_EQ(generator.Regexp(), "^[aA][bB]$");
  generator.MatchCase(true);
  EXPECT_EQ(generator.Regexp(), "^ab$");
  generator.MatchWholeString(false);
  EXPECT_EQ(generator.Regexp(), "ab");
  generator.GenerateRegexpMatchingWholeString(true);
  EXPECT_EQ(generator.Regexp(), ".*ab.*");
  generator.UsePatternMatching(false);
  generator.Pattern("a.");
  // Escape is inserted as it stands, so any text will do: the full stop of "a." becomes %x2E.
  generator.Escape("%");
  EXPECT_EQ(generator.Regexp(), ".*a%x2E.*");
}

// With one backslash as Escape the expression is ready for std::regex: a
// pattern that makes no expression ("[") is left out.
bool RegexMatches(std::string_view pattern, const std::string& text, Settings s) {
  s.escape = "\\";
  // The std::regex constructor throws on a malformed expression, so a row also fails when the
  // generated text is not valid ECMAScript.
  const std::regex expression(RegexpOf(pattern, s));
  // The matcher has to fit the setting: an expression made for whole-text matching carries no
  // anchors and would find parts under regex_search.
  return s.generateWhole ? std::regex_match(text, expression) : std::regex_search(text, expression);
}

// Each row is checked with the anchored and the unanchored expression and against the wildcard
// matcher, so all of them must give the same answer.
TEST(CRegexpGenerator, ExpressionsMatchWhatThePatternMatches) {
  // Several rows hold a text that a bare special character would wrongly accept: "file7xtxt" for
  // an unescaped full stop, "xx" for x{2} read as a repeat, "a" for a bare vertical bar.
  const struct {
    std::string pattern, text;
    bool matchCase, expected;
  } cases[] = {
      {"a?b", "AxB", false, true},      {"a?b", "AxB", true, false},      {"file#.txt", "FILE7.TXT", false, true},
      {"file#.txt", "file7xtxt", false, false}, {"[!a-c]x", "dX", false, true}, {"[!a-c]x", "CX", false, false},
      {"1+1", "1+1", true, true},       {"1+1", "11", true, false},       {"(a|b)", "(a|b)", true, true},
      {"(a|b)", "a", true, false},      {"x{2}", "x{2}", true, true},     {"x{2}", "xx", true, false},
      {"a^$b", "a^$b", true, true},     {"[\\]", "\\", true, true},
      {"*.xls", "Book.XLS", false, true}, {"*.xls", "Book.xlsx", false, false},
  };
  for (const auto& c : cases) {
    for (const bool generateWhole : {false, true}) {
      Settings s;
      s.matchCase = c.matchCase;
      s.generateWhole = generateWhole;
      EXPECT_EQ(RegexMatches(c.pattern, c.text, s), c.expected)
          << "'" << c.text << "' against '" << c.pattern << "' (" << RegexpOf(c.pattern, s) << ")";
      EXPECT_EQ(MUtility::MatchPattern(c.text, c.pattern, true, c.matchCase), c.expected) << c.pattern;
    }
  }
}

// Random patterns over a small alphabet (well-formed lists only, where the
// two agree by design): the expression and the wildcard matcher give the
// same answer.
TEST(CRegexpGenerator, AgreesWithTheWildcardMatcherOnRandomPatterns) {
  // The fixed seed makes a failure repeatable. The engine's output is set by the C++ standard, and
  // taking remainders avoids the distributions, whose results may differ between libraries.
  std::mt19937 random(20240611);
  const auto pick = [&](std::string_view choices) { return choices[random() % choices.size()]; };
  const std::vector<std::string> listItems{"a", "b", "A", "1", ".", "*", "(", "a-c", "A-C", "0-5"};
  for (int round = 0; round < 1500; ++round) {
    std::string pattern;  // never empty: an empty Pattern gives no expression at all
    // One to five parts, about one in five of them a bracketed list.
    for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
      if (random() % 5 != 0) {
        pattern += pick("abAB1?*#.+(|");
        continue;
      }
      // About a third of the lists are negated; each then gets one to three items, which may
      // repeat or overlap.
      std::string list = random() % 3 == 0 ? "!" : "";
      for (int items = 1 + static_cast<int>(random() % 3); items > 0; --items) list += listItems[random() % listItems.size()];
      pattern += "[" + list + "]";
    }
    std::string text;
    // Zero to six characters, so the empty text is covered. The dash occurs in patterns only
    // inside a range, so a text with one shows whether a range wrongly takes its dash as a member.
    for (int n = static_cast<int>(random() % 7); n > 0; --n) text += pick("abAB1.+(|-");
    for (const bool matchCase : {false, true}) {
      Settings s;
      s.matchCase = matchCase;
      // Alternate rounds use the anchored and the unanchored form.
      s.generateWhole = round % 2 == 0;
      ASSERT_EQ(RegexMatches(pattern, text, s), MUtility::MatchPattern(text, pattern, true, matchCase))
          << "'" << text << "' against '" << pattern << "' case " << matchCase << " (" << RegexpOf(pattern, s) << ")";
    }
  }
}

// std::regex reads UTF-8 as bytes; over wide text "?" stands for one character.
std::wstring Wide(std::string_view utf8) {
  std::wstring wide;
  // Advances by the size of the piece just taken, not by one, because a character may fill several
  // bytes.
  while (!utf8.empty()) {
    const std::string first = runtime::Left(utf8, 1);
    wide += static_cast<wchar_t>(runtime::Asc(first));
    utf8.remove_prefix(first.size());
  }
  return wide;
}

TEST(CRegexpGenerator, WideExpressionsMatchOtherCharactersWhole) {
  // The expression is widened after it is generated: the generator copies the two bytes of é
  // unchanged, and Wide joins them into one character. Left as bytes, the list would hold two
  // separate members and "?" would cover half of an É.
  const std::wregex expression(Wide(RegexpOf("caf?[!é]", OneBackslash())));
  EXPECT_TRUE(std::regex_match(Wide("CAFÉs"), expression));
  EXPECT_FALSE(std::regex_match(Wide("caféé"), expression));
}

}  // namespace
}  // namespace toolbase
