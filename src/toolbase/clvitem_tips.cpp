/*
 * Finds the cell or heading under the mouse and gives the tooltip its whole text when the column
 * is too narrow for it. The cells' object attaches to the list view and makes a second object for
 * the header; both get the mouse in screen coordinates, turn it into client coordinates and
 * hit-test it. Each remembers what it last showed and sets the tooltip only when that changes.
 * Attach fills in the window handles that the rest relies on, and the destructors call Detach.
 */
#include "toolbase/clvitem_tips.hpp"

#include <climits>
#include <cmath>

#include "runtime/list_view.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

constexpr int32_t kCellTextBuffer = 1000;
constexpr int32_t kHeadingTextBuffer = 1024;

// A list view answers -1 to a hit test far outside; any other window 0.
bool IsListView(int32_t hwnd) {
  int32_t subItem = 0;
  return CurrentListViews().SubItemHitTest(hwnd, {INT32_MIN, INT32_MIN}, subItem) != 0;
}

// Keeps only what stands before the first NUL, so that the comparisons and width measurements see
// the text as it is displayed. A text without one comes back whole.
std::string CutAtNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace

CLVItemHeaderTips::~CLVItemHeaderTips() { Detach(listView_); }

void CLVItemHeaderTips::Attach(int32_t hWndA) {
  if (!IsListView(hWndA)) return;
  listView_ = hWndA;
  header_ = CurrentWindowFrames().FirstChild(hWndA);
  // Without a child window there is no header to follow; header_ stays 0, which Detach reads as
  // nothing attached.
  if (header_ == 0) return;
  AttachMessage(this, header_, WM_NCHITTEST);
  MakeToolTip();
}

void CLVItemHeaderTips::Detach(int32_t /*hWndA*/) {
  // Detach goes by header_ and not by its argument, so a second call, such as the destructor's,
  // does nothing.
  if (header_ != 0) DetachMessage(this, header_, WM_NCHITTEST);
  header_ = 0;
}

void CLVItemHeaderTips::MouseAt(int32_t x, int32_t y) {
  if (!tooltip_) return;
  const auto point = CurrentWindowFrames().ScreenToClient(header_, {x, y});
  if (!point) return;
  const auto& views = CurrentListViews();
  uint32_t flags = 0;
  const int32_t k = views.HeaderHitTest(header_, *point, flags);
  if (k < 0) return;
  const int32_t width = k != 0 ? views.GetColumnWidth(listView_, k) : 0;
  const auto heading = views.GetHeaderItem(header_, k);
  const std::string text =
      heading ? CutAtNul(heading->Text.substr(0, kHeadingTextBuffer - 1)) : std::string();
  const bool bitmap = heading && (heading->Format & HDF_BITMAP) != 0;
  if (text == lastText_ && width == lastWidth_ && bitmap == lastBitmap_) return;
  // The heading needs its text width plus 12, and 24 more beside a bitmap. A text 80 wide needs
  // 92, or 116 with a bitmap, so a column of 100 cuts it only in the second case.
  const bool cut = views.GetColumnWidth(listView_, k) <
                   views.GetStringWidth(listView_, text) + (bitmap ? 24 : 0) + 12;
  tooltip_->SetText(header_, cut ? text : std::string());
  lastText_ = text;
  lastBitmap_ = bitmap;
  lastWidth_ = width;
}

CLVItemTips::~CLVItemTips() { Detach(listView_); }

void CLVItemTips::Attach(int32_t hWndA) {
  if (!IsListView(hWndA)) return;
  // No cell has index -1, so the first cell hit after attaching sets its tip even if its text
  // equals the last one.
  lastItem_ = -1;
  lastSubItem_ = -1;
  listView_ = hWndA;
  if (hWndA == 0) return;
  AttachMessage(this, hWndA, WM_NCHITTEST);
  AttachMessage(this, hWndA, WM_NOTIFY);
  headerTips_ = std::make_unique<CLVItemHeaderTips>();
  headerTips_->Attach(hWndA);
  MakeToolTip();
}

void CLVItemTips::Detach(int32_t /*hWndA*/) {
  lastItem_ = -1;
  lastSubItem_ = -1;
  if (listView_ == 0) return;
  DetachMessage(this, listView_, WM_NCHITTEST);
  DetachMessage(this, listView_, WM_NOTIFY);
  // The header's object is detached but kept, so HeaderToolTipHwnd can still ask it afterwards.
  if (headerTips_) headerTips_->Detach(listView_);
  listView_ = 0;
}

void CLVItemTips::OtherMessage(uint32_t iMsg, int64_t lParam) {
  if (iMsg != WM_NOTIFY) return;
  const NMHDR* notification = RecordAt<NMHDR>(lParam);
  if (!notification || notification->code != NM_RCLICK) return;
  // The notification record carries no mouse position, so the cursor is read and converted for the
  // window that sent it.
  const auto cursor = CurrentWindowSystem().Keys().CursorPos();
  const auto point = CurrentWindowFrames().ScreenToClient(notification->hwndFrom, {cursor[0], cursor[1]});
  uint32_t flags = 0;
  const int32_t k = point ? CurrentListViews().HeaderHitTest(notification->hwndFrom, *point, flags) : -1;
  // The hit test counts headings from 0 and the event from 1: the first heading is reported as 1.
  if (k >= 0 && OnRMouseClicked) OnRMouseClicked(k + 1);
}

// Forgets the remembered cell along with the text, so that coming back to the same cell sets its
// tip again.
void CLVItemTips::ClearTip() {
  lastItem_ = -1;
  lastSubItem_ = -1;
  lastText_.clear();
  lastDescription_.clear();
  if (tooltip_) tooltip_->SetText(listView_, "");
}

void CLVItemTips::UpdateCellTip(int32_t x, int32_t y) {
  const auto point = CurrentWindowFrames().ScreenToClient(listView_, {x, y});
  const auto& views = CurrentListViews();
  int32_t subItem = 0;
  // A position that cannot be converted counts as a miss and clears the tip.
  const int32_t item = point ? views.SubItemHitTest(listView_, *point, subItem) : -1;
  if (item < 0) {
    ClearTip();
    return;
  }
  const std::string text =
      CutAtNul(views.GetItemText(listView_, item, subItem, kCellTextBuffer).value_or(""));
  std::string description;
  // Asked for before the comparison below, so a description that changes while the mouse stays on
  // the cell still reaches the tip.
  if (subItem == 0 && OnGetItemDescription) OnGetItemDescription(item, description);
  if (text == lastText_ && description == lastDescription_ && item == lastItem_ &&
      subItem == lastSubItem_) {
    return;
  }
  lastText_ = text;
  lastDescription_ = description;
  lastItem_ = item;
  lastSubItem_ = subItem;
  // The cell's text is used only when cut. With a description as well, both show on separate
  // lines; with neither, the tip becomes empty.
  std::string tip = IsCut(item, subItem, text) ? text : std::string();
  if (!description.empty()) tip = tip.empty() ? description : tip + "\r\n" + description;
  tooltip_->SetText(listView_, tip);
}

// Takes the automatic widening back out: a column of 125 at 25 percent gives 125 / 1.25 = 100. At
// 0 percent the width is unchanged.
int32_t CLVItemTips::ColumnWidthBeforeWidening(int32_t column) const {
  const auto width = static_cast<float>(CurrentListViews().GetColumnWidth(listView_, column));
  return static_cast<int32_t>(std::nearbyint(width / (1 + percent_ / 100)));
}

bool CLVItemTips::IsCut(int32_t item, int32_t subItem, const std::string& text) const {
  const auto& views = CurrentListViews();
  const int32_t w = views.GetStringWidth(listView_, text);
  Rect r = views.GetSubItemRect(listView_, item, subItem, LVIR_LABEL).value_or(Rect{});
  const Rect c = CurrentWindowFrames().GetClientRect(listView_).value_or(Rect{});
  if (subItem != 0) {
    // The 2 pixels taken off above and below let a row stick out of the client area that far
    // before it counts as cut. In width, a text of 90 needs 102, so a column of 120 widened by 25
    // percent, counted as 96, cuts it.
    r = {r.left + 6, r.top + 2, r.right - 6, r.bottom - 2};
    return ColumnWidthBeforeWidening(subItem) < w + 12 || r.bottom > c.bottom || r.top < c.top;
  }
  // Outside the report view the first cell never counts as cut, so only a description can give it
  // a tip.
  if ((CurrentWindowHandles().GetStyle(listView_) & LVS_TYPEMASK) != LVS_REPORT) return false;
  // Taken before the rectangle shrinks, because the space left of the label also uses up column
  // width: a label starting at 20 with a text of 90 needs 114.
  const int32_t labelLeft = r.left;
  r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  return ColumnWidthBeforeWidening(0) < w + labelLeft + 4 || r.bottom > c.bottom || r.top < c.top;
}

}  // namespace toolbase
