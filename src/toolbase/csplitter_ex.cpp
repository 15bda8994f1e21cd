/*
 * Runs a drag as three steps driven by the label's mouse events. MouseDown works out the range and
 * shows the ghost, MouseMove shifts only the ghost, and MouseUp copies the ghost's place to the
 * label and calls the Split handlers. The label stays still during the drag, so mouse positions
 * relative to it keep one origin. dragging_ ties the steps together: without it, moves and
 * releases do nothing.
 */
#include "toolbase/csplitter_ex.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {

CSplitterEx::~CSplitterEx() { Clear(); }

void CSplitterEx::Initialize(const std::shared_ptr<runtime::Object>& lblSplitterA,
                             const std::shared_ptr<runtime::Object>& pbTempA, bool SplitX, float MinMargin,
                             float MaxMargin) {
  InitializeControls(lblSplitterA, pbTempA);
  InitializeOptions(SplitX, MinMargin, MaxMargin);
}

void CSplitterEx::InitializeControls(const std::shared_ptr<runtime::Object>& lblSplitterA,
                                     const std::shared_ptr<runtime::Object>& pbTempA) {
  auto label = std::dynamic_pointer_cast<runtime::ui::Label>(lblSplitterA);
  auto ghost = std::dynamic_pointer_cast<runtime::ui::PictureBox>(pbTempA);
  if (!label || !ghost) {
    MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, runtime::Variant("CSplitterEx"), "Initialize",
                               {runtime::Variant("bad argument(s)")});
  }
  // Runs only after both casts succeed, so a refused call leaves the old pair working.
  Clear();
  label_ = std::move(label);
  ghost_ = std::move(ghost);
  // The handlers hold a bare this pointer, so their ids are kept for Clear, which the destructor
  // also calls.
  labelHandlers_ = {
      label_->OnMouseDown([this](int16_t button, int16_t, float x, float y) { MouseDown(button, x, y); }),
      label_->OnMouseMove([this](int16_t, int16_t, float x, float y) { MouseMove(x, y); }),
      label_->OnMouseUp([this](int16_t, int16_t, float, float) { MouseUp(); }),
  };
}

void CSplitterEx::InitializeOptions(bool SplitX, float MinMargin, float MaxMargin) {
  splitX_ = SplitX;
  MinimumMargin(MinMargin);
  MaximumMargin(MaxMargin);
}

void CSplitterEx::Clear() {
  if (label_) {
    for (const auto id : labelHandlers_) label_->RemoveHandler(id);
  }
  labelHandlers_.clear();
  label_.reset();
  ghost_.reset();
  dragging_ = false;
}

CSplitterEx::HandlerId CSplitterEx::OnSplit(SplitHandler handler) {
  splitHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

void CSplitterEx::RemoveHandler(HandlerId id) {
  std::erase_if(splitHandlers_, [id](const auto& entry) { return entry.first == id; });
}

void CSplitterEx::MouseDown(int16_t button, float x, float y) {
  if ((button & 1) == 0) return;
  try {
    const float c = splitX_ ? x : y;
    const float edge = splitX_ ? label_->Left() : label_->Top();
    const float size = splitX_ ? label_->Width() : label_->Height();
    const float form = splitX_ ? label_->FormScaleWidth() : label_->FormScaleHeight();
    start_ = position_ = c;
    // The limits are mouse positions within the label. With Left 3000, Width 60, form 9000,
    // margins 1500 and 2000, and a press at 30, they are -1470 and 3970, which puts the ghost
    // between 1500 and 6940.
    lowest_ = c - edge + minMargin_;
    highest_ = c - edge - size + form - maxMargin_;
    // Keeps the starting point inside the range even when the bar already stands outside its
    // margins; clamp also needs the limits in order.
    lowest_ = std::min(lowest_, start_);
    highest_ = std::max(highest_, start_);
    if (!(lowest_ < highest_)) return;
    dragging_ = true;
    ghost_->Top(label_->Top());
    ghost_->Left(label_->Left());
    ghost_->Width(label_->Width());
    ghost_->Height(label_->Height());
    ghost_->Visible(true);
    ghost_->ZOrder();
  } catch (const runtime::ComError&) {
  }
}

void CSplitterEx::MouseMove(float x, float y) {
  if (!dragging_) return;
  try {
    const float c = splitX_ ? x : y;
    if (c == start_) return;
    position_ = std::clamp(c, lowest_, highest_);
    if (splitX_) {
      ghost_->Left(label_->Left() + position_ - start_);
      ghost_->Top(label_->Top());
    } else {
      ghost_->Top(label_->Top() + position_ - start_);
      ghost_->Left(label_->Left());
    }
  } catch (const runtime::ComError&) {
  }
}

void CSplitterEx::MouseUp() {
  if (!dragging_) return;
  try {
    ghost_->Visible(false);
    label_->Left(ghost_->Left());
    label_->Top(ghost_->Top());
    // Cleared before the handlers run, so they find the drag already over.
    dragging_ = false;
    // A copy, so a handler may add or remove Split handlers during the calls.
    const auto calling = splitHandlers_;
    for (const auto& [id, handler] : calling) handler();
  } catch (const runtime::ComError&) {
  }
}

}  // namespace toolbase
