// CCallBack: a one-shot delayed call by name. DelayedCall arms a timer of the
// thread's current loop; at its tick the object unloads and calls the named
// method of the target (no arguments, through Invoke), ignoring every
// failure. The caller may drop its reference at once: the armed call keeps
// the object, and counts as a loaded timer window, until its tick.
//
//   std::make_shared<CCallBack>()->DelayedCall(main, 300, "ShutdownMain");
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace webfetchwork {

class CCallBack : public std::enable_shared_from_this<CCallBack> {
public:
  static constexpr int32_t kInitialPeriod = 10;

  CCallBack() = default;
  ~CCallBack();
  CCallBack(const CCallBack&) = delete;
  CCallBack& operator=(const CCallBack&) = delete;

  void DelayedCall(std::shared_ptr<runtime::Object> target, int32_t delay, std::string_view method);

  bool Loaded() const noexcept { return loaded_; }
  const std::string& Method() const noexcept { return m_Method; }

private:
  void Tick() noexcept;
  void Unload() noexcept;

  std::shared_ptr<runtime::Object> m_Target;
  std::string m_Method;
  bool loaded_ = false;
  int32_t period_ = kInitialPeriod;
};

}  // namespace webfetchwork
