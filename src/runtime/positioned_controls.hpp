// A label and a picture box of a client form as helper classes use them:
// position and size, visibility, bringing to the front, the parent form's
// scale size, and (for the label) the mouse events. They are Objects, so a
// helper handed "some control" can tell a label or a picture box from
// anything else. The in-memory ones stand in for the controls; a test presses
// and moves the mouse on the label.
//
//   auto label = std::make_shared<runtime::ui::InMemoryLabel>();
//   label->OnMouseDown([](int16_t button, int16_t shift, float x, float y) { ... });
//   label->MouseDown(1, 0, 30, 5);
//
// Positions are in the form's scale units; mouse coordinates are relative to
// the label. Events are called synchronously in the order handlers were added.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/object.hpp"

namespace runtime::ui {

class PositionedControl : public Object {
public:
  virtual float Left() const = 0;
  virtual void Left(float value) = 0;
  virtual float Top() const = 0;
  virtual void Top(float value) = 0;
  virtual float Width() const = 0;
  virtual void Width(float value) = 0;
  virtual float Height() const = 0;
  virtual void Height(float value) = 0;
  virtual bool Visible() const = 0;
  virtual void Visible(bool value) = 0;
  // Brings the control in front of its siblings.
  virtual void ZOrder() = 0;
  // The scale size of the form the control is on, inside containers too.
  virtual float FormScaleWidth() const = 0;
  virtual float FormScaleHeight() const = 0;
};

class Label : public PositionedControl {
public:
  // Button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt.
  using MouseHandler = std::function<void(int16_t button, int16_t shift, float x, float y)>;
  using HandlerId = uint64_t;

  HandlerId OnMouseDown(MouseHandler handler) { return AddHandler(0, std::move(handler)); }
  HandlerId OnMouseMove(MouseHandler handler) { return AddHandler(1, std::move(handler)); }
  HandlerId OnMouseUp(MouseHandler handler) { return AddHandler(2, std::move(handler)); }
  void RemoveHandler(HandlerId id);

protected:
  void Raise(int kind, int16_t button, int16_t shift, float x, float y);

private:
  HandlerId AddHandler(int kind, MouseHandler handler);

  HandlerId lastHandlerId_ = 0;
  std::vector<std::pair<HandlerId, std::pair<int, MouseHandler>>> handlers_;
};

class PictureBox : public PositionedControl {};

// The fields of an in-memory control; ZOrderCount counts the calls of ZOrder.
template <class Base>
class InMemoryPositioned : public Base {
public:
  float Left() const override { return left_; }
  void Left(float value) override { left_ = value; }
  float Top() const override { return top_; }
  void Top(float value) override { top_ = value; }
  float Width() const override { return width_; }
  void Width(float value) override { width_ = value; }
  float Height() const override { return height_; }
  void Height(float value) override { height_ = value; }
  bool Visible() const override { return visible_; }
  void Visible(bool value) override { visible_ = value; }
  void ZOrder() override { ++ZOrderCount; }
  float FormScaleWidth() const override { return ScaleWidth; }
  float FormScaleHeight() const override { return ScaleHeight; }

  int32_t ZOrderCount = 0;
  float ScaleWidth = 0;
  float ScaleHeight = 0;

private:
  float left_ = 0;
  float top_ = 0;
  float width_ = 0;
  float height_ = 0;
  bool visible_ = true;
};

class InMemoryLabel : public InMemoryPositioned<Label> {
public:
  void MouseDown(int16_t button, int16_t shift, float x, float y) { Raise(0, button, shift, x, y); }
  void MouseMove(int16_t button, int16_t shift, float x, float y) { Raise(1, button, shift, x, y); }
  void MouseUp(int16_t button, int16_t shift, float x, float y) { Raise(2, button, shift, x, y); }
};

class InMemoryPictureBox : public InMemoryPositioned<PictureBox> {};

}  // namespace runtime::ui
