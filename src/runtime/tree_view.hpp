// Tree view windows and the TreeView control's automation side.
//
// TreeViews: the typed operations helper routines make on a tree view window
// by handle (the TVM_ messages): navigation, the state word, the children
// flag, texts, the tooltip window, hit tests, item rectangles and the label
// edit window. Each thread starts with an InMemoryTreeViews; a GUI installs
// its own with SetTreeViews. A handle that names no tree view, or an item
// that is not in it, is refused quietly: 0, nothing or false.
//
// TreeViewControl: the control object a client program holds (hWnd, Nodes,
// and each node's Parent, Child, Next, Previous and FirstSibling), tied to a
// tree view window (of an InMemoryTreeViews, or a GUI's) that holds the same
// items in the same order.
//
// Geometry of the in-memory tree view (pixels, client coordinates; every
// item is shown, children under their parent, none collapsed): item row r
// (0 for the first shown) spans y from 16 r - 16 * top to that plus 16; an
// item of level l (0 at the top) has its state icon from 19 l to 19 l + 19,
// its label (the text rectangle) from 19 l + 19 to 19 l + 19 + 6 * (the
// number of characters) + 4. The client rectangle is the window's in the
// thread's WindowFrames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/subclass.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

namespace runtime::ui {

using TreeItem = int32_t;

enum TreeNavigation : int32_t {
  TVGN_ROOT = 0,
  TVGN_NEXT = 1,
  TVGN_PREVIOUS = 2,
  TVGN_PARENT = 3,
  TVGN_CHILD = 4,
};

enum TreeHitFlag : uint32_t {
  TVHT_NOWHERE = 0x1,
  TVHT_ONITEMICON = 0x2,
  TVHT_ONITEMLABEL = 0x4,
  TVHT_ONITEMRIGHT = 0x20,
  TVHT_ONITEMSTATEICON = 0x40,
  TVHT_ABOVE = 0x100,
  TVHT_BELOW = 0x200,
  TVHT_TORIGHT = 0x400,
  TVHT_TOLEFT = 0x800,
};

inline constexpr int32_t kTreeItemHeight = 16;
inline constexpr int32_t kTreeIndent = 19;
inline constexpr int32_t kTreeCharWidth = 6;
inline constexpr int32_t kTreeLabelPadding = 4;

inline constexpr int32_t VK_RETURN = 13;

class TreeViews {
public:
  virtual ~TreeViews() = default;

  // TVM_GETNEXTITEM; TVGN_ROOT ignores `item`.
  virtual TreeItem GetNextItem(WindowHandle tree, TreeItem item, int32_t code) const = 0;
  // TVM_GETITEM with TVIF_STATE: the state bits under `mask`.
  virtual std::optional<uint32_t> GetItemState(WindowHandle tree, TreeItem item,
                                               uint32_t mask) const = 0;
  // TVM_SETITEM with TVIF_STATE.
  virtual bool SetItemState(WindowHandle tree, TreeItem item, uint32_t state, uint32_t mask) = 0;
  // TVM_SETITEM with TVIF_CHILDREN: 1 shows the expand button, 0 hides it.
  virtual bool SetItemChildren(WindowHandle tree, TreeItem item, int32_t children) = 0;
  // TVM_GETITEM with TVIF_TEXT into a buffer of `bufferSize` characters: at
  // most bufferSize - 1 characters; nothing when the message fails.
  virtual std::optional<std::string> GetItemText(WindowHandle tree, TreeItem item,
                                                 int32_t bufferSize) const = 0;
  // TVM_SETTOOLTIPS: returns the tooltip window used before.
  virtual WindowHandle SetToolTips(WindowHandle tree, WindowHandle tooltip) = 0;
  virtual WindowHandle GetToolTips(WindowHandle tree) const = 0;
  // TVM_GETEDITCONTROL: the open label edit window; 0 when none.
  virtual WindowHandle GetEditControl(WindowHandle tree) const = 0;
  // TVM_HITTEST at a client point: the item (0 for none) and the flags.
  virtual TreeItem HitTest(WindowHandle tree, Point client, uint32_t& flags) const = 0;
  // TVM_GETITEMRECT: the text rectangle, or the whole row.
  virtual std::optional<Rect> GetItemRect(WindowHandle tree, TreeItem item,
                                          bool textOnly) const = 0;
  // TVM_INSERTITEM: adds an item as the last child of `parent` (0: at the top
  // level); 0 when the tree or the parent is not there.
  virtual TreeItem InsertItem(WindowHandle tree, TreeItem parent, std::string text) = 0;
};

class InMemoryTreeViews : public TreeViews {
public:
  InMemoryTreeViews();
  ~InMemoryTreeViews() override;

  // Tree view windows get handles from 0x40000 up, items from 0x50000 up.
  WindowHandle CreateTreeView(WindowHandle tooltip = 0);
  bool SetTop(WindowHandle tree, int32_t firstShownRow);
  // Opens a label edit on the item; its window ends the edit on Enter
  // (WM_KEYDOWN, then WM_KEYUP, with VK_RETURN).
  WindowHandle BeginLabelEdit(WindowHandle tree, TreeItem item);
  // The keys the edit window received, as "down 13 5308417" and "up ...".
  const std::vector<std::string>& EditKeys(WindowHandle tree) const;
  // The children count the item reports (TVIF_CHILDREN), -1 when unknown.
  int32_t Children(WindowHandle tree, TreeItem item) const;

  TreeItem GetNextItem(WindowHandle tree, TreeItem item, int32_t code) const override;
  std::optional<uint32_t> GetItemState(WindowHandle tree, TreeItem item,
                                       uint32_t mask) const override;
  bool SetItemState(WindowHandle tree, TreeItem item, uint32_t state, uint32_t mask) override;
  bool SetItemChildren(WindowHandle tree, TreeItem item, int32_t children) override;
  std::optional<std::string> GetItemText(WindowHandle tree, TreeItem item,
                                         int32_t bufferSize) const override;
  WindowHandle SetToolTips(WindowHandle tree, WindowHandle tooltip) override;
  WindowHandle GetToolTips(WindowHandle tree) const override;
  WindowHandle GetEditControl(WindowHandle tree) const override;
  TreeItem HitTest(WindowHandle tree, Point client, uint32_t& flags) const override;
  std::optional<Rect> GetItemRect(WindowHandle tree, TreeItem item, bool textOnly) const override;
  TreeItem InsertItem(WindowHandle tree, TreeItem parent, std::string text) override;

private:
  struct Item {
    TreeItem Parent = 0;
    std::string Text;
    uint32_t State = 0;
    int32_t Children = -1;
  };
  struct Tree {
    std::vector<TreeItem> Order;  // insertion order
    std::map<TreeItem, Item> Items;
    WindowHandle Tooltip = 0;
    WindowHandle Edit = 0;
    std::vector<std::string> EditKeys;
    int32_t Top = 0;
  };
  class EditWindow;

  const Tree* Find(WindowHandle tree) const;
  Tree* Find(WindowHandle tree);
  std::vector<TreeItem> Siblings(const Tree& tree, TreeItem parent) const;
  std::vector<TreeItem> Shown(const Tree& tree) const;
  int32_t Level(const Tree& tree, TreeItem item) const;
  void EndEdit(WindowHandle tree);

  std::map<WindowHandle, Tree> trees_;
  std::unique_ptr<EditWindow> editWindow_;
  WindowHandle lastTree_ = 0x40000;
  TreeItem lastItem_ = 0x50000;
  WindowHandle lastEdit_ = 0x58000;
};

TreeViews& CurrentTreeViews();
std::unique_ptr<TreeViews> SetTreeViews(std::unique_ptr<TreeViews> trees);

template <class W>
class ScopedTreeViews {
public:
  template <class... Args>
  explicit ScopedTreeViews(Args&&... args) {
    auto trees = std::make_unique<W>(std::forward<Args>(args)...);
    trees_ = trees.get();
    previous_ = SetTreeViews(std::move(trees));
  }
  ~ScopedTreeViews() { SetTreeViews(std::move(previous_)); }
  ScopedTreeViews(const ScopedTreeViews&) = delete;
  ScopedTreeViews& operator=(const ScopedTreeViews&) = delete;

  W& operator*() const { return *trees_; }
  W* operator->() const { return trees_; }

private:
  W* trees_ = nullptr;
  std::unique_ptr<TreeViews> previous_;
};

// The control's automation side. A node stays valid while the control
// lives; nullptr is Nothing.
class TreeViewControl;

class TreeNode {
public:
  TreeNode* Parent() const { return parent_; }
  TreeNode* Child() const;
  TreeNode* Next() const;
  TreeNode* Previous() const;
  TreeNode* FirstSibling() const;
  const std::string& Text() const { return text_; }

private:
  friend class TreeViewControl;
  TreeViewControl* control_ = nullptr;
  TreeNode* parent_ = nullptr;
  std::string text_;
  TreeItem item_ = 0;
};

class TreeViewControl {
public:
  // Makes its window in `trees`.
  explicit TreeViewControl(InMemoryTreeViews& trees);
  // On a tree view window that is there already (a GUI's); the nodes are
  // those added through the control.
  TreeViewControl(TreeViews& trees, WindowHandle tree) : trees_(trees), hwnd_(tree) {}
  TreeViewControl(const TreeViewControl&) = delete;
  TreeViewControl& operator=(const TreeViewControl&) = delete;

  int32_t hWnd() const { return hwnd_; }
  // Nodes: Count and Item (1-based, in the order added; error 35600 "Index
  // out of bounds" outside).
  int32_t NodesCount() const { return static_cast<int32_t>(nodes_.size()); }
  TreeNode* Nodes(int32_t index) const;
  // Adds a node as the last child of `parent` (nullptr: at the top level).
  TreeNode* Add(TreeNode* parent, std::string text);
  // The window's item of a node (for tests).
  TreeItem ItemOf(const TreeNode* node) const { return node ? node->item_ : 0; }

private:
  friend class TreeNode;
  std::vector<TreeNode*> Siblings(const TreeNode* parent) const;

  TreeViews& trees_;
  WindowHandle hwnd_ = 0;
  std::vector<std::unique_ptr<TreeNode>> nodes_;
};

}  // namespace runtime::ui
