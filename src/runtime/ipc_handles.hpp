// The objects a server program handed out to its clients, each under a
// handle private to one client ("<Class>#<n>", n counting that client's
// hand-outs), as the platform kept a reference per client: a client names
// only its own handles, "Release" drops one, and a client's handles go when
// it disconnects.
//
//   const std::string handle = handles.HandOut(client, "CTask", task);   // "CTask#3"
//   auto object = handles.Find(client, handle);                           // nullptr when not this client's
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/ipc.hpp"
#include "runtime/object.hpp"

namespace runtime::ipc {

class HandleTable {
public:
  // A new handle of `client` for `object`; each hand-out is a new handle.
  std::string HandOut(ClientId client, std::string_view className, std::shared_ptr<Object> object);
  // The client's object of this handle; empty when it has no such handle.
  std::shared_ptr<Object> Find(ClientId client, const std::string& handle) const;
  // False when the client had no such handle.
  bool Release(ClientId client, const std::string& handle);
  void ClientGone(ClientId client);
  size_t Count() const;

private:
  struct ClientHandles {
    std::map<std::string, std::shared_ptr<Object>> objects;
    uint64_t next = 0;
  };
  std::map<ClientId, ClientHandles> clients_;
};

}  // namespace runtime::ipc
