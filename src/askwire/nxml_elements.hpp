// NXML_Elements: a keyed list of CXML_Element, keyed as keyed_members.hpp
// says (text without regard to letter case, a number meaning the key of that
// text, "0", "1", ... when none is given).
//
//   NXML_Elements elements;
//   elements.Add("CLASS")->AddAttribute("Name", "ROW");   // key "0"
//   elements.Item(runtime::Variant(0))->Name();           // "CLASS"
//
// Add raises 457 for a key that is there; Item and Remove raise 5 for one
// that is not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "askwire/cxml_element.hpp"
#include "askwire/internal/keyed_members.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace askwire {

class NXML_Elements : public runtime::Object {
public:
  // The new element, with an empty attribute list.
  std::shared_ptr<CXML_Element> Add(std::string_view sName, const std::optional<runtime::Variant>& vKey = std::nullopt);
  const std::shared_ptr<CXML_Element>& Item(const runtime::Variant& vKey) const { return members_.Item(vKey); }
  void Remove(const runtime::Variant& vKey) { members_.Remove(vKey); }
  void RemoveAll() { members_.RemoveAll(); }
  int32_t Count() const { return members_.Count(); }

  // The enumeration, in the order of adding.
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }

private:
  KeyedMembers<CXML_Element> members_;
};

}  // namespace askwire
