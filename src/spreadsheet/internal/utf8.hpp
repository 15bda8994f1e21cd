// UTF-8 for the workbook model's own checks: characters of names and sheet
// names, text limits, and bytes that are no UTF-8 read as Windows-1252 (what
// a report text from an older server holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spreadsheet::internal {

// The code point at `at` and its length in bytes; a byte that starts no
// well-formed sequence is one character of its own (code = the byte, length
// 1, wellFormed false).
struct CodePoint {
  char32_t code;
  size_t length;
  bool wellFormed;
};
CodePoint DecodeAt(std::string_view text, size_t at);

bool IsAscii(std::string_view text);
bool IsWellFormedUtf8(std::string_view text);

// Appends `text` to `out` with every byte that is no well-formed UTF-8 read
// as Windows-1252 (the five bytes that code page leaves undefined as the C1
// controls of the same number).
void AppendRepairedUtf8(std::string_view text, std::string& out);

// Characters (code points) in well-formed text.
size_t CountChars(std::string_view text);
// The byte length of the first `chars` characters (all of it when shorter).
size_t PrefixBytes(std::string_view text, size_t chars);

// Letters for names: the ASCII letters and the letters of the common scripts
// (Latin-1 and Latin Extended, Greek, Cyrillic, Hebrew, Arabic, the CJK and
// Hangul blocks).
bool IsLetter(char32_t code);

}  // namespace spreadsheet::internal
