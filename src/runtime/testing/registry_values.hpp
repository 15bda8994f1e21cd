// Writing and removing registry values in a test's private store.
#pragma once

#include <string_view>

#include "runtime/registry.hpp"

namespace runtime::testing {

inline void SetValue(std::string_view key, std::string_view name, std::string_view data) {
  auto store = runtime::RegistryStore::Current();
  store->SetValue(store->CreateKey(key), name, data);
}

inline void RemoveValue(std::string_view key, std::string_view name) {
  auto store = runtime::RegistryStore::Current();
  if (const auto opened = store->OpenKey(key)) store->RemoveValue(*opened, name);
}

}  // namespace runtime::testing
