// A Boolean array of any length with an adjustable first index, packed 32
// elements to a word, with whole-array operations and a text form of one "0"
// or "1" per element, first element first. The database utilities receive
// the selected time slices of a day in one.
//
//   auto slices = std::make_shared<toolbase::CBooleanArray>();
//   slices->Count(96);
//   slices->Value(1, true);             // Base is 1 at first
//   slices->BooleanOR(other);           // only when other->Count() is 96
//
// Nothing raises for a bad index or a mismatch: an element outside Base to
// Base + Count - 1 reads False and ignores writes, and the combining
// operations do nothing for an array of another Count (pairing elements by
// position; Base is not compared). An array argument that is Nothing raises
// 91.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"

namespace toolbase {

class CBooleanArray : public runtime::Object {
public:
  using Array = std::shared_ptr<CBooleanArray>;

  // Changing Base moves no element: element i is the one at position
  // i - Base + 1.
  int32_t Base() const noexcept { return base_; }
  void Base(int32_t value) noexcept { base_ = value; }

  std::string Values() const;
  // Resizes to the text's length when it differs; then "0" clears and "1"
  // sets the element at its position, any other character leaves it.
  void Values(std::string_view value);

  int32_t Count() const noexcept { return count_; }
  // Remaining elements keep their values, added ones start False; 0 or less
  // empties the array.
  void Count(int32_t n);

  bool Value(int32_t i) const noexcept;
  void Value(int32_t i, bool value) noexcept;

  int32_t CountTrue() const noexcept;
  void Clear() noexcept;
  void SetAll() noexcept;
  void BooleanOR(const Array& af);
  void BooleanAND(const Array& af);
  // Without a mask, every element becomes af's. With one, the elements under
  // the mask become af's and the others keep their own values.
  void Copy(const Array& af, const Array& afMask = {});
  // Same Count and same elements; two empty arrays are equal.
  bool IsEqual(const Array& af) const;
  Array Clone() const;

private:
  // The 0-based position of element i, or -1 outside the array.
  int64_t Position(int32_t i) const noexcept;
  void ClearBitsAboveCount() noexcept;
  bool Matches(const CBooleanArray& other) const noexcept { return other.count_ == count_ && count_ != 0; }

  std::vector<uint32_t> words_;
  int32_t base_ = 1;
  int32_t count_ = 0;
};

}  // namespace toolbase
