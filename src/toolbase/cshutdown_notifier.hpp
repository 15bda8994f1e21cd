// Tells the client program that the application should end: the regional
// settings watch calls Notify when the user refuses to restore a short date
// format the product cannot work with, and the client's HandleShutdown
// handler ends the program. The utility object hands out one per thread.
//
//   GUtility.ShutdownNotifier()->OnHandleShutdown([](const std::string& sMsg) { QuitApplication(); });
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/object.hpp"

namespace toolbase {

class CShutdownNotifier : public runtime::Object {
public:
  using ShutdownHandler = std::function<void(const std::string& sMsg)>;
  using HandlerId = uint64_t;

  HandlerId OnHandleShutdown(ShutdownHandler handler) {
    handlers_.emplace_back(++lastHandlerId_, std::move(handler));
    return lastHandlerId_;
  }
  void RemoveHandler(HandlerId id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
  }

  // Raises HandleShutdown(sMsg) to every handler, in the order they were
  // added, before it returns.
  void Notify(std::string_view sMsg = {}) {
    const std::string message(sMsg);
    // A copy: a handler may add or remove handlers.
    const auto handlers = handlers_;
    for (const auto& [id, handler] : handlers) handler(message);
  }

private:
  HandlerId lastHandlerId_ = 0;
  std::vector<std::pair<HandlerId, ShutdownHandler>> handlers_;
};

}  // namespace toolbase
