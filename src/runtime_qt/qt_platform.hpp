// Puts the calling thread's user interface on Qt Widgets: the Qt presenter
// (qt_presenter.hpp), the Qt window system (qt_window_system.hpp), the Qt
// window table as the thread's window handles and frames (qt_window_table.hpp),
// list views, tree views and tooltip windows on Qt's item views
// (qt_list_views.hpp, qt_tree_views.hpp, qt_tooltip_windows.hpp) and the
// runtime and Qt loops as one (qt_loop.hpp). For the GUI thread of a program
// that holds a QApplication:
//
//   QApplication application(argc, argv);
//   auto platform = runtime_qt::InstallQtPlatform();
//   ...  // MsgBox, Screen, key state now on Qt
//
// Destroying the platform puts back all that was current before.
#pragma once

#include <memory>

namespace runtime_qt {

class QtPlatform {
public:
  QtPlatform();
  ~QtPlatform();
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Error 5 without a QApplication, or off the thread that made it.
std::unique_ptr<QtPlatform> InstallQtPlatform();

}  // namespace runtime_qt
