/*
 * Simulates list view controls in memory, with rows, columns, item states, scroll offsets and
 * label edits held per window handle in views_. Calls look their view up by list or header handle
 * and answer a neutral or failure value when there is none. Rectangles and hit tests are computed
 * from column widths, the scroll offset, the top row and fixed heights, so they agree with each
 * other without stored geometry. Changes to the row count or scroll position are passed on to the
 * window frames by SyncScrollBars. Code reaches the thread's instance through CurrentListViews,
 * and SetListViews replaces it.
 */
#include "runtime/list_view.hpp"

#include <algorithm>

#include "runtime/subclass.hpp"

namespace runtime::ui {
namespace {

// One instance per thread, empty until CurrentListViews first needs it.
thread_local std::unique_ptr<ListViews> tCurrent;

}  // namespace

// The label edit windows: Enter ends the edit.
class InMemoryListViews::EditWindow : public ISubclass {
public:
  explicit EditWindow(InMemoryListViews& owner) : owner_(owner) {}
  int32_t MsgResponse() const override { return emrConsume; }
  // Ignores the value, so the response stays emrConsume.
  void MsgResponse(int32_t) override {}
  // Records keys sent to an open label edit: WM_KEYDOWN with wParam 65 and lParam 0 becomes "down
  // 65 0". BeginLabelEdit attaches only the key down and key up messages, so what is not a key
  // down is logged as "up". A window that is no view's current edit goes on to the old procedure.
  int64_t WindowProc(WindowHandle hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override {
    for (auto& [handle, view] : owner_.views_) {
      if (view.Edit != hwnd) continue;
      view.EditKeys.push_back((iMsg == WM_KEYDOWN ? "down " : "up ") + std::to_string(wParam) +
                              " " + std::to_string(lParam));
      // Ending on the release, not the press, lets both halves of Enter be recorded. EndEdit
      // changes the view but not the map, so the loop's references hold.
      if (iMsg == WM_KEYUP && wParam == 13) owner_.EndEdit(view);
      return 0;
    }
    return CallOldWindowProc(hwnd, iMsg, wParam, lParam);
  }

private:
  // The owner holds this object in editWindow_, so the reference needs no lifetime of its own.
  InMemoryListViews& owner_;
};

// Edits still open are detached here, while editWindow_ is alive: they were attached with its raw
// pointer.
InMemoryListViews::~InMemoryListViews() {
  for (auto& [handle, view] : views_) EndEdit(view);
}

// Makes the list window and its header, places both and registers the view. The address of frames
// is kept and used by later calls, so it must outlive the use of this view; windows is used only
// here.
WindowHandle InMemoryListViews::CreateListView(InMemoryWindowHandles& windows,
                                               InMemoryWindowFrames& frames, Rect screenRect,
                                               uint32_t style) {
  // One edit window object serves all views. It is made before the first view exists, so
  // BeginLabelEdit, which needs a view, can count on it.
  if (!editWindow_) editWindow_ = std::make_shared<EditWindow>(*this);
  const WindowHandle listView = windows.CreateWindow(uint32_t{WS_CHILD} | style);
  const WindowHandle header = windows.CreateWindow(uint32_t{WS_CHILD} | HDS_BUTTONS, listView);
  frames.Place(listView, screenRect);
  // The header covers the top strip of the list's own rectangle, which is why row positions start
  // at kListHeaderHeight.
  frames.Place(header, {screenRect.left, screenRect.top, screenRect.right,
                        screenRect.top + kListHeaderHeight});
  frames.SetFirstChild(listView, header);
  View& view = views_[listView];
  view.Header = header;
  view.Frames = &frames;
  // Must follow the assignment of Frames, without which this call does nothing.
  SyncScrollBars(listView, view);
  return listView;
}

void InMemoryListViews::AddColumn(WindowHandle listView, std::string heading, int32_t width) {
  View* view = Find(listView);
  if (!view) return;
  view->Columns.push_back({HeaderItem{std::move(heading)}, width});
}

// Takes away the column only; the rows keep their texts. After removing column 1 of three, the old
// column 2 shows each row's text 1 until RemoveSubItem has been called for the rows.
bool InMemoryListViews::RemoveColumn(WindowHandle listView, int32_t column) {
  View* view = Find(listView);
  if (!view || column < 0 || column >= static_cast<int32_t>(view->Columns.size())) return false;
  view->Columns.erase(view->Columns.begin() + column);
  return true;
}

// Later texts move one place to the left. Sub-item 0 is refused because it is the item's own
// label.
bool InMemoryListViews::RemoveSubItem(WindowHandle listView, int32_t item, int32_t subItem) {
  View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size()) || subItem < 1) {
    return false;
  }
  auto& texts = view->Items[static_cast<size_t>(item)].Texts;
  if (static_cast<size_t>(subItem) >= texts.size()) return false;
  texts.erase(texts.begin() + subItem);
  return true;
}

// Counts the texts the row holds, which can be fewer or more than the columns.
int32_t InMemoryListViews::TextCount(WindowHandle listView, int32_t item) const {
  const View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size())) return 0;
  return static_cast<int32_t>(view->Items[static_cast<size_t>(item)].Texts.size());
}

int32_t InMemoryListViews::ColumnCount(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? static_cast<int32_t>(view->Columns.size()) : 0;
}

// The label becomes text 0 and the sub-items follow from 1. Answers the new row's 0-based index,
// or -1 for an unknown view.
int32_t InMemoryListViews::AddItem(WindowHandle listView, std::string text,
                                   std::vector<std::string> subItems) {
  View* view = Find(listView);
  if (!view) return -1;
  Item item;
  item.Texts.push_back(std::move(text));
  for (std::string& sub : subItems) item.Texts.push_back(std::move(sub));
  view->Items.push_back(std::move(item));
  SyncScrollBars(listView, *view);
  return static_cast<int32_t>(view->Items.size()) - 1;
}

int32_t InMemoryListViews::ItemCount(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? static_cast<int32_t>(view->Items.size()) : 0;
}

bool InMemoryListViews::SetItemText(WindowHandle listView, int32_t item, int32_t subItem,
                                    std::string text) {
  View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size()) || subItem < 0) {
    return false;
  }
  auto& texts = view->Items[static_cast<size_t>(item)].Texts;
  // Fills the gap with empty texts: setting sub-item 3 on a row that has only its label makes four
  // texts, with 1 and 2 empty. The number of columns sets no limit here.
  if (texts.size() <= static_cast<size_t>(subItem)) texts.resize(static_cast<size_t>(subItem) + 1);
  texts[static_cast<size_t>(subItem)] = std::move(text);
  return true;
}

// order[n] is the old index of the row that goes to place n: {2, 0, 1} puts the third row first.
// It must name each row once; only its length is compared. States move along with their rows.
bool InMemoryListViews::Reorder(WindowHandle listView, const std::vector<int32_t>& order) {
  View* view = Find(listView);
  if (!view || order.size() != view->Items.size()) return false;
  std::vector<Item> items;
  // Rows are copied, so when at() throws for a bad index the view still has its old rows. A
  // negative index turns into a huge size_t and throws as well.
  for (int32_t old : order) items.push_back(view->Items.at(static_cast<size_t>(old)));
  view->Items = std::move(items);
  return true;
}

// Answers the number stored by SetItemCount, which is independent of the rows held.
int32_t InMemoryListViews::DeclaredCount(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? view->Declared : 0;
}

WindowHandle InMemoryListViews::BeginLabelEdit(WindowHandle listView, int32_t item) {
  View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size())) return 0;
  // A view has at most one edit; an earlier one is detached before its handle is overwritten.
  EndEdit(*view);
  // The counter is shared by all views, so WindowProc can tell from the handle alone whose edit it
  // is.
  view->Edit = ++lastEdit_;
  AttachMessage(editWindow_.get(), view->Edit, WM_KEYDOWN);
  AttachMessage(editWindow_.get(), view->Edit, WM_KEYUP);
  return view->Edit;
}

// Does nothing when no edit is open, so callers need not check first.
void InMemoryListViews::EndEdit(View& view) {
  if (view.Edit == 0) return;
  DetachMessage(editWindow_.get(), view.Edit, WM_KEYDOWN);
  DetachMessage(editWindow_.get(), view.Edit, WM_KEYUP);
  // Cleared last, since both detach calls need the handle.
  view.Edit = 0;
}

// Keys add up over all edits of the view, as ending an edit does not clear them. An unknown view
// gets a static empty list, so the returned reference is always bound to a living object.
const std::vector<std::string>& InMemoryListViews::EditKeys(WindowHandle listView) const {
  static const std::vector<std::string> none;
  const View* view = Find(listView);
  return view ? view->EditKeys : none;
}

WindowHandle InMemoryListViews::GetHeader(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? view->Header : 0;
}

int32_t InMemoryListViews::GetColumnWidth(WindowHandle listView, int32_t column) const {
  const View* view = Find(listView);
  if (!view || column < 0 || column >= static_cast<int32_t>(view->Columns.size())) return 0;
  return view->Columns[static_cast<size_t>(column)].Width;
}

// Takes a width in pixels or one of the two autosize codes. With texts of 2 and 4 bytes in the
// column, autosizing gives 4 * kListCharWidth + kListAutoSizePadding; the header variant lets a
// longer heading win.
bool InMemoryListViews::SetColumnWidth(WindowHandle listView, int32_t column, int32_t width) {
  View* view = Find(listView);
  if (!view || column < 0 || column >= static_cast<int32_t>(view->Columns.size())) return false;
  Column& target = view->Columns[static_cast<size_t>(column)];
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    int32_t widest = 0;
    for (const Item& item : view->Items) {
      // A row may hold fewer texts than there are columns.
      if (static_cast<size_t>(column) < item.Texts.size()) {
        widest = std::max(widest, GetStringWidth(listView, item.Texts[static_cast<size_t>(column)]));
      }
    }
    if (width == LVSCW_AUTOSIZE_USEHEADER) {
      widest = std::max(widest, GetStringWidth(listView, target.Heading.Text));
    }
    width = widest + kListAutoSizePadding;
  }
  // The autosize codes have been replaced by a real width at this point, so only a plain negative
  // width is raised to 0.
  target.Width = std::max(width, 0);
  return true;
}

// A missing row answers nullopt, while a missing text or a buffer without room answers an empty
// string. One place of bufferSize is kept for the terminator: size 4 turns "hello" into "hel".
std::optional<std::string> InMemoryListViews::GetItemText(WindowHandle listView, int32_t item,
                                                          int32_t subItem,
                                                          int32_t bufferSize) const {
  const View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size()) || subItem < 0) {
    return std::nullopt;
  }
  const auto& texts = view->Items[static_cast<size_t>(item)].Texts;
  if (bufferSize <= 1 || static_cast<size_t>(subItem) >= texts.size()) return std::string();
  return texts[static_cast<size_t>(subItem)].substr(0, static_cast<size_t>(bufferSize - 1));
}

std::optional<uint32_t> InMemoryListViews::GetItemState(WindowHandle listView, int32_t item,
                                                        uint32_t mask) const {
  const View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size())) return std::nullopt;
  return view->Items[static_cast<size_t>(item)].State & mask;
}

// Changes only the bits in mask: held 0110 with state 0001 and mask 0011 becomes 0101. Item -1
// means all rows and succeeds even on an empty list.
bool InMemoryListViews::SetItemState(WindowHandle listView, int32_t item, uint32_t state,
                                     uint32_t mask) {
  View* view = Find(listView);
  if (!view) return false;
  if (item == -1) {
    for (Item& each : view->Items) each.State = (each.State & ~mask) | (state & mask);
    return true;
  }
  if (item < 0 || item >= static_cast<int32_t>(view->Items.size())) return false;
  uint32_t& held = view->Items[static_cast<size_t>(item)].State;
  held = (held & ~mask) | (state & mask);
  return true;
}

// Answers the style before the change, so a caller can put it back. Bits outside the mask are
// kept: style 5 with mask 4 and value 0 becomes 1.
uint32_t InMemoryListViews::SetExtendedStyle(WindowHandle listView, uint32_t mask, uint32_t value) {
  View* view = Find(listView);
  if (!view) return 0;
  const uint32_t previous = view->ExStyle;
  // A mask of 0 changes every bit, as the platform has it.
  const uint32_t bits = mask == 0 ? 0xFFFFFFFFu : mask;
  view->ExStyle = (previous & ~bits) | (value & bits);
  return previous;
}

uint32_t InMemoryListViews::GetExtendedStyle(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? view->ExStyle : 0;
}

bool InMemoryListViews::SetItemCount(WindowHandle listView, int32_t count) {
  View* view = Find(listView);
  if (!view) return false;
  view->Declared = count;
  return true;
}

bool InMemoryListViews::DeleteAllItems(WindowHandle listView) {
  View* view = Find(listView);
  if (!view) return false;
  view->Items.clear();
  // The top index must not point past the rows; columns, horizontal offset and declared count
  // stay.
  view->Top = 0;
  SyncScrollBars(listView, *view);
  return true;
}

int32_t InMemoryListViews::GetTopIndex(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? view->Top : 0;
}

// Both distances are in pixels, but vertical movement goes by whole rows: the division drops the
// remainder, so a dy smaller than a row moves nothing.
bool InMemoryListViews::Scroll(WindowHandle listView, int32_t dx, int32_t dy) {
  View* view = Find(listView);
  if (!view) return false;
  // The last top row that still fills the view: 10 rows with 4 visible give 6. When all rows fit
  // it is 0, which also keeps the clamp's bounds in order.
  const int32_t lastTop =
      std::max(static_cast<int32_t>(view->Items.size()) - VisibleRows(listView, *view), 0);
  view->Top = std::clamp(view->Top + dy / kListItemHeight, 0, lastTop);
  view->ScrollX = std::max(view->ScrollX + dx, 0);
  SyncScrollBars(listView, *view);
  return true;
}

// Moves the top row as little as possible. With 4 visible rows and top 0, item 6 makes the top 3,
// so rows 3 to 6 show.
bool InMemoryListViews::EnsureVisible(WindowHandle listView, int32_t item, bool /*partialOk*/) {
  View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size())) return false;
  // At least 1, so that in a view too small for a whole row the item itself becomes the top.
  const int32_t rows = std::max(VisibleRows(listView, *view), 1);
  if (item < view->Top) view->Top = item;
  if (item >= view->Top + rows) view->Top = item - rows + 1;
  SyncScrollBars(listView, *view);
  return true;
}

// The rectangle is in client coordinates and is not cut to the visible area: a row above the top
// one lies above the first row's place. Codes other than LVIR_LABEL get the whole row.
std::optional<Rect> InMemoryListViews::GetItemRect(WindowHandle listView, int32_t item,
                                                   int32_t code) const {
  const View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size())) return std::nullopt;
  if (code == LVIR_LABEL) return GetSubItemRect(listView, item, 0, LVIR_LABEL);
  const int32_t top = kListHeaderHeight + (item - view->Top) * kListItemHeight;
  const auto columns = static_cast<int32_t>(view->Columns.size());
  // Asking for the column after the last gives the right edge of the last one.
  return Rect{-view->ScrollX, top, ColumnLeft(*view, columns), top + kListItemHeight};
}

std::optional<Rect> InMemoryListViews::GetSubItemRect(WindowHandle listView, int32_t item,
                                                      int32_t subItem, int32_t /*code*/) const {
  const View* view = Find(listView);
  if (!view || item < 0 || item >= static_cast<int32_t>(view->Items.size()) || subItem < 0 ||
      subItem >= static_cast<int32_t>(view->Columns.size())) {
    return std::nullopt;
  }
  const int32_t top = kListHeaderHeight + (item - view->Top) * kListItemHeight;
  const int32_t left = ColumnLeft(*view, subItem);
  const int32_t right = left + view->Columns[static_cast<size_t>(subItem)].Width;
  // Only the first column's rectangle starts after the label inset.
  return Rect{subItem == 0 ? left + kListLabelInset : left, top, right, top + kListItemHeight};
}

int32_t InMemoryListViews::SubItemHitTest(WindowHandle listView, Point client,
                                          int32_t& subItem) const {
  // Set first, so each failing return leaves it at 0.
  subItem = 0;
  const View* view = Find(listView);
  if (!view) return 0;
  // Must come before the division, which rounds toward zero: a point one pixel inside the header
  // would otherwise count as the top row.
  if (client.y < kListHeaderHeight) return -1;
  // Computed in 64 bits so that a large y plus the top index cannot overflow.
  const int64_t row = (int64_t{client.y} - kListHeaderHeight) / kListItemHeight + view->Top;
  if (row >= static_cast<int64_t>(view->Items.size())) return -1;
  for (int32_t j = 0; j < static_cast<int32_t>(view->Columns.size()); ++j) {
    const int32_t left = ColumnLeft(*view, j);
    // The right edge is excluded, so a point on a shared border belongs to the column on its
    // right, and a column of width 0 is never hit.
    if (client.x >= left && client.x < left + view->Columns[static_cast<size_t>(j)].Width) {
      subItem = j;
      return static_cast<int32_t>(row);
    }
  }
  return -1;
}

// Each byte counts as one fixed-width character, so a two-byte UTF-8 letter is twice as wide as an
// ASCII one.
int32_t InMemoryListViews::GetStringWidth(WindowHandle listView, const std::string& text) const {
  return Find(listView) ? kListCharWidth * static_cast<int32_t>(text.size()) : 0;
}

WindowHandle InMemoryListViews::GetEditControl(WindowHandle listView) const {
  const View* view = Find(listView);
  return view ? view->Edit : 0;
}

int32_t InMemoryListViews::GetSelectedCount(WindowHandle listView) const {
  const View* view = Find(listView);
  if (!view) return 0;
  return static_cast<int32_t>(std::count_if(view->Items.begin(), view->Items.end(),
                                            [](const Item& i) { return i.State & LVIS_SELECTED; }));
}

// An unknown header answers -1, which tells it apart from a header without columns.
int32_t InMemoryListViews::HeaderItemCount(WindowHandle header) const {
  const View* view = FindByHeader(header);
  return view ? static_cast<int32_t>(view->Columns.size()) : -1;
}

std::optional<HeaderItem> InMemoryListViews::GetHeaderItem(WindowHandle header,
                                                           int32_t index) const {
  const View* view = FindByHeader(header);
  if (!view || index < 0 || index >= static_cast<int32_t>(view->Columns.size())) {
    return std::nullopt;
  }
  return view->Columns[static_cast<size_t>(index)].Heading;
}

bool InMemoryListViews::SetHeaderItem(WindowHandle header, int32_t index, uint32_t mask,
                                      const HeaderItem& item) {
  WindowHandle listView = 0;
  if (!FindByHeader(header, &listView)) return false;
  // FindByHeader gives only a const view, so the handle it reports is looked up again for writing.
  // That handle was just read from views_, so the result cannot be null.
  View& view = *Find(listView);
  if (index < 0 || index >= static_cast<int32_t>(view.Columns.size())) return false;
  HeaderItem& held = view.Columns[static_cast<size_t>(index)].Heading;
  // Fields not named in the mask keep their values.
  if (mask & HDI_TEXT) held.Text = item.Text;
  if (mask & HDI_FORMAT) held.Format = item.Format;
  if (mask & HDI_BITMAP) held.Bitmap = item.Bitmap;
  return true;
}

// Relative to the header window, hence top 0; the left edge moves with the horizontal scroll as
// the rows do.
std::optional<Rect> InMemoryListViews::GetHeaderItemRect(WindowHandle header,
                                                         int32_t index) const {
  const View* view = FindByHeader(header);
  if (!view || index < 0 || index >= static_cast<int32_t>(view->Columns.size())) {
    return std::nullopt;
  }
  const int32_t left = ColumnLeft(*view, index);
  return Rect{left, 0, left + view->Columns[static_cast<size_t>(index)].Width, kListHeaderHeight};
}

int32_t InMemoryListViews::HeaderHitTest(WindowHandle header, Point client,
                                         uint32_t& flags) const {
  flags = 0;
  const View* view = FindByHeader(header);
  if (!view) return -1;
  // The first column starts at -ScrollX, so after scrolling by 30 only points left of -30 are
  // outside on this side. The y coordinate plays no part.
  if (client.x < ColumnLeft(*view, 0)) {
    flags = HHT_TOLEFT;
    return -1;
  }
  for (int32_t k = 0; k < static_cast<int32_t>(view->Columns.size()); ++k) {
    // The header was found and k is in range, so the optional holds a rectangle.
    const auto r = GetHeaderItemRect(header, k);
    if (client.x >= r->left && client.x < r->right) {
      flags = HHT_ONHEADER;
      return k;
    }
  }
  // Reached by points to the right of the last column, or when there are no columns.
  flags = HHT_NOWHERE;
  return -1;
}

const InMemoryListViews::View* InMemoryListViews::Find(WindowHandle listView) const {
  const auto it = views_.find(listView);
  return it == views_.end() ? nullptr : &it->second;
}

InMemoryListViews::View* InMemoryListViews::Find(WindowHandle listView) {
  const auto it = views_.find(listView);
  return it == views_.end() ? nullptr : &it->second;
}

// Searches all views, as the map is keyed by list handle. When listView is given, it receives the
// owner's handle on success and is left untouched otherwise.
const InMemoryListViews::View* InMemoryListViews::FindByHeader(WindowHandle header,
                                                               WindowHandle* listView) const {
  // 0 stands for no window and must not match a view.
  if (header == 0) return nullptr;
  for (const auto& [handle, view] : views_) {
    if (view.Header == header) {
      if (listView) *listView = handle;
      return &view;
    }
  }
  return nullptr;
}

// Adds up the widths before the column, shifted by the scroll: with ScrollX 10 and widths 50 and
// 70, column 0 starts at -10 and column 2 at 110. An index past the end stops at the last right
// edge.
int32_t InMemoryListViews::ColumnLeft(const View& view, int32_t column) const {
  int32_t left = -view.ScrollX;
  for (int32_t j = 0; j < column && j < static_cast<int32_t>(view.Columns.size()); ++j) {
    left += view.Columns[static_cast<size_t>(j)].Width;
  }
  return left;
}

// Counts whole rows below the header. Without frames or a client rectangle, or with a client area
// lower than the header, the answer is 0.
int32_t InMemoryListViews::VisibleRows(WindowHandle listView, const View& view) const {
  const auto client = view.Frames ? view.Frames->GetClientRect(listView) : std::nullopt;
  if (!client) return 0;
  return std::max((client->bottom - kListHeaderHeight) / kListItemHeight, 0);
}

// Call this after changing the rows, Top or ScrollX, as the frames keep their own copy of the
// scroll state. nMax is the last row's index, not the count: 10 rows give 9, and an empty list
// gives 0.
void InMemoryListViews::SyncScrollBars(WindowHandle listView, View& view) {
  if (!view.Frames) return;
  const auto rows = VisibleRows(listView, view);
  SCROLLINFO vertical{.fMask = SIF_ALL,
                      .nMin = 0,
                      .nMax = std::max(static_cast<int32_t>(view.Items.size()) - 1, 0),
                      .nPage = static_cast<uint32_t>(rows),
                      .nPos = view.Top};
  view.Frames->SetScrollInfo(listView, SB_VERT, vertical, false);
  // The horizontal range is fixed and does not depend on column widths, so column changes need no
  // sync.
  SCROLLINFO horizontal{.fMask = SIF_ALL, .nMin = 0, .nMax = 1 << 20, .nPage = 0, .nPos = view.ScrollX};
  view.Frames->SetScrollInfo(listView, SB_HORZ, horizontal, false);
}

// Makes the in-memory implementation on first use. The reference lasts only as long as that
// instance, which SetListViews hands over to its caller.
ListViews& CurrentListViews() {
  if (!tCurrent) tCurrent = std::make_unique<InMemoryListViews>();
  return *tCurrent;
}

// Gives back the previous instance, null if there was none, so that a caller can restore it later.
// Passing null makes the next CurrentListViews start a fresh one.
std::unique_ptr<ListViews> SetListViews(std::unique_ptr<ListViews> views) {
  std::unique_ptr<ListViews> previous = std::move(tCurrent);
  tCurrent = std::move(views);
  return previous;
}

}  // namespace runtime::ui
