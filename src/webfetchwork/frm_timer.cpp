#include "webfetchwork/frm_timer.hpp"

#include <atomic>
#include <chrono>
#include <utility>

namespace webfetchwork {

namespace {

std::atomic<int32_t> g_loadedTimerWindows{0};

std::function<void()>& AllUnloadedHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void TimerWindowLoaded() { ++g_loadedTimerWindows; }
void TimerWindowUnloaded() {
  if (--g_loadedTimerWindows == 0 && AllUnloadedHandler()) AllUnloadedHandler()();
}

void OnAllTimerWindowsUnloaded(std::function<void()> handler) { AllUnloadedHandler() = std::move(handler); }

int32_t LoadedTimerWindows() { return g_loadedTimerWindows.load(); }

frmTimer::frmTimer() : loop_(runtime::EventLoop::Current().weak_ref()) { TimerWindowLoaded(); }

frmTimer::~frmTimer() {
  Disarm();
  Unload();
}

void frmTimer::TimerEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    Arm();
  } else {
    Disarm();
  }
}

void frmTimer::Interval(int32_t milliseconds) {
  m_Interval = milliseconds;
  if (milliseconds > kMaxSlice) {
    m_Slice = kMaxSlice;
    m_Remaining = milliseconds - kMaxSlice;
  } else {
    m_Slice = milliseconds;
    m_Remaining = 0;
  }
  if (enabled_) Arm();
}

void frmTimer::KillTimer() {
  enabled_ = false;
  Disarm();
  Unload();
}

void frmTimer::Arm() {
  Disarm();
  // A window timer with a period of 0 does not run.
  if (!loaded_ || !enabled_ || m_Slice <= 0) return;
  const auto loop = loop_.lock();
  if (!loop) return;
  timerId_ = loop->add_timer(std::chrono::milliseconds(m_Slice), [this] { Tick(); });
}

void frmTimer::Disarm() {
  if (timerId_ == 0) return;
  if (const auto loop = loop_.lock()) loop->cancel_timer(timerId_);
  timerId_ = 0;
}

void frmTimer::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  TimerWindowUnloaded();
}

void frmTimer::Tick() {
  timerId_ = 0;
  // A handler may drop the last reference to this timer.
  const std::shared_ptr<frmTimer> keep = weak_from_this().lock();
  if (m_Remaining > 0) {
    if (m_Remaining > kMaxSlice) {
      m_Slice = kMaxSlice;
      m_Remaining -= kMaxSlice;
    } else {
      m_Slice = m_Remaining;
      m_Remaining = 0;
    }
  } else {
    const std::vector<FiredHandler> handlers = fired_;
    for (const FiredHandler& handler : handlers) {
      if (handler) handler(m_Interval);
    }
    if (!loaded_) return;  // a handler killed it
    Interval(m_Interval);
  }
  if (m_Done) KillTimer();
  // A repeating timer: the next slice counts from the end of this tick,
  // unless a handler set a new period already.
  if (timerId_ == 0) Arm();
}

}  // namespace webfetchwork
