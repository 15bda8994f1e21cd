/*
 * Checks the form, window-handle, key, colour and printer helpers against in-memory versions of
 * the window system and window table. The placement tests share a fixture whose form has known
 * twip and pixel edges; they change it while minimized or maximized, look at the restored
 * rectangle, and often restore the form to see the result in twips. The colour test runs in a
 * fresh thread because the store is per thread and must still be untouched when it starts.
 */
#include "toolbase/mutility_forms.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/gutility_forms.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::ui::InMemoryForm;
using runtime::ui::InMemoryWindowHandles;
using runtime::ui::InMemoryWindowSystem;
using runtime::ui::PixelRect;
using runtime::ui::ScopedWindowHandles;
using runtime::ui::ScopedWindowSystem;
using runtime::ui::vbMaximized;
using runtime::ui::vbMinimized;
using runtime::ui::vbNormal;

TEST(FormWindowState, OnlyMaximizedSurvivesEverythingElseIsNormal) {
  const struct {
    int16_t asked;
    int16_t set;
  } cases[] = {{0, vbNormal}, {1, vbNormal}, {2, vbMaximized}, {7, vbNormal}};
  // Each form starts maximized, so the cases that expect normal pass only if the setter really
  // changes the state.
  for (const auto& c : cases) {
    InMemoryForm form;
    form.WindowState(vbMaximized);
    SetFormWindowState(&form, c.asked);
    EXPECT_EQ(form.WindowState(), c.set) << c.asked;
  }

  for (const int16_t state : {vbNormal, vbMinimized, vbMaximized}) {
    InMemoryForm form;
    form.WindowState(state);
    // The getter yields only 0 or 2, so -1 would show an output that was never written.
    int16_t read = -1;
    GetFormWindowState(&form, read);
    EXPECT_EQ(read, state == vbMaximized ? vbMaximized : vbNormal) << state;
  }

  int16_t untouched = 5;
  GetFormWindowState(nullptr, untouched);
  SetFormWindowState(nullptr, 2);
  EXPECT_EQ(untouched, 5);
}

// A form at (1500, 750), 4800 x 3600 twips: pixels (100, 50) to (420, 290)
// at the in-memory screen's 15 twips a pixel.
class FormNormalPlacementTest : public ::testing::Test {
protected:
  // Declared before form_, so the window system is in place before the form is built and is
  // destroyed after it.
  ScopedWindowSystem<InMemoryWindowSystem> system_;
  InMemoryForm form_{1500, 750, 4800, 3600};

  void Restore() { form_.WindowState(vbNormal); }
  // Needs a form that has a placement, since the optional is dereferenced without a test.
  PixelRect Placement() const { return *form_.GetNormalPlacement(); }
};

TEST_F(FormNormalPlacementTest, ANormalFormIsMovedAndReadDirectly) {
  SetFormNormalSize(&form_, 6000, 4500);
  // The size setter hands the current position back to Move, so the left edge has to stay at 1500.
  EXPECT_EQ(form_.Left(), 1500);
  EXPECT_EQ(form_.Width(), 6000);
  SetFormNormalPos(&form_, 30, 45);
  EXPECT_EQ(form_.Left(), 30);
  EXPECT_EQ(form_.Height(), 4500);
  SetFormNormalSizeAndPos(&form_, 7, 8, 9, 10);  // twips, not whole pixels: a normal form takes them as they are

  float x = 0, y = 0, dx = 0, dy = 0;
  GetFormNormalSizeAndPos(&form_, x, y, dx, dy);
  EXPECT_EQ(std::vector<float>({x, y, dx, dy}), std::vector<float>({7, 8, 9, 10}));
}

TEST_F(FormNormalPlacementTest, SettingTheSizeOfAMaximizedFormShowsOnlyOnceRestored) {
  form_.WindowState(vbMaximized);
  SetFormNormalSize(&form_, 6000, 4500);
  EXPECT_EQ(form_.Width(), 15360) << "still covers the screen";
  // 100 + 6000 / 15 = 500 and 50 + 4500 / 15 = 350; the top left corner stays.
  EXPECT_EQ(Placement(), (PixelRect{100, 50, 500, 350}));
  Restore();
  EXPECT_EQ(std::vector<float>({form_.Left(), form_.Top(), form_.Width(), form_.Height()}),
            std::vector<float>({1500, 750, 6000, 4500}));
}

TEST_F(FormNormalPlacementTest, AMinimizedFormReportsItsRestoredRectangleInTwips) {
  form_.WindowState(vbMinimized);
  float x = 0, y = 0, dx = 0, dy = 0;
  // The pixel corner (100, 50) times 15 gives 1500 and 750.
  GetFormNormalPos(&form_, x, y);
  EXPECT_EQ(x, 1500);
  EXPECT_EQ(y, 750);
  GetFormNormalSize(&form_, dx, dy);
  EXPECT_EQ(dx, 4800);
  EXPECT_EQ(dy, 3600);

  // At 12 x 20 twips a pixel the restored rectangle is (125, 38) to (525, 218)
  // pixels (37.5 and 217.5 round to even): the top comes back in whole pixels.
  system_->GetScreen().SetTwipsPerPixel(12, 20);
  // 125 x 12 = 1500 and 38 x 20 = 760; the size is 400 x 12 = 4800 by 180 x 20 = 3600. This also
  // shows that the scale is read at each call and not remembered.
  GetFormNormalSizeAndPos(&form_, x, y, dx, dy);
  EXPECT_EQ(std::vector<float>({x, y, dx, dy}), std::vector<float>({1500, 760, 4800, 3600}));
}

TEST_F(FormNormalPlacementTest, PositionsRoundToWholePixelsHalvesToEvenAndKeepThePixelSize) {
  // Each expected rectangle keeps the size of 320 x 240 pixels: the first ends at 102 + 320 = 422
  // and 50 + 240 = 290, and the one at -15 twips starts at pixel -1 and ends at 319.
  const struct {
    float x, y;
    PixelRect placement;
  } cases[] = {
      {1522.5f, 757.5f, {102, 50, 422, 290}},  // 101.5 -> 102, 50.5 -> 50
      {1537.5f, 772.5f, {102, 52, 422, 292}},  // 102.5 -> 102, 51.5 -> 52
      {-15, 0, {-1, 0, 319, 240}},
  };
  for (const auto& c : cases) {
    // The form must not be normal here, or the setter would move it directly in twips and nothing
    // would be rounded.
    form_.WindowState(vbMaximized);
    SetFormNormalPos(&form_, c.x, c.y);
    EXPECT_EQ(Placement(), c.placement) << c.x;
    Restore();
    // Puts the starting rectangle back, so that no case builds on the result of the one before.
    form_.Move(1500, 750, 4800, 3600);
  }
}

TEST_F(FormNormalPlacementTest, TheRectangleRoundsEachEdgeOnItsOwn) {
  form_.WindowState(vbMinimized);
  // (22.5 + 15) / 15 = 2.5 -> 2; the left edge 22.5 / 15 = 1.5 -> 2.
  SetFormNormalSizeAndPos(&form_, 22.5f, 30, 15, 7.4f);
  // The vertical edges fall together too: 30 / 15 = 2, and (30 + 7.4) / 15 is about 2.49, which
  // rounds to 2.
  EXPECT_EQ(Placement(), (PixelRect{2, 2, 2, 2}));
  // These values are whole pixels: 300 / 15 = 20, 1800 / 15 = 120, 150 / 15 = 10 and 900 / 15 =
  // 60. The restored form therefore shows exactly the twips that were asked for.
  SetFormNormalSizeAndPos(&form_, 300, 150, 1500, 750);
  EXPECT_EQ(Placement(), (PixelRect{20, 10, 120, 60}));
  Restore();
  EXPECT_EQ(std::vector<float>({form_.Left(), form_.Top(), form_.Width(), form_.Height()}),
            std::vector<float>({300, 150, 1500, 750}));
}

// A form whose window the platform cannot place.
class UnplacedForm : public InMemoryForm {
public:
  std::optional<PixelRect> GetNormalPlacement() const override { return std::nullopt; }
  bool SetNormalPlacement(const PixelRect&) override {
    // Counted because ChangePlacement drops the result, so returning false would not reveal that a
    // write was tried.
    ++writes;
    return false;
  }
  int writes = 0;
};

TEST(FormNormalPlacement, NothingHappensWithoutAFormOrAPlacement) {
  float x = 1, y = 2, dx = 3, dy = 4;
  GetFormNormalSizeAndPos(nullptr, x, y, dx, dy);
  SetFormNormalSizeAndPos(nullptr, 5, 6, 7, 8);
  EXPECT_EQ(std::vector<float>({x, y, dx, dy}), std::vector<float>({1, 2, 3, 4}));

  UnplacedForm form;
  // Being maximized sends the helpers to the placement; a normal form would simply be moved.
  form.WindowState(vbMaximized);
  SetFormNormalSize(&form, 10, 10);
  SetFormNormalPos(&form, 10, 10);
  SetFormNormalSizeAndPos(&form, 10, 10, 10, 10);
  GetFormNormalSizeAndPos(&form, x, y, dx, dy);
  EXPECT_EQ(form.writes, 0);
  EXPECT_EQ(std::vector<float>({x, y, dx, dy}), std::vector<float>({1, 2, 3, 4}));
}

TEST(FormNormalPlacement, AFailingMoveReachesTheCaller) {
  InMemoryForm form;
  // The helper hands the negative width to Move as it is and lets the error through.
  runtime::testing::ExpectError(runtime::errInvalidPropertyValue, [&] { SetFormNormalSize(&form, -10, 100); });
}

TEST(SetAsParent, APopupBecomesAChildAndBothFramesAreRefreshed) {
  const ScopedWindowHandles<InMemoryWindowHandles> windows;
  const int32_t parent = windows->CreateWindow();
  // The extra bit 0x10 has to survive both style writes, the one that drops WS_POPUP and the one
  // that adds the child bits.
  const int32_t popup = windows->CreateWindow(runtime::ui::WS_POPUP | 0x10);
  EXPECT_TRUE(SetAsParent(popup, parent));
  EXPECT_EQ(windows->GetStyle(popup), 0x10u | runtime::ui::WS_CHILD | runtime::ui::WS_CLIPSIBLINGS);
  EXPECT_EQ(windows->Parent(popup), parent);
  EXPECT_EQ(windows->FrameChanges(popup), 1);
  EXPECT_EQ(windows->FrameChanges(parent), 1);
}

TEST(SetAsParent, AChildKeepsItsStyleAndIsStillReParented) {
  const ScopedWindowHandles<InMemoryWindowHandles> windows;
  const int32_t first = windows->CreateWindow();
  const int32_t second = windows->CreateWindow();
  const int32_t child = windows->CreateWindow(runtime::ui::WS_CHILD, first);
  // The child bit is already set, so neither style write happens, yet both frame refreshes and the
  // new parent are still due.
  EXPECT_TRUE(SetAsParent(child, second));
  EXPECT_EQ(windows->GetStyle(child), uint32_t{runtime::ui::WS_CHILD}) << "no clip-siblings added";
  EXPECT_EQ(windows->Parent(child), second);
  EXPECT_EQ(windows->FrameChanges(child), 1);
  EXPECT_EQ(windows->FrameChanges(second), 1);
}

TEST(SetAsParent, AFailedReParentingAnswersFalseAndLeavesTheParentAlone) {
  const ScopedWindowHandles<InMemoryWindowHandles> windows;
  const int32_t window = windows->CreateWindow();
  const int32_t child = windows->CreateWindow(runtime::ui::WS_CHILD, window);
  // The window's own frame is refreshed before SetParent refuses, while the intended parent's
  // refresh comes after it and is never reached.
  EXPECT_FALSE(SetAsParent(window, child)) << "a window cannot become its child's child";
  EXPECT_EQ(windows->FrameChanges(child), 0);
  // Here the window is the intended parent, so a failed attempt must not add to its count of 1.
  EXPECT_FALSE(SetAsParent(999, window));
  EXPECT_EQ(windows->FrameChanges(window), 1) << "only the refresh of the first attempt";
}

TEST(WindowHandleHelpers, TopMostRedrawNumberStyleAndComboParts) {
  const ScopedWindowHandles<InMemoryWindowHandles> windows;
  const int32_t edit = windows->CreateWindow(runtime::ui::WS_CHILD | 0x80);
  SetToTopMost(edit);
  EXPECT_TRUE(windows->TopMost(edit));

  SetControlRedraw(edit, false);
  EXPECT_FALSE(windows->Redraw(edit));
  SetControlRedraw(edit, true);
  EXPECT_TRUE(windows->Redraw(edit));

  SetNumberStyle(edit, true);
  EXPECT_EQ(windows->GetStyle(edit), runtime::ui::WS_CHILD | 0x80u | runtime::ui::ES_NUMBER);
  // Setting the bit twice is the same as setting it once, so the single clear that follows must be
  // enough.
  SetNumberStyle(edit, true);
  SetNumberStyle(edit, false);
  EXPECT_EQ(windows->GetStyle(edit), runtime::ui::WS_CHILD | 0x80u) << "only the numbers-only bit changes";

  const int32_t combo = windows->CreateComboBox();
  // The expected handles come from the window table itself, so the test depends on no fixed handle
  // numbers.
  const auto parts = *windows->GetComboBoxInfo(combo);
  EXPECT_EQ(GetComboListHandle(combo), parts.List);
  EXPECT_EQ(GetComboEditHandle(combo), parts.Edit);
  EXPECT_EQ(GetComboListHandle(edit), 0) << "no combo box";
  EXPECT_EQ(GetComboEditHandle(0), 0);

  // Handles that are no windows are passed on and change nothing.
  SetToTopMost(4711);
  SetControlRedraw(4711, false);
  SetNumberStyle(4711, true);
  // Shows that passing on an unknown handle did not create a window for it.
  EXPECT_FALSE(windows->IsWindow(4711));
}

TEST(PointsToTwips, TwentyTwipsAPointWithin32Bits) {
  EXPECT_EQ(PointsToTwips(12), 240);
  EXPECT_EQ(PointsToTwips(0), 0);
  EXPECT_EQ(PointsToTwips(-3), -60);
  // The product is 2147483640, which a float can hold only as 2147483648, so the expected value
  // goes through the same cast.
  EXPECT_EQ(PointsToTwips(INT32_MAX / 20), static_cast<float>(INT32_MAX / 20 * 20));
  runtime::testing::ExpectError(runtime::errOverflow, [] { PointsToTwips(INT32_MAX / 20 + 1); });
  // INT32_MIN / 20 is -107374182; one less times 20 is -2147483660, just below the 32-bit range.
  runtime::testing::ExpectError(runtime::errOverflow, [] { PointsToTwips(INT32_MIN / 20 - 1); });
}

TEST(KeyState, KeysAndMouseButtons) {
  const ScopedWindowSystem<InMemoryWindowSystem> system;
  auto& keys = system->Keys();
  keys.Press(runtime::ui::vbKeyShift);
  keys.Press(runtime::ui::vbKeyRButton);
  EXPECT_TRUE(IsKeyDown(runtime::ui::vbKeyShift));
  EXPECT_FALSE(IsKeyDown(runtime::ui::vbKeyControl));
  EXPECT_FALSE(IsKeyDown(256));
  EXPECT_FALSE(IsKeyDown(-1));

  // Only the right button is down. Keys 1 and 4 ask about their own button and give false, while
  // 0, 3 and -7 name none of the three and so find the right one.
  const struct {
    int16_t key;
    bool down;
  } buttons[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {-7, true}};
  for (const auto& b : buttons) EXPECT_EQ(IsMouseButtonDown(b.key), b.down) << b.key;

  keys.ReleaseAll();
  // With only the middle button down, the question about any button must get as far as the last of
  // its three tests.
  keys.Press(runtime::ui::vbKeyMButton);
  EXPECT_TRUE(IsMouseButtonDown());
  EXPECT_TRUE(IsMouseButtonDown(4));
  keys.ReleaseAll();
  EXPECT_FALSE(IsMouseButtonDown());
}

TEST(CustomColors, SixteenPerThreadAndAShortArrayChangesNothing) {
  runtime::testing::InFreshThread([] {
    // The fill of -1 tells written elements from untouched ones, and the seventeenth element shows
    // where the copy stops.
    std::array<int32_t, 17> target{};
    target.fill(-1);
    GetCustomColors(target);
    EXPECT_EQ(target[0], 0) << "the store starts as zeros";
    EXPECT_EQ(target[15], 0);
    EXPECT_EQ(target[16], -1) << "only 0 to 15 are written";

    std::array<int32_t, 16> colours{};
    // Each index gets its own value, for example 0x30003 at index 3, so a shifted or mixed-up copy
    // would be noticed.
    for (int32_t i = 0; i < 16; ++i) colours[static_cast<size_t>(i)] = 0x10000 * i + i;
    SetCustomColors(colours);

    const std::array<int32_t, 15> shortSource{};
    runtime::testing::ExpectError(runtime::errSubscriptOutOfRange, [&] { SetCustomColors(shortSource); });
    std::array<int32_t, 15> shortTarget{};
    shortTarget.fill(7);
    runtime::testing::ExpectError(runtime::errSubscriptOutOfRange, [&] { GetCustomColors(shortTarget); });
    // The error alone would not prove that nothing was copied; the 7 still at index 0 does.
    EXPECT_EQ(shortTarget[0], 7);

    std::array<int32_t, 16> back{};
    // Reading through GUtilityForms shows that it reaches the same thread's store. The match also
    // proves that the refused short source left the earlier colours in place.
    GUtilityForms{}.GetCustomColors(back);
    EXPECT_EQ(back, colours);
  });
}

TEST(IsPrinterInstalled, WithoutAPrinterTheUserIsToldOnlyWhenAsked) {
  const runtime::testing::TempPrefix prefix;
  runtime::testing::InFreshThread([] {
    const ScopedWindowSystem<InMemoryWindowSystem> system;
    const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    EXPECT_FALSE(IsPrinterInstalled());
    // Without the argument the answer is given silently.
    EXPECT_TRUE(presenter->Record().empty());

    EXPECT_FALSE(IsPrinterInstalled(true));
    const auto shown = presenter->Dialogs();
    // An ASSERT, so that the checks below do not index an empty list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
              "Before you can print, you need to install a printer.\r\n"
              "To do this, click Start, point to Settings, click Printers, and then double-click Add Printer.");
    EXPECT_EQ(shown[0].Title, "Printing Error");
    EXPECT_EQ(shown[0].Icon, noticedesk::msghExclamation);
    EXPECT_EQ(shown[0].HelpFile, "");

    system->InstallPrinter("Office");
    EXPECT_TRUE(IsPrinterInstalled(true));
    // The one entry is the earlier message; with a printer installed, asking for the error display
    // adds nothing.
    EXPECT_EQ(presenter->Record().size(), 1u);
  });
}

}  // namespace
}  // namespace toolbase::MUtility
