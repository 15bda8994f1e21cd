// Library-internal: what the list view and tree view item tips share. Each
// is a subclass that lets the window answer WM_NCHITTEST first and then
// follows the mouse: over the client area to the point (screen pixels),
// anywhere else away; and each shows its text in a tooltip window of its
// own, made with the tips' settings.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/subclass.hpp"
#include "toolbase/ctool_tips.hpp"

namespace toolbase {

class ItemTips : public runtime::ui::ISubclass {
public:
  ItemTips(const ItemTips&) = delete;
  ItemTips& operator=(const ItemTips&) = delete;

  // The tooltip window; 0 before Attach made it.
  int32_t ToolTipHwnd() const { return tooltip_ ? tooltip_->hwnd() : 0; }

  int32_t MsgResponse() const override { return runtime::ui::emrConsume; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override {
    const int64_t result = runtime::ui::CallOldWindowProc(hwnd, iMsg, wParam, lParam);
    if (iMsg != runtime::ui::WM_NCHITTEST) {
      OtherMessage(iMsg, lParam);
    } else if (result == runtime::ui::HTCLIENT) {
      MouseAt(runtime::ui::SignedLowWord(lParam), runtime::ui::SignedHighWord(lParam));
    } else {
      MouseAway();
    }
    return result;
  }

protected:
  ItemTips() = default;
  ~ItemTips() override = default;

  void MakeToolTip() {
    tooltip_ = std::make_unique<CToolTips>();
    tooltip_->Initialize(ttStyleStandard, 9000, 64, -1, 32000);
  }

  virtual void MouseAt(int32_t x, int32_t y) = 0;
  virtual void MouseAway() {}
  // Any other message attached, after the window answered it.
  virtual void OtherMessage(uint32_t /*iMsg*/, int64_t /*lParam*/) {}

  std::unique_ptr<CToolTips> tooltip_;
};

}  // namespace toolbase
