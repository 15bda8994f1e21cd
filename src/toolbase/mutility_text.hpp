// Text helpers of the utility library: SQL quoting, three-way comparisons,
// characters that file and workbook names may not hold, hexadecimal text,
// word wrapping, cutting between patterns or at a zero character, ending a
// folder path, dotted version numbers and per-thread clipboard format names.
// None keeps state.
//
// Counts and positions are in characters except where a member says bytes
// (the hexadecimal texts). Arguments that would make a helper loop for ever
// or read past its input raise error 5 with a description of the problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/date.hpp"

namespace toolbase::MUtility {

// Non-overlapping occurrences of sFind in sSource from character nStart (1 or
// more, else error 5); 0 for an empty sFind. Without bCaseSensitive letters
// compare without regard to case.
int32_t InStrCount(int32_t nStart, std::string_view sSource, std::string_view sFind, bool bCaseSensitive = false);

// "'s'", or "NULL" for the empty text; nothing inside is escaped.
std::string Quote(std::string_view s, bool fIncludeWhiteSpace = false);

// -1, 0 or 1.
int32_t DoubleCompare(double r1, double r2) noexcept;
int32_t NumberCompare(int32_t i1, int32_t i2) noexcept;
int32_t DateCompare(runtime::Date d1, runtime::Date d2) noexcept;

// Compared as text (without regard to case); when that finds them equal and
// case counts, the character codes decide, so "ABC" sorts before "abc".
int32_t StringCompare(std::string_view s1, std::string_view s2, bool fIgnoreCase = false);
bool StringMatch(std::string_view s1, std::string_view s2, bool fIgnoreCase = true);

// The eleven characters a file name may not hold: \ / : * ? " ' < > | ;
bool IsSpecialStringOk(std::string_view s);
bool IsSpecialCharacter(std::string_view sChar);
std::string ReplaceSpecialCharacters(std::string_view sName);
// Each of the eleven followed by a blank, for messages.
std::string SpecialCharacters();

// sName & ":" & the calling thread's id: a clipboard format of the thread's
// own.
std::string ClipboardFormat(std::string_view sName);

// The text before the first zero character, untrimmed; without one, the text
// with blanks removed at both ends.
std::string Trim0(std::string_view sName);

// Two upper-case hexadecimal digits per byte.
std::string HEXedString(std::string_view StringToHEX);
// The inverse: a byte per pair of digits (either case). A pair that is not
// hexadecimal raises 13, an odd number of digits raises 5.
std::string UnHEXedString(std::string_view StringToUnHEX);

// Word-wraps one line into lines of at most iSplitLength characters joined
// with CR LF, breaking after a blank where there is one (the blank stays at
// the end of its line) and inside a word where there is none. An
// iSplitLength below 1 raises 5.
std::string SplitLine(std::string_view s, int32_t iSplitLength = 70);
// SplitLine on each line of s (lines end in CR LF).
std::string SplitLines(std::string_view s, int32_t iSplitLength = 70);

// The part of sTrimExpression after the begin pattern (its last occurrence
// when fBegTrimReverse) and before the end pattern (its last occurrence when
// fEndTrimReverse). A pattern that is empty or does not occur leaves its side
// as it is.
std::string TrimPatterns(std::string_view sTrimExpression, std::string_view sBegTrimPattern = {},
                         bool fBegTrimReverse = false, std::string_view sEndTrimPattern = {},
                         bool fEndTrimReverse = false);

// An array of text with no elements.
std::vector<std::string> NullStringArray();

// sPath ending in "/", with every "\" turned into "/"; "" stays "".
std::string FixPath(std::string_view sPath);

// sName trimmed of blanks, each of [ ] \ / : * ? " < > | ; . replaced by "_".
std::string GetValidExcelWkbkName(std::string_view sName);

// Compares the dotted versions part by part, parts 0 to iVersionUBound, after
// dropping every character but digits and ".": 1 when sVersionArray is newer,
// -1 when older, 0 when equal, -2 when it lacks a part (a missing part of
// sRegVersionArray counts as 0). A part beyond 32 bits raises 6.
int32_t CompareVersionArrays(std::string_view sVersionArray, std::string_view sRegVersionArray,
                             int32_t iVersionUBound);

}  // namespace toolbase::MUtility
