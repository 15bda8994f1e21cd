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

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/subclass.hpp"
#include "runtime/tooltip_window.hpp"
#include "runtime/tree_view.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_tree_views.hpp"
#include "runtime_qt/qt_window_table.hpp"
#include "toolbase/clvitem_tips.hpp"
#include "toolbase/ctvitem_tips.hpp"
#include "toolbase/glistviewutil.hpp"
#include "toolbase/gtreeviewutil.hpp"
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
  virtual WindowHandle MakeList(const std::vector<Column>& columns, const std::vector<Row>& rows) = 0;
  // A tree view `width` pixels wide; its items in the order of `entries`.
  virtual WindowHandle MakeTree(int32_t width, const std::vector<TreeEntry>& entries,
                                std::vector<TreeItem>& items) = 0;
  // The mouse comes to rest over a client point of the window.
  virtual void Hover(WindowHandle window, Point client) = 0;
  // On Qt, what the real tooltip shows at that point; the in-memory table has
  // no tooltip to show and answers `expected`.
  virtual std::string ShownTip(WindowHandle window, Point client, const std::string& expected) = 0;
};

class MemoryKit : public Kit {
public:
  const char* Name() const override { return "in memory"; }
  WindowHandle MakeList(const std::vector<Column>& columns, const std::vector<Row>& rows) override {
    const WindowHandle lv = views_->CreateListView(*windows_, *frames_, {1000, 500, 1300, 620});
    for (const Column& c : columns) views_->AddColumn(lv, c.heading, c.width);
    for (const Row& r : rows) views_->AddItem(lv, r[0], Row(r.begin() + 1, r.end()));
    return lv;
  }
  WindowHandle MakeTree(int32_t width, const std::vector<TreeEntry>& entries, std::vector<TreeItem>& items) override {
    const WindowHandle tree = trees_->CreateTreeView(0);
    frames_->Place(tree, {0, 0, width, 200});
    for (const TreeEntry& e : entries) {
      items.push_back(trees_->InsertItem(tree, e.parent < 0 ? 0 : items[static_cast<size_t>(e.parent)], e.text));
    }
    return tree;
  }
  void Hover(WindowHandle window, Point client) override {
    const auto screen = CurrentWindowFrames().ClientToScreen(window, client);
    DeliverMessage(window, WM_NCHITTEST, 0, PointParam(screen->x, screen->y));
  }
  std::string ShownTip(WindowHandle, Point, const std::string& expected) override { return expected; }

private:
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
    list->header()->setStretchLastSection(false);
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
    std::vector<QTreeWidgetItem*> made;
    for (const TreeEntry& e : entries) {
      auto* item = e.parent < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(made[static_cast<size_t>(e.parent)]);
      item->setText(0, QString::fromStdString(e.text));
      made.push_back(item);
      items.push_back(runtime_qt::QtTreeViews::ItemNumber(item));
    }
    tree->expandAll();
    tree->header()->resizeSection(0, 2000);  // the text runs on past the right edge
    Show(tree);
    return runtime_qt::QtWindowTable::Current().Register(tree);
  }
  void Hover(WindowHandle window, Point client) override {
    auto* view = qobject_cast<QAbstractScrollArea*>(runtime_qt::QtWindowTable::Current().Widget(window));
    QTest::mouseMove(view->viewport(), QPoint(client.x, client.y));
  }
  std::string ShownTip(WindowHandle window, Point client, const std::string&) override {
    auto* view = qobject_cast<QAbstractScrollArea*>(runtime_qt::QtWindowTable::Current().Widget(window));
    const QPoint at(client.x, client.y);
    QHelpEvent request(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &request);
    const std::string shown = request.isAccepted() ? QToolTip::text().toStdString() : std::string();
    QToolTip::hideText();
    return shown;
  }

private:
  template <class W>
  W* Own(W* widget) {
    widgets_.emplace_back(widget);
    return widget;
  }
  static void Show(QWidget* widget) {
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
  }
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
  std::vector<std::unique_ptr<QWidget>> widgets_;
};

class BothTables : public ::testing::TestWithParam<bool> {
protected:
  BothTables() {
    if (GetParam()) kit_ = std::make_unique<QtKit>();
    else kit_ = std::make_unique<MemoryKit>();
  }
  std::unique_ptr<Kit> kit_;
};

// The middle of a sub item, in the list view's client coordinates.
Point CellMiddle(WindowHandle lv, int32_t item, int32_t column) {
  const auto r = CurrentListViews().GetSubItemRect(lv, item, column, LVIR_LABEL);
  EXPECT_TRUE(r);
  return r ? Point{(r->left + r->right) / 2, (r->top + r->bottom) / 2} : Point{};
}

TEST_P(BothTables, ListViewItemTipsShowCutCellsAndDescriptions) {
  const std::string longText = "a very long cell text that no narrow column holds";
  const WindowHandle lv = kit_->MakeList({{"Name", 200}, {"Value", 60}},
                                         {{"x", longText}, {longText, "y"}, {"z", "w"}});
  toolbase::CLVItemTips tips;
  std::vector<std::string> descriptions = {"", "", "third note"};
  tips.OnGetItemDescription = [&](int32_t item, std::string& text) {
    if (static_cast<size_t>(item) < descriptions.size()) text = descriptions[static_cast<size_t>(item)];
  };
  tips.Attach(lv);
  struct Case {
    int32_t item, column;
    std::string tip;
  };
  const Case cases[] = {
      {0, 1, longText},  // cut at the column's right edge
      {2, 1, ""},        // fits
      {1, 0, longText},  // the first column is cut too
      {2, 0, "third note"},
      {0, 1, longText},
  };
  for (const Case& c : cases) {
    const Point at = CellMiddle(lv, c.item, c.column);
    kit_->Hover(lv, at);
    EXPECT_EQ(CurrentTooltipWindows().TextAt(tips.ToolTipHwnd(), lv, at), c.tip)
        << kit_->Name() << ": item " << c.item << ", column " << c.column;
    EXPECT_EQ(kit_->ShownTip(lv, at, c.tip), c.tip) << kit_->Name() << ": the tooltip shown";
  }
  tips.Detach(lv);
  EXPECT_EQ(AttachedCount(lv, WM_NCHITTEST), 0);
}

TEST_P(BothTables, TreeViewItemTipsShowItemsCutAtTheRightEdge) {
  std::vector<TreeItem> items;
  const WindowHandle tree = kit_->MakeTree(120, {{-1, "short"}, {-1, "a rather long item text, cut at the edge"}}, items);
  toolbase::CTVItemTips tips;
  tips.Attach(tree);
  EXPECT_EQ(CurrentTreeViews().GetToolTips(tree), tips.ToolTipHwnd());
  const auto middle = [&](TreeItem item) {
    const auto r = CurrentTreeViews().GetItemRect(tree, item, true);
    EXPECT_TRUE(r);
    return r ? Point{r->left + 5, (r->top + r->bottom) / 2} : Point{};
  };
  kit_->Hover(tree, middle(items[0]));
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
  const std::pair<int32_t, TreeItem> navigation[] = {
      {TVGN_CHILD, items[1]}, {TVGN_NEXT, items[3]}, {TVGN_PARENT, 0}, {TVGN_PREVIOUS, 0}};
  for (const auto& [code, expected] : navigation) {
    EXPECT_EQ(trees.GetNextItem(tree, items[0], code), expected) << kit_->Name() << ", code " << code;
  }
  EXPECT_EQ(trees.GetNextItem(tree, 0, TVGN_ROOT), items[0]);
  EXPECT_EQ(trees.GetNextItem(tree, items[1], TVGN_NEXT), items[2]);
  EXPECT_EQ(trees.GetNextItem(tree, items[2], TVGN_PARENT), items[0]);

  EXPECT_EQ(kTrees.GetTVItemText(tree, items[1], 260), "Cell 1") << kit_->Name();
  EXPECT_EQ(kTrees.GetTVItemText(tree, items[1], 4), "Cel") << kit_->Name();
  EXPECT_TRUE(kTrees.SetTVItemOverlayIndex(tree, items[2], 3));
  EXPECT_EQ(kTrees.GetTVItemOverlayIndex(tree, items[2]), 3) << kit_->Name();
  EXPECT_EQ(kTrees.GetTVItemOverlayIndex(tree, items[1]), 0) << kit_->Name();
  EXPECT_TRUE(kTrees.SetTVItemButton(tree, items[3], true));
  EXPECT_FALSE(kTrees.SetTVItemButton(tree, 0x7FFFFFF, true)) << kit_->Name() << ": no such item";
  EXPECT_EQ(kTrees.GetTVItemText(0x7777, items[1], 260), "") << kit_->Name() << ": no such tree";
}

TEST_P(BothTables, ListViewHelpersSizeCheckAndSelect) {
  const auto& kLists = toolbase::GListViewUtil;
  const WindowHandle lv = kit_->MakeList({{"Name", 100}, {"Value", 60}}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  kLists.SetLVColumnWidth(lv, 2, 1500);  // the second column, in twips
  EXPECT_EQ(kLists.GetLVColumnWidth(lv, 2), 1500) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetColumnWidth(lv, 1), 100) << kit_->Name() << ": 15 twips a pixel";

  kLists.SetLVCheckboxOn(lv, true);
  kLists.SetLVItemCheck(lv, 1, true);
  EXPECT_FALSE(kLists.IsLVItemChecked(lv, 0)) << kit_->Name();
  EXPECT_TRUE(kLists.IsLVItemChecked(lv, 1)) << kit_->Name();

  EXPECT_TRUE(kLists.SetLVItemOverlayIndex(lv, 2, 5));
  EXPECT_EQ(kLists.GetLVItemOverlayIndex(lv, 2), 5) << kit_->Name();

  CurrentListViews().SetItemState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
  CurrentListViews().SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(kLists.GetLVSelectedCount(lv), 2) << kit_->Name();
  kLists.DeleteAllLVItems(lv);
  EXPECT_EQ(kLists.GetLVSelectedCount(lv), 0) << kit_->Name();
  EXPECT_EQ(CurrentListViews().GetItemText(lv, 0, 0, 260), std::nullopt) << kit_->Name();
}

INSTANTIATE_TEST_SUITE_P(Tables, BothTables, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qt" : "InMemory"; });

}  // namespace
}  // namespace toolbase_qt
