/*
 * Keeps tree view windows as plain data for one thread, and gives client code a node object model
 * over them. Each window is a Tree record holding its items by number and their insertion order;
 * navigation, hit tests and rectangles are worked out from these on every call, with no cached
 * layout. Label edits share one EditWindow subclass object, attached while an edit is open and
 * detached by EndEdit. TreeViewControl keeps its own nodes and inserts a matching item for each,
 * so both sides list siblings in the order added.
 */
#include "runtime/tree_view.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"

namespace runtime::ui {
namespace {

// Empty until the first CurrentTreeViews call on the thread, and again after SetTreeViews is given
// null.
thread_local std::unique_ptr<TreeViews> tCurrent;

}  // namespace

// The label edit windows of all trees: Enter ends the edit.
class InMemoryTreeViews::EditWindow : public ISubclass {
public:
  explicit EditWindow(InMemoryTreeViews& owner) : owner_(owner) {}
  int32_t MsgResponse() const override { return emrConsume; }
  void MsgResponse(int32_t) override {}
  // Finds the tree by its open edit handle and records the key before acting on it, so the Enter
  // that closes the edit is in EditKeys too. Only WM_KEYDOWN and WM_KEYUP are attached, which is
  // why anything but a key down is logged as "up".
  int64_t WindowProc(WindowHandle hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override {
    for (auto& [handle, tree] : owner_.trees_) {
      if (tree.Edit != hwnd) continue;
      tree.EditKeys.push_back((iMsg == WM_KEYDOWN ? "down " : "up ") + std::to_string(wParam) +
                              " " + std::to_string(lParam));
      // The edit ends on the key up, not the key down; ending it earlier would detach the window
      // before the second half of the keystroke was recorded.
      if (iMsg == WM_KEYUP && wParam == VK_RETURN) owner_.EndEdit(handle);
      return 0;
    }
    // The handle is not the open edit of any tree here, so the message goes on to the procedure
    // that was there before.
    return CallOldWindowProc(hwnd, iMsg, wParam, lParam);
  }

private:
  InMemoryTreeViews& owner_;
};

InMemoryTreeViews::InMemoryTreeViews() : editWindow_(std::make_unique<EditWindow>(*this)) {}

// Open edits are detached while editWindow_ still exists; otherwise the subclassing side would be
// left with a pointer to a destroyed object. EndEdit changes only the record, not the map, so the
// loop stays valid.
InMemoryTreeViews::~InMemoryTreeViews() {
  for (auto& [handle, tree] : trees_) EndEdit(handle);
}

WindowHandle InMemoryTreeViews::CreateTreeView(WindowHandle tooltip) {
  // The counter is raised first, so the first tree is 0x40001 and 0 stays free to mean "no
  // window".
  trees_[++lastTree_].Tooltip = tooltip;
  return lastTree_;
}

TreeItem InMemoryTreeViews::InsertItem(WindowHandle tree, TreeItem parent, std::string text) {
  Tree* found = Find(tree);
  // Parent 0 means the top level. Any other parent must already be in this tree, which keeps
  // parent chains free of cycles and lets Level and Shown end.
  if (!found || (parent != 0 && found->Items.count(parent) == 0)) return 0;
  // Item numbers come from one counter for all trees, so an item of one tree is not found in
  // another.
  found->Items[++lastItem_] = Item{parent, std::move(text)};
  found->Order.push_back(lastItem_);
  return lastItem_;
}

bool InMemoryTreeViews::SetTop(WindowHandle tree, int32_t firstShownRow) {
  Tree* found = Find(tree);
  if (!found) return false;
  // Only the lower end is clamped. A top row past the last item is kept, and HitTest then finds no
  // row.
  found->Top = std::max(firstShownRow, 0);
  return true;
}

WindowHandle InMemoryTreeViews::BeginLabelEdit(WindowHandle tree, TreeItem item) {
  Tree* found = Find(tree);
  if (!found || found->Items.count(item) == 0) return 0;
  // A tree has at most one edit. Closing the old one first detaches its handle, which would be
  // lost once Edit is overwritten.
  EndEdit(tree);
  found->Edit = ++lastEdit_;
  AttachMessage(editWindow_.get(), found->Edit, WM_KEYDOWN);
  AttachMessage(editWindow_.get(), found->Edit, WM_KEYUP);
  return found->Edit;
}

// Does nothing when no edit is open, so callers need not check. EditKeys is left alone and keeps
// growing over later edits of the same tree.
void InMemoryTreeViews::EndEdit(WindowHandle tree) {
  Tree* found = Find(tree);
  if (!found || found->Edit == 0) return;
  DetachMessage(editWindow_.get(), found->Edit, WM_KEYDOWN);
  DetachMessage(editWindow_.get(), found->Edit, WM_KEYUP);
  found->Edit = 0;
}

const std::vector<std::string>& InMemoryTreeViews::EditKeys(WindowHandle tree) const {
  // Lives for the whole program, so the reference returned for an unknown tree stays valid.
  static const std::vector<std::string> none;
  const Tree* found = Find(tree);
  return found ? found->EditKeys : none;
}

int32_t InMemoryTreeViews::Children(WindowHandle tree, TreeItem item) const {
  const Tree* found = Find(tree);
  if (!found) return -1;
  const auto it = found->Items.find(item);
  return it == found->Items.end() ? -1 : it->second.Children;
}

TreeItem InMemoryTreeViews::GetNextItem(WindowHandle tree, TreeItem item, int32_t code) const {
  const Tree* found = Find(tree);
  if (!found) return 0;
  if (code == TVGN_ROOT) {
    const auto top = Siblings(*found, 0);
    return top.empty() ? 0 : top.front();
  }
  // Item 0 stands for the invisible root, so its first child is the first top-level item.
  if (item == 0 && code == TVGN_CHILD) {
    const auto top = Siblings(*found, 0);
    return top.empty() ? 0 : top.front();
  }
  const auto it = found->Items.find(item);
  if (it == found->Items.end()) return 0;
  switch (code) {
    case TVGN_PARENT:
      return it->second.Parent;
    case TVGN_CHILD: {
      const auto children = Siblings(*found, item);
      return children.empty() ? 0 : children.front();
    }
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      const auto siblings = Siblings(*found, it->second.Parent);
      // The item is in its own parent's list, so the search succeeds and at + 1 is at most the
      // end.
      const auto at = std::find(siblings.begin(), siblings.end(), item);
      if (code == TVGN_NEXT) return at + 1 == siblings.end() ? 0 : *(at + 1);
      return at == siblings.begin() ? 0 : *(at - 1);
    }
    default:
      return 0;
  }
}

std::optional<uint32_t> InMemoryTreeViews::GetItemState(WindowHandle tree, TreeItem item,
                                                        uint32_t mask) const {
  const Tree* found = Find(tree);
  if (!found) return std::nullopt;
  const auto it = found->Items.find(item);
  if (it == found->Items.end()) return std::nullopt;
  return it->second.State & mask;
}

bool InMemoryTreeViews::SetItemState(WindowHandle tree, TreeItem item, uint32_t state,
                                     uint32_t mask) {
  Tree* found = Find(tree);
  if (!found) return false;
  const auto it = found->Items.find(item);
  if (it == found->Items.end()) return false;
  // Bits outside the mask are kept. State 0x25 set to 0x12 under mask 0x0F becomes 0x20 | 0x02 =
  // 0x22.
  it->second.State = (it->second.State & ~mask) | (state & mask);
  return true;
}

bool InMemoryTreeViews::SetItemChildren(WindowHandle tree, TreeItem item, int32_t children) {
  Tree* found = Find(tree);
  if (!found) return false;
  const auto it = found->Items.find(item);
  if (it == found->Items.end()) return false;
  it->second.Children = children;
  return true;
}

std::optional<std::string> InMemoryTreeViews::GetItemText(WindowHandle tree, TreeItem item,
                                                          int32_t bufferSize) const {
  const Tree* found = Find(tree);
  if (!found) return std::nullopt;
  const auto it = found->Items.find(item);
  if (it == found->Items.end()) return std::nullopt;
  // One character is reserved for the terminator: size 4 gives "Lab" for "Label". Sizes of 1 or
  // less must stop here, since a negative count would turn into a huge size_t.
  if (bufferSize <= 1) return std::string();
  return it->second.Text.substr(0, static_cast<size_t>(bufferSize - 1));
}

WindowHandle InMemoryTreeViews::SetToolTips(WindowHandle tree, WindowHandle tooltip) {
  Tree* found = Find(tree);
  if (!found) return 0;
  return std::exchange(found->Tooltip, tooltip);
}

WindowHandle InMemoryTreeViews::GetToolTips(WindowHandle tree) const {
  const Tree* found = Find(tree);
  return found ? found->Tooltip : 0;
}

WindowHandle InMemoryTreeViews::GetEditControl(WindowHandle tree) const {
  const Tree* found = Find(tree);
  return found ? found->Edit : 0;
}

TreeItem InMemoryTreeViews::HitTest(WindowHandle tree, Point client, uint32_t& flags) const {
  flags = 0;
  const Tree* found = Find(tree);
  if (!found) return 0;
  const auto clientRect = CurrentWindowFrames().GetClientRect(tree).value_or(Rect{});
  // A point outside can set two bits, such as above and to the left; it never reaches the row
  // lookup, so the division below sees no negative y.
  if (client.x < 0) flags |= TVHT_TOLEFT;
  if (client.x >= clientRect.right) flags |= TVHT_TORIGHT;
  if (client.y < 0) flags |= TVHT_ABOVE;
  if (client.y >= clientRect.bottom) flags |= TVHT_BELOW;
  if (flags != 0) return 0;
  const auto shown = Shown(*found);
  // With Top 3, y = 40 gives 40 / 16 + 3 = row 5. The sum is 64-bit so that a very large Top
  // cannot overflow.
  const int64_t row = client.y / kTreeItemHeight + int64_t{found->Top};
  if (row >= static_cast<int64_t>(shown.size())) {
    flags = TVHT_NOWHERE;
    return 0;
  }
  const TreeItem item = shown[static_cast<size_t>(row)];
  // Has a value, because the item was just taken from this tree. For a level 1 item with five
  // characters, left is 38 and right 72: x below 19 is the indent, 19 to 37 the state icon, 38 to
  // 71 the label. The indent reports TVHT_NOWHERE but still returns the item.
  const auto label = GetItemRect(tree, item, true);
  if (client.x < label->left - kTreeIndent) {
    flags = TVHT_NOWHERE;  // the indent
  } else if (client.x < label->left) {
    flags = TVHT_ONITEMSTATEICON;
  } else if (client.x < label->right) {
    flags = TVHT_ONITEMLABEL;
  } else {
    flags = TVHT_ONITEMRIGHT;
  }
  return item;
}

std::optional<Rect> InMemoryTreeViews::GetItemRect(WindowHandle tree, TreeItem item,
                                                   bool textOnly) const {
  const Tree* found = Find(tree);
  if (!found || found->Items.count(item) == 0) return std::nullopt;
  const auto shown = Shown(*found);
  const auto row = static_cast<int32_t>(std::find(shown.begin(), shown.end(), item) - shown.begin());
  // Rows scrolled off the top get negative coordinates: row 1 with Top 3 starts at -32.
  const int32_t top = (row - found->Top) * kTreeItemHeight;
  if (!textOnly) {
    const auto client = CurrentWindowFrames().GetClientRect(tree).value_or(Rect{});
    return Rect{0, top, client.right, top + kTreeItemHeight};
  }
  const int32_t left = kTreeIndent * (Level(*found, item) + 1);
  const auto chars = static_cast<int32_t>(found->Items.at(item).Text.size());
  return Rect{left, top, left + kTreeCharWidth * chars + kTreeLabelPadding, top + kTreeItemHeight};
}

const InMemoryTreeViews::Tree* InMemoryTreeViews::Find(WindowHandle tree) const {
  const auto it = trees_.find(tree);
  return it == trees_.end() ? nullptr : &it->second;
}

InMemoryTreeViews::Tree* InMemoryTreeViews::Find(WindowHandle tree) {
  const auto it = trees_.find(tree);
  return it == trees_.end() ? nullptr : &it->second;
}

std::vector<TreeItem> InMemoryTreeViews::Siblings(const Tree& tree, TreeItem parent) const {
  std::vector<TreeItem> result;
  for (TreeItem item : tree.Order) {
    if (tree.Items.at(item).Parent == parent) result.push_back(item);
  }
  return result;
}

// Walks the tree depth first with a stack. Lists are pushed in reverse so that the first child is
// popped next, giving each parent, then its whole subtree, then its next sibling.
std::vector<TreeItem> InMemoryTreeViews::Shown(const Tree& tree) const {
  std::vector<TreeItem> result;
  std::vector<TreeItem> pending = Siblings(tree, 0);
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    const TreeItem item = pending.back();
    pending.pop_back();
    result.push_back(item);
    auto children = Siblings(tree, item);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return result;
}

int32_t InMemoryTreeViews::Level(const Tree& tree, TreeItem item) const {
  int32_t level = 0;
  for (TreeItem up = tree.Items.at(item).Parent; up != 0; up = tree.Items.at(up).Parent) ++level;
  return level;
}

TreeViews& CurrentTreeViews() {
  if (!tCurrent) tCurrent = std::make_unique<InMemoryTreeViews>();
  return *tCurrent;
}

// Hands the old object to the caller instead of destroying it, which lets ScopedTreeViews put it
// back.
std::unique_ptr<TreeViews> SetTreeViews(std::unique_ptr<TreeViews> trees) {
  std::unique_ptr<TreeViews> previous = std::move(tCurrent);
  tCurrent = std::move(trees);
  return previous;
}

TreeNode* TreeNode::Child() const {
  const auto children = control_->Siblings(this);
  return children.empty() ? nullptr : children.front();
}

TreeNode* TreeNode::Next() const {
  const auto siblings = control_->Siblings(parent_);
  // A node is always among its parent's children, so the search cannot fail; a null parent selects
  // the top level.
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  return at + 1 == siblings.end() ? nullptr : *(at + 1);
}

TreeNode* TreeNode::Previous() const {
  const auto siblings = control_->Siblings(parent_);
  const auto at = std::find(siblings.begin(), siblings.end(), this);
  return at == siblings.begin() ? nullptr : *(at - 1);
}

TreeNode* TreeNode::FirstSibling() const { return control_->Siblings(parent_).front(); }

// The control keeps a reference to trees, which must outlive it.
TreeViewControl::TreeViewControl(InMemoryTreeViews& trees) : TreeViewControl(trees, trees.CreateTreeView()) {}

TreeNode* TreeViewControl::Nodes(int32_t index) const {
  if (index < 1 || index > NodesCount()) {
    RaisePlatformError(35600, "TreeView", "Index out of bounds");
  }
  return nodes_[static_cast<size_t>(index - 1)].get();
}

// The parent must be a node of this control, as its item number is looked up in this window. Nodes
// are held by pointer, so the returned address stays valid when the vector grows.
TreeNode* TreeViewControl::Add(TreeNode* parent, std::string text) {
  auto node = std::make_unique<TreeNode>();
  node->control_ = this;
  node->parent_ = parent;
  node->text_ = text;
  node->item_ = trees_.InsertItem(hwnd_, parent ? parent->item_ : 0, std::move(text));
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

std::vector<TreeNode*> TreeViewControl::Siblings(const TreeNode* parent) const {
  std::vector<TreeNode*> result;
  for (const auto& node : nodes_) {
    if (node->parent_ == parent) result.push_back(node.get());
  }
  return result;
}

}  // namespace runtime::ui
