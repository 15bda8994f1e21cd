// The runtime's event loop and Qt's as one loop on the GUI thread:
//   - while a runtime loop runs (a nested run_until waiting for an answer),
//     each of its passes lets Qt handle its pending events, and no pass
//     waits longer than kForeignWait before asking Qt again;
//   - while Qt's loop runs (exec, a modal dialog), the runtime loop's passes
//     run when one of its watched descriptors is ready (socket notifiers),
//     at its next timer's deadline and for its posted calls (a precise Qt
//     timer); each time Qt is about to block the bridge re-arms both from
//     the runtime loop, so two idle loops sleep until something happens.
// A runtime handler's error cannot leave through Qt: it ends Qt's loop with
// exit code 1 after being written to standard error, as an error leaving the
// runtime loop's run() would end the program.
#pragma once

#include <chrono>
#include <memory>

#include "runtime/event_loop.hpp"

namespace runtime_qt {

inline constexpr std::chrono::milliseconds kForeignWait{10};

class QtLoopBridge : public runtime::ForeignLoop {
public:
  // Joins the loops on the calling thread until destroyed.
  QtLoopBridge();
  ~QtLoopBridge() override;
  QtLoopBridge(const QtLoopBridge&) = delete;
  QtLoopBridge& operator=(const QtLoopBridge&) = delete;

  bool ProcessPending() override;
  runtime::Clock::Duration MaxWait() const override { return kForeignWait; }

private:
  class Driver;
  std::unique_ptr<Driver> driver_;
  runtime::ForeignLoop* previous_ = nullptr;
};

}  // namespace runtime_qt
