// Tips for list view cells and headings whose text is cut: while the mouse
// rests on such a cell or heading its whole text shows as a tooltip. The
// client may add a description for the first column (GetItemDescription),
// and hears of right clicks on headings (RMouseClicked, 1-based column).
//
//   toolbase::CLVItemTips tips;
//   tips.OnGetItemDescription = [&](int32_t item, std::string& text) { text = Notes(item); };
//   tips.Attach(hwndList);
//   ...
//   tips.Detach(hwndList);
//
// The tips follow the mouse through WM_NCHITTEST (and WM_NOTIFY for the
// right clicks) of the list view, each answered by the window's previous
// procedure first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolbase/internal/item_tips.hpp"

namespace toolbase {

// The headings' tips of one list view; made by CLVItemTips.
class CLVItemHeaderTips : public ItemTips {
public:
  CLVItemHeaderTips() = default;
  ~CLVItemHeaderTips() override;

  // hWndA: the list view; its header is its first child window.
  void Attach(int32_t hWndA);
  void Detach(int32_t hWndA);

private:
  void MouseAt(int32_t x, int32_t y) override;

  int32_t listView_ = 0;
  int32_t header_ = 0;
  std::string lastText_;
  bool lastBitmap_ = false;
  int32_t lastWidth_ = -1;
};

class CLVItemTips : public ItemTips {
public:
  CLVItemTips() = default;
  ~CLVItemTips() override;

  // Nothing for a window that is not a list view, or 0.
  void Attach(int32_t hWndA);
  void Detach(int32_t hWndA);
  // The percentage by which auto-sizing widened the columns.
  float PercentColumnIncrease() const { return percent_; }
  void PercentColumnIncrease(float value) { percent_ = value; }

  // Events.
  std::function<void(int32_t iColumnNumber)> OnRMouseClicked;
  std::function<void(int32_t iItemIndex, std::string& sDescription)> OnGetItemDescription;

  // The headings' tooltip window (0 before Attach), for whoever shows it;
  // ToolTipHwnd is the cells' one.
  int32_t HeaderToolTipHwnd() const { return headerTips_ ? headerTips_->ToolTipHwnd() : 0; }

private:
  void MouseAt(int32_t x, int32_t y) override { UpdateCellTip(x, y); }
  void MouseAway() override { ClearTip(); }
  void OtherMessage(uint32_t iMsg, int64_t lParam) override;
  void UpdateCellTip(int32_t x, int32_t y);
  void ClearTip();
  bool IsCut(int32_t item, int32_t subItem, const std::string& text) const;
  int32_t ColumnWidthBeforeWidening(int32_t column) const;

  int32_t listView_ = 0;
  std::unique_ptr<CLVItemHeaderTips> headerTips_;
  int32_t lastItem_ = -1;
  int32_t lastSubItem_ = -1;
  std::string lastText_;
  std::string lastDescription_;
  float percent_ = 0;
};

}  // namespace toolbase
