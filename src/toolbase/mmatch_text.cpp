/*
 * Matches a text against a wildcard pattern in two stages. Like folds the case of both texts if
 * asked, CodePoints turns them into characters, Parse compiles the pattern into a vector of
 * Element, and MatchElements walks text and elements together. A pattern that Parse rejects comes
 * back as nullopt and ends as False, so a malformed pattern looks to the caller like a plain
 * mismatch. Nothing is kept between calls.
 */
#include "toolbase/mmatch_text.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolbase::MMatchText {

namespace {

// Steps by the byte length of the character just taken, so a character of several UTF-8 bytes
// becomes one entry and "?" counts it once.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> codes;
  while (!text.empty()) {
    const std::string first = runtime::Left(text, 1);
    codes.push_back(static_cast<char32_t>(runtime::Asc(first)));
    text.remove_prefix(first.size());
  }
  return codes;
}

// One position of a compiled pattern. code counts for Literal alone, negated and ranges for List
// alone.
struct Element {
  enum Kind { Literal, AnyOne, AnyRun, Digit, List } kind = Literal;
  char32_t code = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // single entries are ranges of one

  static Element Of(Kind kind, char32_t code = 0) {
    Element element;
    element.kind = kind;
    element.code = code;
    return element;
  }

  bool Matches(char32_t c) const {
    switch (kind) {
      case Literal: return c == code;
      case AnyOne: return true;
      case Digit: return c >= U'0' && c <= U'9';
      case List: {
        bool listed = false;
        for (const auto& [low, high] : ranges) listed = listed || (c >= low && c <= high);
        // Inequality works as an exclusive or: for "[!a-c]", "b" is listed and negated, so it
        // fails, while "x" is neither listed nor equal to negated and passes.
        return listed != negated;
      }
      // A run has no single character to test; MatchElements handles it before it calls Matches.
      case AnyRun: break;
    }
    return false;
  }
};

// The list between "[" and "]"; nothing when a range runs backwards. An empty
// list (and only that) gives no element at all.
std::optional<std::vector<Element>> ParseList(const std::vector<char32_t>& list) {
  if (list.empty()) return std::vector<Element>{};
  Element element = Element::Of(Element::List);
  size_t k = 0;
  // "!" negates in first place alone; "[a!]" lists "a" and "!".
  if (list[0] == U'!') {
    element.negated = true;
    k = 1;
  }
  while (k < list.size()) {
    // A "-" makes a range when a character stands on both sides of it. "a-c-" gives the range a to
    // c and moves k to 3, where the last "-" has nothing after it and is listed as itself.
    if (k + 2 < list.size() && list[k + 1] == U'-') {
      if (list[k] > list[k + 2]) return std::nullopt;
      element.ranges.emplace_back(list[k], list[k + 2]);
      k += 3;
      continue;
    }
    element.ranges.emplace_back(list[k], list[k]);
    ++k;
  }
  return std::vector<Element>{element};
}

std::optional<std::vector<Element>> Parse(const std::vector<char32_t>& pattern) {
  std::vector<Element> elements;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    if (c == U'?') {
      elements.push_back(Element::Of(Element::AnyOne));
    } else if (c == U'*') {
      elements.push_back(Element::Of(Element::AnyRun));
    } else if (c == U'#') {
      elements.push_back(Element::Of(Element::Digit));
    } else if (c == U'[') {
      // The search starts right after "[", so a "]" there closes an empty list: "[]a]" is the
      // empty list followed by the literals "a" and "]".
      size_t close = i + 1;
      while (close < pattern.size() && pattern[close] != U']') ++close;
      if (close == pattern.size()) return std::nullopt;
      const auto list = ParseList(std::vector<char32_t>(pattern.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                        pattern.begin() + static_cast<std::ptrdiff_t>(close)));
      if (!list) return std::nullopt;
      // Adds one element, or none for "[]", so "a[]b" matches "ab".
      elements.insert(elements.end(), list->begin(), list->end());
      i = close;
    } else {
      elements.push_back(Element::Of(Element::Literal, c));
    }
  }
  return elements;
}

// Every element but a run takes exactly one character, so going back to the
// last run and letting it take one more is enough: time is bounded by the
// product of the lengths, whatever the pattern.
bool MatchElements(const std::vector<char32_t>& text, const std::vector<Element>& pattern) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t t = 0;
  size_t p = 0;
  // The last run seen and the text position where its tail is being tried. For "a*bc" on "abbc"
  // the tail "bc" is first tried at 1, fails at 2, is retried from 2 and then reaches the end of
  // both.
  size_t runAt = kNone;
  size_t runTextAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p].kind == Element::AnyRun) {
      runAt = p++;
      runTextAt = t;
      continue;
    }
    if (p < pattern.size() && pattern[p].Matches(text[t])) {
      ++p;
      ++t;
      continue;
    }
    if (runAt == kNone) return false;
    p = runAt + 1;
    t = ++runTextAt;
  }
  while (p < pattern.size() && pattern[p].kind == Element::AnyRun) ++p;
  // Text is used up here, so an element that still wants a character means failure: "ab" matches
  // "ab*" but not "ab?".
  return p == pattern.size();
}

}  // namespace

bool Like(std::string_view sStr, std::string_view sPattern, runtime::CompareMethod compare) {
  const bool ignoreCase = compare == runtime::vbTextCompare;
  // Case is folded before parsing, so the order of range ends is judged in lower case. "[Z-a]" is
  // a valid range with case, but becomes "[z-a]" without it, runs backwards and matches nothing.
  const auto pattern = Parse(CodePoints(ignoreCase ? runtime::LCase(sPattern) : std::string(sPattern)));
  if (!pattern) return false;
  return MatchElements(CodePoints(ignoreCase ? runtime::LCase(sStr) : std::string(sStr)), *pattern);
}

}  // namespace toolbase::MMatchText
