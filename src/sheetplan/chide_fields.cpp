/*
 * Collects the report fields to hide and hands them out by position or as a list.
 */
#include "sheetplan/chide_fields.hpp"

#include "sheetplan/collection_item.hpp"

namespace sheetplan {

std::shared_ptr<CHideField> CHideFields::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CHideField> CHideFields::Add(std::string_view FieldNum) {
  auto field = std::make_shared<CHideField>();
  field->FieldNum(FieldNum);
  // No key goes in, so a text index has nothing to match.
  items_.Add(field);
  return field;
}

std::vector<std::shared_ptr<CHideField>> CHideFields::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
