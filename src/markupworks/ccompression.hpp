// zlib streams in and out, for compressed data-server answers (type 5
// frames) and for any client that wants one.
//
//   CCompression zip;
//   std::string text = zip.Inflate(payload);
//   if (zip.LastError() != 0) Fail(zip.LastErrorText());   // "Data Error", ...
//
// LastError is zlib's result code of the last call (0 before the first), and
// on failure the result is empty. Inflation never produces more than
// InflateLimit bytes: a stream that would inflate beyond it fails with -5
// ("Buffer too small") instead of taking the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace markupworks {

class CCompression : public runtime::Object {
public:
  static constexpr size_t kDefaultInflateLimit = size_t{1} << 30;

  int32_t LastError() const noexcept { return lastError_; }
  // The text of LastError: "" for 0, "End of Stream", "No Dictionary",
  // "Stream Error", "Data Error", "Out of Memory", "Buffer too small",
  // "Version Incompatible", or "Unknown Error".
  std::string LastErrorText() const { return std::string(ZlibErrorText(lastError_)); }
  static std::string_view ZlibErrorText(int32_t result) noexcept;

  // A zlib stream (zlib's compress format) of the bytes.
  std::string Deflate(std::string_view Data);
  // The bytes a zlib stream inflates to; an incomplete or corrupt stream is
  // -3 ("Data Error").
  std::string Inflate(std::string_view Data);

  size_t InflateLimit() const noexcept { return inflateLimit_; }
  void InflateLimit(size_t limit) noexcept { inflateLimit_ = limit; }

private:
  int32_t lastError_ = 0;
  size_t inflateLimit_ = kDefaultInflateLimit;
};

}  // namespace markupworks
