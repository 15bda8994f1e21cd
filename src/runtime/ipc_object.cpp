#include "runtime/ipc_object.hpp"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "runtime/com_error.hpp"

namespace runtime::ipc {

namespace {

constexpr const char* kSource = "runtime.ipc.RemoteObject";

}  // namespace

Json ToJson(const Variant& value) {
  switch (VarType(value)) {
    case vbEmpty: return nullptr;
    case vbBoolean: return CBool(value);
    case vbByte:
    case vbInteger:
    case vbLong: return CLng(value);
    case vbSingle:
    case vbDouble: return CDbl(value);
    case vbString: return CStr(value);
    default:
      RaisePlatformError(errTypeMismatch, kSource,
                         "A value of type " + std::string(TypeName(value)) + " cannot be passed to another process");
  }
}

Variant FromJson(const Json& value) {
  if (value.is_null()) return Variant();
  if (value.is_boolean()) return Variant(value.get<bool>());
  if (value.is_string()) return Variant(value.get<std::string>());
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto number = value.get<uint64_t>();
      if (number <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return Variant(static_cast<int32_t>(number));
      }
      return Variant(static_cast<double>(number));
    }
    const auto number = value.get<int64_t>();
    if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
      return Variant(static_cast<int32_t>(number));
    }
    return Variant(static_cast<double>(number));
  }
  if (value.is_number()) return Variant(value.get<double>());
  RaisePlatformError(errTypeMismatch, kSource, "A list or record received from another process is no value");
}

RemoteObject::RemoteObject(std::shared_ptr<Client> client, std::string name)
    : client_(std::move(client)), name_(std::move(name)) {}

namespace {

Json WireArgs(const std::vector<Variant>& args) {
  Json wireArgs = Json::array();
  for (const Variant& arg : args) wireArgs.push_back(ToJson(arg));
  return wireArgs;
}

}  // namespace

Variant RemoteObject::Invoke(std::string_view member, std::vector<Variant>& args) {
  return FromJson(client_->Call(name_, member, WireArgs(args)));
}

void RemoteObject::Post(std::string_view member, const std::vector<Variant>& args) {
  client_->Post(name_, member, WireArgs(args));
}

}  // namespace runtime::ipc
