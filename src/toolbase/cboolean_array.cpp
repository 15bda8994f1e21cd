/*
 * Packs Booleans into 32-bit words, with the element at position p in bit p % 32 of word p / 32.
 * Value turns its index into such a position through Position, while the text and whole-array
 * operations work on positions or words directly. Bits of the last word beyond Count have to stay
 * zero, because CountTrue and IsEqual read whole words and later growth would expose them.
 */
#include "toolbase/cboolean_array.hpp"

#include <bit>
#include <limits>
#include <new>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_flags.hpp"

namespace toolbase {

namespace {

constexpr int32_t kBitsPerWord = 32;

const CBooleanArray& Other(const CBooleanArray::Array& af, const char* member) {
  return runtime::Deref(af, std::string("Utilities.CBooleanArray.") + member);
}

size_t WordOf(int64_t position) noexcept { return static_cast<size_t>(position / kBitsPerWord); }
// Shifting an unsigned 1 keeps bit 31 well defined. Position 37 is word 1, bit 5, so its mask is
// 32.
uint32_t BitOf(int64_t position) noexcept { return uint32_t{1} << (position % kBitsPerWord); }

}  // namespace

std::string CBooleanArray::Values() const {
  std::string values(static_cast<size_t>(count_), '0');
  for (int32_t position = 0; position < count_; ++position) {
    if (words_[WordOf(position)] & BitOf(position)) values[static_cast<size_t>(position)] = '1';
  }
  return values;
}

void CBooleanArray::Values(std::string_view value) {
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    runtime::RaisePlatformError(runtime::errOverflow, "Utilities.CBooleanArray.Values");
  }
  const auto length = static_cast<int32_t>(value.size());
  if (length != count_) Count(length);
  for (int32_t position = 0; position < length; ++position) {
    const char c = value[static_cast<size_t>(position)];
    if (c == '0') words_[WordOf(position)] &= ~BitOf(position);
    if (c == '1') words_[WordOf(position)] |= BitOf(position);
  }
}

void CBooleanArray::Count(int32_t n) {
  if (n <= 0) {
    words_.clear();
    count_ = 0;
    return;
  }
  try {
    // Subtracting before dividing rounds up without overflow near the int32 limit: 32 elements
    // take one word, 33 take two.
    words_.resize(static_cast<size_t>((n - 1) / kBitsPerWord + 1), 0);
  } catch (const std::bad_alloc&) {
    runtime::RaisePlatformError(runtime::errOutOfMemory, "Utilities.CBooleanArray.Count");
  }
  // Set only after the resize has succeeded, so running out of memory leaves the array as it was.
  count_ = n;
  ClearBitsAboveCount();
}

int64_t CBooleanArray::Position(int32_t i) const noexcept {
  // Computed in 64 bits because the difference can exceed int32: index 2147483647 with Base
  // -2147483648 gives 4294967295.
  const int64_t position = int64_t{i} - base_;
  return position >= 0 && position < count_ ? position : -1;
}

bool CBooleanArray::Value(int32_t i) const noexcept {
  const int64_t position = Position(i);
  return position >= 0 && (words_[WordOf(position)] & BitOf(position)) != 0;
}

void CBooleanArray::Value(int32_t i, bool value) noexcept {
  const int64_t position = Position(i);
  if (position < 0) return;
  if (value) words_[WordOf(position)] |= BitOf(position);
  else words_[WordOf(position)] &= ~BitOf(position);
}

int32_t CBooleanArray::CountTrue() const noexcept {
  int32_t count = 0;
  for (const uint32_t word : words_) count += std::popcount(word);
  return count;
}

void CBooleanArray::Clear() noexcept {
  for (uint32_t& word : words_) word = 0;
}

void CBooleanArray::SetAll() noexcept {
  for (uint32_t& word : words_) word = ~uint32_t{0};
  ClearBitsAboveCount();
}

void CBooleanArray::ClearBitsAboveCount() noexcept {
  if (count_ == 0) return;
  // Keeps 1 to 32 low bits of the last word. Count 35 keeps 3, and count 64 keeps all 32, where a
  // plain count_ % 32 would give 0 and wipe a full word.
  words_.back() &= MUtility::LowBitsMask((count_ - 1) % kBitsPerWord + 1);
}

void CBooleanArray::BooleanOR(const Array& af) {
  const CBooleanArray& other = Other(af, "BooleanOR");
  if (!Matches(other)) return;
  for (size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
}

void CBooleanArray::BooleanAND(const Array& af) {
  const CBooleanArray& other = Other(af, "BooleanAND");
  if (!Matches(other)) return;
  for (size_t w = 0; w < words_.size(); ++w) words_[w] &= other.words_[w];
}

void CBooleanArray::Copy(const Array& af, const Array& afMask) {
  const CBooleanArray& other = Other(af, "Copy");
  if (!Matches(other)) return;
  if (!afMask) {
    words_ = other.words_;
    return;
  }
  const CBooleanArray& mask = *afMask;
  if (!Matches(mask)) return;
  for (size_t w = 0; w < words_.size(); ++w) {
    // Both sources have zeros above Count, so the mix does too and no clearing is needed
    // afterwards.
    words_[w] = (words_[w] & ~mask.words_[w]) | (other.words_[w] & mask.words_[w]);
  }
}

bool CBooleanArray::IsEqual(const Array& af) const {
  const CBooleanArray& other = Other(af, "IsEqual");
  return other.count_ == count_ && other.words_ == words_;
}

CBooleanArray::Array CBooleanArray::Clone() const {
  auto clone = std::make_shared<CBooleanArray>();
  clone->base_ = base_;
  clone->count_ = count_;
  clone->words_ = words_;
  return clone;
}

}  // namespace toolbase
