/*
 * Keeps a list of shared array pointers and passes each change or query on to them in turn, so an
 * edit made here shows in the very arrays that were added. Add, Delete and Clear keep commonCount_
 * in step with the list: the first array sets it, and an emptied list puts it back to 0. The text
 * form rests on Value and SetValue, one digit per element, while the two Create methods gather
 * their result in a clone.
 */
#include "toolbase/cboolean_arrays.hpp"

#include "runtime/com_error.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {

void CBooleanArrays::Add(const Array& af) {
  const CBooleanArray& array = runtime::Deref(af, "Utilities.CBooleanArrays.Add");
  // The first array sets the common Count and so passes the check below whatever its size. After a
  // first array of 8, one of 7 fails there and is not stored.
  if (arrays_.empty()) commonCount_ = array.Count();
  MUtility::GlobalAssertion(array.Count() == commonCount_, MUtility::kLibraryTitle, "CBooleanArrays", "Add",
                            "array Count is inconsistent");
  arrays_.push_back(af);
}

void CBooleanArrays::Delete(int32_t i) {
  if (i < 1 || i > Count()) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Utilities.CBooleanArrays.Delete");
  arrays_.erase(arrays_.begin() + (i - 1));
  // With the last array gone, the next Add may bring a different Count.
  if (arrays_.empty()) commonCount_ = 0;
}

void CBooleanArrays::Clear() noexcept {
  arrays_.clear();
  commonCount_ = 0;
}

CBooleanArrays::Array CBooleanArrays::Item(int32_t i) const {
  if (i < 1 || i > Count()) return nullptr;
  return arrays_[static_cast<size_t>(i - 1)];
}

std::string CBooleanArrays::Values() const {
  if (arrays_.empty()) return {};
  std::string values;
  values.reserve(static_cast<size_t>(commonCount_));
  // The list is not empty here, so Value gives 0, 1 or 2 and each element adds exactly one
  // character. Arrays True, False and True, True give "12".
  for (int32_t i = 1; i <= commonCount_; ++i) values += static_cast<char>('0' + Value(i));
  return values;
}

void CBooleanArrays::Values(std::string_view value) {
  if (value.empty() || value.size() != static_cast<size_t>(commonCount_)) return;
  for (int32_t i = 1; i <= commonCount_; ++i) {
    const char c = value[static_cast<size_t>(i - 1)];
    // Skipping "2" lets a text from Values() be written back without levelling the mixed elements.
    if (c == '0' || c == '1') SetValue(i, c == '1');
  }
}

int16_t CBooleanArrays::Value(int32_t i) const {
  if (arrays_.empty()) return -1;
  const bool first = arrays_.front()->Value(i);
  for (const Array& array : arrays_) {
    // One difference settles the answer, so later arrays are not read.
    if (array->Value(i) != first) return 2;
  }
  return first ? 1 : 0;
}

void CBooleanArrays::SetValue(int32_t i, bool rhs) {
  for (const Array& array : arrays_) array->Value(i, rhs);
}

void CBooleanArrays::ClearAll() {
  for (const Array& array : arrays_) array->Clear();
}

void CBooleanArrays::SetAll() {
  for (const Array& array : arrays_) array->SetAll();
}

void CBooleanArrays::BooleanOR(const Array& af) {
  for (const Array& array : arrays_) array->BooleanOR(af);
}

void CBooleanArrays::BooleanAND(const Array& af) {
  for (const Array& array : arrays_) array->BooleanAND(af);
}

void CBooleanArrays::Copy(const Array& af, const Array& afMask) {
  for (const Array& array : arrays_) array->Copy(af, afMask);
}

CBooleanArrays::Array CBooleanArrays::CreateBooleanAND() const {
  if (arrays_.empty()) return nullptr;
  // Combining into the first array itself would change a member of the list.
  Array combined = arrays_.front()->Clone();
  for (size_t at = 1; at < arrays_.size(); ++at) combined->BooleanAND(arrays_[at]);
  return combined;
}

CBooleanArrays::Array CBooleanArrays::CreateBooleanOR() const {
  if (arrays_.empty()) return nullptr;
  Array combined = arrays_.front()->Clone();
  for (size_t at = 1; at < arrays_.size(); ++at) combined->BooleanOR(arrays_[at]);
  return combined;
}

bool CBooleanArrays::IsEqual(const Array& af) const {
  for (const Array& array : arrays_) {
    if (!array->IsEqual(af)) return false;
  }
  return true;
}

}  // namespace toolbase
