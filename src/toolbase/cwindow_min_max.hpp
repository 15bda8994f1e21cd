// Keeps a form within a minimum and maximum size (twips) by answering
// WM_GETMINMAXINFO. A limit of 0 or less means none; limits may change while
// attached, each message using the values of that moment.
//
//   toolbase::CWindowMinMax limits;
//   limits.SetFormMinimumSize(4500, 3000);
//   limits.Attach(hwndForm);
#pragma once

#include <cstdint>

#include "runtime/subclass.hpp"

namespace toolbase {

class CWindowMinMax : public runtime::ui::ISubclass {
public:
  CWindowMinMax() = default;
  // Detaches whatever the client left attached.
  ~CWindowMinMax() override { runtime::ui::DetachAll(this); }
  CWindowMinMax(const CWindowMinMax&) = delete;
  CWindowMinMax& operator=(const CWindowMinMax&) = delete;

  void SetFormMinimumSize(float dxMinimum, float dyMinimum);
  void SetFormMaximumSize(float dxMaximum, float dyMaximum);

  float MinimumWidth() const { return minimumWidth_; }
  void MinimumWidth(float value) { minimumWidth_ = value; }
  float MinimumHeight() const { return minimumHeight_; }
  void MinimumHeight(float value) { minimumHeight_ = value; }
  float MaximumWidth() const { return maximumWidth_; }
  void MaximumWidth(float value) { maximumWidth_ = value; }
  float MaximumHeight() const { return maximumHeight_; }
  void MaximumHeight(float value) { maximumHeight_ = value; }

  void Attach(int32_t hwnd);
  void Detach(int32_t hwnd);

  int32_t MsgResponse() const override { return runtime::ui::emrConsume; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override;

private:
  float minimumWidth_ = 0;
  float minimumHeight_ = 0;
  float maximumWidth_ = 0;
  float maximumHeight_ = 0;
};

}  // namespace toolbase
