/*
 * Keeps shutdown handlers in a vector under ids counted up from 1, and calls them from a copy of
 * it.
 */
#include "toolbase/cshutdown_notifier.hpp"

#include <algorithm>

namespace toolbase {

CShutdownNotifier::HandlerId CShutdownNotifier::OnHandleShutdown(HandleShutdownHandler handler) {
  handlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

void CShutdownNotifier::RemoveHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

// A handler removed during a round is still called in that round, and one added waits for the
// next.
void CShutdownNotifier::Notify(std::string_view sMsg) {
  // A copy: a handler that ends the application may remove handlers.
  const auto handlers = handlers_;
  const std::string message(sMsg);
  for (const auto& [id, handler] : handlers) handler(message);
}

namespace MUtility {

const std::shared_ptr<CShutdownNotifier>& ShutdownNotifier() {
  thread_local const auto notifier = std::make_shared<CShutdownNotifier>();
  return notifier;
}

}  // namespace MUtility
}  // namespace toolbase
