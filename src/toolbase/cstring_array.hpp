// A 1-based array of texts that grows in chunks (32 at first), with insertion
// in sorted position, joining and sorting. Sorting and ordered adds compare
// as MUtility::StringCompare(a, b, false): without regard to case, exact
// character codes deciding between texts that differ only in case ("B"
// before "b"); ItemIndex and Exists compare exactly.
//
//   toolbase::CStringArray names;
//   names.Add("b", true);
//   names.Add("a", true);             // in order: a, b
//   names.JoinItems(", ");            // "a, b"
//
// Count, Chunk, Delete, PrepareToInsert and Clear behave as in CObjectArray,
// with "" for an empty slot. Reading a position outside the storage gives "";
// storing at a position below 1 raises 9.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "toolbase/celement_array_collator.hpp"
#include "toolbase/internal/growable_array.hpp"
#include "toolbase/ielement_array.hpp"

namespace toolbase {

class CStringArray : public runtime::Object, public IElementArray {
public:
  CStringArray() : items_("CStringArray") {}

  int32_t Count() const noexcept { return items_.Count(); }
  void Count(int32_t n) { items_.SetCount(n); }
  int32_t Chunk() const noexcept { return items_.Chunk(); }
  void Chunk(int32_t value) noexcept { items_.Chunk(value); }

  std::string Item(int32_t i) const { return items_.InStorage(i) ? items_.At(i) : std::string(); }
  void Item(int32_t i, std::string_view s);

  // The highest position whose text is exactly s; 0 when none is.
  int32_t ItemIndex(std::string_view s) const;
  bool Exists(std::string_view s) const { return ItemIndex(s) > 0; }

  // Appends s, or with fInOrder inserts it after every item that sorts
  // before it or equal to it (the array being in order already). With
  // fIgnoreDuplicates nothing is added when the very same text is there.
  void Add(std::string_view s, bool fInOrder = false, bool fIgnoreDuplicates = false);

  void Delete(int32_t i, int32_t cCount = 1) { items_.Delete(i, cCount); }
  void PrepareToInsert(int32_t i, int32_t cCount = 1) { items_.PrepareToInsert(i, cCount); }
  void Clear() { items_.Clear(); }

  // Items 1 to Count with sLstSeparator between them.
  std::string JoinItems(std::string_view sLstSeparator) const;
  void Sort() { collator_.Sort(*this); }

  // IElementArray: positions 1 to Count.
  int32_t LowerBound() override { return 1; }
  int32_t UpperBound() override { return Count(); }
  void Swap(int32_t i, int32_t j) override;
  int32_t Compare(int32_t i, int32_t j) override;

  // Library-internal: the number of slots.
  int32_t Capacity() const noexcept { return items_.Capacity(); }

private:
  // Item(i) without a copy.
  std::string_view View(int32_t i) const;

  GrowableArray<std::string> items_;
  CElementArrayCollator collator_;
};

}  // namespace toolbase
