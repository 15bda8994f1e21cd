/*
 * Maps a client and a handle string to a shared object. Each client has its own map and counter,
 * created at its first hand-out and erased together, so a lookup cannot reach another client's
 * objects.
 */
#include "runtime/ipc_handles.hpp"

#include <utility>

namespace runtime::ipc {

std::string HandleTable::HandOut(ClientId client, std::string_view className, std::shared_ptr<Object> object) {
  ClientHandles& handles = clients_[client];
  // The counter rises before use and Release leaves it alone, so a released "CTask#3" is not
  // issued again while the client's entry stands.
  std::string handle = std::string(className) + "#" + std::to_string(++handles.next);
  handles.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<Object> HandleTable::Find(ClientId client, const std::string& handle) const {
  const auto handles = clients_.find(client);
  if (handles == clients_.end()) return nullptr;
  const auto found = handles->second.objects.find(handle);
  return found == handles->second.objects.end() ? nullptr : found->second;
}

bool HandleTable::Release(ClientId client, const std::string& handle) {
  const auto handles = clients_.find(client);
  return handles != clients_.end() && handles->second.objects.erase(handle) > 0;
}

void HandleTable::ClientGone(ClientId client) { clients_.erase(client); }

size_t HandleTable::Count() const {
  size_t count = 0;
  for (const auto& [client, handles] : clients_) count += handles.objects.size();
  return count;
}

}  // namespace runtime::ipc
