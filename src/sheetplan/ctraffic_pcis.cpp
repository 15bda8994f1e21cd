/*
 * Keeps CTrafficPCI objects in one keyed collection, with lookup and listing left to shared
 * helpers. Add alone is wrapped, so that a refused key reports CTrafficPCIs.Add as its source.
 */
#include "sheetplan/ctraffic_pcis.hpp"

#include "sheetplan/collection_item.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "sheetplan/error_source.hpp"

namespace sheetplan {

std::shared_ptr<CTrafficPCI> CTrafficPCIs::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CTrafficPCI> CTrafficPCIs::Add(const std::shared_ptr<CTrafficPCI>& oPCI, std::string_view sKey) {
  return WithSource("CTrafficPCIs", "Add", [&] {
    items_.Add(oPCI, sKey);
    return oPCI;
  });
}

std::vector<std::shared_ptr<CTrafficPCI>> CTrafficPCIs::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
