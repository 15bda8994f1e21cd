// The shutdown notice of a client thread: whoever decides that the
// application cannot go on (the regional-settings watch of CLocaleInfo, when
// the user refuses to restore the short date format) calls Notify, and the
// client program's HandleShutdown handler ends the application.
//
//   auto id = toolbase::MUtility::ShutdownNotifier()->OnHandleShutdown(
//       [](const std::string& sMsg) { QuitApplication(sMsg); });
//
// Each thread has one shared notifier (GUtility.ShutdownNotifier), made on
// first use and kept while the thread lives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/object.hpp"

namespace toolbase {

class CShutdownNotifier : public runtime::Object {
public:
  using HandleShutdownHandler = std::function<void(const std::string& sMsg)>;
  using HandlerId = uint64_t;

  // Event HandleShutdown(sMsg); handlers are called in the order they were
  // added.
  HandlerId OnHandleShutdown(HandleShutdownHandler handler);
  void RemoveHandler(HandlerId id);

  // Raises HandleShutdown(sMsg) to every handler, synchronously, then returns.
  void Notify(std::string_view sMsg = {});

private:
  std::vector<std::pair<HandlerId, HandleShutdownHandler>> handlers_;
  HandlerId lastHandlerId_ = 0;
};

namespace MUtility {

// The calling thread's notifier, made on the first call.
const std::shared_ptr<CShutdownNotifier>& ShutdownNotifier();

}  // namespace MUtility
}  // namespace toolbase
