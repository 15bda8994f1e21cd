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

#include "runtime/subclass.hpp"
#include "runtime/window_frames.hpp"
#include "toolbase/ctool_tips.hpp"

namespace toolbase {

class CTVItemTips : public runtime::ui::ISubclass {
public:
  CTVItemTips() = default;
  ~CTVItemTips() override;
  CTVItemTips(const CTVItemTips&) = delete;
  CTVItemTips& operator=(const CTVItemTips&) = delete;

  void Attach(int32_t hWndA);
  void Detach(int32_t hWndA);
  int32_t ToolTipHwnd() const { return tooltip_ ? tooltip_->hwnd() : 0; }

  int32_t MsgResponse() const override { return runtime::ui::emrConsume; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override;

private:
  void UpdateTip(int32_t x, int32_t y);
  void ClearTip();

  int32_t tree_ = 0;
  std::unique_ptr<CToolTips> tooltip_;
  int32_t formerToolTip_ = 0;
  int32_t lastItem_ = 0;
  runtime::ui::Rect lastClient_;
};

}  // namespace toolbase
