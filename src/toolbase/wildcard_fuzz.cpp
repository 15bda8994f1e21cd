// Arbitrary patterns and texts: the wildcard match never raises, and the
// expression made from any pattern compiles as an ECMAScript expression and
// runs over the text.
#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/testing/fuzz.hpp"
#include "toolbase/cregexp_generator.hpp"
#include "toolbase/mutility_wildcards.hpp"

NERIMO_FUZZ_TARGET(wildcard)(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string text(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  // The expression engine recurses per character; short inputs keep it in
  // bounds while covering every construct.
  if (pattern.size() > 48 || text.size() > 48) return 0;
  // The library's engine backtracks exponentially in the number of ".*"; the
  // expression's text is ours to check, the engine's speed is not.
  const bool runExpression = std::count(pattern.begin(), pattern.end(), '*') <= 2;
  for (const bool matchCase : {false, true}) {
    (void)toolbase::MUtility::MatchPattern(text, pattern, true, matchCase);
    (void)toolbase::MUtility::MatchPattern(text, pattern, false, matchCase);
    for (const bool usePattern : {false, true}) {
      toolbase::CRegexpGenerator generator;
      generator.Escape("\\");
      generator.MatchCase(matchCase);
      generator.UsePatternMatching(usePattern);
      generator.Pattern(pattern);
      try {
        const std::regex expression(generator.Regexp());
        if (runExpression) (void)std::regex_search(text, expression);
      } catch (const std::regex_error& e) {
        throw std::logic_error("the expression " + generator.Regexp() + " fails: " + e.what());
      }
    }
  }
  return 0;
}
