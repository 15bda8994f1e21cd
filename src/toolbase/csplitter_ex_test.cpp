/*
 * Drives the splitter through the mouse events of in-memory controls and reads back where the
 * ghost and the label end up. Bar supplies a ready vertical splitter whose numbers the drag tests
 * share, and counts Split events. The cases cover clamping, presses that start no drag, horizontal
 * bars, margins and refused controls.
 */
#include "toolbase/csplitter_ex.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/positioned_controls.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/text_box.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

using runtime::ui::InMemoryLabel;
using runtime::ui::InMemoryPictureBox;

// A vertical bar at Left 3000, Width 60, on a form 9000 wide.
struct Bar {
  std::shared_ptr<InMemoryLabel> label = std::make_shared<InMemoryLabel>();
  std::shared_ptr<InMemoryPictureBox> ghost = std::make_shared<InMemoryPictureBox>();
  CSplitterEx splitter;
  int splits = 0;

  Bar() {
    label->Left(3000);
    label->Top(100);
    label->Width(60);
    label->Height(4000);
    label->ScaleWidth = 9000;
    label->ScaleHeight = 6000;
    ghost->Visible(false);
    // With the form 9000 wide and the bar 60 wide, these margins allow Left from 1500 to 6940,
    // since 9000 - 2000 - 60 = 6940.
    splitter.Initialize(label, ghost, true, 1500, 2000);
    splitter.OnSplit([this] { ++splits; });
  }
};

TEST(CSplitterEx, DragsTheGhostWithinTheMarginsAndMovesTheLabel) {
  Bar bar;
  // Pressing at x = 30 makes 30 the starting point, so each later shift of the ghost is the
  // clamped x minus 30.
  bar.label->MouseDown(1, 0, 30, 10);
  EXPECT_TRUE(bar.ghost->Visible());
  EXPECT_EQ(bar.ghost->ZOrderCount, 1);
  EXPECT_EQ(bar.ghost->Left(), 3000);
  EXPECT_EQ(bar.ghost->Height(), 4000);

  const struct {
    float x;
    float ghostLeft;
  } moves[] = {
      {5000, 6940},    // highest 3970: 3000 + 3970 - 30
      {30, 6940},      // back at the start: the ghost stays
      {-5000, 1500},   // lowest -1470: 3000 - 1470 - 30
      {1030, 4000},    // inside the range
      {5000, 6940},
  };
  // The label stays at 3000 throughout, so each expected value is counted from there and not from
  // the ghost's last place.
  for (const auto& m : moves) {
    bar.label->MouseMove(1, 0, m.x, 10);
    EXPECT_EQ(bar.ghost->Left(), m.ghostLeft) << m.x;
    EXPECT_EQ(bar.ghost->Top(), 100);
  }
  EXPECT_EQ(bar.splits, 0);
  bar.label->MouseUp(1, 0, 5000, 10);
  EXPECT_FALSE(bar.ghost->Visible());
  EXPECT_EQ(bar.label->Left(), 6940);
  EXPECT_EQ(bar.splits, 1);
  // A second release without a press must neither move anything nor raise Split again.
  bar.label->MouseUp(1, 0, 5000, 10);
  bar.label->MouseMove(1, 0, 100, 10);
  EXPECT_EQ(bar.splits, 1) << "no drag after the release";
  EXPECT_EQ(bar.ghost->Left(), 6940);
}

TEST(CSplitterEx, OnlyTheLeftButtonAndRoomStartADrag) {
  Bar bar;
  // Button 2 lacks bit 1, which MouseDown asks for, so the move and release that follow find no
  // drag.
  bar.label->MouseDown(2, 0, 30, 10);
  bar.label->MouseMove(2, 0, 500, 10);
  bar.label->MouseUp(2, 0, 500, 10);
  EXPECT_FALSE(bar.ghost->Visible());
  EXPECT_EQ(bar.splits, 0);

  // Margins that leave the bar no room either way: the range shrinks to the
  // starting point and no drag starts.
  bar.splitter.MinimumMargin(3000);
  // The limits come out as 30 and -30; widened to include the start they are both 30, which leaves
  // nothing to drag.
  bar.splitter.MaximumMargin(6000);
  bar.label->MouseDown(1, 0, 30, 10);
  EXPECT_FALSE(bar.ghost->Visible());
  bar.label->MouseUp(1, 0, 30, 10);
  EXPECT_EQ(bar.splits, 0);
}

TEST(CSplitterEx, HorizontalBarsMoveUpAndDown) {
  Bar bar;
  bar.splitter.InitializeOptions(false);
  EXPECT_EQ(bar.splitter.MinimumMargin(), 1500) << "the default -1 keeps the margins";
  bar.label->Left(0);
  // Now only Top, Height and the form's ScaleHeight count: the press at y = 20 gives limits of
  // -1480 and 960.
  bar.label->Top(3000);
  bar.label->Height(60);
  bar.label->MouseDown(1, 0, 500, 20);
  // 520 lies inside the limits, so the ghost goes to 3000 + 520 - 20 = 3500.
  bar.label->MouseMove(1, 0, 500, 520);
  EXPECT_EQ(bar.ghost->Top(), 3500);
  EXPECT_EQ(bar.ghost->Left(), 0);
  bar.label->MouseUp(1, 0, 500, 520);
  EXPECT_EQ(bar.label->Top(), 3500);
  EXPECT_EQ(bar.splits, 1);
}

TEST(CSplitterEx, NegativeMarginsAreIgnored) {
  CSplitterEx splitter;
  splitter.MinimumMargin(-5);
  splitter.MaximumMargin(-1);
  EXPECT_EQ(splitter.MinimumMargin(), 0);
  EXPECT_EQ(splitter.MaximumMargin(), 0);
  splitter.MinimumMargin(10);
  splitter.MinimumMargin(-5);
  EXPECT_EQ(splitter.MinimumMargin(), 10);
}

TEST(CSplitterEx, ControlsOfTheWrongKindsAreRefusedAndTheOldOnesKept) {
  runtime::testing::InFreshThread([] {
    // The base of 1000 is added to the library's own error number in the expected value below.
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    Bar bar;
    const auto box = std::make_shared<runtime::ui::InMemoryTextBox>();
    // A wrong kind on either side, the two swapped, and null on either side: each makes a cast
    // give null.
    const std::shared_ptr<runtime::Object> pairs[][2] = {
        {box, bar.ghost}, {bar.label, box}, {bar.ghost, bar.label}, {nullptr, bar.ghost}, {bar.label, nullptr}};
    for (const auto& pair : pairs) {
      const runtime::ComError error =
          runtime::testing::ErrorRaisedBy([&] { bar.splitter.InitializeControls(pair[0], pair[1]); });
      EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblUsageError));
      EXPECT_EQ(error.Source(), "Utilities.CSplitterEx.Initialize");
      EXPECT_EQ(error.Description(), "Improper usage (bad argument(s)).");
    }
    // A press and release without a move leaves the label where it was but still counts as a
    // split.
    bar.label->MouseDown(1, 0, 30, 10);
    bar.label->MouseUp(1, 0, 30, 10);
    EXPECT_EQ(bar.splits, 1) << "the first controls still serve";

    bar.splitter.Clear();
    bar.label->MouseDown(1, 0, 30, 10);
    bar.label->MouseUp(1, 0, 30, 10);
    EXPECT_EQ(bar.splits, 1) << "cleared: the label is no longer watched";
  });
}

}  // namespace
}  // namespace toolbase
