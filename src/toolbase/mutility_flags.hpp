// Flag words: one signed 32-bit integer read as 32 flags, flag i (1 to 32)
// being bit i - 1, so flag 32 is the sign bit. The text form is one "0" or
// "1" per flag, flag 1 first. Also the two mask tables that the flag words
// and CBooleanArray share.
//
// A flag number outside 1 to 32, a count above 32 or more than 32 values
// raise the global internal error (code 2, source "Utilities.MUtility.<member>",
// within the system the initialisation error 0x800403E7) and change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolbase::MUtility {

namespace detail {
inline constexpr std::array<uint32_t, 33> kLowBits = [] {
  std::array<uint32_t, 33> masks{};
  for (int n = 1; n < 32; ++n) masks[static_cast<size_t>(n)] = (uint32_t{1} << n) - 1;
  masks[32] = 0xFFFFFFFFu;
  return masks;
}();
}  // namespace detail

// Only bit i - 1 set (flag 32: only the top bit); 0 for i outside 1 to 32.
constexpr uint32_t BitMask(int32_t i) noexcept {
  return i >= 1 && i <= 32 ? uint32_t{1} << (i - 1) : 0;
}
// The n lowest bits set (n = 32: all of them); 0 for n outside 1 to 32.
constexpr uint32_t LowBitsMask(int32_t n) noexcept {
  return n >= 1 && n <= 32 ? detail::kLowBits[static_cast<size_t>(n)] : 0;
}

// Flags 1 to iCount as text; "" for an iCount of 0 or less.
std::string GetBooleanArrayValues(int32_t iArray, int32_t iCount = 32);
// "0" clears and "1" sets the flag at its position; other characters, and
// flags beyond the text, leave the flag as it is.
void SetBooleanArrayValues(int32_t& iArray, std::string_view sValues);
bool GetBooleanArrayValue(int32_t iArray, int32_t i);
void SetBooleanArrayValue(int32_t& iArray, int32_t i, bool f);
// Set flags among 1 to iCount; an iCount above 32 counts to 32 and then
// raises the error of GetBooleanArrayValue for flag 33.
int32_t CountTrueBooleanArray(int32_t iArray, int32_t iCount = 32);
void ClearBooleanArray(int32_t& iArray) noexcept;

}  // namespace toolbase::MUtility
