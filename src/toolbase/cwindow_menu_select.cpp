/*
 * Listens to a window's menu messages and reports the caption of the item the user is on.
 * WindowProc raises the matching event, then passes the message to the previous procedure and
 * returns its answer. For WM_MENUSELECT it takes the item from wParam and finds the caption by
 * position for a submenu, or by command for other items.
 */
#include "toolbase/cwindow_menu_select.hpp"

#include "runtime/window_frames.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

constexpr int32_t kMenuBuffer = 1024;
// MF_POPUP in the flags word, the high word of WM_MENUSELECT's wParam.
constexpr int64_t kPopupFlag = int64_t{MF_POPUP} << 16;

}  // namespace

void CWindowMenuSelect::Attach(int32_t hWndA) {
  AttachMessage(this, hWndA, WM_MENUSELECT);
  AttachMessage(this, hWndA, WM_ENTERMENULOOP);
  AttachMessage(this, hWndA, WM_EXITMENULOOP);
}

void CWindowMenuSelect::Detach(int32_t hWndA) {
  DetachMessage(this, hWndA, WM_MENUSELECT);
  DetachMessage(this, hWndA, WM_ENTERMENULOOP);
  DetachMessage(this, hWndA, WM_EXITMENULOOP);
}

std::string CWindowMenuSelect::GetMenuCaption(int32_t hMenu, int32_t nPos) const {
  return CurrentWindowFrames().GetMenuString(hMenu, nPos, MF_BYPOSITION, kMenuBuffer);
}

std::string CWindowMenuSelect::GetMenuCaptionByCmdPos(int32_t hMenu, int32_t nPos) const {
  return CurrentWindowFrames().GetMenuString(hMenu, nPos, MF_BYCOMMAND, kMenuBuffer);
}

std::string CWindowMenuSelect::CaptionFromIndex(int32_t hMenu, int32_t lIndex,
                                                bool fByPosition) const {
  if (lIndex < 0) return {};
  return fByPosition ? GetMenuCaption(hMenu, lIndex) : GetMenuCaptionByCmdPos(hMenu, lIndex);
}

int64_t CWindowMenuSelect::WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) {
  if (iMsg == WM_MENUSELECT) {
    // The low word is signed: the 0xFFFF of a closing menu becomes -1 and an identifier of 40000
    // becomes -25536, and CaptionFromIndex answers both with an empty text.
    const int32_t item = SignedLowWord(wParam);
    // A command item is looked up in the window's own menu bar, whatever menu
    // lParam names.
    const std::string caption =
        (wParam & kPopupFlag) != 0
            ? CaptionFromIndex(static_cast<int32_t>(lParam), item, true)
            : CaptionFromIndex(CurrentWindowFrames().GetMenu(hwnd), item, false);
    // Without a caption there is no event, so a client that wants to clear its text when the menu
    // closes needs OnExitMenuLoop.
    if (!caption.empty() && OnMenuSelected) OnMenuSelected(caption);
  } else if (iMsg == WM_ENTERMENULOOP) {
    if (OnEnterMenuLoop) OnEnterMenuLoop();
  } else if (iMsg == WM_EXITMENULOOP) {
    if (OnExitMenuLoop) OnExitMenuLoop();
  }
  return CallOldWindowProc(hwnd, iMsg, wParam, lParam);
}

}  // namespace toolbase
