// The data server's frames: an 8-byte header (the message type, three
// reserved bytes, the payload length most significant byte first) and the
// payload. The desktop sends type 2 with the request text; answers are type
// 1, 4 or 19 (the text), 5 (a zlib stream of the text) or 0 (a server error
// text). Text travels as its UTF-8 bytes.
//
//   std::string frame = RequestFrame(RequestPayload("<QUERY .../>", false));
//   AnswerReader reader;
//   reader.Reset();
//   std::string chunk = ...;             // whatever the socket delivered
//   reader.ProcessData(chunk);           // true: chunk now holds what followed the frame
//   if (!reader.Awaiting()) answer = reader.InterpretResults();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "markupworks/ccompression.hpp"

namespace markupworks {

inline constexpr size_t kFrameHeaderSize = 8;
inline constexpr uint8_t kRequestFrameType = 2;
inline constexpr size_t kDefaultAnswerLimit = size_t{1} << 30;

// The request's payload: the text itself when fNoQueryHeader is set or it
// holds "<QUERY" (exact case), else the identifier of a stored query wrapped
// as "  <QUERY Id="..."/>".
std::string RequestPayload(std::string_view sQueryIn, bool fNoQueryHeader);
// The type 2 frame of a payload (below 2^31 bytes, else error 6).
std::string RequestFrame(std::string_view payload);

// Four bytes, most significant first; bit 31 is never written.
std::string LongToBytes(uint32_t value);
// The value of four bytes most significant first, the top bit left out.
uint32_t BytesToLong(const unsigned char* bytes);

// The LOGIN request: QUERY Type="USER" holding LOGIN Name Password.
std::string LoginRequest(std::string_view loginName, std::string_view loginPassword);

// Puts one answer frame together from the chunks the socket delivers, however
// they are cut, and reads it.
class AnswerReader {
public:
  // Ready for a new frame: nothing received, type and length unknown. The
  // awaiting flag is not touched.
  void Reset();

  // Adds a chunk to the frame. When the frame completes the awaiting flag is
  // cleared; true when the chunk went past the frame's end, `chunk` then
  // holding only the bytes after it.
  bool ProcessData(std::string& chunk);

  bool Awaiting() const noexcept { return awaiting_; }
  void Awaiting(bool flag) noexcept { awaiting_ = flag; }
  // A payload longer than `room` may be read straight into place: once the
  // header is in, where its next bytes go, at least `room` of them, and once
  // the whole payload is planned (from its first megabyte on, or at once in
  // memory the thread holds) and its end is near, `room` bytes past its end;
  // empty otherwise (a short or refused payload, or no frame under way).
  // Valid until the reader is next used.
  std::span<char> PayloadRoom(size_t room);
  // Takes in the `got` bytes read to the start of PayloadRoom, as
  // ProcessData takes a chunk: true when they went past the frame's end,
  // `rest` then holding only the bytes after it.
  bool Appended(size_t got, std::string& rest);

  // Bytes of the frame received so far, header included.
  uint64_t Received() const noexcept { return received_; }
  // -1 until known.
  int32_t MessageType() const noexcept { return messageType_; }
  int64_t PayloadLength() const noexcept { return payloadLength_; }
  // The frame holds a zlib stream that InterpretResults will inflate.
  bool Compressed() const noexcept { return messageType_ == 5 && filled_ > 0; }

  // The answer of the complete frame, handed over (the reader keeps no
  // copy): the text of types 1, 4, 19 and 5 (inflated); type 0 and any other
  // type raise the transport's error 22 ("Unexpected message type (n)" for
  // the others), a stream that does not inflate error 25, through the
  // transport's error handler with the module CWinsockMgr. A payload beyond
  // AnswerLimit raises error 22 ("Answer too large (n bytes)").
  std::string InterpretResults();

  // The most a frame's payload may hold as it arrives, compressed or not. A
  // larger one is still read to its end, so the stream stays in step, but
  // none of it is kept.
  size_t AnswerLimit() const noexcept { return answerLimit_; }
  void AnswerLimit(size_t limit) noexcept { answerLimit_ = limit; }

  // Inflation of a type 5 answer stops here (error 25, "Buffer too small").
  size_t InflateLimit() const noexcept { return inflateLimit_; }
  void InflateLimit(size_t limit) noexcept { inflateLimit_ = limit; }

private:
  // Room for `more` bytes beyond the payload's, and `slack` more once the
  // whole payload is reserved.
  void MakeRoom(size_t more, size_t slack);
  // The inflated text of a type 5 payload.
  std::string UnCompressResults(std::string_view text) const;
  bool TooLarge() const noexcept { return payloadLength_ >= 0 && static_cast<uint64_t>(payloadLength_) > answerLimit_; }

  uint64_t received_ = 0;
  int32_t messageType_ = -1;
  int64_t payloadLength_ = -1;
  unsigned char lengthBytes_[4] = {};
  // Its first filled_ bytes are the payload received; past them, room whose
  // bytes mean nothing.
  std::string payload_;
  size_t filled_ = 0;
  bool awaiting_ = false;
  size_t inflateLimit_ = CCompression::kDefaultInflateLimit;
  size_t answerLimit_ = kDefaultAnswerLimit;
};

}  // namespace markupworks
