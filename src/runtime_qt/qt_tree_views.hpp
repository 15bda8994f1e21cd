// Tree view windows on Qt: a registered QTreeWidget is a tree view (see
// runtime/tree_view.hpp). Its items get TreeItem numbers when first met
// (kept in the item, so a deleted item's number names nothing); the state
// word is kept per item; the expand button is the child indicator; the
// tooltip window is kept per tree; the label edit window is the open editor.
// Geometry is Qt's: the row of an item is its visual rectangle in the
// viewport's coordinates, its label the text's width plus 4 pixels from where
// the row's text begins.
#pragma once

#include <map>

#include "runtime/tree_view.hpp"

class QTreeWidget;
class QTreeWidgetItem;

namespace runtime_qt {

class QtTreeViews : public runtime::ui::TreeViews {
public:
  runtime::ui::TreeItem GetNextItem(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item,
                                    int32_t code) const override;
  std::optional<uint32_t> GetItemState(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item,
                                       uint32_t mask) const override;
  bool SetItemState(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item, uint32_t state,
                    uint32_t mask) override;
  bool SetItemChildren(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item, int32_t children) override;
  std::optional<std::string> GetItemText(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item,
                                         int32_t bufferSize) const override;
  runtime::ui::WindowHandle SetToolTips(runtime::ui::WindowHandle tree, runtime::ui::WindowHandle tooltip) override;
  runtime::ui::WindowHandle GetToolTips(runtime::ui::WindowHandle tree) const override;
  runtime::ui::WindowHandle GetEditControl(runtime::ui::WindowHandle tree) const override;
  runtime::ui::TreeItem HitTest(runtime::ui::WindowHandle tree, runtime::ui::Point client,
                                uint32_t& flags) const override;
  std::optional<runtime::ui::Rect> GetItemRect(runtime::ui::WindowHandle tree, runtime::ui::TreeItem item,
                                               bool textOnly) const override;
  runtime::ui::TreeItem InsertItem(runtime::ui::WindowHandle tree, runtime::ui::TreeItem parent,
                                   std::string text) override;

  // The number of an item of a tree (made now when it has none), and back.
  static runtime::ui::TreeItem ItemNumber(QTreeWidgetItem* item);
  static QTreeWidgetItem* FindItem(QTreeWidget* tree, runtime::ui::TreeItem item);

private:
  std::map<runtime::ui::WindowHandle, runtime::ui::WindowHandle> tooltips_;
};

}  // namespace runtime_qt
