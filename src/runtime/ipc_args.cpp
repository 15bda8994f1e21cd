/*
 * Converts a call's JSON arguments to Variants once, on construction; the later checks read those
 * and raise errors naming the same member.
 */
#include "runtime/ipc_args.hpp"

namespace runtime::ipc {

Arguments::Arguments(const Json& args, const ObjectRefs& refs, std::string_view source, std::string_view member)
    : where_(std::string(source) + "." + std::string(member)) {
  // Iterating would otherwise take null as no arguments and an object's values as positional ones.
  if (!args.is_array()) RaisePlatformError(errWrongArgumentCount, where_);
  for (const Json& arg : args) values_.push_back(FromJson(arg, &refs));
}

void Arguments::Expect(size_t least, size_t most) const {
  if (values_.size() < least || values_.size() > most) RaisePlatformError(errWrongArgumentCount, where_);
}

const VariantArray& Arguments::Array(size_t index) const {
  // vbArray is a flag beside the element type, hence the mask; an index past the end throws
  // std::out_of_range from At instead.
  if ((VarType(At(index)) & vbArray) == 0) RaiseTypeMismatch();
  return At(index).AsArray();
}

void Arguments::RaiseTypeMismatch() const { RaisePlatformError(errTypeMismatch, where_); }

}  // namespace runtime::ipc
