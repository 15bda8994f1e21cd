// The arguments of a call by name that a server received, converted as the
// platform's dispatch converts them for the member's parameter types, and a
// property's get-or-let. Shared by every server program's dispatch.
//
//   runtime::ipc::Arguments a(args, refs, "webfetchwork", member);
//   a.Expect(2, 3);                       // 450 otherwise
//   auto connection = a.Object<CConnection>(0);   // Nothing, or 13 for another type
//   int32_t n = a.Long(1);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/com_error.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/variant.hpp"

namespace runtime::ipc {

class Arguments {
public:
  // Raises 450 when `args` is no array. Errors name "<source>.<member>".
  Arguments(const Json& args, const ObjectRefs& refs, std::string_view source, std::string_view member);

  size_t Count() const { return values_.size(); }
  // 450 unless least <= Count() <= most.
  void Expect(size_t least, size_t most) const;
  bool Given(size_t index) const { return index < values_.size() && !values_[index].IsEmpty(); }
  const Variant& At(size_t index) const { return values_.at(index); }
  std::vector<Variant>& All() { return values_; }

  std::string Text(size_t index) const { return CStr(At(index)); }
  int32_t Long(size_t index) const { return CLng(At(index)); }
  int16_t Integer(size_t index) const { return CInt(At(index)); }
  bool Boolean(size_t index) const { return CBool(At(index)); }
  double Double(size_t index) const { return CDbl(At(index)); }
  // An array, else 13.
  const VariantArray& Array(size_t index) const;
  // An object of type T, or Nothing when not given; anything else raises 13.
  template <class T>
  std::shared_ptr<T> Object(size_t index) const {
    if (!Given(index)) return nullptr;
    const Variant& value = values_[index];
    if (VarType(value) != vbObject) RaiseTypeMismatch();
    auto typed = std::dynamic_pointer_cast<T>(value.AsObject());
    if (!typed && value.AsObject()) RaiseTypeMismatch();
    return typed;
  }

  [[noreturn]] void RaiseTypeMismatch() const;

private:
  std::string where_;
  std::vector<Variant> values_;
};

// A property: read with no argument, set with one (`let` gets the arguments).
template <class Get, class Let>
Json Property(Arguments& args, Get get, Let let) {
  args.Expect(0, 1);
  if (args.Count() == 0) return get();
  let(args);
  return nullptr;
}

}  // namespace runtime::ipc
