/*
 * Drives the in-memory text box through its public methods. Handlers count or log their calls in
 * local variables, and the expectations compare these afterwards. Each test has its own box, so no
 * state passes from one to the next.
 */
#include "runtime/text_box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"

namespace runtime::ui {
namespace {

TEST(InMemoryTextBox, RaisesChangeOnlyWhenTheTextChanges) {
  InMemoryTextBox box;
  int changes = 0;
  box.OnChange([&] { ++changes; });
  box.Text("abc");
  box.Text("abc");
  box.Text("");
  // The first and third calls count; the second sets equal text.
  EXPECT_EQ(changes, 2);
}

TEST(InMemoryTextBox, KeepsTheSelectionInsideTheText) {
  InMemoryTextBox box;
  box.Text("Zürich");
  box.SelStart(2);
  box.SelLength(3);
  EXPECT_EQ(box.SelText(), "ric") << "positions count characters";

  box.SelLength(100);
  // Six characters less the start of 2 leave 4.
  EXPECT_EQ(box.SelLength(), 4);
  box.SelStart(100);
  EXPECT_EQ(box.SelStart(), 6);
  EXPECT_EQ(box.SelLength(), 0) << "a new start empties the selection";

  testing::ExpectError(errInvalidPropertyValue, [&] { box.SelStart(-1); });
  testing::ExpectError(errInvalidPropertyValue, [&] { box.SelLength(-1); });
  // The refused calls left the earlier start in place.
  EXPECT_EQ(box.SelStart(), 6);

  box.Text("new");
  EXPECT_EQ(box.SelStart(), 0) << "new text puts the selection at its start";
}

TEST(InMemoryTextBox, CallsHandlersInOrderUntilRemoved) {
  InMemoryTextBox box;
  std::vector<std::string> calls;
  const auto focus = box.OnGotFocus([&] { calls.push_back("focus"); });
  box.OnMouseDown([&](int16_t button, int16_t shift, float, float) {
    calls.push_back("down " + std::to_string(button) + " " + std::to_string(shift));
  });
  box.OnMouseUp([&](int16_t button, int16_t, float, float) { calls.push_back("up " + std::to_string(button)); });
  box.MouseDown(2, 1);
  box.Focus();
  box.MouseUp(2);
  box.RemoveHandler(focus);
  box.Focus();
  EXPECT_EQ(calls, (std::vector<std::string>{"down 2 1", "focus", "up 2"}));
}

TEST(InMemoryTextBox, AHandlerMayRemoveItself) {
  InMemoryTextBox box;
  int calls = 0;
  TextBox::HandlerId id = 0;
  // The lambda takes id by reference, because OnChange returns the id only after the lambda has
  // been built.
  id = box.OnChange([&] {
    ++calls;
    box.RemoveHandler(id);
  });
  box.Text("a");
  box.Text("b");
  // The second text raises Change with no handler left.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace runtime::ui
