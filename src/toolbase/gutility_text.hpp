// The utility object's text helpers (see mutility_text.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/date.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {

// Passes text, comparison and path calls on to MUtility without keeping anything between calls.
// Text comes in as views and goes out as owned strings, so a result stays valid after its source
// is gone. The default arguments are fixed here and handed on explicitly; the case flags do not
// share one default, so check them before swapping one comparison for another.
struct GUtilityText {
  int32_t InStrCount(int32_t nStart, std::string_view sSource, std::string_view sFind,
                     bool bCaseSensitive = false) const {
    return MUtility::InStrCount(nStart, sSource, sFind, bCaseSensitive);
  }
  std::string Quote(std::string_view s, bool fIncludeWhiteSpace = false) const {
    return MUtility::Quote(s, fIncludeWhiteSpace);
  }
  // The three comparisons here are noexcept, so an exception escaping from the forwarded call
  // would end the program.
  int32_t DoubleCompare(double r1, double r2) const noexcept { return MUtility::DoubleCompare(r1, r2); }
  int32_t NumberCompare(int32_t i1, int32_t i2) const noexcept { return MUtility::NumberCompare(i1, i2); }
  int32_t DateCompare(runtime::Date d1, runtime::Date d2) const noexcept { return MUtility::DateCompare(d1, d2); }
  bool StringMatch(std::string_view s1, std::string_view s2, bool fIgnoreCase = true) const {
    return MUtility::StringMatch(s1, s2, fIgnoreCase);
  }
  // fIgnoreCase defaults to false here but to true in StringMatch, so pass it explicitly where the
  // two must agree on equality.
  int32_t StringCompare(std::string_view s1, std::string_view s2, bool fIgnoreCase = false) const {
    return MUtility::StringCompare(s1, s2, fIgnoreCase);
  }
  bool IsSpecialStringOk(std::string_view s) const { return MUtility::IsSpecialStringOk(s); }
  bool IsSpecialCharacter(std::string_view sChar) const { return MUtility::IsSpecialCharacter(sChar); }
  std::string ReplaceSpecialCharacters(std::string_view sName) const {
    return MUtility::ReplaceSpecialCharacters(sName);
  }
  std::string SpecialCharacters() const { return MUtility::SpecialCharacters(); }
  std::string ClipboardFormat(std::string_view sName) const { return MUtility::ClipboardFormat(sName); }
  std::string Trim0(std::string_view sName) const { return MUtility::Trim0(sName); }
  std::string HEXedString(std::string_view StringToHEX) const { return MUtility::HEXedString(StringToHEX); }
  std::string UnHEXedString(std::string_view StringToUnHEX) const { return MUtility::UnHEXedString(StringToUnHEX); }
  std::string SplitLines(std::string_view s, int32_t iSplitLength = 70) const {
    return MUtility::SplitLines(s, iSplitLength);
  }
  std::string SplitLine(std::string_view s, int32_t iSplitLength = 70) const {
    return MUtility::SplitLine(s, iSplitLength);
  }
  // Each end has its own pattern and direction flag. To give only an end pattern, the caller must
  // still fill the two beginning arguments, for example with {} and false.
  std::string TrimPatterns(std::string_view sTrimExpression, std::string_view sBegTrimPattern = {},
                           bool fBegTrimReverse = false, std::string_view sEndTrimPattern = {},
                           bool fEndTrimReverse = false) const {
    return MUtility::TrimPatterns(sTrimExpression, sBegTrimPattern, fBegTrimReverse, sEndTrimPattern,
                                  fEndTrimReverse);
  }
  std::vector<std::string> NullStringArray() const { return MUtility::NullStringArray(); }
  // Adds the closing separator a directory needs before a name is appended: "logs" becomes
  // "logs/".
  std::string FixPath(std::string_view sPath) const { return MUtility::FixPath(sPath); }
  std::string GetValidExcelWkbkName(std::string_view sName) const { return MUtility::GetValidExcelWkbkName(sName); }
  // iVersionUBound is the last index compared, counted from 0: with 2, "8.1.2" against "8.1" gives
  // 1, as the third part decides.
  int32_t CompareVersionArrays(std::string_view sVersionArray, std::string_view sRegVersionArray,
                               int32_t iVersionUBound) const {
    return MUtility::CompareVersionArrays(sVersionArray, sRegVersionArray, iVersionUBound);
  }
};

}  // namespace toolbase
