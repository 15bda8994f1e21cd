// The sink of the connection's event mode: every answer that arrives is
// handed to ProcessEvent, in the order the answers arrived.
#pragma once

#include <string>

#include "runtime/object.hpp"

namespace markupworks {

class IProcessEvent : public runtime::Object {
public:
  virtual void ProcessEvent(const std::string& sEvent) { (void)sEvent; }
};

}  // namespace markupworks
