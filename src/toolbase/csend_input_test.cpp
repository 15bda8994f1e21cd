/*
 * Checks the queue against an in-memory window system that records each batch and keeps a key
 * state. Tests fill a CSendInput, call Send, then compare the recorded batches as text through
 * Describe, or ask MUtility what is now held down. Each test installs its own system before it
 * makes the input object, so batches and key state start fresh.
 */
#include "toolbase/csend_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/window_system.hpp"
#include "toolbase/mutility_forms.hpp"

namespace toolbase {
namespace {

using runtime::ui::InMemoryWindowSystem;
using runtime::ui::InputRecord;
using runtime::ui::ScopedWindowSystem;

// "down 65", "up 65", "mouse 2" for each record of a batch.
std::vector<std::string> Describe(const std::vector<InputRecord>& batch) {
  std::vector<std::string> lines;
  for (const InputRecord& r : batch) {
    if (r.dwType == runtime::ui::INPUT_KEYBOARD) {
      // Bit 2 of the keyboard flags marks a release; without it the record is a press.
      lines.push_back(std::string(r.ki.dwFlags & 2 ? "up " : "down ") + std::to_string(r.ki.wVk));
    } else {
      lines.push_back("type " + std::to_string(r.dwType) + " flags " + std::to_string(r.mi.dwFlags));
    }
  }
  return lines;
}

TEST(CSendInput, SendsOneBatchAndEmptiesTheQueue) {
  ScopedWindowSystem<InMemoryWindowSystem> system;
  CSendInput input;
  EXPECT_EQ(input.Size(), 0);
  EXPECT_EQ(input.MaxSize(), 0);
  EXPECT_TRUE(input.AutoResetAfterSend());

  input.Send();
  EXPECT_TRUE(system->Input().Batches().empty()) << "nothing queued: nothing sent";

  input.KeyDown(65);
  input.KeyUp(65);
  input.Send();
  ASSERT_EQ(system->Input().Batches().size(), 1u);
  EXPECT_EQ(Describe(system->Input().Batches()[0]), (std::vector<std::string>{"down 65", "up 65"}));
  EXPECT_EQ(input.Size(), 0);
  // The automatic reset gives up the capacity too, not only the records.
  EXPECT_EQ(input.MaxSize(), 0);

  // The record as the system reads it: type, then the key record zero-filled.
  const InputRecord& down = system->Input().Batches()[0][0];
  // Comparing raw bytes catches a wrong offset or a field left unset, which the text from Describe
  // would not show.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&down);
  const std::vector<unsigned char> expected = {1, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + sizeof(InputRecord)), expected);
}

TEST(CSendInput, MouseButtonsReachTheKeyState) {
  ScopedWindowSystem<InMemoryWindowSystem> system;
  CSendInput input;
  input.AutoResetAfterSend(false);
  input.MouseKey(mouseEventRightButtonDown);
  input.Send();
  EXPECT_TRUE(MUtility::IsMouseButtonDown(2));
  // The record must go before the release is queued, or the next Send would press the button
  // again.
  EXPECT_EQ(input.Size(), 1) << "kept without auto reset";
  input.Reset();
  input.MouseKey(mouseEventRightButtonUp);
  input.Send();
  EXPECT_FALSE(MUtility::IsMouseButtonDown(2));
  // Batch 0 holds the press, so the release is batch 1.
  EXPECT_EQ(Describe(system->Input().Batches()[1]), (std::vector<std::string>{"type 0 flags 16"}));
}

TEST(CSendInput, GrowsByOneWhenFullAndShrinksWithMaxSize) {
  ScopedWindowSystem<InMemoryWindowSystem> system;
  CSendInput input;
  input.MaxSize(10);
  for (int i = 0; i < 3; ++i) input.KeyDown(static_cast<int16_t>(65 + i));
  EXPECT_EQ(input.Size(), 3);
  EXPECT_EQ(input.MaxSize(), 10);
  // Records 4 to 10 fill the capacity of 10; only the eleventh makes it grow, to 11.
  for (int i = 3; i < 11; ++i) input.KeyDown(static_cast<int16_t>(65 + i));
  EXPECT_EQ(input.Size(), 11);
  EXPECT_EQ(input.MaxSize(), 11);

  input.MaxSize(0);
  input.MaxSize(-3);
  EXPECT_EQ(input.MaxSize(), 11);

  // Drops the last nine of the eleven records, leaving 65 and 66.
  input.MaxSize(2);
  EXPECT_EQ(input.Size(), 2);
  EXPECT_EQ(input.MaxSize(), 2);
  // The queue is full again at 2, so this release takes the capacity to 3 and lands behind the two
  // kept presses.
  input.KeyUp(65);
  EXPECT_EQ(input.MaxSize(), 3);
  input.Send();
  EXPECT_EQ(Describe(system->Input().Batches().at(0)), (std::vector<std::string>{"down 65", "down 66", "up 65"}));
}

TEST(CSendInput, RestoresRememberedKeysUpFirstThenDown) {
  ScopedWindowSystem<InMemoryWindowSystem> system;
  system->Keys().Press(runtime::ui::vbKeyShift);
  CSendInput input;
  input.RememberKeyPos(runtime::ui::vbKeyShift);
  input.RememberKeyPos(runtime::ui::vbKeyControl);
  system->Keys().Release(runtime::ui::vbKeyShift);
  input.RememberKeyPos(runtime::ui::vbKeyShift);  // already remembered as down
  // Leaves Control down after the first batch, so the restore has something to undo: Control was
  // up when remembered.
  input.KeyDown(runtime::ui::vbKeyControl);
  input.Send();
  // One batch for the queue and one for the restore, which puts both remembered keys into a single
  // call.
  ASSERT_EQ(system->Input().Batches().size(), 2u);
  EXPECT_EQ(Describe(system->Input().Batches()[1]), (std::vector<std::string>{"up 17", "down 16"}));
  EXPECT_TRUE(MUtility::IsKeyDown(runtime::ui::vbKeyShift));
  EXPECT_FALSE(MUtility::IsKeyDown(runtime::ui::vbKeyControl));

  // Reset forgot the keys: nothing more to restore.
  input.RestoreKeyPos();
  EXPECT_EQ(system->Input().Batches().size(), 2u);
}

}  // namespace
}  // namespace toolbase
