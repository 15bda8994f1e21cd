/*
 * Keeps sort keys in the order they are added, which is their significance; Add returns the stored
 * object itself, so later changes to it show in the list.
 */
#include "sheetplan/csort_infos.hpp"

#include "sheetplan/collection_item.hpp"

namespace sheetplan {

std::shared_ptr<CSortInfo> CSortInfos::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CSortInfo> CSortInfos::Add(int16_t SortColumn, bool SortOrder) {
  auto info = std::make_shared<CSortInfo>();
  info->SortColumn(SortColumn);
  info->SortOrder(SortOrder);
  items_.Add(info);
  return info;
}

std::vector<std::shared_ptr<CSortInfo>> CSortInfos::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
