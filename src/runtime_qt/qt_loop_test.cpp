#include "runtime_qt/qt_loop.hpp"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include "runtime/event_loop.hpp"
#include "runtime_qt/qt_test_support.hpp"

namespace runtime_qt {
namespace {

using namespace std::chrono_literals;

TEST(QtLoopBridgeTest, ANestedRuntimeWaitKeepsAQtTimerFiring) {
  QtLoopBridge bridge;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  runtime::EventLoop& loop = runtime::EventLoop::Current();
  // The runtime loop has nothing of its own to do: without the bridge it
  // would sleep through to the deadline.
  EXPECT_TRUE(loop.run_until([&] { return ticks >= 3; }, 10s));
}

TEST(QtLoopBridgeTest, QtsLoopRunsARuntimeTimerOnTime) {
  QtLoopBridge bridge;
  runtime::EventLoop& loop = runtime::EventLoop::Current();
  const auto start = loop.clock().Now();
  runtime::Clock::TimePoint firedAt{};
  QEventLoop qtLoop;
  loop.add_timer(30ms, [&] {
    firedAt = loop.clock().Now();
    qtLoop.quit();
  });
  QTimer::singleShot(10000, &qtLoop, &QEventLoop::quit);  // the deadline
  qtLoop.exec();
  ASSERT_NE(firedAt, runtime::Clock::TimePoint{}) << "the runtime timer never ran";
  EXPECT_GE(firedAt - start, 30ms);
}

TEST(QtLoopBridgeTest, AQtHandlerWaitingOnTheRuntimeLoopStillServesQt) {
  QtLoopBridge bridge;
  runtime::EventLoop& loop = runtime::EventLoop::Current();
  bool answered = false;
  int qtTicks = 0;
  QTimer qtTimer;
  QObject::connect(&qtTimer, &QTimer::timeout, [&] { ++qtTicks; });
  qtTimer.start(1);
  // A runtime timer whose handler waits, as a transport waits for an answer,
  // while Qt's loop is the one running.
  loop.add_timer(1ms, [&] {
    const int before = qtTicks;
    answered = loop.run_until([&] { return qtTicks >= before + 3; }, 10s);
  });
  EXPECT_TRUE(runtime_qt::testing::QtWaitFor([&] { return answered; }));
}

}  // namespace
}  // namespace runtime_qt
