// A text box control of a client form as helper classes use it: its text, the
// selection, and the events Change, GotFocus, MouseDown and MouseUp. It is an
// Object, so a helper handed "some control" can tell a text box from anything
// else. InMemoryTextBox stands in for the control: a test (or a GUI adapter)
// types into it, focuses it and presses mouse buttons on it.
//
//   auto box = std::make_shared<runtime::ui::InMemoryTextBox>();
//   box->OnChange([] { dirty = true; });
//   box->Text("new");   // raises Change
//
// Positions and lengths count characters. Events are called synchronously, in
// the order the handlers were added; a handler may add or remove handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/object.hpp"

namespace runtime::ui {

class TextBox : public Object {
public:
  // Button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x and y
  // in the control's scale units.
  using MouseHandler = std::function<void(int16_t button, int16_t shift, float x, float y)>;
  using Handler = std::function<void()>;
  using HandlerId = uint64_t;

  virtual std::string Text() const = 0;
  // Raises Change when the text is different from before.
  virtual void Text(std::string_view text) = 0;

  // The selection's start (0 is before the first character) and length.
  // A negative value raises error 380. A new start empties the selection and
  // stops at the end of the text; a length is cut at the end of the text.
  virtual int32_t SelStart() const = 0;
  virtual void SelStart(int32_t start) = 0;
  virtual int32_t SelLength() const = 0;
  virtual void SelLength(int32_t length) = 0;

  HandlerId OnChange(Handler handler);
  HandlerId OnGotFocus(Handler handler);
  HandlerId OnMouseDown(MouseHandler handler);
  HandlerId OnMouseUp(MouseHandler handler);
  void RemoveHandler(HandlerId id);

protected:
  void RaiseChange();
  void RaiseGotFocus();
  void RaiseMouseDown(int16_t button, int16_t shift, float x, float y);
  void RaiseMouseUp(int16_t button, int16_t shift, float x, float y);

private:
  template <class H>
  using Handlers = std::vector<std::pair<HandlerId, H>>;

  HandlerId lastHandlerId_ = 0;
  Handlers<Handler> changeHandlers_;
  Handlers<Handler> gotFocusHandlers_;
  Handlers<MouseHandler> mouseDownHandlers_;
  Handlers<MouseHandler> mouseUpHandlers_;
};

// Setting the text puts the selection at its start, as the control does.
class InMemoryTextBox : public TextBox {
public:
  std::string Text() const override { return text_; }
  void Text(std::string_view text) override;
  int32_t SelStart() const override { return selStart_; }
  void SelStart(int32_t start) override;
  int32_t SelLength() const override { return selLength_; }
  void SelLength(int32_t length) override;
  // The selected text.
  std::string SelText() const;

  // What the user does to the box.
  void Focus() { RaiseGotFocus(); }
  void MouseDown(int16_t button = 1, int16_t shift = 0, float x = 0, float y = 0) {
    RaiseMouseDown(button, shift, x, y);
  }
  void MouseUp(int16_t button = 1, int16_t shift = 0, float x = 0, float y = 0) {
    RaiseMouseUp(button, shift, x, y);
  }

private:
  std::string text_;
  int32_t selStart_ = 0;
  int32_t selLength_ = 0;
};

}  // namespace runtime::ui
