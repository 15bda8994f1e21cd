// The keyed list behind the library's published collections (NXML_Attributes,
// NXML_Elements, NXML_Query): members under text keys compared without
// regard to letter case, in the order they were added.
//
//   KeyedMembers<CXML_Element> elements;
//   elements.Add(element, elements.KeyFor(std::nullopt));   // key "0"
//   elements.Item(runtime::Variant(0));                     // the key "0", not a position
//
// A key given as a Variant is made text first (CStr: Null raises 94), for
// adding, looking up and removing alike, so a number selects the member whose
// key is that number's text. Adding under a key that is there raises 457;
// Item and Remove of a key that is not there raise 5. A failed call changes
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace askwire {

template <class T>
class KeyedMembers {
public:
  using Items = runtime::KeyedCollection<std::shared_ptr<T>>;

  // The key of an addition: vKey as text; without one, the number of members
  // before it. After a removal that number can be a key that is there.
  std::string KeyFor(const std::optional<runtime::Variant>& vKey) const {
    return vKey ? runtime::CStr(*vKey) : std::to_string(items_.Count());
  }
  void Add(std::shared_ptr<T> member, std::string_view key) { items_.Add(std::move(member), key); }
  const std::shared_ptr<T>& Item(const runtime::Variant& vKey) const {
    const std::string key = runtime::CStr(vKey);
    const std::shared_ptr<T>* found = items_.Item(std::string_view(key));
    if (found == nullptr) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Askwire", "No item has this key");
    }
    return *found;
  }
  void Remove(const runtime::Variant& vKey) {
    const std::string key = runtime::CStr(vKey);
    items_.Delete(std::string_view(key));
  }
  void RemoveAll() {
    while (items_.Count() >= 1) items_.Delete(1);
  }
  int32_t Count() const { return items_.Count(); }

  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

private:
  Items items_;
};

}  // namespace askwire
