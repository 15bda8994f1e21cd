/*
 * Checks that 32-bit numbers become four bytes in either order and come back unchanged. Each case
 * spells out the big-endian bytes, and the little-endian ones are the same bytes reversed; the
 * encoders, the appending functions and both forms of the decoders are then held against them.
 */
#include "runtime/coding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace runtime {
namespace {

// Evaluated by the compiler, so these also fail if the functions can no longer be used in constant
// expressions.
static_assert(DecodeBigEndian32(std::string_view("\x12\x34\x56\x78", 4)) == 0x12345678u);
static_assert(EncodeLittleEndian32(0x12345678u)[0] == '\x78');

// Takes unsigned values, so 0x80 and above need no cast, and keeps zero bytes, at which a plain C
// string would end.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(CodingTest, NumbersBecomeBytesInEachOrderAndBack) {
  struct Case {
    uint32_t value;
    std::string bigEndian;
  };
  // Bytes of 0x80 and above are where a signed char would spread its top bit.
  const Case cases[] = {
      {0u, Bytes({0x00, 0x00, 0x00, 0x00})},          {1u, Bytes({0x00, 0x00, 0x00, 0x01})},
      {0x7Fu, Bytes({0x00, 0x00, 0x00, 0x7F})},       {0x80u, Bytes({0x00, 0x00, 0x00, 0x80})},
      {0xFFu, Bytes({0x00, 0x00, 0x00, 0xFF})},       {0x100u, Bytes({0x00, 0x00, 0x01, 0x00})},
      {0x12345678u, Bytes({0x12, 0x34, 0x56, 0x78})}, {0x80FF7F01u, Bytes({0x80, 0xFF, 0x7F, 0x01})},
      {0x7FFFFFFFu, Bytes({0x7F, 0xFF, 0xFF, 0xFF})}, {0x80000000u, Bytes({0x80, 0x00, 0x00, 0x00})},
      {0xFFFFFFFFu, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string littleEndian(c.bigEndian.rbegin(), c.bigEndian.rend());
    const auto big = EncodeBigEndian32(c.value);
    const auto little = EncodeLittleEndian32(c.value);
    EXPECT_EQ(std::string(big.data(), big.size()), c.bigEndian);
    EXPECT_EQ(std::string(little.data(), little.size()), littleEndian);

    // The prefix shows that appending keeps what is there. The big-endian bytes then start at
    // offset 4 and the little-endian ones at 8.
    std::string appended = "head";
    AppendBigEndian32(appended, c.value);
    AppendLittleEndian32(appended, c.value);
    EXPECT_EQ(appended, "head" + c.bigEndian + littleEndian);

    EXPECT_EQ(DecodeBigEndian32(c.bigEndian), c.value);
    EXPECT_EQ(DecodeLittleEndian32(littleEndian), c.value);
    const auto* unsignedBytes = reinterpret_cast<const unsigned char*>(appended.data() + 4);
    EXPECT_EQ(DecodeBigEndian32(unsignedBytes), c.value);
    EXPECT_EQ(DecodeLittleEndian32(unsignedBytes + 4), c.value);
  }
}

TEST(CodingTest, DecodingReadsOnlyTheFirstFourBytes) {
  const std::string buffer = Bytes({0x00, 0x00, 0x01, 0x02, 0xFF, 0xEE});
  EXPECT_EQ(DecodeBigEndian32(buffer), 0x0102u);
  // Of 00 00 01 02 the last byte is now the most significant: 02 shifted by 24 and 01 by 16.
  EXPECT_EQ(DecodeLittleEndian32(buffer), 0x02010000u);
  EXPECT_EQ(DecodeBigEndian32(std::string_view(buffer).substr(2)), 0x0102FFEEu);
}

}  // namespace
}  // namespace runtime
