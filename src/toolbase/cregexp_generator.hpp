// Turns a wildcard pattern (see mmatch_text.hpp) or a literal text into the
// text of a regular expression, with the anchoring and letter case chosen.
//
//   CRegexpGenerator generator;
//   generator.Pattern("file#.txt");
//   generator.Regexp();   // ^[fF][iI][lL][eE][0-9]\\x2E[tT][xX][tT]$
//
// Characters that are special in an expression never appear bare: they are
// written as Escape, "x" and their code in two upper-case hexadecimal digits.
// The default Escape is two backslashes, for an expression that is written
// into the text of a program or script; with Escape set to one backslash the
// expression is ready for std::regex (ECMAScript). Letters are the ASCII
// letters; without MatchCase each becomes a class of both its forms.
//
// std::regex over UTF-8 text sees bytes, so "?" there stands for one byte;
// for names with other characters, match with std::wregex over wide text.
//
// The expression is made on the first read of Regexp after a change and kept.
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace toolbase {

class CRegexpGenerator : public runtime::Object {
public:
  std::string Escape() const { return escape_; }
  void Escape(std::string_view value);
  // The expression is for a matcher that must match the whole text.
  bool GenerateRegexpMatchingWholeString() const { return generateWhole_; }
  void GenerateRegexpMatchingWholeString(bool value);
  // Pattern is a wildcard pattern (True) or literal text (False).
  bool UsePatternMatching() const { return usePatternMatching_; }
  void UsePatternMatching(bool value);
  // The expression shall match only the whole text.
  bool MatchWholeString() const { return matchWhole_; }
  void MatchWholeString(bool value);
  bool MatchCase() const { return matchCase_; }
  void MatchCase(bool value);
  std::string Pattern() const { return pattern_; }
  void Pattern(std::string_view value);

  bool IsEmpty() const { return pattern_.empty(); }
  // "" for an empty Pattern, whatever the settings.
  std::string Regexp() const;

private:
  std::string Generate() const;
  std::string TranslatePattern() const;
  std::string TranslateLiteral() const;
  std::string CharacterRule(char c) const;
  std::string ClassFromList(std::string_view list) const;
  std::string Escaped(char c) const;
  void Changed() { stale_ = true; }

  std::string escape_ = "\\\\";
  bool generateWhole_ = false;
  bool usePatternMatching_ = true;
  bool matchWhole_ = true;
  bool matchCase_ = false;
  std::string pattern_;
  mutable std::string regexp_;
  mutable bool stale_ = true;
};

}  // namespace toolbase
