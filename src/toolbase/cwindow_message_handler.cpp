/*
 * Remembers the last attached message so that Detach needs only the window, and answers 0 without
 * calling the previous procedure, whether or not OnServiceMessage is set.
 */
#include "toolbase/cwindow_message_handler.hpp"

namespace toolbase {

void CWindowMessageHandler::Attach(int32_t hwnd, int32_t iMsg) {
  message_ = static_cast<uint32_t>(iMsg);
  runtime::ui::AttachMessage(this, hwnd, message_);
}

void CWindowMessageHandler::Detach(int32_t hwnd) {
  runtime::ui::DetachMessage(this, hwnd, message_);
}

int64_t CWindowMessageHandler::WindowProc(int32_t /*hwnd*/, uint32_t /*iMsg*/, int64_t /*wParam*/,
                                          int64_t /*lParam*/) {
  if (OnServiceMessage) OnServiceMessage();
  return 0;
}

}  // namespace toolbase
