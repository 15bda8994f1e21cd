// The rows of a list view: a growable 1-based array of ILVItemObject rows
// that can be read in reverse order, keeps an optional index from a row's
// key to its place, sorts itself by a column set and renders itself as a
// text table.
//
//   toolbase::CLVItemArray rows;
//   rows.Properties(columns);
//   rows.MaintainIndex(true);
//   for (auto& profile : profiles) rows.Add(profile);
//   rows.Sort();                          // by columns->Compare
//   int32_t at = rows.IndexOf("main");    // 0 when there is none
//
// Clients use logical indexes 1..Count; with ReverseOrder the logical order
// is the storage order turned round (Item(1) is the row added last). The
// storage grows in chunks of 256: room for n rows is the next multiple of
// 256 above n. The key index ignores letter case and holds storage places;
// Add, Compress, Sort, ReverseOrder and UpdateIndex keep it current, Count
// let and Item set do not.
//
// Errors: an index outside 1..Count raises the usage error "Improper usage
// (index out of bounds)." (member ArrayIndex); Sort, Table and ItemBanner
// without Properties raise the usage error too. A key that repeats fails
// Add, UpdateIndex and Compress with 457 and changes nothing. What a row
// raises passes on unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/object.hpp"
#include "toolbase/celement_array_collator.hpp"
#include "toolbase/clvitem_properties.hpp"
#include "toolbase/cprint_separators.hpp"
#include "toolbase/ielement_array.hpp"
#include "toolbase/ilvitem_object.hpp"
#include "toolbase/internal/growable_array.hpp"

namespace toolbase {

class CLVItemArray : public runtime::Object, public IElementArray {
public:
  static constexpr int32_t kGrowthChunk = 256;

  CLVItemArray();

  bool MaintainIndex() const noexcept { return index_.has_value(); }
  // True starts an empty index (the rows present are entered by UpdateIndex);
  // False drops it.
  void MaintainIndex(bool value);
  bool ReverseOrder() const noexcept { return reverseOrder_; }
  // A new value also rebuilds the index.
  void ReverseOrder(bool value);
  int32_t Count() const noexcept { return rows_.Count(); }
  // Below 0 counts as 0. Rows past n are released; rows between the old and
  // a larger n are empty. The index is left alone.
  void Count(int32_t n);
  // The places the storage holds.
  int32_t Capacity() const noexcept { return rows_.Capacity(); }
  // Makes room for Count + iCountToReserve rows.
  void ReserveForGrowth(int32_t iCountToReserve);
  const std::shared_ptr<CLVItemProperties>& Properties() const noexcept { return properties_; }
  void Properties(std::shared_ptr<CLVItemProperties> value) noexcept { properties_ = std::move(value); }

  // The row at logical index i.
  const std::shared_ptr<ILVItemObject>& Item(int32_t i) const;
  void Item(int32_t i, std::shared_ptr<ILVItemObject> lviObj);

  // Drops the empty places, keeping the order of the rows.
  void Compress();
  void UpdateIndex();
  // The logical index of the row with key sKey; 0 without an index, for an
  // unknown key or a place no longer in use.
  int32_t IndexOf(std::string_view sKey) const;
  // Appends at the logical end (the start with ReverseOrder).
  void Add(const std::shared_ptr<ILVItemObject>& lviObj);
  // Releases every row; the capacity stays.
  void Clear();
  // Ascending by Properties->Compare; rows that compare equal may change
  // places.
  void Sort();
  // The rows in logical order through Properties->Table.
  std::string Table(bool fShowColumnHeadings = true, bool fIncludeAlignmentRow = false, bool fIncludeKeyCol = false,
                    bool fHandleListValues = false, const std::shared_ptr<CPrintSeparators>& pss = nullptr) const;
  std::string ItemBanner(int32_t i) const;

  // IElementArray, on logical indexes.
  int32_t LowerBound() override { return 1; }
  int32_t UpperBound() override { return Count(); }
  void Swap(int32_t i, int32_t j) override;
  int32_t Compare(int32_t i, int32_t j) override;

private:
  using Index = std::unordered_map<std::string, int32_t>;  // folded key -> storage place

  // The storage place of logical index i, which must be in range; the same
  // formula maps a place back.
  int32_t Place(int32_t i) const noexcept { return reverseOrder_ ? Count() - i + 1 : i; }
  // Place(i) after the bounds check.
  int32_t CheckedPlace(int32_t i) const;
  const CLVItemProperties& RequireProperties(std::string_view member, std::string_view reason) const;
  // Enters key at place; false when the key is there already.
  static bool Enter(Index& index, const std::shared_ptr<ILVItemObject>& row, int32_t place);

  GrowableArray<std::shared_ptr<ILVItemObject>> rows_;
  std::shared_ptr<CLVItemProperties> properties_;
  std::optional<Index> index_;
  bool reverseOrder_ = false;
  CElementArrayCollator sorter_;
};

}  // namespace toolbase
