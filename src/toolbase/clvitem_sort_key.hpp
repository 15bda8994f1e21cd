// One sort key of a list view: a column name and a direction. Inside a
// column set (CLVItemProperties) a key is also bound to the column object it
// names, so comparing rows needs no name lookups; every copy a client gets
// is unbound and carries the name and direction only.
//
// Saved through the property bag as "Name" and "Ascending", both always;
// reading defaults to "" and True. The binding is neither saved nor read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "toolbase/clvitem_property.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class CLVItemSortSpec : public IXMLPropertyBag {
public:
  const std::string& SortKeyName() const noexcept { return sortKeyName_; }
  void SortKeyName(std::string_view value) { sortKeyName_ = value; }
  // False in a new key.
  bool SortAscending() const noexcept { return sortAscending_; }
  void SortAscending(bool value) noexcept { sortAscending_ = value; }

  std::string TypeName() const override { return "CLVItemSortSpec"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

private:
  friend class CLVItemSortSpecs;
  friend class CLVItemProperties;

  // A new unbound key with the same name and direction.
  std::shared_ptr<CLVItemSortSpec> Copy() const;
  const std::shared_ptr<CLVItemProperty>& Column() const noexcept { return column_; }
  void Column(std::shared_ptr<CLVItemProperty> column) noexcept { column_ = std::move(column); }

  std::string sortKeyName_;
  bool sortAscending_ = false;
  std::shared_ptr<CLVItemProperty> column_;
};

}  // namespace toolbase
