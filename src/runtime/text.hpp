// The original's string functions over UTF-8 text. Where the original counted
// characters (Len, Mid, InStr, ...), these count characters (code points), not
// bytes, and no result ever splits a character. Malformed UTF-8 never fails
// and is never read out of bounds: each byte that is not part of a well-formed
// sequence counts as one character of its own.
//
// Letter case: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic (U+0400 to
// U+045F) letters have upper- and lower-case forms; every other character is
// left as it is. No mapping changes a character's length in bytes, so dotted
// and dotless i, the long s and the micro sign keep their form, and the final
// sigma lowers to itself. A text comparison (vbTextCompare) ignores case by
// comparing the lower-case forms, byte by byte.
//
// Arguments the original refused (a start below 1, a negative length, ...)
// raise ComError 5 ("Invalid procedure call or argument").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

enum CompareMethod : int32_t { vbBinaryCompare = 0, vbTextCompare = 1 };

int32_t Len(std::string_view text);

// The length in bytes of the well-formed UTF-8 sequence at byte `at`, or 0
// when none starts there (overlong forms, surrogates and codes beyond
// U+10FFFF are not well-formed). `at` must be inside `text`.
size_t Utf8SequenceLength(std::string_view text, size_t at);

std::string Left(std::string_view text, int32_t length);
std::string Right(std::string_view text, int32_t length);
// From character `start` (1-based) to the end, or `length` characters.
std::string Mid(std::string_view text, int32_t start);
std::string Mid(std::string_view text, int32_t start, int32_t length);

// The 1-based position of `find` in `text` at or after `start`, 0 when it is
// not there. An empty `find` answers `start` (0 for an empty `text`, or a
// `start` more than one past the end).
int32_t InStr(std::string_view text, std::string_view find, CompareMethod compare = vbBinaryCompare);
int32_t InStr(int32_t start, std::string_view text, std::string_view find,
              CompareMethod compare = vbBinaryCompare);
// The position of the last `find` that ends at or before character `start`
// (-1: the end of the text). A `start` of 0 or below -1 raises error 5.
int32_t InStrRev(std::string_view text, std::string_view find, int32_t start = -1,
                 CompareMethod compare = vbBinaryCompare);

// As the original: the result is the text from `start` on, with up to `count`
// (-1: every) occurrence of `find` replaced, left to right, not overlapping.
std::string Replace(std::string_view expression, std::string_view find, std::string_view replaceWith,
                    int32_t start = 1, int32_t count = -1, CompareMethod compare = vbBinaryCompare);

// Remove blanks (code 32) only, as the original did; tabs and line ends stay.
std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);

std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// -1, 0 or 1. Binary: byte order (code point order for well-formed text).
int32_t StrComp(std::string_view a, std::string_view b, CompareMethod compare = vbBinaryCompare);

std::string Space(int32_t count);
// `count` times the first character of `character` (error 5 when it is empty)
// or the character with code `code` (see Chr).
std::string String(int32_t count, std::string_view character);
std::string String(int32_t count, int32_t code);

// The substrings of `expression` between the delimiters: at most `limit` of
// them (-1: all), the last holding the rest. An empty expression or a limit
// of 0 gives none; an empty delimiter gives the whole expression.
std::vector<std::string> Split(std::string_view expression, std::string_view delimiter = " ",
                               int32_t limit = -1, CompareMethod compare = vbBinaryCompare);
std::string Join(std::span<const std::string> list, std::string_view delimiter = " ");

// The code page is UTF-8: Asc gives the code point of the first character
// (for a byte that is not well-formed UTF-8, the byte's value), error 5 for an
// empty text. Chr(n) gives n as UTF-8: one byte below 128, two to four bytes
// up to U+10FFFF; a negative code, a surrogate or a code beyond U+10FFFF
// raises error 5.
int32_t Asc(std::string_view text);
std::string Chr(int32_t code);

}  // namespace runtime
