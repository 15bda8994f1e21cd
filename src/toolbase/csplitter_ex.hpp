// Turns a label on a form into a splitter bar between two panes: while the
// user drags with the left button, a picture box (the ghost bar) follows the
// mouse within the margins; on release the label moves there and Split tells
// the form to lay its panes out again.
//
//   auto splitter = std::make_shared<toolbase::CSplitterEx>();
//   splitter->Initialize(lblSplit, picGhost, true, 1500, 2000);
//   splitter->OnSplit([&] { LayOutPanes(lblSplit->Left()); });
//
// Controls of the wrong kinds raise the usage error "Improper usage (bad
// argument(s))." and keep the previous ones; errors of the controls during a
// drag end that mouse event silently.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/positioned_controls.hpp"

namespace toolbase {

class CSplitterEx : public runtime::Object {
public:
  using SplitHandler = std::function<void()>;
  using HandlerId = uint64_t;

  CSplitterEx() = default;
  ~CSplitterEx() override;
  CSplitterEx(const CSplitterEx&) = delete;
  CSplitterEx& operator=(const CSplitterEx&) = delete;

  // A negative margin leaves that margin as it was.
  void Initialize(const std::shared_ptr<runtime::Object>& lblSplitterA, const std::shared_ptr<runtime::Object>& pbTempA,
                  bool SplitX = true, float MinMargin = -1, float MaxMargin = -1);
  void InitializeControls(const std::shared_ptr<runtime::Object>& lblSplitterA,
                          const std::shared_ptr<runtime::Object>& pbTempA);
  // SplitX: the bar is vertical and moves left and right.
  void InitializeOptions(bool SplitX = true, float MinMargin = -1, float MaxMargin = -1);
  // Lets go of both controls.
  void Clear();

  float MinimumMargin() const noexcept { return minMargin_; }
  void MinimumMargin(float value) noexcept {
    if (value >= 0) minMargin_ = value;
  }
  float MaximumMargin() const noexcept { return maxMargin_; }
  void MaximumMargin(float value) noexcept {
    if (value >= 0) maxMargin_ = value;
  }

  // Event Split: the drag ended and the label has moved.
  HandlerId OnSplit(SplitHandler handler);
  void RemoveHandler(HandlerId id);

private:
  void MouseDown(int16_t button, float x, float y);
  void MouseMove(float x, float y);
  void MouseUp();

  std::shared_ptr<runtime::ui::Label> label_;
  std::shared_ptr<runtime::ui::PictureBox> ghost_;
  std::vector<runtime::ui::Label::HandlerId> labelHandlers_;
  bool splitX_ = true;
  float minMargin_ = 0;
  float maxMargin_ = 0;
  bool dragging_ = false;
  float start_ = 0;
  float position_ = 0;
  float lowest_ = 0;
  float highest_ = 0;
  HandlerId lastHandlerId_ = 0;
  std::vector<std::pair<HandlerId, SplitHandler>> splitHandlers_;
};

}  // namespace toolbase
