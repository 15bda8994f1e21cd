/*
 * Answers list view and header calls, made by window handle, from a Qt tree widget whose top-level
 * items are the rows. Each call first turns its handle into the widget through the window table,
 * and an unknown handle or a bad index yields a plain failure value. What Qt has no place for is
 * kept in two ways: per row or heading as item data under private roles, and per list in maps
 * keyed by the handle. Check boxes depend on the extended style, so the item state methods consult
 * it before they report or change a tick.
 */
#include "runtime_qt/qt_list_views.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "runtime_qt/qt_window_table.hpp"

namespace runtime_qt {

using runtime::ui::HeaderItem;
using runtime::ui::Point;
using runtime::ui::Rect;
using runtime::ui::WindowHandle;

namespace {

// Overlay bits and the text count sit on a row's column 0; bitmap and format sit on the header
// item, in the heading's own column.
constexpr int kOverlayRole = Qt::UserRole + 0x4E3;
constexpr int kBitmapRole = Qt::UserRole + 0x4E4;
constexpr int kFormatRole = Qt::UserRole + 0x4E5;
constexpr int kTextCountRole = Qt::UserRole + 0x4E6;  // on column 0 once set here
// The two values of the state image bits that stand for a check box without and with its tick.
constexpr uint32_t kUnchecked = 0x1000;
constexpr uint32_t kChecked = 0x2000;

// The cast gives null for a widget of another kind, so one null check in the caller covers both a
// wrong and an unknown handle.
QTreeWidget* ListOf(WindowHandle listView) {
  return qobject_cast<QTreeWidget*>(QtWindowTable::Current().Widget(listView));
}

// The list view a header belongs to.
QTreeWidget* ListOfHeader(WindowHandle header) {
  auto* view = qobject_cast<QHeaderView*>(QtWindowTable::Current().Widget(header));
  return view ? qobject_cast<QTreeWidget*>(view->parentWidget()) : nullptr;
}

// Takes a null list as well, so the result of ListOf can be passed in unchecked.
QTreeWidgetItem* ItemOf(QTreeWidget* list, int32_t item) {
  if (list == nullptr || item < 0 || item >= list->topLevelItemCount()) return nullptr;
  return list->topLevelItem(item);
}

// The right and bottom edges are exclusive here, while QRect::right() is one less: left 10 and
// width 50 give 60, not 59.
Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

int32_t FormatOf(Qt::Alignment alignment) {
  if (alignment & Qt::AlignRight) return runtime::ui::HDF_RIGHT;
  if (alignment & Qt::AlignHCenter) return runtime::ui::HDF_CENTER;
  return runtime::ui::HDF_LEFT;
}

// Only the two justification bits count; flags such as HDF_STRING are masked off, and whatever is
// neither right nor center becomes left.
Qt::Alignment AlignmentOf(int32_t format) {
  switch (format & 3) {
    case runtime::ui::HDF_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case runtime::ui::HDF_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// How many texts a row has. The recorded count wins, because a removed text leaves an empty entry
// that Qt's columnCount still includes. Without a record Qt's count is used, and a row has at
// least its own text.
int32_t TextsOf(const QTreeWidgetItem* row) {
  const QVariant counted = row->data(0, kTextCountRole);
  return counted.isValid() ? counted.toInt() : std::max(row->columnCount(), 1);
}

// The heading's roles this file sets, moved with it when a column goes.
constexpr int kHeadingRoles[] = {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::DecorationRole, kBitmapRole, kFormatRole};

}  // namespace

WindowHandle QtListViews::GetHeader(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  return list ? QtWindowTable::Current().Register(list->header()) : 0;
}

int32_t QtListViews::GetColumnWidth(WindowHandle listView, int32_t column) const {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr || column < 0 || column >= list->columnCount()) return 0;
  return list->columnWidth(column);
}

// Sets a width in pixels, or works one out for the two autosize codes. Both codes are negative, so
// the refusal of negative widths has to come after they are replaced.
bool QtListViews::SetColumnWidth(WindowHandle listView, int32_t column, int32_t width) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr || column < 0 || column >= list->columnCount()) return false;
  if (width == runtime::ui::LVSCW_AUTOSIZE || width == runtime::ui::LVSCW_AUTOSIZE_USEHEADER) {
    int widest = 0;
    const QFontMetrics metrics = list->fontMetrics();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      widest = std::max(widest, metrics.horizontalAdvance(list->topLevelItem(i)->text(column)));
    }
    widest += runtime::ui::kListAutoSizePadding;
    if (width == runtime::ui::LVSCW_AUTOSIZE_USEHEADER) {
      // The heading can only widen the result: with texts needing 70 including padding and a
      // heading needing 90, the column becomes 90.
      widest = std::max(widest, list->header()->sectionSizeHint(column));
    }
    width = widest;
  }
  if (width < 0) return false;
  list->setColumnWidth(column, width);
  return true;
}

std::optional<std::string> QtListViews::GetItemText(WindowHandle listView, int32_t item, int32_t subItem,
                                                    int32_t bufferSize) const {
  QTreeWidget* list = ListOf(listView);
  QTreeWidgetItem* row = ItemOf(list, item);
  if (row == nullptr || subItem < 0 || bufferSize <= 0) return std::nullopt;
  // The buffer size includes the terminator, so 5 gives up to 4 characters and 1 gives an empty
  // text. The cut is made in UTF-16 units, before the conversion to UTF-8.
  return row->text(subItem).left(bufferSize - 1).toStdString();
}

// Puts the state together from the stored overlay, the selection, the current item and the tick,
// then drops the bits not asked for. The tick bits appear only while the list has check boxes.
std::optional<uint32_t> QtListViews::GetItemState(WindowHandle listView, int32_t item, uint32_t mask) const {
  QTreeWidget* list = ListOf(listView);
  QTreeWidgetItem* row = ItemOf(list, item);
  if (row == nullptr) return std::nullopt;
  uint32_t state = row->data(0, kOverlayRole).toUInt() & runtime::ui::LVIS_OVERLAYMASK;
  if (row->isSelected()) state |= runtime::ui::LVIS_SELECTED;
  if (list->currentItem() == row) state |= runtime::ui::LVIS_FOCUSED;
  if ((GetExtendedStyle(listView) & runtime::ui::LVS_EX_CHECKBOXES) != 0) {
    state |= row->checkState(0) == Qt::Checked ? kChecked : kUnchecked;
  }
  return state & mask;
}

bool QtListViews::SetItemState(WindowHandle listView, int32_t item, uint32_t state, uint32_t mask) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return false;
  // Item -1 means every row. The result is true even for an empty list.
  if (item == -1) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) SetItemState(listView, i, state, mask);
    return true;
  }
  QTreeWidgetItem* row = ItemOf(list, item);
  if (row == nullptr) return false;
  if (mask & runtime::ui::LVIS_OVERLAYMASK) {
    const uint32_t kept = row->data(0, kOverlayRole).toUInt();
    // Overlay bits outside the mask keep their stored value; those inside it are taken from state.
    row->setData(0, kOverlayRole, (kept & ~mask) | (state & mask & runtime::ui::LVIS_OVERLAYMASK));
  }
  if (mask & runtime::ui::LVIS_SELECTED) row->setSelected((state & runtime::ui::LVIS_SELECTED) != 0);
  if ((mask & runtime::ui::LVIS_FOCUSED) && (state & runtime::ui::LVIS_FOCUSED)) {
    // NoUpdate moves the focus alone; the default would change the selection as well, which has
    // its own bit.
    list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  }
  // Writing a check state makes Qt draw a box, so without the check box style the request is
  // passed over. Any state image other than the checked one unticks the row.
  if ((mask & runtime::ui::LVIS_STATEIMAGEMASK) && (GetExtendedStyle(listView) & runtime::ui::LVS_EX_CHECKBOXES)) {
    row->setCheckState(0, (state & runtime::ui::LVIS_STATEIMAGEMASK) == kChecked ? Qt::Checked : Qt::Unchecked);
  }
  return true;
}

// Replaces just the style bits in mask and returns the style from before. With style 0x20, mask
// 0x4 and value 0x4 the style becomes 0x24 and the result is 0x20.
uint32_t QtListViews::SetExtendedStyle(WindowHandle listView, uint32_t mask, uint32_t value) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return 0;
  uint32_t& style = exStyles_[listView];
  const uint32_t previous = style;
  style = (style & ~mask) | (value & mask);
  const bool checks = (style & runtime::ui::LVS_EX_CHECKBOXES) != 0;
  // Rows are touched only when the check box bit really changes; otherwise setting some other
  // style would clear the user's ticks. Turning it off stores an invalid value, which removes the
  // box itself and not just its tick.
  if (checks != ((previous & runtime::ui::LVS_EX_CHECKBOXES) != 0)) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      if (checks) row->setCheckState(0, Qt::Unchecked);
      else row->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
  list->setSelectionBehavior((style & runtime::ui::LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                          : QAbstractItemView::SelectItems);
  return previous;
}

// The widget is looked up first, so a list that is gone reports 0 even if its style is still in
// the map.
uint32_t QtListViews::GetExtendedStyle(WindowHandle listView) const {
  if (ListOf(listView) == nullptr) return 0;
  const auto it = exStyles_.find(listView);
  return it == exStyles_.end() ? 0 : it->second;
}

// Only notes the count for this handle. No rows are made, and ItemCount goes on reporting those
// that exist.
bool QtListViews::SetItemCount(WindowHandle listView, int32_t count) {
  if (ListOf(listView) == nullptr) return false;
  declared_[listView] = count;
  return true;
}

bool QtListViews::DeleteAllItems(WindowHandle listView) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return false;
  // Deletes the row items, so pointers to them must not be kept across this call; the columns and
  // headings stay.
  list->clear();
  return true;
}

int32_t QtListViews::GetTopIndex(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return 0;
  // A point just inside the viewport's corner lies on the first row in view. An empty list has
  // nothing there and gives 0.
  QTreeWidgetItem* top = list->itemAt(QPoint(1, 1));
  return top ? list->indexOfTopLevelItem(top) : 0;
}

bool QtListViews::Scroll(WindowHandle listView, int32_t dx, int32_t dy) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return false;
  // Vertically by whole rows, towards 0, as the platform's report view does.
  const int rowHeight = list->topLevelItemCount() > 0 ? list->visualItemRect(list->topLevelItem(0)).height() : 0;
  if (rowHeight > 0 && dy != 0) {
    // In this mode the scroll bar's value counts rows, not pixels. With rows 20 high, dy 50 moves
    // 2 rows, -50 moves 2 back and 19 none; the bar itself stops at either end.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + dy / rowHeight);
  }
  list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->value() + dx);
  return true;
}

bool QtListViews::EnsureVisible(WindowHandle listView, int32_t item, bool /*partialOk*/) {
  QTreeWidgetItem* row = ItemOf(ListOf(listView), item);
  if (row == nullptr) return false;
  row->treeWidget()->scrollToItem(row);
  return true;
}

// Label and icon both give the cell of column 0; other codes give the whole row, across all
// visible columns, in viewport coordinates.
std::optional<Rect> QtListViews::GetItemRect(WindowHandle listView, int32_t item, int32_t code) const {
  QTreeWidget* list = ListOf(listView);
  QTreeWidgetItem* row = ItemOf(list, item);
  if (row == nullptr) return std::nullopt;
  if (code == runtime::ui::LVIR_LABEL || code == runtime::ui::LVIR_ICON) {
    return ToRect(list->visualRect(list->indexFromItem(row, 0)));
  }
  QRect bounds = list->visualItemRect(row);
  int right = 0;
  for (int c = 0; c < list->columnCount(); ++c) right += list->isColumnHidden(c) ? 0 : list->columnWidth(c);
  // Moving the left edge of a QRect keeps its right edge, so the width is set afterwards. Columns
  // of 100 and 60 scrolled by 30 give left -30 and right 130.
  bounds.setLeft(-list->horizontalScrollBar()->value());
  bounds.setWidth(right);
  return ToRect(bounds);
}

std::optional<Rect> QtListViews::GetSubItemRect(WindowHandle listView, int32_t item, int32_t subItem,
                                                int32_t code) const {
  QTreeWidget* list = ListOf(listView);
  QTreeWidgetItem* row = ItemOf(list, item);
  if (row == nullptr || subItem < 0 || subItem >= list->columnCount()) return std::nullopt;
  // For the item itself, bounds means the whole row, not just its first cell.
  if (subItem == 0 && code == runtime::ui::LVIR_BOUNDS) return GetItemRect(listView, item, code);
  return ToRect(list->visualRect(list->indexFromItem(row, subItem)));
}

// Returns the row and sets subItem to the column. A miss sets both to -1; without a list both are
// 0, and subItem is set before that check so the caller can always read it.
int32_t QtListViews::SubItemHitTest(WindowHandle listView, Point client, int32_t& subItem) const {
  QTreeWidget* list = ListOf(listView);
  subItem = 0;
  if (list == nullptr) return 0;
  const QModelIndex at = list->indexAt(QPoint(client.x, client.y));
  if (!at.isValid()) {
    subItem = -1;
    return -1;
  }
  subItem = at.column();
  return at.row();
}

int32_t QtListViews::GetStringWidth(WindowHandle listView, const std::string& text) const {
  QTreeWidget* list = ListOf(listView);
  return list ? list->fontMetrics().horizontalAdvance(QString::fromStdString(text)) : 0;
}

WindowHandle QtListViews::GetEditControl(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return 0;
  // An open label editor is a line edit inside the viewport that has the focus.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // The ancestor test keeps out a focused line edit that belongs to another control.
  if (editor == nullptr || !list->viewport()->isAncestorOf(editor)) return 0;
  return QtWindowTable::Current().Register(editor);
}

int32_t QtListViews::GetSelectedCount(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  // Counts rows, not cells: a row selected in several columns is listed once.
  return list ? static_cast<int32_t>(list->selectedItems().size()) : 0;
}

// Gives -1 for a wrong handle, to tell it from a header with no columns; ColumnCount gives 0 for
// both.
int32_t QtListViews::HeaderItemCount(WindowHandle header) const {
  QTreeWidget* list = ListOfHeader(header);
  return list ? list->columnCount() : -1;
}

std::optional<HeaderItem> QtListViews::GetHeaderItem(WindowHandle header, int32_t index) const {
  QTreeWidget* list = ListOfHeader(header);
  if (list == nullptr || index < 0 || index >= list->columnCount()) return std::nullopt;
  const QTreeWidgetItem* heading = list->headerItem();
  HeaderItem item;
  item.Text = heading->text(index).toStdString();
  item.Bitmap = heading->data(index, kBitmapRole).toInt();
  const QVariant format = heading->data(index, kFormatRole);
  // A format set through SetHeaderItem is returned as it was given. A heading that never had one,
  // as after AddColumn, gets a text format with the justification read from its alignment.
  item.Format = format.isValid() ? format.toInt()
                                 : runtime::ui::HDF_STRING | FormatOf(Qt::Alignment(heading->textAlignment(index)));
  return item;
}

// Changes only the parts named in mask.
bool QtListViews::SetHeaderItem(WindowHandle header, int32_t index, uint32_t mask, const HeaderItem& item) {
  QTreeWidget* list = ListOfHeader(header);
  if (list == nullptr || index < 0 || index >= list->columnCount()) return false;
  QTreeWidgetItem* heading = list->headerItem();
  if (mask & runtime::ui::HDI_TEXT) heading->setText(index, QString::fromStdString(item.Text));
  if (mask & runtime::ui::HDI_FORMAT) {
    heading->setTextAlignment(index, AlignmentOf(item.Format));
    // The full format is stored beside the alignment, which can hold only the justification and
    // would lose the other flags.
    heading->setData(index, kFormatRole, item.Format);
  }
  if (mask & runtime::ui::HDI_BITMAP) heading->setData(index, kBitmapRole, item.Bitmap);
  if (mask & (runtime::ui::HDI_BITMAP | runtime::ui::HDI_FORMAT)) {
    // The icon needs both a bitmap and the HDF_BITMAP flag, and these may arrive in separate
    // calls, so the stored pair is read back. A bitmap set first shows nothing until the flag
    // follows. The index was checked above, so shown has a value.
    const std::optional<HeaderItem> shown = GetHeaderItem(header, index);
    const bool hasBitmap = (shown->Format & runtime::ui::HDF_BITMAP) != 0 && shown->Bitmap != 0;
    heading->setIcon(index, hasBitmap && drawBitmap_ ? drawBitmap_(shown->Bitmap) : QIcon());
  }
  return true;
}

std::optional<Rect> QtListViews::GetHeaderItemRect(WindowHandle header, int32_t index) const {
  QTreeWidget* list = ListOfHeader(header);
  if (list == nullptr || index < 0 || index >= list->columnCount()) return std::nullopt;
  QHeaderView* view = list->header();
  // Positions follow the horizontal scrolling, so a column partly scrolled off has a negative left
  // edge.
  return Rect{view->sectionViewportPosition(index), 0,
              view->sectionViewportPosition(index) + view->sectionSize(index), view->height()};
}

int32_t QtListViews::HeaderHitTest(WindowHandle header, Point client, uint32_t& flags) const {
  flags = 0;
  QTreeWidget* list = ListOfHeader(header);
  if (list == nullptr) return -1;
  QHeaderView* view = list->header();
  // This lookup uses x alone and gives -1 where no section lies, so the height is tested
  // separately.
  const int index = view->logicalIndexAt(client.x);
  if (client.y < 0 || client.y >= view->height() || index < 0) {
    flags = runtime::ui::HHT_NOWHERE;
    if (client.x < 0) flags |= runtime::ui::HHT_TOLEFT;
    if (client.x >= view->length()) flags |= runtime::ui::HHT_TORIGHT;
    return -1;
  }
  flags = runtime::ui::HHT_ONHEADER;
  return index;
}

int32_t QtListViews::ColumnCount(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  return list ? list->columnCount() : 0;
}

void QtListViews::AddColumn(WindowHandle listView, std::string heading, int32_t width) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr) return;
  const int column = list->columnCount();
  // The column has to exist before its width can be set; the old count is the new column's index.
  list->setColumnCount(column + 1);
  list->headerItem()->setText(column, QString::fromStdString(heading));
  list->setColumnWidth(column, width);
}

bool QtListViews::RemoveColumn(WindowHandle listView, int32_t column) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr || column < 0 || column >= list->columnCount()) return false;
  // Qt drops only the last heading; the ones after the removed one move left
  // first. The items' texts stay where they are.
  QTreeWidgetItem* heading = list->headerItem();
  const int last = list->columnCount() - 1;
  // Going left to right, each heading is read before it is overwritten. Removing 1 from A, B, C, D
  // gives A, C, D, D, and the last one is then dropped. A role missing from kHeadingRoles would
  // stay behind with its old column.
  for (int c = column; c < last; ++c) {
    for (const int role : kHeadingRoles) heading->setData(c, role, heading->data(c + 1, role));
    list->setColumnWidth(c, list->columnWidth(c + 1));
  }
  list->setColumnCount(last);
  return true;
}

int32_t QtListViews::ItemCount(WindowHandle listView) const {
  QTreeWidget* list = ListOf(listView);
  return list ? list->topLevelItemCount() : 0;
}

// An existing row has at least 1 text, so 0 means there is no such row.
int32_t QtListViews::TextCount(WindowHandle listView, int32_t item) const {
  const QTreeWidgetItem* row = ItemOf(ListOf(listView), item);
  return row ? TextsOf(row) : 0;
}

bool QtListViews::SetItemText(WindowHandle listView, int32_t item, int32_t subItem, std::string text) {
  QTreeWidgetItem* row = ItemOf(ListOf(listView), item);
  if (row == nullptr || subItem < 0) return false;
  const int32_t count = TextsOf(row);
  // Texts skipped over become blank and count as present: setting subitem 3 on a row with one text
  // blanks 1 and 2 and makes the count 4. Setting an earlier text leaves the count alone.
  for (int32_t c = count; c < subItem; ++c) row->setText(c, QString());
  row->setText(subItem, QString::fromStdString(text));
  row->setData(0, kTextCountRole, std::max(count, subItem + 1));
  return true;
}

bool QtListViews::RemoveSubItem(WindowHandle listView, int32_t item, int32_t subItem) {
  QTreeWidgetItem* row = ItemOf(ListOf(listView), item);
  // Subitem 0 is the item's own text and cannot be removed.
  if (row == nullptr || subItem < 1) return false;
  const int32_t count = TextsOf(row);
  if (subItem >= count) return false;
  // Removing 1 from a, b, c, d gives a, c, d and a blank. The count of 3 must be stored, as Qt
  // still holds four entries.
  for (int32_t c = subItem; c + 1 < count; ++c) row->setText(c, row->text(c + 1));
  row->setText(count - 1, QString());
  row->setData(0, kTextCountRole, count - 1);
  return true;
}

// Each place in order names the old row that goes there: 2, 0, 1 turns A, B, C into C, A, B.
bool QtListViews::Reorder(WindowHandle listView, const std::vector<int32_t>& order) {
  QTreeWidget* list = ListOf(listView);
  if (list == nullptr || static_cast<int>(order.size()) != list->topLevelItemCount()) return false;
  std::vector<bool> seen(order.size(), false);
  // The order must name every row exactly once. This is settled before any row is taken out, so a
  // refused order changes nothing; a repeated number would add one item twice and lose another.
  for (const int32_t old : order) {
    if (old < 0 || old >= static_cast<int32_t>(order.size()) || seen[static_cast<size_t>(old)]) return false;
    seen[static_cast<size_t>(old)] = true;
  }
  // From here until they are added again the items belong to no tree, so nothing may return in
  // between. Their texts, ticks and private roles travel with them.
  const QList<QTreeWidgetItem*> items = list->invisibleRootItem()->takeChildren();
  QList<QTreeWidgetItem*> reordered;
  for (const int32_t old : order) reordered.append(items[old]);
  list->addTopLevelItems(reordered);
  return true;
}

}  // namespace runtime_qt
