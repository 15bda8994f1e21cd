/*
 * Keeps tooltip windows in memory as records of what was set on them, and holds the instance that
 * CurrentTooltipWindows hands out. Create gives a handle, and the other window methods look the
 * record up by it. An unknown handle changes nothing and answers false, 0, no tool or an empty
 * text. A tool is known by its owner window and id together.
 */
#include "runtime/tooltip_window.hpp"

#include <algorithm>

namespace runtime::ui {
namespace {

// Each thread has its own instance, so replacing it on one thread does not affect another.
thread_local std::unique_ptr<TooltipWindows> tCurrent;

bool SameTool(const ToolInfo& tool, WindowHandle owner, int32_t id) {
  return tool.hwnd == owner && tool.uId == id;
}

}  // namespace

const InMemoryTooltipWindows::Window* InMemoryTooltipWindows::Find(WindowHandle tooltip) const {
  const auto it = windows_.find(tooltip);
  return it == windows_.end() ? nullptr : &it->second;
}

InMemoryTooltipWindows::Window* InMemoryTooltipWindows::Mutable(WindowHandle tooltip) {
  const auto it = windows_.find(tooltip);
  return it == windows_.end() ? nullptr : &it->second;
}

WindowHandle InMemoryTooltipWindows::Create(uint32_t exStyle, uint32_t style) {
  // The handle counts up before use and Destroy does not give it back, so a new window does not
  // take over an old handle.
  Window& window = windows_[++lastHandle_];
  window.ExStyle = exStyle;
  window.Style = style;
  return lastHandle_;
}

bool InMemoryTooltipWindows::Destroy(WindowHandle tooltip) { return windows_.erase(tooltip) != 0; }

uint32_t InMemoryTooltipWindows::GetStyle(WindowHandle tooltip) const {
  const Window* window = Find(tooltip);
  // A window whose style is 0 gives the same answer as an unknown handle.
  return window ? window->Style : 0;
}

bool InMemoryTooltipWindows::SetStyle(WindowHandle tooltip, uint32_t style) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->Style = style;
  return true;
}

bool InMemoryTooltipWindows::SetTipTextColor(WindowHandle tooltip, int32_t color) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->TextColor = color;
  return true;
}

bool InMemoryTooltipWindows::SetTipBkColor(WindowHandle tooltip, int32_t color) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->BkColor = color;
  return true;
}

bool InMemoryTooltipWindows::SetDelayTime(WindowHandle tooltip, int32_t which, int32_t ms) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->DelayTimes[which] = ms;
  return true;
}

bool InMemoryTooltipWindows::SetMaxTipWidth(WindowHandle tooltip, int32_t pixels) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->MaxTipWidth = pixels;
  return true;
}

bool InMemoryTooltipWindows::SetMargin(WindowHandle tooltip, const Rect& pixels) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->Margin = pixels;
  return true;
}

bool InMemoryTooltipWindows::SetFont(WindowHandle tooltip, int32_t font, bool /*redraw*/) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->Font = font;
  // Counts the calls, even when the same font is set again.
  ++window->FontSets;
  return true;
}

bool InMemoryTooltipWindows::AddTool(WindowHandle tooltip, const ToolInfo& tool) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  window->Tools.push_back(tool);
  return true;
}

bool InMemoryTooltipWindows::DelTool(WindowHandle tooltip, WindowHandle owner, int32_t id) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  // Takes the first match only; AddTool appends without looking for an equal owner and id.
  const auto it = std::find_if(window->Tools.begin(), window->Tools.end(),
                               [&](const ToolInfo& t) { return SameTool(t, owner, id); });
  if (it == window->Tools.end()) return false;
  window->Tools.erase(it);
  return true;
}

std::optional<ToolInfo> InMemoryTooltipWindows::GetToolInfo(WindowHandle tooltip,
                                                            WindowHandle owner, int32_t id) const {
  const Window* window = Find(tooltip);
  if (!window) return std::nullopt;
  for (const ToolInfo& tool : window->Tools) {
    if (SameTool(tool, owner, id)) return tool;
  }
  return std::nullopt;
}

bool InMemoryTooltipWindows::NewToolRect(WindowHandle tooltip, const ToolInfo& tool) {
  Window* window = Mutable(tooltip);
  if (!window) return false;
  for (ToolInfo& held : window->Tools) {
    if (SameTool(held, tool.hwnd, tool.uId)) {
      // Only the rectangle is taken over; the held text and flags stay.
      held.rect = tool.rect;
      return true;
    }
  }
  return false;
}

// A tool whose rectangle holds the point wins over one for the whole window (TTF_IDISHWND),
// whatever their order, so the first whole-window tool is only remembered until the loop ends.
// Where rectangles overlap, the tool added first answers.
std::string InMemoryTooltipWindows::TextAt(WindowHandle tooltip, WindowHandle owner,
                                           Point client) const {
  const Window* window = Find(tooltip);
  if (!window) return {};
  const ToolInfo* whole = nullptr;
  for (const ToolInfo& tool : window->Tools) {
    if (tool.hwnd != owner) continue;
    if (tool.uFlags & TTF_IDISHWND) {
      if (!whole) whole = &tool;
    } else if (PtInRect(tool.rect, client)) {
      return tool.lpszText;
    }
  }
  return whole ? whole->lpszText : std::string();
}

TooltipWindows& CurrentTooltipWindows() {
  // Created on first use, and again after SetTooltipWindows was given null.
  if (!tCurrent) tCurrent = std::make_unique<InMemoryTooltipWindows>();
  return *tCurrent;
}

// Hands the former instance to the caller, who can put it back later. If the caller drops it,
// references got earlier from CurrentTooltipWindows are no longer valid.
std::unique_ptr<TooltipWindows> SetTooltipWindows(std::unique_ptr<TooltipWindows> tooltips) {
  std::unique_ptr<TooltipWindows> previous = std::move(tCurrent);
  tCurrent = std::move(tooltips);
  return previous;
}

}  // namespace runtime::ui
