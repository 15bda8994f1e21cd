/*
 * Checks the forwarders together with the MUtility code behind them, since the calls run through
 * to the real implementation. The cases on shared objects run in fresh threads, because those
 * objects are made once per thread and would otherwise carry over from earlier use. The remaining
 * cases need no such isolation: they check returned values, newly made helpers and the in-out
 * ordinal.
 */
#include "toolbase/gutility_shared.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/text_box.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using runtime::testing::InFreshThread;

constexpr GUtilityShared kUtility{};

TEST(SharedObjects, AreMadeOncePerThread) {
  InFreshThread([] {
    // Both pointers stay held until the nested thread below has compared against them, so its new
    // objects cannot reuse these addresses and make the inequality checks fail by chance.
    std::shared_ptr<CPrintSeparators> defaults = kUtility.DefaultPrintSeparators();
    std::shared_ptr<CMousePointerStack> pointers = kUtility.PointerStack();
    EXPECT_EQ(kUtility.DefaultPrintSeparators(), defaults);
    EXPECT_EQ(kUtility.PrintSeparators(), defaults);
    EXPECT_EQ(kUtility.PrintSeparators(nullptr), defaults);
    EXPECT_NE(kUtility.ClipboardPrintSeparators(), defaults);
    EXPECT_EQ(kUtility.ClipboardPrintSeparators(), kUtility.ClipboardPrintSeparators());
    EXPECT_EQ(kUtility.PointerStack(), pointers);

    const auto own = std::make_shared<CPrintSeparators>();
    EXPECT_EQ(kUtility.PrintSeparators(own), own);

    InFreshThread([&] {
      EXPECT_NE(kUtility.DefaultPrintSeparators(), defaults) << "another thread has its own";
      EXPECT_NE(kUtility.PointerStack(), pointers);
    });
  });
}

TEST(SharedObjects, PrintSeparatorSetsHoldTheirCharacters) {
  InFreshThread([] {
    const auto defaults = kUtility.DefaultPrintSeparators();
    // These four are the ASCII separator control characters: group 1D, unit 1F, record 1E and file
    // 1C.
    EXPECT_EQ(defaults->LstSeparator(), "\x1d");
    EXPECT_EQ(defaults->ColSeparator(), "\x1f");
    EXPECT_EQ(defaults->RowSeparator(), "\x1e");
    EXPECT_EQ(defaults->TblSeparator(), "\x1c");
    const auto clipboard = kUtility.ClipboardPrintSeparators();
    EXPECT_EQ(clipboard->LstSeparator(), "\v");
    EXPECT_EQ(clipboard->ColSeparator(), "\t");
    // Tabs between columns and CRLF between rows give the plain text form that spreadsheets accept
    // when pasted.
    EXPECT_EQ(clipboard->RowSeparator(), "\r\n");
    EXPECT_EQ(clipboard->TblSeparator(), "\r\n\r\n");
  });
}

TEST(SharedObjects, ThePointerStackDrivesTheThreadsScreen) {
  InFreshThread([] {
    // The window system has to be in place before the first PointerStack call, because making the
    // stack already sets this screen's pointer.
    const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
    // Starts from a pointer other than the default, so that the change made by the new stack can
    // be seen.
    system->GetScreen().MousePointer(runtime::ui::vbArrow);
    const auto pointers = kUtility.PointerStack();
    EXPECT_EQ(system->GetScreen().MousePointer(), runtime::ui::vbDefault) << "a new stack shows the default";
    pointers->Push(runtime::ui::vbHourglass);
    pointers->Push(runtime::ui::vbArrow);
    // Resets through a second PointerStack call, which reaches the same stack, and one Reset
    // undoes both pushes.
    kUtility.PointerStack()->Reset();
    EXPECT_EQ(system->GetScreen().MousePointer(), runtime::ui::vbDefault);
  });
}

TEST(LVItemPropertyArgument, SplitsTheArgumentFromTheOrdinal) {
  struct Case {
    int32_t ord;
    int32_t base;
    int32_t argument;
    int32_t ordAfter;
  };
  // The argument is ord & (base - 1), and it is then subtracted from ord unless it is negative.
  // For 7 with base 6 the mask is 5, so the argument is 5 and 2 remains; for -1 with base 256 the
  // argument is 255 and -256 remains.
  const Case cases[] = {
      {515, 256, 3, 512},
      {512, 256, 0, 512},
      {7, 6, 5, 2},  // mask 5: not a power of two, used as it is
      {255, 256, 255, 0},
      {-1, 256, 255, -256},
      {std::numeric_limits<int32_t>::min() + 1, 256, 1, std::numeric_limits<int32_t>::min()},
      {9, 1, 0, 9},    // mask 0
      {9, 0, 9, 0},    // mask -1: everything is the argument
      {-9, 0, -9, -9},  // a negative argument leaves ord alone
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 1,
       1},
  };
  for (const Case& c : cases) {
    // The call changes its ordinal in place, so it works on a copy and the table row stays intact
    // for the failure messages.
    int32_t ord = c.ord;
    EXPECT_EQ(kUtility.LVItemPropertyArgument(ord, c.base), c.argument) << c.ord << " base " << c.base;
    EXPECT_EQ(ord, c.ordAfter) << c.ord << " base " << c.base;
  }
  int32_t ord = 515;
  EXPECT_EQ(kUtility.LVItemPropertyArgument(ord), 3) << "the base is 256 by default";

  ord = 515;
  // The mask is base - 1, which does not fit in 32 bits for the lowest int32_t. The error comes
  // before ord is written, so it still holds 515.
  runtime::testing::ExpectError(runtime::errOverflow, [&] {
    kUtility.LVItemPropertyArgument(ord, std::numeric_limits<int32_t>::min());
  });
  EXPECT_EQ(ord, 515);
}

TEST(Factories, MakeNewInitializedHelpers) {
  const auto column = kUtility.CreateLVItemProperty(1024, "Name");
  EXPECT_EQ(column->Id(), 1024);
  EXPECT_EQ(column->Name(), "Name");
  EXPECT_EQ(column->Width(), 2000);
  EXPECT_EQ(column->Alignment(), lvpColumnLeft);
  EXPECT_TRUE(column->Visible());
  EXPECT_FALSE(column->IsList());
  EXPECT_FALSE(column->Hidden());
  const auto list = kUtility.CreateLVItemProperty(1280, "Servers", 900, lvpColumnCenter, false, true);
  EXPECT_EQ(list->Width(), 900);
  EXPECT_EQ(list->Alignment(), lvpColumnCenter);
  EXPECT_FALSE(list->Visible());
  EXPECT_TRUE(list->IsList());
  EXPECT_NE(kUtility.CreateLVItemProperty(1024, "Name"), column);

  const auto key = kUtility.ModifiedKeyCode(65, 3);
  EXPECT_EQ(key->ToString(), "Shift+Ctrl+A");
  // Without a modifier the mask is 0, and it still appears after the colon in the key.
  EXPECT_EQ(kUtility.ModifiedKeyCode(113)->Key(), "113:0");

  const auto box = std::make_shared<runtime::ui::InMemoryTextBox>();
  const auto watcher = kUtility.TextEx(box);
  EXPECT_FALSE(watcher->Changed());
  box->Text("typed");
  EXPECT_TRUE(watcher->Changed());
  // A null text box is accepted, and its watcher reports no change.
  EXPECT_FALSE(kUtility.TextEx(nullptr)->Changed());
}

TEST(OverlayImageKey, IsTheIndexInDecimal) {
  EXPECT_EQ(kUtility.OverlayImageKey(3), "OverlayImageKey:3");
  EXPECT_EQ(kUtility.OverlayImageKey(-1), "OverlayImageKey:-1");
  EXPECT_EQ(kUtility.OverlayImageKey(0), "OverlayImageKey:0");
  // The lowest int32_t has no positive counterpart, so formatting it by negating first would
  // overflow.
  EXPECT_EQ(kUtility.OverlayImageKey(std::numeric_limits<int32_t>::min()), "OverlayImageKey:-2147483648");
}

}  // namespace
}  // namespace toolbase
