// The sort keys of a list view in order of precedence, keyed by column name
// without regard to case (a name is present once). A client builds one and
// hands it to CLVItemProperties.SortSpecs, which binds each key to its column
// and drops keys naming no column; what SortSpecs hands out is an unbound
// copy.
//
//   auto keys = std::make_shared<toolbase::CLVItemSortSpecs>();
//   keys->Add("Host", true);
//   keys->Add("Port", false);
//   columns->SortSpecs(keys);
//
// Saved through the property bag as "Item_Count" and, when above 0, one
// nested key per "Item_<n>" from 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"
#include "toolbase/clvitem_sort_key.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class CLVItemProperties;

class CLVItemSortSpecs : public IXMLPropertyBag {
public:
  using Keys = runtime::KeyedCollection<std::shared_ptr<CLVItemSortSpec>>;

  // A new collection with an unbound copy of each key, in order.
  std::shared_ptr<CLVItemSortSpecs> Clone() const;
  int32_t Count() const { return keys_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  // By name (case ignored) or 1-based position; nothing when there is none.
  std::shared_ptr<CLVItemSortSpec> Item(const runtime::Variant& v) const;
  // The keys in order (NewEnum).
  Keys::const_iterator begin() const { return keys_.begin(); }
  Keys::const_iterator end() const { return keys_.end(); }
  // By name or position; an unknown name raises 5, an unknown position 9.
  void Delete(const runtime::Variant& v);
  void Clear() { keys_.Clear(); }
  // Appends a new unbound key; a name already present raises 457.
  void Add(std::string_view sName, bool fAscending);

  std::string TypeName() const override { return "CLVItemSortSpecs"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

private:
  friend class CLVItemProperties;

  // Turns every key round.
  void ReverseAll();
  // Appends a key bound to column, named after it.
  void AddForColumn(const std::shared_ptr<CLVItemProperty>& column, bool fAscending);
  // Appends a key bound to the column of lvps named like key (case
  // ignored); nothing when key is nothing or names no column.
  void AddBound(const std::shared_ptr<CLVItemSortSpec>& key, const CLVItemProperties& lvps);
  // Clear, then AddBound for each key of from (none when from is nothing).
  void Rebind(const std::shared_ptr<CLVItemSortSpecs>& from, const CLVItemProperties& lvps);
  void Append(std::shared_ptr<CLVItemSortSpec> key);

  Keys keys_;
};

}  // namespace toolbase
