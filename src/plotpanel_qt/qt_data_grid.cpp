/*
 * Draws a plotpanel::DataGrid as a group panel, a filter row and a tree, stacked in that order,
 * and turns mouse, edit and expand events into model calls. Sorting, grouping, filtering and
 * expanding go through run_, whose refresh brings the result back through Refresh; the selection
 * goes straight to the model. Refresh fills fields_ and numeric_ first, because the filter cells,
 * the rows and the drop handling index by them. While it runs, refreshing_ mutes the signals its
 * own changes set off. Rows are built only while the widget is visible, so a Refresh has to follow
 * the first show.
 */
#include "plotpanel_qt/qt_data_grid.hpp"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

namespace plotpanel_qt {

namespace {

constexpr int kGroupPanelHeight = 28;
constexpr int kFilterRowHeight = 22;
// Both roles sit on column 0: a group row carries its path for the expand handler, a data row its
// Shown number for SelectionChanged.
constexpr int kPathRole = Qt::UserRole;
constexpr int kShownRole = Qt::UserRole + 1;

// Reads the bytes as UTF-8, which is also what toStdString gives back, so field names and filter
// texts still compare equal after the round trip.
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QStringList ToQt(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << ToQt(text);
  return list;
}

}  // namespace

QtDataGrid::QtDataGrid(plotpanel::DataGrid& model, Runner run, QWidget* parent)
    : QWidget(parent), model_(model), run_(std::move(run)) {
  groupPanel_ = new QWidget(this);
  groupPanel_->setAutoFillBackground(true);
  groupPanel_->setBackgroundRole(QPalette::Mid);
  groupPanel_->installEventFilter(this);
  filterRow_ = new QWidget(this);
  tree_ = new QTreeWidget(this);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setSelectionBehavior(QAbstractItemView::SelectItems);
  QHeaderView& header = *tree_->header();
  // Clicks and drags of a heading are the model's; a handle still resizes.
  header.setSectionsClickable(false);
  header.setSectionsMovable(false);
  header.viewport()->installEventFilter(this);
  connect(&header, &QHeaderView::sectionResized, this, [this] { PlaceFilterCells(); });
  connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceFilterCells(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  // The tree is rebuilt by the step, so it runs once the tree's own signal is over.
  const auto expand = [this](QTreeWidgetItem* item, bool expanded) {
    // RefreshRows expands group items itself; without this check each rebuild would come back to
    // the model as a user step.
    if (refreshing_) return;
    std::vector<std::string> path;
    for (const QString& value : item->data(0, kPathRole).toStringList()) path.push_back(value.toStdString());
    // The path is captured by value because the item may be gone when the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, path, expanded] { run_([&] { model_.ExpandGroup(path, expanded); }); }, Qt::QueuedConnection);
  };
  connect(tree_, &QTreeWidget::itemExpanded, this, [expand](QTreeWidgetItem* item) { expand(item, true); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [expand](QTreeWidgetItem* item) { expand(item, false); });
  Refresh();
}

void QtDataGrid::Refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  fields_.clear();
  QStringList headings;
  numeric_.clear();
  for (const plotpanel::GridColumn& column : model_.Columns()) {
    if (!column.Visible) continue;
    fields_.push_back(column.FieldName);
    numeric_.push_back(model_.Numeric(column));
    headings << ToQt(column.Caption);
  }
  // Rows built for another number of columns cannot be kept, so clearing built_ makes RefreshRows
  // start over. With no visible column the tree still gets one.
  if (tree_->columnCount() != std::max<int>(static_cast<int>(headings.size()), 1)) built_ = false;
  tree_->setColumnCount(static_cast<int>(std::max<qsizetype>(headings.size(), 1)));
  tree_->setHeaderLabels(headings);
  AlignNumbers(*tree_->headerItem());
  QHeaderView& header = *tree_->header();
  header.setSectionResizeMode(model_.AutoWidth() ? QHeaderView::Stretch : QHeaderView::Interactive);
  // A stretched last column would part its right-aligned numbers from the rest.
  header.setStretchLastSection(false);
  // The heading can mark one section, so only the first sort field counts: "Calls;Cell" over
  // Region, Cell, Calls marks section 2. If that field is not among the visible columns, no
  // indicator shows.
  const std::vector<std::string> sorted = plotpanel::SplitFieldList(model_.SortFields());
  const auto first = sorted.empty() ? fields_.end() : std::find(fields_.begin(), fields_.end(), sorted.front());
  header.setSortIndicatorShown(first != fields_.end());
  if (first != fields_.end()) header.setSortIndicator(static_cast<int>(first - fields_.begin()), Qt::AscendingOrder);
  RefreshGroupPanel();
  RefreshFilterRow();
  RefreshRows();
  // Comes after the group panel and the filter row, whose visibility was just set and decides how
  // much height is left for the tree.
  Layout();
  refreshing_ = false;
}

void QtDataGrid::RefreshGroupPanel() {
  groupPanel_->setVisible(model_.ShowGroupPanel());
  // An unchanged grouping keeps its labels, so their geometry stays valid for hit tests between
  // press and release.
  if (groupFields_ == model_.GroupedColumns() && groupButtons_.size() == groupFields_.size()) return;
  for (QLabel* button : groupButtons_) delete button;
  groupButtons_.clear();
  groupFields_ = model_.GroupedColumns();
  int left = 4;
  for (const std::string& field : groupFields_) {
    const plotpanel::GridColumn* column = model_.ColumnByField(field);
    auto* button = new QLabel(column ? ToQt(column->Caption) : ToQt(field), groupPanel_);
    // Presses fall through to the panel, where eventFilter finds the button by its geometry.
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setFrameShape(QFrame::StyledPanel);
    button->setAutoFillBackground(true);
    button->setBackgroundRole(QPalette::Button);
    button->setAlignment(Qt::AlignCenter);
    // Eight pixels beside the text on each side and four between buttons: a 40 pixel text gives a
    // button 56 wide at x 4, and the next starts at 64.
    const int width = button->fontMetrics().horizontalAdvance(button->text()) + 16;
    button->setGeometry(left, 4, width, kGroupPanelHeight - 8);
    button->show();
    groupButtons_.push_back(button);
    left += width + 4;
  }
}

void QtDataGrid::RefreshFilterRow() {
  filterRow_->setVisible(model_.Filter());
  bool same = filterCells_.size() == fields_.size();
  for (size_t k = 0; same && k < fields_.size(); ++k) {
    // Cells are reused only if they stand for the same fields in the same order; each one's
    // handler is bound to its own field.
    same = filterCells_[k]->property("field").toString().toStdString() == fields_[k];
  }
  if (!same) {
    // A cell may be the sender of the step that changed the columns.
    for (QLineEdit* cell : filterCells_) {
      cell->hide();
      cell->deleteLater();
    }
    filterCells_.clear();
    for (const std::string& field : fields_) {
      auto* cell = new QLineEdit(filterRow_);
      cell->setProperty("field", ToQt(field));
      connect(cell, &QLineEdit::editingFinished, this, [this, cell, field] {
        // Hiding a focused cell during a rebuild can end its editing, which must not start another
        // step.
        if (refreshing_) return;
        const std::string value = cell->text().toStdString();
        // editingFinished comes on Return and again when the focus leaves; the second finds the
        // value already set and stops here.
        if (value == model_.FilterValueOf(field)) return;
        run_([&] { model_.FilterValue(field, value); });
      });
      cell->show();
      filterCells_.push_back(cell);
    }
  }
  for (size_t k = 0; k < fields_.size(); ++k) {
    // A cell being typed in keeps its text, so a refresh does not wipe out an unfinished entry.
    if (!filterCells_[k]->hasFocus()) filterCells_[k]->setText(ToQt(model_.FilterValueOf(fields_[k])));
  }
  PlaceFilterCells();
}

void QtDataGrid::PlaceFilterCells() {
  const QHeaderView& header = *tree_->header();
  for (size_t k = 0; k < filterCells_.size(); ++k) {
    const int column = static_cast<int>(k);
    // Section positions count from the header's viewport, which lies inside the tree's frame,
    // hence the added frame width. They already include the horizontal scroll.
    filterCells_[k]->setGeometry(tree_->frameWidth() + header.sectionViewportPosition(column), 0,
                                 header.sectionSize(column), kFilterRowHeight);
  }
}

void QtDataGrid::RefreshRows() {
  if (!isVisible()) {
    // Marks the rows as stale, so the next Refresh while visible builds them even if the model has
    // not changed.
    built_ = false;
    return;
  }
  std::vector<plotpanel::GridRow> rows = model_.Rows();
  std::vector<std::string> footers = model_.FooterTexts();
  // Leaving the items alone when nothing changed keeps the tree's selection and scroll position.
  if (built_ && rows == rows_ && footers == footers_ && showFooter_ == model_.ShowFooter()) return;
  rows_ = std::move(rows);
  footers_ = std::move(footers);
  showFooter_ = model_.ShowFooter();
  built_ = true;
  tree_->clear();
  tree_->setRootIsDecorated(!model_.GroupedColumns().empty());
  // parents[n] is the latest group row at level n. With two groupings, a level 0 group leaves [A],
  // a level 1 group goes under A and leaves [A, B], and a level 2 data row goes under B. The next
  // level 0 group cuts the list back before adding itself.
  std::vector<QTreeWidgetItem*> parents;
  std::vector<std::pair<QTreeWidgetItem*, bool>> groups;
  for (const plotpanel::GridRow& row : rows_) {
    const size_t level = static_cast<size_t>(std::max(row.Level, 0));
    QTreeWidgetItem* parent = level > 0 && level <= parents.size() ? parents[level - 1] : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent, ToQt(row.Cells)) : new QTreeWidgetItem(tree_, ToQt(row.Cells));
    if (!row.Group) {
      item->setData(0, kShownRole, row.Shown);
      AlignNumbers(*item);
      continue;
    }
    item->setFirstColumnSpanned(true);
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    // A collapsed group comes without its child rows, so the arrow has to be forced or the user
    // could not open it again.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    item->setData(0, kPathRole, ToQt(row.Path));
    parents.resize(level);
    parents.push_back(item);
    groups.emplace_back(item, row.Expanded);
  }
  for (const auto& [item, expanded] : groups) item->setExpanded(expanded);
  if (showFooter_) {
    // Each footer under its own column; the model lists them in column order.
    QStringList cells;
    for (int k = 0; k < static_cast<int>(fields_.size()); ++k) cells << QString();
    // next walks the footer texts, visible the headings. A hidden column with a footer still uses
    // up its text, or the later footers would shift. If Region is hidden and only Calls has a sum,
    // visible is 1 at Calls and its text lands in cell 1.
    size_t next = 0;
    int visible = 0;
    for (const plotpanel::GridColumn& column : model_.Columns()) {
      if (column.FooterType != plotpanel::SummaryType::None && next < footers_.size()) {
        if (column.Visible && visible < cells.size()) cells[visible] = ToQt(footers_[next]);
        ++next;
      }
      if (column.Visible) ++visible;
    }
    auto* item = new QTreeWidgetItem(tree_, cells);
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    AlignNumbers(*item);
    QFont bold = item->font(0);
    bold.setBold(true);
    for (int column = 0; column < item->columnCount(); ++column) item->setFont(column, bold);
  }
  // New rows: each column as wide as its heading and its texts, unless the
  // columns share the grid's width.
  if (!model_.AutoWidth()) {
    for (int column = 0; column < tree_->columnCount(); ++column) tree_->resizeColumnToContents(column);
  }
}

// Goes by numeric_, so Refresh must have filled it for the current columns. Headings, data rows
// and the footer share it and line up.
void QtDataGrid::AlignNumbers(QTreeWidgetItem& item) const {
  for (size_t column = 0; column < numeric_.size(); ++column) {
    item.setTextAlignment(static_cast<int>(column), (numeric_[column] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
}

// Reduces the selection to its bounding box: cells (2, 1) and (3, 2) become rows 2 to 3 and
// columns 1 to 2. Group and footer rows carry no Shown number and are skipped. With nothing left,
// all four bounds stay -1.
void QtDataGrid::SelectionChanged() {
  if (refreshing_) return;
  int firstRow = -1;
  int lastRow = -1;
  int firstColumn = -1;
  int lastColumn = -1;
  for (const QModelIndex& index : tree_->selectionModel()->selectedIndexes()) {
    const QVariant shown = index.siblingAtColumn(0).data(kShownRole);
    if (!shown.isValid()) continue;
    const int row = shown.toInt();
    firstRow = firstRow < 0 ? row : std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
    firstColumn = firstColumn < 0 ? index.column() : std::min(firstColumn, index.column());
    lastColumn = std::max(lastColumn, index.column());
  }
  model_.SelectCells(firstRow, lastRow, firstColumn, lastColumn);
}

// Counts the buttons whose centre lies left of x, leaving out the one being dragged, as it gives
// up its place. With centres at 30, 90 and 150, dropping the first at x 100 gives place 1; a
// heading dropped there gives 2.
size_t QtDataGrid::GroupPlaceAt(int x) const {
  size_t place = 0;
  for (size_t k = 0; k < groupButtons_.size(); ++k) {
    if (static_cast<int>(k) == pressedGroup_) continue;
    if (groupButtons_[k]->geometry().center().x() < x) ++place;
  }
  return place;
}

bool QtDataGrid::Over(const QWidget& widget, QPoint global) const {
  return widget.isVisible() && widget.rect().contains(widget.mapFromGlobal(global));
}

bool QtDataGrid::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  const bool release = event->type() == QEvent::MouseButtonRelease;
  if (!press && !release) return QWidget::eventFilter(watched, event);
  const auto& mouse = *static_cast<QMouseEvent*>(event);
  const QPoint at = mouse.position().toPoint();
  QWidget& source = *static_cast<QWidget*>(watched);
  // The widget that took the press also gets the release, even outside its own area, so the drop
  // target is looked up in global coordinates.
  const QPoint global = source.mapToGlobal(at);
  const QHeaderView& header = *tree_->header();
  if (watched == header.viewport()) {
    if (press) {
      // Near a section's edge the press resizes; the header keeps it.
      const int section = header.logicalIndexAt(at);
      // Looks four pixels to either side: in a section spanning 100 to 199, a press at 197 sees
      // the next section at 201 and counts as an edge, one at 150 does not.
      const bool edge = header.logicalIndexAt(at.x() - 4) != section || header.logicalIndexAt(at.x() + 4) != section;
      pressedHeading_ = mouse.button() == Qt::LeftButton && !edge ? section : -1;
      return false;
    }
    const int pressed = std::exchange(pressedHeading_, -1);
    // A release after an edge press or another button passes on to the header, which needs it to
    // end a resize. The upper bound covers columns that went away since the press.
    if (pressed < 0 || pressed >= static_cast<int>(fields_.size())) return false;
    // A copy, because the refresh that follows the step clears fields_.
    const std::string field = fields_[static_cast<size_t>(pressed)];
    if (Over(*groupPanel_, global)) {
      const size_t place = GroupPlaceAt(groupPanel_->mapFromGlobal(global).x());
      run_([&] { model_.GroupBy(field, place); });
    } else if (source.rect().contains(at) && header.logicalIndexAt(at) == pressed) {
      const bool add = mouse.modifiers() & Qt::ShiftModifier;
      run_([&] { model_.SortByHeading(field, add); });
    }
    return true;
  }
  if (watched == groupPanel_) {
    if (press) {
      pressedGroup_ = -1;
      for (size_t k = 0; k < groupButtons_.size(); ++k) {
        if (mouse.button() == Qt::LeftButton && groupButtons_[k]->geometry().contains(at)) {
          pressedGroup_ = static_cast<int>(k);
        }
      }
      return pressedGroup_ >= 0;
    }
    if (pressedGroup_ < 0 || pressedGroup_ >= static_cast<int>(groupFields_.size())) return false;
    const std::string field = groupFields_[static_cast<size_t>(pressedGroup_)];
    // Dropped on the headings the button leaves the grouping, dropped on the panel it moves;
    // anywhere else nothing changes.
    if (Over(*tree_->header(), global)) {
      run_([&] { model_.Ungroup(field); });
    } else if (Over(*groupPanel_, global)) {
      const size_t place = GroupPlaceAt(at.x());
      run_([&] { model_.GroupBy(field, place); });
    }
    // Cleared only now, since GroupPlaceAt needs it to leave out the dragged button.
    pressedGroup_ = -1;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QtDataGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

// Asks isVisibleTo rather than isVisible, so the strips get their room even before the grid itself
// is shown. With both on and a height of 300, the tree starts at 50 and is 250 high.
void QtDataGrid::Layout() {
  int top = 0;
  if (groupPanel_->isVisibleTo(this)) {
    groupPanel_->setGeometry(0, top, width(), kGroupPanelHeight);
    top += kGroupPanelHeight;
  }
  if (filterRow_->isVisibleTo(this)) {
    filterRow_->setGeometry(0, top, width(), kFilterRowHeight);
    top += kFilterRowHeight;
  }
  tree_->setGeometry(0, top, width(), std::max(height() - top, 0));
  PlaceFilterCells();
}

}  // namespace plotpanel_qt
