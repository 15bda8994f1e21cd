// Implemented by objects that want tagged events pushed to them (the fetch
// engine's core receives the outside output server's tab-separated error
// texts this way). The library itself never calls it; SendEvent here does
// nothing.
#pragma once

#include "runtime/variant.hpp"

namespace toolbase {

class IEventNotifier {
public:
  virtual ~IEventNotifier() = default;

  // vTag may be changed by the receiver.
  virtual void SendEvent(runtime::Variant& /*vTag*/) {}
};

}  // namespace toolbase
