/*
 * Picks the named value objects out of a row of variants and collects them in a new list.
 */
#include "toolbase/gutility_named_values.hpp"

namespace toolbase {

std::shared_ptr<CNamedValues> GUtilityNamedValues::NamedValues(std::span<const runtime::Variant> aV) const {
  auto list = std::make_shared<CNamedValues>();
  for (const runtime::Variant& v : aV) {
    if (v.Type() != runtime::vbObject) continue;
    // The cast gives null for an object of another class, which is then skipped.
    if (auto nmv = std::dynamic_pointer_cast<CNamedValue>(v.AsObject())) list->Add(nmv);
  }
  return list;
}

}  // namespace toolbase
