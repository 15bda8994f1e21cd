/*
 * Exercises the list view helpers against in-memory windows, so that the results can be read back
 * from the same objects the helpers change. The fixture creates one empty list view, each test
 * adds its columns and items, calls GListViewUtil with the handle, and then checks the views, the
 * windows or the presenter's record. Some helper state belongs to the thread and outlives a
 * fixture, which is why several tests start a second thread or put a setting back.
 */
#include "toolbase/glistviewutil.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/subclass.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

// The helpers receive little more than a handle, so they find the list view through the objects
// that these scoped members install. They are declared before the constructor's handles because it
// needs windows, frames and views in place.
struct ListViewUtil : ::testing::Test {
  ScopedWindowHandles<InMemoryWindowHandles> windows;
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  ScopedWindowSystem<InMemoryWindowSystem> system;
  ScopedListViews<InMemoryListViews> views;
  ScopedPresenter<ScriptedPresenter> presenter;
  WindowHandle lv = 0;
  WindowHandle header = 0;

  ListViewUtil() {
    // 100 rows of client area below the header: 5 item rows.
    lv = views->CreateListView(*windows, *frames, {1000, 500, 1300, 620});
    header = views->GetHeader(lv);
  }
  ListViewControl Control() { return ListViewControl(*views, lv); }
  void Columns(std::vector<std::string> headings, int32_t width = 60) {
    for (auto& h : headings) views->AddColumn(lv, h, width);
  }
  // Reads one column from top to bottom in the present item order; 0 is the item's own text. A
  // cell that cannot be read shows as "?", so it is not mistaken for an empty one.
  std::vector<std::string> Column(int32_t sub) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < views->ItemCount(lv); ++i) {
      texts.push_back(views->GetItemText(lv, i, sub, 1000).value_or("?"));
    }
    return texts;
  }
};

TEST_F(ListViewUtil, SortsNumbersAndDatesThroughAHiddenColumn) {
  // An empty cell counts as zero, which puts it between -5 and 3. Numbers sort by value: as text,
  // -0.25 would come before -12. Text that is no date sorts ahead of the dates.
  struct Case {
    std::vector<std::string> cells;
    bool isDate;
    int32_t order;
    std::vector<std::string> expected;
  } cases[] = {
      {{"10", "9", ""}, false, lvwAscending, {"", "9", "10"}},
      {{"10", "9", ""}, false, lvwDescending, {"10", "9", ""}},
      {{"-5", "3", ""}, false, lvwAscending, {"-5", "", "3"}},
      {{"2.5", "-0.25", "-12"}, false, lvwAscending, {"-12", "-0.25", "2.5"}},
      {{"2024-03-01", "not a date", "1999-12-31 18:00"}, true, lvwAscending,
       {"not a date", "1999-12-31 18:00", "2024-03-01"}},
  };
  for (const Case& c : cases) {
    // All cases share one list view, so the items and columns of the previous case have to go
    // first.
    views->DeleteAllItems(lv);
    while (views->ColumnCount(lv) > 0) views->RemoveColumn(lv, 0);
    Columns({"Name", "Value"});
    for (size_t i = 0; i < c.cells.size(); ++i) {
      views->AddItem(lv, "row" + std::to_string(i), {c.cells[i]});
    }
    ListViewControl control = Control();
    // Set beforehand so that the check below can tell that the sort put the key back.
    control.SortKey(1);
    // Column 2 counted from 1 is the first sub-item, the one that Column(1) reads.
    GListViewUtil.ListViewSortOnNonStringField(control, 2, c.order, c.isDate);
    EXPECT_EQ(Column(1), c.expected);
    // The helper column used for sorting must be gone again, from the headings here and from each
    // item's sub-items below.
    EXPECT_EQ(views->ColumnCount(lv), 2);
    for (int32_t i = 1; i <= control.ListItemsCount(); ++i) EXPECT_EQ(control.SubItemsCount(i), 1);
    EXPECT_EQ(control.SortKey(), 1);
    EXPECT_FALSE(control.Sorted());
    EXPECT_TRUE(control.Visible());
  }
  // A failed sort reports through a dialog, so an empty record means that no case failed.
  EXPECT_TRUE(presenter->Record().empty());
}

TEST_F(ListViewUtil, FirstColumnSortsOnTheItemsOwnText) {
  Columns({"Value"});
  for (const char* text : {"30", "4", "200"}) views->AddItem(lv, text);
  ListViewControl control = Control();
  GListViewUtil.SortListView(control, 0, lvwAscending, eNumber);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"4", "30", "200"}));
  // As text the order follows the first characters, 2, 3 and 4, whatever the numeric values are.
  GListViewUtil.SortListView(control, 0, lvwAscending, eString);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"200", "30", "4"}));
  EXPECT_FALSE(control.Sorted());
  EXPECT_EQ(control.SortKey(), 0);
  // A descending text sort would have given 4, 30, 200.
  GListViewUtil.SortListView(control, 0, lvwDescending, 9);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"200", "30", "4"})) << "another type does nothing";
}

TEST_F(ListViewUtil, AFailingSortPutsTheControlBackAndSaysWhy) {
  Columns({"Name", "Value"});
  views->AddItem(lv, "a", {"3"});
  // This cell cannot be turned into a number, and it comes after one that can, so the sort fails
  // with part of its work done.
  views->AddItem(lv, "b", {"three"});
  views->AddItem(lv, "c", {"1"});
  ListViewControl control = Control();
  control.SortKey(0);
  GListViewUtil.ListViewSortOnNonStringField(control, 2);
  EXPECT_EQ(views->ColumnCount(lv), 2);
  // The clean-up has to reach each row, those before and after the failing one alike.
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(control.SubItemsCount(i), 1) << i;
  EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(control.SortKey(), 0);
  EXPECT_FALSE(control.Sorted());
  EXPECT_TRUE(control.Visible());
  const auto dialogs = presenter->Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Title, "ListViewSortOnNonStringField");
  EXPECT_EQ(dialogs[0].Text, "Error 13: Type mismatch\r\n");
  EXPECT_EQ(dialogs[0].Icon, 0);
}

TEST_F(ListViewUtil, HeaderArrowsChooseBitmapsAndKeepTheText) {
  Columns({"Name", "Value", "Date"});
  // A fresh thread: an earlier test in this process may have loaded this one's.
  int32_t before = -1;
  // Joined before the result is read, so the main thread sees the value written by the other one.
  std::thread([&] { before = MListViewUtil::HeaderBitmapHandle(101); }).join();
  EXPECT_EQ(before, 0) << "not loaded on a thread that set no icon";
  GListViewUtil.SetLVHeaderIcon(lv, "ignored", 0, 0, true);
  const int32_t b101 = MListViewUtil::HeaderBitmapHandle(101);
  EXPECT_NE(b101, 0) << "index 0 still loads the bitmaps";
  EXPECT_EQ(views->GetHeaderItem(header, 0)->Format, HDF_STRING) << "and changes no header";

  struct Case {
    bool ascending, multi;
    int32_t resource;
  } cases[] = {{false, false, 101}, {true, false, 102}, {false, true, 103}, {true, true, 104}};
  // The resource is 101, plus 1 for ascending, plus 2 for multi-column: both together give 104.
  for (const Case& c : cases) {
    GListViewUtil.SetLVHeaderIcon(lv, "ignored", 2, HDF_CENTER, c.ascending, c.multi);
    // Column 2 for the helper is header item 1, as the header counts from 0. The heading stays
    // "Value" although another text was passed in.
    const HeaderItem item = *views->GetHeaderItem(header, 1);
    EXPECT_EQ(item.Text, "Value");
    EXPECT_EQ(item.Format, HDF_CENTER | 0x7000);
    EXPECT_EQ(item.Bitmap, MListViewUtil::HeaderBitmapHandle(c.resource)) << c.resource;
  }
  GListViewUtil.ClearLVHeaderIcon(lv, "ignored", 2, HDF_RIGHT);
  // Clearing drops the bitmap and replaces the whole format, so the alignment passed in takes the
  // place of the earlier centring.
  EXPECT_EQ(*views->GetHeaderItem(header, 1), (HeaderItem{"Value", HDF_RIGHT | HDF_STRING, 0}));
  GListViewUtil.ClearLVHeaderIcon(lv, "ignored", 0, HDF_RIGHT);

  int32_t other = 0;
  std::thread([&] {
    // No list view is needed for the loading: a zero handle with index 0 is enough to give this
    // thread its bitmaps.
    GListViewUtil.SetLVHeaderIcon(0, "", 0, 0, true);
    other = MListViewUtil::HeaderBitmapHandle(101);
  }).join();
  EXPECT_NE(other, 0);
  EXPECT_NE(other, b101) << "each thread loads its own";
}

TEST_F(ListViewUtil, StylesCheckboxesAndOverlays) {
  Columns({"Name"});
  for (const char* t : {"a", "b", "c"}) views->AddItem(lv, t);
  GListViewUtil.SetLVHotTrackingOn(lv);
  EXPECT_TRUE(windows->GetStyle(header) & HDS_HOTTRACK);
  // The same call again removes the style, since the helper flips it.
  GListViewUtil.SetLVHotTrackingOn(lv);
  EXPECT_FALSE(windows->GetStyle(header) & HDS_HOTTRACK);

  GListViewUtil.SetLVFlatHeader(lv, true);
  EXPECT_FALSE(windows->GetStyle(header) & HDS_BUTTONS);
  // Counted on the list view, not on the header whose style was changed.
  EXPECT_EQ(windows->FrameChanges(lv), 1);
  GListViewUtil.SetLVFlatHeader(lv, false);
  EXPECT_TRUE(windows->GetStyle(header) & HDS_BUTTONS);

  GListViewUtil.SetLVCheckboxOn(lv, true);
  GListViewUtil.SetLVGridLinesOn(lv, true);
  GListViewUtil.SetLVFullRowSelect(lv, true);
  EXPECT_EQ(views->GetExtendedStyle(lv), LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  GListViewUtil.SetLVCheckboxOn(lv, false);
  // A state of 0 removes just the named option; the full row option set earlier stays.
  GListViewUtil.SetLVOption(lv, LVS_EX_GRIDLINES, 0);
  EXPECT_EQ(views->GetExtendedStyle(lv), uint32_t{LVS_EX_FULLROWSELECT});

  GListViewUtil.SetLVItemCheck(lv, 1, true);
  // The check mark lives in the item's state bits: 0x2000 is checked and 0x1000 is unchecked. The
  // helper's item 1 is item 0 of the views.
  EXPECT_EQ(views->GetItemState(lv, 0, 0xFFFFFFFF), 0x2000u) << "item 1 is the first";
  EXPECT_TRUE(GListViewUtil.IsLVItemChecked(lv, 1));
  GListViewUtil.SetLVItemCheck(lv, 1, false);
  EXPECT_EQ(views->GetItemState(lv, 0, 0xFFFFFFFF), 0x1000u);
  EXPECT_FALSE(GListViewUtil.IsLVItemChecked(lv, 1));

  EXPECT_TRUE(GListViewUtil.SetLVItemOverlayIndex(lv, 0, 2));
  // The overlay index sits in bits 8 to 11, so 2 is stored as 0x200, clear of the check bits that
  // are tested below.
  EXPECT_EQ(views->GetItemState(lv, 0, 0xF00), 0x200u) << "item 0 is the first";
  EXPECT_EQ(GListViewUtil.GetLVItemOverlayIndex(lv, 0), 2);
  EXPECT_EQ(views->GetItemState(lv, 0, 0xF000), 0x1000u) << "the check state stays";

  views->SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
  views->SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(GListViewUtil.GetLVSelectedCount(lv), 2);
  GListViewUtil.SetFocusLVItem(lv, 2);
  EXPECT_EQ(views->GetItemState(lv, 2, LVIS_FOCUSED), uint32_t{LVIS_FOCUSED});
  // Only declares how many items to expect; it is checked through DeclaredCount, not ItemCount.
  GListViewUtil.SetLVItemCount(lv, 500);
  EXPECT_EQ(views->DeclaredCount(lv), 500);
  GListViewUtil.DeleteAllLVItems(lv);
  EXPECT_EQ(views->ItemCount(lv), 0);
}

TEST_F(ListViewUtil, WidthsInTwipsAndAutoSizing) {
  Columns({"Name", "A long heading"});
  views->AddItem(lv, "abcdefghij", {"x"});
  // 60 pixels at 15 twips each.
  EXPECT_EQ(GListViewUtil.GetLVColumnWidth(lv, 1), 900);
  // Both widths fall halfway between two pixels and go to the even one: 22.5 to 22 and 23.5 to 24.
  GListViewUtil.SetLVColumnWidth(lv, 1, 337.5f);  // 22.5 pixels
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 22);
  GListViewUtil.SetLVColumnWidth(lv, 1, 352.5f);  // 23.5 pixels
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 24);
  EXPECT_EQ(GListViewUtil.GetLVHeaderHeight(lv), 300);

  GListViewUtil.AutoSizeLVColumn(lv, 1);
  // The fitted widths here match six pixels a character plus twelve: ten characters give 72, the
  // single "x" gives 18, and the 14 characters of "A long heading" give 96.
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 72);
  GListViewUtil.AutoSizeLVColumn(lv, 1, 10);
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 79) << "72 * 1.1 = 79.2";
  GListViewUtil.AutoSizeLVColumn(lv, 2);
  EXPECT_EQ(views->GetColumnWidth(lv, 1), 18);
  GListViewUtil.AutoSizeLVColumnWithHeader(true);
  EXPECT_TRUE(GListViewUtil.AutoSizeLVColumnWithHeader());
  GListViewUtil.AutoSizeLVColumn(lv, 2);
  EXPECT_EQ(views->GetColumnWidth(lv, 1), 96);
  // Column 0 does not exist when counting from 1; the call only has to return.
  GListViewUtil.AutoSizeLVColumn(lv, 0);
  bool otherThread = true;
  std::thread([&] { otherThread = GListViewUtil.AutoSizeLVColumnWithHeader(); }).join();
  EXPECT_FALSE(otherThread);
  // The setting belongs to the thread, not the fixture, so left on it would reach later tests run
  // on this thread.
  GListViewUtil.AutoSizeLVColumnWithHeader(false);
}

TEST_F(ListViewUtil, TopIndexAndScrollPositions) {
  Columns({"Name"}, 500);
  for (int i = 0; i < 20; ++i) views->AddItem(lv, "item" + std::to_string(i));
  EXPECT_EQ(GListViewUtil.GetLVItemHeight(lv, 0), 16);
  GListViewUtil.SetLVTopIndex(lv, 7);
  EXPECT_EQ(GListViewUtil.GetLVTopIndex(lv), 7);
  // Moving back up is checked separately from moving down, since the target now lies above the
  // visible rows.
  GListViewUtil.SetLVTopIndex(lv, 2);
  EXPECT_EQ(GListViewUtil.GetLVTopIndex(lv), 2);
  views->Scroll(lv, 30, 0);

  int32_t top = -1, topPixel = -1, left = -1;
  GListViewUtil.GetLVScrollPos(lv, top, topPixel, left);
  EXPECT_EQ(top, 2);
  // Two rows of 16 pixels lie above the top item.
  EXPECT_EQ(topPixel, 32);
  EXPECT_EQ(left, 30);

  // Scrolls away from the saved position in both directions, so that the restore has something to
  // undo.
  views->Scroll(lv, -30, -1000);
  GListViewUtil.SetLVScrollPos(lv, top, topPixel, left);
  int32_t again[3] = {};
  GListViewUtil.GetLVScrollPos(lv, again[0], again[1], again[2]);
  EXPECT_EQ(again[0], 2);
  EXPECT_EQ(again[2], 30);
  // Restoring the position also leaves the focus on the top item.
  EXPECT_EQ(views->GetItemState(lv, 2, LVIS_FOCUSED), uint32_t{LVIS_FOCUSED});
}

TEST_F(ListViewUtil, PendingLabelEdit) {
  Columns({"Name"});
  views->AddItem(lv, "a");
  EXPECT_FALSE(GListViewUtil.IsLVEditPending(lv));
  // Nothing is being edited yet, so this must send no keys; the single down and up pair at the end
  // confirms it.
  GListViewUtil.CompletePendingLVEdit(lv);
  views->BeginLabelEdit(lv, 0);
  EXPECT_TRUE(GListViewUtil.IsLVEditPending(lv));
  GListViewUtil.CompletePendingLVEdit(lv);
  EXPECT_FALSE(GListViewUtil.IsLVEditPending(lv));
  EXPECT_EQ(views->EditKeys(lv), (std::vector<std::string>{"down 13 5308417", "up 13 5308417"}));
}

TEST_F(ListViewUtil, HeaderEndDragTargets) {
  Columns({"Name", "Value", "Date"}, 60);  // header x: 0-60, 60-120, 120-180
  NMHEADER drag;
  drag.hdr.hwndFrom = header;
  drag.iItem = 0;
  struct Case {
    // The list view starts at screen x 1000 and the headings' middles are at 30, 90 and 150. The
    // target is the first heading whose middle lies right of the cursor: 50 is past 30 but before
    // 90, so "Value".
    int32_t cursorX;
    std::string to;
  } cases[] = {{1000 + 10, "Name"}, {1000 + 50, "Value"}, {1000 + 100, "Date"},
               {1000 + 170, ""},  // right of the middle of the last heading
               {1000 + 250, ""},  // behind the last heading
               {1000 - 5, "Name"}};
  for (const Case& c : cases) {
    // The height is far off the header on purpose: only the horizontal position counts.
    system->Keys().MoveCursor(c.cursorX, 9999);
    std::string from = "old", to = "old";
    GListViewUtil.GetLVHeaderEndDragInfo(AddressParam(drag), from, to);
    EXPECT_EQ(from, "Name");
    EXPECT_EQ(to, c.to) << c.cursorX;
  }
  drag.hdr.hwndFrom = 0x4242;  // a header that is gone
  std::string from = "old", to = "old";
  GListViewUtil.GetLVHeaderEndDragInfo(AddressParam(drag), from, to);
  // With the header gone neither string is touched, whereas a drop behind the last heading empties
  // the target.
  EXPECT_EQ(from, "old");
  EXPECT_EQ(to, "old");
}

TEST_F(ListViewUtil, HandlesOfNoListViewGiveNeutralAnswers) {
  // Zero, an unknown handle, and a real window that is a header instead of a list view.
  for (int32_t bad : {0, 0x4242, header}) {
    EXPECT_EQ(GListViewUtil.GetLVHeaderHeight(bad), 0);
    EXPECT_EQ(GListViewUtil.GetLVItemOverlayIndex(bad, 0), 0);
    EXPECT_FALSE(GListViewUtil.SetLVItemOverlayIndex(bad, 0, 1));
    EXPECT_EQ(GListViewUtil.GetLVColumnWidth(bad, 1), 0);
    EXPECT_FALSE(GListViewUtil.IsLVItemChecked(bad, 1));
    EXPECT_FALSE(GListViewUtil.IsLVEditPending(bad));
    EXPECT_EQ(GListViewUtil.GetLVTopIndex(bad), 0);
    EXPECT_EQ(GListViewUtil.GetLVItemHeight(bad, 0), 0);
    EXPECT_EQ(GListViewUtil.GetLVSelectedCount(bad), 0);
    // These setters return nothing to check; they pass by returning normally.
    GListViewUtil.SetLVHeaderIcon(bad, "", 1, 0, true);
    GListViewUtil.SetLVHotTrackingOn(bad);
    GListViewUtil.SetLVTopIndex(bad, 3);
    // Starting at 1 shows that the call really writes its zeros.
    int32_t a = 1, b = 1, c = 1;
    GListViewUtil.GetLVScrollPos(bad, a, b, c);
    EXPECT_EQ(a + b + c, 0);
  }
}

}  // namespace
}  // namespace toolbase
