#include "toolbase/cmouse_pointer_stack.hpp"

#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {

CMousePointerStack::CMousePointerStack() { Apply(); }

void CMousePointerStack::Push(int32_t iMousePointer, Picture picMouseIcon) {
  entries_.push_back({iMousePointer, std::move(picMouseIcon)});
  Apply();
}

void CMousePointerStack::Update(int32_t iMousePointer, Picture picMouseIcon) {
  if (entries_.empty()) return;
  entries_.back() = {iMousePointer, std::move(picMouseIcon)};
  Apply();
}

void CMousePointerStack::Pop() {
  if (entries_.empty()) return;
  entries_.pop_back();
  Apply();
}

void CMousePointerStack::Reset() {
  entries_.clear();
  Apply();
}

void CMousePointerStack::Apply() const noexcept {
  const Entry top = entries_.empty() ? Entry{} : entries_.back();
  auto& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  // The stack never raises: a kind the screen refuses leaves its pointer as
  // it was, and the icon is set all the same.
  try {
    screen.MousePointer(top.MousePointer);
  } catch (const runtime::ComError&) {
  }
  screen.MouseIcon(top.MouseIcon);
}

}  // namespace toolbase
