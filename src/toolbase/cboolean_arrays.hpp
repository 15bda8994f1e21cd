// Several Boolean arrays of one common Count, changed together or combined:
// an element's state across all of them (0 False everywhere, 1 True
// everywhere, 2 mixed) and a text form of those digits.
//
// The common Count comes from the first array added to an empty collection;
// adding an array of another Count fails the global assertion "array Count is
// inconsistent" (within the system the initialisation error 0x800403E7).
// Element indexes are passed unchanged to each array, so they count from that
// array's Base; the text form reads indexes 1 to the common Count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "toolbase/cboolean_array.hpp"

namespace toolbase {

class CBooleanArrays : public runtime::Object {
public:
  using Array = CBooleanArray::Array;

  void Add(const Array& af);
  // A missing position raises 9.
  void Delete(int32_t i);
  void Clear() noexcept;
  int32_t Count() const noexcept { return static_cast<int32_t>(arrays_.size()); }
  // Nothing for a missing position.
  Array Item(int32_t i) const;
  std::vector<Array>::const_iterator begin() const noexcept { return arrays_.begin(); }
  std::vector<Array>::const_iterator end() const noexcept { return arrays_.end(); }

  // "" without arrays or with a common Count of 0.
  std::string Values() const;
  // Only a text of the common Count's length: "0" clears and "1" sets the
  // element in every array, any other character (such as "2") leaves it.
  void Values(std::string_view value);
  // 0, 1 or 2 (see above); -1 without arrays.
  int16_t Value(int32_t i) const;
  void SetValue(int32_t i, bool rhs);

  void ClearAll();
  void SetAll();
  void BooleanOR(const Array& af);
  void BooleanAND(const Array& af);
  void Copy(const Array& af, const Array& afMask = {});
  // Clone of the first array combined with each further one; nothing
  // without arrays.
  Array CreateBooleanAND() const;
  Array CreateBooleanOR() const;
  // True when every array equals af (and without arrays).
  bool IsEqual(const Array& af) const;

private:
  std::vector<Array> arrays_;
  int32_t commonCount_ = 0;
};

}  // namespace toolbase
