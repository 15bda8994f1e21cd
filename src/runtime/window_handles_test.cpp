/*
 * Checks the in-memory window table through its public calls: state read back after each change,
 * refusals that leave state alone, combo box parts, and one table per thread. The table tests each
 * build their own InMemoryWindowHandles, so a handle from one test means nothing in another; the
 * last test goes through the thread's current table.
 */
#include "runtime/window_handles.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace runtime::ui {
namespace {

TEST(InMemoryWindowHandles, StyleParentZOrderAndRedraw) {
  InMemoryWindowHandles windows;
  const WindowHandle form = windows.CreateWindow(WS_POPUP);
  const WindowHandle box = windows.CreateWindow(WS_CHILD, form);
  EXPECT_EQ(windows.GetStyle(form), WS_POPUP);
  EXPECT_EQ(windows.Parent(box), form);

  EXPECT_TRUE(windows.SetStyle(box, WS_CHILD | ES_NUMBER));
  EXPECT_EQ(windows.GetStyle(box), WS_CHILD | ES_NUMBER);

  EXPECT_TRUE(windows.SetWindowPos(form, HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(windows.TopMost(form));
  // The flag outweighs the insert-after value, so HWND_NOTOPMOST has no effect here while the
  // frame refresh still counts.
  EXPECT_TRUE(windows.SetWindowPos(form, HWND_NOTOPMOST, SWP_NOZORDER | SWP_FRAMECHANGED));
  EXPECT_TRUE(windows.TopMost(form)) << "SWP_NOZORDER keeps the z-order";
  EXPECT_EQ(windows.FrameChanges(form), 1);

  EXPECT_TRUE(windows.Redraw(box));
  windows.SendMessage(box, WM_SETREDRAW, 0, 0);
  EXPECT_FALSE(windows.Redraw(box));
  windows.SendMessage(box, WM_SETREDRAW, -1, 0);
  EXPECT_TRUE(windows.Redraw(box));
}

TEST(InMemoryWindowHandles, ReParentingRefusesMissingWindowsAndCycles) {
  InMemoryWindowHandles windows;
  const WindowHandle outer = windows.CreateWindow();
  const WindowHandle inner = windows.CreateWindow(WS_CHILD, outer);
  EXPECT_FALSE(windows.SetParent(outer, inner));
  EXPECT_FALSE(windows.SetParent(outer, outer));
  // The two handles made here are 0x104 and 0x108, so 12345 names no window.
  EXPECT_FALSE(windows.SetParent(inner, 12345));
  EXPECT_EQ(windows.Parent(inner), outer);
  // Inner has to leave outer first; the next call was refused above because inner still stood
  // under outer.
  EXPECT_TRUE(windows.SetParent(inner, 0));
  EXPECT_TRUE(windows.SetParent(outer, inner));
  EXPECT_EQ(windows.Parent(outer), inner);
}

TEST(InMemoryWindowHandles, AHandleThatIsNoWindowIsRefusedQuietly) {
  InMemoryWindowHandles windows;
  EXPECT_EQ(windows.GetStyle(0), 0u);
  EXPECT_FALSE(windows.SetStyle(77, WS_CHILD));
  EXPECT_FALSE(windows.SetWindowPos(77, HWND_TOPMOST, 0));
  EXPECT_FALSE(windows.SetParent(77, 0));
  EXPECT_EQ(windows.SendMessage(77, WM_SETREDRAW, 0, 0), 0);
  EXPECT_FALSE(windows.GetComboBoxInfo(77));
}

TEST(InMemoryWindowHandles, ComboBoxesHaveAListAndMaybeAnEditField) {
  InMemoryWindowHandles windows;
  const WindowHandle editable = windows.CreateComboBox();
  const WindowHandle dropDownList = windows.CreateComboBox(false);
  const auto parts = windows.GetComboBoxInfo(editable);
  ASSERT_TRUE(parts);
  EXPECT_TRUE(windows.IsWindow(parts->Edit));
  EXPECT_EQ(windows.Parent(parts->Edit), editable);
  EXPECT_TRUE(windows.IsWindow(parts->List));
  EXPECT_EQ(windows.GetComboBoxInfo(dropDownList)->Edit, 0);
  EXPECT_FALSE(windows.GetComboBoxInfo(parts->List)) << "a part is no combo box";
}

TEST(CurrentWindowHandles, EachThreadHasItsOwnTableUntilReplaced) {
  const ScopedWindowHandles<InMemoryWindowHandles> scoped;
  const WindowHandle window = scoped->CreateWindow(WS_CHILD);
  EXPECT_EQ(CurrentWindowHandles().GetStyle(window), WS_CHILD);
  // The new thread's first call makes an empty table there, so the handle is unknown and its style
  // reads 0. Joining at once keeps the check inside the test.
  std::thread([window] { EXPECT_EQ(CurrentWindowHandles().GetStyle(window), 0u); }).join();
}

}  // namespace
}  // namespace runtime::ui
