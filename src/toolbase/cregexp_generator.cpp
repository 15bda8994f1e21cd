/*
 * Builds the text of a regular expression from a stored pattern and a few switches. The setters
 * store their value and mark the kept result stale; the next read of Regexp runs Generate, which
 * picks one of the two translations and then adds anchors or ".*" around it. Both translations
 * pass single characters to CharacterRule, bracketed lists go to ClassFromList, and special
 * characters from either end up in Escaped.
 */
#include "toolbase/cregexp_generator.hpp"

namespace toolbase {

namespace {

// The characters an expression never holds bare. Parentheses, braces and the
// vertical bar are among them: bare, they would group, repeat or alternate in
// an ECMAScript expression instead of standing for themselves.
constexpr std::string_view kSpecialCharacters = "\\+*?.[]^$(){}|";

bool IsSpecial(char c) { return kSpecialCharacters.find(c) != std::string_view::npos; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Both ends lower-case letters, upper-case letters or digits, in order.
bool IsRange(char first, char last) {
  // Mixed kinds are refused because A-z would also take in the characters between Z and a. Equal
  // ends pass: a-a is a range of one.
  const bool sameKind = (IsLower(first) && IsLower(last)) || (IsUpper(first) && IsUpper(last)) ||
                        (IsDigit(first) && IsDigit(last));
  return sameKind && first <= last;
}

}  // namespace

void CRegexpGenerator::Escape(std::string_view value) {
  escape_ = value;
  Changed();
}

void CRegexpGenerator::GenerateRegexpMatchingWholeString(bool value) {
  generateWhole_ = value;
  Changed();
}

void CRegexpGenerator::UsePatternMatching(bool value) {
  usePatternMatching_ = value;
  Changed();
}

void CRegexpGenerator::MatchWholeString(bool value) {
  matchWhole_ = value;
  Changed();
}

void CRegexpGenerator::MatchCase(bool value) {
  matchCase_ = value;
  Changed();
}

void CRegexpGenerator::Pattern(std::string_view value) {
  pattern_ = value;
  Changed();
}

std::string CRegexpGenerator::Regexp() const {
  if (stale_) {
    // The flag is cleared after Generate returns, so an exception there leaves the next read to
    // try again.
    regexp_ = Generate();
    stale_ = false;
  }
  return regexp_;
}

std::string CRegexpGenerator::Generate() const {
  // Leaves before the anchors are added; an empty pattern could otherwise come out as ^$ or .*.*
  if (pattern_.empty()) return {};
  const std::string translation = usePatternMatching_ ? TranslatePattern() : TranslateLiteral();
  // A searching matcher needs ^ and $ to be held to the whole text; a whole-text matcher needs .*
  // on both sides to accept a part of it.
  if (!generateWhole_) return matchWhole_ ? "^" + translation + "$" : translation;
  return matchWhole_ ? translation : ".*" + translation + ".*";
}

std::string CRegexpGenerator::TranslateLiteral() const {
  std::string out;
  for (const char c : pattern_) out += CharacterRule(c);
  return out;
}

std::string CRegexpGenerator::TranslatePattern() const {
  std::string out;
  for (size_t i = 0; i < pattern_.size(); ++i) {
    const char c = pattern_[i];
    if (c == '?') {
      out += ".";
    } else if (c == '*') {
      out += ".*";
    } else if (c == '#') {
      out += "[0-9]";
    } else if (c == '[') {
      // The first ] closes the list, even directly after [, so a list cannot hold a ] itself.
      const size_t close = pattern_.find(']', i + 1);
      // An unterminated class ends the translation; the rest is dropped.
      if (close == std::string::npos) break;
      out += ClassFromList(std::string_view(pattern_).substr(i + 1, close - i - 1));
      // Stays on the ], which the loop's own increment then passes.
      i = close;
    } else {
      out += CharacterRule(c);
    }
  }
  return out;
}

std::string CRegexpGenerator::CharacterRule(char c) const {
  if (IsSpecial(c)) return Escaped(c);
  // Bytes of a multi-byte character are no ASCII letters and go through unchanged.
  if (matchCase_ || !IsLetter(c)) return std::string(1, c);
  return {'[', ToLower(c), ToUpper(c), ']'};
}

std::string CRegexpGenerator::ClassFromList(std::string_view list) const {
  const bool negated = !list.empty() && list.front() == '!';
  if (negated) list.remove_prefix(1);
  std::string entries;
  size_t k = 0;
  while (k < list.size()) {
    const char c = list[k];
    if (k + 2 < list.size() && list[k + 1] == '-' && IsRange(c, list[k + 2])) {
      const char last = list[k + 2];
      if (IsDigit(c) || matchCase_) {
        entries += {c, '-', last};
      } else {
        // IsRange has made sure that both ends have the same case, so a-c becomes a-cA-C with both
        // ranges in order.
        entries += {ToLower(c), '-', ToLower(last), ToUpper(c), '-', ToUpper(last)};
      }
      k += 3;
      continue;
    }
    // A dash that formed no range is escaped, or it would make one in the class: [a-Z] gives aA,
    // the escaped dash, zZ.
    if (c == '-' || IsSpecial(c)) {
      entries += Escaped(c);
    } else if (IsLetter(c) && !matchCase_) {
      entries += {ToLower(c), ToUpper(c)};
    } else {
      entries += c;
    }
    ++k;
  }
  // An empty list, negated or not, adds nothing to the expression, so [!]x translates like x
  // alone.
  if (entries.empty()) return {};
  return "[" + std::string(negated ? "^" : "") + entries + "]";
}

std::string CRegexpGenerator::Escaped(char c) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The high half of the code picks the first digit, the low half the second: a full stop, 0x2E,
  // gives 2 and E.
  const auto code = static_cast<unsigned char>(c);
  return escape_ + "x" + kHex[code >> 4] + kHex[code & 0x0F];
}

}  // namespace toolbase
