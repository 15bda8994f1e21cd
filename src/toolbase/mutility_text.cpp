/*
 * Stateless text helpers built on the runtime's character-aware functions and on byte-wise
 * searches. Comparisons come down to ThreeWay or StrComp, the replacing functions share
 * ReplaceEach, and SplitLines checks the length, cuts the text at CR LF and wraps each piece with
 * SplitLine. Version comparison filters and splits both texts with VersionParts and reads numbers
 * with VersionPart only as far as it needs them. Refused input raises a platform error whose
 * source is composed by Source.
 */
#include "toolbase/mutility_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase::MUtility {

namespace {

constexpr std::string_view kSpecialCharacters = "\\/:*?\"'<>|;";
constexpr std::string_view kWorkbookNameCharacters = "[]\\/:*?\"<>|;.";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::string Source(std::string_view member) {
  std::string source(kLibraryTitle);
  source += ".MUtility.";
  source += member;
  return source;
}

// Compares instead of subtracting, because the difference of two int32_t values can overflow, as
// with -2147483648 and 2147483647. A NaN makes both tests false and so gives 0.
template <typename T>
int32_t ThreeWay(T a, T b) noexcept {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// Works byte by byte, which leaves multi-byte UTF-8 characters whole as long as the characters and
// the replacement are ASCII, as they are for both callers.
std::string ReplaceEach(std::string_view text, std::string_view characters, char replacement) {
  std::string result(text);
  for (char& c : result) {
    if (characters.find(c) != std::string_view::npos) c = replacement;
  }
  return result;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// SplitLine relies on this check: a length of 0 would give an empty head, cut nothing and never
// finish. The member name puts the calling function into the error's source.
void RequireSplitLength(int32_t iSplitLength, std::string_view member) {
  if (iSplitLength < 1) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, Source(member),
                                "The split length must be 1 or more, not " + std::to_string(iSplitLength));
  }
}

// A version part of digits only; "" is handled by the caller.
int32_t VersionPart(std::string_view digits) {
  // Wider than the result, so that the range test comes after the step without overflow: value is
  // at most 2147483647 before it, and ten times that plus 9 fits easily in 64 bits.
  int64_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + (digit - '0');
    if (value > std::numeric_limits<int32_t>::max()) {
      runtime::RaisePlatformError(runtime::errOverflow, Source("CompareVersionArrays"));
    }
  }
  return static_cast<int32_t>(value);
}

// Filtering comes before splitting, so "R7.3.1" gives 7, 3 and 1, while "8.x.2" becomes "8..2" and
// keeps an empty middle part that the caller treats as missing.
std::vector<std::string> VersionParts(std::string_view version) {
  std::string kept;
  std::copy_if(version.begin(), version.end(), std::back_inserter(kept),
               [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  return runtime::Split(kept, ".");
}

}  // namespace

int32_t InStrCount(int32_t nStart, std::string_view sSource, std::string_view sFind, bool bCaseSensitive) {
  if (nStart < 1) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, Source("InStrCount"), "The start must be 1 or more");
  }
  if (sFind.empty()) return 0;
  // Turns the character position into a byte offset by measuring the text before it. A start past
  // the end gives the full length, where a non-empty sFind is not found.
  const size_t from = runtime::Left(sSource, nStart - 1).size();
  // LCase keeps every character's length in bytes, so offsets still match.
  const std::string source = bCaseSensitive ? std::string(sSource) : runtime::LCase(sSource);
  const std::string find = bCaseSensitive ? std::string(sFind) : runtime::LCase(sFind);
  int32_t count = 0;
  // The search resumes after the whole match, so "aaaa" holds "aa" twice, at 0 and 2.
  for (size_t at = source.find(find, from); at != std::string::npos; at = source.find(find, at + find.size())) {
    ++count;
  }
  return count;
}

std::string Quote(std::string_view s, bool fIncludeWhiteSpace) {
  std::string quoted = s.empty() ? std::string("NULL") : "'" + std::string(s) + "'";
  return fIncludeWhiteSpace ? " " + quoted + " " : quoted;
}

int32_t DoubleCompare(double r1, double r2) noexcept { return ThreeWay(r1, r2); }
int32_t NumberCompare(int32_t i1, int32_t i2) noexcept { return ThreeWay(i1, i2); }
int32_t DateCompare(runtime::Date d1, runtime::Date d2) noexcept { return DoubleCompare(d1.Serial(), d2.Serial()); }

int32_t StringCompare(std::string_view s1, std::string_view s2, bool fIgnoreCase) {
  // For "abc" and "ABC" this gives 0, and the binary comparison below then gives 1 unless case is
  // ignored.
  const int32_t asText = runtime::StrComp(s1, s2, runtime::vbTextCompare);
  if (asText != 0 || fIgnoreCase) return asText;
  return runtime::StrComp(s1, s2, runtime::vbBinaryCompare);
}

bool StringMatch(std::string_view s1, std::string_view s2, bool fIgnoreCase) {
  return StringCompare(s1, s2, fIgnoreCase) == 0;
}

bool IsSpecialStringOk(std::string_view s) { return !IsSpecialCharacter(s); }

bool IsSpecialCharacter(std::string_view sChar) {
  return sChar.find_first_of(kSpecialCharacters) != std::string_view::npos;
}

std::string ReplaceSpecialCharacters(std::string_view sName) { return ReplaceEach(sName, kSpecialCharacters, '_'); }

std::string SpecialCharacters() {
  std::string listed;
  for (const char c : kSpecialCharacters) {
    listed += c;
    listed += ' ';
  }
  return listed;
}

std::string ClipboardFormat(std::string_view sName) {
  return std::string(sName) + ":" + std::to_string(static_cast<int64_t>(::gettid()));
}

std::string Trim0(std::string_view sName) {
  const size_t zero = sName.find('\0');
  if (zero != std::string_view::npos) return std::string(sName.substr(0, zero));
  return runtime::Trim(sName);
}

std::string HEXedString(std::string_view StringToHEX) {
  std::string hex;
  hex.reserve(StringToHEX.size() * 2);
  for (const char c : StringToHEX) {
    // Where char is signed, a byte such as 0xFF is negative, and shifting it would give an index
    // outside kHexDigits; as unsigned it gives 15 and 15.
    const auto code = static_cast<unsigned char>(c);
    hex += kHexDigits[code >> 4];
    hex += kHexDigits[code & 0x0F];
  }
  return hex;
}

std::string UnHEXedString(std::string_view StringToUnHEX) {
  if (StringToUnHEX.size() % 2 != 0) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, Source("UnHEXedString"),
                                "The hexadecimal text has an odd number of digits");
  }
  std::string text;
  text.reserve(StringToUnHEX.size() / 2);
  for (size_t i = 0; i < StringToUnHEX.size(); i += 2) {
    const int high = HexValue(StringToUnHEX[i]);
    const int low = HexValue(StringToUnHEX[i + 1]);
    // HexValue gives -1 for a character that is no digit, so both halves must be tested before
    // they are combined.
    if (high < 0 || low < 0) runtime::RaisePlatformError(runtime::errTypeMismatch, Source("UnHEXedString"));
    text += static_cast<char>(high * 16 + low);
  }
  return text;
}

// Takes a head of iSplitLength characters, cuts it after its last blank and goes on with the rest
// until the rest fits. With length 9, "one two three four" has the head "one two t", cut after 8
// bytes; then "three fou" is cut after 6, and "four" remains. No characters are dropped, only line
// ends added.
std::string SplitLine(std::string_view s, int32_t iSplitLength) {
  RequireSplitLength(iSplitLength, "SplitLine");
  std::string wrapped;
  std::string_view rest = s;
  while (true) {
    const std::string head = runtime::Left(rest, iSplitLength);
    // Equal sizes mean the whole rest fits in one line; this also ends the loop for empty text.
    if (head.size() == rest.size()) break;
    const size_t blank = head.rfind(' ');
    // At least 1 in either case, since head is not empty here, so every pass shortens rest.
    // Lengths are in bytes, taken from head, so a multi-byte character is not cut in two.
    const size_t cut = blank == std::string::npos ? head.size() : blank + 1;
    wrapped.append(rest.substr(0, cut));
    wrapped += "\r\n";
    rest.remove_prefix(cut);
  }
  wrapped.append(rest);
  return wrapped;
}

std::string SplitLines(std::string_view s, int32_t iSplitLength) {
  RequireSplitLength(iSplitLength, "SplitLines");
  if (s.empty()) return {};
  // Each line is wrapped by itself, so existing breaks stay, and text ending in CR LF still ends
  // in it because the empty last piece is joined back.
  std::vector<std::string> lines = runtime::Split(s, "\r\n");
  for (std::string& line : lines) line = SplitLine(line, iSplitLength);
  return runtime::Join(lines, "\r\n");
}

std::string TrimPatterns(std::string_view sTrimExpression, std::string_view sBegTrimPattern, bool fBegTrimReverse,
                         std::string_view sEndTrimPattern, bool fEndTrimReverse) {
  std::string_view kept = sTrimExpression;
  if (!sBegTrimPattern.empty()) {
    const size_t at = fBegTrimReverse ? kept.rfind(sBegTrimPattern) : kept.find(sBegTrimPattern);
    if (at != std::string_view::npos) kept.remove_prefix(at + sBegTrimPattern.size());
  }
  if (!sEndTrimPattern.empty()) {
    // Searches only what the begin pattern left over. In "k=1;k=2;" with the last "k=" as begin,
    // kept is "2;" by now, so the first ";" found is the one after the 2.
    const size_t at = fEndTrimReverse ? kept.rfind(sEndTrimPattern) : kept.find(sEndTrimPattern);
    if (at != std::string_view::npos) kept = kept.substr(0, at);
  }
  return std::string(kept);
}

std::vector<std::string> NullStringArray() { return {}; }

std::string FixPath(std::string_view sPath) {
  std::string path(sPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  // Must follow the replacement: "logs\" already ends in "/" here and gets no second one.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string GetValidExcelWkbkName(std::string_view sName) {
  // Blanks are trimmed before the replacement; the apostrophe is not in this set, so "it's" stays
  // as it is.
  return ReplaceEach(runtime::Trim(sName), kWorkbookNameCharacters, '_');
}

int32_t CompareVersionArrays(std::string_view sVersionArray, std::string_view sRegVersionArray,
                             int32_t iVersionUBound) {
  const std::vector<std::string> version = VersionParts(sVersionArray);
  const std::vector<std::string> reference = VersionParts(sRegVersionArray);
  // A missing part answers -2, so no bound, however large, walks past the
  // parts the version has.
  const int64_t count = int64_t{iVersionUBound} + 1;
  for (int64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (at >= version.size() || version[at].empty()) return -2;
    // Parts are read one at a time, so a part too large for 32 bits raises its error only when the
    // comparison reaches it; an earlier difference returns first.
    const int32_t referencePart =
        at >= reference.size() || reference[at].empty() ? 0 : VersionPart(reference[at]);
    const int32_t compared = NumberCompare(VersionPart(version[at]), referencePart);
    if (compared != 0) return compared;
  }
  return 0;
}

}  // namespace toolbase::MUtility
