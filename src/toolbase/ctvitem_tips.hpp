// Tips for tree view items whose text is cut at the tree view's right edge:
// while the mouse rests on such an item its whole text shows as a tooltip.
// The tree view uses this object's tooltip window until Detach gives it its
// former one back.
//
//   toolbase::CTVItemTips tips;
//   tips.Attach(hwndTree);
//   ...
//   tips.Detach(hwndTree);
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/window_frames.hpp"
#include "toolbase/internal/item_tips.hpp"

namespace toolbase {

class CTVItemTips : public ItemTips {
public:
  CTVItemTips() = default;
  ~CTVItemTips() override;

  void Attach(int32_t hWndA);
  void Detach(int32_t hWndA);

private:
  void MouseAt(int32_t x, int32_t y) override { UpdateTip(x, y); }
  void MouseAway() override { ClearTip(); }
  void UpdateTip(int32_t x, int32_t y);
  void ClearTip();

  int32_t tree_ = 0;
  int32_t formerToolTip_ = 0;
  int32_t lastItem_ = 0;
  runtime::ui::Rect lastClient_;
};

}  // namespace toolbase
