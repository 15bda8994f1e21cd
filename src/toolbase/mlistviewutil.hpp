// The list view routines behind GListViewUtil: sorting the ListView control
// on numbers or dates, column widths in twips, header sort arrows, check
// boxes, overlay images, extended styles, pending label edits, scroll
// positions and header drags. Column indexes count from 1; IsLVItemChecked
// and SetLVItemCheck take 1-based items, the other members the list view's
// own 0-based indexes. Handles that name no list view give 0, False or
// empty. The header bitmaps and AutoSizeLVColumnWithHeader belong to the
// calling thread.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/list_view_control.hpp"

namespace toolbase {

enum ESortType : int32_t { eNumber = 1, eDate = 2, eString = 3 };

namespace MListViewUtil {

// Sorts on the numbers or dates of a column through a hidden helper column.
// Any failure puts the control back (helper column and its sub items gone,
// SortKey restored, Sorted False, Visible True), then shows "Error <n>:
// <text>" in a message box titled "ListViewSortOnNonStringField".
void ListViewSortOnNonStringField(runtime::ui::ListViewControl& lV, int16_t ColumnIndex,
                                  int32_t SortOrder = runtime::ui::lvwAscending,
                                  bool IsDateValue = false, bool KeepVisibleWhileSorting = false);
void SortListView(runtime::ui::ListViewControl& lvw, int32_t SortKey, int32_t SortOrder,
                  int32_t SortType);
float GetLVHeaderHeight(int32_t hwnd);
int32_t GetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem);
bool SetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem, int32_t dwIndex);
float GetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex);
void SetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex, float dx);
void ClearLVHeaderIcon(int32_t hWndLV, const std::string& sColumnText, int32_t iColumnIndex,
                       int32_t iColumnAlignment);
void SetLVHeaderIcon(int32_t hWndLV, const std::string& sColumnText, int32_t iColumnIndex,
                     int32_t iColumnAlignment, bool fAscending, bool fMultiColumn = false);
void SetLVCheckboxOn(int32_t hWndLV, bool fChecked);
bool IsLVItemChecked(int32_t hWndLV, int32_t iItem);
void SetLVItemCheck(int32_t hWndLV, int32_t iItem, bool fChecked);
void SetLVHotTrackingOn(int32_t hWndLV);
void SetLVFlatHeader(int32_t hWndLV, bool fOn);
void SetLVFullRowSelect(int32_t hWndLV, bool fOn);
void SetLVOption(int32_t hWndLV, int32_t iOption, int32_t iState);
bool AutoSizeLVColumnWithHeader();
void AutoSizeLVColumnWithHeader(bool value);
void AutoSizeLVColumn(int32_t hWndLV, int32_t iColumnIndex, float rPercentColumnIncrease = 0);
bool IsLVEditPending(int32_t hWndLV);
void CompletePendingLVEdit(int32_t hWndLV);
int32_t GetLVTopIndex(int32_t hwnd);
void SetLVTopIndex(int32_t hwnd, int32_t nIndex);
void SetLVGridLinesOn(int32_t hWndLV, bool fChecked);
void SetLVItemCount(int32_t hWndLV, int32_t nCount);
void DeleteAllLVItems(int32_t hWndLV);
void SetFocusLVItem(int32_t hWndLV, int32_t iIndex);
void GetLVScrollPos(int32_t hWndLV, int32_t& iTopIndex, int32_t& iTopPixel, int32_t& iLeftPixel);
void SetLVScrollPos(int32_t hWndLV, int32_t iTopIndex, int32_t iTopPixel, int32_t iLeftPixel);
int32_t GetLVItemHeight(int32_t hWndLV, int32_t iIndex);
int32_t GetLVSelectedCount(int32_t hWndLV);
// lParam: the address of the header's end-drag NMHEADER. Any failure leaves
// both texts as they were.
void GetLVHeaderEndDragInfo(int64_t lParam, std::string& sColumnFrom, std::string& sColumnTo);

// The calling thread's handle of header bitmap 101 to 104; 0 before the
// thread's first SetLVHeaderIcon, and for other ids.
int32_t HeaderBitmapHandle(int32_t resourceId);

}  // namespace MListViewUtil
}  // namespace toolbase
