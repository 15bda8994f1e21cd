// Turns one chosen message of one window into the ServiceMessage event. The
// message then goes no further: the window's own procedure never sees it and
// the message answers 0.
//
//   toolbase::CWindowMessageHandler handler;
//   handler.OnServiceMessage = [&] { Refresh(); };
//   handler.Attach(hwnd, WM_SIZE);
//   ...
//   handler.Detach(hwnd);  // before the window goes
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/subclass.hpp"

namespace toolbase {

class CWindowMessageHandler : public runtime::ui::ISubclass {
public:
  CWindowMessageHandler() = default;
  // Detaches whatever the client left attached.
  ~CWindowMessageHandler() override { runtime::ui::DetachAll(this); }
  CWindowMessageHandler(const CWindowMessageHandler&) = delete;
  CWindowMessageHandler& operator=(const CWindowMessageHandler&) = delete;

  // A second Attach replaces the stored message, so Detach then removes only
  // the last one.
  void Attach(int32_t hwnd, int32_t iMsg);
  void Detach(int32_t hwnd);

  // Event ServiceMessage.
  std::function<void()> OnServiceMessage;

  int32_t MsgResponse() const override { return runtime::ui::emrConsume; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override;

private:
  uint32_t message_ = 0;
};

}  // namespace toolbase
