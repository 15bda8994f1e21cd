// The ListView control's automation side, tied to a list view window of a
// ListViews (the in-memory one, or a GUI's on real widgets) that holds its
// items in the same order: Visible (the control's own flag; the window is
// not hidden), SortKey, SortOrder, Sorted (a text sort without regard to
// case, made when Sorted becomes True), ColumnHeaders (Add, Count, Remove)
// and ListItems with each item's Text and ListSubItems. Indexes of ColumnHeaders, ListItems and
// ListSubItems count from 1; one outside raises 35600 "Index out of bounds".
#pragma once

#include <cstdint>
#include <string>

#include "runtime/list_view.hpp"

namespace runtime::ui {

enum ListSortOrder : int32_t { lvwAscending = 0, lvwDescending = 1 };

class ListViewControl {
public:
  ListViewControl(ListViews& views, WindowHandle listView)
      : views_(views), hwnd_(listView) {}

  WindowHandle hWnd() const { return hwnd_; }
  bool Visible() const { return visible_; }
  void Visible(bool value) { visible_ = value; }
  int16_t SortKey() const { return sortKey_; }
  void SortKey(int16_t value) { sortKey_ = value; }
  int32_t SortOrder() const { return sortOrder_; }
  void SortOrder(int32_t value) { sortOrder_ = value; }
  bool Sorted() const { return sorted_; }
  void Sorted(bool value);

  // ColumnHeaders; Add's width in twips.
  void ColumnHeadersAdd(const std::string& text, float width);
  int32_t ColumnHeadersCount() const;
  void ColumnHeadersRemove(int32_t index);

  // ListItems and each item's ListSubItems.
  int32_t ListItemsCount() const;
  std::string ItemText(int32_t index) const;
  int32_t SubItemsCount(int32_t index) const;
  std::string SubItemText(int32_t index, int32_t subIndex) const;
  void SubItemText(int32_t index, int32_t subIndex, const std::string& text);
  void SubItemsAdd(int32_t index, const std::string& text);
  void SubItemsRemove(int32_t index, int32_t subIndex);

private:
  void CheckItem(int32_t index) const;
  void CheckSubItem(int32_t index, int32_t subIndex) const;

  ListViews& views_;
  WindowHandle hwnd_;
  bool visible_ = true;
  int16_t sortKey_ = 0;
  int32_t sortOrder_ = lvwAscending;
  bool sorted_ = false;
};

}  // namespace runtime::ui
