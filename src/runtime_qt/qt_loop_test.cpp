#include "runtime_qt/qt_loop.hpp"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>

#include "runtime/event_loop.hpp"
#include "runtime_qt/qt_test_support.hpp"

namespace runtime_qt {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() {
    if (::pipe(fds.data()) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::array<int, 2> fds{-1, -1};
};

TEST(QtLoopBridgeTest, AnIdlePairOfLoopsSleepsUntilSomethingHappens) {
  Pipe pipe;
  runtime::EventLoop loop;  // current while the test runs; its watch ends with it
  QtLoopBridge bridge;
  std::string received;
  loop.watch(pipe.fds[0], runtime::ioRead, [&](unsigned) {
    char byte = 0;
    if (::read(pipe.fds[0], &byte, 1) == 1) received += byte;
  });
  loop.add_timer(1h, [] {});
  int blocks = 0;
  const QMetaObject::Connection counting = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocks; });
  // The runtime loop waits on a descriptor and an hour-long timer: Qt's loop
  // should block once and stay asleep (polling every 10 ms blocks 20 times).
  QEventLoop qtLoop;
  QTimer::singleShot(200, &qtLoop, &QEventLoop::quit);
  qtLoop.exec();
  EXPECT_LE(blocks, 4);

  // The descriptor still wakes it.
  QTimer::singleShot(1, [&] { EXPECT_EQ(::write(pipe.fds[1], "x", 1), 1); });
  EXPECT_TRUE(runtime_qt::testing::QtWaitFor([&] { return received == "x"; }));
  QObject::disconnect(counting);
}

TEST(QtLoopBridgeTest, ACallPostedOrATimerAddedFromAQtHandlerRuns) {
  QtLoopBridge bridge;
  runtime::EventLoop& loop = runtime::EventLoop::Current();
  bool posted = false;
  bool timed = false;
  QTimer::singleShot(1, [&] {
    loop.post([&] { posted = true; });
    loop.add_timer(5ms, [&] { timed = true; });
  });
  EXPECT_TRUE(runtime_qt::testing::QtWaitFor([&] { return posted && timed; }));
}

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
