/*
 * Hooks four text box events and keeps their handler ids, so that the box can be let go when
 * another replaces it or the watcher ends.
 */
#include "toolbase/ctext_ex.hpp"

#include "runtime/text.hpp"

namespace toolbase {

CTextEx::~CTextEx() { Detach(); }

void CTextEx::Initialize(const std::shared_ptr<runtime::Object>& txtTextBox) {
  auto textBox = std::dynamic_pointer_cast<runtime::ui::TextBox>(txtTextBox);
  if (!textBox) return;
  // Runs only after the cast has succeeded, so an unsuitable object leaves the box served so far
  // in place.
  Detach();
  textBox_ = std::move(textBox);
  handlers_ = {
      textBox_->OnChange([this] { changed_ = true; }),
      textBox_->OnGotFocus([this] {
        if (!mouseDown_) SelectAll();
      }),
      textBox_->OnMouseDown([this](int16_t, int16_t, float, float) { mouseDown_ = true; }),
      textBox_->OnMouseUp([this](int16_t, int16_t, float, float) { mouseDown_ = false; }),
  };
}

void CTextEx::Detach() {
  if (!textBox_) return;
  // The handlers capture this, so they have to be gone before the watcher is.
  for (const auto id : handlers_) textBox_->RemoveHandler(id);
  handlers_.clear();
  textBox_.reset();
  mouseDown_ = false;
}

void CTextEx::SelectAll() {
  textBox_->SelStart(0);
  textBox_->SelLength(runtime::Len(textBox_->Text()));
}

}  // namespace toolbase
