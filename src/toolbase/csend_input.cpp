/*
 * Collects keyboard and mouse records in a queue and hands them to the window system in one call
 * to Send. Slots past size_ are spare room, so size_ and not the vector's length says what is
 * queued. RememberKeyPos must run before the Send that disturbs a key, because an automatic reset
 * puts remembered keys back and then forgets them.
 */
#include "toolbase/csend_input.hpp"

#include <string>

#include "runtime/window_system.hpp"
#include "toolbase/mutility_forms.hpp"

namespace toolbase {

INPUT_TYPE CSendInput::KeyRecord(int16_t nKey, uint32_t flags) {
  INPUT_TYPE record;
  record.dwType = runtime::ui::INPUT_KEYBOARD;
  record.ki.wVk = static_cast<uint16_t>(nKey);
  record.ki.dwFlags = flags;
  return record;
}

void CSendInput::Queue(const INPUT_TYPE& record, int16_t nType) {
  // A full queue grows by a single slot, which also covers the empty state after Reset.
  if (size_ >= maxSize_) {
    queue_.resize(static_cast<size_t>(maxSize_) + 1);
    ++maxSize_;
  }
  INPUT_TYPE& slot = queue_[static_cast<size_t>(size_)];
  slot = record;
  // Replaces the type set by KeyRecord, so the caller's nType decides.
  slot.dwType = static_cast<uint32_t>(nType);
  ++size_;
}

void CSendInput::MaxSize(int32_t value) {
  if (value <= 0) return;
  queue_.resize(static_cast<size_t>(value));
  maxSize_ = value;
  // Shrinking drops the newest records: with five queued, a value of 3 keeps the first three.
  if (size_ > value) size_ = value;
}

void CSendInput::Reset() {
  queue_.clear();
  size_ = 0;
  maxSize_ = 0;
  keysUp_.Clear();
  keysDown_.Clear();
}

void CSendInput::KeyUp(int16_t nKey, int16_t nType) { Queue(KeyRecord(nKey, runtime::ui::KEYEVENTF_KEYUP), nType); }

void CSendInput::KeyDown(int16_t nKey, int16_t nType) { Queue(KeyRecord(nKey, 0), nType); }

void CSendInput::MouseKey(int32_t nEvent, int16_t nType) {
  INPUT_TYPE record;
  record.mi.dwFlags = static_cast<uint32_t>(nEvent);
  Queue(record, nType);
}

void CSendInput::Send() {
  if (size_ == 0) return;
  runtime::ui::CurrentWindowSystem().Input().SendInput(
      std::span<const INPUT_TYPE>(queue_.data(), static_cast<size_t>(size_)));
  if (autoReset_) {
    // Has to come before Reset, which clears the remembered keys.
    RestoreKeyPos();
    Reset();
  }
}

void CSendInput::RememberKeyPos(int16_t nKey) {
  const std::string key = std::to_string(nKey);
  // The first remembered state wins; later calls for the same key change nothing.
  if (keysUp_.Exists(key) || keysDown_.Exists(key)) return;
  if (MUtility::IsKeyDown(nKey)) {
    keysDown_.Add(nKey, key);
  } else {
    keysUp_.Add(nKey, key);
  }
}

void CSendInput::RestoreKeyPos() {
  if (keysUp_.Count() == 0 && keysDown_.Count() == 0) return;
  std::vector<INPUT_TYPE> records;
  for (const int16_t key : keysUp_) records.push_back(KeyRecord(key, runtime::ui::KEYEVENTF_KEYUP));
  for (const int16_t key : keysDown_) records.push_back(KeyRecord(key, 0));
  runtime::ui::CurrentWindowSystem().Input().SendInput(records);
}

}  // namespace toolbase
