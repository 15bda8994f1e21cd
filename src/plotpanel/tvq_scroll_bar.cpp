/*
 * Turns a range and a window size into the bar's limits and the positions to draw: both setters
 * store their values and run Recalculate, which rewinds to the range's start, while Scroll moves
 * the window within those limits.
 */
#include "plotpanel/tvq_scroll_bar.hpp"

#include <algorithm>
#include <limits>

namespace plotpanel {

namespace {

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TVqScrollBar::VisibleObs(int32_t count) {
  visibleObs_ = count;
  Recalculate();
}

void TVqScrollBar::SetRange(int32_t from, int32_t to) {
  rangeStart_ = from;
  rangeEnd_ = to;
  Recalculate();
}

void TVqScrollBar::OnVisibleChange(NotifyEvent handler) {
  onVisibleChange_ = std::move(handler);
  if (onVisibleChange_) onVisibleChange_(*this);
}

void TVqScrollBar::Recalculate() {
  const bool wasVisible = visible_;
  if (visibleObs_ <= 0 || rangeStart_ <= 0 || rangeEnd_ <= 0 || rangeStart_ > rangeEnd_) {
    visible_ = false;
    currentRecord_ = -1;
    position_ = 1;
    min_ = 1;
    max_ = 1;
  } else {
    // Widened to 64 bits, since start + visibleObs_ - 1 can exceed int32_t before Clamped cuts it.
    const int64_t start = rangeStart_;
    const int64_t end = rangeEnd_;
    visible_ = visibleObs_ <= end - start;
    readFrom_ = rangeStart_;
    readTo_ = visible_ ? Clamped(start + visibleObs_ - 1) : rangeEnd_;
    position_ = rangeStart_;
    min_ = rangeStart_;
    // For 1..100 with 24 shown, max(1, 76) + 1 is 77, whose window is 77..100.
    max_ = Clamped(std::max(start, end - visibleObs_) + 1);
  }
  // Comes last, so the handler reads finished values.
  if (visible_ != wasVisible && onVisibleChange_) onVisibleChange_(*this);
}

void TVqScrollBar::Scroll(int32_t position) {
  if (!visible_) return;
  position_ = std::clamp(position, min_, max_);
  readFrom_ = position_;
  readTo_ = Clamped(int64_t{position_} + visibleObs_ - 1);
  if (onNewPosition_) onNewPosition_(*this);
}

}  // namespace plotpanel
