// The presenter of a program on Qt Widgets: a Dialog as a modal box with the
// message box look (icon, text, buttons left to right with "&" access keys),
// Enter pressing the default button and Esc or the close box the cancel
// button (neither closes a box without one); a help button opens the dialog's
// help and leaves the box open. Path requests are Qt's file and folder
// dialogs. A popup menu is a QMenu at the request's screen point: disabled
// items and separators cannot be chosen (keys and clicks pass them by), Esc
// or a click outside closes it without a choice. Installed by
// InstallQtPlatform; made on the GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/ui.hpp"

namespace runtime_qt {

class QtPresenter : public runtime::ui::Presenter {
public:
  std::string ChoosePath(const runtime::ui::PathRequest& request) override;
  std::optional<std::size_t> PopupMenu(const runtime::ui::PopupMenuRequest& menu) override;

  // The object name of the box's buttons ("button0", ...) and of the box
  // itself, so that a test or an automation tool finds them.
  static constexpr const char* kDialogName = "nerimoDialog";
  // The object name of a popup menu; its actions are named "item0", ...
  static constexpr const char* kMenuName = "nerimoMenu";

protected:
  int32_t Present(const runtime::ui::Dialog& dialog) override;
};

}  // namespace runtime_qt
