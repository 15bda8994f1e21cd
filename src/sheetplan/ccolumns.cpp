/*
 * Keeps report columns in the order they are added, without keys; Add returns the very object it
 * stored, so a caller's later change to it shows in the list.
 */
#include "sheetplan/ccolumns.hpp"

#include "sheetplan/collection_item.hpp"

namespace sheetplan {

std::shared_ptr<CColumn> CColumns::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CColumn> CColumns::Add(std::string_view Label, std::string_view DataType) {
  auto column = std::make_shared<CColumn>();
  column->Label(Label);
  column->DataType(DataType);
  items_.Add(column);
  return column;
}

std::vector<std::shared_ptr<CColumn>> CColumns::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
