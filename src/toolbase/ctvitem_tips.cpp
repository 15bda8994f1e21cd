/*
 * Swaps its own tooltip window into a tree view and fills it with the text of the item under the
 * mouse when that item does not fit the client area. Attach hooks WM_NCHITTEST and keeps the
 * former tooltip handle for Detach; mouse positions then reach UpdateTip in screen coordinates.
 * The last item and client rectangle are remembered to spare repeated work while the mouse stays
 * on one item.
 */
#include "toolbase/ctvitem_tips.hpp"

#include "runtime/tree_view.hpp"
#include "toolbase/gtreeviewutil.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

constexpr uint32_t kOnItem = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr int32_t kItemTextBuffer = 5000;

}  // namespace

CTVItemTips::~CTVItemTips() { Detach(tree_); }

void CTVItemTips::Attach(int32_t hWndA) {
  tree_ = hWndA;
  if (hWndA == 0) return;
  MakeToolTip();
  AttachMessage(this, hWndA, WM_NCHITTEST);
  formerToolTip_ = GTreeViewUtil.SetTVToolTipsHwnd(hWndA, tooltip_->hwnd());
}

void CTVItemTips::Detach(int32_t /*hWndA*/) {
  lastItem_ = 0;
  if (tree_ == 0) return;
  DetachMessage(this, tree_, WM_NCHITTEST);
  GTreeViewUtil.SetTVToolTipsHwnd(tree_, formerToolTip_);
  tree_ = 0;
}

void CTVItemTips::ClearTip() {
  if (tooltip_) tooltip_->SetText(tree_, "");
  lastItem_ = 0;
}

void CTVItemTips::UpdateTip(int32_t x, int32_t y) {
  const auto& frames = CurrentWindowFrames();
  const auto point = frames.ScreenToClient(tree_, {x, y});
  if (!point) return;
  const auto& trees = CurrentTreeViews();
  uint32_t flags = 0;
  const TreeItem item = trees.HitTest(tree_, *point, flags);
  if (item == 0) return;
  if ((flags & kOnItem) == 0) {
    ClearTip();
    return;
  }
  const Rect client = frames.GetClientRect(tree_).value_or(Rect{});
  if (client != lastClient_) {
    // Whether an item is cut depends on the client area, so a resize forgets the last item and the
    // same one is judged again.
    lastItem_ = 0;
    tooltip_->SetText(tree_, "");
    lastClient_ = client;
  }
  if (item == lastItem_) return;
  lastItem_ = item;
  const Rect r = trees.GetItemRect(tree_, item, true).value_or(Rect{});
  // The slack of two pixels lets a text end just past the right edge without counting as cut.
  const Rect widened{client.left, client.top, client.right + 2, client.bottom};
  const bool cut =
      !(PtInRect(widened, {r.left, r.top}) && PtInRect(widened, {r.right, r.bottom}));
  tooltip_->SetText(tree_, cut ? GTreeViewUtil.GetTVItemText(tree_, item, kItemTextBuffer) : "");
}

}  // namespace toolbase
