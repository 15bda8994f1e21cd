/*
 * Keeps the X variables as pairs of an order key and a shared variable record, and derives the
 * dimension lists from them. Adding does not sort, so an index follows the order of adding until
 * GetDimensions sorts the list in place; after that the same index may give another variable.
 * Lookups check the index themselves and give an empty result outside the range.
 */
#include "plotpanel/tvq_x_var_obj.hpp"

#include <algorithm>
#include <cstdio>

namespace plotpanel {

void TVqXVarObj::XVariableAdd(std::string_view columnName, std::string_view displayLabel, bool builtin,
                              int32_t order, uint8_t hierarchy, int32_t length, TxFieldType fieldType) {
  auto variable = std::make_shared<TLifaGraphXVariable>();
  variable->ColumnName = std::string(columnName);
  variable->DisplayLabel = std::string(displayLabel);
  variable->Builtin = builtin;
  variable->Order = order;
  variable->Hierarchy = hierarchy;
  variable->Length = length;
  variable->FieldType = fieldType;
  char key[32];
  // The precision pads with zeros but never cuts: order 3 becomes "003", order 1000 stays "1000".
  std::snprintf(key, sizeof key, "%.3d-%.3d", static_cast<int>(hierarchy), static_cast<int>(order));
  entries_.emplace_back(key, std::move(variable));
}

void TVqXVarObj::XVariableDelete(std::string_view columnName) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second->ColumnName == columnName; });
}

void TVqXVarObj::XVariableClear() { entries_.clear(); }

std::shared_ptr<TLifaGraphXVariable> TVqXVarObj::GetXVariable(int32_t index) const {
  if (index < 0 || index >= XVariableCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].second;
}

std::string TVqXVarObj::OrderKey(int32_t index) const {
  if (index < 0 || index >= XVariableCount()) return {};
  return entries_[static_cast<size_t>(index)].first;
}

void TVqXVarObj::GetDimensions(std::vector<std::string>& timeDims, std::vector<std::string>& entityDims) {
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    if (a.second->Hierarchy != b.second->Hierarchy) return a.second->Hierarchy < b.second->Hierarchy;
    return a.second->Order < b.second->Order;
  });
  // One backward walk serves both lists: time orders 1 and 2 are met as 2, 1 and each goes to the
  // front, giving 1, 2, while entity orders are appended as met, 2 then 1.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    const TLifaGraphXVariable& variable = *entry->second;
    if (variable.Hierarchy == 0) entityDims.push_back(variable.ColumnName);
    if (variable.Hierarchy == 1) timeDims.insert(timeDims.begin(), variable.ColumnName);
  }
}

}  // namespace plotpanel
