#include "toolbase/clvitem_sort_keys.hpp"

#include <string>
#include <vector>

#include "toolbase/clvitem_properties.hpp"
#include "toolbase/internal/keyed_item.hpp"
#include "toolbase/internal/saved_items.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

std::shared_ptr<CLVItemSortSpecs> CLVItemSortSpecs::Clone() const {
  auto clone = std::make_shared<CLVItemSortSpecs>();
  for (const auto& key : keys_) clone->Append(key->Copy());
  return clone;
}

std::shared_ptr<CLVItemSortSpec> CLVItemSortSpecs::Item(const runtime::Variant& v) const {
  return ItemOf(keys_, v);
}

void CLVItemSortSpecs::Delete(const runtime::Variant& v) {
  if (v.Type() == runtime::vbString) {
    keys_.Delete(runtime::CStr(v));
    return;
  }
  keys_.Delete(runtime::CLng(v));
}

void CLVItemSortSpecs::Add(std::string_view sName, bool fAscending) {
  auto key = std::make_shared<CLVItemSortSpec>();
  key->SortKeyName(sName);
  key->SortAscending(fAscending);
  Append(std::move(key));
}

void CLVItemSortSpecs::Append(std::shared_ptr<CLVItemSortSpec> key) {
  const std::string name = key->SortKeyName();
  keys_.Add(std::move(key), name);
}

void CLVItemSortSpecs::ReverseAll() {
  for (const auto& key : keys_) key->SortAscending(!key->SortAscending());
}

void CLVItemSortSpecs::AddForColumn(const std::shared_ptr<CLVItemProperty>& column, bool fAscending) {
  auto key = std::make_shared<CLVItemSortSpec>();
  key->SortKeyName(runtime::Deref(column, "Utilities.CLVItemSortSpecs.AddForColumn").Name());
  key->SortAscending(fAscending);
  key->Column(column);
  Append(std::move(key));
}

void CLVItemSortSpecs::AddBound(const std::shared_ptr<CLVItemSortSpec>& key, const CLVItemProperties& lvps) {
  if (!key) return;
  auto column = lvps.Item(runtime::Variant(key->SortKeyName()));
  if (!column) return;
  auto bound = key->Copy();
  bound->Column(std::move(column));
  Append(std::move(bound));
}

void CLVItemSortSpecs::Rebind(const std::shared_ptr<CLVItemSortSpecs>& from, const CLVItemProperties& lvps) {
  // Taken first, so that rebinding a collection from itself still sees its keys.
  std::vector<std::shared_ptr<CLVItemSortSpec>> source;
  if (from) source.assign(from->keys_.begin(), from->keys_.end());
  Clear();
  for (const auto& key : source) AddBound(key, lvps);
}

void CLVItemSortSpecs::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Item_Count", runtime::Variant(Count()));
  int32_t number = 0;
  for (const auto& key : keys_) {
    PropertyBag.WriteProperty(std::string(kSavedItemPrefix) + std::to_string(++number), runtime::Variant(key));
  }
}

// Every number up to the count makes a key: a missing one reads with no name
// and ascending. A count beyond the keys present therefore costs no more than
// them: the second missing key has the same empty name as the first and is
// refused as a duplicate.
void CLVItemSortSpecs::ReadProperties(XMLPropertyBag& PropertyBag) {
  Clear();
  const int32_t count = runtime::CLng(PropertyBag.ReadProperty("Item_Count", runtime::Variant(int32_t{0})));
  for (int32_t i = 1; i <= count; ++i) {
    auto key = std::make_shared<CLVItemSortSpec>();
    key->SortAscending(true);
    PropertyBag.ReadProperty(std::string(kSavedItemPrefix) + std::to_string(i), runtime::Variant(key));
    Append(std::move(key));
  }
}

}  // namespace toolbase
