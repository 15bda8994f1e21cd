/*
 * Calls members by name: CallByName stops an empty pointer through Deref, then leaves the name to
 * the object's Invoke, whose base version raises.
 */
#include "runtime/object.hpp"

namespace runtime {

Variant Object::Invoke(std::string_view member, std::vector<Variant>& /*args*/) {
  RaisePlatformError(errMemberNotSupported, std::string(member));
}

Variant CallByName(const std::shared_ptr<Object>& object, std::string_view member, std::vector<Variant>& args) {
  return Deref(object, member).Invoke(member, args);
}

// `args` has a name and so is an lvalue here: the call picks the overload above, not this one
// again. Changes to by-reference arguments are lost with the temporary.
Variant CallByName(const std::shared_ptr<Object>& object, std::string_view member, std::vector<Variant>&& args) {
  return CallByName(object, member, args);
}

}  // namespace runtime
