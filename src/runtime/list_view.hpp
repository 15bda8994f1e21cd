// List view windows with their header child, and the ListView control's
// automation side.
//
// ListViews: the typed operations helper routines and the ListView control
// make on a list view window and its header by handle (the LVM_ and HDM_
// messages). The style words
// (view bits, header styles) are the window table's; rectangles of the
// windows are the thread's WindowFrames'. Each thread starts with an
// InMemoryListViews; a GUI installs its own with SetListViews. A handle that
// names no list view (or header) is refused quietly: 0, -1 where the message
// answers -1 for "none", nothing or false; SubItemHitTest answers 0.
//
// Geometry of the in-memory list view in report view (pixels, client
// coordinates of the list view): the header is 20 high at the top; item row
// i spans y from 20 + 16 (i - top index) to that plus 16; column j spans x
// from the sum of the widths of the columns before it, less the horizontal
// scroll, to that plus its width. A sub item's label rectangle is its
// column's span on its row, inset by 4 at the left for sub item 0. A text is
// 6 pixels per character wide (GetStringWidth); auto-sizing makes a column
// its widest cell's text width plus 12 (LVSCW_AUTOSIZE), or the wider of
// that and its heading's (LVSCW_AUTOSIZE_USEHEADER). Scrolling moves by
// whole rows (pixels / 16, towards 0) vertically and by pixels horizontally;
// the scroll bars' positions are the top index and the horizontal scroll.
// Header item k's rectangle is column k's span, y 0 to 20, in the header's
// client coordinates (the same x as the list view's).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

namespace runtime::ui {

enum ListViewStyle : uint32_t {
  LVS_ICON = 0,
  LVS_REPORT = 1,
  LVS_SMALLICON = 2,
  LVS_LIST = 3,
  LVS_TYPEMASK = 3,
};

enum ListViewExStyle : uint32_t {
  LVS_EX_GRIDLINES = 0x1,
  LVS_EX_CHECKBOXES = 0x4,
  LVS_EX_FULLROWSELECT = 0x20,
};

enum ListViewItemState : uint32_t {
  LVIS_FOCUSED = 0x1,
  LVIS_SELECTED = 0x2,
  LVIS_OVERLAYMASK = 0xF00,
  LVIS_STATEIMAGEMASK = 0xF000,
};

enum ListViewRect : int32_t { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };

inline constexpr int32_t LVSCW_AUTOSIZE = -1;
inline constexpr int32_t LVSCW_AUTOSIZE_USEHEADER = -2;

enum HeaderStyle : uint32_t { HDS_BUTTONS = 0x2, HDS_HOTTRACK = 0x4 };

enum HeaderFormat : int32_t {
  HDF_LEFT = 0,
  HDF_RIGHT = 1,
  HDF_CENTER = 2,
  HDF_BITMAP_ON_RIGHT = 0x1000,
  HDF_BITMAP = 0x2000,
  HDF_STRING = 0x4000,
};

enum HeaderItemMask : uint32_t {
  HDI_WIDTH = 0x1,
  HDI_TEXT = 0x2,
  HDI_FORMAT = 0x4,
  HDI_BITMAP = 0x10,
};

enum HeaderHit : uint32_t {
  HHT_NOWHERE = 0x1,
  HHT_ONHEADER = 0x2,
  HHT_TOLEFT = 0x800,
  HHT_TORIGHT = 0x400,
};

inline constexpr int32_t kListHeaderHeight = 20;
inline constexpr int32_t kListItemHeight = 16;
inline constexpr int32_t kListCharWidth = 6;
inline constexpr int32_t kListAutoSizePadding = 12;
inline constexpr int32_t kListLabelInset = 4;

struct HeaderItem {
  std::string Text;
  int32_t Format = HDF_STRING;
  int32_t Bitmap = 0;
  bool operator==(const HeaderItem&) const = default;
};

// The notification header every WM_NOTIFY carries by address in lParam.
struct NMHDR {
  WindowHandle hwndFrom = 0;
  int32_t idFrom = 0;
  int32_t code = 0;
};
// The header's notification with the item it is about (NMHEADER).
struct NMHEADER {
  NMHDR hdr;
  int32_t iItem = 0;
  int32_t iButton = 0;
  void* pitem = nullptr;
};
inline constexpr int32_t NM_RCLICK = -5;

class ListViews {
public:
  virtual ~ListViews() = default;

  virtual WindowHandle GetHeader(WindowHandle listView) const = 0;            // LVM_GETHEADER
  virtual int32_t GetColumnWidth(WindowHandle listView, int32_t column) const = 0;
  virtual bool SetColumnWidth(WindowHandle listView, int32_t column, int32_t width) = 0;
  // LVM_GETITEM with LVIF_TEXT into `bufferSize` characters.
  virtual std::optional<std::string> GetItemText(WindowHandle listView, int32_t item,
                                                 int32_t subItem, int32_t bufferSize) const = 0;
  virtual std::optional<uint32_t> GetItemState(WindowHandle listView, int32_t item,
                                               uint32_t mask) const = 0;
  // Item -1: every item (LVM_SETITEMSTATE).
  virtual bool SetItemState(WindowHandle listView, int32_t item, uint32_t state, uint32_t mask) = 0;
  // LVM_SETEXTENDEDLISTVIEWSTYLE: the bits of `mask` become those of
  // `value`; returns the previous extended style.
  virtual uint32_t SetExtendedStyle(WindowHandle listView, uint32_t mask, uint32_t value) = 0;
  virtual uint32_t GetExtendedStyle(WindowHandle listView) const = 0;
  virtual bool SetItemCount(WindowHandle listView, int32_t count) = 0;
  virtual bool DeleteAllItems(WindowHandle listView) = 0;
  virtual int32_t GetTopIndex(WindowHandle listView) const = 0;
  virtual bool Scroll(WindowHandle listView, int32_t dx, int32_t dy) = 0;
  virtual bool EnsureVisible(WindowHandle listView, int32_t item, bool partialOk) = 0;
  virtual std::optional<Rect> GetItemRect(WindowHandle listView, int32_t item,
                                          int32_t code) const = 0;
  virtual std::optional<Rect> GetSubItemRect(WindowHandle listView, int32_t item, int32_t subItem,
                                             int32_t code) const = 0;
  // LVM_SUBITEMHITTEST: the item (-1 for none; 0 when the handle is no list
  // view) and its sub item.
  virtual int32_t SubItemHitTest(WindowHandle listView, Point client, int32_t& subItem) const = 0;
  virtual int32_t GetStringWidth(WindowHandle listView, const std::string& text) const = 0;
  virtual WindowHandle GetEditControl(WindowHandle listView) const = 0;
  virtual int32_t GetSelectedCount(WindowHandle listView) const = 0;

  virtual int32_t HeaderItemCount(WindowHandle header) const = 0;  // -1 when no header
  virtual std::optional<HeaderItem> GetHeaderItem(WindowHandle header, int32_t index) const = 0;
  // HDM_SETITEM with the HDI_ bits of `mask`.
  virtual bool SetHeaderItem(WindowHandle header, int32_t index, uint32_t mask,
                             const HeaderItem& item) = 0;
  virtual std::optional<Rect> GetHeaderItemRect(WindowHandle header, int32_t index) const = 0;
  // HDM_HITTEST: the heading (-1 for none) and the HHT_ flags.
  virtual int32_t HeaderHitTest(WindowHandle header, Point client, uint32_t& flags) const = 0;

  // The headings and texts the ListView control reads and changes
  // (list_view_control.hpp). An item holds its own text and its sub items'
  // texts, however many columns there are; a handle that names no list view,
  // or an item or column that is not there, changes nothing and reads 0.
  virtual int32_t ColumnCount(WindowHandle listView) const = 0;
  // A heading at the end, `width` pixels wide.
  virtual void AddColumn(WindowHandle listView, std::string heading, int32_t width) = 0;
  // The heading and its width go; the items' sub item texts stay.
  virtual bool RemoveColumn(WindowHandle listView, int32_t column) = 0;
  virtual int32_t ItemCount(WindowHandle listView) const = 0;
  // The texts an item holds: its own and its sub items'.
  virtual int32_t TextCount(WindowHandle listView, int32_t item) const = 0;
  // Sets text `subItem` (0: the item's own), adding empty ones before it.
  virtual bool SetItemText(WindowHandle listView, int32_t item, int32_t subItem, std::string text) = 0;
  // Removes sub item `subItem` (1 or more) of an item; those after it move up.
  virtual bool RemoveSubItem(WindowHandle listView, int32_t item, int32_t subItem) = 0;
  // Reorders the items: `order` lists the old indexes in their new places.
  virtual bool Reorder(WindowHandle listView, const std::vector<int32_t>& order) = 0;
};

class InMemoryListViews : public ListViews {
public:
  InMemoryListViews() = default;
  ~InMemoryListViews() override;
  InMemoryListViews(const InMemoryListViews&) = delete;
  InMemoryListViews& operator=(const InMemoryListViews&) = delete;

  // A list view window with `style` and its header as a child, both in
  // `windows`, placed in `frames` (the header on the top 20 rows of the
  // client area, and as the list view's first child).
  WindowHandle CreateListView(InMemoryWindowHandles& windows, InMemoryWindowFrames& frames,
                              Rect screenRect, uint32_t style = LVS_REPORT);
  // An item with its own text and its sub items' texts.
  int32_t AddItem(WindowHandle listView, std::string text, std::vector<std::string> subItems = {});
  // LVM_SETITEMCOUNT's last value.
  int32_t DeclaredCount(WindowHandle listView) const;
  WindowHandle BeginLabelEdit(WindowHandle listView, int32_t item);
  const std::vector<std::string>& EditKeys(WindowHandle listView) const;

  WindowHandle GetHeader(WindowHandle listView) const override;
  int32_t GetColumnWidth(WindowHandle listView, int32_t column) const override;
  bool SetColumnWidth(WindowHandle listView, int32_t column, int32_t width) override;
  std::optional<std::string> GetItemText(WindowHandle listView, int32_t item, int32_t subItem,
                                         int32_t bufferSize) const override;
  std::optional<uint32_t> GetItemState(WindowHandle listView, int32_t item,
                                       uint32_t mask) const override;
  bool SetItemState(WindowHandle listView, int32_t item, uint32_t state, uint32_t mask) override;
  uint32_t SetExtendedStyle(WindowHandle listView, uint32_t mask, uint32_t value) override;
  uint32_t GetExtendedStyle(WindowHandle listView) const override;
  bool SetItemCount(WindowHandle listView, int32_t count) override;
  bool DeleteAllItems(WindowHandle listView) override;
  int32_t GetTopIndex(WindowHandle listView) const override;
  bool Scroll(WindowHandle listView, int32_t dx, int32_t dy) override;
  bool EnsureVisible(WindowHandle listView, int32_t item, bool partialOk) override;
  std::optional<Rect> GetItemRect(WindowHandle listView, int32_t item, int32_t code) const override;
  std::optional<Rect> GetSubItemRect(WindowHandle listView, int32_t item, int32_t subItem,
                                     int32_t code) const override;
  int32_t SubItemHitTest(WindowHandle listView, Point client, int32_t& subItem) const override;
  int32_t GetStringWidth(WindowHandle listView, const std::string& text) const override;
  WindowHandle GetEditControl(WindowHandle listView) const override;
  int32_t GetSelectedCount(WindowHandle listView) const override;
  int32_t HeaderItemCount(WindowHandle header) const override;
  std::optional<HeaderItem> GetHeaderItem(WindowHandle header, int32_t index) const override;
  bool SetHeaderItem(WindowHandle header, int32_t index, uint32_t mask,
                     const HeaderItem& item) override;
  std::optional<Rect> GetHeaderItemRect(WindowHandle header, int32_t index) const override;
  int32_t HeaderHitTest(WindowHandle header, Point client, uint32_t& flags) const override;
  int32_t ColumnCount(WindowHandle listView) const override;
  void AddColumn(WindowHandle listView, std::string heading, int32_t width) override;
  bool RemoveColumn(WindowHandle listView, int32_t column) override;
  int32_t ItemCount(WindowHandle listView) const override;
  int32_t TextCount(WindowHandle listView, int32_t item) const override;
  bool SetItemText(WindowHandle listView, int32_t item, int32_t subItem, std::string text) override;
  bool RemoveSubItem(WindowHandle listView, int32_t item, int32_t subItem) override;
  bool Reorder(WindowHandle listView, const std::vector<int32_t>& order) override;

private:
  struct Column {
    HeaderItem Heading;
    int32_t Width = 0;
  };
  struct Item {
    std::vector<std::string> Texts;  // [0] the item's own
    uint32_t State = 0;
  };
  struct View {
    WindowHandle Header = 0;
    InMemoryWindowFrames* Frames = nullptr;
    std::vector<Column> Columns;
    std::vector<Item> Items;
    uint32_t ExStyle = 0;
    int32_t Top = 0;
    int32_t ScrollX = 0;
    int32_t Declared = 0;
    WindowHandle Edit = 0;
    std::vector<std::string> EditKeys;
  };
  class EditWindow;
  friend class EditWindow;

  const View* Find(WindowHandle listView) const;
  View* Find(WindowHandle listView);
  const View* FindByHeader(WindowHandle header, WindowHandle* listView = nullptr) const;
  int32_t ColumnLeft(const View& view, int32_t column) const;
  int32_t VisibleRows(WindowHandle listView, const View& view) const;
  void SyncScrollBars(WindowHandle listView, View& view);
  void EndEdit(View& view);

  std::map<WindowHandle, View> views_;
  std::shared_ptr<EditWindow> editWindow_;
  WindowHandle lastEdit_ = 0x68000;
};

ListViews& CurrentListViews();
std::unique_ptr<ListViews> SetListViews(std::unique_ptr<ListViews> views);

template <class W>
class ScopedListViews {
public:
  template <class... Args>
  explicit ScopedListViews(Args&&... args) {
    auto views = std::make_unique<W>(std::forward<Args>(args)...);
    views_ = views.get();
    previous_ = SetListViews(std::move(views));
  }
  ~ScopedListViews() { SetListViews(std::move(previous_)); }
  ScopedListViews(const ScopedListViews&) = delete;
  ScopedListViews& operator=(const ScopedListViews&) = delete;

  W& operator*() const { return *views_; }
  W* operator->() const { return views_; }

private:
  W* views_ = nullptr;
  std::unique_ptr<ListViews> previous_;
};

}  // namespace runtime::ui
