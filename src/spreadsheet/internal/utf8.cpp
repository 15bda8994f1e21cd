/*
 * Steps through text one UTF-8 sequence at a time, taking lengths from
 * runtime::Utf8SequenceLength, where 0 means that no well-formed sequence starts there. DecodeAt
 * turns that 0 into a length of 1, so the loops of CountChars and PrefixBytes move on over bad
 * bytes too. AppendRepairedUtf8 instead replaces such bytes, one by one.
 */
#include "spreadsheet/internal/utf8.hpp"

#include "runtime/text.hpp"

namespace spreadsheet::internal {

namespace {

unsigned char Byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

size_t SequenceLength(std::string_view s, size_t i) { return runtime::Utf8SequenceLength(s, i); }

// Writes at most three bytes, enough for codes up to 0xFFFF; its caller passes table entries or
// single bytes. 0x20AC becomes E2 82 AC.
void Encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

CodePoint DecodeAt(std::string_view text, size_t at) {
  const size_t length = SequenceLength(text, at);
  if (length == 0) return {Byte(text, at), 1, false};
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask, chosen by length, strips the length bits from the first byte. C3 A9 gives 3, then 3
  // << 6 | 0x29 = 0xE9.
  char32_t code = Byte(text, at) & kLeadMask[length];
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (Byte(text, at + k) & 0x3Fu);
  return {code, length, true};
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void AppendRepairedUtf8(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = SequenceLength(text, i);
    if (length != 0) {
      out.append(text.data() + i, length);
      i += length;
      continue;
    }
    const unsigned char byte = Byte(text, i++);
    // A byte below 0x80 is a sequence by itself, so the index cannot go negative here. From 0xA0
    // on, Windows-1252 and Unicode agree: 0xE9 is "é" in both.
    Encode(byte < 0xA0 ? kCp1252High[byte - 0x80] : byte, out);
  }
}

size_t CountChars(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); i += DecodeAt(text, i).length) ++chars;
  return chars;
}

size_t PrefixBytes(std::string_view text, size_t chars) {
  size_t i = 0;
  // Moves by whole characters, so a cut never splits one: two characters of "aéb" are 3 bytes.
  for (; i < text.size() && chars > 0; --chars) i += DecodeAt(text, i).length;
  return i;
}

bool IsLetter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Below 0xC0 only the ordinal signs ª and º and the micro sign µ count as letters.
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  // The signs × and ÷ lie among the Latin-1 letters and must be taken out before the range test
  // below.
  if (c == 0xD7 || c == 0xF7) return false;
  return (c <= 0x24F) ||                  // Latin-1 and Latin Extended
         (c >= 0x370 && c <= 0x3FF) ||    // Greek
         (c >= 0x400 && c <= 0x52F) ||    // Cyrillic
         (c >= 0x5D0 && c <= 0x6FF) ||    // Hebrew, Arabic
         (c >= 0x1E00 && c <= 0x1FFF) ||  // Latin and Greek extended
         (c >= 0x3040 && c <= 0x9FFF) ||  // kana, CJK
         (c >= 0xAC00 && c <= 0xD7A3);    // Hangul
}

}  // namespace spreadsheet::internal
