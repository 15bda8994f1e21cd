/*
 * Checks the scroll bar model with one table of valid ranges, one table of settings that hide the
 * bar, a walk of scrolls over 100 rows, and a count of the calls made when the bar shows or hides.
 * Each test builds its own bar, sets size and range, and reads the accessors back. Handlers write
 * to local variables, which shows how often they ran and what the bar held at that moment.
 */
#include "plotpanel/tvq_scroll_bar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace plotpanel {
namespace {

using ::testing::ElementsAre;

struct RangeCase {
  int32_t visibleObs;
  int32_t from;
  int32_t to;
  bool visible;
  int32_t readFrom;
  int32_t readTo;
  int32_t min;
  int32_t max;
};

class ScrollBarRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ScrollBarRanges, ShowTheWindowFromTheRangeStart) {
  const RangeCase& c = GetParam();
  TVqScrollBar bar;
  bar.VisibleObs(c.visibleObs);
  bar.SetRange(c.from, c.to);
  EXPECT_EQ(bar.Visible(), c.visible);
  EXPECT_EQ(bar.ReadFrom(), c.readFrom);
  EXPECT_EQ(bar.ReadTo(), c.readTo);
  EXPECT_EQ(bar.Position(), c.from);
  EXPECT_EQ(bar.Min(), c.min);
  EXPECT_EQ(bar.Max(), c.max);
  // Set when VisibleObs came before any range; a valid range never resets it.
  EXPECT_EQ(bar.CurrentRecord(), -1);
}

// For 10..30 with 5 shown, 5 <= 20 shows the bar, the window ends at 10 + 5 - 1 = 14 and the last
// position is max(10, 25) + 1 = 26. In the last row the sums exceed int32_t and are cut back to
// its maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarRanges,
    ::testing::Values(RangeCase{24, 1, 24, false, 1, 24, 1, 2},   // exactly one window: no bar
                      RangeCase{24, 1, 25, true, 1, 24, 1, 2},    // one more: positions 1 and 2
                      RangeCase{24, 1, 100, true, 1, 24, 1, 77},
                      RangeCase{24, 1, 5, false, 1, 5, 1, 2},
                      RangeCase{1, 3, 3, false, 3, 3, 3, 4},
                      RangeCase{5, 10, 30, true, 10, 14, 10, 26},
                      RangeCase{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max(), false, std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max()}));

TEST(ScrollBar, ScrollsThroughPositions1To77For100RowsOf24) {
  TVqScrollBar bar;
  bar.VisibleObs(24);
  bar.SetRows(100);
  std::vector<std::string> windows;
  bar.OnNewPosition([&](TVqScrollBar& sender) {
    windows.push_back(std::to_string(sender.ReadFrom()) + ".." + std::to_string(sender.ReadTo()));
  });
  bar.Scroll(2);
  bar.Scroll(77);
  // A scroll cut back to where the bar already stands still calls the handler, so the window
  // 77..100 is listed twice.
  bar.Scroll(78);  // past the end: the last position
  bar.Scroll(0);
  EXPECT_THAT(windows, ElementsAre("2..25", "77..100", "77..100", "1..24"));
  EXPECT_EQ(bar.Position(), 1);
}

struct InvalidCase {
  int32_t visibleObs;
  int32_t from;
  int32_t to;
};

class ScrollBarInvalidRanges : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(ScrollBarInvalidRanges, HideTheBarAndKeepTheWindow) {
  const InvalidCase& c = GetParam();
  TVqScrollBar bar;
  bar.VisibleObs(24);
  bar.SetRange(1, 100);
  bar.Scroll(10);
  // Each row breaks one setting while the other stays valid: a size other than 24 is set over the
  // range 1..100, and the remaining rows change the range. The window 10..33 comes from the scroll
  // before.
  if (c.visibleObs != 24) {
    bar.VisibleObs(c.visibleObs);
  } else {
    bar.SetRange(c.from, c.to);
  }
  EXPECT_FALSE(bar.Visible());
  EXPECT_EQ(bar.CurrentRecord(), -1);
  EXPECT_EQ(bar.ReadFrom(), 10);
  EXPECT_EQ(bar.ReadTo(), 33);
  EXPECT_EQ(bar.Position(), 1);
  EXPECT_EQ(bar.Min(), 1);
  EXPECT_EQ(bar.Max(), 1);
  int moves = 0;
  bar.OnNewPosition([&](TVqScrollBar&) { ++moves; });
  bar.Scroll(5);  // a hidden bar is not scrolled
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(bar.ReadFrom(), 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarInvalidRanges,
                         ::testing::Values(InvalidCase{24, 5, 3}, InvalidCase{0, 1, 100}, InvalidCase{-1, 1, 100},
                                           InvalidCase{24, 0, 100}, InvalidCase{24, -3, 100},
                                           InvalidCase{24, 1, 0}));

TEST(ScrollBar, TellsWhenItShowsOrHidesAndWhenTheHandlerIsSet) {
  TVqScrollBar bar;
  std::vector<bool> seen;
  bar.OnVisibleChange([&](TVqScrollBar& sender) { seen.push_back(sender.Visible()); });
  EXPECT_THAT(seen, ElementsAre(true));  // at once, as the bar is
  bar.VisibleObs(24);  // no range yet: hides
  // 24 rows give 24 <= 23, which is false, and 25 rows give 24 <= 24, so the bar first shows at
  // 25. The handler runs only on a change.
  bar.SetRows(24);     // still hidden: nothing
  bar.SetRows(10);
  bar.SetRows(25);     // shows
  bar.SetRange(5, 3);
  EXPECT_THAT(seen, ElementsAre(true, false, true, false));
  bar.OnVisibleChange(nullptr);  // no handler: nothing to call
  bar.SetRows(100);
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace plotpanel
