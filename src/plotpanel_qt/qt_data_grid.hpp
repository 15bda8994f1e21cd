// The chart panel's data grid on Qt Widgets: a tree view over a
// plotpanel::DataGrid with the group panel above the headings and the filter
// row below them. It shows what the model holds and hands every user step
// to the model through the owner's guard; the model sorts, filters, groups
// and copies.
//
//   heading click             SortByHeading(field, Shift held)
//   heading dropped on the    GroupBy(field, place among the group buttons)
//   group panel
//   group button dropped on   Ungroup(field)
//   the headings
//   group row expanded or     ExpandGroup(path, state)
//   collapsed
//   filter cell edited        FilterValue(field, text)
//   cells selected            SelectCells (bounding rows and columns)
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "plotpanel/data_grid.hpp"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace plotpanel_qt {

class QtDataGrid : public QWidget {
public:
  // `run` runs a user step on the model, reports its failure and refreshes.
  using Runner = std::function<void(const std::function<void()>&)>;
  QtDataGrid(plotpanel::DataGrid& model, Runner run, QWidget* parent = nullptr);

  // Shows the model's state; rebuilds the rows only when they changed.
  void Refresh();

  QTreeWidget* Tree() const noexcept { return tree_; }
  QWidget* GroupPanel() const noexcept { return groupPanel_; }
  // One button per grouped column, in group order.
  const std::vector<QLabel*>& GroupButtons() const noexcept { return groupButtons_; }
  QWidget* FilterRow() const noexcept { return filterRow_; }
  // One cell per visible column.
  const std::vector<QLineEdit*>& FilterCells() const noexcept { return filterCells_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void RefreshGroupPanel();
  void RefreshFilterRow();
  void RefreshRows();
  void AlignNumbers(QTreeWidgetItem& item) const;
  void PlaceFilterCells();
  void Layout();
  void SelectionChanged();
  // The place among the group buttons for a drop at x of the group panel.
  size_t GroupPlaceAt(int x) const;
  bool Over(const QWidget& widget, QPoint global) const;

  plotpanel::DataGrid& model_;
  Runner run_;
  QWidget* groupPanel_ = nullptr;
  std::vector<QLabel*> groupButtons_;
  std::vector<std::string> groupFields_;
  QWidget* filterRow_ = nullptr;
  std::vector<QLineEdit*> filterCells_;
  QTreeWidget* tree_ = nullptr;
  // The visible columns' fields, one per heading.
  std::vector<std::string> fields_;
  // Per heading: numbers, which read right-aligned.
  std::vector<bool> numeric_;
  std::vector<plotpanel::GridRow> rows_;
  std::vector<std::string> footers_;
  bool showFooter_ = false;
  bool built_ = false;
  bool refreshing_ = false;
  int pressedHeading_ = -1;
  int pressedGroup_ = -1;
};

}  // namespace plotpanel_qt
