// A tool bar button as a model: enabled, hint, tag and a click handler. The
// panel's widget mirrors it and calls Click when the user presses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plotpanel {

class ToolButton {
public:
  using ClickEvent = std::function<void(ToolButton& sender)>;

  bool Enabled() const noexcept { return enabled_; }
  void Enabled(bool enabled) noexcept { enabled_ = enabled; }
  const std::string& Hint() const noexcept { return hint_; }
  void Hint(std::string_view hint) { hint_ = std::string(hint); }
  int32_t Tag() const noexcept { return tag_; }
  void Tag(int32_t tag) noexcept { tag_ = tag; }
  void OnClick(ClickEvent handler) { onClick_ = std::move(handler); }

  // A disabled button ignores the click.
  void Click() {
    if (enabled_ && onClick_) onClick_(*this);
  }

private:
  bool enabled_ = true;
  std::string hint_;
  int32_t tag_ = 0;
  ClickEvent onClick_;
};

}  // namespace plotpanel
