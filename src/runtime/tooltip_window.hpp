// Windows of the common controls' tooltip class: colours, delay times,
// maximum width, margins, font, and tools keyed by owner window and id, each
// a whole window (TTF_IDISHWND, id = the owner) or a rectangle of the
// owner's client area. Each thread starts with an InMemoryTooltipWindows; a
// GUI installs its own with SetTooltipWindows.
//
// A handle that names no tooltip window is refused quietly: queries answer
// 0, empty or nothing, changes false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

namespace runtime::ui {

enum TooltipStyle : uint32_t {
  TTS_ALWAYSTIP = 0x1,
  TTS_NOPREFIX = 0x2,
  TTS_BALLOON = 0x40,
};
inline constexpr uint32_t WS_EX_TOPMOST = 0x8;

enum ToolFlag : uint32_t {
  TTF_IDISHWND = 0x1,
  TTF_CENTERTIP = 0x2,
  TTF_SUBCLASS = 0x10,
};

enum TooltipDelay : int32_t { TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };

// The tool information record (40 bytes on the platform; text in the ANSI
// code page there).
struct ToolInfo {
  uint32_t cbSize = 40;
  uint32_t uFlags = 0;
  WindowHandle hwnd = 0;  // owner
  int32_t uId = 0;
  Rect rect;
  int32_t hinst = 0;
  std::string lpszText;
};

class TooltipWindows {
public:
  virtual ~TooltipWindows() = default;

  virtual WindowHandle Create(uint32_t exStyle, uint32_t style) = 0;
  virtual bool Destroy(WindowHandle tooltip) = 0;
  virtual uint32_t GetStyle(WindowHandle tooltip) const = 0;
  virtual bool SetStyle(WindowHandle tooltip, uint32_t style) = 0;

  virtual bool SetTipTextColor(WindowHandle tooltip, int32_t color) = 0;  // TTM_SETTIPTEXTCOLOR
  virtual bool SetTipBkColor(WindowHandle tooltip, int32_t color) = 0;    // TTM_SETTIPBKCOLOR
  virtual bool SetDelayTime(WindowHandle tooltip, int32_t which, int32_t ms) = 0;
  virtual bool SetMaxTipWidth(WindowHandle tooltip, int32_t pixels) = 0;
  virtual bool SetMargin(WindowHandle tooltip, const Rect& pixels) = 0;
  virtual bool SetFont(WindowHandle tooltip, int32_t font, bool redraw) = 0;  // WM_SETFONT

  // TTM_ADDTOOL: a tool of the same owner and id as one held is added beside it.
  virtual bool AddTool(WindowHandle tooltip, const ToolInfo& tool) = 0;
  // TTM_DELTOOL: the first tool of that owner and id.
  virtual bool DelTool(WindowHandle tooltip, WindowHandle owner, int32_t id) = 0;
  virtual std::optional<ToolInfo> GetToolInfo(WindowHandle tooltip, WindowHandle owner,
                                               int32_t id) const = 0;
  // TTM_NEWTOOLRECT: the rectangle of the tool of tool.hwnd and tool.uId.
  virtual bool NewToolRect(WindowHandle tooltip, const ToolInfo& tool) = 0;

  // The text the tooltip would show with the mouse at `client` in `owner`:
  // a rectangle tool holding the point (PtInRect), else the owner's
  // whole-window tool; empty when none.
  virtual std::string TextAt(WindowHandle tooltip, WindowHandle owner, Point client) const = 0;
};

// In memory: tooltip windows get handles from 0x30000 up; a test reads back
// what was set.
class InMemoryTooltipWindows : public TooltipWindows {
public:
  struct Window {
    uint32_t ExStyle = 0;
    uint32_t Style = 0;
    int32_t TextColor = 0;
    int32_t BkColor = 0;
    std::map<int32_t, int32_t> DelayTimes;  // by TTDT_
    int32_t MaxTipWidth = -1;
    Rect Margin;
    int32_t Font = 0;
    int32_t FontSets = 0;
    std::vector<ToolInfo> Tools;
  };

  // The window's state; nothing when the handle names no tooltip window.
  const Window* Find(WindowHandle tooltip) const;

  WindowHandle Create(uint32_t exStyle, uint32_t style) override;
  bool Destroy(WindowHandle tooltip) override;
  uint32_t GetStyle(WindowHandle tooltip) const override;
  bool SetStyle(WindowHandle tooltip, uint32_t style) override;
  bool SetTipTextColor(WindowHandle tooltip, int32_t color) override;
  bool SetTipBkColor(WindowHandle tooltip, int32_t color) override;
  bool SetDelayTime(WindowHandle tooltip, int32_t which, int32_t ms) override;
  bool SetMaxTipWidth(WindowHandle tooltip, int32_t pixels) override;
  bool SetMargin(WindowHandle tooltip, const Rect& pixels) override;
  bool SetFont(WindowHandle tooltip, int32_t font, bool redraw) override;
  bool AddTool(WindowHandle tooltip, const ToolInfo& tool) override;
  bool DelTool(WindowHandle tooltip, WindowHandle owner, int32_t id) override;
  std::optional<ToolInfo> GetToolInfo(WindowHandle tooltip, WindowHandle owner,
                                      int32_t id) const override;
  bool NewToolRect(WindowHandle tooltip, const ToolInfo& tool) override;
  std::string TextAt(WindowHandle tooltip, WindowHandle owner, Point client) const override;

private:
  Window* Mutable(WindowHandle tooltip);

  std::map<WindowHandle, Window> windows_;
  WindowHandle lastHandle_ = 0x30000;
};

TooltipWindows& CurrentTooltipWindows();
std::unique_ptr<TooltipWindows> SetTooltipWindows(std::unique_ptr<TooltipWindows> tooltips);

template <class W>
class ScopedTooltipWindows {
public:
  template <class... Args>
  explicit ScopedTooltipWindows(Args&&... args) {
    auto tooltips = std::make_unique<W>(std::forward<Args>(args)...);
    tooltips_ = tooltips.get();
    previous_ = SetTooltipWindows(std::move(tooltips));
  }
  ~ScopedTooltipWindows() { SetTooltipWindows(std::move(previous_)); }
  ScopedTooltipWindows(const ScopedTooltipWindows&) = delete;
  ScopedTooltipWindows& operator=(const ScopedTooltipWindows&) = delete;

  W& operator*() const { return *tooltips_; }
  W* operator->() const { return tooltips_; }

private:
  W* tooltips_ = nullptr;
  std::unique_ptr<TooltipWindows> previous_;
};

}  // namespace runtime::ui
