// GListViewUtil, the list view helpers, reached without creating anything:
//
//   GListViewUtil.SetLVHeaderIcon(hwndList, "Name", 2, 0, true);
//
// Every member forwards to the routine of the same name in mlistviewutil.hpp.
#pragma once

#include "toolbase/mlistviewutil.hpp"

namespace toolbase {

// Gives callers one object for the list view helpers while holding no state of its own. Most
// members take a bare window handle; the two sorting members take a ListViewControl, because they
// also work with its sort settings. Columns and items are not counted alike throughout: some
// members start at 1 and others at 0, so check the member before passing an index on from one to
// another.
class GListViewUtilClass {
public:
  // ColumnIndex counts from 1, so 2 sorts on the first sub-item. SortListView below takes a
  // SortKey that counts from 0.
  void ListViewSortOnNonStringField(runtime::ui::ListViewControl& lV, int16_t ColumnIndex, int32_t SortOrder = runtime::ui::lvwAscending, bool IsDateValue = false, bool KeepVisibleWhileSorting = false) const { MListViewUtil::ListViewSortOnNonStringField(lV, ColumnIndex, SortOrder, IsDateValue, KeepVisibleWhileSorting); }
  void SortListView(runtime::ui::ListViewControl& lvw, int32_t SortKey, int32_t SortOrder, int32_t SortType) const { MListViewUtil::SortListView(lvw, SortKey, SortOrder, SortType); }
  float GetLVHeaderHeight(int32_t hwnd) const { return MListViewUtil::GetLVHeaderHeight(hwnd); }
  // Items count from 0 here and in the setter, but from 1 in IsLVItemChecked and SetLVItemCheck.
  int32_t GetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem) const { return MListViewUtil::GetLVItemOverlayIndex(hWndLV, iItem); }
  bool SetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem, int32_t dwIndex) const { return MListViewUtil::SetLVItemOverlayIndex(hWndLV, iItem, dwIndex); }
  float GetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex) const { return MListViewUtil::GetLVColumnWidth(hWndLV, iColumnIndex); }
  // The width is in twips and is rounded to whole pixels: at 15 twips a pixel, 337.5 becomes 22
  // pixels.
  void SetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex, float dx) const { MListViewUtil::SetLVColumnWidth(hWndLV, iColumnIndex, dx); }
  void ClearLVHeaderIcon(int32_t hWndLV, const std::string& sColumnText, int32_t iColumnIndex, int32_t iColumnAlignment) const { MListViewUtil::ClearLVHeaderIcon(hWndLV, sColumnText, iColumnIndex, iColumnAlignment); }
  // Columns count from 1. Index 0 changes no heading but still loads the calling thread's bitmaps.
  void SetLVHeaderIcon(int32_t hWndLV, const std::string& sColumnText, int32_t iColumnIndex, int32_t iColumnAlignment, bool fAscending, bool fMultiColumn = false) const { MListViewUtil::SetLVHeaderIcon(hWndLV, sColumnText, iColumnIndex, iColumnAlignment, fAscending, fMultiColumn); }
  void SetLVCheckboxOn(int32_t hWndLV, bool fChecked) const { MListViewUtil::SetLVCheckboxOn(hWndLV, fChecked); }
  bool IsLVItemChecked(int32_t hWndLV, int32_t iItem) const { return MListViewUtil::IsLVItemChecked(hWndLV, iItem); }
  void SetLVItemCheck(int32_t hWndLV, int32_t iItem, bool fChecked) const { MListViewUtil::SetLVItemCheck(hWndLV, iItem, fChecked); }
  // Flips the style: a second call on the same list view turns hot tracking off again.
  void SetLVHotTrackingOn(int32_t hWndLV) const { MListViewUtil::SetLVHotTrackingOn(hWndLV); }
  void SetLVFlatHeader(int32_t hWndLV, bool fOn) const { MListViewUtil::SetLVFlatHeader(hWndLV, fOn); }
  void SetLVFullRowSelect(int32_t hWndLV, bool fOn) const { MListViewUtil::SetLVFullRowSelect(hWndLV, fOn); }
  void SetLVOption(int32_t hWndLV, int32_t iOption, int32_t iState) const { MListViewUtil::SetLVOption(hWndLV, iOption, iState); }
  bool AutoSizeLVColumnWithHeader() const { return MListViewUtil::AutoSizeLVColumnWithHeader(); }
  // Sets the option for the calling thread only; AutoSizeLVColumn then takes the heading's width
  // into account as well.
  void AutoSizeLVColumnWithHeader(bool value) const { MListViewUtil::AutoSizeLVColumnWithHeader(value); }
  // The increase is a percentage added to the fitted width: 72 pixels with 10 becomes 79.
  void AutoSizeLVColumn(int32_t hWndLV, int32_t iColumnIndex, float rPercentColumnIncrease = 0) const { MListViewUtil::AutoSizeLVColumn(hWndLV, iColumnIndex, rPercentColumnIncrease); }
  bool IsLVEditPending(int32_t hWndLV) const { return MListViewUtil::IsLVEditPending(hWndLV); }
  void CompletePendingLVEdit(int32_t hWndLV) const { MListViewUtil::CompletePendingLVEdit(hWndLV); }
  int32_t GetLVTopIndex(int32_t hwnd) const { return MListViewUtil::GetLVTopIndex(hwnd); }
  void SetLVTopIndex(int32_t hwnd, int32_t nIndex) const { MListViewUtil::SetLVTopIndex(hwnd, nIndex); }
  void SetLVGridLinesOn(int32_t hWndLV, bool fChecked) const { MListViewUtil::SetLVGridLinesOn(hWndLV, fChecked); }
  void SetLVItemCount(int32_t hWndLV, int32_t nCount) const { MListViewUtil::SetLVItemCount(hWndLV, nCount); }
  void DeleteAllLVItems(int32_t hWndLV) const { MListViewUtil::DeleteAllLVItems(hWndLV); }
  void SetFocusLVItem(int32_t hWndLV, int32_t iIndex) const { MListViewUtil::SetFocusLVItem(hWndLV, iIndex); }
  // Overwrites all three arguments, with zeros when the handle is no list view. Its values are
  // meant to be handed to SetLVScrollPos later.
  void GetLVScrollPos(int32_t hWndLV, int32_t& iTopIndex, int32_t& iTopPixel, int32_t& iLeftPixel) const { MListViewUtil::GetLVScrollPos(hWndLV, iTopIndex, iTopPixel, iLeftPixel); }
  void SetLVScrollPos(int32_t hWndLV, int32_t iTopIndex, int32_t iTopPixel, int32_t iLeftPixel) const { MListViewUtil::SetLVScrollPos(hWndLV, iTopIndex, iTopPixel, iLeftPixel); }
  int32_t GetLVItemHeight(int32_t hWndLV, int32_t iIndex) const { return MListViewUtil::GetLVItemHeight(hWndLV, iIndex); }
  int32_t GetLVSelectedCount(int32_t hWndLV) const { return MListViewUtil::GetLVSelectedCount(hWndLV); }
  // lParam carries the address of an NMHEADER, which must stay valid during the call. When its
  // header window is gone, both strings keep their old text.
  void GetLVHeaderEndDragInfo(int64_t lParam, std::string& sColumnFrom, std::string& sColumnTo) const { MListViewUtil::GetLVHeaderEndDragInfo(lParam, sColumnFrom, sColumnTo); }
};

// One instance per thread; settings that differ between threads, such as
// AutoSizeLVColumnWithHeader, are kept in MListViewUtil, not here.
inline thread_local GListViewUtilClass GListViewUtil;

}  // namespace toolbase
