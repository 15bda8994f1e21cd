/*
 * Adds, removes and looks up histories in one keyed collection, sorting a variant argument into a
 * name or a position.
 */
#include "toolbase/chistories.hpp"

#include "runtime/com_error.hpp"
#include "toolbase/internal/keyed_item.hpp"

namespace toolbase {

void CHistories::Add(const std::shared_ptr<CHistory>& hry) {
  // The name is read through hry, so Nothing has to raise here, before the collection is touched.
  const CHistory& history = runtime::Deref(hry, "Utilities.CHistories.Add");
  histories_.Add(hry, history.Name());
}

void CHistories::Delete(const runtime::Variant& v) {
  switch (v.Type()) {
    case runtime::vbString: histories_.Delete(runtime::CStr(v)); return;
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: histories_.Delete(runtime::CLng(v)); return;
    default: runtime::RaisePlatformError(runtime::errTypeMismatch, "Utilities.CHistories.Delete");
  }
}

std::shared_ptr<CHistory> CHistories::Item(const runtime::Variant& v) const { return ItemOf(histories_, v); }

}  // namespace toolbase
