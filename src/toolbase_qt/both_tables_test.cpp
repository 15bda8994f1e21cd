// Toolbase's list view, tree view and item-tip helpers run against both
// window tables, the in-memory one and Qt's (offscreen), with the same
// expected results. The cases avoid what the two tables measure differently
// (pixels of text and rows): a cell is either far too narrow for its text or
// far wide enough.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/list_view_control.hpp"
#include "runtime/subclass.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/tooltip_window.hpp"
#include "runtime/tree_view.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_tree_views.hpp"
#include "runtime_qt/qt_window_table.hpp"
#include "toolbase/clvitem_properties.hpp"
#include "toolbase/clvitem_sort_keys.hpp"
#include "toolbase/clvitem_tips.hpp"
#include "toolbase/ctvitem_tips.hpp"
#include "toolbase/glistviewutil.hpp"
#include "toolbase/gtreeviewutil.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mlistviewutil.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

using namespace runtime::ui;

struct Column {
  std::string heading;
  int32_t width;  // pixels
};
using Row = std::vector<std::string>;
struct TreeEntry {
  int parent;  // index of an earlier entry; -1 at the top
  std::string text;
};

// Makes windows in one window table and moves the mouse over them.
class Kit {
public:
  virtual ~Kit() = default;
  virtual const char* Name() const = 0;
  // The first string of a row is the item's own text and the rest are its sub items, so a row
  // needs at least one string.
  virtual WindowHandle MakeList(const std::vector<Column>& columns, const std::vector<Row>& rows) = 0;
  // A tree view `width` pixels wide; its items in the order of `entries`.
  virtual WindowHandle MakeTree(int32_t width, const std::vector<TreeEntry>& entries,
                                std::vector<TreeItem>& items) = 0;
  // The mouse comes to rest over a client point of the window.
  virtual void Hover(WindowHandle window, Point client) = 0;
  // On Qt, what the real tooltip shows at that point; the in-memory table has
  // no tooltip to show and answers `expected`.
  virtual std::string ShownTip(WindowHandle window, Point client, const std::string& expected) = 0;
  // Whether heading `column` shows its sort arrow: on Qt the header section's
  // icon; in memory a bitmap with HDF_BITMAP.
  virtual bool ArrowShown(WindowHandle listView, int32_t column) = 0;
};

// Builds the windows in the in-memory tables, which it holds as members; the tests then reach them
// through the Current...() functions. Nothing is drawn here, so the mouse is imitated by sending
// the window message that a moving mouse would cause.
class MemoryKit : public Kit {
public:
  const char* Name() const override { return "in memory"; }
  WindowHandle MakeList(const std::vector<Column>& columns, const std::vector<Row>& rows) override {
    // The list lies away from the screen's origin, so client and screen points differ and Hover
    // has to convert between them.
    const WindowHandle lv = views_->CreateListView(*windows_, *frames_, {1000, 500, 1300, 620});
    for (const Column& c : columns) views_->AddColumn(lv, c.heading, c.width);
    for (const Row& r : rows) views_->AddItem(lv, r[0], Row(r.begin() + 1, r.end()));
    return lv;
  }
  WindowHandle MakeTree(int32_t width, const std::vector<TreeEntry>& entries, std::vector<TreeItem>& items) override {
    const WindowHandle tree = trees_->CreateTreeView(0);
    frames_->Place(tree, {0, 0, width, 200});
    for (const TreeEntry& e : entries) {
      // The parent is looked up in `items` itself, so the caller must pass an empty vector and
      // list a parent before its children. For {0, "Cell 1"} the parent is the number returned for
      // entry 0; a parent of -1 becomes 0, the top level.
      items.push_back(trees_->InsertItem(tree, e.parent < 0 ? 0 : items[static_cast<size_t>(e.parent)], e.text));
    }
    return tree;
  }
  void Hover(WindowHandle window, Point client) override {
    const auto screen = CurrentWindowFrames().ClientToScreen(window, client);
    // WM_NCHITTEST carries its point in screen coordinates, hence the conversion first. The list
    // view tips hook this same message, as the count checked after Detach shows, so the tip is up
    // to date when the call returns.
    DeliverMessage(window, WM_NCHITTEST, 0, PointParam(screen->x, screen->y));
  }
  std::string ShownTip(WindowHandle, Point, const std::string& expected) override { return expected; }
  bool ArrowShown(WindowHandle listView, int32_t column) override {
    const auto heading = views_->GetHeaderItem(views_->GetHeader(listView), column);
    // A flag without a bitmap, or a bitmap without the flag, does not count as an arrow.
    return heading && (heading->Format & HDF_BITMAP) != 0 && heading->Bitmap != 0;
  }

private:
  // Members are built from top to bottom and destroyed in reverse, so the window handles are there
  // before the tables that follow and outlast them.
  ScopedWindowHandles<InMemoryWindowHandles> windows_;
  ScopedWindowFrames<InMemoryWindowFrames> frames_;
  ScopedWindowSystem<InMemoryWindowSystem> system_;
  ScopedListViews<InMemoryListViews> views_;
  ScopedTreeViews<InMemoryTreeViews> trees_;
  ScopedTooltipWindows<InMemoryTooltipWindows> tooltips_;
};

class QtKit : public Kit {
public:
  const char* Name() const override { return "Qt"; }
  WindowHandle MakeList(const std::vector<Column>& columns, const std::vector<Row>& rows) override {
    auto* list = Own(new QTreeWidget);
    list->setGeometry(100, 100, 300, 160);
    QStringList headings;
    for (const Column& c : columns) headings << QString::fromStdString(c.heading);
    list->setHeaderLabels(headings);
    // Otherwise Qt would widen the last column to fill the view, and the widths asked for, on
    // which cut and uncut cells depend, would not hold.
    list->header()->setStretchLastSection(false);
    // Comes after the heading labels, because these create the columns whose widths are set here.
    for (size_t i = 0; i < columns.size(); ++i) list->setColumnWidth(static_cast<int>(i), columns[i].width);
    for (const Row& r : rows) {
      QStringList cells;
      for (const std::string& cell : r) cells << QString::fromStdString(cell);
      list->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    Show(list);
    return runtime_qt::QtWindowTable::Current().RegisterListView(list);
  }
  WindowHandle MakeTree(int32_t width, const std::vector<TreeEntry>& entries, std::vector<TreeItem>& items) override {
    auto* tree = Own(new QTreeWidget);
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    tree->setGeometry(100, 100, width, 200);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt needs the item pointers as parents, while the caller gets numbers, so both are kept in
    // step: made[i] and the i-th number added belong to entries[i].
    std::vector<QTreeWidgetItem*> made;
    for (const TreeEntry& e : entries) {
      auto* item = e.parent < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(made[static_cast<size_t>(e.parent)]);
      item->setText(0, QString::fromStdString(e.text));
      made.push_back(item);
      items.push_back(runtime_qt::QtTreeViews::ItemNumber(item));
    }
    // Children of a collapsed item are not laid out and would have no rectangle to point at.
    tree->expandAll();
    tree->header()->resizeSection(0, 2000);  // the text runs on past the right edge
    Show(tree);
    return runtime_qt::QtWindowTable::Current().Register(tree);
  }
  void Hover(WindowHandle window, Point client) override {
    auto* view = qobject_cast<QAbstractScrollArea*>(runtime_qt::QtWindowTable::Current().Widget(window));
    // The event goes to the viewport, not the view: the items are drawn there, and client points
    // count from its corner. The window must be a registered scroll area, which both list and tree
    // are.
    QTest::mouseMove(view->viewport(), QPoint(client.x, client.y));
  }
  std::string ShownTip(WindowHandle window, Point client, const std::string&) override {
    auto* view = qobject_cast<QAbstractScrollArea*>(runtime_qt::QtWindowTable::Current().Widget(window));
    const QPoint at(client.x, client.y);
    // Asking for the tooltip directly avoids waiting for Qt's hover delay. sendEvent returns after
    // the event is handled, so an event on the stack will do.
    QHelpEvent request(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &request);
    // QToolTip::text() may still hold an earlier tip, so it counts when the request was accepted;
    // an ignored request means no tip.
    const std::string shown = request.isAccepted() ? QToolTip::text().toStdString() : std::string();
    // Clears the tip so that the next case does not start with this one on show.
    QToolTip::hideText();
    return shown;
  }
  bool ArrowShown(WindowHandle listView, int32_t column) override {
    auto* list = qobject_cast<QTreeWidget*>(runtime_qt::QtWindowTable::Current().Widget(listView));
    return list != nullptr && !list->headerItem()->icon(column).isNull();
  }

private:
  template <class W>
  W* Own(W* widget) {
    // The widgets have no Qt parent, so this list owns them and deletes them with the kit. The
    // plain pointer is returned for setting up and stays valid that long.
    widgets_.emplace_back(widget);
    return widget;
  }
  static void Show(QWidget* widget) {
    widget->show();
    // Rectangles and mouse events can be relied on once the window is exposed. A timeout is
    // reported as a failure but does not stop the test.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
  }
  // Declared before the widgets so that the platform is installed before the first of them is made
  // and is taken down after the last is deleted.
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
  std::vector<std::unique_ptr<QWidget>> widgets_;
};

class BothTables : public ::testing::TestWithParam<bool> {
protected:
  // The kit is made before the test body runs and destroyed after it, so tips, controls and column
  // sets local to a test go away while their window table still exists.
  BothTables() {
    if (GetParam()) kit_ = std::make_unique<QtKit>();
    else kit_ = std::make_unique<MemoryKit>();
  }
  std::unique_ptr<Kit> kit_;
};

// The middle of a sub item, in the list view's client coordinates.
Point CellMiddle(WindowHandle lv, int32_t item, int32_t column) {
  const auto r = CurrentListViews().GetSubItemRect(lv, item, column, LVIR_LABEL);
  // The failure does not end the test; a missing rectangle gives the point 0, 0 and the loop goes
  // on to its other cases.
  EXPECT_TRUE(r);
  return r ? Point{(r->left + r->right) / 2, (r->top + r->bottom) / 2} : Point{};
}

TEST_P(BothTables, ListViewItemTipsShowCutCellsAndDescriptions) {
  const std::string longText = "a very long cell text that no narrow column holds";
  const WindowHandle lv = kit_->MakeList({{"Name", 200}, {"Value", 60}},
                                         {{"x", longText}, {longText, "y"}, {"z", "w"}});
  toolbase::CLVItemTips tips;
  std::vector<std::string> descriptions = {"", "", "third note"};
  // Called with an item number counted from 0. An item beyond the list leaves `text` as it came,
  // so the vector may be shorter than the list view.
  tips.OnGetItemDescription = [&](int32_t item, std::string& text) {
    if (static_cast<size_t>(item) < descriptions.size()) text = descriptions[static_cast<size_t>(item)];
  };
  tips.Attach(lv);
  struct Case {
    int32_t item, column;
    std::string tip;
  };
  // A cut cell shows its full text; otherwise the first column shows the item's description. Item
  // 2 has a description, yet its column 1 shows nothing, so descriptions belong to the first
  // column. The last case repeats the first to show that the description before it does not
  // linger.
  const Case cases[] = {
      {0, 1, longText},  // cut at the column's right edge
      {2, 1, ""},        // fits
      {1, 0, longText},  // the first column is cut too
      {2, 0, "third note"},
      {0, 1, longText},
  };
  for (const Case& c : cases) {
    const Point at = CellMiddle(lv, c.item, c.column);
    // Must come before the text is read: the movement is what makes the tips work out the cell
    // under the mouse.
    kit_->Hover(lv, at);
    EXPECT_EQ(CurrentTooltipWindows().TextAt(tips.ToolTipHwnd(), lv, at), c.tip)
        << kit_->Name() << ": item " << c.item << ", column " << c.column;
    EXPECT_EQ(kit_->ShownTip(lv, at, c.tip), c.tip) << kit_->Name() << ": the tooltip shown";
  }
  tips.Detach(lv);
  // A hook left behind would go on being called for a tips object that no longer exists.
  EXPECT_EQ(AttachedCount(lv, WM_NCHITTEST), 0);
}

TEST_P(BothTables, TreeViewItemTipsShowItemsCutAtTheRightEdge) {
  std::vector<TreeItem> items;
  const WindowHandle tree = kit_->MakeTree(120, {{-1, "short"}, {-1, "a rather long item text, cut at the edge"}}, items);
  toolbase::CTVItemTips tips;
  tips.Attach(tree);
  // Attaching puts the helper's own tooltip window in place of the tree's, which the last check of
  // this test expects back.
  EXPECT_EQ(CurrentTreeViews().GetToolTips(tree), tips.ToolTipHwnd());
  const auto middle = [&](TreeItem item) {
    const auto r = CurrentTreeViews().GetItemRect(tree, item, true);
    EXPECT_TRUE(r);
    // Five pixels in from the left edge of the text, not its centre: the long item runs on past
    // the 120 pixel window, and its centre could lie outside.
    return r ? Point{r->left + 5, (r->top + r->bottom) / 2} : Point{};
  };
  kit_->Hover(tree, middle(items[0]));
  // The point asked about stays 0, 0 in both checks, so the different answers come from the item
  // hovered last.
  EXPECT_EQ(CurrentTooltipWindows().TextAt(tips.ToolTipHwnd(), tree, {0, 0}), "") << kit_->Name();
  kit_->Hover(tree, middle(items[1]));
  EXPECT_EQ(CurrentTooltipWindows().TextAt(tips.ToolTipHwnd(), tree, {0, 0}), "a rather long item text, cut at the edge")
      << kit_->Name();
  tips.Detach(tree);
  EXPECT_EQ(CurrentTreeViews().GetToolTips(tree), 0) << kit_->Name() << ": the former tooltip window is back";
}

TEST_P(BothTables, TreeViewHelpersReadAndMarkItems) {
  const auto& kTrees = toolbase::GTreeViewUtil;
  std::vector<TreeItem> items;
  const WindowHandle tree =
      kit_->MakeTree(200, {{-1, "Network"}, {0, "Cell 1"}, {0, "Cell 2"}, {-1, "Reports"}}, items);
  auto& trees = CurrentTreeViews();
  // Seen from Network: its first child is Cell 1, and the next item is Reports, the next on the
  // same level rather than the next row. With nothing above or before it, parent and previous give
  // 0.
  const std::pair<int32_t, TreeItem> navigation[] = {
      {TVGN_CHILD, items[1]}, {TVGN_NEXT, items[3]}, {TVGN_PARENT, 0}, {TVGN_PREVIOUS, 0}};
  for (const auto& [code, expected] : navigation) {
    EXPECT_EQ(trees.GetNextItem(tree, items[0], code), expected) << kit_->Name() << ", code " << code;
  }
  EXPECT_EQ(trees.GetNextItem(tree, 0, TVGN_ROOT), items[0]);
  EXPECT_EQ(trees.GetNextItem(tree, items[1], TVGN_NEXT), items[2]);
  EXPECT_EQ(trees.GetNextItem(tree, items[2], TVGN_PARENT), items[0]);

  EXPECT_EQ(kTrees.GetTVItemText(tree, items[1], 260), "Cell 1") << kit_->Name();
  // The length includes the terminating null, as in the Windows API, so 4 leaves room for three
  // characters.
  EXPECT_EQ(kTrees.GetTVItemText(tree, items[1], 4), "Cel") << kit_->Name();
  EXPECT_TRUE(kTrees.SetTVItemOverlayIndex(tree, items[2], 3));
  EXPECT_EQ(kTrees.GetTVItemOverlayIndex(tree, items[2]), 3) << kit_->Name();
  // Marking Cell 2 must not touch its neighbour; an item without an overlay reads as 0.
  EXPECT_EQ(kTrees.GetTVItemOverlayIndex(tree, items[1]), 0) << kit_->Name();
  EXPECT_TRUE(kTrees.SetTVItemButton(tree, items[3], true));
  // Unknown items and trees are answered with false or an empty string, not with an error raised.
  EXPECT_FALSE(kTrees.SetTVItemButton(tree, 0x7FFFFFF, true)) << kit_->Name() << ": no such item";
  EXPECT_EQ(kTrees.GetTVItemText(0x7777, items[1], 260), "") << kit_->Name() << ": no such tree";
}

TEST_P(BothTables, ListViewHelpersSizeCheckAndSelect) {
  const auto& kLists = toolbase::GListViewUtil;
  const WindowHandle lv = kit_->MakeList({{"Name", 100}, {"Value", 60}}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  // The helper counts columns from 1 and the window table from 0, so column 2 here is column 1
  // below. At 15 twips a pixel, 1500 twips are 100 pixels.
  kLists.SetLVColumnWidth(lv, 2, 1500);  // the second column, in twips
  EXPECT_EQ(kLists.GetLVColumnWidth(lv, 2), 1500) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetColumnWidth(lv, 1), 100) << kit_->Name() << ": 15 twips a pixel";

  kLists.SetLVCheckboxOn(lv, true);
  // Items, unlike the helper's columns, count from 0: this checks "b". The boxes are switched on
  // first, as the check mark is shown in them.
  kLists.SetLVItemCheck(lv, 1, true);
  EXPECT_FALSE(kLists.IsLVItemChecked(lv, 0)) << kit_->Name();
  EXPECT_TRUE(kLists.IsLVItemChecked(lv, 1)) << kit_->Name();

  EXPECT_TRUE(kLists.SetLVItemOverlayIndex(lv, 2, 5));
  EXPECT_EQ(kLists.GetLVItemOverlayIndex(lv, 2), 5) << kit_->Name();

  CurrentListViews().SetItemState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
  // Adds to the selection: the state and mask name this item alone, so item 0 stays selected and
  // the count is 2.
  CurrentListViews().SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(kLists.GetLVSelectedCount(lv), 2) << kit_->Name();
  kLists.DeleteAllLVItems(lv);
  EXPECT_EQ(kLists.GetLVSelectedCount(lv), 0) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetItemText(lv, 0, 0, 260), std::nullopt) << kit_->Name();
}

TEST_P(BothTables, AColumnSetsWidthsAndSortArrowReachTheHeader) {
  using toolbase::MListViewUtil::HeaderBitmapHandle;
  toolbase::CLVItemProperties columns;
  columns.Add(toolbase::GUtility.CreateLVItemProperty(1, "Name", 2000));
  columns.Add(toolbase::GUtility.CreateLVItemProperty(2, "Host", 900));
  columns.Add(toolbase::GUtility.CreateLVItemProperty(3, "Port", 1500));
  // Hidden columns are not in the window, which has two columns for three properties. Port is
  // therefore column 1 of the window although it was created third.
  columns.Item(runtime::Variant("Host"))->Hidden(true);
  const WindowHandle lv = kit_->MakeList({{"Name", 50}, {"Port", 50}}, {{"a", "1"}, {"b", "2"}});
  auto& views = CurrentListViews();

  columns.SetLVColumnWidths(lv);
  // 2000 / 15 is 133.3, and the fraction is dropped.
  EXPECT_EQ(views.GetColumnWidth(lv, 0), 133) << kit_->Name() << ": 2000 twips";
  EXPECT_EQ(views.GetColumnWidth(lv, 1), 100) << kit_->Name() << ": 1500 twips";
  views.SetColumnWidth(lv, 1, 40);
  // The opposite direction, from window to properties: Port was just set to 40 pixels, which is
  // 600 twips. Host has no column to read from.
  columns.GetLVColumnWidths(lv);
  EXPECT_EQ(columns.Item(runtime::Variant("Port"))->Width(), 600) << kit_->Name();
  EXPECT_EQ(columns.Item(runtime::Variant("Host"))->Width(), 900) << kit_->Name() << ": hidden keeps its width";

  auto twoKeys = std::make_shared<toolbase::CLVItemSortSpecs>();
  twoKeys->Add("Port", true);
  twoKeys->Add("Name", true);
  struct Step {
    const char* name;
    std::function<void()> sort;
    int32_t bitmap;  // the resource now on Port's heading; 0 none
  };
  // The steps build on each other and must run in this order: the last one turns round the first
  // key of the two-key sort set by the step before it, and the bitmap stays one of the two-key
  // pair.
  const Step steps[] = {
      {"Port ascending", [&] { columns.UpdateSort("Port", true); }, 102},
      {"turned round", [&] { columns.UpdateSort("Port", false); }, 101},
      {"two keys", [&] { columns.SortSpecs(twoKeys); }, 104},
      {"two keys turned round", [&] { columns.UpdateSort("Port", false); }, 103},
  };
  for (const Step& step : steps) {
    step.sort();
    // Sorting changes the column set's own record; the window's heading follows with this call.
    columns.SetLVHeaderIcon(lv);
    const auto heading = views.GetHeaderItem(views.GetHeader(lv), 1);
    ASSERT_TRUE(heading) << kit_->Name();
    EXPECT_EQ(heading->Bitmap, HeaderBitmapHandle(step.bitmap)) << kit_->Name() << ": " << step.name;
    EXPECT_TRUE(kit_->ArrowShown(lv, 1)) << kit_->Name() << ": " << step.name;
    // Name is the second key in the last two steps and still gets no arrow: the first key's
    // heading carries it.
    EXPECT_FALSE(kit_->ArrowShown(lv, 0)) << kit_->Name() << ": " << step.name;
  }
  columns.ClearLVHeaderIcon(lv);
  EXPECT_EQ(views.GetHeaderItem(views.GetHeader(lv), 1)->Bitmap, 0) << kit_->Name();
  EXPECT_FALSE(kit_->ArrowShown(lv, 1)) << kit_->Name();
}

std::vector<std::string> Texts(const ListViewControl& control, int32_t subItem) {
  std::vector<std::string> texts;
  // The control counts items from 1, with sub item 0 standing here for the item's own text.
  for (int32_t i = 1; i <= control.ListItemsCount(); ++i) {
    texts.push_back(subItem == 0 ? control.ItemText(i) : control.SubItemText(i, subItem));
  }
  return texts;
}

std::vector<std::string> Headings(WindowHandle lv) {
  auto& views = CurrentListViews();
  std::vector<std::string> headings;
  for (int32_t i = 0; i < views.ColumnCount(lv); ++i) {
    // Headings are read through the header window, in the table's numbering from 0, so a helper
    // column left behind would appear as an extra entry.
    headings.push_back(views.GetHeaderItem(views.GetHeader(lv), i)->Text);
  }
  return headings;
}

// The sort helpers add a helper column and sub items to the window, sort, and
// take them away again: the window is left as it was but for the order.
TEST_P(BothTables, TheListViewControlSortsTheWindowsItemsAndLeavesNoHelperBehind) {
  const WindowHandle lv = kit_->MakeList({{"Name", 80}, {"Value", 80}}, {{"a", "30"}, {"b", "-4"}, {"c", "200"}, {"D", ""}});
  ListViewControl control(CurrentListViews(), lv);
  struct Case {
    const char* name;
    int32_t key, order, type;
    std::vector<std::string> names;
  };
  // By number the empty value of D sorts as 0, between -4 and 30; by text "200" would come before
  // "30". With case ignored D follows c, whereas by character code it would come before a.
  const Case cases[] = {
      {"numbers ascending", 1, lvwAscending, toolbase::eNumber, {"b", "D", "a", "c"}},
      {"numbers descending", 1, lvwDescending, toolbase::eNumber, {"c", "a", "D", "b"}},
      {"text, case ignored", 0, lvwDescending, toolbase::eString, {"D", "c", "b", "a"}},
      {"text ascending", 0, lvwAscending, toolbase::eString, {"a", "b", "c", "D"}},
  };
  for (const Case& c : cases) {
    // The cases run on the same window, so each starts from the order the previous one left.
    toolbase::GListViewUtil.SortListView(control, c.key, c.order, c.type);
    EXPECT_EQ(Texts(control, 0), c.names) << kit_->Name() << ": " << c.name;
    EXPECT_EQ(Headings(lv), (std::vector<std::string>{"Name", "Value"})) << kit_->Name() << ": " << c.name;
    for (int32_t i = 1; i <= control.ListItemsCount(); ++i) {
      EXPECT_EQ(control.SubItemsCount(i), 1) << kit_->Name() << ": " << c.name << ", item " << i;
    }
    // The sort must be switched off again, or the control would go on ordering items by a helper
    // column that is gone.
    EXPECT_FALSE(control.Sorted()) << kit_->Name();
  }
  // The sub items travelled with their items: a, b, c, D still carry their own values.
  EXPECT_EQ(Texts(control, 1), (std::vector<std::string>{"30", "-4", "200", ""})) << kit_->Name();

  control.ColumnHeadersAdd("Note", 1500);
  EXPECT_EQ(Headings(lv), (std::vector<std::string>{"Name", "Value", "Note"})) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetColumnWidth(lv, 2), 100) << kit_->Name() << ": 1500 twips";
  // Numbered from 1, so this removes Value; Note moves down to the table's column 1 and has to
  // bring its 100 pixels along.
  control.ColumnHeadersRemove(2);
  EXPECT_EQ(Headings(lv), (std::vector<std::string>{"Name", "Note"})) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetColumnWidth(lv, 1), 100) << kit_->Name() << ": the width moved with it";

  control.SubItemsAdd(1, "x");
  EXPECT_EQ(control.SubItemsCount(1), 2) << kit_->Name();
  // Removing the first sub item closes the gap, so the "x" added as number 2 becomes number 1.
  control.SubItemsRemove(1, 1);
  EXPECT_EQ(control.SubItemsCount(1), 1) << kit_->Name();
  EXPECT_EQ(control.SubItemText(1, 1), "x") << kit_->Name();
  control.SubItemText(2, 1, "changed");
  EXPECT_EQ(CurrentListViews().GetItemText(lv, 1, 1, 260), "changed") << kit_->Name();
  // One past the end in each case: there are four items, item 1 has one sub item left, and two
  // columns remain.
  for (const auto& outside : std::vector<std::function<void()>>{
           [&] { control.ItemText(5); }, [&] { control.SubItemText(1, 2); }, [&] { control.ColumnHeadersRemove(3); }}) {
    EXPECT_EQ(runtime::testing::ErrorOf(outside), 35600) << kit_->Name();
  }
}

TEST_P(BothTables, TheTreeViewControlAddsItsNodesToTheWindow) {
  std::vector<TreeItem> none;
  const WindowHandle tree = kit_->MakeTree(200, {}, none);
  TreeViewControl control(CurrentTreeViews(), tree);
  TreeNode* a = control.Add(nullptr, "A");
  TreeNode* b = control.Add(nullptr, "B");
  control.Add(a, "A1");
  TreeNode* b1 = control.Add(b, "B1");
  TreeNode* b2 = control.Add(b, "B2");
  control.Add(b2, "B2a");
  const auto& kTrees = toolbase::GTreeViewUtil;
  // Checks the mapping both ways, node to item and item to node, and that the window shows the
  // node's text under that item.
  for (int32_t i = 1; i <= control.NodesCount(); ++i) {
    TreeNode* node = control.Nodes(i);
    const TreeItem item = control.ItemOf(node);
    EXPECT_NE(item, 0) << kit_->Name() << ": " << node->Text();
    EXPECT_EQ(kTrees.GetTVItemFromNode(control, node), item) << kit_->Name() << ": " << node->Text();
    EXPECT_EQ(kTrees.GetNodeFromTVItem(control, item), node) << kit_->Name() << ": " << node->Text();
    EXPECT_EQ(kTrees.GetTVItemText(tree, item, 260), node->Text()) << kit_->Name();
  }
  auto& trees = CurrentTreeViews();
  // Items on one level keep the order in which they were added: A before B, and B1 before B2,
  // although A1 was added after B.
  EXPECT_EQ(trees.GetNextItem(tree, 0, TVGN_ROOT), control.ItemOf(a)) << kit_->Name();
  EXPECT_EQ(trees.GetNextItem(tree, control.ItemOf(a), TVGN_NEXT), control.ItemOf(b)) << kit_->Name();
  EXPECT_EQ(trees.GetNextItem(tree, control.ItemOf(b), TVGN_CHILD), control.ItemOf(b1)) << kit_->Name();
  EXPECT_EQ(trees.GetNextItem(tree, control.ItemOf(b2), TVGN_PREVIOUS), control.ItemOf(b1)) << kit_->Name();
  // An insertion that fails gives 0, the value that as a parent means the top level, so a caller
  // chaining insertions has to check for it.
  EXPECT_EQ(trees.InsertItem(tree, 0x7FFFFFF, "orphan"), 0) << kit_->Name() << ": no such parent";
  EXPECT_EQ(trees.InsertItem(0x7777, 0, "lost"), 0) << kit_->Name() << ": no such tree";
}

// The parameter picks the table, false for memory and true for Qt, and the name generator turns it
// into a readable suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Tables, BothTables, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "InMemory"; });

}  // namespace
}  // namespace toolbase_qt
