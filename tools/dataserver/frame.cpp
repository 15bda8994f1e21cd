/*
 * Encodes and decodes length-prefixed frames and the zlib streams some of them carry. On the
 * reading side Feed only collects bytes in buffer_, while Next checks the header, waits until the
 * announced size has arrived and cuts one frame off the front. A refused header sets failure_,
 * after which Feed drops its input and Next yields nothing.
 */
#include "dataserver/frame.hpp"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "runtime/com_error.hpp"

namespace dataserver {

namespace {

// The header must hold at least 8 bytes, which the callers check first. Bytes 00 00 01 02 at
// offsets 4 to 7 give 0x102, or 258.
uint32_t ReadLength(std::string_view header) {
  uint32_t value = 0;
  for (size_t i = 4; i < 8; ++i) value = (value << 8) | static_cast<uint8_t>(header[i]);
  return value;
}

}  // namespace

std::string EncodeFrameHeader(uint8_t type, uint32_t length) {
  std::string header(kFrameHeaderSize, '\0');
  header[0] = static_cast<char>(type);
  for (int i = 0; i < 4; ++i) header[7 - i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return header;
}

std::string EncodeFrame(uint8_t type, std::string_view payload) {
  std::string frame = EncodeFrameHeader(type, static_cast<uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

std::string Deflate(std::string_view data) {
  // Streaming into a text reserved at the largest size it can take: only
  // what is written becomes resident, and it is never copied to grow.
  z_stream z{};
  int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::string out;
  if (rc == Z_OK) out.reserve(deflateBound(&z, static_cast<uLong>(data.size())));
  char chunk[65536];
  while (rc == Z_OK) {
    // zlib counts its input in a uInt, so the data goes in as pieces of at most 1 GiB, and only a
    // piece that holds all the rest is sent with Z_FINISH. Empty data takes that path at once and
    // still gives a complete stream.
    const size_t take = std::min<size_t>(data.size(), 1u << 30);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(take);
    const int flush = take == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = deflate(&z, flush);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK && z.avail_out == 0);
    data.remove_prefix(take - z.avail_in);
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress possible with this output: go on
  }
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    runtime::RaisePlatformError(runtime::errOutOfMemory, "dataserver.Deflate",
                                "zlib could not compress the answer (" + std::to_string(rc) + ")");
  }
  return out;
}

std::optional<std::string> Inflate(std::string_view stream, size_t limit) {
  // Streaming, so a small stream that inflates to a huge text is stopped at
  // the limit instead of being allocated.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    // The check follows each 16384-byte chunk, so out can pass the limit by at most one chunk. The
    // borrowed error code ends the loop and leads to nullopt, even when the stream ended in this
    // very chunk.
    if (out.size() > limit) rc = Z_MEM_ERROR;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ended early
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END || z.avail_in != 0) return std::nullopt;
  return out;
}

FrameReader::FrameReader(size_t maxPayload, Mode mode) : maxPayload_(maxPayload), mode_(mode) {}

void FrameReader::Feed(std::string_view bytes) {
  if (Failed()) return;
  buffer_.append(bytes);
  // One allocation for a large frame, not a doubling series up to it.
  const size_t expected = Expected();
  // Expected() is 0 while the header is incomplete, so the first test also keeps the subtraction
  // from wrapping. The limit test avoids reserving memory for a payload that Next will refuse.
  if (expected > buffer_.capacity() && expected - kFrameHeaderSize <= maxPayload_) buffer_.reserve(expected);
}

size_t FrameReader::Expected() const noexcept {
  if (buffer_.size() < kFrameHeaderSize) return 0;
  uint32_t length = ReadLength(buffer_);
  if (mode_ == Answers) length &= 0x7FFFFFFFu;
  return kFrameHeaderSize + length;
}

std::string FrameReader::TakeBuffered() { return std::exchange(buffer_, std::string()); }

bool FrameReader::CheckHeader() {
  const auto type = static_cast<uint8_t>(buffer_[0]);
  const uint32_t length = ReadLength(buffer_);
  if (mode_ == Requests) {
    const bool reservedClear = buffer_[1] == 0 && buffer_[2] == 0 && buffer_[3] == 0;
    if (type != kFrameRequest || !reservedClear || (length & 0x80000000u) != 0) {
      failure_ = "Malformed frame header";
      return false;
    }
  }
  if ((length & 0x7FFFFFFFu) > maxPayload_) {
    failure_ = "Request too large: " + std::to_string(length & 0x7FFFFFFFu) + " bytes announced, at most " +
               std::to_string(maxPayload_) + " accepted";
    return false;
  }
  return true;
}

std::optional<Frame> FrameReader::Next() {
  if (Failed() || buffer_.size() < kFrameHeaderSize) return std::nullopt;
  // The header is checked before the payload is complete and again on each call, so an oversized
  // frame is refused from its 8 header bytes, and a new MaxPayload also applies to a frame in
  // progress.
  if (!CheckHeader()) {
    buffer_.clear();
    return std::nullopt;
  }
  const size_t total = Expected();
  if (buffer_.size() < total) return std::nullopt;
  Frame frame{static_cast<uint8_t>(buffer_[0]), {}};
  if (buffer_.size() == total) {
    // The usual case: the frame is all there is; its bytes move, no copy.
    frame.payload = std::move(buffer_);
    frame.payload.erase(0, kFrameHeaderSize);
    // A moved-from string has an unspecified value; clearing it makes MidFrame and Buffered report
    // that nothing is waiting.
    buffer_.clear();
    return frame;
  }
  frame.payload = buffer_.substr(kFrameHeaderSize, total - kFrameHeaderSize);
  buffer_.erase(0, total);
  return frame;
}

}  // namespace dataserver
