// A tool bar button as a model: hint, style, image, enabled, visible, down,
// tag and a click handler. The panel's widget mirrors it and calls Click when
// the user presses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plotpanel {

enum class ToolButtonStyle { Button, Check, Separator };

class ToolButton {
public:
  using ClickEvent = std::function<void(ToolButton& sender)>;

  bool Enabled() const noexcept { return enabled_; }
  void Enabled(bool enabled) noexcept { enabled_ = enabled; }
  bool Visible() const noexcept { return visible_; }
  void Visible(bool visible) noexcept { visible_ = visible; }
  bool Down() const noexcept { return down_; }
  void Down(bool down) noexcept { down_ = down; }
  const std::string& Hint() const noexcept { return hint_; }
  void Hint(std::string_view hint) { hint_ = std::string(hint); }
  ToolButtonStyle Style() const noexcept { return style_; }
  void Style(ToolButtonStyle style) noexcept { style_ = style; }
  // The name of the icon resource; empty for none.
  const std::string& ImageName() const noexcept { return imageName_; }
  void ImageName(std::string_view name) { imageName_ = std::string(name); }
  int32_t ImageIndex() const noexcept { return imageIndex_; }
  void ImageIndex(int32_t index) noexcept { imageIndex_ = index; }
  // Pixels; 0 is the tool bar's default button width.
  int32_t Width() const noexcept { return width_; }
  void Width(int32_t width) noexcept { width_ = width; }
  int32_t Tag() const noexcept { return tag_; }
  void Tag(int32_t tag) noexcept { tag_ = tag; }
  void OnClick(ClickEvent handler) { onClick_ = std::move(handler); }

  // A disabled button ignores the click; a check button changes its down
  // state before its handler runs, so the handler reads the new state.
  void Click() {
    if (!enabled_ || style_ == ToolButtonStyle::Separator) return;
    if (style_ == ToolButtonStyle::Check) down_ = !down_;
    if (onClick_) onClick_(*this);
  }

private:
  bool enabled_ = true;
  bool visible_ = true;
  bool down_ = false;
  std::string hint_;
  ToolButtonStyle style_ = ToolButtonStyle::Button;
  std::string imageName_;
  int32_t imageIndex_ = -1;
  int32_t width_ = 0;
  int32_t tag_ = 0;
  ClickEvent onClick_;
};

}  // namespace plotpanel
