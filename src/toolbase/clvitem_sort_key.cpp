/*
 * Copies a sort key without its column binding, and writes and reads its name and direction
 * through a property bag.
 */
#include "toolbase/clvitem_sort_key.hpp"

#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

std::shared_ptr<CLVItemSortSpec> CLVItemSortSpec::Copy() const {
  // Starts from a new key and not the copy constructor, which would bring column_ along and leave
  // the copy bound.
  auto copy = std::make_shared<CLVItemSortSpec>();
  copy->sortKeyName_ = sortKeyName_;
  copy->sortAscending_ = sortAscending_;
  return copy;
}

void CLVItemSortSpec::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Name", runtime::Variant(sortKeyName_));
  PropertyBag.WriteProperty("Ascending", runtime::Variant(sortAscending_));
}

void CLVItemSortSpec::ReadProperties(XMLPropertyBag& PropertyBag) {
  sortKeyName_ = runtime::CStr(PropertyBag.ReadProperty("Name", runtime::Variant(std::string())));
  sortAscending_ = runtime::CBool(PropertyBag.ReadProperty("Ascending", runtime::Variant(true)));
}

}  // namespace toolbase
