// Sort keys of a report block: CSortInfo (a column number inside the data
// range and its order flag, True for descending) and CSortInfos, the keys
// from most to least significant.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace sheetplan {

class CSortInfo : public runtime::Object {
public:
  void SortColumn(int16_t value) { sortColumn_ = value; }
  int16_t SortColumn() const { return sortColumn_; }
  void SortOrder(bool value) { sortOrder_ = value; }
  bool SortOrder() const { return sortOrder_; }

private:
  int16_t sortColumn_ = 0;
  bool sortOrder_ = false;
};

class CSortInfos : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // Empty for a position that does not exist.
  std::shared_ptr<CSortInfo> Item(const runtime::Variant& vntIndexKey) const;
  std::shared_ptr<CSortInfo> Add(int16_t SortColumn, bool SortOrder);
  std::vector<std::shared_ptr<CSortInfo>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CSortInfo>> items_;
};

}  // namespace sheetplan
