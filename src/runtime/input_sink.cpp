/*
 * Records synthetic input in memory and mirrors it in a key state. mouse_event wraps its arguments
 * in a single record and hands it to the current window system's sink.
 */
#include "runtime/input_sink.hpp"

#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

// The mouse event flags and the buttons they press (even bits) or release.
constexpr struct {
  uint32_t down;
  uint32_t up;
  int32_t button;
} kButtons[] = {{2, 4, vbKeyLButton}, {8, 16, vbKeyRButton}, {32, 64, vbKeyMButton}};

}  // namespace

void InMemoryInputSink::SendInput(std::span<const InputRecord> records) {
  // The batch is kept whole, including records that the loop below skips or ignores.
  batches_.emplace_back(records.begin(), records.end());
  for (const InputRecord& record : records) {
    if (record.dwType == INPUT_KEYBOARD) {
      if (record.ki.wVk > 255) continue;
      if (record.ki.dwFlags & KEYEVENTF_KEYUP) {
        keys_.Release(record.ki.wVk);
      } else {
        keys_.Press(record.ki.wVk);
      }
    } else if (record.dwType == INPUT_MOUSE) {
      for (const auto& b : kButtons) {
        // Flags are tested one by one because a record may combine them: 2 and 4 together press
        // the left button and then release it.
        if (record.mi.dwFlags & b.down) keys_.Press(b.button);
        if (record.mi.dwFlags & b.up) keys_.Release(b.button);
      }
    }
  }
}

void mouse_event(uint32_t dwFlags, int32_t dx, int32_t dy, uint32_t dwData, uint32_t dwExtraInfo) {
  InputRecord record;
  record.dwType = INPUT_MOUSE;
  record.mi.dx = dx;
  record.mi.dy = dy;
  record.mi.mouseData = dwData;
  record.mi.dwFlags = dwFlags;
  record.mi.dwExtraInfo = dwExtraInfo;
  CurrentWindowSystem().Input().SendInput(std::span(&record, 1));
}

}  // namespace runtime::ui
