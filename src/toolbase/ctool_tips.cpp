/*
 * Wraps one tooltip window, created in the constructor and destroyed in the destructor, with hwnd_
 * tying the calls to it. A property setter stores the caller's value and then passes it on, so the
 * getters return the twips or milliseconds as given, not what the window made of them. A tool is
 * known by its owner window and an id: the owner's own handle for a whole-window tool, the item
 * number for a rectangle.
 */
#include "toolbase/ctool_tips.hpp"

#include <cmath>

#include "runtime/tooltip_window.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

// Value and twips per pixel are each rounded to whole numbers first, then
// divided as integers.
int32_t TwipsToPixels(float twips) {
  // In the default rounding mode halves go to the even neighbour: 14.5 twips become 14, which at
  // 15 per pixel gives 0 pixels.
  const auto value = static_cast<int64_t>(std::nearbyint(twips));
  const auto perPixel = static_cast<int64_t>(
      std::nearbyint(CurrentWindowSystem().GetScreen().TwipsPerPixelX()));
  // A screen reporting 0.5 twips per pixel or less rounds to 0, which would otherwise be a
  // division by zero.
  if (perPixel == 0) return 0;
  return static_cast<int32_t>(value / perPixel);
}

}  // namespace

CToolTips::CToolTips() {
  hwnd_ = CurrentTooltipWindows().Create(WS_EX_TOPMOST, TTS_ALWAYSTIP | TTS_NOPREFIX);
  // The window has to exist by now, since the setters below send to hwnd_.
  BkColor(0xEEFFFF);
  TxtColor(0);
  Initialize();
}

CToolTips::~CToolTips() { CurrentTooltipWindows().Destroy(hwnd_); }

void CToolTips::TxtColor(int32_t color) {
  txtColor_ = color;
  CurrentTooltipWindows().SetTipTextColor(hwnd_, color);
}

void CToolTips::BkColor(int32_t color) {
  bkColor_ = color;
  CurrentTooltipWindows().SetTipBkColor(hwnd_, color);
}

void CToolTips::VisibleTime(int32_t ms) {
  visibleTime_ = ms;
  CurrentTooltipWindows().SetDelayTime(hwnd_, TTDT_AUTOPOP, ms);
}

void CToolTips::DelayTime(int32_t ms) {
  delayTime_ = ms;
  CurrentTooltipWindows().SetDelayTime(hwnd_, TTDT_INITIAL, ms);
}

void CToolTips::Width(float twips) {
  width_ = twips;
  CurrentTooltipWindows().SetMaxTipWidth(hwnd_, TwipsToPixels(twips));
}

void CToolTips::Margin(float twips) {
  margin_ = twips;
  const int32_t pixels = TwipsToPixels(twips);
  CurrentTooltipWindows().SetMargin(hwnd_, {pixels, pixels, pixels, pixels});
}

void CToolTips::style(int32_t value) {
  style_ = value;
  auto& tooltips = CurrentTooltipWindows();
  if (hwnd_ == 0) return;
  uint32_t bits = tooltips.GetStyle(hwnd_);
  // Two separate tests, not an else: a value that is neither style, such as 7, leaves the balloon
  // bit as it was, though style_ still records it.
  if (value == ttStyleBalloon) bits |= TTS_BALLOON;
  if (value == ttStyleStandard) bits &= ~uint32_t{TTS_BALLOON};
  tooltips.SetStyle(hwnd_, bits);
}

void CToolTips::SetToolTipObj(int32_t objHwnd, const std::string& sTipText, bool bCenter) {
  ToolInfo tool;
  // TTF_IDISHWND makes the control read uId as a window handle, so the tool covers that whole
  // window; TTF_SUBCLASS lets the control catch the window's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | (bCenter ? TTF_CENTERTIP : 0u);
  tool.hwnd = objHwnd;
  tool.uId = objHwnd;
  tool.lpszText = sTipText;
  CurrentTooltipWindows().AddTool(hwnd_, tool);
}

void CToolTips::SetToolTipItem(int32_t objHwnd, int32_t nItem, int32_t lft, int32_t tp,
                               int32_t rght, int32_t btm, const std::string& sTipText,
                               bool bCenter) {
  ToolInfo tool;
  tool.uFlags = TTF_SUBCLASS | (bCenter ? TTF_CENTERTIP : 0u);
  tool.hwnd = objHwnd;
  tool.uId = nItem;
  tool.rect = {lft, tp, rght, btm};
  tool.lpszText = sTipText;
  CurrentTooltipWindows().AddTool(hwnd_, tool);
}

void CToolTips::DelToolTip(int32_t objHwnd, int32_t nItem) {
  // Item 0 is still a rectangle's id; only negative numbers turn into the owner's handle, the id
  // that SetToolTipObj gives.
  CurrentTooltipWindows().DelTool(hwnd_, objHwnd, nItem >= 0 ? nItem : objHwnd);
}

void CToolTips::AjustItemRect(int32_t objHwnd, int32_t nItem, int32_t lft, int32_t tp,
                              int32_t rght, int32_t btm) {
  auto& tooltips = CurrentTooltipWindows();
  ToolInfo tool = tooltips.GetToolInfo(hwnd_, objHwnd, nItem).value_or(ToolInfo{});
  tool.hwnd = objHwnd;
  tool.uId = nItem;
  tool.rect = {lft, tp, rght, btm};
  tooltips.NewToolRect(hwnd_, tool);
}

void CToolTips::Initialize(int32_t StyleA, float WidthA, float MarginA, int32_t DelayTimeA,
                           int32_t VisibleTimeA) {
  style(StyleA);
  Width(WidthA);
  Margin(MarginA);
  DelayTime(DelayTimeA);
  VisibleTime(VisibleTimeA);
}

void CToolTips::SetText(int32_t hwndToolTipCtrl, const std::string& sToolTipText) {
  // SetToolTipObj only adds, so the earlier tool with the same owner and id is removed first; the
  // window's rectangle tools stay.
  DelToolTip(hwndToolTipCtrl);
  SetToolTipObj(hwndToolTipCtrl, sToolTipText, false);
}

void CToolTips::SetFont(int32_t hFont) {
  if (hFont != 0) CurrentTooltipWindows().SetFont(hwnd_, hFont, false);
}

}  // namespace toolbase
