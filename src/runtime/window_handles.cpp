/*
 * Keeps a table of windows by handle and gives each thread its own current table. Queries and
 * changes look a window up through Find, so a handle that is not in the table ends in 0, false or
 * an empty result, not in an error. Nothing here takes a window out, so a handle stays valid for
 * the table's life.
 */
#include "runtime/window_handles.hpp"

namespace runtime::ui {

namespace {

thread_local std::unique_ptr<WindowHandles> tCurrent;

}  // namespace

WindowHandle InMemoryWindowHandles::CreateWindow(uint32_t style, WindowHandle parent) {
  lastHandle_ += 4;  // the platform's handles are multiples of 4
  Window window;
  window.Style = style;
  // An unknown parent gives a top-level window, not a failure, so a stored parent is 0 or a handle
  // in the table.
  window.Parent = IsWindow(parent) ? parent : 0;
  windows_.emplace(lastHandle_, window);
  return lastHandle_;
}

WindowHandle InMemoryWindowHandles::CreateComboBox(bool editable, WindowHandle parent) {
  const WindowHandle combo = CreateWindow(WS_CHILD, parent);
  ComboBoxParts parts;
  if (editable) parts.Edit = CreateWindow(WS_CHILD, combo);
  parts.List = CreateWindow(WS_POPUP);  // the drop-down list is a top-level popup
  // Stored last, once the parts have handles: in a new table an editable combo is 0x104, its edit
  // field 0x108 and its list 0x10C.
  windows_[combo].Combo = parts;
  return combo;
}

InMemoryWindowHandles::Window* InMemoryWindowHandles::Find(WindowHandle window) {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

const InMemoryWindowHandles::Window* InMemoryWindowHandles::Find(WindowHandle window) const {
  auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

uint32_t InMemoryWindowHandles::GetStyle(WindowHandle window) const {
  const Window* found = Find(window);
  return found ? found->Style : 0;
}

bool InMemoryWindowHandles::SetStyle(WindowHandle window, uint32_t style) {
  Window* found = Find(window);
  if (!found) return false;
  found->Style = style;
  return true;
}

bool InMemoryWindowHandles::SetWindowPos(WindowHandle window, WindowHandle insertAfter, uint32_t flags) {
  Window* found = Find(window);
  if (!found) return false;
  if ((flags & SWP_NOZORDER) == 0) {
    if (insertAfter == HWND_TOPMOST) found->TopMost = true;
    if (insertAfter == HWND_NOTOPMOST) found->TopMost = false;
  }
  if ((flags & SWP_FRAMECHANGED) != 0) ++found->FrameChanges;
  return true;
}

bool InMemoryWindowHandles::SetParent(WindowHandle child, WindowHandle parent) {
  Window* found = Find(child);
  if (!found) return false;
  if (parent != 0 && !IsWindow(parent)) return false;
  // Climbs from the new parent to the top and refuses on meeting the child. With outer 0x104
  // holding inner 0x108, putting outer under inner visits 0x108, then 0x104, and stops. The loop
  // ends because this check keeps stored parents free of cycles.
  for (WindowHandle ancestor = parent; ancestor != 0; ancestor = Parent(ancestor)) {
    if (ancestor == child) return false;
  }
  found->Parent = parent;
  return true;
}

int64_t InMemoryWindowHandles::SendMessage(WindowHandle window, uint32_t message, int64_t wParam,
                                           int64_t /*lParam*/) {
  Window* found = Find(window);
  if (!found) return 0;
  if (message == WM_SETREDRAW) found->Redraw = wParam != 0;
  return 0;
}

std::optional<ComboBoxParts> InMemoryWindowHandles::GetComboBoxInfo(WindowHandle comboBox) const {
  const Window* found = Find(comboBox);
  if (!found) return std::nullopt;
  return found->Combo;
}

WindowHandle InMemoryWindowHandles::Parent(WindowHandle window) const {
  const Window* found = Find(window);
  return found ? found->Parent : 0;
}

bool InMemoryWindowHandles::TopMost(WindowHandle window) const {
  const Window* found = Find(window);
  return found && found->TopMost;
}

bool InMemoryWindowHandles::Redraw(WindowHandle window) const {
  const Window* found = Find(window);
  return found && found->Redraw;
}

int32_t InMemoryWindowHandles::FrameChanges(WindowHandle window) const {
  const Window* found = Find(window);
  return found ? found->FrameChanges : 0;
}

WindowHandles& CurrentWindowHandles() {
  // Runs on first use, and again after an empty pointer was installed; the new table holds no
  // windows.
  if (!tCurrent) tCurrent = std::make_unique<InMemoryWindowHandles>();
  return *tCurrent;
}

std::unique_ptr<WindowHandles> SetWindowHandles(std::unique_ptr<WindowHandles> handles) {
  // The swap leaves the old table in the parameter, and the caller then owns it; dropping the
  // result destroys that table and ends references to it.
  std::swap(handles, tCurrent);
  return handles;
}

}  // namespace runtime::ui
