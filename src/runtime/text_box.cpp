/*
 * Keeps the handler lists of a text box and an in-memory box whose setters hold the selection
 * inside the text. Handlers are stored under ids from one counter shared by the four lists, and
 * the Raise methods call a list in order. Change is raised only after the text and the selection
 * have both been updated.
 */
#include "runtime/text_box.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace runtime::ui {
namespace {

template <class Handlers, class... Args>
void Raise(const Handlers& handlers, Args... args) {
  // A copy: a handler may add or remove handlers.
  const auto called = handlers;
  // The loop runs over the snapshot, so a handler removed by an earlier one is still called this
  // time, and one added now is first called at the next event.
  for (const auto& [id, handler] : called) handler(args...);
}

void CheckNotNegative(int32_t value, const char* member) {
  if (value < 0) RaisePlatformError(errInvalidPropertyValue, std::string("TextBox.") + member);
}

}  // namespace

TextBox::HandlerId TextBox::OnChange(Handler handler) {
  changeHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

TextBox::HandlerId TextBox::OnGotFocus(Handler handler) {
  gotFocusHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

TextBox::HandlerId TextBox::OnMouseDown(MouseHandler handler) {
  mouseDownHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

TextBox::HandlerId TextBox::OnMouseUp(MouseHandler handler) {
  mouseUpHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

// Ids are unique across the lists, so at most one entry goes; an unknown id does nothing.
void TextBox::RemoveHandler(HandlerId id) {
  const auto hasId = [id](const auto& entry) { return entry.first == id; };
  std::erase_if(changeHandlers_, hasId);
  std::erase_if(gotFocusHandlers_, hasId);
  std::erase_if(mouseDownHandlers_, hasId);
  std::erase_if(mouseUpHandlers_, hasId);
}

void TextBox::RaiseChange() { Raise(changeHandlers_); }
void TextBox::RaiseGotFocus() { Raise(gotFocusHandlers_); }

void TextBox::RaiseMouseDown(int16_t button, int16_t shift, float x, float y) {
  Raise(mouseDownHandlers_, button, shift, x, y);
}

void TextBox::RaiseMouseUp(int16_t button, int16_t shift, float x, float y) {
  Raise(mouseUpHandlers_, button, shift, x, y);
}

void InMemoryTextBox::Text(std::string_view text) {
  // Equal text leaves the selection as it is, too.
  if (text == text_) return;
  text_ = text;
  selStart_ = 0;
  selLength_ = 0;
  RaiseChange();
}

void InMemoryTextBox::SelStart(int32_t start) {
  CheckNotNegative(start, "SelStart");
  selStart_ = std::min(start, Len(text_));
  selLength_ = 0;
}

void InMemoryTextBox::SelLength(int32_t length) {
  CheckNotNegative(length, "SelLength");
  // selStart_ is at most Len(text_), so the limit is never negative: six characters with start 2
  // leave 4.
  selLength_ = std::min(length, Len(text_) - selStart_);
}

// Mid counts from 1, selStart_ from 0.
std::string InMemoryTextBox::SelText() const { return Mid(text_, selStart_ + 1, selLength_); }

}  // namespace runtime::ui
