// A text builder: bytes in a growable buffer, edited in place, searched,
// written to and read from binary files, and used as a template whose
// numbered markers ("$1", "$2", ...) are filled with argument texts.
//
//   auto sql = std::make_shared<toolbase::CString>();
//   sql->Padding(10000);                         // grow rarely when appending
//   sql->Append("SELECT ").Append(column).Append(" FROM DUAL");
//
// Positions (StartPos, Index) are 1-based and count bytes; comparisons are by
// byte value. UTF-8 text goes in and comes out unchanged; a piece cut inside a
// character is kept as bytes and joins back exactly.
//
// The buffer grows only when a text does not fit, and then to the need plus
// Padding; nothing shrinks it but SetBufferSize. Negative lengths and
// positions raise the library's usage error (within the system the
// initialisation error 0x800403E7, see mutility_errors.hpp) and change
// nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

class CString : public runtime::Object {
public:
  CString();

  // A size below Length cuts the text to the new size; a negative one is
  // refused. With clearIt and no text, every byte becomes zero.
  void SetBufferSize(int32_t newSize, bool clearIt = false);
  int32_t BufferSize() const noexcept { return bufferSize_; }
  void BufferSize(int32_t value) { SetBufferSize(value); }
  int32_t Padding() const noexcept { return padding_; }
  void Padding(int32_t value) noexcept { padding_ = value; }

  std::string Value() const;
  void Value(std::string_view value);
  // Writes a zero byte after the text and returns the buffer, for calls that
  // take or fill a zero-terminated text (see TrimToNull).
  char* StrPtr();

  int32_t Length() const noexcept { return length_; }
  // A longer length pads with blanks; the buffer grows to exactly n.
  void Length(int32_t n);
  void Clear() noexcept { length_ = 0; }

  // New instances hold default settings (Padding 0, marker "$").
  std::shared_ptr<CString> Copy() const;
  std::shared_ptr<CString> left(int32_t NumChars) const;
  std::shared_ptr<CString> right(int32_t NumChars) const;
  std::shared_ptr<CString> Mid(int32_t StartPos, std::optional<int32_t> NumChars = std::nullopt) const;
  // Overwrite in place, up to the shortest of the count, the text and value;
  // the length never changes.
  void left(int32_t NumChars, std::string_view value);
  void left(int32_t NumChars, const CString& value) { left(NumChars, value.View()); }
  void right(int32_t NumChars, std::string_view value);
  void right(int32_t NumChars, const CString& value) { right(NumChars, value.View()); }
  void Mid(int32_t StartPos, std::optional<int32_t> NumChars, std::string_view value);
  void Mid(int32_t StartPos, std::optional<int32_t> NumChars, const CString& value) {
    Mid(StartPos, NumChars, value.View());
  }

  // The first byte (0 to 255), -1 for no text.
  int16_t Asc() const noexcept;
  // An Index outside 1 .. Length raises 9 when read and changes nothing when
  // written.
  uint8_t Char(int32_t Index) const;
  void Char(int32_t Index, uint8_t value) noexcept;

  // Plain scan; StartPos for an empty Search, 0 when not found. A StartPos
  // below 1 raises 9.
  int32_t InStr(std::string_view Search, int32_t StartPos = 1) const;
  int32_t InStr(const CString& Search, int32_t StartPos = 1) const { return InStr(Search.View(), StartPos); }
  // As InStr, by a skip-table search whose table is kept for a repeated
  // Search. A Search over 32767 bytes raises 6.
  int32_t Find(std::string_view Search, int32_t StartPos = 1);

  // ASCII letters only; return this instance.
  CString& UCase() noexcept;
  CString& LCase() noexcept;
  CString& ReverseStr() noexcept;

  // Appends the bytes of a text or another CString, or the text form of a
  // value (Null raises 94); returns this instance, so appends chain.
  CString& Append(std::string_view arg);
  CString& Append(const char* arg) { return Append(std::string_view(arg)); }
  CString& Append(const std::string& arg) { return Append(std::string_view(arg)); }
  CString& Append(const CString& arg);
  CString& Append(const runtime::Variant& arg);

  // At the file's current position. With PrefixLength the length goes before
  // the text as 4 bytes, little-endian; without it, ReadFromFile reads Length
  // bytes. A file that is not open raises 52, a short read 62, a failed write
  // 57.
  void WriteToFile(std::FILE* FileNum, bool PrefixLength = false) const;
  void ReadFromFile(std::FILE* FileNum, bool PrefixLength = false);

  // Length becomes the position of the first zero byte of the whole buffer,
  // or BufferSize when there is none; returns it.
  int32_t TrimToNull() noexcept;

  std::string ArgIdentifierChr() const { return std::string(1, marker_); }
  // Anything but one byte is ignored.
  void ArgIdentifierChr(std::string_view value) noexcept;

  // Nothing for an empty sArgs; else its pieces between delimiters (empty
  // pieces kept) fill this template.
  std::shared_ptr<CString> SubstituteArguments(std::string_view sArgs, std::string_view sArgDelimiterChr = "|") const;
  // Nothing with no argument; else the arguments' CStr forms fill it.
  std::shared_ptr<CString> SubstituteArgs(std::span<const runtime::Variant> avArg) const;
  std::shared_ptr<CString> SubstituteArgs(std::initializer_list<runtime::Variant> avArg) const;
  // A new instance with this one's BufferSize, Padding and marker, holding
  // this template filled from asArg ("$1" is asArg[0]) with this marker.
  std::shared_ptr<CString> Substitute(std::span<const std::string> asArg) const;

  // Library-internal: the text bytes, and the copy and append of raw bytes.
  std::string_view View() const noexcept { return {buffer_.data(), static_cast<size_t>(length_)}; }
  void CopyData(const char* source, int32_t n);
  void AppendData(const char* source, int32_t n);

private:
  static std::shared_ptr<CString> Of(std::string_view bytes);
  void GrowFor(int64_t needed);
  void Resize(int32_t newSize);

  std::vector<char> buffer_;  // BufferSize + 1 bytes: room for a final zero
  int32_t bufferSize_ = 0;
  int32_t length_ = 0;
  int32_t padding_ = 0;
  char marker_ = '$';
  std::string lastSearch_;
  std::vector<int16_t> skip_;  // Find's shift per byte value, for lastSearch_
};

}  // namespace toolbase
