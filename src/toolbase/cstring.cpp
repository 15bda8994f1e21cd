/*
 * Holds a byte string in a buffer that is usually larger than the text, with positions counted
 * from 1 for callers. Resize sets the buffer's size and GrowFor decides when writes need more,
 * while length_ says how many bytes are text. Reading members build new objects through Of; the
 * assigning forms of left, right and Mid overwrite bytes in place and leave the length alone. Bad
 * lengths and Mid positions raise the library's usage error, other failures a platform error
 * naming the member.
 */
#include "toolbase/cstring.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_substitution.hpp"

namespace toolbase {

namespace {

constexpr int32_t kDefaultBufferSize = 256;
// The skip table of Find stores distances up to the search length as int16_t, so a longer search
// text would not fit.
constexpr int32_t kMaxSearchLength = std::numeric_limits<int16_t>::max();
constexpr std::string_view kInvalidLength = "Invalid length";
constexpr std::string_view kInvalidStart = "Invalid starting position";

[[noreturn]] void UsageError(std::string_view member, std::string_view problem) {
  MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, "CString", member, {runtime::Variant(problem)});
}

[[noreturn]] void PlatformError(int32_t number, std::string_view member) {
  runtime::RaisePlatformError(number, "Utilities.CString." + std::string(member));
}

// Texts are measured in 32-bit counts.
int32_t CheckedLength(size_t size, std::string_view member) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    PlatformError(runtime::errOutOfStringSpace, member);
  }
  return static_cast<int32_t>(size);
}

// The narrowing is sound as long as one argument is a 32-bit length, as length_ is in both
// callers.
int32_t Smallest(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>(std::min({a, b, c})); }

}  // namespace

CString::CString() { Resize(kDefaultBufferSize); }

std::shared_ptr<CString> CString::Of(std::string_view bytes) {
  auto result = std::make_shared<CString>();
  result->CopyData(bytes.data(), CheckedLength(bytes.size(), "CopyData"));
  return result;
}

void CString::Resize(int32_t newSize) {
  // One byte more than bufferSize_ leaves room for the zero that StrPtr writes after a full text.
  // The sum is done in size_t, where the largest int32_t plus one does not overflow.
  buffer_.resize(static_cast<size_t>(newSize) + 1);
  bufferSize_ = newSize;
  // Shrinking below the text cuts it off.
  length_ = std::min(length_, newSize);
}

// Growth is to the need plus Padding, never a doubling; a negative Padding
// never grows the buffer below the need.
void CString::GrowFor(int64_t needed) {
  if (needed <= bufferSize_) return;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // Only AppendData can get here, because CopyData passes a count that already fits 32 bits.
  if (needed > kMax) PlatformError(runtime::errOutOfStringSpace, "AppendData");
  // With a buffer of 256, a need of 260 and a Padding of 20 the new size is 280; a buffer that
  // suffices is left as it is.
  Resize(static_cast<int32_t>(std::min(kMax, needed + std::max(padding_, 0))));
}

void CString::SetBufferSize(int32_t newSize, bool clearIt) {
  if (newSize < 0) UsageError("SetBufferSize", kInvalidLength);
  Resize(newSize);
  // A text that survived the resize is not wiped; zeros are written only when the length is 0.
  if (clearIt && length_ == 0) std::fill(buffer_.begin(), buffer_.end(), '\0');
}

std::string CString::Value() const { return std::string(View()); }

void CString::Value(std::string_view value) { CopyData(value.data(), CheckedLength(value.size(), "Value")); }

char* CString::StrPtr() {
  // The zero lies outside the text and does not change the length. The pointer returned goes stale
  // as soon as the buffer is resized.
  buffer_[static_cast<size_t>(length_)] = '\0';
  return buffer_.data();
}

void CString::Length(int32_t n) {
  if (n < 0) UsageError("Length", kInvalidLength);
  if (bufferSize_ < n) Resize(n);
  // New positions are filled with spaces, so "abc" set to length 5 gets two at its end. Growth
  // here is exact, without Padding.
  if (n > length_) std::fill(buffer_.begin() + length_, buffer_.begin() + n, ' ');
  length_ = n;
}

// A source inside this buffer (appending a CString to itself) is found again
// after the buffer has moved.
void CString::CopyData(const char* source, int32_t n) {
  if (n < 0) UsageError("CopyData", kInvalidLength);
  const char* begin = buffer_.data();
  // The function objects order pointers into unrelated blocks reliably, which the plain operators
  // do not promise.
  const bool own = std::greater_equal<const char*>()(source, begin) &&
                   std::less<const char*>()(source, begin + buffer_.size());
  const ptrdiff_t offset = own ? source - begin : 0;
  GrowFor(n);
  if (own) source = buffer_.data() + offset;
  // The source may overlap the start of the buffer, hence memmove. An empty view may carry a null
  // pointer, which the test on n keeps out of the call.
  if (n > 0) std::memmove(buffer_.data(), source, static_cast<size_t>(n));
  length_ = n;
}

void CString::AppendData(const char* source, int32_t n) {
  if (n < 0) UsageError("AppendData", kInvalidLength);
  if (n == 0) return;
  const char* begin = buffer_.data();
  const bool own = std::greater_equal<const char*>()(source, begin) &&
                   std::less<const char*>()(source, begin + buffer_.size());
  const ptrdiff_t offset = own ? source - begin : 0;
  // Added in 64 bits, since two 32-bit lengths can exceed the 32-bit range before GrowFor checks
  // them.
  GrowFor(int64_t{length_} + n);
  if (own) source = buffer_.data() + offset;
  std::memmove(buffer_.data() + length_, source, static_cast<size_t>(n));
  length_ += n;
}

// Of takes over only the bytes; Padding and the argument marker are not carried along.
std::shared_ptr<CString> CString::Copy() const { return Of(View()); }

std::shared_ptr<CString> CString::left(int32_t NumChars) const {
  if (NumChars < 0) UsageError("Left", kInvalidLength);
  return Of(View().substr(0, static_cast<size_t>(std::min(NumChars, length_))));
}

std::shared_ptr<CString> CString::right(int32_t NumChars) const {
  if (NumChars < 0) UsageError("Right", kInvalidLength);
  const int32_t count = std::min(NumChars, length_);
  return Of(View().substr(static_cast<size_t>(length_ - count)));
}

namespace {

// The byte count Mid takes from StartPos; 0 or less when StartPos lies beyond
// the text.
int64_t MidCount(int32_t StartPos, std::optional<int32_t> NumChars, int32_t length) {
  if (StartPos < 1) UsageError("Mid", kInvalidStart);
  if (NumChars && *NumChars < 0) UsageError("Mid", kInvalidLength);
  // For a text of 5 bytes, StartPos 4 leaves 2, 6 leaves 0 and 7 leaves -1.
  const int64_t rest = int64_t{length} - StartPos + 1;
  return NumChars ? std::min<int64_t>(*NumChars, rest) : rest;
}

}  // namespace

std::shared_ptr<CString> CString::Mid(int32_t StartPos, std::optional<int32_t> NumChars) const {
  const int64_t count = MidCount(StartPos, NumChars, length_);
  // Must come before substr, which throws when the start lies beyond the text.
  if (count <= 0) return Of({});
  return Of(View().substr(static_cast<size_t>(StartPos) - 1, static_cast<size_t>(count)));
}

void CString::left(int32_t NumChars, std::string_view value) {
  if (NumChars < 0) UsageError("Left", kInvalidLength);
  // The shortest of the three wins: three characters from "XY" into "abcd" give "XYcd".
  const int32_t n = Smallest(NumChars, length_, static_cast<int64_t>(value.size()));
  if (n > 0) std::memmove(buffer_.data(), value.data(), static_cast<size_t>(n));
}

void CString::right(int32_t NumChars, std::string_view value) {
  if (NumChars < 0) UsageError("Right", kInvalidLength);
  const int32_t n = Smallest(NumChars, length_, static_cast<int64_t>(value.size()));
  // Counts back from the end by the bytes really written, so "XY" into the right three of "abcd"
  // gives "abXY".
  if (n > 0) std::memmove(buffer_.data() + (length_ - n), value.data(), static_cast<size_t>(n));
}

void CString::Mid(int32_t StartPos, std::optional<int32_t> NumChars, std::string_view value) {
  const int64_t count = MidCount(StartPos, NumChars, length_);
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(value.size()));
  if (n > 0) std::memmove(buffer_.data() + (StartPos - 1), value.data(), static_cast<size_t>(n));
}

int16_t CString::Asc() const noexcept {
  if (length_ <= 0) return -1;
  // Going through unsigned char gives 0 to 255, which keeps -1 for the empty text alone.
  return static_cast<unsigned char>(buffer_[0]);
}

uint8_t CString::Char(int32_t Index) const {
  if (Index < 1 || Index > length_) {
    PlatformError(runtime::errSubscriptOutOfRange, "Char");
  }
  return static_cast<uint8_t>(buffer_[static_cast<size_t>(Index) - 1]);
}

void CString::Char(int32_t Index, uint8_t value) noexcept {
  // Unlike the reading form, which raises an error, writing outside the text is ignored.
  if (Index < 1 || Index > length_) return;
  buffer_[static_cast<size_t>(Index) - 1] = static_cast<char>(value);
}

int32_t CString::InStr(std::string_view Search, int32_t StartPos) const {
  if (StartPos < 1) PlatformError(runtime::errSubscriptOutOfRange, "InStr");
  // An empty search text is found at StartPos, even when that lies past the end.
  if (Search.empty()) return StartPos;
  const size_t at = View().find(Search, static_cast<size_t>(StartPos) - 1);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t CString::Find(std::string_view Search, int32_t StartPos) {
  if (StartPos < 1) PlatformError(runtime::errSubscriptOutOfRange, "Find");
  if (Search.empty()) return StartPos;
  if (Search.size() > static_cast<size_t>(kMaxSearchLength)) {
    PlatformError(runtime::errOverflow, "Find");
  }
  const auto searchLength = static_cast<int32_t>(Search.size());
  // The table is kept between calls and rebuilt only for a different search text, so repeated
  // searches for one text pay for it once.
  if (skip_.empty() || Search != lastSearch_) {
    skip_.assign(256, static_cast<int16_t>(searchLength));
    // Each byte gets its distance from the last place it occurs to the end of the search text;
    // later places overwrite earlier ones. "abc" gives a 2, b 1, c 0 and every other byte 3.
    for (int32_t j = 1; j <= searchLength; ++j) {
      skip_[static_cast<unsigned char>(Search[static_cast<size_t>(j) - 1])] =
          static_cast<int16_t>(searchLength - j);
    }
    lastSearch_ = Search;
  }

  // p is the 1-based position of the last byte of the window.
  int64_t p = int64_t{StartPos} + searchLength - 1;
  while (p <= length_) {
    // Looking for "abc" in "xxabc", p starts at 3 on a, moves by 2 to 5 on c, and the window from
    // position 3 is compared.
    const int16_t shift = skip_[static_cast<unsigned char>(buffer_[static_cast<size_t>(p) - 1])];
    if (shift != 0) {
      p += shift;
      continue;
    }
    const size_t windowStart = static_cast<size_t>(p - searchLength);
    // A shift of 0 means that the last byte already matches, so only the bytes before it are
    // compared.
    if (std::memcmp(buffer_.data() + windowStart, Search.data(), Search.size() - 1) == 0) {
      return static_cast<int32_t>(windowStart) + 1;
    }
    ++p;
  }
  return 0;
}

CString& CString::UCase() noexcept {
  for (char& c : std::span(buffer_.data(), static_cast<size_t>(length_))) {
    // Only the ASCII letters change; other bytes stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return *this;
}

CString& CString::LCase() noexcept {
  for (char& c : std::span(buffer_.data(), static_cast<size_t>(length_))) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return *this;
}

CString& CString::ReverseStr() noexcept {
  std::reverse(buffer_.begin(), buffer_.begin() + length_);
  return *this;
}

CString& CString::Append(std::string_view arg) {
  AppendData(arg.data(), CheckedLength(arg.size(), "Append"));
  return *this;
}

CString& CString::Append(const CString& arg) {
  // The length is passed by value, so appending an object to itself doubles its text once.
  AppendData(arg.buffer_.data(), arg.length_);
  return *this;
}

CString& CString::Append(const runtime::Variant& arg) {
  if (arg.Type() == runtime::vbObject) {
    // Another CString is appended directly from its buffer; other values, including other objects,
    // go through CStr.
    if (const auto other = std::dynamic_pointer_cast<CString>(arg.AsObject())) return Append(*other);
  }
  return Append(runtime::CStr(arg));
}

namespace {

void RequireOpen(std::FILE* file, std::string_view member) {
  if (!file) PlatformError(runtime::errBadFileNameOrNumber, member);
}

void ReadExactly(std::FILE* file, char* target, size_t count) {
  // A short read raises the same error whether the file ended or reading failed.
  if (std::fread(target, 1, count, file) != count) {
    PlatformError(runtime::errInputPastEndOfFile, "ReadFromFile");
  }
}

}  // namespace

void CString::WriteToFile(std::FILE* FileNum, bool PrefixLength) const {
  RequireOpen(FileNum, "WriteToFile");
  bool written = true;
  if (PrefixLength) {
    // Four bytes, lowest first: a length of 300 is written as 44, 1, 0, 0.
    const std::array<char, 4> prefix = runtime::EncodeLittleEndian32(static_cast<uint32_t>(length_));
    written = std::fwrite(prefix.data(), 1, prefix.size(), FileNum) == prefix.size();
  }
  if (written && length_ > 0) {
    written = std::fwrite(buffer_.data(), 1, static_cast<size_t>(length_), FileNum) == static_cast<size_t>(length_);
  }
  if (!written) PlatformError(runtime::errDeviceIO, "WriteToFile");
}

void CString::ReadFromFile(std::FILE* FileNum, bool PrefixLength) {
  RequireOpen(FileNum, "ReadFromFile");
  if (!PrefixLength) {
    // Without a prefix the present length says how much to read, so the caller sets Length first.
    ReadExactly(FileNum, buffer_.data(), static_cast<size_t>(length_));
    return;
  }
  std::array<unsigned char, 4> prefix{};
  ReadExactly(FileNum, reinterpret_cast<char*>(prefix.data()), prefix.size());
  // A prefix above the int32_t range turns negative here and is refused on the next line.
  const auto length = static_cast<int32_t>(runtime::DecodeLittleEndian32(prefix.data()));
  if (length < 0) UsageError("ReadFromFile", kInvalidLength);
  // Read in pieces before growing the buffer, so that a damaged prefix
  // cannot make it ask for gigabytes that the file does not hold.
  constexpr size_t kPiece = size_t{1} << 20;
  std::string text;
  while (text.size() < static_cast<size_t>(length)) {
    const size_t piece = std::min(kPiece, static_cast<size_t>(length) - text.size());
    const size_t at = text.size();
    text.resize(at + piece);
    ReadExactly(FileNum, text.data() + at, piece);
  }
  // Reached only once all bytes have arrived, so a file that ends early leaves the old text
  // intact.
  if (bufferSize_ < length) Resize(length);
  std::memcpy(buffer_.data(), text.data(), text.size());
  length_ = length;
}

int32_t CString::TrimToNull() noexcept {
  const auto end = buffer_.begin() + bufferSize_;
  // Searches the whole buffer and not just the text, so bytes written through StrPtr beyond the
  // length count too. With no zero found, the length becomes the buffer size.
  length_ = static_cast<int32_t>(std::find(buffer_.begin(), end, '\0') - buffer_.begin());
  return length_;
}

void CString::ArgIdentifierChr(std::string_view value) noexcept {
  // A value that is not exactly one byte long leaves the marker unchanged.
  if (value.size() == 1) marker_ = value[0];
}

std::shared_ptr<CString> CString::SubstituteArguments(std::string_view sArgs, std::string_view sArgDelimiterChr) const {
  // No arguments gives a null pointer, not a copy of the template, so callers must test the
  // result.
  if (sArgs.empty()) return nullptr;
  const std::vector<std::string> pieces = runtime::Split(sArgs, sArgDelimiterChr);
  return Substitute(pieces);
}

std::shared_ptr<CString> CString::SubstituteArgs(std::span<const runtime::Variant> avArg) const {
  if (avArg.empty()) return nullptr;
  std::vector<std::string> texts;
  texts.reserve(avArg.size());
  for (const runtime::Variant& arg : avArg) texts.push_back(runtime::CStr(arg));
  return Substitute(texts);
}

std::shared_ptr<CString> CString::SubstituteArgs(std::initializer_list<runtime::Variant> avArg) const {
  return SubstituteArgs(std::span<const runtime::Variant>(avArg.begin(), avArg.size()));
}

std::shared_ptr<CString> CString::Substitute(std::span<const std::string> asArg) const {
  auto result = std::make_shared<CString>();
  result->SetBufferSize(bufferSize_);
  // Set before Value, so that growing for a longer result already includes this Padding.
  result->padding_ = padding_;
  result->marker_ = marker_;
  result->Value(MUtility::FillTemplate(View(), asArg, marker_));
  return result;
}

}  // namespace toolbase
