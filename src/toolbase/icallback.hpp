// A named callback that a client program hands to its own code; the library
// neither implements nor calls it. The members here do nothing.
#pragma once

#include <string>

#include "runtime/variant.hpp"

namespace toolbase {

class ICallback {
public:
  virtual ~ICallback() = default;

  virtual std::string Name() { return {}; }
  // v may be changed by the callback.
  virtual void Execute(runtime::Variant& /*v*/) {}
};

}  // namespace toolbase
