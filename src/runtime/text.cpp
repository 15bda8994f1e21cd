/*
 * Implements string functions that count in characters over text held as UTF-8 bytes. Positions
 * are 1-based character numbers outside and byte offsets inside: Advance turns the first into the
 * second, and CountChars turns a found offset back. Utf8SequenceLength decides what a character
 * is, and a byte outside any well-formed sequence counts as one character, so malformed text
 * passes through unchanged. Searches run on Folded copies but cut their results from the original
 * text, which works only while case mapping keeps every character's byte length. Bad arguments are
 * raised through RaiseInvalid.
 */
#include "runtime/text.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "runtime/com_error.hpp"

namespace runtime {

// Returns 0 for a malformed or cut-off sequence. The index must be less than the size, because the
// lead byte is read unchecked.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out, since they could only begin an overlong form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrower range for the second byte refuses overlong forms after E0 and F0, surrogates
    // after ED, and codes above 10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  const unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) return 0;
  }
  return length;
}

namespace {

constexpr size_t npos = std::string_view::npos;

[[noreturn]] void RaiseInvalid(const char* member, const char* what) {
  RaisePlatformError(errInvalidProcedureCall, std::string("runtime.") + member, what);
}

unsigned char Byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool IsContinuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

size_t SequenceLength(std::string_view s, size_t i) { return Utf8SequenceLength(s, i); }

// Bytes of the character at `i`: a malformed byte is a character of its own.
size_t CharLength(std::string_view s, size_t i) { return std::max<size_t>(SequenceLength(s, i), 1); }

struct Decoded {
  char32_t code;
  size_t length;
  bool wellFormed;
};

// A malformed byte comes back as its own value with length 1, so callers that step by length
// always move on.
Decoded Decode(std::string_view s, size_t i) {
  const size_t length = SequenceLength(s, i);
  if (length == 0) return {Byte(s, i), 1, false};
  // Indexed by sequence length; the mask strips the length bits from the lead byte. For E2 82 AC
  // the code grows from 2 to 0x82 to 0x20AC.
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = Byte(s, i) & kLeadMask[length];
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (Byte(s, i + k) & 0x3Fu);
  return {code, length, true};
}

// Does not check the code: callers pass one that was decoded from well-formed text, mapped from
// such a code, or checked by Chr. For 0xE9 it writes C3 A9.
void Encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// True when a character starts at byte `i` (or `i` is the end).
bool IsBoundary(std::string_view s, size_t i) {
  if (i == 0 || i >= s.size() || !IsContinuation(Byte(s, i))) return true;
  // A continuation byte is inside a character only when a lead byte up to
  // three bytes back starts a well-formed sequence that reaches it.
  for (size_t back = 1; back <= 3 && back <= i; ++back) {
    // Skips back to the nearest byte that is not a continuation byte; only that one could be the
    // lead of a sequence covering this position.
    if (IsContinuation(Byte(s, i - back))) continue;
    // In C3 A9 the position 1 has a lead one byte back with length 2, so it is inside a character.
    // After a plain letter, length 1 does not reach it, and the stray byte stands alone.
    return SequenceLength(s, i - back) <= back;
  }
  return true;
}

int32_t CountChars(std::string_view s) {
  int64_t count = 0;
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) ++count;
  // Capped, so that a huge text cannot give a negative count.
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// The byte offset `chars` characters after `from`; npos when the text ends
// first (the end itself is a valid answer).
size_t Advance(std::string_view s, size_t from, int64_t chars) {
  size_t i = from;
  for (; chars > 0; --chars) {
    if (i >= s.size()) return npos;
    i += CharLength(s, i);
  }
  return i;
}

size_t AdvanceClamped(std::string_view s, size_t from, int64_t chars) {
  const size_t i = Advance(s, from, chars);
  return i == npos ? s.size() : i;
}

// Simple case mappings that keep a character's UTF-8 length (see text.hpp).
bool EvenUpperOddLower(char32_t c) {
  // Relies on the caller having checked for 0x100 or more. 0x130 and 0x131 are left out because
  // their partners are the one-byte letters i and I, which would change the length.
  return c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
// Stops before 0x17F, whose upper case is the one-byte S.
bool OddUpperEvenLower(char32_t c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }

char32_t ToUpperCode(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  // 0xF7 is the division sign, which lies among the letters but has no case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (EvenUpperOddLower(c)) return (c & 1) != 0 ? c - 1 : c;
    if (OddUpperEvenLower(c)) return (c & 1) != 0 ? c : c - 1;
    return c;
  }
  // Final sigma, 0x3C2, shares its capital 0x3A3 with the ordinary sigma. Lowering that capital
  // gives 0x3C3, so the final form does not survive a round trip, and a text comparison keeps the
  // two small forms apart.
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

char32_t ToLowerCode(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // 0xD7 is the multiplication sign, left alone like the division sign in ToUpperCode.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (EvenUpperOddLower(c)) return (c & 1) != 0 ? c : c + 1;
    if (OddUpperEvenLower(c)) return (c & 1) != 0 ? c + 1 : c;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// The map must return a code with the same UTF-8 length, since Folded depends on equal offsets.
// Malformed bytes are copied as they are.
template <typename Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Decoded d = Decode(text, i);
    if (d.wellFormed) Encode(map(d.code), out);
    else out += text[i];
    i += d.length;
  }
  return out;
}

// Where a text comparison needs it, both sides in lower case. The byte
// offsets of the folded text are those of the original, because folding
// keeps every character's length.
struct Folded {
  Folded(std::string_view text, CompareMethod compare) {
    if (compare == vbBinaryCompare) {
      view = text;
      return;
    }
    storage = LCase(text);
    // The view points into this object's own storage, so a Folded must be used where it was built;
    // a copy would still refer to the first object.
    view = storage;
  }
  std::string storage;
  std::string_view view;
};

// The first occurrence of `find` at or after byte `from` that starts and
// ends on character boundaries.
size_t FindWhole(std::string_view text, std::string_view find, size_t from) {
  // A byte match can begin inside a character: a search for the lone byte A9 hits the second byte
  // of C3 A9. Such a hit is refused and the search resumes one byte later.
  for (size_t at = text.find(find, from); at != npos; at = text.find(find, at + 1)) {
    if (IsBoundary(text, at) && IsBoundary(text, at + find.size())) return at;
  }
  return npos;
}

// The last such occurrence that ends at or before byte `end`.
size_t FindWholeReverse(std::string_view text, std::string_view find, size_t end) {
  // Keeps the subtraction below from wrapping around.
  if (find.size() > end) return npos;
  for (size_t at = text.rfind(find, end - find.size()); at != npos; at = text.rfind(find, at - 1)) {
    if (IsBoundary(text, at) && IsBoundary(text, at + find.size())) return at;
    // With at at 0, at - 1 would wrap to npos and start the search again from the end of the text.
    if (at == 0) break;
  }
  return npos;
}

std::string Repeat(std::string_view unit, int32_t count, const char* member) {
  if (count < 0) RaiseInvalid(member, "The count cannot be negative");
  try {
    std::string out;
    // Reserving the full size first lets an impossible request fail before any copying, and both
    // kinds of failure become the same out-of-string-space error.
    out.reserve(unit.size() * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out += unit;
    return out;
  } catch (const std::bad_alloc&) {
    RaisePlatformError(errOutOfStringSpace, std::string("runtime.") + member);
  } catch (const std::length_error&) {
    RaisePlatformError(errOutOfStringSpace, std::string("runtime.") + member);
  }
}

// Only the space counts, so the trim functions leave tabs and line breaks in place.
bool IsBlank(char c) { return c == ' '; }

}  // namespace

int32_t Len(std::string_view text) { return CountChars(text); }

std::string Left(std::string_view text, int32_t length) {
  if (length < 0) RaiseInvalid("Left", "The length cannot be negative");
  return std::string(text.substr(0, AdvanceClamped(text, 0, length)));
}

std::string Right(std::string_view text, int32_t length) {
  if (length < 0) RaiseInvalid("Right", "The length cannot be negative");
  const int32_t total = CountChars(text);
  if (length >= total) return std::string(text);
  // Length is below total here, so Advance cannot return npos. For the last 2 of 5 characters it
  // skips 3.
  return std::string(text.substr(Advance(text, 0, total - length)));
}

std::string Mid(std::string_view text, int32_t start) {
  if (start < 1) RaiseInvalid("Mid", "The start must be 1 or more");
  const size_t begin = Advance(text, 0, start - 1);
  // substr would throw for npos. A start just past the last character gives the end offset
  // instead, and so an empty result.
  if (begin == npos) return {};
  return std::string(text.substr(begin));
}

std::string Mid(std::string_view text, int32_t start, int32_t length) {
  if (start < 1) RaiseInvalid("Mid", "The start must be 1 or more");
  if (length < 0) RaiseInvalid("Mid", "The length cannot be negative");
  const size_t begin = Advance(text, 0, start - 1);
  if (begin == npos) return {};
  // The length is counted on from begin and stops at the end of the text, so asking for too many
  // characters gives what is left.
  return std::string(text.substr(begin, AdvanceClamped(text, begin, length) - begin));
}

int32_t InStr(std::string_view text, std::string_view find, CompareMethod compare) {
  return InStr(1, text, find, compare);
}

int32_t InStr(int32_t start, std::string_view text, std::string_view find, CompareMethod compare) {
  if (start < 1) RaiseInvalid("InStr", "The start must be 1 or more");
  // The order of these checks matters: empty text gives 0 even when the sought text is empty too.
  if (text.empty()) return 0;
  const size_t from = Advance(text, 0, start - 1);
  if (from == npos) return 0;
  if (find.empty()) return start;
  const Folded haystack(text, compare);
  const Folded needle(find, compare);
  const size_t at = FindWhole(haystack.view, needle.view, from);
  if (at == npos) return 0;
  // Counts in the original text, where the folded offset is equally valid. An l found at byte 3 of
  // "héllo" follows 2 characters, so the result is 3.
  return CountChars(text.substr(0, at)) + 1;
}

int32_t InStrRev(std::string_view text, std::string_view find, int32_t start, CompareMethod compare) {
  if (start == 0 || start < -1) RaiseInvalid("InStrRev", "The start must be 1 or more, or -1");
  const int32_t total = CountChars(text);
  if (start == -1) start = total;
  if (total == 0 || start > total) return 0;
  if (find.empty()) return start;
  const Folded haystack(text, compare);
  const Folded needle(find, compare);
  // The start is the last character a match may touch, so its end offset is the limit. Searching
  // "abcabc" for "c" from 5 gives 3, not 6.
  const size_t at = FindWholeReverse(haystack.view, needle.view, Advance(text, 0, start));
  if (at == npos) return 0;
  return CountChars(text.substr(0, at)) + 1;
}

std::string Replace(std::string_view expression, std::string_view find, std::string_view replaceWith,
                    int32_t start, int32_t count, CompareMethod compare) {
  if (start < 1) RaiseInvalid("Replace", "The start must be 1 or more");
  if (count < -1) RaiseInvalid("Replace", "The count must be -1 or more");
  const size_t from = Advance(expression, 0, start - 1);
  // The result begins at start, and what lies before it is dropped: replacing b by x in "abcabc"
  // from 3 gives "caxc".
  if (from == npos || from == expression.size()) return {};
  const std::string_view rest = expression.substr(from);
  if (find.empty() || count == 0) return std::string(rest);

  const Folded haystack(rest, compare);
  const Folded needle(find, compare);
  std::string out;
  size_t copied = 0;
  for (int64_t done = 0; count == -1 || done < count; ++done) {
    // Searches only the original text from where copying stopped, so inserted text is never
    // matched again; replacing a by aa ends normally.
    const size_t at = FindWhole(haystack.view, needle.view, copied);
    if (at == npos) break;
    out.append(rest.substr(copied, at - copied));
    out.append(replaceWith);
    copied = at + find.size();
  }
  out.append(rest.substr(copied));
  return out;
}

std::string LTrim(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
  return std::string(first, text.end());
}

std::string RTrim(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) { return LTrim(RTrim(text)); }

std::string UCase(std::string_view text) { return MapCase(text, ToUpperCode); }

std::string LCase(std::string_view text) { return MapCase(text, ToLowerCode); }

int32_t StrComp(std::string_view a, std::string_view b, CompareMethod compare) {
  const Folded left(a, compare);
  const Folded right(b, compare);
  // Compares bytes as unsigned values, which for well-formed UTF-8 is the order of the character
  // codes. No language's sorting rules apply.
  const int order = left.view.compare(right.view);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string Space(int32_t count) { return Repeat(" ", count, "Space"); }

std::string String(int32_t count, std::string_view character) {
  if (character.empty()) RaiseInvalid("String", "The character cannot be empty");
  // Only the first character is repeated, with all its bytes: a count of 3 and "ab" give "aaa".
  return Repeat(character.substr(0, CharLength(character, 0)), count, "String");
}

// Chr runs first, so a bad code is raised under its name even if the count is negative as well.
std::string String(int32_t count, int32_t code) { return Repeat(Chr(code), count, "String"); }

std::vector<std::string> Split(std::string_view expression, std::string_view delimiter, int32_t limit,
                               CompareMethod compare) {
  if (limit < -1) RaiseInvalid("Split", "The limit must be -1 or more");
  std::vector<std::string> substrings;
  if (expression.empty() || limit == 0) return substrings;
  if (delimiter.empty()) {
    substrings.emplace_back(expression);
    return substrings;
  }
  const Folded haystack(expression, compare);
  const Folded needle(delimiter, compare);
  size_t from = 0;
  // Stops one piece short of the limit, so the last piece keeps the rest unsplit: "a,b,c" with
  // limit 2 gives "a" and "b,c".
  while (limit == -1 || static_cast<int64_t>(substrings.size()) < limit - 1) {
    const size_t at = FindWhole(haystack.view, needle.view, from);
    if (at == npos) break;
    substrings.emplace_back(expression.substr(from, at - from));
    from = at + delimiter.size();
  }
  // Added even when nothing is left, so "a," gives "a" and an empty string.
  substrings.emplace_back(expression.substr(from));
  return substrings;
}

std::string Join(std::span<const std::string> list, std::string_view delimiter) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.append(delimiter);
    out.append(list[i]);
  }
  return out;
}

int32_t Asc(std::string_view text) {
  if (text.empty()) RaiseInvalid("Asc", "The text is empty");
  // For a malformed first byte this is the byte's value, so a lone E9 gives 233, the same as a
  // well-formed é.
  return static_cast<int32_t>(Decode(text, 0).code);
}

std::string Chr(int32_t code) {
  // Surrogates are refused because Encode would write bytes that Utf8SequenceLength rejects. Code
  // 0 is allowed and gives a string of one zero byte.
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    RaiseInvalid("Chr", "Not a character code");
  }
  std::string out;
  Encode(static_cast<char32_t>(code), out);
  return out;
}

}  // namespace runtime
