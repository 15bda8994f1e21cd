/*
 * Checks that text survives Deflate followed by Inflate, that the output room grows as needed, and
 * that bad or oversized streams fail with the right zlib code and an empty result. The limit is
 * tried both at the exact text size and one byte below it, where an error of one would show. Most
 * tests reuse one object for several calls, so they also show that LastError belongs to the latest
 * call only.
 */
#include "markupworks/ccompression.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "runtime/spare_buffer.hpp"
#include "runtime/testing/fresh_thread.hpp"

namespace markupworks {
namespace {

TEST(CCompression, DeflateAndInflateRoundTripEveryLength) {
  // Short inputs included: a buffer sized from half the input would be empty.
  for (const std::string& text : {std::string(), std::string("a"), std::string("ab"), std::string(100000, 'x'),
                                  std::string("\x00\x7f\xff|\x05", 5)}) {
    CCompression zip;
    const std::string stream = zip.Deflate(text);
    EXPECT_EQ(zip.LastError(), 0);
    // Even an empty text gives bytes, because the zlib format adds a header and a checksum.
    EXPECT_FALSE(stream.empty());
    EXPECT_EQ(zip.Inflate(stream), text);
    EXPECT_EQ(zip.LastError(), 0);
  }
}

// The stream is only about 1 KB, so the first request, eight times the input, is for roughly 8 KB.
// Reaching 1 MiB from there takes several doublings within one stream.
TEST(CCompression, InflateGrowsPastFourTimesTheInput) {
  CCompression zip;
  const std::string text(1 << 20, 'z');  // compresses a thousandfold
  EXPECT_EQ(zip.Inflate(zip.Deflate(text)), text);
}

TEST(CCompression, LongTextsInflateWholeAndStopAtALimitPastTheFirstMegabytes) {
  std::string text;
  // The multiplication scatters the ids so that the rows do not simply repeat. The text ends just
  // past 3 MiB, and as Inflate hands zlib at most 1 MiB more at a time, the output crosses several
  // steps.
  for (int i = 0; text.size() < (3 << 20) + 1; ++i) text += "<ROW Id=\"" + std::to_string(i * 7919 % 100003) + "\"/>";
  CCompression zip;
  const std::string stream = zip.Deflate(text);
  EXPECT_EQ(zip.Inflate(stream), text);
  zip.InflateLimit(text.size() - 1);
  EXPECT_EQ(zip.Inflate(stream), "");
  EXPECT_EQ(zip.LastError(), -5);
  // With the limit equal to the text, zlib has to report the end of the stream in the very call
  // that writes the last byte; a full buffer at the limit would otherwise count as too small.
  zip.InflateLimit(text.size());
  EXPECT_EQ(zip.Inflate(stream), text);
}

// The thread's spare buffer comes with the length and bytes of the text it
// held: the inflated text is written over them, and its limit still holds
// where the spare is longer than the limit.
TEST(CCompression, InflatesOverASpareThatHeldAnotherText) {
  runtime::testing::InFreshThread([] {
    std::string text;
    // Pseudo-random digits compress badly, which keeps the stream above an eighth of the text, as
    // the assertion below requires.
    for (uint32_t state = 1; text.size() < (3 << 20); state = state * 1103515245 + 12345) {
      text += std::to_string(state >> 16) + ";";
    }
    CCompression zip;
    const std::string stream = zip.Deflate(text);
    ASSERT_GE(stream.size() * 8, text.size() + 5000) << "the room asked for must be the limit, which the spare fits";
    // Exactly the text, some room to spare, and one byte too few. The spare is 10000 bytes longer
    // than the text and so exceeds all three, which makes Inflate cut it down to the limit.
    for (const size_t limit : {text.size(), text.size() + 5000, text.size() - 1}) {
      // A new spare is given in each round because Inflate takes it. The filler 'o' does not occur
      // in the text, so a byte left over from it would show in the comparison.
      std::string spare(text.size() + 10000, 'o');
      // The address is noted before the string is moved away; finding it again in the result
      // proves that the memory was reused.
      const char* memory = spare.data();
      runtime::GiveSpareBuffer(std::move(spare));
      zip.InflateLimit(limit);
      const std::string inflated = zip.Inflate(stream);
      EXPECT_EQ(inflated, limit >= text.size() ? text : std::string()) << limit;
      EXPECT_EQ(zip.LastError(), limit >= text.size() ? 0 : -5) << limit;
      if (!inflated.empty()) {
        EXPECT_EQ(inflated.data(), memory) << "inflated into the spare";
      }
    }
  });
}

TEST(CCompression, BadStreamsFailWithTheirZlibCode) {
  CCompression zip;
  const std::string stream = zip.Deflate(std::string(5000, 'q') + "tail");
  struct Case {
    std::string input;
    int32_t error;
    std::string_view text;
  };
  // The first input fails on its header. The other two run out of input while output room is left,
  // which zlib itself reports as -5; Inflate turns that into -3, so that -5 keeps meaning the
  // limit.
  const Case cases[] = {
      {"not a zlib stream", -3, "Data Error"},
      {stream.substr(0, stream.size() / 2), -3, "Data Error"},  // cut short
      {std::string(), -3, "Data Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zip.Inflate(c.input), "");
    EXPECT_EQ(zip.LastError(), c.error);
    EXPECT_EQ(zip.LastErrorText(), c.text);
  }
}

TEST(CCompression, InflationStopsAtItsLimit) {
  CCompression zip;
  const std::string stream = zip.Deflate(std::string(10000, 'b'));
  zip.InflateLimit(9999);
  EXPECT_EQ(zip.Inflate(stream), "");
  EXPECT_EQ(zip.LastError(), -5);
  EXPECT_EQ(zip.LastErrorText(), "Buffer too small");
  zip.InflateLimit(10000);
  EXPECT_EQ(zip.Inflate(stream).size(), 10000u);
}

TEST(CCompression, ErrorTextNamesEveryZlibCode) {
  // The last two codes, -1 and 3, have no text of their own and take the default.
  const std::pair<int32_t, std::string_view> cases[] = {
      {0, ""},          {1, "End of Stream"},  {2, "No Dictionary"},        {-2, "Stream Error"},
      {-3, "Data Error"}, {-4, "Out of Memory"}, {-5, "Buffer too small"}, {-6, "Version Incompatible"},
      {-1, "Unknown Error"}, {3, "Unknown Error"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(CCompression::ZlibErrorText(code), text) << code;
  EXPECT_EQ(CCompression().LastErrorText(), "");
}

}  // namespace
}  // namespace markupworks
