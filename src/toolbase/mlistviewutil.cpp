/*
 * Sorts list views by number or date, and reads and changes their headers, columns, items and
 * scrolling through the current window-system interfaces. Sorting works on a ListViewControl,
 * while the other routines take window handles. Column numbers start at 1 and are lowered by one
 * for the control; item numbers start at 1 only in the two check-mark routines and at 0 in the
 * others. Widths and header heights are in twips, scroll distances in pixels. Each thread keeps
 * its own header bitmaps, loaded by the first SetLVHeaderIcon, and its own auto-size option.
 */
#include "toolbase/mlistviewutil.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/subclass.hpp"
#include "runtime/variant.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase::MListViewUtil {
namespace {

using namespace runtime::ui;

// Bits 8 to 11 of an item's state hold the overlay index, hence the shift by 8 and the factor 256
// below.
constexpr uint32_t kOverlayMask = 0xF00;
// Covers both check values, so that setting one of them clears the other.
constexpr uint32_t kCheckMask = 0xFFFFF000;
// The state image number sits from bit 12 upwards: image 2 is the ticked box, image 1 the empty
// one.
constexpr uint32_t kChecked = 0x2000;
constexpr uint32_t kUnchecked = 0x1000;
constexpr int64_t kEnterKeyData = 0x00510001;
// Counts a closing zero, so at most 1023 characters of a header text are used.
constexpr int32_t kHeaderTextBuffer = 1024;
// Fixed width makes text order equal number order for values from 0 up: 9 becomes
// "000000000000009.00000000" and sorts before 10, while plain "9" would sort after "10".
// Differences beyond the eighth decimal are lost.
constexpr const char* kSortPattern = "000000000000000.00000000";

// Kept per thread, so neither the option nor the bitmaps of one thread show up in another.
struct ThreadState {
  bool autoSizeWithHeader = false;
  bool bitmapsLoaded = false;
  std::array<int32_t, 4> bitmaps{};  // resources 101 to 104
};
thread_local ThreadState tState;

// Bitmap handles are per thread, as each thread loads its own copies.
int32_t NextBitmapHandle() {
  // One counter for all threads, atomic so that no two of them draw the same number. The first
  // handle given out is 0x7B001.
  static std::atomic<int32_t> last{0x7B000};
  return ++last;
}

// Only the first call on a thread draws handles; later calls keep them, so a resource has the same
// handle for the thread's whole life.
void LoadBitmaps() {
  if (tState.bitmapsLoaded) return;
  for (int32_t& handle : tState.bitmaps) handle = NextBitmapHandle();
  tState.bitmapsLoaded = true;
}

float TwipsPerPixelX() { return CurrentWindowSystem().GetScreen().TwipsPerPixelX(); }
float TwipsPerPixelY() { return CurrentWindowSystem().GetScreen().TwipsPerPixelY(); }

std::string CutAtNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::string SortText(double value) { return runtime::Format(runtime::Variant(value), kSortPattern); }

// A cell's value as a number: its own text read as a number, an empty text
// as 0, so that negative numbers keep their value.
double CellValue(const std::string& text, bool isDate) {
  if (isDate) {
    const runtime::Variant cell(text);
    // Text that is no date counts as 0 and does not raise an error, so such rows sort together
    // with the empty ones.
    return runtime::IsDate(cell) ? runtime::CDate(cell).Serial() : 0.0;
  }
  return MUtility::StrToDbl(text);
}

// Puts the control back after a failed sort: no helper column, no helper
// sub items, the former SortKey, not sorted, visible.
void Restore(ListViewControl& lV, int32_t helperColumns, int32_t helperSub, int16_t sortKey) {
  // Each step is tried by itself, so that one failing step does not keep the later ones from
  // running. Only ComError is swallowed.
  const auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const runtime::ComError&) {
    }
  };
  // Zero means that there is no helper sub item to remove: either none was added or all are gone
  // already.
  if (helperSub > 0) {
    for (int32_t i = 1; i <= lV.ListItemsCount(); ++i) {
      attempt([&] {
        // A sort that failed halfway leaves some rows without the helper text; those are passed
        // over.
        if (lV.SubItemsCount(i) >= helperSub) lV.SubItemsRemove(i, helperSub);
      });
    }
  }
  // An index, not a count: the position of the helper column, or 0 when there is none.
  if (helperColumns > 0) attempt([&] { lV.ColumnHeadersRemove(helperColumns); });
  attempt([&] { lV.Sorted(false); });
  attempt([&] { lV.SortKey(sortKey); });
  attempt([&] { lV.Visible(true); });
}

}  // namespace

// The control sorts only by text, so each value is written as fixed-width text into a helper
// column at the end, the control sorts on that, and the helper is removed again. ColumnIndex
// starts at 1, where 1 is the item's own text and 2 its first sub item. With three columns the
// helper is column 4 and its texts are sub item 3 (d). A ComError inside the try block is shown to
// the user and not passed on.
void ListViewSortOnNonStringField(ListViewControl& lV, int16_t ColumnIndex, int32_t SortOrder,
                                  bool IsDateValue, bool KeepVisibleWhileSorting) {
  // Read before anything is changed, so that both the normal end and Restore can put it back.
  const int16_t savedKey = lV.SortKey();
  int32_t helperColumn = 0;  // 1-based ColumnHeaders index once added
  int32_t d = 0;
  try {
    if (!KeepVisibleWhileSorting) lV.Visible(false);
    lV.Sorted(false);
    lV.ColumnHeadersAdd("dummy column", 1000);
    helperColumn = lV.ColumnHeadersCount();
    d = helperColumn - 1;
    // Cells that lack sub items up to the helper's place get empty ones, so
    // that the helper texts land in sub item d.
    double m = 0;
    for (int32_t i = 1; i <= lV.ListItemsCount(); ++i) {
      const std::string text = ColumnIndex <= 1 ? lV.ItemText(i)
                               : lV.SubItemsCount(i) >= ColumnIndex - 1
                                   ? lV.SubItemText(i, ColumnIndex - 1)
                                   : std::string();
      const double value = CellValue(text, IsDateValue);
      // Starting from 0, m ends as the lowest negative value, or stays 0 when there is none.
      m = std::min(m, value);
      while (lV.SubItemsCount(i) < d - 1) lV.SubItemsAdd(i, "");
      // Follows the filling above, which brings a shorter row to d - 1 sub items, so this one
      // becomes number d.
      lV.SubItemsAdd(i, SortText(value));
    }
    // A minus sign would break the text order, so all values are raised by the size of the lowest:
    // with m = -5, the values -5, 0 and 3 become 0, 5 and 8. Their order is unchanged.
    if (m < 0) {
      for (int32_t i = 1; i <= lV.ListItemsCount(); ++i) {
        lV.SubItemText(i, d, SortText(MUtility::StrToDbl(lV.SubItemText(i, d)) - m));
      }
    }
    // Sort keys count from 0, the item's own text, so d names the helper column.
    lV.SortKey(static_cast<int16_t>(d));
    lV.SortOrder(SortOrder);
    lV.Sorted(true);
    lV.ColumnHeadersRemove(d + 1);
    // Cleared as soon as the column is gone; otherwise a failure further down would make Restore
    // try to remove it again.
    helperColumn = 0;
    for (int32_t i = 1; i <= lV.ListItemsCount(); ++i) lV.SubItemsRemove(i, d);
    d = 0;
    // Sorting is switched off before the old key returns, so that the rows are not arranged by
    // that key again.
    lV.Sorted(false);
    lV.SortKey(savedKey);
    lV.Visible(true);
  } catch (const runtime::ComError& e) {
    // The control is put back before the box appears, so the user sees the list behind it.
    Restore(lV, helperColumn, d, savedKey);
    noticedesk::GMsgHandler.ShowMsgBox("Error " + std::to_string(e.Number()) + ": " +
                                           e.Description() + "\r\n",
                                       0, "ListViewSortOnNonStringField", "", 0);
  }
}

// SortKey counts from 0 here, but ListViewSortOnNonStringField counts columns from 1, hence the
// added one. A SortType other than the three listed does nothing.
void SortListView(ListViewControl& lvw, int32_t SortKey, int32_t SortOrder, int32_t SortType) {
  switch (SortType) {
    case eNumber:
    case eDate:
      ListViewSortOnNonStringField(lvw, static_cast<int16_t>(SortKey + 1), SortOrder,
                                   SortType == eDate, false);
      break;
    case eString:
      lvw.SortKey(static_cast<int16_t>(SortKey));
      lvw.SortOrder(SortOrder);
      lvw.Sorted(true);
      // Switching off at once keeps the new order but stops further sorting. The sort key stays as
      // set, unlike after a number or date sort, which restores the former one.
      lvw.Sorted(false);
      break;
    default:
      break;
  }
}

// In twips: 24 pixels at 15 twips a pixel give 360. The answer is 0 when there is no header or its
// rectangle cannot be read.
float GetLVHeaderHeight(int32_t hwnd) {
  const WindowHandle header = CurrentListViews().GetHeader(hwnd);
  if (header == 0) return 0;
  const auto rect = CurrentWindowFrames().GetWindowRect(header);
  if (!rect) return 0;
  return static_cast<float>(rect->bottom - rect->top) * TwipsPerPixelY();
}

int32_t GetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem) {
  const auto state = CurrentListViews().GetItemState(hWndLV, iItem, kOverlayMask);
  // A state of 0x300 gives 3. An unreadable state gives 0, the same as an item without an overlay.
  return state ? static_cast<int32_t>((*state & kOverlayMask) >> 8) : 0;
}

// The mask leaves room for 0 to 15; an index above that has bits outside it. Other state bits are
// not part of the change.
bool SetLVItemOverlayIndex(int32_t hWndLV, int32_t iItem, int32_t dwIndex) {
  return CurrentListViews().SetItemState(hWndLV, iItem, static_cast<uint32_t>(dwIndex) * 256,
                                         kOverlayMask);
}

float GetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex) {
  return static_cast<float>(CurrentListViews().GetColumnWidth(hWndLV, iColumnIndex - 1)) *
         TwipsPerPixelX();
}

void SetLVColumnWidth(int32_t hWndLV, int32_t iColumnIndex, float dx) {
  // Rounds to the nearest whole pixel: 1000 twips at 15 a pixel are 66.67, so 67.
  CurrentListViews().SetColumnWidth(hWndLV, iColumnIndex - 1,
                                    static_cast<int32_t>(std::nearbyint(dx / TwipsPerPixelX())));
}

void ClearLVHeaderIcon(int32_t hWndLV, const std::string& /*sColumnText*/, int32_t iColumnIndex,
                       int32_t iColumnAlignment) {
  // Column numbers start at 1, so 0 means no column; it would become -1 below.
  if (iColumnIndex == 0) return;
  auto& views = CurrentListViews();
  HeaderItem item;
  item.Format = iColumnAlignment + HDF_STRING;
  item.Bitmap = 0;
  // Only format and bitmap are marked as valid, so the header keeps its text.
  views.SetHeaderItem(views.GetHeader(hWndLV), iColumnIndex - 1, HDI_FORMAT | HDI_BITMAP, item);
}

void SetLVHeaderIcon(int32_t hWndLV, const std::string& /*sColumnText*/, int32_t iColumnIndex,
                     int32_t iColumnAlignment, bool fAscending, bool fMultiColumn) {
  // Has to come before HeaderBitmapHandle, which answers 0 until this thread's bitmaps are loaded.
  LoadBitmaps();
  if (iColumnIndex == 0) return;
  // The even numbers are for ascending order, the odd ones for descending; 103 and 104 are used
  // when several columns are sorted.
  const int32_t resource = fAscending ? (fMultiColumn ? 104 : 102) : (fMultiColumn ? 103 : 101);
  auto& views = CurrentListViews();
  HeaderItem item;
  item.Format = iColumnAlignment + (HDF_STRING | HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
  item.Bitmap = HeaderBitmapHandle(resource);
  views.SetHeaderItem(views.GetHeader(hWndLV), iColumnIndex - 1, HDI_FORMAT | HDI_BITMAP, item);
}

void SetLVCheckboxOn(int32_t hWndLV, bool fChecked) {
  // The first value is the mask of bits to change, the second their new state, so other extended
  // styles stay as they are.
  CurrentListViews().SetExtendedStyle(hWndLV, LVS_EX_CHECKBOXES, fChecked ? uint32_t{LVS_EX_CHECKBOXES} : 0u);
}

bool IsLVItemChecked(int32_t hWndLV, int32_t iItem) {
  const auto state = CurrentListViews().GetItemState(hWndLV, iItem - 1, kCheckMask);
  // An item whose state cannot be read counts as not checked.
  return state && (*state & kChecked) != 0;
}

void SetLVItemCheck(int32_t hWndLV, int32_t iItem, bool fChecked) {
  CurrentListViews().SetItemState(hWndLV, iItem - 1, fChecked ? kChecked : kUnchecked, kCheckMask);
}

void SetLVHotTrackingOn(int32_t hWndLV) {
  auto& windows = CurrentWindowHandles();
  const WindowHandle header = CurrentListViews().GetHeader(hWndLV);
  if (header == 0) return;
  windows.SetStyle(header, windows.GetStyle(header) ^ HDS_HOTTRACK);
}

void SetLVFlatHeader(int32_t hWndLV, bool fOn) {
  auto& windows = CurrentWindowHandles();
  const WindowHandle header = CurrentListViews().GetHeader(hWndLV);
  if (header != 0) {
    const uint32_t style = windows.GetStyle(header);
    // Without the button style the header is drawn flat; the rest of its style is kept.
    windows.SetStyle(header, fOn ? style & ~uint32_t{HDS_BUTTONS} : style | HDS_BUTTONS);
  }
  // Makes the list view work out its frame again, while its size, position and place in the window
  // order stay. It is sent even when there is no header.
  windows.SetWindowPos(hWndLV, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void SetLVFullRowSelect(int32_t hWndLV, bool fOn) {
  // CLng(True) is -1: every bit of the option's mask.
  SetLVOption(hWndLV, LVS_EX_FULLROWSELECT, fOn ? -1 : 0);
}

// iOption is the mask and iState the new bits, so only bits of iOption change: -1 switches all of
// them on, 0 switches them off.
void SetLVOption(int32_t hWndLV, int32_t iOption, int32_t iState) {
  CurrentListViews().SetExtendedStyle(hWndLV, static_cast<uint32_t>(iOption),
                                      static_cast<uint32_t>(iState));
}

bool AutoSizeLVColumnWithHeader() { return tState.autoSizeWithHeader; }

void AutoSizeLVColumnWithHeader(bool value) { tState.autoSizeWithHeader = value; }

// The column is first fitted, and the increase is taken from the fitted width: 1500 twips with 10
// percent become 1650. An increase of 0 or less leaves the fitted width.
void AutoSizeLVColumn(int32_t hWndLV, int32_t iColumnIndex, float rPercentColumnIncrease) {
  if (iColumnIndex == 0) return;
  CurrentListViews().SetColumnWidth(
      hWndLV, iColumnIndex - 1,
      tState.autoSizeWithHeader ? LVSCW_AUTOSIZE_USEHEADER : LVSCW_AUTOSIZE);
  if (rPercentColumnIncrease > 0) {
    SetLVColumnWidth(hWndLV, iColumnIndex,
                     (1 + rPercentColumnIncrease / 100) * GetLVColumnWidth(hWndLV, iColumnIndex));
  }
}

bool IsLVEditPending(int32_t hWndLV) { return CurrentListViews().GetEditControl(hWndLV) != 0; }

// Ends a label edit the way a user would, with the Enter key (code 13) pressed and released in the
// edit control. Without a running edit nothing is sent.
void CompletePendingLVEdit(int32_t hWndLV) {
  const WindowHandle edit = CurrentListViews().GetEditControl(hWndLV);
  if (edit == 0) return;
  DeliverMessage(edit, WM_KEYDOWN, 13, kEnterKeyData);
  DeliverMessage(edit, WM_KEYUP, 13, kEnterKeyData);
}

int32_t GetLVTopIndex(int32_t hwnd) { return CurrentListViews().GetTopIndex(hwnd); }

void SetLVTopIndex(int32_t hwnd, int32_t nIndex) {
  auto& views = CurrentListViews();
  const int32_t top = views.GetTopIndex(hwnd);
  if (nIndex == top) return;
  // An unreadable rectangle counts as height 0, so the list then does not move.
  const auto bounds = views.GetItemRect(hwnd, top, LVIR_BOUNDS).value_or(Rect{});
  // Scrolling takes a distance, not a position: from top row 10 to row 4 at 17 pixels a row is
  // -102. The product is formed in 64 bits, since it can exceed 32, and is clamped afterwards.
  const int64_t dy = int64_t{bounds.bottom - bounds.top} * (int64_t{nIndex} - top);
  views.Scroll(hwnd, 0, static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
}

void SetLVGridLinesOn(int32_t hWndLV, bool fChecked) {
  CurrentListViews().SetExtendedStyle(hWndLV, LVS_EX_GRIDLINES, fChecked ? uint32_t{LVS_EX_GRIDLINES} : 0u);
}

void SetLVItemCount(int32_t hWndLV, int32_t nCount) {
  CurrentListViews().SetItemCount(hWndLV, nCount);
}

void DeleteAllLVItems(int32_t hWndLV) { CurrentListViews().DeleteAllItems(hWndLV); }

void SetFocusLVItem(int32_t hWndLV, int32_t iIndex) {
  // Only the focus bit is in the mask, so the selection does not change.
  CurrentListViews().SetItemState(hWndLV, iIndex, LVIS_FOCUSED, LVIS_FOCUSED);
}

void GetLVScrollPos(int32_t hWndLV, int32_t& iTopIndex, int32_t& iTopPixel, int32_t& iLeftPixel) {
  const auto& frames = CurrentWindowFrames();
  SCROLLINFO horizontal{.fMask = SIF_POS};
  iLeftPixel = frames.GetScrollInfo(hWndLV, SB_HORZ, horizontal) ? horizontal.nPos : 0;
  SCROLLINFO vertical{.fMask = SIF_POS};
  iTopIndex = frames.GetScrollInfo(hWndLV, SB_VERT, vertical) ? vertical.nPos : 0;
  // The distance of the top row from the list's start, taking all rows as equally high: row 10 at
  // 17 pixels gives 170. It is 0 when the row's height cannot be read.
  iTopPixel = GetLVItemHeight(hWndLV, iTopIndex) * iTopIndex;
}

// Takes the values that GetLVScrollPos gives. Scroll moves by a distance, so these offsets,
// counted from the start, fit a list that stands at its start.
void SetLVScrollPos(int32_t hWndLV, int32_t iTopIndex, int32_t iTopPixel, int32_t iLeftPixel) {
  SetFocusLVItem(hWndLV, iTopIndex);
  auto& views = CurrentListViews();
  views.Scroll(hWndLV, iLeftPixel, iTopPixel);
  // Comes after the scroll, to bring the row fully into view if the distance did not.
  views.EnsureVisible(hWndLV, iTopIndex, false);
}

int32_t GetLVItemHeight(int32_t hWndLV, int32_t iIndex) {
  const auto rect = CurrentListViews().GetItemRect(hWndLV, iIndex, LVIR_BOUNDS);
  return rect ? rect->bottom - rect->top : 0;
}

int32_t GetLVSelectedCount(int32_t hWndLV) { return CurrentListViews().GetSelectedCount(hWndLV); }

// Finds the dragged column from the notification and the drop place from the mouse position. Both
// texts stay as they were when the record, the header or its first item cannot be read.
void GetLVHeaderEndDragInfo(int64_t lParam, std::string& sColumnFrom, std::string& sColumnTo) {
  const NMHEADER* notification = RecordAt<NMHEADER>(lParam);
  if (notification == nullptr) return;
  const WindowHandle header = notification->hdr.hwndFrom;
  // Only the low 16 bits count, read as a signed number, so 0xFFFF becomes -1.
  const int32_t dragged = static_cast<int16_t>(notification->iItem & 0xFFFF);
  const auto& views = CurrentListViews();
  const auto cursor = CurrentWindowSystem().Keys().CursorPos();
  const auto point = CurrentWindowFrames().ScreenToClient(header, {cursor[0], cursor[1]});
  const auto first = views.GetHeaderItemRect(header, 0);
  if (!point || !first) return;  // a header that is gone: the texts stay
  // Takes the mouse's horizontal place but the middle of the header's height, so a mouse slightly
  // above or below the header still finds its column.
  const Point probe{point->x, (first->top + first->bottom) / 2};
  uint32_t flags = 0;
  const int32_t hit = views.HeaderHitTest(header, probe, flags);
  int32_t target = 0;
  if (hit >= 0) {
    const auto rect = views.GetHeaderItemRect(header, hit).value_or(Rect{});
    // The right half of a column means the place after it: for a column from 100 to 200, 160 gives
    // the next index and 140 the column itself.
    target = probe.x > (rect.left + rect.right) / 2 ? hit + 1 : hit;
  } else if (flags & HHT_NOWHERE) {
    // Beyond the last column the target is one past the last index. Other misses keep target 0.
    target = views.HeaderItemCount(header);
  }
  const auto text = [&](int32_t index) {
    const auto item = views.GetHeaderItem(header, index);
    // An index for which the header has no item gives an empty text.
    return item ? CutAtNul(item->Text.substr(0, kHeaderTextBuffer - 1)) : std::string();
  };
  // Both texts are fetched before either result is written, so the two change together.
  const std::string from = text(dragged);
  const std::string to = text(target);
  sColumnFrom = from;
  sColumnTo = to;
}

int32_t HeaderBitmapHandle(int32_t resourceId) {
  // The range check also guards the array access below: resource 103 is element 2.
  if (!tState.bitmapsLoaded || resourceId < 101 || resourceId > 104) return 0;
  return tState.bitmaps[static_cast<size_t>(resourceId - 101)];
}

}  // namespace toolbase::MListViewUtil
