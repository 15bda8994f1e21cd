// Where synthetic keyboard and mouse input goes: the system's send-input call
// on a desktop, an in-memory sink in tests. One call hands over one batch.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace runtime::ui {

class InMemoryKeyState;

enum InputType : uint32_t {
  INPUT_MOUSE = 0,
  INPUT_KEYBOARD = 1,
  INPUT_HARDWARE = 2,
};

inline constexpr uint32_t KEYEVENTF_KEYUP = 2;

// Mouse event flags: a button pressed or released.
inline constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 2;
inline constexpr uint32_t MOUSEEVENTF_LEFTUP = 4;
inline constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 8;
inline constexpr uint32_t MOUSEEVENTF_RIGHTUP = 16;

struct MouseInput {
  int32_t dx = 0;
  int32_t dy = 0;
  uint32_t mouseData = 0;
  uint32_t dwFlags = 0;
  uint32_t time = 0;
  uint32_t dwExtraInfo = 0;
};

struct KeyboardInput {
  uint16_t wVk = 0;
  uint16_t wScan = 0;
  uint32_t dwFlags = 0;
  uint32_t time = 0;
  uint32_t dwExtraInfo = 0;
};

// The system's 28-byte input record: a type and a mouse or keyboard record,
// zero-filled beyond its own length.
struct InputRecord {
  uint32_t dwType = 0;
  union {
    MouseInput mi;
    KeyboardInput ki;
  };
  InputRecord() : mi() {}
};
static_assert(sizeof(MouseInput) == 24 && sizeof(KeyboardInput) == 16);
static_assert(sizeof(InputRecord) == 28 && alignof(InputRecord) == 4);

class InputSink {
public:
  virtual ~InputSink() = default;
  virtual void SendInput(std::span<const InputRecord> records) = 0;
};

// Keeps every batch and applies key and mouse-button records to a key state,
// so what was sent shows in IsKeyDown.
class InMemoryInputSink : public InputSink {
public:
  explicit InMemoryInputSink(InMemoryKeyState& keys) : keys_(keys) {}
  void SendInput(std::span<const InputRecord> records) override;
  const std::vector<std::vector<InputRecord>>& Batches() const { return batches_; }
  void ClearBatches() { batches_.clear(); }

private:
  InMemoryKeyState& keys_;
  std::vector<std::vector<InputRecord>> batches_;
};

// The platform's mouse_event: one mouse record sent to the calling thread's
// window system (CurrentWindowSystem().Input()), so a button-up releases the
// button in its key state.
void mouse_event(uint32_t dwFlags, int32_t dx = 0, int32_t dy = 0, uint32_t dwData = 0, uint32_t dwExtraInfo = 0);

}  // namespace runtime::ui
