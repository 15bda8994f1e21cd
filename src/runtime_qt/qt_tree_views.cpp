/*
 * Answers tree view calls from the QTreeWidget registered under the handle, naming each item by a
 * number stored in the item itself. Calls resolve the handle with TreeOf and, where they take an
 * item, the number with FindItem, which walks the tree anew, so no table of items can go stale. A
 * handle that is no tree or a number that is not found gives 0, false or no value. Items get their
 * number when a call first hands them out, so even const calls may write to an item.
 */
#include "runtime_qt/qt_tree_views.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include "runtime_qt/qt_window_table.hpp"

namespace runtime_qt {

using runtime::ui::Point;
using runtime::ui::Rect;
using runtime::ui::TreeItem;
using runtime::ui::WindowHandle;

namespace {

// Column 0 keeps the item's number and its state word under these two roles. Storing a new value
// in either makes the tree emit itemChanged, as a change of text does.
constexpr int kNumberRole = Qt::UserRole + 0x4E1;
constexpr int kStateRole = Qt::UserRole + 0x4E2;
constexpr uint32_t TVIS_SELECTED = 0x2;
constexpr uint32_t TVIS_EXPANDED = 0x20;
constexpr int kLabelPadding = 4;

// Shared by the trees of a thread and raised before use: the first number given is 0x50001, and 0
// stays free to mean "no item".
thread_local TreeItem gLastNumber = 0x50000;

QTreeWidget* TreeOf(WindowHandle tree) { return qobject_cast<QTreeWidget*>(QtWindowTable::Current().Widget(tree)); }

// Goes depth first, an item before its children, and recurses once per level of the tree.
// Unnumbered items read as 0 and are left as they are.
QTreeWidgetItem* Search(QTreeWidgetItem* parent, TreeItem number) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    if (child->data(0, kNumberRole).toInt() == number) return child;
    if (QTreeWidgetItem* found = Search(child, number)) return found;
  }
  return nullptr;
}

// Right and bottom lie one past the last pixel, where QRect::right() is the last pixel itself:
// left 10 and width 20 give 30, not 29.
Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The label: the text's width and some padding from where the row's text starts.
QRect LabelRect(const QTreeWidget* tree, QTreeWidgetItem* item) {
  const QRect row = tree->visualItemRect(item);
  const int width = tree->fontMetrics().horizontalAdvance(item->text(0)) + kLabelPadding;
  return {row.left(), row.top(), width, row.height()};
}

}  // namespace

TreeItem QtTreeViews::ItemNumber(QTreeWidgetItem* item) {
  if (item == nullptr) return 0;
  const int known = item->data(0, kNumberRole).toInt();
  if (known != 0) return known;
  item->setData(0, kNumberRole, ++gLastNumber);
  return gLastNumber;
}

QTreeWidgetItem* QtTreeViews::FindItem(QTreeWidget* tree, TreeItem item) {
  // 0 must not reach Search: it would match the first item that has no number yet.
  if (tree == nullptr || item == 0) return nullptr;
  return Search(tree->invisibleRootItem(), item);
}

TreeItem QtTreeViews::GetNextItem(WindowHandle tree, TreeItem item, int32_t code) const {
  QTreeWidget* widget = TreeOf(tree);
  if (widget == nullptr) return 0;
  // The root is asked for without an item, so this comes before the lookup; an empty tree gives 0.
  if (code == runtime::ui::TVGN_ROOT) return ItemNumber(widget->topLevelItem(0));
  QTreeWidgetItem* from = FindItem(widget, item);
  if (from == nullptr) return 0;
  // Top-level items have no parent(); their siblings are found through the invisible root.
  QTreeWidgetItem* parent = from->parent() ? from->parent() : widget->invisibleRootItem();
  const int index = parent->indexOfChild(from);
  switch (code) {
    // Past the last sibling child() answers null, which ItemNumber turns into 0.
    case runtime::ui::TVGN_NEXT: return ItemNumber(parent->child(index + 1));
    case runtime::ui::TVGN_PREVIOUS: return index > 0 ? ItemNumber(parent->child(index - 1)) : 0;
    case runtime::ui::TVGN_PARENT: return ItemNumber(from->parent());
    case runtime::ui::TVGN_CHILD: return ItemNumber(from->child(0));
    default: return 0;
  }
}

std::optional<uint32_t> QtTreeViews::GetItemState(WindowHandle tree, TreeItem item, uint32_t mask) const {
  QTreeWidgetItem* found = FindItem(TreeOf(tree), item);
  if (found == nullptr) return std::nullopt;
  // Selection and expansion are read from the item, since the user can change them without
  // SetItemState. A stored 0x1022 on a selected, collapsed item gives 0x1002 before the mask.
  uint32_t state = found->data(0, kStateRole).toUInt() & ~(TVIS_SELECTED | TVIS_EXPANDED);
  if (found->isSelected()) state |= TVIS_SELECTED;
  if (found->isExpanded()) state |= TVIS_EXPANDED;
  return state & mask;
}

bool QtTreeViews::SetItemState(WindowHandle tree, TreeItem item, uint32_t state, uint32_t mask) {
  QTreeWidgetItem* found = FindItem(TreeOf(tree), item);
  if (found == nullptr) return false;
  const uint32_t kept = found->data(0, kStateRole).toUInt();
  // Bits outside the mask keep their value: a kept 0x1000 with state 0x2 and mask 0x2 becomes
  // 0x1002.
  found->setData(0, kStateRole, (kept & ~mask) | (state & mask));
  if (mask & TVIS_SELECTED) found->setSelected((state & TVIS_SELECTED) != 0);
  if (mask & TVIS_EXPANDED) found->setExpanded((state & TVIS_EXPANDED) != 0);
  return true;
}

bool QtTreeViews::SetItemChildren(WindowHandle tree, TreeItem item, int32_t children) {
  QTreeWidgetItem* found = FindItem(TreeOf(tree), item);
  if (found == nullptr) return false;
  // The caller's word decides, not the real children: the button shows on an item without any and
  // is hidden on one that has some.
  found->setChildIndicatorPolicy(children != 0 ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicator);
  return true;
}

std::optional<std::string> QtTreeViews::GetItemText(WindowHandle tree, TreeItem item, int32_t bufferSize) const {
  QTreeWidgetItem* found = FindItem(TreeOf(tree), item);
  if (found == nullptr || bufferSize <= 0) return std::nullopt;
  // One place is left for the terminator: a size of 5 cuts "Folder" to "Fold", a size of 1 gives
  // an empty text. The cut counts UTF-16 units, so the UTF-8 result can have more bytes.
  return found->text(0).left(bufferSize - 1).toStdString();
}

WindowHandle QtTreeViews::SetToolTips(WindowHandle tree, WindowHandle tooltip) {
  if (TreeOf(tree) == nullptr) return 0;
  // The first call for a tree creates its entry with 0, which is then the answer.
  const WindowHandle previous = tooltips_[tree];
  tooltips_[tree] = tooltip;
  return previous;
}

WindowHandle QtTreeViews::GetToolTips(WindowHandle tree) const {
  if (TreeOf(tree) == nullptr) return 0;
  const auto it = tooltips_.find(tree);
  return it == tooltips_.end() ? 0 : it->second;
}

WindowHandle QtTreeViews::GetEditControl(WindowHandle tree) const {
  QTreeWidget* widget = TreeOf(tree);
  if (widget == nullptr) return 0;
  // An open label editor is a line edit inside the viewport that has the focus.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (editor == nullptr || !widget->viewport()->isAncestorOf(editor)) return 0;
  return QtWindowTable::Current().Register(editor);
}

TreeItem QtTreeViews::HitTest(WindowHandle tree, Point client, uint32_t& flags) const {
  flags = 0;
  QTreeWidget* widget = TreeOf(tree);
  if (widget == nullptr) return 0;
  const QRect area = widget->viewport()->rect();
  // bottom() and right() are the last pixels inside: in a viewport 100 high, y 99 is in and y 100
  // is below. A point off a corner gets two flags.
  if (client.y < area.top()) flags |= runtime::ui::TVHT_ABOVE;
  if (client.y > area.bottom()) flags |= runtime::ui::TVHT_BELOW;
  if (client.x < area.left()) flags |= runtime::ui::TVHT_TOLEFT;
  if (client.x > area.right()) flags |= runtime::ui::TVHT_TORIGHT;
  if (flags != 0) return 0;
  QTreeWidgetItem* item = widget->itemAt(QPoint(client.x, client.y));
  if (item == nullptr) {
    flags = runtime::ui::TVHT_NOWHERE;
    return 0;
  }
  const QRect label = LabelRect(widget, item);
  // With the row starting at 20 and a text 50 wide, the label is 54 wide: x 19 is the state icon,
  // 20 to 73 the label, 74 and on the right side. Indentation and expand button thus count as
  // state icon.
  if (client.x < label.left()) flags = runtime::ui::TVHT_ONITEMSTATEICON;
  else if (client.x < label.left() + label.width()) flags = runtime::ui::TVHT_ONITEMLABEL;
  else flags = runtime::ui::TVHT_ONITEMRIGHT;
  return ItemNumber(item);
}

std::optional<Rect> QtTreeViews::GetItemRect(WindowHandle tree, TreeItem item, bool textOnly) const {
  QTreeWidget* widget = TreeOf(tree);
  QTreeWidgetItem* found = FindItem(widget, item);
  if (found == nullptr) return std::nullopt;
  if (textOnly) return ToRect(LabelRect(widget, found));
  QRect row = widget->visualItemRect(found);
  // The full row spans the viewport, indentation included; ToRect makes the right edge the
  // viewport's width.
  row.setLeft(0);
  row.setRight(widget->viewport()->width() - 1);
  return ToRect(row);
}

TreeItem QtTreeViews::InsertItem(WindowHandle tree, TreeItem parent, std::string text) {
  QTreeWidget* widget = TreeOf(tree);
  if (widget == nullptr) return 0;
  // Parent 0 means the top level; an unknown parent inserts nothing.
  QTreeWidgetItem* under = parent == 0 ? widget->invisibleRootItem() : FindItem(widget, parent);
  if (under == nullptr) return 0;
  // Made with a parent, the item becomes its last child and belongs to it.
  auto* item = new QTreeWidgetItem(under);
  item->setText(0, QString::fromStdString(text));
  return ItemNumber(item);
}

}  // namespace runtime_qt
