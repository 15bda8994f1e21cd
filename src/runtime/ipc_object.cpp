/*
 * Converts variants to JSON and back, and lets a local object forward its calls over a client
 * connection. ToJson and FromJson recurse through arrays under one depth limit and use the
 * optional ObjectRefs callbacks where an object turns up. Invoke builds those callbacks for its
 * connection, encodes the arguments, makes the call and decodes the result; Post does only the
 * encoding half. An object reference in a result becomes a new RemoteObject that posts "Release"
 * when destroyed.
 */
#include "runtime/ipc_object.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "runtime/com_error.hpp"

namespace runtime::ipc {

namespace {

constexpr const char* kSource = "runtime.ipc.RemoteObject";
// The outermost value has depth 0 and each array adds one for its items. Items inside sixteen
// nested arrays pass; an item inside a seventeenth raises, which bounds the recursion in both
// directions.
constexpr int kMaxNesting = 16;  // arrays inside arrays

[[noreturn]] void RaiseNoValue(const std::string& what) {
  RaisePlatformError(errTypeMismatch, kSource, what);
}

Json Typed(std::string_view type, Json value) { return Json{{"$type", type}, {"value", std::move(value)}}; }

Json ArrayToJson(const VariantArray& array, const ObjectRefs* refs, int depth);

Json ToJsonAt(const Variant& value, const ObjectRefs* refs, int depth) {
  if (depth > kMaxNesting) RaiseNoValue("Arrays nested too deep to pass to another process");
  switch (VarType(value)) {
    case vbEmpty: return nullptr;
    case vbNull: return Json{{"$type", "Null"}};
    case vbBoolean: return CBool(value);
    case vbLong: return CLng(value);
    case vbDouble: return CDbl(value);
    case vbString: return CStr(value);
    case vbInteger: return Typed("Integer", CInt(value));
    case vbByte: return Typed("Byte", CByte(value));
    case vbSingle: return Typed("Single", CSng(value));
    // Sent as the scaled whole number, so no fraction is rounded on the way: 1.5 travels as 15000.
    case vbCurrency: return Typed("Currency", CCur(value).Scaled);
    case vbDate: return Typed("Date", CDate(value).Serial());
    case vbObject: {
      const std::shared_ptr<Object>& object = value.AsObject();
      if (!object) return Json{{"$ref", nullptr}};
      // The callback comes before the RemoteObject case, so it can refuse an object that belongs
      // to another connection. The bare name is used only when there is no callback.
      if (refs != nullptr && refs->handleOf) return Json{{"$ref", refs->handleOf(object)}};
      if (const auto* remote = dynamic_cast<const RemoteObject*>(object.get())) return Json{{"$ref", remote->Name()}};
      RaiseNoValue("An object of this process cannot be passed to another process");
    }
    default:
      // Only arrays of Variant have a wire form; an array of another element type falls through to
      // the error.
      if (value.Type() == vbArray + vbVariant) return ArrayToJson(value.AsArray(), refs, depth + 1);
      RaiseNoValue("A value of type " + std::string(TypeName(value)) + " cannot be passed to another process");
  }
}

// The caller has already counted this array in depth, so the items take it unchanged.
Json ArrayToJson(const VariantArray& array, const ObjectRefs* refs, int depth) {
  Json lbound = Json::array();
  Json ubound = Json::array();
  Json items = Json::array();
  if (array.Dimensions() == 1) {
    lbound.push_back(array.LBound(1));
    ubound.push_back(array.UBound(1));
    for (const Variant& item : array.Items()) items.push_back(ToJsonAt(item, refs, depth));
  } else {
    for (int32_t d = 1; d <= array.Dimensions(); ++d) {
      lbound.push_back(array.LBound(d));
      ubound.push_back(array.UBound(d));
    }
    // The first index varies fastest on the wire, as in the platform's arrays.
    for (int64_t column = array.LBound(2); column <= array.UBound(2); ++column) {
      // Bounds 0 to 1 and 0 to 2 give the items (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). The
      // 64-bit counters let the loops end even when an upper bound is the largest 32-bit value.
      for (int64_t row = array.LBound(1); row <= array.UBound(1); ++row) {
        items.push_back(ToJsonAt(array.At(static_cast<int32_t>(row), static_cast<int32_t>(column)), refs, depth));
      }
    }
  }
  return Json{{"array", Json{{"lbound", std::move(lbound)}, {"ubound", std::move(ubound)}, {"items", std::move(items)}}}};
}

// Whole numbers in the 32-bit range become Long and larger ones Double: 2147483647 is a Long,
// 2147483648 a Double. A JSON float stays a Double even when it is whole. The unsigned test must
// come first, because is_number_integer is also true for unsigned values and a large one would
// turn negative when read as int64_t.
Variant NumberFromJson(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return Variant(static_cast<int32_t>(number));
    }
    return Variant(static_cast<double>(number));
  }
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      return Variant(static_cast<int32_t>(number));
    }
    return Variant(static_cast<double>(number));
  }
  return Variant(value.get<double>());
}

// The result refers into the given object, so it is valid only as long as that object is.
const Json& Field(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) RaiseNoValue(std::string("A value received from another process lacks \"") + name + "\"");
  return *found;
}

Variant FromJsonAt(const Json& value, const ObjectRefs* refs, int depth);

Variant TypedFromJson(const Json& value) {
  const Json& type = Field(value, "$type");
  // Null is settled before "value" is looked up, since it carries none.
  if (type == "Null") return Variant::Null();
  const Json& number = Field(value, "value");
  if (!number.is_number()) RaiseNoValue("A typed value received from another process is no number");
  // The receiving side converts as the platform does: out of range is 6.
  const Variant held = NumberFromJson(number);
  if (type == "Integer") return Variant(CInt(held));
  if (type == "Byte") return Variant(CByte(held));
  if (type == "Single") return Variant(CSng(held));
  if (type == "Date") {
    // The range is tested on the raw serial before a Date is built from it.
    const double serial = number.get<double>();
    if (!IsDateInRange(serial)) RaisePlatformError(errOverflow, kSource);
    return Variant(Date(serial));
  }
  if (type == "Currency") {
    if (!number.is_number_integer()) RaiseNoValue("A Currency value received from another process is not whole");
    return Variant(Currency{number.get<int64_t>()});
  }
  RaiseNoValue("A value of an unknown type was received from another process");
}

Variant ArrayFromJson(const Json& array, const ObjectRefs* refs, int depth) {
  if (!array.is_object()) RaiseNoValue("An array received from another process is malformed");
  const Json& lbound = Field(array, "lbound");
  const Json& ubound = Field(array, "ubound");
  const Json& items = Field(array, "items");
  // The bounds come in pairs, for one or two dimensions; the indexing below relies on this.
  if (!lbound.is_array() || !ubound.is_array() || !items.is_array() || lbound.size() != ubound.size() ||
      lbound.empty() || lbound.size() > 2) {
    RaiseNoValue("An array received from another process is malformed");
  }
  int64_t count = 1;
  std::vector<int32_t> lower;
  std::vector<int32_t> upper;
  for (size_t d = 0; d < lbound.size(); ++d) {
    if (!lbound[d].is_number_integer() || !ubound[d].is_number_integer()) {
      RaiseNoValue("An array received from another process has bounds that are no whole numbers");
    }
    lower.push_back(CLng(NumberFromJson(lbound[d])));
    upper.push_back(CLng(NumberFromJson(ubound[d])));
    // Widening to 64 bits keeps the subtraction from overflowing. An upper bound below the lower
    // one counts as no elements, so 0 to -1 matches an empty item list.
    count *= std::max<int64_t>(0, int64_t{upper.back()} - lower.back() + 1);
    // Stopping as soon as the product passes the item count keeps it from overflowing. The lists
    // of bounds may then be incomplete, but the comparison after the loop raises before they are
    // used.
    if (count > static_cast<int64_t>(items.size())) break;
  }
  if (count != static_cast<int64_t>(items.size())) {
    RaiseNoValue("An array received from another process holds a different number of items than its bounds");
  }
  if (lower.size() == 1) {
    VariantArray out(lower[0], upper[0]);
    for (size_t i = 0; i < items.size(); ++i) out.At(lower[0] + static_cast<int32_t>(i)) = FromJsonAt(items[i], refs, depth);
    return Variant(std::move(out));
  }
  VariantArray out(lower[0], upper[0], lower[1], upper[1]);
  // Undoes the column-by-column order of ArrayToJson. With bounds 1 to 2 and 1 to 3, rows is 2,
  // and item 3 lands at row 1 + 3 % 2 = 2, column 1 + 3 / 2 = 2. An empty array never enters the
  // loop, so there is no division by zero rows.
  const int64_t rows = int64_t{upper[0]} - lower[0] + 1;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto row = static_cast<int32_t>(lower[0] + static_cast<int64_t>(i) % rows);
    const auto column = static_cast<int32_t>(lower[1] + static_cast<int64_t>(i) / rows);
    out.At(row, column) = FromJsonAt(items[i], refs, depth);
  }
  return Variant(std::move(out));
}

Variant FromJsonAt(const Json& value, const ObjectRefs* refs, int depth) {
  if (depth > kMaxNesting) RaiseNoValue("Arrays nested too deep were received from another process");
  if (value.is_null()) return Variant();
  if (value.is_boolean()) return Variant(value.get<bool>());
  if (value.is_string()) return Variant(value.get<std::string>());
  if (value.is_number()) return NumberFromJson(value);
  // A reference must be the object's only key; with others beside it, the value is no reference
  // and is tried as the forms below.
  if (value.is_object() && value.size() == 1 && value.contains("$ref")) {
    const Json& handle = value["$ref"];
    if (handle.is_null()) return Variant::Nothing();
    if (!handle.is_string() || refs == nullptr || !refs->objectOf) {
      RaiseNoValue("An object reference received from another process cannot be used here");
    }
    return Variant(refs->objectOf(handle.get<std::string>()));
  }
  if (value.is_object() && value.contains("$type")) return TypedFromJson(value);
  if (value.is_object() && value.size() == 1 && value.contains("array")) {
    return ArrayFromJson(value["array"], refs, depth + 1);
  }
  RaiseNoValue("A list or record received from another process is no value");
}

}  // namespace

Json ToJson(const Variant& value, const ObjectRefs* refs) { return ToJsonAt(value, refs, 0); }

Variant FromJson(const Json& value, const ObjectRefs* refs) { return FromJsonAt(value, refs, 0); }

RemoteObject::RemoteObject(std::shared_ptr<Client> client, std::string name, bool releaseWhenDone)
    : client_(std::move(client)), name_(std::move(name)), releaseWhenDone_(releaseWhenDone) {}

// Post is used because nothing needs the outcome. Every exception is swallowed, as one leaving a
// destructor would end the program.
RemoteObject::~RemoteObject() {
  if (!releaseWhenDone_ || !client_) return;
  try {
    client_->Post(name_, "Release", Json::array());
  } catch (...) {
    // A server that has gone holds no handles any more.
  }
}

// Both callbacks hold their own copy of the shared pointer, so the connection lives at least as
// long as they do.
ObjectRefs RemoteObject::RefsOf(const std::shared_ptr<Client>& client) {
  ObjectRefs refs;
  refs.handleOf = [client](const std::shared_ptr<Object>& object) -> std::string {
    const auto* remote = dynamic_cast<const RemoteObject*>(object.get());
    // A handle has meaning only for the client it was given to, so the connections are compared by
    // identity: a second Client to the same service does not match.
    if (remote == nullptr || remote->Connection() != client) {
      RaisePlatformError(errTypeMismatch, kSource, "Only an object of the same server can be passed to it");
    }
    return remote->Name();
  };
  refs.objectOf = [client](const std::string& handle) -> std::shared_ptr<Object> {
    // Each reference received gets its own releasing object. This needs a fresh handle for every
    // hand-out, as HandleTable::HandOut gives; two objects sharing one handle would both release
    // it.
    return std::make_shared<RemoteObject>(client, handle, true);
  };
  return refs;
}

namespace {

Json WireArgs(const std::vector<Variant>& args, const ObjectRefs& refs) {
  Json wireArgs = Json::array();
  for (const Variant& arg : args) wireArgs.push_back(ToJson(arg, &refs));
  return wireArgs;
}

}  // namespace

// The arguments go out as copies and are not written back, so changes the server makes to them do
// not reach the caller. The same refs serve both directions: handleOf for the arguments, objectOf
// for the result.
Variant RemoteObject::Invoke(std::string_view member, std::vector<Variant>& args) {
  const ObjectRefs refs = RefsOf(client_);
  return FromJson(client_->Call(name_, member, WireArgs(args, refs)), &refs);
}

void RemoteObject::Post(std::string_view member, const std::vector<Variant>& args) {
  const ObjectRefs refs = RefsOf(client_);
  client_->Post(name_, member, WireArgs(args, refs));
}

}  // namespace runtime::ipc
