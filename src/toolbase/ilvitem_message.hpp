// A command a client offers on its list view's rows or on the whole
// collection: its name, the key that triggers it and the handler. Clients
// implement it; the members here answer empty text, 0 or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/variant.hpp"
#include "toolbase/cmodified_key_code.hpp"

namespace toolbase {

enum ELVItemMessageType : int32_t {
  lvimObjectMessage = 0,      // acts on rows
  lvimCollectionMessage = 1,  // acts on the collection
};

class ILVItemMessage {
public:
  virtual ~ILVItemMessage() = default;

  virtual std::string Name() { return {}; }
  // Handed back to HandleMessage.
  virtual std::string Tag() { return {}; }
  virtual std::shared_ptr<CModifiedKeyCode> ShortcutKey() { return nullptr; }
  virtual ELVItemMessageType Kind() { return lvimObjectMessage; }
  virtual void HandleMessage(runtime::Variant& /*vObject*/, runtime::Variant& /*vTag*/) {}
};

}  // namespace toolbase
