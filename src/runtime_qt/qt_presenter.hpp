// The presenter of a program on Qt Widgets: a Dialog as a modal box with the
// message box look (icon, text, buttons left to right with "&" access keys),
// Enter pressing the default button and Esc or the close box the cancel
// button (neither closes a box without one); a help button opens the dialog's
// help and leaves the box open. Path requests are Qt's file and folder
// dialogs. Installed by InstallQtPlatform; made on the GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ui.hpp"

namespace runtime_qt {

class QtPresenter : public runtime::ui::Presenter {
public:
  std::string ChoosePath(const runtime::ui::PathRequest& request) override;

  // The object name of the box's buttons ("button0", ...) and of the box
  // itself, so that a test or an automation tool finds them.
  static constexpr const char* kDialogName = "nerimoDialog";

protected:
  int32_t Present(const runtime::ui::Dialog& dialog) override;
};

}  // namespace runtime_qt
