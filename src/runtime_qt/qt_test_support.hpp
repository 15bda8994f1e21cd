// Helpers of the Qt components' tests: acting on a modal window once it is
// shown, and waiting for a condition while Qt runs, both with a deadline.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace runtime_qt::testing {

// Calls `act` with the widget `find` answers as soon as there is one (from
// inside that widget's own event loop); gives up after `deadline`.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                      std::chrono::milliseconds deadline) {
  auto* poll = new QTimer;
  auto started = std::chrono::steady_clock::now();
  QObject::connect(poll, &QTimer::timeout, [poll, find = std::move(find), act = std::move(act), started, deadline] {
    QWidget* shown = find();
    const bool late = std::chrono::steady_clock::now() - started > deadline;
    if (shown == nullptr && !late) return;
    poll->stop();
    poll->deleteLater();
    if (shown != nullptr) act(shown);
  });
  poll->start(1);
}

// Calls `act` with the active modal widget as soon as one is shown.
inline void WhenModal(std::function<void(QWidget*)> act,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  WhenShown([] { return QApplication::activeModalWidget(); }, std::move(act), deadline);
}

// Calls `act` with the open popup (a menu) as soon as one is shown.
inline void WhenPopup(std::function<void(QWidget*)> act,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  WhenShown([] { return QApplication::activePopupWidget(); }, std::move(act), deadline);
}

// Runs Qt's loop until `done()` or the deadline; true when `done()` came true.
inline bool QtWaitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  if (done()) return true;
  const auto until = std::chrono::steady_clock::now() + deadline;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || std::chrono::steady_clock::now() > until) loop.quit();
  });
  check.start(2);
  loop.exec();
  return done();
}

}  // namespace runtime_qt::testing
