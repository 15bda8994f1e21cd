/*
 * Stores shared named values under their names and takes a Variant as name or position.
 */
#include "toolbase/cnamed_values.hpp"

#include "toolbase/internal/keyed_item.hpp"

namespace toolbase {

void CNamedValues::Add(const std::shared_ptr<CNamedValue>& nmv) {
  const CNamedValue& item = runtime::Deref(nmv, "Utilities.CNamedValues.Add");
  items_.Add(nmv, item.Name());
}

void CNamedValues::Delete(const runtime::Variant& v) {
  // Text such as "2" is a name here, never position 2.
  if (v.Type() == runtime::vbString) {
    items_.Delete(runtime::CStr(v));
    return;
  }
  items_.Delete(runtime::CLng(v));
}

std::shared_ptr<CNamedValue> CNamedValues::Item(const runtime::Variant& v) const { return ItemOf(items_, v); }

}  // namespace toolbase
