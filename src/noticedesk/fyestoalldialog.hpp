// FYesToAllDialog: the library's confirmation dialog for the three styles the
// platform's box cannot show (Yes, Yes to All, No, No to All, Cancel, Help).
//
// The form is a model. Load lays it out anew from the thread's dialog items
// (MMsgHandler::DialogItems) on the thread's screen: it drops the buttons the
// style does not ask for, wraps a message wider than 0.63 of the screen, grows
// or shrinks with the message and keeps the buttons centred under it. All
// geometry is in twips as computed (the model does not snap to pixels); the
// form's width and height are those of its client area, 9000 x 1515 as
// designed. Show presents the laid-out form through the thread's presenter and
// leaves the answer in the thread's dialog result.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/ui.hpp"

namespace noticedesk {

struct DialogControl {
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  bool Visible = true;

  bool operator==(const DialogControl&) const = default;
};

struct DialogLabel : DialogControl {
  std::string Caption;
  bool WordWrap = false;
};

struct DialogCommandButton : DialogControl {
  std::string Caption;
  int32_t Result = 0;  // 0 for Help, which answers nothing
};

class FYesToAllDialog {
public:
  static constexpr int kButtonCount = 6;
  static constexpr int kHelpButton = 5;

  // Lays the form out for the thread's dialog items, starting from the design.
  void Load();

  // Loads the form, shows it modally and returns the answer, which is also
  // left in the thread's dialog result. Closed without a button, it answers
  // msghCancel.
  int32_t Show();

  // Button 0 to 4 stores its answer in the thread's dialog result and unloads
  // the form; Help (5) opens the help file and the form stays.
  void Click(int index);
  // F1, with any shift state, opens help when the style asks for a Help button.
  void KeyDown(int32_t keyCode, int32_t shift = 0);

  bool Loaded() const noexcept { return loaded_; }
  const std::string& Caption() const noexcept { return caption_; }
  // Centred on the screen.
  float Left() const noexcept { return left_; }
  float Top() const noexcept { return top_; }
  float Width() const noexcept { return width_; }
  float Height() const noexcept { return height_; }
  int32_t Icon() const noexcept { return icon_; }
  const DialogControl& ImgIcon() const noexcept { return imgIcon_; }
  const DialogLabel& ErrMsg() const noexcept { return lblErrMsg_; }
  const DialogCommandButton& CmdBtn(int index) const { return cmdBtn_.at(static_cast<size_t>(index)); }
  // The button Enter presses: the style's n-th button of the row, counting the
  // hidden Help; Yes when that button is hidden or past the row.
  int DefaultButton() const noexcept { return defaultButton_; }

  // The form as the presenter shows it: the visible buttons, left to right.
  runtime::ui::Dialog ToDialog() const;

private:
  void Design();
  void Narrow();
  void ShiftButtons(int from, float dx);
  void MoveButtonsDown(float dy);
  void WrapMessage(const std::string& message);
  void SetMessage(const std::string& message);
  int DefaultButtonIndex() const;
  void OpenHelp() const;
  void Answer(int32_t result);

  bool loaded_ = false;
  std::string caption_;
  float left_ = 0;
  float top_ = 0;
  float width_ = 0;
  float height_ = 0;
  int32_t icon_ = 0;
  DialogControl imgIcon_;
  DialogLabel lblErrMsg_;
  DialogLabel lblWrapTest_;
  std::array<DialogCommandButton, kButtonCount> cmdBtn_;
  int defaultButton_ = 0;

  int32_t style_ = 0;
  int32_t buttonCode_ = 0;
  std::string helpFile_;
  int32_t helpId_ = 0;
  int32_t recordedHeight_ = 0;
  int32_t recordedWidth_ = 0;
};

}  // namespace noticedesk
