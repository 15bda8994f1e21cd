// A 1-based array of object references that grows in chunks (32 at first),
// with insertion and deletion of runs of slots.
//
//   toolbase::CObjectArray rows;
//   rows.Item(rows.Count() + 1, row);    // append
//   rows.PrepareToInsert(1);             // an empty slot at the top
//
// Setting Count recomputes the capacity (the next multiple of Chunk strictly
// above it) and releases the objects that leave use; Clear goes back to one
// chunk. Positions outside the storage read as nothing, and storing at one
// below 1 is ignored. A capacity beyond 32 bits raises overflow (6).
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/object.hpp"
#include "toolbase/internal/growable_array.hpp"

namespace toolbase {

class CObjectArray : public runtime::Object {
public:
  using Element = std::shared_ptr<runtime::Object>;

  CObjectArray() : items_("CObjectArray") {}

  int32_t Count() const noexcept { return items_.Count(); }
  void Count(int32_t n) { items_.SetCount(n); }
  int32_t Chunk() const noexcept { return items_.Chunk(); }
  // 0 or less sets 32; nothing is resized.
  void Chunk(int32_t value) noexcept { items_.Chunk(value); }

  Element Item(int32_t i) const { return items_.InStorage(i) ? items_.At(i) : nullptr; }
  // A position above Count takes the slots up to it into use.
  void Item(int32_t i, Element obj) {
    if (i >= 1) items_.Store(i, std::move(obj));
  }

  // The highest position holding this very object; 0 when none does.
  int32_t ItemIndex(const Element& obj) const;
  bool Exists(const Element& obj) const { return ItemIndex(obj) > 0; }

  // Removes up to cCount items from i on; nothing for i outside 1 .. Count.
  void Delete(int32_t i, int32_t cCount = 1) { items_.Delete(i, cCount); }
  // Opens cCount empty slots at i (up to Count + 1, which appends).
  void PrepareToInsert(int32_t i, int32_t cCount = 1) { items_.PrepareToInsert(i, cCount); }
  void Clear() { items_.Clear(); }

  // Library-internal: the number of slots.
  int32_t Capacity() const noexcept { return items_.Capacity(); }

private:
  GrowableArray<Element> items_;
};

}  // namespace toolbase
