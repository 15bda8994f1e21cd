/*
 * Models windows, their scroll bars and their menus in two maps keyed by handle, and gives each
 * thread its own replaceable instance. A window exists once Place has stored a frame for it; the
 * setters and queries that take a window look that frame up and do nothing, or answer with an
 * empty value, when it is absent. Menus live apart from windows, so a menu is created first and
 * its handle then attached. CurrentWindowFrames creates the default instance on first use, and
 * SetWindowFrames swaps the thread's instance and passes ownership of the old one back.
 */
#include "runtime/window_frames.hpp"

#include <algorithm>

namespace runtime::ui {
namespace {

thread_local std::unique_ptr<WindowFrames> tCurrent;

}  // namespace

// Placing a known window again changes only its rectangle and border; its bars, menu, first child
// and redraw count stay. Handle 0 is refused because it stands for "none" elsewhere, as in
// FirstChild.
void InMemoryWindowFrames::Place(WindowHandle window, Rect screenRect, int32_t border) {
  if (window == 0) return;
  Frame& frame = frames_[window];
  frame.Screen = screenRect;
  frame.Border = std::max(border, 0);
}

void InMemoryWindowFrames::SetFirstChild(WindowHandle window, WindowHandle child) {
  if (Frame* frame = Find(window)) frame->FirstChild = child;
}

void InMemoryWindowFrames::Track(WindowHandle window, int32_t bar, int32_t trackPos) {
  if (Bar* found = FindBar(window, bar)) found->Info.nTrackPos = trackPos;
}

bool InMemoryWindowFrames::ScrollBarShown(WindowHandle window, int32_t bar) const {
  const Frame* frame = Find(window);
  // The bar is checked before it indexes Bars, which has just two elements.
  return frame && (bar == SB_HORZ || bar == SB_VERT) && frame->Bars[bar].Shown;
}

uint32_t InMemoryWindowFrames::ScrollBarArrows(WindowHandle window, int32_t bar) const {
  const Frame* frame = Find(window);
  return frame && (bar == SB_HORZ || bar == SB_VERT) ? frame->Bars[bar].Arrows : 0;
}

int32_t InMemoryWindowFrames::ScrollRedraws(WindowHandle window) const {
  const Frame* frame = Find(window);
  return frame ? frame->Redraws : 0;
}

MenuHandle InMemoryWindowFrames::CreateMenu(std::vector<MenuEntry> items) {
  // The counter is raised before use, so the first menu gets 0x701 and 0 stays free to mean "no
  // menu".
  menus_[++lastMenu_] = std::move(items);
  return lastMenu_;
}

void InMemoryWindowFrames::SetMenu(WindowHandle window, MenuHandle menu) {
  if (Frame* frame = Find(window)) frame->Menu = menu;
}

std::optional<Rect> InMemoryWindowFrames::GetWindowRect(WindowHandle window) const {
  const Frame* frame = Find(window);
  if (!frame) return std::nullopt;
  return frame->Screen;
}

std::optional<Rect> InMemoryWindowFrames::GetClientRect(WindowHandle window) const {
  const Frame* frame = Find(window);
  if (!frame) return std::nullopt;
  const Rect& s = frame->Screen;
  // A window 100 wide with border 4 has a client width of 92; borders wider than the window give
  // 0, not a negative size.
  return Rect{0, 0, std::max(s.right - s.left - 2 * frame->Border, 0),
              std::max(s.bottom - s.top - 2 * frame->Border, 0)};
}

std::optional<Point> InMemoryWindowFrames::ScreenToClient(WindowHandle window, Point screen) const {
  const Frame* frame = Find(window);
  if (!frame) return std::nullopt;
  // 64-bit sums: points may come from the ends of the 32-bit range.
  const int64_t x = int64_t{screen.x} - frame->Screen.left - frame->Border;
  const int64_t y = int64_t{screen.y} - frame->Screen.top - frame->Border;
  return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

std::optional<Point> InMemoryWindowFrames::ClientToScreen(WindowHandle window, Point client) const {
  const Frame* frame = Find(window);
  if (!frame) return std::nullopt;
  const int64_t x = int64_t{client.x} + frame->Screen.left + frame->Border;
  const int64_t y = int64_t{client.y} + frame->Screen.top + frame->Border;
  return Point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

WindowHandle InMemoryWindowFrames::FirstChild(WindowHandle window) const {
  const Frame* frame = Find(window);
  return frame ? frame->FirstChild : 0;
}

bool InMemoryWindowFrames::GetScrollInfo(WindowHandle window, int32_t bar, SCROLLINFO& info) const {
  const Frame* frame = Find(window);
  if (!frame || (bar != SB_HORZ && bar != SB_VERT)) return false;
  const SCROLLINFO& held = frame->Bars[bar].Info;
  // Fields not asked for keep the caller's values, and an empty mask still succeeds for a known
  // window and bar.
  if (info.fMask & SIF_RANGE) {
    info.nMin = held.nMin;
    info.nMax = held.nMax;
  }
  if (info.fMask & SIF_PAGE) info.nPage = held.nPage;
  if (info.fMask & SIF_POS) info.nPos = held.nPos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = held.nTrackPos;
  return true;
}

int32_t InMemoryWindowFrames::SetScrollInfo(WindowHandle window, int32_t bar,
                                            const SCROLLINFO& info, bool redraw) {
  Bar* found = FindBar(window, bar);
  if (!found) return 0;
  SCROLLINFO& held = found->Info;
  // SIF_TRACKPOS is not handled here: the thumb position changes through Track alone.
  if (info.fMask & SIF_RANGE) {
    held.nMin = info.nMin;
    held.nMax = info.nMax;
  }
  if (info.fMask & SIF_PAGE) held.nPage = info.nPage;
  if (info.fMask & SIF_POS) held.nPos = info.nPos;
  // The limits are applied even when the mask names no field. With range 0 to 99 and page 10, span
  // is 100 and top is 99 - 9 = 90, so position 95 becomes 90. If nMax is below nMin, span and page
  // become 0 and the outer max settles the position on nMin. The sums are 64-bit because a full
  // 32-bit range has a span that 32 bits can't hold.
  const int64_t span = std::max<int64_t>(int64_t{held.nMax} - held.nMin + 1, 0);
  held.nPage = static_cast<uint32_t>(std::min<int64_t>(held.nPage, span));
  const int64_t top = int64_t{held.nMax} - std::max<int64_t>(int64_t{held.nPage} - 1, 0);
  held.nPos = static_cast<int32_t>(
      std::max<int64_t>(std::min<int64_t>(held.nPos, top), held.nMin));
  // Find can't return null here, since FindBar has already found the same window.
  if (redraw) ++Find(window)->Redraws;
  return held.nPos;
}

bool InMemoryWindowFrames::ShowScrollBar(WindowHandle window, int32_t bar, bool show) {
  Bar* found = FindBar(window, bar);
  if (!found) return false;
  found->Shown = show;
  return true;
}

bool InMemoryWindowFrames::EnableScrollBar(WindowHandle window, int32_t bar, uint32_t arrows) {
  Bar* found = FindBar(window, bar);
  if (!found) return false;
  found->Arrows = arrows;
  return true;
}

MenuHandle InMemoryWindowFrames::GetMenu(WindowHandle window) const {
  const Frame* frame = Find(window);
  return frame ? frame->Menu : 0;
}

std::string InMemoryWindowFrames::GetMenuString(MenuHandle menu, int32_t item, uint32_t flags,
                                                int32_t bufferSize) const {
  const MenuEntry* found = nullptr;
  // By position, only the given menu is looked at and a submenu's own caption can be returned; by
  // command, FindCommand descends into submenus.
  if (flags & MF_BYPOSITION) {
    const auto m = menus_.find(menu);
    if (m != menus_.end() && item >= 0 && static_cast<size_t>(item) < m->second.size()) {
      found = &m->second[static_cast<size_t>(item)];
    }
  } else {
    found = FindCommand(menu, item, 0);
  }
  // One character is kept for the terminator, so "&File" with a size of 4 gives "&Fi". Sizes below
  // 1 must stop here, as the cast to size_t would turn a negative length into a huge one.
  if (!found || bufferSize <= 1) return {};
  return found->Text.substr(0, static_cast<size_t>(bufferSize - 1));
}

const InMemoryWindowFrames::Frame* InMemoryWindowFrames::Find(WindowHandle window) const {
  const auto it = frames_.find(window);
  return it == frames_.end() ? nullptr : &it->second;
}

InMemoryWindowFrames::Frame* InMemoryWindowFrames::Find(WindowHandle window) {
  const auto it = frames_.find(window);
  return it == frames_.end() ? nullptr : &it->second;
}

InMemoryWindowFrames::Bar* InMemoryWindowFrames::FindBar(WindowHandle window, int32_t bar) {
  Frame* frame = Find(window);
  if (!frame || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &frame->Bars[bar];
}

// Searches depth first in item order, so the first match wins when ids repeat. An entry that opens
// a submenu is not matched by its own Id, and the empty-text test keeps a search for id 0 from
// stopping at a separator.
const MenuEntry* InMemoryWindowFrames::FindCommand(MenuHandle menu, int32_t id, int depth) const {
  const auto m = menus_.find(menu);
  if (m == menus_.end() || depth > 16) return nullptr;  // a menu may not hold itself for ever
  for (const MenuEntry& item : m->second) {
    if (item.Submenu == 0 && item.Id == id && !item.Text.empty()) return &item;
    if (item.Submenu != 0) {
      if (const MenuEntry* inner = FindCommand(item.Submenu, id, depth + 1)) return inner;
    }
  }
  return nullptr;
}

WindowFrames& CurrentWindowFrames() {
  if (!tCurrent) tCurrent = std::make_unique<InMemoryWindowFrames>();
  return *tCurrent;
}

std::unique_ptr<WindowFrames> SetWindowFrames(std::unique_ptr<WindowFrames> frames) {
  // The old instance is moved out before the new one is stored, otherwise the assignment would
  // destroy it. References obtained earlier from CurrentWindowFrames still point to the old
  // instance and last only as long as the caller keeps the returned pointer.
  std::unique_ptr<WindowFrames> previous = std::move(tCurrent);
  tCurrent = std::move(frames);
  return previous;
}

}  // namespace runtime::ui
