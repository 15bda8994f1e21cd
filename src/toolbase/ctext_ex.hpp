// Select-all-on-focus and a changed flag for one text box of a client form.
//
//   auto watcher = std::make_shared<toolbase::CTextEx>();
//   watcher->Initialize(txtName);              // any other control is ignored
//   ...
//   if (watcher->Changed()) Save();
//
// Focus that comes with a mouse press leaves the selection to the mouse;
// focus by keyboard or code selects the whole text. Nothing raises.
#pragma once

#include <memory>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/text_box.hpp"

namespace toolbase {

class CTextEx : public runtime::Object {
public:
  CTextEx() = default;
  ~CTextEx() override;
  CTextEx(const CTextEx&) = delete;
  CTextEx& operator=(const CTextEx&) = delete;

  // Serves txtTextBox from now on when it is a text box (a box served before
  // is let go); anything else, Nothing included, is ignored.
  void Initialize(const std::shared_ptr<runtime::Object>& txtTextBox);

  // Turns True on every change of the text; the client sets it back.
  bool Changed() const noexcept { return changed_; }
  void Changed(bool value) noexcept { changed_ = value; }

private:
  void Detach();
  void SelectAll();

  std::shared_ptr<runtime::ui::TextBox> textBox_;
  std::vector<runtime::ui::TextBox::HandlerId> handlers_;
  bool mouseDown_ = false;
  bool changed_ = false;
};

}  // namespace toolbase
