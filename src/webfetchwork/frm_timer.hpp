// frmTimer: the engine's repeating interval timer (the queue timer), a hidden
// timer window of the original made of an event-loop timer of the thread's
// current loop. It raises Fired once per interval and waits intervals longer
// than 32000 ms as a chain of slices. A loaded timer keeps the program alive
// (LoadedTimerWindows) until KillTimer, the close after Done, or its end.
//
//   auto timer = std::make_shared<frmTimer>();
//   timer->OnFired([](int32_t interval) { Tick(); });
//   timer->Interval(3000);
//   timer->TimerEnabled(true);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/event_loop.hpp"

namespace webfetchwork {

// Timer windows (frmTimer and CCallBack) loaded in this process.
int32_t LoadedTimerWindows();
// Internal: the timer windows count themselves in and out.
void TimerWindowLoaded();
void TimerWindowUnloaded();
// The program's exit rule: called (from the unloading window's thread) each
// time the count drops to 0; empty removes it.
void OnAllTimerWindowsUnloaded(std::function<void()> handler);

class frmTimer : public std::enable_shared_from_this<frmTimer> {
public:
  static constexpr int32_t kMaxSlice = 32000;
  using FiredHandler = std::function<void(int32_t interval)>;

  frmTimer();
  ~frmTimer();
  frmTimer(const frmTimer&) = delete;
  frmTimer& operator=(const frmTimer&) = delete;

  bool TimerEnabled() const noexcept { return enabled_; }
  void TimerEnabled(bool enabled);
  // Stores the full interval and starts a new slice sequence; the running
  // state is kept (a running timer counts its new slice from now).
  void Interval(int32_t milliseconds);
  int32_t Interval() const noexcept { return m_Interval; }
  void KillTimer();
  // Closes the window after its next tick.
  void Done() noexcept { m_Done = true; }
  bool Loaded() const noexcept { return loaded_; }

  // Handlers of Fired, called in the order they were added.
  void OnFired(FiredHandler handler) { fired_.push_back(std::move(handler)); }

private:
  void Arm();
  void Disarm();
  void Tick();
  void Unload();

  int32_t m_Interval = 0;
  int32_t m_Slice = 0;
  int32_t m_Remaining = 0;
  bool m_Done = false;
  bool enabled_ = false;
  bool loaded_ = true;
  std::weak_ptr<runtime::EventLoop> loop_;
  runtime::EventLoop::TimerId timerId_ = 0;
  std::vector<FiredHandler> fired_;
};

}  // namespace webfetchwork
