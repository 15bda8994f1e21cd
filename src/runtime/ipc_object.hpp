// An object of a server program reached by name through runtime::ipc, as the
// platform's automation dispatch reached an object of an out-of-process
// server: RemoteObject is a local Object whose Invoke sends the call, and
// ToJson/FromJson carry the argument and result values on the wire.
//
//   auto writer = std::make_shared<runtime::ipc::RemoteObject>(client, "CMsgLogger.2");
//   runtime::CallByName(writer, "WriteToLog", {std::string("text"), false});
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ipc.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace runtime::ipc {

// Empty travels as null, Booleans as true/false, Byte, Integer and Long as
// whole numbers, Single and Double as numbers, text as strings. Other values
// (Null, Currency, Date, objects, arrays) cannot travel and raise 13.
Json ToJson(const Variant& value);

// null gives Empty, a whole number within 32 bits a Long, any other number a
// Double. JSON arrays and objects raise 13.
Variant FromJson(const Json& value);

class RemoteObject : public Object {
public:
  RemoteObject(std::shared_ptr<Client> client, std::string name);

  // Calls `member` on the server's object of this name; the server's error
  // reaches the caller as the same ComError.
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;

  // Calls `member` without waiting for its result (Client::Post); a value
  // that cannot travel raises 13 before anything is sent.
  void Post(std::string_view member, const std::vector<Variant>& args);

  const std::string& Name() const noexcept { return name_; }
  const std::shared_ptr<Client>& Connection() const noexcept { return client_; }

private:
  std::shared_ptr<Client> client_;
  std::string name_;
};

}  // namespace runtime::ipc
