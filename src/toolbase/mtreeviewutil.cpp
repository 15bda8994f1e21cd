/*
 * Translates between the tree view control's node objects and the item handles of its window, and
 * reads or changes single items by handle. The two lookups work by position: they record the place
 * among its siblings of the start and of its ancestors, then replay those places from the top on
 * the other side. This holds only while nodes and items have the same shape and order. The
 * remaining functions go straight to CurrentTreeViews with a window handle.
 */
#include "toolbase/mtreeviewutil.hpp"

#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/subclass.hpp"

namespace toolbase::MTreeViewUtil {
namespace {

using namespace runtime::ui;

constexpr uint32_t kOverlayMask = 0xF00;
constexpr int64_t kEnterKeyData = 0x00510001;

[[noreturn]] void ObjectNotSet() { runtime::RaisePlatformError(runtime::errObjectNotSet); }

// Turns a step from a missing node into a raised error, which GetNodeFromTVItem catches and
// answers with nullptr. The result of the step may itself be null; the next step then raises.
TreeNode* Step(TreeNode* node, TreeNode* (TreeNode::*move)() const) {
  if (!node) ObjectNotSet();
  return (node->*move)();
}

}  // namespace

// For the third child of the second root the positions are 3, 2. Read backwards they mean one Next
// from the first root, one Child, then two Next.
TreeNode* GetNodeFromTVItem(TreeViewControl& objTreeView, int32_t hItem) {
  try {
    const WindowHandle tree = objTreeView.hWnd();
    const TreeViews& trees = CurrentTreeViews();
    std::vector<int32_t> positions;  // from hItem up
    for (TreeItem item = hItem; item != 0; item = trees.GetNextItem(tree, item, TVGN_PARENT)) {
      int32_t position = 1;
      for (TreeItem p = trees.GetNextItem(tree, item, TVGN_PREVIOUS); p != 0;
           p = trees.GetNextItem(tree, p, TVGN_PREVIOUS)) {
        ++position;
      }
      positions.push_back(position);
    }
    // The first node of the collection serves only as a way in; it need not be the first root, so
    // the walk climbs to its top ancestor and then goes to the first sibling.
    TreeNode* node = objTreeView.Nodes(1);
    while (node->Parent()) node = node->Parent();
    node = node->FirstSibling();
    for (auto level = positions.rbegin(); level != positions.rend(); ++level) {
      for (int32_t i = 1; i < *level; ++i) node = Step(node, &TreeNode::Next);
      // The last level is the wanted node's own, so there is no step down after it.
      if (level + 1 != positions.rend()) node = Step(node, &TreeNode::Child);
    }
    return node;
  } catch (const runtime::ComError&) {
    return nullptr;
  }
}

// The reverse walk, by the same positions. Errors raised here reach the caller, as nothing catches
// them.
int32_t GetTVItemFromNode(TreeViewControl& objTreeView, TreeNode* nod) {
  const WindowHandle tree = objTreeView.hWnd();
  const TreeViews& trees = CurrentTreeViews();
  std::vector<int32_t> positions;
  for (TreeNode* node = nod; node != nullptr; node = node->Parent()) {
    int32_t position = 1;
    for (TreeNode* p = node->Previous(); p != nullptr; p = p->Previous()) ++position;
    positions.push_back(position);
  }
  TreeItem item = trees.GetNextItem(tree, 0, TVGN_ROOT);
  if (item == 0) return 0;
  // Item is tested before each move, so when the window has fewer items than the nodes suggest the
  // walk stops and 0 is returned.
  for (auto level = positions.rbegin(); level != positions.rend() && item != 0; ++level) {
    for (int32_t i = 1; i < *level && item != 0; ++i) item = trees.GetNextItem(tree, item, TVGN_NEXT);
    if (level + 1 != positions.rend() && item != 0) item = trees.GetNextItem(tree, item, TVGN_CHILD);
  }
  return item;
}

int32_t GetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem) {
  const auto state = CurrentTreeViews().GetItemState(hwndTV, hItem, kOverlayMask);
  // The index lies in bits 8 to 11: a state of 0x300 gives 3. A failed query gives 0, the same as
  // an item without an overlay.
  return state ? static_cast<int32_t>((*state & kOverlayMask) >> 8) : 0;
}

bool SetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem, int32_t dwIndex) {
  // Multiplying by 256 moves the index into the masked bits, 3 becoming 0x300. Four bits hold 0 to
  // 15; 16 would give 0x1000, outside the mask.
  return CurrentTreeViews().SetItemState(hwndTV, hItem, static_cast<uint32_t>(dwIndex) * 256,
                                         kOverlayMask);
}

bool SetTVItemButton(int32_t hwndTV, int32_t hItem, bool fAdd) {
  return CurrentTreeViews().SetItemChildren(hwndTV, hItem, fAdd ? 1 : 0);
}

// An unreadable item and one without text both give an empty string. The text is cut at its first
// NUL, so padding after it does not reach the caller.
std::string GetTVItemText(int32_t hwndTV, int32_t hItem, int32_t cbItem) {
  if (cbItem <= 0) return {};
  std::string text = CurrentTreeViews().GetItemText(hwndTV, hItem, cbItem).value_or(std::string());
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

int32_t SetTVToolTipsHwnd(int32_t hwndTV, int32_t hWndToolTip) {
  return CurrentTreeViews().SetToolTips(hwndTV, hWndToolTip);
}

bool IsTVEditPending(int32_t hwndTV) { return CurrentTreeViews().GetEditControl(hwndTV) != 0; }

// Ends a label edit by sending Enter to its edit control, as if the user had pressed it; without a
// pending edit nothing is sent. The handle is fetched once, so the key-up goes to the same window
// even if the key-down has already ended the edit.
void CompletePendingTVEdit(int32_t hwndTV) {
  const WindowHandle edit = CurrentTreeViews().GetEditControl(hwndTV);
  if (edit == 0) return;
  DeliverMessage(edit, WM_KEYDOWN, VK_RETURN, kEnterKeyData);
  DeliverMessage(edit, WM_KEYUP, VK_RETURN, kEnterKeyData);
}

}  // namespace toolbase::MTreeViewUtil
