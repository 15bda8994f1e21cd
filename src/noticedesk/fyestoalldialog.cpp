/*
 * Lays out a confirmation form as plain data, hands it to the thread's presenter and records the
 * answer. Load copies the thread's dialog items, restores the design, removes unwanted buttons,
 * fits the message and centres the form last. Show runs Load, passes the ToDialog result to the
 * presenter and stores what comes back through Answer. Click and KeyDown work on the same loaded
 * form and do nothing once loaded_ is false. The dialog items carry the request in and the result
 * out.
 */
#include "noticedesk/fyestoalldialog.hpp"

#include <cmath>
#include <string_view>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/screen.hpp"
#include "runtime/text.hpp"
#include "runtime/window_system.hpp"

namespace noticedesk {

namespace {

constexpr float kFormWidth = 9000;
constexpr float kFormHeight = 1515;
constexpr float kWrapShareOfScreen = 0.63f;
constexpr const char* kDefaultCaption = "Confirm";

struct ButtonDesign {
  const char* caption;
  int32_t result;
};

// The row order is the button index that Click, kNoButton, kNoToAllButton, kCancelButton and
// kHelpButton rely on, so these must change together.
constexpr ButtonDesign kButtons[FYesToAllDialog::kButtonCount] = {
    {"&Yes", msghYes},         {"Yes to &All", msghYesToAll}, {"&No", msghNo},
    {"N&o to All", msghNoToAll}, {"Cancel", msghCancel},        {"Help", 0},
};

constexpr int kNoButton = 2;
constexpr int kNoToAllButton = 3;
constexpr int kCancelButton = 4;

// The form keeps recorded sizes in whole twips, rounded as the platform
// rounds (halves to even).
int32_t WholeTwips(float twips) { return static_cast<int32_t>(std::nearbyint(twips)); }

// The same font serves measuring and wrapping, so the widths compared in WrapMessage and
// SetMessage agree.
const runtime::ui::Font& LabelFont() {
  static const runtime::ui::Font font;
  return font;
}

runtime::ui::Screen& ThreadScreen() { return runtime::ui::CurrentWindowSystem().GetScreen(); }

}  // namespace

void FYesToAllDialog::Design() {
  caption_ = kDefaultCaption;
  width_ = kFormWidth;
  height_ = kFormHeight;
  icon_ = 0;
  imgIcon_ = {240, 240, 480, 480, true};
  lblErrMsg_ = DialogLabel{{960, 240, 7995, 555, true}, "", false};
  lblWrapTest_ = DialogLabel{{120, 1080, 645, 435, false}, "", false};
  for (int i = 0; i < kButtonCount; ++i) {
    // Replacing the whole button also undoes the Visible, Left and Top changes of an earlier Load.
    cmdBtn_[static_cast<size_t>(i)] =
        DialogCommandButton{{1080.0f + 1320.0f * static_cast<float>(i), 1080, 1215, 315, true},
                            kButtons[i].caption,
                            kButtons[i].result};
  }
}

void FYesToAllDialog::Load() {
  const DialogParams& items = MMsgHandler::DialogItems();
  Design();
  style_ = items.Style;
  helpFile_ = items.HelpFile;
  helpId_ = items.HelpId;
  buttonCode_ = MMsgHandler::ButtonsFromStyle(style_);

  if (helpFile_.empty()) {
    Narrow();
    cmdBtn_[kHelpButton].Visible = false;
  }
  if (buttonCode_ != msghYesYesToAllNoNoToAllCancel) {
    Narrow();
    cmdBtn_[kNoToAllButton].Visible = false;
    // Closes the gap by moving Cancel and Help one spacing left. With both No buttons dropped,
    // Cancel goes from 6360 to 5040 and then to 3720.
    ShiftButtons(kNoToAllButton + 1, -(cmdBtn_[1].Left - cmdBtn_[0].Left));
  }
  if (buttonCode_ != msghYesYesToAllNoCancel && buttonCode_ != msghYesYesToAllNoNoToAllCancel) {
    Narrow();
    cmdBtn_[kNoButton].Visible = false;
    ShiftButtons(kNoButton + 1, -(cmdBtn_[1].Left - cmdBtn_[0].Left));
  }
  WrapMessage(items.Message);
  // Recorded after narrowing and wrapping but before the text is set, because SetMessage resizes
  // the form by the difference from these sizes.
  recordedHeight_ = WholeTwips(lblErrMsg_.Height);
  recordedWidth_ = WholeTwips(lblErrMsg_.Width);
  SetMessage(items.Message);
  if (!items.Title.empty()) caption_ = items.Title;
  icon_ = MMsgHandler::IconFromStyle(style_);
  defaultButton_ = DefaultButtonIndex();

  const runtime::ui::Screen& screen = ThreadScreen();
  // Needs the final width and height, so it follows every step that resizes the form.
  left_ = (screen.Width() - width_) / 2;
  top_ = (screen.Height() - height_) / 2;
  loaded_ = true;
}

// One button spacing narrower, form and message alike.
void FYesToAllDialog::Narrow() {
  // Load shifts buttons from index 3 upwards only, so the first two still give the designed
  // spacing of 1320. Taking it from both widths keeps the margin between form and label at 1005.
  const float spacing = cmdBtn_[1].Left - cmdBtn_[0].Left;
  width_ -= spacing;
  lblErrMsg_.Width -= spacing;
}

void FYesToAllDialog::ShiftButtons(int from, float dx) {
  for (int i = from; i < kButtonCount; ++i) cmdBtn_[static_cast<size_t>(i)].Left += dx;
}

void FYesToAllDialog::MoveButtonsDown(float dy) {
  for (auto& button : cmdBtn_) button.Top += dy;
}

void FYesToAllDialog::WrapMessage(const std::string& message) {
  const runtime::ui::Screen& screen = ThreadScreen();
  lblWrapTest_.Caption = message;
  lblWrapTest_.Width = screen.TextWidth(message, LabelFont());
  lblWrapTest_.Height = screen.TextHeight(message, LabelFont());
  const float widest = kWrapShareOfScreen * screen.Width();
  if (widest >= lblWrapTest_.Width) return;

  // On a screen 15360 wide the limit is 9676.8. A full form of 9000 has a margin of 1005, so the
  // label becomes 8671.8 and the buttons move right by half the gain, 338.4.
  const float margin = width_ - lblErrMsg_.Width;
  width_ = widest;
  const float oldWidth = lblErrMsg_.Width;
  lblErrMsg_.Width = width_ - margin;
  const float oldHeight = lblErrMsg_.Height;
  lblErrMsg_.WordWrap = true;
  // The designed height stays until SetMessage measures the wrapped lines, so the recorded height
  // is still 555.
  lblErrMsg_.Height = oldHeight;
  ShiftButtons(0, (lblErrMsg_.Width - oldWidth) / 2);
}

// The label sizes itself to its text (only in height when it wraps) and the
// form follows: as much higher or lower, and wider, never narrower.
void FYesToAllDialog::SetMessage(const std::string& message) {
  const runtime::ui::Screen& screen = ThreadScreen();
  lblErrMsg_.Caption = message;
  if (lblErrMsg_.WordWrap) {
    const std::vector<std::string> lines = screen.WrapText(message, LabelFont(), lblErrMsg_.Width);
    lblErrMsg_.Height = screen.TextHeight(runtime::Join(lines, "\n"), LabelFont());
  } else {
    lblErrMsg_.Width = screen.TextWidth(message, LabelFont());
    lblErrMsg_.Height = screen.TextHeight(message, LabelFont());
  }

  const auto dh = static_cast<float>(WholeTwips(lblErrMsg_.Height) - recordedHeight_);
  const auto dw = static_cast<float>(WholeTwips(lblErrMsg_.Width) - recordedWidth_);
  height_ += dh;
  MoveButtonsDown(dh);
  // A wrapped label keeps its width, so dw is 0 and the form keeps the width WrapMessage gave it.
  if (dw <= 0) return;
  width_ += dw;
  ShiftButtons(0, dw / 2);
}

int FYesToAllDialog::DefaultButtonIndex() const {
  int n = 0;
  switch (MMsgHandler::DefaultButtonFromStyle(style_)) {
    case msghDefaultButton2: n = 1; break;
    case msghDefaultButton3: n = 2; break;
    case msghDefaultButton4: n = 3; break;
    case msghDefaultButton5: n = 4; break;
    default: break;
  }
  // Turns a place in the visible row into a button index. The order matters: with both No buttons
  // hidden, the third place goes from 2 to 3 here, and the next test takes it on to 4, Cancel.
  if (!cmdBtn_[kNoButton].Visible && n >= 2) ++n;
  if (!cmdBtn_[kNoToAllButton].Visible && n >= 3) ++n;
  // Past the row or on the hidden Help there is no button to land on; the
  // first one takes it, as on the platform's own box.
  if (n >= kButtonCount || !cmdBtn_[static_cast<size_t>(n)].Visible) return 0;
  return n;
}

runtime::ui::Dialog FYesToAllDialog::ToDialog() const {
  runtime::ui::Dialog dialog;
  dialog.Title = caption_;
  dialog.Text = lblErrMsg_.Caption;
  dialog.Style = style_;
  dialog.Icon = icon_;
  dialog.HelpFile = helpFile_;
  dialog.HelpId = helpId_;
  for (int i = 0; i < kButtonCount; ++i) {
    const DialogCommandButton& button = cmdBtn_[static_cast<size_t>(i)];
    if (!button.Visible) continue;
    // The presenter counts only the buttons passed to it, so default and cancel are positions in
    // that list: with No to All hidden, Cancel is index 4 but position 3.
    const auto position = static_cast<int32_t>(dialog.Buttons.size());
    if (i == defaultButton_) dialog.DefaultButton = position;
    if (i == kCancelButton) dialog.CancelButton = position;
    dialog.Buttons.push_back({button.Caption, button.Result, i == kHelpButton});
  }
  return dialog;
}

int32_t FYesToAllDialog::Show() {
  Load();
  // Clears loaded_ on every way out, including an exception from the presenter, when Answer is not
  // reached.
  struct Unload {
    bool& loaded;
    ~Unload() { loaded = false; }
  } unload{loaded_};
  const int32_t answer = runtime::ui::CurrentPresenter().Show(ToDialog());
  Answer(answer);
  return answer;
}

void FYesToAllDialog::Click(int index) {
  if (!loaded_ || index < 0 || index >= kButtonCount) return;
  if (index == kHelpButton) {
    OpenHelp();
    return;
  }
  Answer(cmdBtn_[static_cast<size_t>(index)].Result);
}

void FYesToAllDialog::KeyDown(int32_t keyCode, int32_t /*shift*/) {
  if (!loaded_ || keyCode != runtime::ui::vbKeyF1 || (style_ & msghMsgBoxHelpButton) == 0) return;
  OpenHelp();
}

void FYesToAllDialog::OpenHelp() const {
  if (helpFile_.empty()) return;
  runtime::ui::HelpViewer& viewer = runtime::ui::CurrentWindowSystem().Help();
  // A help id of 0 stands for no topic and opens the contents.
  if (helpId_ != 0) {
    viewer.Show(helpFile_, runtime::ui::helpContext, helpId_);
    return;
  }
  viewer.Show(helpFile_, runtime::ui::helpContents);
}

void FYesToAllDialog::Answer(int32_t result) {
  MMsgHandler::DialogItems().Result = result;
  loaded_ = false;
}

}  // namespace noticedesk
