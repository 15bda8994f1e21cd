// The base of every object a Variant can hold, with the dispatch interface
// for calls by name: Invoke(member, args). Member names compare without
// regard to case; by-reference arguments are the elements of `args`, which
// the member may change.
//
// "Nothing" is an empty std::shared_ptr. Deref and CallByName raise 91
// ("Object variable or With block variable not set") for it instead of
// dereferencing null.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"

namespace runtime {

class Object {
public:
  virtual ~Object() = default;

  // Calls the member named `member`. The default supports none and raises 438
  // ("Object doesn't support this property or method").
  virtual Variant Invoke(std::string_view member, std::vector<Variant>& args);

protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

// True when two member names are the same name.
constexpr bool SameName(std::string_view a, std::string_view b) noexcept { return EqualsIgnoreCase(a, b); }

// The object behind `ptr`; raises 91 with `source` when it is Nothing.
template <class T>
T& Deref(const std::shared_ptr<T>& ptr, std::string_view source = {}) {
  if (!ptr) RaisePlatformError(errObjectNotSet, std::string(source));
  return *ptr;
}

// Invoke through a pointer that may be Nothing (91).
Variant CallByName(const std::shared_ptr<Object>& object, std::string_view member, std::vector<Variant>& args);
Variant CallByName(const std::shared_ptr<Object>& object, std::string_view member,
                   std::vector<Variant>&& args = {});

}  // namespace runtime
