// Queues synthetic key and mouse-button events and hands them to the window
// system in one call, optionally putting remembered keys back as they were.
//
//   toolbase::CSendInput input;
//   input.RememberKeyPos(runtime::ui::vbKeyShift);
//   input.KeyUp(runtime::ui::vbKeyShift);
//   input.KeyDown(65);
//   input.KeyUp(65);
//   input.Send();            // one batch; then Shift as it was, and empty
//
// The queue grows by one record whenever it is full. MaxSize set below Size
// lowers Size with it: the records beyond the new capacity are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/input_sink.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"

namespace toolbase {

using INPUT_TYPE = runtime::ui::InputRecord;
static_assert(sizeof(INPUT_TYPE) == 28);
static_assert(offsetof(INPUT_TYPE, dwType) == 0 && offsetof(INPUT_TYPE, mi) == 4 && offsetof(INPUT_TYPE, ki) == 4);
static_assert(offsetof(runtime::ui::KeyboardInput, dwFlags) == 4 && offsetof(runtime::ui::MouseInput, dwFlags) == 12);

enum EMouseEvent : int32_t {
  mouseEventLeftButtonDown = 2,
  mouseEventLeftButtonUp = 4,
  mouseEventRightButtonDown = 8,
  mouseEventRightButtonUp = 16,
  mouseEventMiddleButtonDown = 32,
  mouseEventMiddleButtonUp = 64,
};

class CSendInput : public runtime::Object {
public:
  // Notes whether nKey is down now, once per key until Reset.
  void RememberKeyPos(int16_t nKey);
  int32_t MaxSize() const noexcept { return maxSize_; }
  // A value above 0 becomes the capacity; 0 or less is ignored.
  void MaxSize(int32_t value);
  int32_t Size() const noexcept { return size_; }
  bool AutoResetAfterSend() const noexcept { return autoReset_; }
  void AutoResetAfterSend(bool value) noexcept { autoReset_ = value; }
  // Empties the queue and forgets the remembered keys.
  void Reset();
  void KeyUp(int16_t nKey, int16_t nType = runtime::ui::INPUT_KEYBOARD);
  void KeyDown(int16_t nKey, int16_t nType = runtime::ui::INPUT_KEYBOARD);
  void MouseKey(int32_t nEvent, int16_t nType = runtime::ui::INPUT_MOUSE);
  // Hands the queue over in one call; then, with AutoResetAfterSend, restores
  // the remembered keys and resets.
  void Send();
  // Sends key-ups for the keys found up, then key-downs for those found down.
  void RestoreKeyPos();

private:
  void Queue(const INPUT_TYPE& record, int16_t nType);
  static INPUT_TYPE KeyRecord(int16_t nKey, uint32_t flags);

  std::vector<INPUT_TYPE> queue_;
  int32_t size_ = 0;
  int32_t maxSize_ = 0;
  bool autoReset_ = true;
  runtime::KeyedCollection<int16_t> keysUp_;
  runtime::KeyedCollection<int16_t> keysDown_;
};

}  // namespace toolbase
