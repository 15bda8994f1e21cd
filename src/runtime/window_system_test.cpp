/*
 * Exercises the in-memory key state, the printer and the per-thread window system, then mouse
 * events sent through the current system. The key and printer tests use local objects, while the
 * others install a ScopedWindowSystem, so that what they press or install goes away with the
 * scope.
 */
#include "runtime/window_system.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/com_error.hpp"
#include "runtime/com_error.hpp"

namespace runtime::ui {
namespace {

TEST(InMemoryKeyState, KeysAndButtonsAreDownFromPressUntilRelease) {
  InMemoryKeyState keys;
  EXPECT_FALSE(keys.IsKeyDown(vbKeyLButton));
  keys.Press(vbKeyLButton);
  // A second press adds nothing, since a key is one flag, so the single Release below brings it
  // up.
  keys.Press(vbKeyLButton);
  keys.Press(vbKeyF1);
  EXPECT_TRUE(keys.IsKeyDown(vbKeyLButton));
  EXPECT_FALSE(keys.IsKeyDown(vbKeyRButton));
  EXPECT_FALSE(keys.IsKeyDown(vbKeyMButton));
  keys.Release(vbKeyLButton);
  EXPECT_FALSE(keys.IsKeyDown(vbKeyLButton));
  EXPECT_TRUE(keys.IsKeyDown(vbKeyF1));
  keys.Press(255);
  EXPECT_TRUE(keys.IsKeyDown(255));
  keys.ReleaseAll();
  EXPECT_FALSE(keys.IsKeyDown(vbKeyF1));
  EXPECT_FALSE(keys.IsKeyDown(255));
}

TEST(InMemoryKeyState, CodesOutside0To255AreNeverDownAndCannotBePressed) {
  InMemoryKeyState keys;
  // The nearest codes on either side of the range, and one far beyond it. ADD_FAILURE, unlike
  // FAIL, lets the loop go on to the next code.
  for (int32_t code : {-1, 256, 65535}) {
    EXPECT_FALSE(keys.IsKeyDown(code));
    try {
      keys.Press(code);
      ADD_FAILURE() << "pressed " << code;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidProcedureCall);
    }
  }
}

TEST(InMemoryPrinter, PrintsLinesIntoDocumentsAtEndDoc) {
  InMemoryPrinter printer("Office");
  printer.EndDoc();  // nothing printed: no document
  printer.Print("first");
  // An empty string is still an item, so the first document ends up with two.
  printer.Print("");
  EXPECT_EQ(printer.OpenDocument(), (std::vector<std::string>{"first", ""}));
  printer.EndDoc();
  printer.Print("second");
  printer.EndDoc();
  EXPECT_TRUE(printer.OpenDocument().empty());
  EXPECT_EQ(printer.Documents(),
            (std::vector<std::vector<std::string>>{{"first", ""}, {"second"}}));
}

TEST(InMemoryPrinter, OrientationTurnsThePage) {
  InMemoryPrinter printer("Office");
  EXPECT_FLOAT_EQ(printer.Width(), 12240);
  EXPECT_FLOAT_EQ(printer.Height(), 15840);
  printer.Orientation(vbPRORLandscape);
  EXPECT_FLOAT_EQ(printer.Width(), 15840);
  EXPECT_FLOAT_EQ(printer.Height(), 12240);
  // The orientation is checked before it is stored, so the refused 3 leaves the page in landscape,
  // as the test's last line confirms.
  try {
    printer.Orientation(3);
    FAIL() << "accepted orientation 3";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errInvalidPropertyValue);
  }
  EXPECT_EQ(printer.Orientation(), vbPRORLandscape);
}

TEST(CurrentWindowSystem, IsInMemoryWithoutAPrinterUntilReplaced) {
  // The address is kept to show at the end that the scope below put this same object back, not a
  // new one like it.
  auto* system = dynamic_cast<InMemoryWindowSystem*>(&CurrentWindowSystem());
  ASSERT_NE(system, nullptr);
  try {
    CurrentWindowSystem().DefaultPrinter();
    FAIL() << "a printer where none is installed";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errPrinterInformation);
  }
  {
    ScopedWindowSystem<InMemoryWindowSystem> windows;
    EXPECT_EQ(&CurrentWindowSystem(), &*windows);
    windows->InstallPrinter("Office");
    EXPECT_EQ(CurrentWindowSystem().DefaultPrinter().DeviceName(), "Office");
    windows->RemovePrinter();
    EXPECT_THROW(CurrentWindowSystem().DefaultPrinter(), ComError);
  }
  EXPECT_EQ(&CurrentWindowSystem(), system);
}

TEST(CurrentWindowSystem, EachThreadHasItsOwn) {
  ScopedWindowSystem<InMemoryWindowSystem> mine;
  mine->Keys().Press(vbKeyLButton);
  // Both flags start as true, the failing value, so the test cannot pass unless the thread ran and
  // set them.
  bool otherSeesTheButton = true;
  bool otherIsMine = true;
  std::thread([&] {
    otherIsMine = &CurrentWindowSystem() == &*mine;
    otherSeesTheButton = CurrentWindowSystem().Keys().IsKeyDown(vbKeyLButton);
  }).join();
  EXPECT_FALSE(otherIsMine);
  EXPECT_FALSE(otherSeesTheButton);
  EXPECT_TRUE(CurrentWindowSystem().Keys().IsKeyDown(vbKeyLButton));
}

}  // namespace
}  // namespace runtime::ui

namespace runtime::ui {
namespace {

TEST(MouseEvent, ButtonUpEventsReleaseTheHeldButtons) {
  ScopedWindowSystem<InMemoryWindowSystem> system;
  mouse_event(MOUSEEVENTF_LEFTDOWN);
  mouse_event(MOUSEEVENTF_RIGHTDOWN);
  EXPECT_TRUE(system->Keys().IsKeyDown(vbKeyLButton));
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  EXPECT_FALSE(system->Keys().IsKeyDown(vbKeyLButton));
  EXPECT_TRUE(system->Keys().IsKeyDown(vbKeyRButton));
  mouse_event(MOUSEEVENTF_RIGHTUP);
  EXPECT_FALSE(system->Keys().IsKeyDown(vbKeyRButton));
  // One batch for each of the four calls; index 2 is the third call, the left button's release.
  ASSERT_EQ(system->Input().Batches().size(), 4u);
  EXPECT_EQ(system->Input().Batches()[2][0].mi.dwFlags, MOUSEEVENTF_LEFTUP);
}

}  // namespace
}  // namespace runtime::ui
