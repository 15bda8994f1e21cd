#include "runtime_qt/qt_loop.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "runtime/com_error.hpp"

namespace runtime_qt {

// Runs the runtime loop's passes from Qt's loop. Whenever Qt is about to
// block it learns what the runtime loop waits on: its descriptors become
// socket notifiers and its next deadline (or a posted call) one Qt timer, so
// an idle pair of loops sleeps until something happens.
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
    Attach();
  }

  ~Driver() {
    for (const auto& [key, notifier] : notifiers_) delete notifier;
  }

  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

private:
  using Key = std::pair<int, QSocketNotifier::Type>;

  void Attach() {
    if (dispatcher_) return;
    dispatcher_ = QAbstractEventDispatcher::instance();
    if (!dispatcher_) return;
    // The timer as context: the connection ends with the driver.
    QObject::connect(dispatcher_, &QAbstractEventDispatcher::aboutToBlock, &timer_, [this] { Sync(); });
  }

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
    Attach();
    Sync();
  }

  // Arms what the runtime loop waits on now, and nothing while one of its
  // handlers runs (it returns to its own pass, which Qt does not drive).
  void Sync() {
    runtime::EventLoop& loop = runtime::EventLoop::Current();
    const bool idle = loop.depth() == 0;
    std::set<Key> wanted;
    if (idle) {
      for (const auto& [fd, events] : loop.idle_watches()) {
        // A watch for neither still hears of errors and hang-ups.
        if ((events & runtime::ioRead) != 0 || (events & runtime::ioWrite) == 0) wanted.insert({fd, QSocketNotifier::Read});
        if ((events & runtime::ioWrite) != 0) wanted.insert({fd, QSocketNotifier::Write});
      }
    }
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
      if (wanted.contains(it->first)) {
        it->second->setEnabled(true);
        ++it;
        continue;
      }
      // Possibly the sender of the signal being handled.
      it->second->setEnabled(false);
      it->second->deleteLater();
      it = notifiers_.erase(it);
    }
    for (const Key& key : wanted) {
      if (notifiers_.contains(key)) continue;
      auto* notifier = new QSocketNotifier(key.first, key.second);
      QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
        // Level-triggered: quiet until the next sync, or it fires again at once.
        notifier->setEnabled(false);
        Tick();
      });
      notifiers_.emplace(key, notifier);
    }

    using std::chrono::milliseconds;
    const auto next = idle ? loop.next_timer() : std::nullopt;
    if (idle && loop.has_posted()) {
      armedFor_.reset();
      timer_.start(0);
      return;
    }
    if (!next) {
      armedFor_.reset();
      timer_.stop();
      return;
    }
    const auto until = std::chrono::ceil<milliseconds>(*next - loop.clock().Now());
    const auto wait = std::clamp(until, milliseconds(0), milliseconds(std::numeric_limits<int>::max()));
    // Re-arming an equal wait would push a running countdown back.
    if (timer_.isActive() && armedFor_ == *next) return;
    armedFor_ = *next;
    timer_.start(static_cast<int>(wait.count()));
  }

  QTimer timer_;
  QPointer<QAbstractEventDispatcher> dispatcher_;
  std::map<Key, QSocketNotifier*> notifiers_;  // owned
  std::optional<runtime::Clock::TimePoint> armedFor_;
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
