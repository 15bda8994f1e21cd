// The pace control information of several report sheets, keyed by a text
// (the sheet's name) without regard to case, in insertion order.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace sheetplan {

class CTrafficPCI;

class CTrafficPCIs : public runtime::Object {
public:
  int32_t Count() const { return items_.Count(); }
  // By 1-based position or key; empty when there is none.
  std::shared_ptr<CTrafficPCI> Item(const runtime::Variant& vntIndexKey) const;
  // A key already there raises 457.
  std::shared_ptr<CTrafficPCI> Add(const std::shared_ptr<CTrafficPCI>& oPCI, std::string_view sKey);
  std::vector<std::shared_ptr<CTrafficPCI>> NewEnum() const;

private:
  runtime::KeyedCollection<std::shared_ptr<CTrafficPCI>> items_;
};

}  // namespace sheetplan
