// An ordered list of CNamedValue keyed by name (without regard to case): the
// arguments of a system request or an XML query, or a table of properties.
//
//   auto args = std::make_shared<toolbase::CNamedValues>();
//   args->Add(GUtility.NamedValue("TaskId", 42));
//   if (auto found = args->Item("taskid")) Use(found->Value());
//   for (const auto& nmv : *args) Send(nmv->Name(), nmv->Value());
//
// An item's key is its Name when it was added; renaming it later does not
// move it. Items are shared, not copied. Item answers nothing for a missing
// name or position; Add raises 457 for a name that is there and Delete raises
// the collection's errors (5 for a missing name, 9 for a missing position).
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cnamed_value.hpp"

namespace toolbase {

class CNamedValues : public runtime::Object {
public:
  using Items = runtime::KeyedCollection<std::shared_ptr<CNamedValue>>;

  // Nothing raises 91.
  void Add(const std::shared_ptr<CNamedValue>& nmv);
  // v is a name (text) or a 1-based position (number).
  void Delete(const runtime::Variant& v);
  void Clear() { items_.Clear(); }
  int32_t Count() const { return items_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  std::shared_ptr<CNamedValue> Item(const runtime::Variant& v) const;

  // The items in the order they were added.
  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }

private:
  Items items_;
};

}  // namespace toolbase
