// The data server's frames: an 8-byte header (type, three reserved bytes, the
// payload length big-endian with the top bit clear) and the payload. Requests
// are type 2 with text; answers are type 1 (text), 5 (a zlib stream of the
// text) or 0 (a protocol failure as plain text).
//
//   FrameReader reader(kDefaultMaxPayload, FrameReader::Requests);
//   reader.Feed(bytes);
//   while (auto frame = reader.Next()) Handle(frame->payload);
//   if (reader.Failed()) ...          // malformed or too large: stop reading
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dataserver {

enum FrameType : uint8_t {
  kFrameFailure = 0,
  kFrameAnswer = 1,
  kFrameRequest = 2,
  kFrameCompressed = 5,
};

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr size_t kDefaultMaxPayload = 64u * 1024u * 1024u;

// The header of a frame; `length` is written as it is, top bit included, so a
// test can announce any length.
std::string EncodeFrameHeader(uint8_t type, uint32_t length);
std::string EncodeFrame(uint8_t type, std::string_view payload);

// A zlib stream of `data` (zlib's compress). Raises ComError on failure.
std::string Deflate(std::string_view data);
// The bytes inflated from a zlib stream; std::nullopt when it is not one or
// would inflate beyond `limit` bytes.
std::optional<std::string> Inflate(std::string_view stream, size_t limit = kDefaultMaxPayload);

struct Frame {
  uint8_t type = 0;
  std::string payload;
};

// Takes bytes as they arrive and hands out whole frames, however the bytes
// were cut. After a failure it hands out nothing more: the stream cannot be
// resynchronised.
class FrameReader {
public:
  enum Mode {
    Requests,  // only type 2 with zero reserved bytes and the top bit clear
    Answers,   // any type; the top bit of the length is ignored
  };

  FrameReader(size_t maxPayload, Mode mode);

  void Feed(std::string_view bytes);
  // The next complete frame, or std::nullopt when more bytes are needed or
  // the reader has failed.
  std::optional<Frame> Next();

  // The largest payload a header may announce from now on (a session takes
  // small frames only until its login).
  void MaxPayload(size_t maxPayload) noexcept { maxPayload_ = maxPayload; }

  bool Failed() const noexcept { return !failure_.empty(); }
  // Why the stream was refused ("Malformed frame header", ...).
  const std::string& Failure() const noexcept { return failure_; }
  // Bytes of an unfinished frame are waiting.
  bool MidFrame() const noexcept { return !buffer_.empty(); }
  // Bytes of the frame in progress that have arrived, and its full size
  // (0 while the header is incomplete).
  size_t Buffered() const noexcept { return buffer_.size(); }
  size_t Expected() const noexcept;
  // Hands over (and forgets) the bytes waiting in the reader.
  std::string TakeBuffered();

private:
  bool CheckHeader();

  size_t maxPayload_;
  Mode mode_;
  std::string buffer_;
  std::string failure_;
};

}  // namespace dataserver
