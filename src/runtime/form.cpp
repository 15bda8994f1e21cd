/*
 * Keeps a form's geometry, window state and visibility as plain values, with sizes in twips. The
 * getters answer by window state: the screen's size when maximized, fixed figures when minimized,
 * otherwise the stored normal rectangle. The placement functions convert that rectangle to and
 * from pixels in any state.
 */
#include "runtime/form.hpp"

#include <cmath>

#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {

namespace {

// Where the platform puts a minimized window, and how big it shows it.
constexpr float kMinimizedPosition = -480000;
constexpr float kMinimizedWidth = 2400;
constexpr float kMinimizedHeight = 450;

// Nearest whole pixel, halves to even (the default rounding mode).
int32_t ToPixels(float twips, float twipsPerPixel) {
  return static_cast<int32_t>(std::lrint(twips / twipsPerPixel));
}

const Screen& TheScreen() { return CurrentWindowSystem().GetScreen(); }

}  // namespace

void InMemoryForm::WindowState(int16_t state) {
  if (state < vbNormal || state > vbMaximized) {
    RaisePlatformError(errInvalidPropertyValue, "Form.WindowState");
  }
  // The stored rectangle is left alone, so going back to vbNormal brings back the old position and
  // size.
  windowState_ = state;
}

float InMemoryForm::Left() const {
  if (windowState_ == vbMaximized) return 0;
  if (windowState_ == vbMinimized) return kMinimizedPosition;
  return left_;
}

float InMemoryForm::Top() const {
  if (windowState_ == vbMaximized) return 0;
  if (windowState_ == vbMinimized) return kMinimizedPosition;
  return top_;
}

float InMemoryForm::Width() const {
  if (windowState_ == vbMaximized) return TheScreen().Width();
  if (windowState_ == vbMinimized) return kMinimizedWidth;
  return width_;
}

float InMemoryForm::Height() const {
  if (windowState_ == vbMaximized) return TheScreen().Height();
  if (windowState_ == vbMinimized) return kMinimizedHeight;
  return height_;
}

void InMemoryForm::Move(float left, float top, std::optional<float> width,
                        std::optional<float> height) {
  if (windowState_ != vbNormal) RaisePlatformError(errFormMinimizedOrMaximized, "Form.Move");
  // All checks come before the first assignment, so a rejected move changes nothing. Zero sizes
  // are accepted.
  if ((width && *width < 0) || (height && *height < 0)) {
    RaisePlatformError(errInvalidPropertyValue, "Form.Move");
  }
  left_ = left;
  top_ = top;
  if (width) width_ = *width;
  if (height) height_ = *height;
}

std::optional<PixelRect> InMemoryForm::GetNormalPlacement() const {
  const Screen& screen = TheScreen();
  const float tx = screen.TwipsPerPixelX();
  const float ty = screen.TwipsPerPixelY();
  // Edges are rounded, not sizes: at 15 twips per pixel a width of 22 gives 1 pixel from left 0,
  // but 2 from left 7.
  return PixelRect{ToPixels(left_, tx), ToPixels(top_, ty), ToPixels(left_ + width_, tx),
                   ToPixels(top_ + height_, ty)};
}

bool InMemoryForm::SetNormalPlacement(const PixelRect& rect) {
  if (rect.Right < rect.Left || rect.Bottom < rect.Top) return false;
  const Screen& screen = TheScreen();
  const float tx = screen.TwipsPerPixelX();
  const float ty = screen.TwipsPerPixelY();
  // At 15 twips per pixel, Left 10 and Right 110 give left_ 150 and width_ 1500.
  left_ = static_cast<float>(rect.Left) * tx;
  top_ = static_cast<float>(rect.Top) * ty;
  width_ = static_cast<float>(rect.Right - rect.Left) * tx;
  height_ = static_cast<float>(rect.Bottom - rect.Top) * ty;
  return true;
}

// Only records the request; a modal show returns at once too.
void InMemoryForm::Show(bool modal) {
  visible_ = true;
  shownModally_ = modal;
}

}  // namespace runtime::ui
