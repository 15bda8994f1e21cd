// The paging scroll bar of the chart area as a model: a range of positions,
// the number shown at once (VisibleObs), and the window of positions to draw
// (ReadFrom..ReadTo). The bar shows only when the range holds more positions
// than VisibleObs; its last position shows the window that ends at the
// range's end. A widget mirrors Position, Min, Max and Visible and reports
// the user's scrolls through Scroll.
#pragma once

#include <cstdint>
#include <functional>

namespace plotpanel {

class TVqScrollBar {
public:
  using NotifyEvent = std::function<void(TVqScrollBar& sender)>;

  int32_t VisibleObs() const noexcept { return visibleObs_; }
  void VisibleObs(int32_t count);

  // A range with a start above its end, or a start, end or VisibleObs of 0
  // or less, hides the bar and sets CurrentRecord to -1; ReadFrom and ReadTo
  // keep their values.
  void SetRange(int32_t from, int32_t to);
  void SetRows(int32_t count) { SetRange(1, count); }

  // The range last given; the window never leaves it while the range is valid.
  int32_t RangeStart() const noexcept { return rangeStart_; }
  int32_t RangeEnd() const noexcept { return rangeEnd_; }
  int32_t ReadFrom() const noexcept { return readFrom_; }
  int32_t ReadTo() const noexcept { return readTo_; }
  int32_t CurrentRecord() const noexcept { return currentRecord_; }

  // What the bar shows.
  int32_t Position() const noexcept { return position_; }
  int32_t Min() const noexcept { return min_; }
  int32_t Max() const noexcept { return max_; }
  bool Visible() const noexcept { return visible_; }

  // The user moved the bar: the window starts at the position (kept inside
  // Min..Max), then OnNewPosition is called. A hidden bar takes no scrolls.
  void Scroll(int32_t position);

  // Called after a scroll moved the window.
  void OnNewPosition(NotifyEvent handler) { onNewPosition_ = std::move(handler); }
  // Called when the bar shows or hides; setting a handler calls it at once.
  void OnVisibleChange(NotifyEvent handler);

private:
  void Recalculate();

  int32_t visibleObs_ = 0;
  int32_t rangeStart_ = 0;
  int32_t rangeEnd_ = 0;
  int32_t readFrom_ = 0;
  int32_t readTo_ = 0;
  int32_t currentRecord_ = 0;
  int32_t position_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  bool visible_ = true;
  NotifyEvent onNewPosition_;
  NotifyEvent onVisibleChange_;
};

}  // namespace plotpanel
