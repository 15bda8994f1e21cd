// Reports which menu item of a window the user is on (for status-bar texts)
// and when a menu loop starts and ends. Each event is raised before the
// message goes on to the window's previous procedure.
//
//   toolbase::CWindowMenuSelect menus;
//   menus.OnMenuSelected = [&](const std::string& caption) { status.Text = caption; };
//   menus.Attach(hwndForm);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/subclass.hpp"

namespace toolbase {

class CWindowMenuSelect : public runtime::ui::ISubclass {
public:
  CWindowMenuSelect() = default;
  // Detaches whatever the client left attached.
  ~CWindowMenuSelect() override { runtime::ui::DetachAll(this); }
  CWindowMenuSelect(const CWindowMenuSelect&) = delete;
  CWindowMenuSelect& operator=(const CWindowMenuSelect&) = delete;

  // WM_MENUSELECT, WM_ENTERMENULOOP and WM_EXITMENULOOP, in that order.
  void Attach(int32_t hWndA);
  void Detach(int32_t hWndA);

  // Raw menu texts ("&" marks and tab-separated shortcuts kept); empty for
  // no such item, a separator or an item without text.
  std::string GetMenuCaption(int32_t hMenu, int32_t nPos) const;
  // By command identifier, searched in hMenu and its submenus.
  std::string GetMenuCaptionByCmdPos(int32_t hMenu, int32_t nPos) const;
  std::string CaptionFromIndex(int32_t hMenu, int32_t lIndex, bool fByPosition = false) const;

  // Events.
  std::function<void(const std::string& Caption)> OnMenuSelected;
  std::function<void()> OnEnterMenuLoop;
  std::function<void()> OnExitMenuLoop;

  int32_t MsgResponse() const override { return runtime::ui::emrConsume; }
  void MsgResponse(int32_t /*response*/) override {}
  int64_t WindowProc(int32_t hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override;
};

}  // namespace toolbase
