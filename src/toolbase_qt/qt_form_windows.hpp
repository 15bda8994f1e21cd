// The library's form models drawn on Qt Widgets (see toolbase/form_windows.hpp):
//   splash form  a frameless window outside the task bar: the picture, the
//                release, status and rights labels in their places, fonts and
//                colours, redrawn from the model on Refresh;
//   about box    a fixed dialog centred on the screen: the picture, the two
//                list views with their columns, the option buttons and OK
//                (default and cancel: Esc closes it). The option buttons and
//                header clicks call the model's event members and the lists
//                are filled again from the model.
// A picture Qt cannot decode raises 481, as the models do for a file that is
// no picture. Object names are the controls' names, for tests and tools.
#pragma once

#include <memory>

#include "toolbase/form_windows.hpp"

namespace toolbase_qt {

class QtFormWindows : public toolbase::FormWindows {
public:
  QtFormWindows();
  ~QtFormWindows() override;

  void ShowSplash(toolbase::FSplash& form) override;
  void RefreshSplash(toolbase::FSplash& form) noexcept override;
  void UnloadSplash(toolbase::FSplash& form) noexcept override;
  void ShowAbout(toolbase::FAbout& form) override;

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace toolbase_qt
