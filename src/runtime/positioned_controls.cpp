/*
 * Keeps a label's mouse handlers in one list, tagged by event kind, and calls those that match.
 */
#include "runtime/positioned_controls.hpp"

namespace runtime::ui {

Label::HandlerId Label::AddHandler(int kind, MouseHandler handler) {
  handlers_.push_back({++lastHandlerId_, {kind, std::move(handler)}});
  return lastHandlerId_;
}

void Label::RemoveHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void Label::Raise(int kind, int16_t button, int16_t shift, float x, float y) {
  // A copy, so handlers may add or remove handlers; one removed meanwhile still gets this event.
  const auto calling = handlers_;
  for (const auto& [id, entry] : calling) {
    if (entry.first == kind) entry.second(button, shift, x, y);
  }
}

}  // namespace runtime::ui
