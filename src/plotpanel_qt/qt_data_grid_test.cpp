/*
 * Drives QtDataGrid with simulated mouse and key events and checks both the model behind it and
 * the items, geometry and pixels it shows. The GridWidget fixture joins a four-row model to a
 * widget whose runner performs a step, counts it and refreshes, so most results can be checked
 * right after the event. Changes made directly on the model need a Refresh by hand, and expanding
 * or collapsing needs the event loop to run. The tests outside the fixture build their own tables
 * to check column widths and text alignment.
 */
#include "plotpanel_qt/qt_data_grid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "runtime/date.hpp"
#include "runtime/testing/scoped_regional.hpp"

namespace plotpanel_qt {
namespace {

using namespace plotpanel;
using ::testing::ElementsAre;

// Two regions of cells, unsorted, in a shown grid with its group panel.
class GridWidget : public ::testing::Test {
protected:
  // The widget already exists when this body runs and was first refreshed without columns. It is
  // shown before the Refresh here because rows are built only while it is visible.
  GridWidget() {
    model_.DataSet(plotpanel::testing::MakeTable(
        {{"Region", ftString, 10}, {"Cell", ftString, 10}, {"Calls", ftInteger}},
        {{"north", "c2", 5}, {"south", "c3", 7}, {"north", "c1", 2}, {"south", "c4", 8}}));
    for (const char* field : {"Region", "Cell", "Calls"}) {
      GridColumn column;
      column.FieldName = field;
      column.Caption = field;
      model_.AddColumn(column);
    }
    model_.ShowGroupPanel(true);
    widget_.resize(420, 300);
    widget_.show();
    widget_.Refresh();
  }

  QHeaderView& Header() const { return *widget_.Tree()->header(); }
  // The middle of a section keeps the press clear of the four pixel edge zone, where it would
  // count as a resize and not as a click or drag.
  QPoint HeadingCenter(int section) const {
    return {Header().sectionViewportPosition(section) + Header().sectionSize(section) / 2, Header().height() / 2};
  }
  // A point of `target` in the header viewport's coordinates, where a drag
  // from a heading is released.
  QPoint InHeader(const QWidget& target, QPoint at) const {
    return Header().viewport()->mapFromGlobal(target.mapToGlobal(at));
  }
  // Both events go to the header's viewport, as in a real drag, where the widget that took the
  // press also receives the release.
  void DragHeadingTo(int section, const QWidget& target, QPoint at) {
    QTest::mousePress(Header().viewport(), Qt::LeftButton, {}, HeadingCenter(section));
    QTest::mouseRelease(Header().viewport(), Qt::LeftButton, {}, InHeader(target, at));
  }
  // A group row's text is in column 0, so this lists group rows as well as the Region values of
  // ungrouped rows.
  std::vector<std::string> TopTexts() const {
    std::vector<std::string> texts;
    for (int k = 0; k < widget_.Tree()->topLevelItemCount(); ++k) {
      texts.push_back(widget_.Tree()->topLevelItem(k)->text(0).toStdString());
    }
    return texts;
  }

  // Declared before widget_, which holds a reference to it and so must be destroyed first.
  DataGrid model_;
  int steps_ = 0;
  // The runner refers to widget_ while that is still being constructed; this works because it is
  // called only for user steps, which come later.
  QtDataGrid widget_{model_, [this](const std::function<void()>& step) {
                       step();
                       ++steps_;
                       widget_.Refresh();
                     }};
};

TEST_F(GridWidget, AHeadingClickSortsByItsColumnAndShiftAddsOne) {
  QTest::mouseClick(Header().viewport(), Qt::LeftButton, {}, HeadingCenter(2));
  EXPECT_EQ(model_.SortFields(), "Calls");
  // The rows arrive as north, south, north, south; by Calls they run 2, 5, 7, 8, which puts both
  // north rows first.
  EXPECT_THAT(TopTexts(), ElementsAre("north", "north", "south", "south"));
  EXPECT_TRUE(Header().isSortIndicatorShown());
  EXPECT_EQ(Header().sortIndicatorSection(), 2);
  QTest::mouseClick(Header().viewport(), Qt::LeftButton, Qt::ShiftModifier, HeadingCenter(1));
  EXPECT_EQ(model_.SortFields(), "Calls;Cell");
  // Without Shift the clicked column replaces the whole sort list.
  QTest::mouseClick(Header().viewport(), Qt::LeftButton, {}, HeadingCenter(1));
  EXPECT_EQ(model_.SortFields(), "Cell");
  EXPECT_EQ(widget_.Tree()->topLevelItem(0)->text(1).toStdString(), "c1");
}

TEST_F(GridWidget, AHeadingDroppedOnTheGroupPanelGroupsAndAGroupButtonDroppedBackUngroups) {
  QWidget& panel = *widget_.GroupPanel();
  // There are no buttons yet, so any x on the panel gives place 0.
  DragHeadingTo(0, panel, {200, panel.height() / 2});
  EXPECT_THAT(model_.GroupedColumns(), ElementsAre("Region"));
  ASSERT_EQ(widget_.GroupButtons().size(), 1u);
  EXPECT_EQ(widget_.GroupButtons()[0]->text().toStdString(), "Region");
  EXPECT_THAT(TopTexts(), ElementsAre("Region: north", "Region: south"));
  EXPECT_EQ(widget_.Tree()->topLevelItem(0)->childCount(), 2);

  // Left of the Region button: the new column groups first.
  DragHeadingTo(1, panel, {1, panel.height() / 2});
  EXPECT_THAT(model_.GroupedColumns(), ElementsAre("Cell", "Region"));
  ASSERT_EQ(widget_.GroupButtons().size(), 2u);

  // The Cell button dragged onto the headings leaves the grouping.
  const QPoint button = widget_.GroupButtons()[0]->geometry().center();
  QTest::mousePress(&panel, Qt::LeftButton, {}, button);
  // The release goes to the panel, which took the press, so the heading's point is converted to
  // panel coordinates.
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, panel.mapFromGlobal(Header().mapToGlobal(HeadingCenter(2))));
  EXPECT_THAT(model_.GroupedColumns(), ElementsAre("Region"));
  EXPECT_EQ(widget_.GroupButtons().size(), 1u);

  // A drop anywhere else changes nothing.
  const int before = steps_;
  // This point is over neither the group panel nor the headings. The unchanged step count shows
  // that the runner was not even called.
  DragHeadingTo(1, *widget_.Tree()->viewport(), {100, 100});
  EXPECT_EQ(steps_, before);
  EXPECT_THAT(model_.GroupedColumns(), ElementsAre("Region"));
}

TEST_F(GridWidget, GroupRowsCollapseAndExpandThroughTheModel) {
  // Grouping on the model bypasses the runner, so the widget has to be refreshed by hand.
  model_.GroupBy("Region", 0);
  widget_.Refresh();
  widget_.Tree()->topLevelItem(0)->setExpanded(false);
  // The collapse is queued until the tree's signal is over; before the event loop runs, the model
  // still has the group open.
  QCoreApplication::processEvents();
  EXPECT_THAT(model_.RowTexts(), ElementsAre("Region: north", "Region: south", "south|c3|7", "south|c4|8"));
  // Fetched after the step, because the rebuild deleted the earlier item.
  QTreeWidgetItem* north = widget_.Tree()->topLevelItem(0);
  EXPECT_EQ(north->childCount(), 0);
  EXPECT_FALSE(north->isExpanded());
  // Still shows that it can open.
  EXPECT_EQ(north->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  north->setExpanded(true);
  QCoreApplication::processEvents();
  // Looked up again and not through north, which the rebuild after expanding has deleted.
  EXPECT_EQ(widget_.Tree()->topLevelItem(0)->childCount(), 2);

  // The other direction: the model's collapsed state has to reach the tree's items on a refresh.
  model_.FullCollapse();
  widget_.Refresh();
  for (int k = 0; k < 2; ++k) EXPECT_FALSE(widget_.Tree()->topLevelItem(k)->isExpanded());
}

TEST_F(GridWidget, TheFilterRowSetsTheModelsFilterPerColumn) {
  model_.Filter(true);
  widget_.Refresh();
  ASSERT_TRUE(widget_.FilterRow()->isVisible());
  ASSERT_EQ(widget_.FilterCells().size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(widget_.FilterCells()[static_cast<size_t>(k)]->geometry().width(), Header().sectionSize(k));
  }
  // The reference outlasts the steps below, since the cells are kept as long as the visible fields
  // stay the same.
  QLineEdit& region = *widget_.FilterCells()[0];
  QTest::keyClicks(&region, "south");
  // Return ends the editing, which is what hands the text to the model; typing alone does not.
  QTest::keyClick(&region, Qt::Key_Return);
  EXPECT_EQ(model_.FilterValueOf("Region"), "south");
  EXPECT_EQ(widget_.Tree()->topLevelItemCount(), 2);
  region.clear();
  QTest::keyClick(&region, Qt::Key_Return);
  // An empty text lifts the filter, so all four rows are back.
  EXPECT_EQ(widget_.Tree()->topLevelItemCount(), 4);

  model_.Filter(false);
  widget_.Refresh();
  EXPECT_FALSE(widget_.FilterRow()->isVisible());
}

// The columns cover both cases: in When the texts are longer than the heading "Date time", while C
// gets no value in either row and only its heading "Cell name" can set the width.
TEST(GridColumns, EachColumnIsAsWideAsItsHeadingAndItsTexts) {
  DataGrid model;
  model.DataSet(plotpanel::testing::MakeTable({{"When", ftString, 40}, {"Traffic", ftFloat}, {"C", ftString, 4}},
                                              {{"03/07/2004 00:00:00", 1.48}, {"03/07/2004 11:00:00", 2.0}}));
  for (const char* field : {"When", "Traffic", "C"}) {
    GridColumn column;
    column.FieldName = field;
    column.Caption = std::string(field) == "When" ? "Date time" : std::string(field) == "C" ? "Cell name" : field;
    column.DisplayFormat = std::string(field) == "Traffic" ? "0.00" : "";
    model.AddColumn(column);
  }
  // No user step is made here, so this runner can do without a refresh.
  QtDataGrid widget(model, [](const std::function<void()>& step) { step(); });
  widget.resize(1000, 300);
  widget.show();
  widget.Refresh();
  QTreeWidget& tree = *widget.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(1)->text(1).toStdString(), "2.00");
  const QHeaderView& header = *tree.header();
  for (int column = 0; column < 3; ++column) {
    // The heading and the cells are measured each in its own font, and the section must hold the
    // widest of them.
    int widest = QFontMetrics(header.font()).horizontalAdvance(tree.headerItem()->text(column));
    for (int row = 0; row < 2; ++row) {
      widest = std::max(widest, tree.fontMetrics().horizontalAdvance(tree.topLevelItem(row)->text(column)));
    }
    EXPECT_GE(header.sectionSize(column), widest) << "column " << column;
  }
}

TEST(GridCells, NumbersStandAtTheRightOfTheirCellsAndDateTimesReadWhole) {
  // Fixes the regional settings for this test, so the expected date text does not depend on the
  // machine.
  const runtime::testing::ScopedRegional regional{runtime::RegionalSettings{}};
  DataGrid model;
  // A date whose time is zero: the time part must still be written out as 00:00:00.
  const runtime::Variant midnight(runtime::DateSerial(2004, 3, 7));
  model.DataSet(plotpanel::testing::MakeTable(
      {{"When", ftDateTime}, {"Cell", ftString, 10}, {"Calls", ftInteger}, {"Traffic", ftFloat}},
      {{midnight, "c1", 40, 1.48}, {midnight, "c2", 7, 12.5}}));
  for (const char* field : {"When", "Cell", "Calls", "Traffic"}) {
    GridColumn column;
    column.FieldName = field;
    column.Caption = field;
    column.DateTimeDisplay = std::string(field) == "When";
    column.DisplayFormat = std::string(field) == "Traffic" ? "0.00" : "";
    model.AddColumn(column);
  }
  model.AutoWidth(true);  // wide cells, so the side a text keeps to shows
  QtDataGrid widget(model, [](const std::function<void()>& step) { step(); });
  widget.resize(900, 200);
  widget.show();
  widget.Refresh();
  QTreeWidget& tree = *widget.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0).toStdString(), "03/07/2004 00:00:00");
  EXPECT_EQ(tree.topLevelItem(1)->text(3).toStdString(), "12.50");

  // The alignment is checked on the drawn pixels, not only on the items' settings.
  const QImage image = tree.viewport()->grab().toImage();
  const QHeaderView& header = *tree.header();
  const bool numeric[] = {false, false, true, true};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ((tree.headerItem()->textAlignment(column) & Qt::AlignRight) != 0, numeric[column]) << "heading " << column;
  }
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      const QRect line = tree.visualItemRect(tree.topLevelItem(row));
      // The row's rectangle gives top and height, the header gives left and width; both are in the
      // coordinates of the grabbed viewport.
      const QRect cell(header.sectionViewportPosition(column), line.top(), header.sectionSize(column), line.height());
      int first = -1;
      int last = -1;
      for (int x = cell.left(); x <= cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          // Pixels darker than half lightness count as text. Scanning x from left to right leaves
          // the leftmost one in first and the rightmost in last; a cell without any keeps first at
          // -1.
          if (image.pixelColor(x, y).lightness() >= 128) continue;
          if (first < 0) first = x;
          last = x;
        }
      }
      ASSERT_GE(first, 0) << "no text drawn";
      // Four columns share 900 pixels, about 225 each, so a number at the right begins past the
      // middle and ends within 12 pixels of the edge, while other text begins within 12 pixels of
      // the left edge and stops short of the right.
      if (numeric[column]) {
        EXPECT_GT(first, cell.center().x());
        EXPECT_GE(last, cell.right() - 12);
      } else {
        EXPECT_LE(first, cell.left() + 12);
        EXPECT_LT(last, cell.right() - 12);
      }
    }
  }
}

TEST_F(GridWidget, AFooterStandsUnderItsOwnColumn) {
  model_.Columns()[0].Visible = false;  // a hidden column takes no place
  model_.Columns()[2].FooterType = SummaryType::Sum;
  model_.ShowFooter(true);
  widget_.Refresh();
  QTreeWidget& tree = *widget_.Tree();
  // The footer is added after all rows, so it is the last top-level item.
  const QTreeWidgetItem& footer = *tree.topLevelItem(tree.topLevelItemCount() - 1);
  ASSERT_TRUE(footer.font(0).bold());
  EXPECT_EQ(footer.text(0).toStdString(), "");
  // 5 + 7 + 2 + 8 = 22. With Region hidden, Cell takes place 0 and Calls place 1.
  EXPECT_EQ(footer.text(1).toStdString(), "22");
  EXPECT_TRUE(footer.textAlignment(1) & Qt::AlignRight);
}

TEST_F(GridWidget, AutoWidthFitsTheColumnsIntoTheGrid) {
  model_.AutoWidth(true);
  widget_.Refresh();
  int total = 0;
  for (int k = 0; k < Header().count(); ++k) total += Header().sectionSize(k);
  // Stretched sections fill the viewport exactly, with no gap and nothing to scroll.
  EXPECT_EQ(total, Header().viewport()->width());
  model_.AutoWidth(false);
  widget_.Refresh();
  EXPECT_EQ(Header().sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(GridWidget, SelectedCellsInGroupsAreTheModelsSelectionAndSurviveARefresh) {
  model_.GroupBy("Region", 0);
  widget_.Refresh();
  QTreeWidget& tree = *widget_.Tree();
  QTreeWidgetItem& south = *tree.topLevelItem(1);
  QItemSelectionModel& selection = *tree.selectionModel();
  selection.select(tree.indexFromItem(south.child(0), 1), QItemSelectionModel::Select);
  selection.select(tree.indexFromItem(south.child(1), 2), QItemSelectionModel::Select);
  // Only c3 and 8 were selected, but the model takes the bounding rows and columns, so 7 and c4
  // are in the text too.
  EXPECT_EQ(model_.SelectedText(), "c3\t7\r\nc4\t8\r\n");
  widget_.Refresh();
  // The rows did not change, so the refresh keeps the items and the two selected cells; the tree's
  // selection does not grow to the model's four.
  EXPECT_EQ(tree.selectionModel()->selectedIndexes().size(), 2);
}

}  // namespace
}  // namespace plotpanel_qt
