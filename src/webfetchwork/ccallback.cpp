#include "webfetchwork/ccallback.hpp"

#include <chrono>
#include <vector>

#include "runtime/event_loop.hpp"
#include "webfetchwork/frm_timer.hpp"

namespace webfetchwork {

CCallBack::~CCallBack() { Unload(); }

void CCallBack::DelayedCall(std::shared_ptr<runtime::Object> target, int32_t delay, std::string_view method) {
  m_Target = std::move(target);
  m_Method = method;
  period_ = delay;
  if (!loaded_) {
    loaded_ = true;
    TimerWindowLoaded();
  }
  // The armed call holds the object: the caller may let go of it at once.
  runtime::EventLoop::Current().add_timer(std::chrono::milliseconds(period_ > 0 ? period_ : 0),
                                          [self = shared_from_this()] { self->Tick(); });
}

void CCallBack::Tick() noexcept {
  if (!loaded_) return;
  Unload();
  if (!m_Target) return;
  try {
    std::vector<runtime::Variant> args;
    runtime::CallByName(m_Target, m_Method, args);
  } catch (...) {
    // A delayed call's failure has nobody to go to.
  }
}

void CCallBack::Unload() noexcept {
  if (!loaded_) return;
  loaded_ = false;
  TimerWindowUnloaded();
}

}  // namespace webfetchwork
