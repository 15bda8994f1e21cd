/*
 * Tests the frame encoders, FrameReader in both modes and the zlib pair on byte strings held in
 * memory. The reader tests feed hand-built streams and check the frames, the failure text and what
 * stays buffered.
 */
#include "dataserver/frame.hpp"

#include <gtest/gtest.h>

namespace dataserver {
namespace {

TEST(Frame, EncodesTypeReservedBytesAndBigEndianLength) {
  // The literal is split before abc because the hex escape would otherwise take those letters as
  // more hex digits, and the explicit 11 keeps the zero bytes in the string.
  EXPECT_EQ(EncodeFrame(kFrameRequest, "abc"), std::string("\x02\x00\x00\x00\x00\x00\x00\x03" "abc", 11));
  EXPECT_EQ(EncodeFrameHeader(5, 0x01020304), std::string("\x05\x00\x00\x00\x01\x02\x03\x04", 8));
}

TEST(Frame, ReaderGivesTheSameFramesHoweverTheBytesAreCut) {
  const std::string stream = EncodeFrame(kFrameRequest, "first") + EncodeFrame(kFrameRequest, "") +
                             EncodeFrame(kFrameRequest, "third");
  // The stream is 13 + 8 + 13 = 34 bytes, so these sizes cut inside headers, inside payloads,
  // right at the end of a header and not at all.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{5}, size_t{8}, stream.size()}) {
    FrameReader reader(100, FrameReader::Requests);
    std::vector<std::string> payloads;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      reader.Feed(std::string_view(stream).substr(at, chunk));
      while (auto frame = reader.Next()) payloads.push_back(frame->payload);
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "", "third"})) << "chunks of " << chunk;
    EXPECT_FALSE(reader.MidFrame());
  }
}

TEST(Frame, ReaderRefusesMalformedAndOversizedRequests) {
  struct Case {
    std::string bytes;
    const char* failure;
  };
  const Case cases[] = {
      {EncodeFrame(1, "x"), "Malformed frame header"},
      {std::string("\x02\x00\x01\x00\x00\x00\x00\x01x", 9), "Malformed frame header"},
      {EncodeFrameHeader(kFrameRequest, 0x80000001u) + "x", "Malformed frame header"},
      {EncodeFrameHeader(kFrameRequest, 101), "Request too large: 101 bytes announced, at most 100 accepted"},
  };
  for (const Case& c : cases) {
    FrameReader reader(100, FrameReader::Requests);
    reader.Feed(c.bytes);
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Failure(), c.failure);
    reader.Feed(EncodeFrame(kFrameRequest, "later"));
    EXPECT_FALSE(reader.Next()) << "a refused stream stays refused";
  }
}

TEST(Frame, AnswerReaderTakesAnyTypeAndIgnoresTheTopBit) {
  FrameReader reader(100, FrameReader::Answers);
  // Masking the top bit leaves a length of 2, so the payload is "ok"; TAIL has 4 bytes, too few
  // for a header, and stays buffered.
  reader.Feed(EncodeFrameHeader(19, 0x80000002u) + "okTAIL");
  auto frame = reader.Next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, 19);
  EXPECT_EQ(frame->payload, "ok");
  EXPECT_TRUE(reader.MidFrame());
  EXPECT_EQ(reader.TakeBuffered(), "TAIL");
  EXPECT_FALSE(reader.MidFrame());
}

TEST(Frame, DeflateAndInflate) {
  std::string text;
  // This makes 43890 bytes, so Inflate has to go through several of its 16384-byte chunks.
  for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i) + "|";
  const std::string stream = Deflate(text);
  EXPECT_LT(stream.size(), text.size() / 2);
  EXPECT_EQ(Inflate(stream), text);
  EXPECT_EQ(Inflate(Deflate("")), "");
  EXPECT_FALSE(Inflate("not a zlib stream"));
  EXPECT_FALSE(Inflate(stream.substr(0, stream.size() / 2))) << "a stream cut short";
  EXPECT_FALSE(Inflate(stream + "x")) << "bytes after the stream";
  EXPECT_FALSE(Inflate(stream, 100)) << "beyond the limit";
}

}  // namespace
}  // namespace dataserver
