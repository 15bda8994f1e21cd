// Told when the data-server connection goes down: SocketError(true) when a
// connect failed, SocketError(false) after the connection was closed.
#pragma once

#include "runtime/object.hpp"

namespace markupworks {

class ISocketError : public runtime::Object {
public:
  virtual void SocketError(bool fShutDown) { (void)fShutDown; }
};

}  // namespace markupworks
