// GTreeViewUtil, the tree view helpers, reached without creating anything:
//
//   runtime::ui::TreeNode* node = GTreeViewUtil.GetNodeFromTVItem(tree, hItem);
//
// Every member forwards to the routine of the same name in mtreeviewutil.hpp.
#pragma once

#include "toolbase/mtreeviewutil.hpp"

namespace toolbase {

// Gives object-style access to the tree view routines. The class holds no data: its methods are
// const, pass their arguments on unchanged and hand back whatever the routine returns. Two of them
// take a TreeViewControl and translate between its nodes and the item handles of its window; the
// others need only the raw window handle.
class GTreeViewUtilClass {
public:
  runtime::ui::TreeNode* GetNodeFromTVItem(runtime::ui::TreeViewControl& objTreeView,
                                           int32_t hItem) const {
    return MTreeViewUtil::GetNodeFromTVItem(objTreeView, hItem);
  }
  int32_t GetTVItemFromNode(runtime::ui::TreeViewControl& objTreeView,
                            runtime::ui::TreeNode* nod) const {
    return MTreeViewUtil::GetTVItemFromNode(objTreeView, nod);
  }
  int32_t GetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem) const {
    return MTreeViewUtil::GetTVItemOverlayIndex(hwndTV, hItem);
  }
  bool SetTVItemOverlayIndex(int32_t hwndTV, int32_t hItem, int32_t dwIndex) const {
    return MTreeViewUtil::SetTVItemOverlayIndex(hwndTV, hItem, dwIndex);
  }
  bool SetTVItemButton(int32_t hwndTV, int32_t hItem, bool fAdd) const {
    return MTreeViewUtil::SetTVItemButton(hwndTV, hItem, fAdd);
  }
  std::string GetTVItemText(int32_t hwndTV, int32_t hItem, int32_t cbItem) const {
    return MTreeViewUtil::GetTVItemText(hwndTV, hItem, cbItem);
  }
  int32_t SetTVToolTipsHwnd(int32_t hwndTV, int32_t hWndToolTip) const {
    return MTreeViewUtil::SetTVToolTipsHwnd(hwndTV, hWndToolTip);
  }
  bool IsTVEditPending(int32_t hwndTV) const { return MTreeViewUtil::IsTVEditPending(hwndTV); }
  void CompletePendingTVEdit(int32_t hwndTV) const { MTreeViewUtil::CompletePendingTVEdit(hwndTV); }
};

// Each thread has its own object, so a pointer to it must not outlive the thread it was taken on.
// As the class has no fields, the objects are interchangeable.
inline thread_local GTreeViewUtilClass GTreeViewUtil;

}  // namespace toolbase
