/*
 * Runs CScrollBars on in-memory windows and frames, so that scroll messages and thumb positions
 * can be fed in and the resulting system state read back. The fixture builds a form with a child
 * window, and its handlers append each event to a list as text. A test calls Create on the child,
 * sets page and range, then changes properties or uses Send, and compares both the position and
 * the list of events. Moving the bar to a starting position raises events too, so tests clear the
 * list before the step they check.
 */
#include "toolbase/cscroll_bars.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

struct ScrollBars : ::testing::Test {
  ScopedWindowHandles<InMemoryWindowHandles> windows;
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  WindowHandle form = 0;
  WindowHandle picture = 0;
  // Declared after the window and frame stores, so its destructor detaches from the child while
  // they still exist.
  CScrollBars bars;
  std::vector<std::string> events;

  ScrollBars() {
    form = windows->CreateWindow(WS_POPUP);
    // The child has a parent so that the test of Create can see it come back to the same one after
    // being attached again.
    picture = windows->CreateWindow(WS_CHILD, form);
    frames->Place(picture, {0, 0, 200, 100});
    bars.OnScroll = [&](int32_t& eBar) { events.push_back("Scroll " + std::to_string(eBar)); };
    bars.OnChange = [&](int32_t& eBar) { events.push_back("Change " + std::to_string(eBar)); };
  }
  int64_t Send(int32_t eBar, int32_t request) {
    // The request goes in the low word of wParam with a high word of 0, so a drag position has to
    // be set through Track beforehand.
    return DeliverMessage(picture, eBar == efsHorizontal ? WM_HSCROLL : WM_VSCROLL, request, 0);
  }
  // Reads the raw fields past the class, which shows nMax with the page still included.
  SCROLLINFO System(int32_t eBar) {
    SCROLLINFO info{.fMask = SIF_ALL};
    frames->GetScrollInfo(picture, eBar, info);
    return info;
  }
};

TEST_F(ScrollBars, NewObjectAndCreate) {
  EXPECT_EQ(bars.SmallChange(efsHorizontal), 1);
  EXPECT_EQ(bars.SmallChange(efsVertical), 1);
  EXPECT_EQ(bars.Orientation(), efsoBoth);
  EXPECT_EQ(bars.style(), efsRegular);
  EXPECT_TRUE(bars.CanBeFlat());
  bars.style(efsFlat);
  EXPECT_EQ(bars.style(), efsFlat) << "any style is stored before Create";

  bars.Create(picture);
  EXPECT_FALSE(bars.CanBeFlat());
  EXPECT_EQ(windows->Parent(picture), form);
  EXPECT_EQ(windows->FrameChanges(picture), 1);
  EXPECT_FALSE(frames->ScrollBarShown(picture, SB_HORZ)) << "Create shows no bar";
  EXPECT_EQ(AttachedCount(picture, WM_HSCROLL), 1);
  EXPECT_EQ(AttachedCount(picture, WM_VSCROLL), 1);
  // Refused after Create because it is not efsRegular. The value stored earlier survives until
  // efsRegular is set, and efsEncarta is then refused in the same way.
  bars.style(efsFlat);
  EXPECT_EQ(bars.style(), efsFlat) << "refused, so the stored value stays";
  bars.style(efsRegular);
  bars.style(efsEncarta);
  EXPECT_EQ(bars.style(), efsRegular);

  bars.Destroy();
  EXPECT_EQ(AttachedCount(picture, WM_HSCROLL), 0);
  // A second Destroy finds no window and does nothing.
  bars.Destroy();
}

TEST_F(ScrollBars, VisibleOrientationAndEnabled) {
  bars.Visible(efsVertical, true);
  EXPECT_FALSE(frames->ScrollBarShown(picture, SB_VERT)) << "no window before Create";
  bars.Create(picture);
  bars.Visible(efsVertical, true);
  EXPECT_TRUE(bars.Visible(efsVertical));
  EXPECT_TRUE(frames->ScrollBarShown(picture, SB_VERT));

  struct Case {
    int32_t orientation;
    bool horizontal, vertical;
  } cases[] = {{efsoHorizontal, true, false}, {efsoVertical, false, true}, {efsoBoth, true, true}};
  // The cases share one window, so each must also hide the bar that the case before it showed.
  for (const Case& c : cases) {
    bars.Orientation(c.orientation);
    EXPECT_EQ(frames->ScrollBarShown(picture, SB_HORZ), c.horizontal) << c.orientation;
    EXPECT_EQ(frames->ScrollBarShown(picture, SB_VERT), c.vertical) << c.orientation;
  }

  bars.Enabled(efsHorizontal, false);
  EXPECT_FALSE(bars.Enabled(efsHorizontal));
  EXPECT_EQ(frames->ScrollBarArrows(picture, SB_HORZ), ESB_DISABLE_BOTH);
  bars.Enabled(efsHorizontal, true);
  EXPECT_TRUE(bars.Enabled(efsHorizontal));
  EXPECT_EQ(frames->ScrollBarArrows(picture, SB_HORZ), ESB_ENABLE_BOTH);
}

TEST_F(ScrollBars, RangeAndPageKeepMax) {
  bars.Create(picture);
  bars.LargeChange(efsVertical, 10);
  bars.Max(efsVertical, 100);
  SCROLLINFO info = System(efsVertical);
  EXPECT_EQ(info.nMin, 0);
  // Max 100 plus page 10. The later page of 20 raises this to 120, while Max still reads 100.
  EXPECT_EQ(info.nMax, 110);
  EXPECT_EQ(info.nPage, 10u);
  bars.LargeChange(efsVertical, 20);
  EXPECT_EQ(System(efsVertical).nMax, 120);
  EXPECT_EQ(bars.Max(efsVertical), 100);
  EXPECT_EQ(bars.LargeChange(efsVertical), 20);
  bars.Min(efsVertical, 5);
  EXPECT_EQ(bars.Min(efsVertical), 5);
  EXPECT_EQ(bars.Max(efsVertical), 100);
  EXPECT_TRUE(events.empty());

  // A smaller Max moves the position into the range: reported as a change.
  bars.Value(efsVertical, 90);
  // Setting the position to 90 raised its own Change, which must not count for the step below.
  events.clear();
  bars.Max(efsVertical, 50);
  EXPECT_EQ(bars.Value(efsVertical), 51);  // nMax 70, page 20: the last page starts at 51
  EXPECT_EQ(events, (std::vector<std::string>{"Change 1"}));
}

TEST_F(ScrollBars, ValueRaisesChangeOnlyWhenItMoves) {
  bars.Create(picture);
  bars.LargeChange(efsHorizontal, 10);
  bars.Max(efsHorizontal, 100);
  // The bar already stands at 0, so the setter returns before it writes. The second 30 below ends
  // the same way, which leaves one event.
  bars.Value(efsHorizontal, 0);
  EXPECT_TRUE(events.empty());
  bars.Value(efsHorizontal, 30);
  bars.Value(efsHorizontal, 30);
  EXPECT_EQ(events, (std::vector<std::string>{"Change 0"}));
}

TEST_F(ScrollBars, UserRequests) {
  bars.Create(picture);
  bars.LargeChange(efsVertical, 10);
  bars.Max(efsVertical, 100);
  bars.SmallChange(efsVertical, 5);
  // The request numbers are the ScrollRequest values, which are local to the implementation file.
  // With page 10 and Max 100 the system's nMax is 110, and a line step is 5: from 98, line down
  // asks for 103 and stops at 100, whereas page down from 95 asks for 105 and ends at 101.
  struct Case {
    int32_t start, request, expected;
    std::vector<std::string> events;
  } cases[] = {
      {3, 0, 0, {"Change 1"}},     // line up stops at Min
      {98, 1, 100, {"Change 1"}},  // line down stops at Max
      {50, 2, 40, {"Change 1"}},
      {95, 3, 101, {"Change 1"}},  // page down: the system clamps to nMax - nPage + 1
      {50, 6, 0, {"Change 1"}},
      {50, 7, 100, {"Change 1"}},
      {50, 4, 50, {}},
      {50, 8, 50, {}},  // nothing new to report
      {50, 99, 50, {}},
      {0, 0, 0, {}},  // already at Min
  };
  for (const Case& c : cases) {
    bars.Value(efsVertical, c.start);
    // Drops the event raised by moving to the starting position.
    events.clear();
    EXPECT_EQ(Send(efsVertical, c.request), 0);
    EXPECT_EQ(bars.Value(efsVertical), c.expected) << c.request << " from " << c.start;
    EXPECT_EQ(events, c.events) << c.request << " from " << c.start;
  }
}

TEST_F(ScrollBars, DragRaisesScrollPerPositionAndNoChangeAtTheEnd) {
  bars.Create(picture);
  bars.LargeChange(efsHorizontal, 10);
  bars.Max(efsHorizontal, 100);
  // The repeated 20 equals the last reported position, so four messages give three Scroll events.
  for (int32_t pos : {10, 20, 20, 35}) {
    frames->Track(picture, SB_HORZ, pos);
    Send(efsHorizontal, 5);
  }
  // Request 4 is ignored, and request 8 finds 35 already reported by the drag, so no Change
  // follows.
  Send(efsHorizontal, 4);
  Send(efsHorizontal, 8);
  EXPECT_EQ(events, (std::vector<std::string>{"Scroll 0", "Scroll 0", "Scroll 0"}));
  EXPECT_EQ(bars.Value(efsHorizontal), 35);
}

TEST_F(ScrollBars, AHandlerThatMovesTheBarIsReadBack) {
  bars.Create(picture);
  bars.LargeChange(efsVertical, 10);
  bars.Max(efsVertical, 100);
  bars.OnChange = [&](int32_t& eBar) {
    events.push_back("Change");
    // The condition ends the nesting: setting 20 raises a second Change from inside the first, and
    // that call sees 20 and leaves the bar alone.
    if (bars.Value(eBar) == 10) bars.Value(eBar, 20);
  };
  bars.Value(efsVertical, 10);
  EXPECT_EQ(bars.Value(efsVertical), 20);
  events.clear();
  Send(efsVertical, 8);
  EXPECT_TRUE(events.empty()) << "20 was stored as the last reported value";
}

TEST_F(ScrollBars, BarIndexOutsideZeroAndOneRaisesError9) {
  using runtime::testing::ErrorOf;
  // The two values just outside the valid range 0 to 1, tried on getters and setters alike.
  for (int32_t bad : {-1, 2}) {
    EXPECT_EQ(ErrorOf([&] { bars.Value(bad); }), 9);
    EXPECT_EQ(ErrorOf([&] { bars.Max(bad, 3); }), 9);
    EXPECT_EQ(ErrorOf([&] { bars.SmallChange(bad); }), 9);
    EXPECT_EQ(ErrorOf([&] { bars.Visible(bad, true); }), 9);
    EXPECT_EQ(ErrorOf([&] { bars.Enabled(bad); }), 9);
  }
}

TEST_F(ScrollBars, WithoutAWindowNothingBreaks) {
  bars.Create(0);
  EXPECT_EQ(bars.Max(efsVertical), 0);
  // With no window the position reads as 0 before and after the write, which equals the last
  // reported value, so no event is raised.
  bars.Value(efsVertical, 5);
  EXPECT_EQ(bars.Value(efsVertical), 0);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace toolbase
