/*
 * Swaps the thread's current user interface services for Qt ones and keeps what the swaps return,
 * so that the destructor can undo them. InstallQtPlatform checks the application and the thread,
 * then the constructor makes the swaps and the destructor puts the earlier objects back in reverse
 * order. The loop bridge is part of the state, so the loops are joined before the first swap and
 * parted after the last one is undone.
 */
#include "runtime_qt/qt_platform.hpp"

#include <QApplication>
#include <QThread>

#include "runtime/com_error.hpp"
#include "runtime/list_view.hpp"
#include "runtime/tooltip_window.hpp"
#include "runtime/tree_view.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_list_views.hpp"
#include "runtime_qt/qt_loop.hpp"
#include "runtime_qt/qt_presenter.hpp"
#include "runtime_qt/qt_tooltip_windows.hpp"
#include "runtime_qt/qt_tree_views.hpp"
#include "runtime_qt/qt_window_table.hpp"
#include "runtime_qt/qt_window_system.hpp"

namespace runtime_qt {

// Owns the replaced services while the Qt ones are current. The earlier window system has no
// member here because QtWindowSystem holds it.
struct QtPlatform::State {
  std::unique_ptr<runtime::ui::Presenter> previousPresenter;
  std::unique_ptr<runtime::ui::WindowHandles> previousHandles;
  std::unique_ptr<runtime::ui::WindowFrames> previousFrames;
  std::unique_ptr<runtime::ui::ListViews> previousListViews;
  std::unique_ptr<runtime::ui::TreeViews> previousTreeViews;
  std::unique_ptr<runtime::ui::TooltipWindows> previousTooltips;
  QtLoopBridge loop;
};

QtPlatform::QtPlatform() : state_(std::make_unique<State>()) {
  state_->previousPresenter = runtime::ui::SetPresenter(std::make_unique<QtPresenter>());
  // The window system made before (or the default) keeps serving the printer.
  runtime::ui::SetWindowSystem(
      std::make_unique<QtWindowSystem>(runtime::ui::SetWindowSystem(nullptr)));
  QtWindowTable& table = QtWindowTable::Current();
  state_->previousHandles = runtime::ui::SetWindowHandles(table.NewWindowHandles());
  state_->previousFrames = runtime::ui::SetWindowFrames(table.NewWindowFrames());
  state_->previousListViews = runtime::ui::SetListViews(std::make_unique<QtListViews>());
  state_->previousTreeViews = runtime::ui::SetTreeViews(std::make_unique<QtTreeViews>());
  state_->previousTooltips = runtime::ui::SetTooltipWindows(std::make_unique<QtTooltipWindows>());
}

QtPlatform::~QtPlatform() {
  runtime::ui::SetTooltipWindows(std::move(state_->previousTooltips));
  runtime::ui::SetTreeViews(std::move(state_->previousTreeViews));
  runtime::ui::SetListViews(std::move(state_->previousListViews));
  runtime::ui::SetWindowFrames(std::move(state_->previousFrames));
  runtime::ui::SetWindowHandles(std::move(state_->previousHandles));
  // Taking the current window system out gives this function ownership of it, so TakePrevious can
  // hand back the wrapped one before the Qt object dies at the end of the body.
  auto current = runtime::ui::SetWindowSystem(nullptr);
  if (auto* qt = dynamic_cast<QtWindowSystem*>(current.get())) runtime::ui::SetWindowSystem(qt->TakePrevious());
  runtime::ui::SetPresenter(std::move(state_->previousPresenter));
}

std::unique_ptr<QtPlatform> InstallQtPlatform() {
  // The cast gives null without an application object and also for a plain QCoreApplication or
  // QGuiApplication, neither of which can carry widgets.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "runtime_qt.InstallQtPlatform",
                                "There is no QApplication");
  }
  // Comes second because it reads through qApp, which the check above has shown to exist.
  if (QThread::currentThread() != qApp->thread()) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "runtime_qt.InstallQtPlatform",
                                "Qt widgets live on the thread that made the QApplication");
  }
  return std::make_unique<QtPlatform>();
}

}  // namespace runtime_qt
