/*
 * Tests the tips that appear over list view cells, header headings and tree view items when their
 * text does not fit. The list and tree fixtures fill a window in memory, attach the tips to it and
 * deliver WM_NCHITTEST with a screen point; the text the tooltip window then holds is what a test
 * compares. The list tips remember the cell last hovered, so several tests visit another cell
 * before asking about the first one again. The sums in the failure messages count 6 pixels a
 * character plus a margin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/tooltip_window.hpp"
#include "runtime/tree_view.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/clvitem_tips.hpp"
#include "toolbase/ctvitem_tips.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

// A base class, so that the tips, which are members of the derived fixtures, are destroyed while
// these in-memory systems still exist.
struct Tips : ::testing::Test {
  ScopedWindowHandles<InMemoryWindowHandles> windows;
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  ScopedWindowSystem<InMemoryWindowSystem> system;
  ScopedListViews<InMemoryListViews> views;
  ScopedTreeViews<InMemoryTreeViews> trees;
  ScopedTooltipWindows<InMemoryTooltipWindows> tooltips;
};

// A report view at screen (1000, 500), 300 x 120: the header on screen rows
// 500-519, item i on 520 + 16 i to 535 + 16 i; columns of 60 pixels.
struct ListTips : Tips {
  WindowHandle lv = 0;
  WindowHandle header = 0;
  CLVItemTips tips;
  std::vector<std::string> descriptions;

  // Eight rows of 16 pixels need 128, more than the 100 below the header, so item 6 is cut by the
  // bottom edge.
  void Make(uint32_t style = LVS_REPORT) {
    lv = views->CreateListView(*windows, *frames, {1000, 500, 1300, 620}, style);
    header = views->GetHeader(lv);
    for (const char* h : {"Name", "Value", "Date"}) views->AddColumn(lv, h, 60);
    views->AddItem(lv, "abc", {"12345678", "x"});
    views->AddItem(lv, "abcdefghij", {"123456789", "x"});
    for (int i = 2; i < 8; ++i) views->AddItem(lv, "r" + std::to_string(i), {"1", "x"});
    // Reads the descriptions when called, so a test may fill them after Make; an item beyond their
    // end leaves the text as it came.
    tips.OnGetItemDescription = [&](int32_t item, std::string& text) {
      if (static_cast<size_t>(item) < descriptions.size()) text = descriptions[static_cast<size_t>(item)];
    };
    tips.Attach(lv);
  }
  // The tip shown with the mouse over item `item`, column `column`.
  std::string Hover(int32_t item, int32_t column) {
    const int32_t x = 1000 + 60 * column + 30;
    // Two pixels into the row still hits item 6: 520 + 96 + 2 = 618, just above the bottom at 620.
    const int32_t y = 520 + 16 * item + 2;
    EXPECT_EQ(DeliverMessage(lv, WM_NCHITTEST, 0, PointParam(x, y)), HTCLIENT);
    return tooltips->TextAt(tips.ToolTipHwnd(), lv, {0, 0});
  }
  std::string HoverHeading(int32_t x) {
    DeliverMessage(header, WM_NCHITTEST, 0, PointParam(1000 + x, 505));
    return tooltips->TextAt(tips.HeaderToolTipHwnd(), header, {0, 0});
  }
};

TEST_F(ListTips, CellsShowTheirTextOnlyWhenCut) {
  Make();
  EXPECT_EQ(Hover(0, 1), "") << "48 + 12 fits in 60";
  // The text now needs 60 and has 59, but that shows only after the mouse has been on another
  // cell.
  views->SetColumnWidth(lv, 1, 59);
  EXPECT_EQ(Hover(0, 1), "") << "the same cell again: unchanged";
  EXPECT_EQ(Hover(0, 2), "");
  EXPECT_EQ(Hover(0, 1), "12345678");
  EXPECT_EQ(Hover(0, 0), "");
  EXPECT_EQ(Hover(1, 0), "abcdefghij") << "60 + 4 + 4 is more than 60";
  EXPECT_EQ(Hover(6, 2), "x") << "half scrolled out at the bottom";

  // Away from the cells the tip goes.
  DeliverMessage(lv, WM_NCHITTEST, 0, PointParam(1000 + 250, 525));
  EXPECT_EQ(tooltips->TextAt(tips.ToolTipHwnd(), lv, {0, 0}), "");
  Hover(1, 0);
  // x 900 lies left of the window, so the answer is not HTCLIENT; the earlier point, 1250, was
  // inside it but right of the last column.
  DeliverMessage(lv, WM_NCHITTEST, 0, PointParam(900, 525));
  EXPECT_EQ(tooltips->TextAt(tips.ToolTipHwnd(), lv, {0, 0}), "");
  ASSERT_NE(tooltips->Find(tips.ToolTipHwnd()), nullptr);
  // The texts of the cells visited share one tool; a new cell must not add another.
  EXPECT_EQ(tooltips->Find(tips.ToolTipHwnd())->Tools.size(), 1u);
}

TEST_F(ListTips, WidthIsTakenBeforeAutoSizeWidening) {
  Make();
  views->SetColumnWidth(lv, 1, 66);  // 60 widened by 10 percent
  EXPECT_EQ(Hover(1, 1), "") << "54 + 12 fits in 66";
  // With the 10 percent taken off, 66 counts as 60: eight characters need 48 + 12 and fit, nine
  // need 54 + 12 and do not.
  tips.PercentColumnIncrease(10);
  EXPECT_EQ(tips.PercentColumnIncrease(), 10);
  EXPECT_EQ(Hover(0, 1), "");
  EXPECT_EQ(Hover(1, 1), "123456789") << "but not in the 60 before widening";
}

TEST_F(ListTips, DescriptionsOfTheFirstColumn) {
  Make();
  descriptions = {"first note", "second note"};
  EXPECT_EQ(Hover(0, 0), "first note") << "shown although the text fits";
  EXPECT_EQ(Hover(1, 0), "abcdefghij\r\nsecond note");
  EXPECT_EQ(Hover(0, 1), "") << "only the first column asks";
}

TEST_F(ListTips, IconViewNeverCountsTextAsCut) {
  Make(LVS_ICON);
  EXPECT_EQ(Hover(1, 0), "");
  descriptions = {"", "note"};
  EXPECT_EQ(Hover(0, 0), "");
  EXPECT_EQ(Hover(1, 0), "note");
}

TEST_F(ListTips, HeadingsCountTheirSortBitmap) {
  Make();
  EXPECT_EQ(HoverHeading(90), "") << "30 + 12 fits in 60";
  // The same heading is measured again although the mouse never left it, unlike a cell of the
  // list.
  views->SetHeaderItem(header, 1, HDI_FORMAT, {"", HDF_STRING | HDF_BITMAP, 0});
  EXPECT_EQ(HoverHeading(90), "Value") << "30 + 24 + 12 does not";
  EXPECT_EQ(HoverHeading(250), "Value") << "no heading: the tip stays";
  views->SetColumnWidth(lv, 0, 20);
  EXPECT_EQ(HoverHeading(10), "Name");
}

TEST_F(ListTips, RightClickOnAHeadingRaisesItsColumn) {
  Make();
  std::vector<int32_t> clicked;
  tips.OnRMouseClicked = [&](int32_t column) { clicked.push_back(column); };
  NMHDR click{header, 0, NM_RCLICK};
  for (int32_t x : {1000 + 130, 1000 + 250, 1000 + 10}) {
    // The notification carries no position, so the column comes from the cursor: 130 is in the
    // third column, 250 beyond the last, 10 in the first.
    system->Keys().MoveCursor(x, 505);
    DeliverMessage(lv, WM_NOTIFY, 0, AddressParam(click));
  }
  // Another code from the same header, with the cursor still on the first heading, must raise
  // nothing.
  NMHDR other{header, 0, -2};
  DeliverMessage(lv, WM_NOTIFY, 0, AddressParam(other));
  EXPECT_EQ(clicked, (std::vector<int32_t>{3, 1}));
}

TEST_F(ListTips, AttachRefusesWindowsThatAreNoListViewAndDetachLetsGo) {
  Make();
  CLVItemTips other;
  // None of these is a list view, so no tooltip window is made; the counts of 1 below belong to
  // the fixture's own tips.
  other.Attach(0x4242);
  other.Attach(0);
  other.Attach(header);
  EXPECT_EQ(other.ToolTipHwnd(), 0);
  EXPECT_EQ(AttachedCount(lv, WM_NCHITTEST), 1);
  EXPECT_EQ(AttachedCount(header, WM_NCHITTEST), 1);
  tips.Detach(lv);
  EXPECT_EQ(AttachedCount(lv, WM_NCHITTEST), 0);
  EXPECT_EQ(AttachedCount(lv, WM_NOTIFY), 0);
  EXPECT_EQ(AttachedCount(header, WM_NCHITTEST), 0);
  // A second Detach must be harmless.
  tips.Detach(lv);
}

struct TreeTips : Tips {
  WindowHandle tree = 0;
  TreeItem shortItem = 0;
  TreeItem longItem = 0;
  CTVItemTips tips;
  TreeTips() {
    // 0x999 stands for the tooltip window the tree has before Attach replaces it.
    tree = trees->CreateTreeView(0x999);
    frames->Place(tree, {0, 0, 100, 200});
    shortItem = trees->InsertItem(tree, 0, "short");
    longItem = trees->InsertItem(tree, 0, "a rather long item text");
    tips.Attach(tree);
  }
  std::string Hover(int32_t row, int32_t x = 30) {
    DeliverMessage(tree, WM_NCHITTEST, 0, PointParam(x, 16 * row + 5));
    return tooltips->TextAt(tips.ToolTipHwnd(), tree, {0, 0});
  }
};

TEST_F(TreeTips, ItemsCutAtTheRightEdgeAndAfterAResize) {
  EXPECT_EQ(trees->GetToolTips(tree), tips.ToolTipHwnd());
  EXPECT_EQ(Hover(0), "");
  EXPECT_EQ(Hover(1), "a rather long item text");
  EXPECT_EQ(Hover(1, 90), "a rather long item text") << "the same item: kept";
  EXPECT_EQ(Hover(0, 80), "") << "right of a label is not on the item";
  EXPECT_EQ(Hover(1), "a rather long item text");
  // The mouse stays on the item through both resizes; the width alone takes the tip away and
  // brings it back.
  frames->Place(tree, {0, 0, 300, 200});
  EXPECT_EQ(Hover(1), "") << "wide enough now";
  frames->Place(tree, {0, 0, 100, 200});
  EXPECT_EQ(Hover(1), "a rather long item text");
  EXPECT_EQ(Hover(5), "a rather long item text") << "no item: the tip stays";
  // x 150 is outside the 100 pixel wide tree, which clears the tip where an empty row kept it.
  DeliverMessage(tree, WM_NCHITTEST, 0, PointParam(150, 5));
  EXPECT_EQ(tooltips->TextAt(tips.ToolTipHwnd(), tree, {0, 0}), "");
}

TEST_F(TreeTips, DetachGivesTheFormerTooltipWindowBack) {
  tips.Detach(tree);
  EXPECT_EQ(trees->GetToolTips(tree), 0x999);
  EXPECT_EQ(AttachedCount(tree, WM_NCHITTEST), 0);
  CTVItemTips none;
  none.Attach(0);
  EXPECT_EQ(none.ToolTipHwnd(), 0);
}

}  // namespace
}  // namespace toolbase
