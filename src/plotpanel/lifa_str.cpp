/*
 * Splits and trims UTF-8 text held as bytes. The splitter steps over whole characters, both in the
 * text and in the separator set, so a separator of several bytes matches as one and is not found
 * inside another character.
 */
#include "plotpanel/lifa_str.hpp"

namespace plotpanel {

namespace {

// Bytes of the UTF-8 character at `at`; a byte that begins no well-formed
// character counts alone.
size_t CharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  // Bytes outside these three ranges, such as ASCII or a stray continuation byte, keep the length
  // 1.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    // Continuation bytes have the form 10xxxxxx.
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

bool IsSeparator(std::string_view character, std::string_view separators) {
  for (size_t at = 0; at < separators.size();) {
    const size_t length = CharacterLength(separators, at);
    if (separators.substr(at, length) == character) return true;
    at += length;
  }
  return false;
}

// Without the cast, bytes above 127 would be negative where char is signed and would be trimmed
// too.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

int32_t StrSplit(std::string_view text, std::vector<std::string>& list, std::string_view separators) {
  // Since the list is emptied first, `text` must not view a string stored in it.
  list.clear();
  size_t itemStart = std::string_view::npos;  // npos: no item begun
  for (size_t at = 0; at < text.size();) {
    const size_t length = CharacterLength(text, at);
    if (IsSeparator(text.substr(at, length), separators)) {
      list.emplace_back(itemStart == std::string_view::npos ? std::string_view{}
                                                             : text.substr(itemStart, at - itemStart));
      itemStart = std::string_view::npos;
    } else if (itemStart == std::string_view::npos) {
      itemStart = at;
    }
    at += length;
  }
  // After a closing separator no item is begun, so "a|b|" adds nothing here.
  if (itemStart != std::string_view::npos) list.emplace_back(text.substr(itemStart));
  return static_cast<int32_t>(list.size());
}

std::string StrTrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsTrimmed(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string StrTrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string StrTrim(std::string_view text) { return StrTrimLeft(StrTrimRight(text)); }

}  // namespace plotpanel
