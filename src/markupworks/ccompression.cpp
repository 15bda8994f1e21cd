#include "markupworks/ccompression.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "runtime/spare_buffer.hpp"

namespace markupworks {

namespace {

// zlib counts in uInt; larger inputs are fed in slices of this size.
constexpr size_t kSlice = std::numeric_limits<uInt>::max();
// Inflated text is handed to zlib this much at a time.
constexpr size_t kStep = 1024 * 1024;

}  // namespace

std::string_view CCompression::ZlibErrorText(int32_t result) noexcept {
  switch (result) {
    case Z_OK: return {};
    case Z_STREAM_END: return "End of Stream";
    case Z_NEED_DICT: return "No Dictionary";
    case Z_STREAM_ERROR: return "Stream Error";
    case Z_DATA_ERROR: return "Data Error";
    case Z_MEM_ERROR: return "Out of Memory";
    case Z_BUF_ERROR: return "Buffer too small";
    case Z_VERSION_ERROR: return "Version Incompatible";
    default: return "Unknown Error";
  }
}

std::string CCompression::Deflate(std::string_view Data) {
  // compressBound gives room for any input, the empty one included, so one
  // call always does.
  uLongf size = compressBound(static_cast<uLong>(Data.size()));
  std::string out(size, '\0');
  lastError_ = compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()),
                        static_cast<uLong>(Data.size()));
  if (lastError_ != Z_OK) return {};
  out.resize(size);
  return out;
}

std::string CCompression::Inflate(std::string_view Data) {
  z_stream stream{};
  lastError_ = inflateInit(&stream);
  if (lastError_ != Z_OK) return {};

  // Room for eight times the input (most XML) is reserved at first and
  // doubled when it runs out, as one stream: nothing is inflated twice. The
  // text is handed to zlib a step at a time, so only what it fills is
  // touched, and the room beyond stays address space. The spare's bytes are
  // written over as they stand: room within its length needs no zeroing.
  std::string out = runtime::TakeSpareRoom(std::min(inflateLimit_, std::max<size_t>(Data.size(), 64) * 8));
  if (out.size() > inflateLimit_) out.resize(inflateLimit_);
  size_t produced = 0;
  auto next = reinterpret_cast<const Bytef*>(Data.data());
  size_t left = Data.size();
  int result = Z_OK;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= inflateLimit_) {
        result = Z_BUF_ERROR;
        break;
      }
      if (out.size() == out.capacity()) {
        out.reserve(std::min(inflateLimit_, out.capacity() * 2));
        runtime::AdviseLargePages(out);
      }
      out.resize(std::min({out.capacity(), out.size() + kStep, inflateLimit_}));
    }
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(std::min(left, kSlice));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min(out.size() - produced, kSlice));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    result = inflate(&stream, Z_NO_FLUSH);
    next += inBefore - stream.avail_in;
    left -= inBefore - stream.avail_in;
    produced += outBefore - stream.avail_out;
    if (result == Z_STREAM_END) break;
    if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
    if (result == Z_BUF_ERROR && left == 0 && stream.avail_out > 0) result = Z_DATA_ERROR;  // input ends early
    if (result != Z_OK && result != Z_BUF_ERROR) break;
  }
  inflateEnd(&stream);
  lastError_ = result == Z_STREAM_END ? Z_OK : result;
  if (lastError_ != Z_OK) return {};
  out.resize(produced);
  return out;
}

}  // namespace markupworks
