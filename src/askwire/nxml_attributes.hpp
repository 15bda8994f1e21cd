// NXML_Attributes: a keyed list of CXML_Attribute, the attributes of one
// CXML_Element. Keys behave as keyed_members.hpp says: text without regard to
// letter case, a number meaning the key of that text, "0", "1", ... when
// none is given.
//
//   auto attributes = std::make_shared<NXML_Attributes>();
//   attributes->Add("Type", "INT");               // key "0"
//   attributes->Add("Name", "TASK_ID", "name");
//   attributes->Item(runtime::Variant("NAME"))->Value();   // "TASK_ID"
//   for (const auto& attribute : *attributes) Use(attribute->Name());
//
// Add raises 457 for a key that is there; Item and Remove raise 5 for one
// that is not; Exists never raises for a missing key.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "askwire/cxml_attribute.hpp"
#include "askwire/internal/keyed_members.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace askwire {

class NXML_Attributes : public runtime::Object {
public:
  // The new attribute.
  std::shared_ptr<CXML_Attribute> Add(std::string_view sName, std::string_view sValue,
                                      const std::optional<runtime::Variant>& vKey = std::nullopt);
  const std::shared_ptr<CXML_Attribute>& Item(const runtime::Variant& vKey) const { return members_.Item(vKey); }
  // False for a missing key; a key that cannot be made text raises its error.
  bool Exists(const runtime::Variant& vKey) const;
  void Remove(const runtime::Variant& vKey) { members_.Remove(vKey); }
  void RemoveAll() { members_.RemoveAll(); }
  int32_t Count() const { return members_.Count(); }

  // The enumeration, in the order of adding.
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }

private:
  KeyedMembers<CXML_Attribute> members_;
};

}  // namespace askwire
