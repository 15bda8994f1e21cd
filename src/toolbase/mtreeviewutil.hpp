// The tree view routines behind GTreeViewUtil: node/item translation between
// the TreeView control and its window by sibling positions, overlay images,
// expand buttons, item texts, the tooltip window and pending label edits.
// Handles that name no tree view or item give 0, False, empty or Nothing.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/tree_view.hpp"

namespace toolbase::MTreeViewUtil {

// Nothing (nullptr) when the walk fails (an empty tree, for one); with
// hItem 0 the first top-level node.
runtime::ui::TreeNode* GetNodeFromTVItem(runtime::ui::TreeViewControl& objTreeView, int32_t hItem);
// 0 for an empty tree; with nod Nothing the first top-level item.
int32_t GetTVItemFromNode(runtime::ui::TreeViewControl& objTreeView, runtime::ui::TreeNode* nod);
int32_t GetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem);
bool SetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem, int32_t dwIndex);
bool SetTVItemButton(int32_t hwndTV, int32_t hItem, bool fAdd);
// At most cbItem - 1 characters, up to the first NUL; empty for cbItem 0 or less.
std::string GetTVItemText(int32_t hwndTV, int32_t hItem, int32_t cbItem);
// The tooltip window the tree view used before.
int32_t SetTVToolTipsHwnd(int32_t hwndTV, int32_t hWndToolTip);
bool IsTVEditPending(int32_t hwndTV);
// Ends an open label edit as if Enter were pressed.
void CompletePendingTVEdit(int32_t hwndTV);

}  // namespace toolbase::MTreeViewUtil
