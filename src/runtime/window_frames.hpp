// What helper classes read and change on any window beyond its style: its
// rectangles and the screen/client conversion, its two system scroll bars and
// its menu bar. Each thread starts with an InMemoryWindowFrames; a GUI
// installs its own with SetWindowFrames.
//
//   auto& frames = runtime::ui::CurrentWindowFrames();
//   runtime::ui::SCROLLINFO info{.fMask = runtime::ui::SIF_ALL};
//   frames.GetScrollInfo(h, runtime::ui::SB_VERT, info);
//
// A handle that names no window, and a bar other than SB_HORZ and SB_VERT,
// are refused quietly: queries answer false, 0 or nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/window_handles.hpp"

namespace runtime::ui {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

// PtInRect: the left and top edges are inside, the right and bottom ones not.
inline bool PtInRect(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The bars of a window (also EFSScrollBarConstants' values).
enum ScrollBarId : int32_t { SB_HORZ = 0, SB_VERT = 1 };

enum ScrollInfoMask : uint32_t {
  SIF_RANGE = 0x1,
  SIF_PAGE = 0x2,
  SIF_POS = 0x4,
  SIF_TRACKPOS = 0x10,
  SIF_ALL = 0x17,
};

// EnableScrollBar's arrows.
enum ScrollArrows : uint32_t { ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3 };

// The system's scroll-info record (28 bytes).
struct SCROLLINFO {
  uint32_t cbSize = 28;
  uint32_t fMask = 0;
  int32_t nMin = 0;
  int32_t nMax = 0;
  uint32_t nPage = 0;
  int32_t nPos = 0;
  int32_t nTrackPos = 0;
};

using MenuHandle = int32_t;

// Menu lookups of GetMenuString.
enum MenuLookup : uint32_t { MF_BYCOMMAND = 0, MF_BYPOSITION = 0x400, MF_POPUP = 0x10 };

// One item of a menu: a command (Id), a submenu (Submenu not 0) or a
// separator (empty text, no submenu, Id 0). Text is raw: "&" marks and a
// tab-separated shortcut stay.
struct MenuEntry {
  std::string Text;
  int32_t Id = 0;
  MenuHandle Submenu = 0;
};

class WindowFrames {
public:
  virtual ~WindowFrames() = default;

  // GetWindowRect: screen pixels.
  virtual std::optional<Rect> GetWindowRect(WindowHandle window) const = 0;
  // GetClientRect: left and top are 0.
  virtual std::optional<Rect> GetClientRect(WindowHandle window) const = 0;
  virtual std::optional<Point> ScreenToClient(WindowHandle window, Point screen) const = 0;
  virtual std::optional<Point> ClientToScreen(WindowHandle window, Point client) const = 0;
  // GetWindow(GW_CHILD): the first child; 0 when none.
  virtual WindowHandle FirstChild(WindowHandle window) const = 0;

  // Fills the fields fMask asks for.
  virtual bool GetScrollInfo(WindowHandle window, int32_t bar, SCROLLINFO& info) const = 0;
  // Writes the fields fMask names, then keeps the page within 0 and the
  // range's size and the position within nMin and nMax - max(nPage - 1, 0),
  // as the system does. Returns the position that results (0 when refused).
  virtual int32_t SetScrollInfo(WindowHandle window, int32_t bar, const SCROLLINFO& info,
                                bool redraw) = 0;
  virtual bool ShowScrollBar(WindowHandle window, int32_t bar, bool show) = 0;
  virtual bool EnableScrollBar(WindowHandle window, int32_t bar, uint32_t arrows) = 0;

  // GetMenu: the window's menu bar; 0 when none.
  virtual MenuHandle GetMenu(WindowHandle window) const = 0;
  // GetMenuString into a buffer of `bufferSize` characters: at most
  // bufferSize - 1 characters; empty for no such item, a separator or an
  // item without text. By command, submenus are searched too.
  virtual std::string GetMenuString(MenuHandle menu, int32_t item, uint32_t flags,
                                    int32_t bufferSize) const = 0;
};

// Windows and menus a test places. A window is known once placed; its
// client area is its window rectangle less `border` pixels on every side.
// Scroll bars start hidden, enabled, with range 0 to 0 and page 0.
class InMemoryWindowFrames : public WindowFrames {
public:
  void Place(WindowHandle window, Rect screenRect, int32_t border = 0);
  void SetFirstChild(WindowHandle window, WindowHandle child);
  // Moves the thumb during a drag: sets nTrackPos only.
  void Track(WindowHandle window, int32_t bar, int32_t trackPos);
  bool ScrollBarShown(WindowHandle window, int32_t bar) const;
  uint32_t ScrollBarArrows(WindowHandle window, int32_t bar) const;
  // Redraws asked for by SetScrollInfo, per window.
  int32_t ScrollRedraws(WindowHandle window) const;

  MenuHandle CreateMenu(std::vector<MenuEntry> items);
  void SetMenu(WindowHandle window, MenuHandle menu);

  std::optional<Rect> GetWindowRect(WindowHandle window) const override;
  std::optional<Rect> GetClientRect(WindowHandle window) const override;
  std::optional<Point> ScreenToClient(WindowHandle window, Point screen) const override;
  std::optional<Point> ClientToScreen(WindowHandle window, Point client) const override;
  WindowHandle FirstChild(WindowHandle window) const override;
  bool GetScrollInfo(WindowHandle window, int32_t bar, SCROLLINFO& info) const override;
  int32_t SetScrollInfo(WindowHandle window, int32_t bar, const SCROLLINFO& info,
                        bool redraw) override;
  bool ShowScrollBar(WindowHandle window, int32_t bar, bool show) override;
  bool EnableScrollBar(WindowHandle window, int32_t bar, uint32_t arrows) override;
  MenuHandle GetMenu(WindowHandle window) const override;
  std::string GetMenuString(MenuHandle menu, int32_t item, uint32_t flags,
                            int32_t bufferSize) const override;

private:
  struct Bar {
    SCROLLINFO Info;
    bool Shown = false;
    uint32_t Arrows = ESB_ENABLE_BOTH;
  };
  struct Frame {
    Rect Screen;
    int32_t Border = 0;
    WindowHandle FirstChild = 0;
    Bar Bars[2];
    MenuHandle Menu = 0;
    int32_t Redraws = 0;
  };
  const Frame* Find(WindowHandle window) const;
  Frame* Find(WindowHandle window);
  Bar* FindBar(WindowHandle window, int32_t bar);
  const MenuEntry* FindCommand(MenuHandle menu, int32_t id, int depth) const;

  std::map<WindowHandle, Frame> frames_;
  std::map<MenuHandle, std::vector<MenuEntry>> menus_;
  MenuHandle lastMenu_ = 0x700;
};

// The calling thread's frames; an InMemoryWindowFrames until replaced.
WindowFrames& CurrentWindowFrames();

// Replaces the calling thread's frames and hands back the previous ones
// (empty when none were made yet); empty restores the in-memory default.
std::unique_ptr<WindowFrames> SetWindowFrames(std::unique_ptr<WindowFrames> frames);

template <class W>
class ScopedWindowFrames {
public:
  template <class... Args>
  explicit ScopedWindowFrames(Args&&... args) {
    auto frames = std::make_unique<W>(std::forward<Args>(args)...);
    frames_ = frames.get();
    previous_ = SetWindowFrames(std::move(frames));
  }
  ~ScopedWindowFrames() { SetWindowFrames(std::move(previous_)); }
  ScopedWindowFrames(const ScopedWindowFrames&) = delete;
  ScopedWindowFrames& operator=(const ScopedWindowFrames&) = delete;

  W& operator*() const { return *frames_; }
  W* operator->() const { return frames_; }

private:
  W* frames_ = nullptr;
  std::unique_ptr<WindowFrames> previous_;
};

}  // namespace runtime::ui
