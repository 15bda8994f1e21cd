// An object of a server program reached by name through runtime::ipc, as the
// platform's automation dispatch reached an object of an out-of-process
// server: RemoteObject is a local Object whose Invoke sends the call, and
// ToJson/FromJson carry the argument and result values on the wire.
//
//   auto writer = std::make_shared<runtime::ipc::RemoteObject>(client, "CMsgLogger.2");
//   runtime::CallByName(writer, "WriteToLog", {std::string("text"), false});
//
// Values on the wire, one form for every server:
//   Empty                  null
//   Boolean, Long, Double  true/false, whole numbers, numbers
//   String                 strings
//   Integer, Byte, Single  {"$type": "Integer" | "Byte" | "Single", "value": n}
//   Currency               {"$type": "Currency", "value": value × 10000, whole}
//   Date                   {"$type": "Date", "value": days since 30 Dec 1899}
//   Null                   {"$type": "Null"}
//   an object              {"$ref": "<handle>"}, Nothing {"$ref": null}
//   an array               {"array": {"lbound": [l1(, l2)], "ubound": [u1(, u2)],
//                                     "items": [...]}}, first index fastest
// Integer and the like carry their type, as a server's member may tell an
// Integer from a Long (a macro receives its arguments with their types).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ipc.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace runtime::ipc {

// How objects cross: the sender names an object by a handle, the receiver
// turns a handle back into an object. Either may raise (13 for an object
// that cannot be handed out; the server's own error for a handle it does not
// know).
struct ObjectRefs {
  std::function<std::string(const std::shared_ptr<Object>& object)> handleOf;
  std::function<std::shared_ptr<Object>(const std::string& handle)> objectOf;
};

// Without `refs` a RemoteObject travels as its name and an object reference
// received raises 13. A value without a wire form, or a malformed one,
// raises 13.
Json ToJson(const Variant& value, const ObjectRefs* refs = nullptr);
Variant FromJson(const Json& value, const ObjectRefs* refs = nullptr);

class RemoteObject : public Object {
public:
  // With `releaseWhenDone`, the object is a handle the server handed out to
  // this client: its destruction posts "Release" on it, so the server drops
  // the object it held for the client.
  RemoteObject(std::shared_ptr<Client> client, std::string name, bool releaseWhenDone = false);
  ~RemoteObject() override;
  RemoteObject(const RemoteObject&) = delete;
  RemoteObject& operator=(const RemoteObject&) = delete;

  // Calls `member` on the server's object of this name; the server's error
  // reaches the caller as the same ComError. Objects in the arguments travel
  // as references (RemoteObjects of the same server only); object references
  // in the result become RemoteObjects that release their handles.
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;

  // Calls `member` without waiting for its result (Client::Post); a value
  // that cannot travel raises 13 before anything is sent.
  void Post(std::string_view member, const std::vector<Variant>& args);

  const std::string& Name() const noexcept { return name_; }
  const std::shared_ptr<Client>& Connection() const noexcept { return client_; }

  // The references a call on `client` sends and receives, as Invoke uses them.
  static ObjectRefs RefsOf(const std::shared_ptr<Client>& client);

private:
  std::shared_ptr<Client> client_;
  std::string name_;
  bool releaseWhenDone_ = false;
};

}  // namespace runtime::ipc
