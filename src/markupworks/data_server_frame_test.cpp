/*
 * Checks both directions of the data server's framing: the requests as they are built, and the
 * answers as AnswerReader takes them back out of a byte stream. Each answer test builds a frame
 * with an eight-byte header, marks the reader as awaiting or uses it fresh, and feeds it through
 * ProcessData or through PayloadRoom and Appended. InterpretResults then gives the text or raises
 * the error. Feeding itself is expected to raise nothing, so a bad or oversized frame shows only
 * at that last call. Tests that go through the reader register the transport's errors first.
 */
#include "markupworks/data_server_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "markupworks/test_support.hpp"
#include "runtime/spare_buffer.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/errors.hpp"

namespace markupworks {
namespace {

using runtime::testing::ErrorRaisedBy;

// Builds an answer by hand: the type byte, three zero bytes, the payload length as four big-endian
// bytes, then the payload. Type 1 with "first" gives 13 bytes, 01 00 00 00 00 00 00 05 and the
// five letters.
std::string AnswerFrame(uint8_t type, std::string_view payload) {
  std::string frame(1, static_cast<char>(type));
  frame.append(3, '\0');
  frame += LongToBytes(static_cast<uint32_t>(payload.size()));
  frame += payload;
  return frame;
}

// Feeds the frame in chunks of the given sizes (the rest in one last chunk)
// and returns the answer.
std::string Reassemble(const std::string& frame, const std::vector<size_t>& sizes) {
  AnswerReader reader;
  reader.Reset();
  reader.Awaiting(true);
  size_t at = 0;
  for (size_t size : sizes) {
    std::string chunk = frame.substr(at, size);
    // Advances by what substr returned, not by the size asked for, since substr clips a piece that
    // runs past the frame's end.
    at += chunk.size();
    EXPECT_FALSE(reader.ProcessData(chunk));
    // The reader may stop awaiting only when the last byte has gone in; stopping earlier would cut
    // the payload short.
    EXPECT_TRUE(reader.Awaiting() || at == frame.size());
  }
  if (at < frame.size()) {
    std::string rest = frame.substr(at);
    EXPECT_FALSE(reader.ProcessData(rest));
  }
  EXPECT_FALSE(reader.Awaiting());
  return reader.InterpretResults();
}

TEST(RequestPayload, WrapsAStoredQueryIdentifierOnly) {
  // Text that already holds the query tag passes unchanged, and anything else is taken for an
  // identifier and put between the quotes without escaping. The last argument set to true turns
  // the wrapping off.
  EXPECT_EQ(RequestPayload("<QUERY Type=\"DB\"/>", false), "<QUERY Type=\"DB\"/>");
  EXPECT_EQ(RequestPayload("a<b&", false), "  <QUERY Id=\"a<b&\"/>");
  EXPECT_EQ(RequestPayload("<query/>", false), "  <QUERY Id=\"<query/>\"/>") << "the tag is looked for in exact case";
  EXPECT_EQ(RequestPayload("<query/>", true), "<query/>");
}

TEST(RequestFrame, StartsWithTypeTwoAndTheBigEndianLength) {
  const std::string frame = RequestFrame(RequestPayload("123456789", false));
  // Two spaces and the opening of the tag take 13 bytes, the identifier 9 and the closing 3, so
  // the payload is 25 bytes, 0x19 in the header.
  ASSERT_EQ(frame.size(), 8u + 25u);
  // The explicit length is needed because the literal holds zero bytes; without it the string
  // would end after the first byte.
  EXPECT_EQ(frame.substr(0, 8), std::string("\x02\x00\x00\x00\x00\x00\x00\x19", 8));
  EXPECT_EQ(frame.substr(8), "  <QUERY Id=\"123456789\"/>");
  EXPECT_EQ(LongToBytes(0x01020304), "\x01\x02\x03\x04");
  EXPECT_EQ(LongToBytes(0xFFFFFFFF), "\x7F\xFF\xFF\xFF") << "bit 31 is never written";
  const unsigned char high[] = {0xFF, 0x00, 0x01, 0x00};
  EXPECT_EQ(BytesToLong(high), 0x7F000100u) << "the top bit is left out";
}

TEST(LoginRequest, IsTheUserQueryWithNameAndPassword) {
  // Unlike the identifier in RequestPayload, name and password are escaped, so a quote cannot end
  // the attribute early.
  EXPECT_EQ(LoginRequest("sys\"tem", "a<b"), "<QUERY Type=\"USER\"><LOGIN Name=\"sys&quot;tem\" Password=\"a&lt;b\"/></QUERY>");
}

TEST(AnswerReader, GivesTheSameAnswerHoweverTheFrameIsCut) {
  testing::RegisterTransportErrors();
  // Holds a two-byte UTF-8 character, the token delimiter and its 0x7F escape. All must come back
  // byte for byte, as the reader translates neither.
  const std::string payload = "<RESPONSE Id=\"1\"><![CDATA[\xc3\xa9|\x7f]]></RESPONSE>";
  const std::string frame = AnswerFrame(1, payload);
  const std::vector<std::vector<size_t>> cuts = {
      {},
      {3, 5},                    // header split, payload in a third chunk
      {1, 1, 1, 1, 1, 1, 1, 1},  // header one byte at a time
      {8},
      {9, 1, 2, 3},
      {4, 7, 1},
  };
  for (const auto& cut : cuts) EXPECT_EQ(Reassemble(frame, cut), payload);
  // One entry fewer than the frame has bytes, so the last byte arrives as the closing chunk and
  // the reader must still be awaiting before it.
  std::vector<size_t> bytes(frame.size() - 1, 1);
  EXPECT_EQ(Reassemble(frame, bytes), payload) << "every byte on its own";
}

// Reads a frame as the connection does: the first `first` bytes as a chunk,
// then pieces of at most `piece` bytes written straight into the room the
// reader offers while it offers it, with `trailing` bytes sent behind the
// frame. What follows the frame in the piece that ends it must be handed back.
std::string ReadDirect(const std::string& frame, size_t first, size_t piece, std::string_view trailing = {}) {
  constexpr size_t kRoom = 64;
  const std::string stream = frame + std::string(trailing);
  AnswerReader reader;
  reader.Reset();
  reader.Awaiting(true);
  std::string rest = stream.substr(0, first);
  bool past = reader.ProcessData(rest);
  size_t at = first;
  while (reader.Awaiting() && at < stream.size()) {
    const std::span<char> room = reader.PayloadRoom(kRoom);
    // Bounded by kRoom because the offered room is only promised to be that large; a longer copy
    // could run past it.
    const size_t size = std::min({piece, kRoom, stream.size() - at});
    if (room.empty()) {
      rest = stream.substr(at, size);
      past = reader.ProcessData(rest);
    } else {
      EXPECT_GE(room.size(), kRoom);
      stream.copy(room.data(), size, at);
      past = reader.Appended(size, rest);
    }
    at += size;
  }
  EXPECT_FALSE(reader.Awaiting());
  // Bytes read beyond the frame are the expected surplus. The payload of 1004 bytes makes a frame
  // of 1012; with cut {8, 63} the reads end at 1016, so "0123" of the trailing ten digits must
  // come back. When nothing follows, rest may still hold an old chunk and is ignored.
  EXPECT_EQ(past ? rest : std::string(), stream.substr(frame.size(), at - std::min(at, frame.size())));
  return reader.InterpretResults();
}

TEST(AnswerReader, TakesALongPayloadStraightIntoPlaceHoweverItComes) {
  testing::RegisterTransportErrors();
  std::string payload;
  for (int i = 0; payload.size() < 1000; ++i) payload += "<ROW>" + std::to_string(i) + "</ROW>";
  const std::string frame = AnswerFrame(1, payload);
  const struct {
    size_t first;
    // The cuts cover a split header, a header alone followed by single bytes, and first chunks
    // that already carry payload.
    size_t piece;
  } cuts[] = {{3, 64}, {8, 1}, {9, 64}, {100, 7}, {8, 63}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(std::to_string(cut.first) + " " + std::to_string(cut.piece));
    EXPECT_EQ(ReadDirect(frame, cut.first, cut.piece), payload);
    EXPECT_EQ(ReadDirect(frame, cut.first, cut.piece, "0123456789"), payload);
  }
  EXPECT_EQ(ReadDirect(AnswerFrame(1, "short"), 8, 64, "after"), "short")
      << "a payload within the room comes as chunks";

  AnswerReader reader;
  reader.Awaiting(true);
  EXPECT_TRUE(reader.PayloadRoom(64).empty()) << "no header yet";
  // The limit must be in place before the header arrives, since the announced length, here 1004
  // against 500, decides whether the payload is kept.
  reader.AnswerLimit(500);
  std::string chunk = frame.substr(0, 100);
  reader.ProcessData(chunk);
  EXPECT_TRUE(reader.PayloadRoom(64).empty()) << "a refused payload is not kept";

  AnswerReader restarted;
  restarted.Awaiting(true);
  chunk = frame.substr(0, 100);
  restarted.ProcessData(chunk);
  EXPECT_FALSE(restarted.PayloadRoom(64).empty());
  restarted.Reset();  // as a handler run by a wait may do: the next bytes begin a frame
  EXPECT_TRUE(restarted.PayloadRoom(64).empty());
}

// The connection reads into the offered room only: the room must reach past
// the frame's end, or what follows it in the same read stays behind as the
// start of the next answer. A long payload's header alone is not trusted
// with new memory, but may have the thread's spare buffer, whose bytes the
// payload is written over as they stand.
TEST(AnswerReader, OffersRoomPastTheFrameAndTheSpareOnlyWhereItFits) {
  testing::RegisterTransportErrors();
  constexpr size_t kRoom = 64;
  constexpr size_t kLong = size_t{3} << 20;
  const struct {
    size_t length;
    size_t spare;  // capacity of a spare buffer given first, 0 for none
    // A spare that holds the payload plus one room is taken, while one four times the payload's
    // length is left alone.
    bool takesSpare;
  } cases[] = {{1000, 0, false}, {kLong, 0, false}, {kLong, kLong + kRoom, true}, {kLong, 4 * kLong, false}};
  for (const auto& c : cases) {
    // The spare buffer belongs to the thread, so a fresh thread keeps one case's buffer from
    // serving the next.
    runtime::testing::InFreshThread([&] {
      const char* spare = nullptr;
      if (c.spare > 0) {
        std::string buffer(c.spare, 'o');
        // The address is noted before the move. A string this long hands over its heap block when
        // moved, so the address still identifies the buffer later.
        spare = buffer.data();
        runtime::GiveSpareBuffer(std::move(buffer));
      }
      std::string payload(c.length, 'x');
      // The marks change from one to the next (a, l, w, h), as 4093 leaves 11 modulo 26. In a
      // uniform payload a piece written at the wrong offset would go unnoticed.
      for (size_t i = 0; i < payload.size(); i += 4093) payload[i] = static_cast<char>('a' + i % 26);
      const std::string frame = AnswerFrame(1, payload);
      AnswerReader reader;
      reader.Reset();
      reader.Awaiting(true);
      std::string chunk = frame.substr(0, 100);
      reader.ProcessData(chunk);
      size_t at = 100;
      std::span<char> room = reader.PayloadRoom(kRoom);
      ASSERT_GE(room.size(), kRoom) << c.length;
      // Of the 100 bytes fed, 8 were header, so 92 payload bytes lie before the room. Stepping
      // back over them gives the start of the payload's buffer.
      EXPECT_EQ(room.data() - (at - kFrameHeaderSize) == spare, c.takesSpare) << c.length << " " << c.spare;
      // Up to just short of the end, in pieces as large as the room offered.
      std::string rest;
      // Stops with exactly 32 bytes of the frame unread, so the final room must span at least
      // those 32 and another 64.
      while (frame.size() - at > kRoom / 2) {
        const size_t size = std::min(room.size(), frame.size() - at - kRoom / 2);
        frame.copy(room.data(), size, at);
        at += size;
        EXPECT_FALSE(reader.Appended(size, rest));
        // Asked for again after each piece, because the bytes just appended have used up the front
        // of the old room.
        room = reader.PayloadRoom(kRoom);
        ASSERT_GE(room.size(), kRoom);
      }
      EXPECT_GE(room.size(), frame.size() - at + kRoom) << c.length << ": what may follow the frame";
      frame.copy(room.data(), frame.size() - at, at);
      std::memcpy(room.data() + (frame.size() - at), "next", 4);
      EXPECT_TRUE(reader.Appended(frame.size() - at + 4, rest));
      EXPECT_EQ(rest, "next");
      EXPECT_EQ(reader.InterpretResults(), payload);
    });
  }
}

TEST(AnswerReader, HandsBackWhatFollowsTheFrame) {
  testing::RegisterTransportErrors();
  AnswerReader reader;
  reader.Reset();
  reader.Awaiting(true);
  std::string chunk = AnswerFrame(1, "first") + "0123456789";
  // True means bytes were left over; the chunk passed in is overwritten with them, which is why
  // callers need a variable of their own.
  EXPECT_TRUE(reader.ProcessData(chunk));
  EXPECT_EQ(chunk, "0123456789");
  EXPECT_FALSE(reader.Awaiting());
  EXPECT_EQ(reader.InterpretResults(), "first");
}

TEST(AnswerReader, ReadsEachMessageType) {
  testing::RegisterTransportErrors();
  CCompression zip;
  const std::string compressed = zip.Deflate("inflated answer");
  struct Case {
    uint8_t type;
    std::string payload;
    std::string answer;
  };
  // Types 1, 4 and 19 give the payload as it is, and type 5 inflates it. An empty payload of type
  // 5 is an empty answer, not a decompression error.
  const Case cases[] = {
      {1, "plain", "plain"},  {4, "four", "four"}, {19, "nineteen", "nineteen"},
      {5, compressed, "inflated answer"}, {1, "", ""}, {5, "", ""},  // empty: zlib is not called
  };
  for (const Case& c : cases) EXPECT_EQ(Reassemble(AnswerFrame(c.type, c.payload), {}), c.answer) << int{c.type};
}

TEST(AnswerReader, ServerErrorsAndUnexpectedTypesRaiseError22) {
  testing::RegisterTransportErrors();
  // The same payload is sent each time but is quoted only for type 0; for the other types the
  // message names the type instead. 255 also shows that the byte is read unsigned, not as -1.
  const std::pair<uint8_t, std::string_view> cases[] = {
      {0, "Velquor Server Error: \r\n'Empty Spool File'"},
      {2, "Velquor Server Error: \r\n'Unexpected message type (2)'"},
      {255, "Velquor Server Error: \r\n'Unexpected message type (255)'"},
  };
  for (const auto& [type, description] : cases) {
    const runtime::ComError e = ErrorRaisedBy([&] { Reassemble(AnswerFrame(type, "Empty Spool File"), {}); });
    EXPECT_EQ(e.Number(), testing::TransportError(22));
    EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.InterpretResults");
    EXPECT_EQ(e.Description(), description);
  }
}

TEST(AnswerReader, PayloadsBeyondTheAnswerLimitRaiseError22AndKeepTheStreamInStep) {
  testing::RegisterTransportErrors();
  CCompression zip;
  struct Case {
    uint8_t type;
    std::string payload;
    bool fits;
  };
  // 64 bytes is the largest payload let through and 65 the first refused, whatever the type: an
  // oversized type 0 reports its size, not the server's text. In the last case the 60 zero bytes
  // alone take the zlib stream over the limit.
  const Case cases[] = {
      {1, std::string(64, 'a'), true},
      {1, std::string(65, 'a'), false},
      {0, std::string(65, 'e'), false},
      {5, zip.Deflate(std::string(1000, 'z')), true},  // the limit counts the bytes on the wire
      {5, zip.Deflate(std::string(65, '\x01')) + std::string(60, '\0'), false},
  };
  for (const Case& c : cases) {
    AnswerReader reader;
    // Set before Reset, so the refused cases also show that Reset keeps the limit.
    reader.AnswerLimit(64);
    reader.Reset();
    reader.Awaiting(true);
    // Fed in small chunks, with the next frame right behind it.
    std::string stream = AnswerFrame(c.type, c.payload) + AnswerFrame(1, "next");
    bool more = false;
    while (!stream.empty() && !more) {
      std::string chunk = stream.substr(0, 7);
      stream.erase(0, chunk.size());
      more = reader.ProcessData(chunk);
      // Puts the start of the next frame back in front of the stream. A 72-byte frame ends inside
      // the eleventh chunk of seven, which leaves five bytes to return.
      if (more) stream.insert(0, chunk);
    }
    ASSERT_FALSE(reader.Awaiting()) << c.payload.size();
    if (c.fits) {
      EXPECT_NO_THROW(reader.InterpretResults()) << c.payload.size();
    } else {
      const runtime::ComError e = ErrorRaisedBy([&] { reader.InterpretResults(); });
      EXPECT_EQ(e.Number(), testing::TransportError(22));
      EXPECT_EQ(e.Description(),
                "Velquor Server Error: \r\n'Answer too large (" + std::to_string(c.payload.size()) + " bytes)'");
    }
    reader.Reset();
    reader.Awaiting(true);
    // Works only if the refused payload was consumed to its last byte; otherwise its remains would
    // be read as a header.
    reader.ProcessData(stream);
    ASSERT_FALSE(reader.Awaiting());
    EXPECT_EQ(reader.InterpretResults(), "next") << "the frame behind it is read whole";
  }
}

TEST(AnswerReader, BadCompressedPayloadsRaiseError25) {
  testing::RegisterTransportErrors();
  CCompression zip;
  const std::string bomb = zip.Deflate(std::string(100000, 'x'));
  runtime::ComError e = ErrorRaisedBy([] { Reassemble(AnswerFrame(5, "this is no zlib stream"), {}); });
  EXPECT_EQ(e.Number(), testing::TransportError(25));
  EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.UnCompressResults");
  EXPECT_EQ(e.Description(), "File Decompression error: Data Error");

  AnswerReader reader;
  // One byte less than the 100000 the payload inflates to. This limit bounds the inflated size,
  // while AnswerLimit bounds the bytes received.
  reader.InflateLimit(99999);
  std::string chunk = AnswerFrame(5, bomb);
  reader.ProcessData(chunk);
  e = ErrorRaisedBy([&] { reader.InterpretResults(); });
  EXPECT_EQ(e.Description(), "File Decompression error: Buffer too small");
}

TEST(AnswerReader, CompletesAnEmptyFrameWithItsHeader) {
  testing::RegisterTransportErrors();
  AnswerReader reader;
  reader.Awaiting(true);
  std::string chunk = AnswerFrame(1, "");
  // With a length of zero no further byte will come, so the header itself must end the wait.
  EXPECT_FALSE(reader.ProcessData(chunk));
  EXPECT_FALSE(reader.Awaiting());
  EXPECT_EQ(reader.PayloadLength(), 0);
  EXPECT_EQ(reader.InterpretResults(), "");
}

}  // namespace
}  // namespace markupworks
