/*
 * Checks the geometry, navigation and lookup of in-memory list views, tree views and tooltips
 * against fixed pixel values. The list view tests share a fixture with ten rows and two columns,
 * and read results both from the view and from the window and frame stores it was created with.
 * The expected rectangles follow from row height, header height and column widths, so a change to
 * one of these measures shows in many checks at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/list_view_control.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/tooltip_window.hpp"
#include "runtime/tree_view.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

// Members are initialized in the order they are declared, so the three stores must stand before
// the list view created from them. Its rectangle is 200 pixels wide and 100 high.
struct ListViewGeometry : ::testing::Test {
  InMemoryWindowHandles windows;
  InMemoryWindowFrames frames;
  InMemoryListViews views;
  WindowHandle lv = views.CreateListView(windows, frames, {10, 20, 210, 120});
  ListViewGeometry() {
    views.AddColumn(lv, "A", 50);
    views.AddColumn(lv, "B", 70);
    for (int i = 0; i < 10; ++i) views.AddItem(lv, "item" + std::to_string(i), {"sub"});
  }
};

TEST_F(ListViewGeometry, RectanglesAndHitTestsFollowTheWrittenRule) {
  // Rows are 16 pixels high below a header of 20, so row 1 runs from 20 + 16 = 36 to 52. Its width
  // is that of both columns, 50 + 70 = 120.
  EXPECT_EQ(views.GetItemRect(lv, 1, LVIR_BOUNDS), (Rect{0, 36, 120, 52}));
  // The label of the first column starts 4 pixels in; the second column's rectangle begins right
  // at its edge.
  EXPECT_EQ(views.GetSubItemRect(lv, 1, 0, LVIR_LABEL), (Rect{4, 36, 50, 52}));
  EXPECT_EQ(views.GetSubItemRect(lv, 1, 1, LVIR_LABEL), (Rect{50, 36, 120, 52}));
  EXPECT_EQ(views.GetStringWidth(lv, "abcd"), 24);
  const WindowHandle header = views.GetHeader(lv);
  EXPECT_EQ(frames.FirstChild(lv), header);
  EXPECT_EQ(windows.Parent(header), lv);
  EXPECT_EQ(views.GetHeaderItemRect(header, 1), (Rect{50, 0, 120, 20}));

  // The point 55,40 is past the 50 pixels of the first column and within 36 to 52, so it hits row
  // 1, column 1. The point 130,40 is level with a row but right of the last column and hits
  // nothing, and 5,10 lies in the header.
  struct Case {
    Point at;
    int32_t item, sub;
  } cases[] = {{{5, 21}, 0, 0}, {{55, 40}, 1, 1}, {{130, 40}, -1, 0}, {{5, 10}, -1, 0},
               {{INT32_MIN, INT32_MIN}, -1, 0}};
  for (const Case& c : cases) {
    int32_t sub = -7;
    EXPECT_EQ(views.SubItemHitTest(lv, c.at, sub), c.item) << c.at.x << "," << c.at.y;
    // The sub-item is compared for hits only; a miss makes no promise about it here.
    if (c.item >= 0) {
      EXPECT_EQ(sub, c.sub);
    }
  }
  int32_t sub = 0;
  EXPECT_EQ(views.SubItemHitTest(0x999, {0, 0}, sub), 0) << "no list view";

  uint32_t flags = 0;
  EXPECT_EQ(views.HeaderHitTest(header, {60, 5}, flags), 1);
  EXPECT_EQ(flags, uint32_t{HHT_ONHEADER});
  EXPECT_EQ(views.HeaderHitTest(header, {200, 5}, flags), -1);
  EXPECT_EQ(flags, uint32_t{HHT_NOWHERE});
  EXPECT_EQ(views.HeaderItemCount(lv), -1) << "a list view is no header";
}

TEST_F(ListViewGeometry, ScrollingMovesWholeRowsAndTheScrollBars) {
  // 80 pixels below the header: 5 rows.
  views.Scroll(lv, 7, 40);
  // 40 pixels are two and a half rows, and only the two whole ones count. Sideways the view moves
  // by single pixels, which is why the row starts at -7.
  EXPECT_EQ(views.GetTopIndex(lv), 2);
  EXPECT_EQ(views.GetItemRect(lv, 2, LVIR_BOUNDS), (Rect{-7, 20, 113, 36}));
  SCROLLINFO info{.fMask = SIF_POS};
  frames.GetScrollInfo(lv, SB_VERT, info);
  EXPECT_EQ(info.nPos, 2);
  frames.GetScrollInfo(lv, SB_HORZ, info);
  EXPECT_EQ(info.nPos, 7);
  views.Scroll(lv, 0, 1000);
  // Ten rows with five on a page let the top row go no further than 10 - 5 = 5.
  EXPECT_EQ(views.GetTopIndex(lv), 5) << "the last page";
  // A row above the page becomes the top row. One below it moves the page just far enough to be
  // its last row: 9 - 5 + 1 = 5.
  views.EnsureVisible(lv, 1, false);
  EXPECT_EQ(views.GetTopIndex(lv), 1);
  views.EnsureVisible(lv, 9, false);
  EXPECT_EQ(views.GetTopIndex(lv), 5);
}

TEST_F(ListViewGeometry, ControlSortsTextWithoutRegardToCase) {
  ListViewControl control(views, lv);
  views.DeleteAllItems(lv);
  for (const char* t : {"beta", "Alpha", "gamma", "alpha"}) views.AddItem(lv, t);
  control.Sorted(true);
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= control.ListItemsCount(); ++i) texts.push_back(control.ItemText(i));
  // The two spellings of alpha compare as equal and come out in the order they were added.
  EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
  // The control counts from 1, so 5 is one past the four items. The items were added without
  // sub-items, and there are only two columns, so the next two calls are out of bounds as well.
  EXPECT_EQ(testing::ErrorOf([&] { control.ItemText(5); }), 35600);
  EXPECT_EQ(testing::ErrorOf([&] { control.SubItemText(1, 1); }), 35600);
  EXPECT_EQ(testing::ErrorOf([&] { control.ColumnHeadersRemove(3); }), 35600);
  control.ColumnHeadersAdd("C", 1000);
  // The view counts columns from 0, so 2 is the new third one. The control converts the width it
  // is given, while AddColumn on the view takes pixels.
  EXPECT_EQ(views.GetColumnWidth(lv, 2), 67);
}

TEST(TreeViewGeometry, NavigationRectanglesAndHitTests) {
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  InMemoryTreeViews trees;
  const WindowHandle tree = trees.CreateTreeView();
  frames->Place(tree, {0, 0, 120, 64});
  const TreeItem a = trees.InsertItem(tree, 0, "A");
  const TreeItem a1 = trees.InsertItem(tree, a, "A1");
  const TreeItem b = trees.InsertItem(tree, 0, "B");
  // An unknown parent gives 0 and adds nothing; B is still the last root item below.
  EXPECT_EQ(trees.InsertItem(tree, 0x1, "orphan"), 0);
  EXPECT_EQ(trees.GetNextItem(tree, 0, TVGN_ROOT), a);
  EXPECT_EQ(trees.GetNextItem(tree, a, TVGN_NEXT), b);
  EXPECT_EQ(trees.GetNextItem(tree, b, TVGN_PREVIOUS), a);
  EXPECT_EQ(trees.GetNextItem(tree, a, TVGN_CHILD), a1);
  EXPECT_EQ(trees.GetNextItem(tree, a1, TVGN_PARENT), a);
  EXPECT_EQ(trees.GetNextItem(tree, b, TVGN_NEXT), 0);
  // With true the rectangle covers only the label, with false the whole row across the window. A1
  // is the second row, 16 to 32, and B the third.
  EXPECT_EQ(trees.GetItemRect(tree, a1, true), (Rect{38, 16, 54, 32}));
  EXPECT_EQ(trees.GetItemRect(tree, b, false), (Rect{0, 32, 120, 48}));

  // Within a row the item is reported even left of its icon, where the flag is TVHT_NOWHERE. The
  // three rows end at 48, so 5,50 has no item, and neither have points outside the window.
  struct Case {
    Point at;
    TreeItem item;
    uint32_t flags;
  } cases[] = {{{40, 20}, a1, TVHT_ONITEMLABEL}, {{25, 20}, a1, TVHT_ONITEMSTATEICON},
               {{5, 20}, a1, TVHT_NOWHERE},     {{60, 20}, a1, TVHT_ONITEMRIGHT},
               {{5, 50}, 0, TVHT_NOWHERE},      {{130, 5}, 0, TVHT_TORIGHT},
               {{-1, -1}, 0, TVHT_TOLEFT | TVHT_ABOVE}};
  for (const Case& c : cases) {
    uint32_t flags = 0;
    EXPECT_EQ(trees.HitTest(tree, c.at, flags), c.item) << c.at.x << "," << c.at.y;
    EXPECT_EQ(flags, c.flags) << c.at.x << "," << c.at.y;
  }
  // With the second row at the top, A1 moves up from 16 to 0.
  trees.SetTop(tree, 1);
  EXPECT_EQ(trees.GetItemRect(tree, a1, true)->top, 0);
}

TEST(TooltipWindows, RectangleToolsComeBeforeTheWholeWindowTool) {
  InMemoryTooltipWindows tooltips;
  const WindowHandle tip = tooltips.Create(WS_EX_TOPMOST, TTS_ALWAYSTIP);
  ToolInfo whole;
  whole.uFlags = TTF_IDISHWND;
  // With TTF_IDISHWND the tool's id is a window handle, not a number of the caller's choosing.
  whole.hwnd = whole.uId = 5;
  whole.lpszText = "window";
  ToolInfo part;
  part.hwnd = 5;
  part.uId = 1;
  part.rect = {0, 0, 10, 10};
  part.lpszText = "part";
  // The whole-window tool goes in first, so finding "part" below shows that the order of adding
  // does not decide.
  EXPECT_TRUE(tooltips.AddTool(tip, whole));
  EXPECT_TRUE(tooltips.AddTool(tip, part));
  EXPECT_EQ(tooltips.TextAt(tip, 5, {9, 9}), "part");
  // The right edge is outside the rectangle: 9 still hits the part, 10 falls back to the window's
  // tool.
  EXPECT_EQ(tooltips.TextAt(tip, 5, {10, 9}), "window");
  EXPECT_EQ(tooltips.TextAt(tip, 6, {1, 1}), "");
  EXPECT_FALSE(tooltips.DelTool(tip, 5, 2));
  EXPECT_FALSE(tooltips.AddTool(0x1, whole));
  EXPECT_TRUE(tooltips.Destroy(tip));
  EXPECT_EQ(tooltips.TextAt(tip, 5, {1, 1}), "");
}

}  // namespace
}  // namespace runtime::ui
