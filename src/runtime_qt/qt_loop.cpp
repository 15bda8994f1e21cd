#include "runtime_qt/qt_loop.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <iostream>

#include "runtime/com_error.hpp"

namespace runtime_qt {

// Runs the runtime loop's passes from Qt's loop.
class QtLoopBridge::Driver {
public:
  // While a pass of the driver runs at this depth of the runtime loop, Qt's
  // loop is what called it: asking Qt for its events there would only nest.
  int passDepth = 0;

  Driver() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(0);
  }

private:
  void Tick() {
    runtime::EventLoop& loop = runtime::EventLoop::Current();
    // Inside a runtime handler the runtime loop is running already: its own
    // passes serve it, and a pass from here would nest needlessly.
    if (loop.depth() == 0) {
      passDepth = 1;
      try {
        loop.run_once();
      } catch (const std::exception& error) {
        std::cerr << "runtime loop: " << error.what() << std::endl;
        QCoreApplication::exit(1);
      }
      passDepth = 0;
    }
    Schedule(runtime::EventLoop::Current());
  }

  void Schedule(runtime::EventLoop& loop) {
    using std::chrono::milliseconds;
    milliseconds wait = kForeignWait;
    if (const auto next = loop.next_timer()) {
      const auto until = std::chrono::ceil<milliseconds>(*next - loop.clock().Now());
      wait = std::clamp(until, milliseconds(0), kForeignWait);
    }
    timer_.start(static_cast<int>(wait.count()));
  }

  QTimer timer_;
};

QtLoopBridge::QtLoopBridge()
    : driver_(std::make_unique<Driver>()), previous_(runtime::EventLoop::SetForeignLoop(this)) {}

QtLoopBridge::~QtLoopBridge() { runtime::EventLoop::SetForeignLoop(previous_); }

bool QtLoopBridge::ProcessPending() {
  if (driver_->passDepth != 0 && runtime::EventLoop::Current().depth() <= driver_->passDepth) return false;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr) return false;
  return dispatcher->processEvents(QEventLoop::AllEvents);
}

}  // namespace runtime_qt
