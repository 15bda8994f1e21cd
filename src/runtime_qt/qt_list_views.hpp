// List view windows on Qt: a registered QTreeWidget without child items,
// in report form, is a list view (see runtime/list_view.hpp); its header view
// is its first child window. Item i is top-level item i, sub item j its
// column j. Geometry is Qt's (the viewport's coordinates, the header's own);
// the extended style is kept per list view (check boxes make the items
// checkable; the state image of an item is then 1 unchecked, 2 checked); the
// overlay bits of an item's state and a heading's bitmap are kept as set. A
// heading with HDF_BITMAP and a bitmap shows the icon HeaderBitmaps draws for
// it, where Qt's header puts a section's icon (before the text). The texts an
// item holds are its columns' texts as Qt keeps them (a text past the last
// column is kept, not shown), counted as the item was made or as they were
// set and removed here.
#pragma once

#include <QIcon>

#include <functional>
#include <map>

#include "runtime/list_view.hpp"

namespace runtime_qt {

class QtListViews : public runtime::ui::ListViews {
public:
  runtime::ui::WindowHandle GetHeader(runtime::ui::WindowHandle listView) const override;
  int32_t GetColumnWidth(runtime::ui::WindowHandle listView, int32_t column) const override;
  bool SetColumnWidth(runtime::ui::WindowHandle listView, int32_t column, int32_t width) override;
  std::optional<std::string> GetItemText(runtime::ui::WindowHandle listView, int32_t item, int32_t subItem,
                                         int32_t bufferSize) const override;
  std::optional<uint32_t> GetItemState(runtime::ui::WindowHandle listView, int32_t item,
                                       uint32_t mask) const override;
  bool SetItemState(runtime::ui::WindowHandle listView, int32_t item, uint32_t state, uint32_t mask) override;
  uint32_t SetExtendedStyle(runtime::ui::WindowHandle listView, uint32_t mask, uint32_t value) override;
  uint32_t GetExtendedStyle(runtime::ui::WindowHandle listView) const override;
  bool SetItemCount(runtime::ui::WindowHandle listView, int32_t count) override;
  bool DeleteAllItems(runtime::ui::WindowHandle listView) override;
  int32_t GetTopIndex(runtime::ui::WindowHandle listView) const override;
  bool Scroll(runtime::ui::WindowHandle listView, int32_t dx, int32_t dy) override;
  bool EnsureVisible(runtime::ui::WindowHandle listView, int32_t item, bool partialOk) override;
  std::optional<runtime::ui::Rect> GetItemRect(runtime::ui::WindowHandle listView, int32_t item,
                                               int32_t code) const override;
  std::optional<runtime::ui::Rect> GetSubItemRect(runtime::ui::WindowHandle listView, int32_t item,
                                                  int32_t subItem, int32_t code) const override;
  int32_t SubItemHitTest(runtime::ui::WindowHandle listView, runtime::ui::Point client,
                         int32_t& subItem) const override;
  int32_t GetStringWidth(runtime::ui::WindowHandle listView, const std::string& text) const override;
  runtime::ui::WindowHandle GetEditControl(runtime::ui::WindowHandle listView) const override;
  int32_t GetSelectedCount(runtime::ui::WindowHandle listView) const override;
  int32_t HeaderItemCount(runtime::ui::WindowHandle header) const override;
  std::optional<runtime::ui::HeaderItem> GetHeaderItem(runtime::ui::WindowHandle header,
                                                       int32_t index) const override;
  bool SetHeaderItem(runtime::ui::WindowHandle header, int32_t index, uint32_t mask,
                     const runtime::ui::HeaderItem& item) override;
  std::optional<runtime::ui::Rect> GetHeaderItemRect(runtime::ui::WindowHandle header, int32_t index) const override;
  int32_t HeaderHitTest(runtime::ui::WindowHandle header, runtime::ui::Point client, uint32_t& flags) const override;
  int32_t ColumnCount(runtime::ui::WindowHandle listView) const override;
  void AddColumn(runtime::ui::WindowHandle listView, std::string heading, int32_t width) override;
  bool RemoveColumn(runtime::ui::WindowHandle listView, int32_t column) override;
  int32_t ItemCount(runtime::ui::WindowHandle listView) const override;
  int32_t TextCount(runtime::ui::WindowHandle listView, int32_t item) const override;
  bool SetItemText(runtime::ui::WindowHandle listView, int32_t item, int32_t subItem, std::string text) override;
  bool RemoveSubItem(runtime::ui::WindowHandle listView, int32_t item, int32_t subItem) override;
  bool Reorder(runtime::ui::WindowHandle listView, const std::vector<int32_t>& order) override;

  // What a heading's bitmap looks like: the icon for a bitmap handle (a null
  // icon shows none). Set by the library that hands out the handles; until
  // then a bitmap is kept but not shown. Headings set afterwards use it.
  void HeaderBitmaps(std::function<QIcon(int32_t bitmap)> draw) { drawBitmap_ = std::move(draw); }

private:
  std::function<QIcon(int32_t)> drawBitmap_;
  std::map<runtime::ui::WindowHandle, uint32_t> exStyles_;
  std::map<runtime::ui::WindowHandle, int32_t> declared_;
};

}  // namespace runtime_qt
