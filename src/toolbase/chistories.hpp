// Several navigation histories kept by name: a keyed collection whose keys
// (each history's Name when it was added) ignore letter case, in the order
// added.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "toolbase/chistory.hpp"

namespace toolbase {

class CHistories : public runtime::Object {
public:
  using Histories = runtime::KeyedCollection<std::shared_ptr<CHistory>>;

  // Under hry's Name; a name that is there already raises 457, Nothing 91.
  void Add(const std::shared_ptr<CHistory>& hry);
  // By name (error 5 when absent) or by 1-based position (error 9); another
  // kind of value raises 13.
  void Delete(const runtime::Variant& v);
  void Clear() { histories_.Clear(); }
  int32_t Count() const { return histories_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  // By name or 1-based position; nothing when absent.
  std::shared_ptr<CHistory> Item(const runtime::Variant& v) const;

  Histories::const_iterator begin() const { return histories_.begin(); }
  Histories::const_iterator end() const { return histories_.end(); }

private:
  Histories histories_;
};

}  // namespace toolbase
