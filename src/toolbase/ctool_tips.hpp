// One tooltip window of its own: colours, timing, maximum width and margins
// (twips), the standard or balloon look, and tools that cover a whole window
// or a rectangle of one. Each property holds the value last given to it.
//
//   toolbase::CToolTips tips;
//   tips.SetText(hwndButton, "Starts the download");
#pragma once

#include <cstdint>
#include <string>

namespace toolbase {

enum TTStyle : int32_t { ttStyleStandard = 1, ttStyleBalloon = 2 };

class CToolTips {
public:
  // Creates the tooltip window with pale yellow background, black text and
  // Initialize's defaults.
  CToolTips();
  ~CToolTips();
  CToolTips(const CToolTips&) = delete;
  CToolTips& operator=(const CToolTips&) = delete;

  int32_t hwnd() const { return hwnd_; }
  int32_t TxtColor() const { return txtColor_; }
  void TxtColor(int32_t color);
  int32_t BkColor() const { return bkColor_; }
  void BkColor(int32_t color);
  int32_t VisibleTime() const { return visibleTime_; }
  void VisibleTime(int32_t ms);
  // -1: the control's default.
  int32_t DelayTime() const { return delayTime_; }
  void DelayTime(int32_t ms);
  float Width() const { return width_; }
  void Width(float twips);
  float Margin() const { return margin_; }
  void Margin(float twips);
  int32_t style() const { return style_; }
  void style(int32_t value);

  void SetToolTipObj(int32_t objHwnd, const std::string& sTipText, bool bCenter = false);
  void SetToolTipItem(int32_t objHwnd, int32_t nItem, int32_t lft, int32_t tp, int32_t rght,
                      int32_t btm, const std::string& sTipText, bool bCenter = false);
  // nItem below 0: the window's whole-window tool.
  void DelToolTip(int32_t objHwnd, int32_t nItem = -1);
  void AjustItemRect(int32_t objHwnd, int32_t nItem, int32_t lft, int32_t tp, int32_t rght,
                     int32_t btm);
  void Initialize(int32_t StyleA = ttStyleStandard, float WidthA = 9000, float MarginA = 64,
                  int32_t DelayTimeA = -1, int32_t VisibleTimeA = 32000);
  // Replaces the whole-window tool of the window that shows the tip.
  void SetText(int32_t hwndToolTipCtrl, const std::string& sToolTipText);
  void SetFont(int32_t hFont);

private:
  int32_t hwnd_ = 0;
  int32_t txtColor_ = 0;
  int32_t bkColor_ = 0;
  int32_t visibleTime_ = 0;
  int32_t delayTime_ = 0;
  float width_ = 0;
  float margin_ = 0;
  int32_t style_ = ttStyleStandard;
};

}  // namespace toolbase
