// 32-bit numbers as bytes in a fixed order, for lengths and fields on wires
// and in files: big-endian (most significant byte first, network order) and
// little-endian. The bytes are taken as unsigned whatever the signedness of
// `char`, so a byte of 0x80 or more never spreads its top bit.
//
//   std::string frame;
//   runtime::AppendBigEndian32(frame, static_cast<uint32_t>(body.size()));
//   ...
//   const uint32_t length = runtime::DecodeBigEndian32(buffer);   // its first four bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

constexpr std::array<char, 4> EncodeBigEndian32(uint32_t value) noexcept {
  return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFFu),
          static_cast<char>((value >> 8) & 0xFFu), static_cast<char>(value & 0xFFu)};
}

constexpr std::array<char, 4> EncodeLittleEndian32(uint32_t value) noexcept {
  return {static_cast<char>(value & 0xFFu), static_cast<char>((value >> 8) & 0xFFu),
          static_cast<char>((value >> 16) & 0xFFu), static_cast<char>(value >> 24)};
}

inline void AppendBigEndian32(std::string& out, uint32_t value) {
  const std::array<char, 4> bytes = EncodeBigEndian32(value);
  out.append(bytes.data(), bytes.size());
}

inline void AppendLittleEndian32(std::string& out, uint32_t value) {
  const std::array<char, 4> bytes = EncodeLittleEndian32(value);
  out.append(bytes.data(), bytes.size());
}

// The value of the first four bytes; `bytes` must hold at least four.
constexpr uint32_t DecodeBigEndian32(const unsigned char* bytes) noexcept {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
}

constexpr uint32_t DecodeLittleEndian32(const unsigned char* bytes) noexcept {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

constexpr uint32_t DecodeBigEndian32(std::string_view bytes) noexcept {
  return uint32_t{static_cast<unsigned char>(bytes[0])} << 24 | uint32_t{static_cast<unsigned char>(bytes[1])} << 16 |
         uint32_t{static_cast<unsigned char>(bytes[2])} << 8 | uint32_t{static_cast<unsigned char>(bytes[3])};
}

constexpr uint32_t DecodeLittleEndian32(std::string_view bytes) noexcept {
  return uint32_t{static_cast<unsigned char>(bytes[0])} | uint32_t{static_cast<unsigned char>(bytes[1])} << 8 |
         uint32_t{static_cast<unsigned char>(bytes[2])} << 16 | uint32_t{static_cast<unsigned char>(bytes[3])} << 24;
}

}  // namespace runtime
