/*
 * Tests the dialog first as a laid-out model and then through GMsgHandler with scripted and
 * console presenters. The layout tests fill the thread's dialog items, call Load on one form and
 * compare its geometry, default button, icon and help requests with worked numbers. The handler
 * tests run in a fresh thread and check the answers callers get and what the presenter was given.
 * An in-memory window system supplies fixed text sizes, so the expected positions are exact.
 */
#include "noticedesk/fyestoalldialog.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/mmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace noticedesk {
namespace {

using runtime::ui::HelpRequest;
using runtime::ui::InMemoryWindowSystem;
using runtime::ui::ScopedWindowSystem;

// The form laid out on a 15360 x 11520 twips screen, where a character of the
// label font is 80 twips wide and a line 200 twips high.
class YesToAllDialogTest : public ::testing::Test {
protected:
  // The dialog items belong to the thread and outlive the fixture, so they are reset to keep one
  // test's style or message out of the next.
  ~YesToAllDialogTest() override { MMsgHandler::ResetDialogParams(); }

  // Fills the dialog items and lays out the one form of the fixture. The returned reference is to
  // form_, so a later call changes what earlier references show.
  const FYesToAllDialog& Load(int32_t style, std::string message = "Overwrite?", std::string helpFile = "app.hlp",
                              int32_t helpId = 0, std::string title = "") {
    DialogParams& items = MMsgHandler::DialogItems();
    items.Message = std::move(message);
    // The help bit follows from the help file, which has to be tested here, before the next line
    // moves it away.
    items.Style = style | (helpFile.empty() ? 0 : msghMsgBoxHelpButton);
    items.HelpFile = std::move(helpFile);
    items.HelpId = helpId;
    items.Title = std::move(title);
    form_.Load();
    return form_;
  }

  // The visible buttons by index, with their left edges.
  std::map<int, float> Row() const {
    std::map<int, float> row;
    for (int i = 0; i < FYesToAllDialog::kButtonCount; ++i) {
      if (form_.CmdBtn(i).Visible) row[i] = form_.CmdBtn(i).Left;
    }
    return row;
  }

  // Load finds the screen and its text sizes through the current window system, so this one has to
  // be in place before the form is loaded.
  ScopedWindowSystem<InMemoryWindowSystem> windows_;
  FYesToAllDialog form_;
};

// Each button left out takes 1320 off the width. Yes, Yes to All, Cancel without help loses three:
// 9000 - 3960 = 5040, and Cancel moves two places, from 6360 to 3720.
TEST_F(YesToAllDialogTest, TheStyleChoosesTheButtonsAndTheFormNarrowsForEachOneLeftOut) {
  struct Case {
    int32_t style;
    bool help;
    std::map<int, float> row;
    float width;
  };
  const Case cases[] = {
      {msghYesYesToAllNoNoToAllCancel, true, {{0, 1080}, {1, 2400}, {2, 3720}, {3, 5040}, {4, 6360}, {5, 7680}}, 9000},
      {msghYesYesToAllNoNoToAllCancel, false, {{0, 1080}, {1, 2400}, {2, 3720}, {3, 5040}, {4, 6360}}, 7680},
      {msghYesYesToAllNoCancel, true, {{0, 1080}, {1, 2400}, {2, 3720}, {4, 5040}, {5, 6360}}, 7680},
      {msghYesYesToAllNoCancel, false, {{0, 1080}, {1, 2400}, {2, 3720}, {4, 5040}}, 6360},
      {msghYesYesToAllCancel, true, {{0, 1080}, {1, 2400}, {4, 3720}, {5, 5040}}, 6360},
      {msghYesYesToAllCancel, false, {{0, 1080}, {1, 2400}, {4, 3720}}, 5040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << (c.help ? " with" : " without") << " help");
    const FYesToAllDialog& form = Load(c.style, "Overwrite?", c.help ? "app.hlp" : "");
    EXPECT_EQ(Row(), c.row);
    EXPECT_FLOAT_EQ(form.Width(), c.width);
    // A one-line message: the form is 355 twips lower than designed.
    EXPECT_FLOAT_EQ(form.Height(), 1160);
    for (const auto& [index, left] : c.row) {
      // The comparison is the one DialogControl defines, so it covers position, size and
      // visibility but not caption or result. The top of 725 is 1080 less the 355 the form loses.
      EXPECT_EQ(form.CmdBtn(index), (DialogCommandButton{{left, 725, 1215, 315, true},
                                                         form.CmdBtn(index).Caption,
                                                         form.CmdBtn(index).Result}));
    }
    // Ten characters of 80 make the label 800 wide, yet the form keeps its width because it does
    // not shrink to a short message.
    EXPECT_EQ(static_cast<const DialogControl&>(form.ErrMsg()), (DialogControl{960, 240, 800, 200, true}));
    EXPECT_EQ(form.ImgIcon(), (DialogControl{240, 240, 480, 480, true}));
    EXPECT_FLOAT_EQ(form.Left(), (15360 - c.width) / 2);
    EXPECT_FLOAT_EQ(form.Top(), (11520 - 1160) / 2);
    EXPECT_EQ(form.Caption(), "Confirm");
  }
}

TEST_F(YesToAllDialogTest, TheFormFollowsTheMessage) {
  // Five lines: 1000 twips of text where 555 were designed.
  const FYesToAllDialog& tall = Load(msghYesYesToAllNoNoToAllCancel, "1\r\n2\r\n3\r\n4\r\n5");
  // The text is 1000 - 555 = 445 higher than designed, so the form grows from 1515 to 1960 and the
  // buttons go down from 1080 to 1525. These checks must come before the next Load, which lays out
  // the same form again.
  EXPECT_FLOAT_EQ(tall.Height(), 1960);
  EXPECT_FLOAT_EQ(tall.Width(), 9000);
  EXPECT_FLOAT_EQ(tall.CmdBtn(0).Top, 1525);

  // 110 characters: wider than the label, narrower than 0.63 of the screen.
  const FYesToAllDialog& wide = Load(msghYesYesToAllNoNoToAllCancel, std::string(110, 'x'));
  EXPECT_FALSE(wide.ErrMsg().WordWrap);
  // 110 characters of 80 make 8800, which is 805 more than the designed 7995. The form grows by
  // 805 and the buttons move right by half of it, 402.5.
  EXPECT_FLOAT_EQ(wide.ErrMsg().Width, 8800);
  EXPECT_FLOAT_EQ(wide.Width(), 9805);
  EXPECT_FLOAT_EQ(wide.CmdBtn(0).Left, 1482.5f);
  EXPECT_FLOAT_EQ(wide.CmdBtn(5).Left, 8082.5f);
  EXPECT_FLOAT_EQ(wide.Height(), 1160);

  // 149 characters in words of nine: wrapped into two lines of ten words in a
  // form 0.63 of the screen wide.
  std::string words = "abcdefghi";
  for (int i = 1; i < 15; ++i) words += " abcdefghi";
  const FYesToAllDialog& wrapped = Load(msghYesYesToAllNoNoToAllCancel, words);
  // The text would need 11920 on one line, over the limit of 9676.8. The label of 8671.8 holds 108
  // characters: ten words take 99 and eleven would take 109, so the other five go to a second
  // line.
  EXPECT_TRUE(wrapped.ErrMsg().WordWrap);
  EXPECT_FLOAT_EQ(wrapped.Width(), 0.63f * 15360);
  EXPECT_FLOAT_EQ(wrapped.ErrMsg().Width, 0.63f * 15360 - 1005);
  EXPECT_FLOAT_EQ(wrapped.ErrMsg().Height, 400);
  // Two lines are 400 high, 155 less than designed, which comes off the form's height and the
  // buttons' top alike.
  EXPECT_FLOAT_EQ(wrapped.Height(), 1360);
  EXPECT_FLOAT_EQ(wrapped.CmdBtn(0).Left, 1080 + (0.63f * 15360 - 9000) / 2);
  EXPECT_FLOAT_EQ(wrapped.CmdBtn(0).Top, 925);

  // Each showing starts again from the design.
  const FYesToAllDialog& again = Load(msghYesYesToAllNoNoToAllCancel);
  EXPECT_FLOAT_EQ(again.Width(), 9000);
  EXPECT_FLOAT_EQ(again.CmdBtn(0).Left, 1080);
  EXPECT_FALSE(again.ErrMsg().WordWrap);
}

// The expected numbers are button indexes, while the style counts places in the row. In Yes, Yes
// to All, Cancel the third place is therefore index 4, and the fifth lies past the row even with
// Help.
TEST_F(YesToAllDialogTest, TheStylesDefaultButtonCountsTheButtonsOfTheRow) {
  struct Case {
    int32_t style;
    bool help;
    int defaultButton;
  };
  const Case cases[] = {
      {msghYesYesToAllNoNoToAllCancel, true, 0},
      {msghYesYesToAllNoNoToAllCancel + msghDefaultButton4, true, 3},
      {msghYesYesToAllNoNoToAllCancel + msghDefaultButton5, false, 4},
      {msghYesYesToAllNoCancel + msghDefaultButton3, true, 2},
      {msghYesYesToAllNoCancel + msghDefaultButton4, true, 4},
      {msghYesYesToAllNoCancel + msghDefaultButton5, true, 5},
      {msghYesYesToAllCancel + msghDefaultButton2, false, 1},
      {msghYesYesToAllCancel + msghDefaultButton3, true, 4},
      // No visible button there: Yes takes it.
      {msghYesYesToAllNoCancel + msghDefaultButton5, false, 0},
      {msghYesYesToAllCancel + msghDefaultButton5, true, 0},
  };
  for (const Case& c : cases) {
    const FYesToAllDialog& form = Load(c.style, "Overwrite?", c.help ? "app.hlp" : "");
    EXPECT_EQ(form.DefaultButton(), c.defaultButton) << "style " << c.style << " help " << c.help;
    const runtime::ui::Dialog dialog = form.ToDialog();
    // The dialog's default is a position among the visible buttons and the form's is an index, so
    // the two are matched by caption.
    EXPECT_EQ(dialog.Buttons.at(static_cast<size_t>(dialog.DefaultButton)).Caption,
              form.CmdBtn(c.defaultButton).Caption);
  }
}

TEST_F(YesToAllDialogTest, TheCaptionAndIconComeFromTitleAndStyle) {
  EXPECT_EQ(Load(msghYesYesToAllCancel, "m", "", 0, "Delete files").Caption(), "Delete files");
  // Only critical, question and exclamation keep an icon of their own in this table; the other
  // values, no icon included, show the information icon, 64.
  const std::pair<int32_t, int32_t> icons[] = {{0, 64},  {msghCritical, 16},    {msghQuestion, 32},
                                               {msghExclamation, 48}, {msghInformation, 64}, {msghDiagnostic, 64},
                                               {96, 64}, {112, 64}};
  for (const auto& [icon, shown] : icons) EXPECT_EQ(Load(msghYesYesToAllCancel + icon).Icon(), shown) << icon;
}

TEST_F(YesToAllDialogTest, HelpAndF1OpenTheHelpFileAndTheButtonsAnswer) {
  Load(msghYesYesToAllCancel, "m", "app.hlp", 0);
  // The shift argument is 1 to show that F1 works with a shift state. With help id 0 it asks for
  // the contents.
  form_.KeyDown(runtime::ui::vbKeyF1, 1);
  Load(msghYesYesToAllCancel, "m", "app.hlp", 17);
  form_.Click(FYesToAllDialog::kHelpButton);
  EXPECT_TRUE(form_.Loaded()) << "Help leaves the dialog open";
  Load(msghYesYesToAllCancel, "m", "", 17);
  // Without a help file neither way adds a request: F1 stops at the missing help bit in the style,
  // and the Help click stops at the empty file name.
  form_.KeyDown(runtime::ui::vbKeyF1);
  form_.Click(FYesToAllDialog::kHelpButton);
  EXPECT_EQ(windows_->Help().Requests(),
            (std::vector<HelpRequest>{{"app.hlp", runtime::ui::helpContents, 0},
                                      {"app.hlp", runtime::ui::helpContext, 17}}));

  for (const auto& [index, answer] :
       {std::pair{0, msghYes}, {1, msghYesToAll}, {2, msghNo}, {3, msghNoToAll}, {4, msghCancel}}) {
    // An answer unloads the form and Click ignores an unloaded one, so the form is loaded again
    // for each button.
    Load(msghYesYesToAllNoNoToAllCancel);
    form_.Click(index);
    EXPECT_EQ(MMsgHandler::DialogItems().Result, answer);
    EXPECT_FALSE(form_.Loaded());
  }
}

TEST_F(YesToAllDialogTest, ThePresenterSeesTheVisibleButtonsWithCancelForEscAndTheCloseBox) {
  const runtime::ui::Dialog dialog = Load(msghYesYesToAllNoCancel + msghQuestion + msghDefaultButton3).ToDialog();
  std::vector<std::string> captions;
  for (const auto& button : dialog.Buttons) captions.push_back(button.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Yes", "Yes to &All", "&No", "Cancel", "Help"}));
  EXPECT_TRUE(dialog.Buttons.back().OpensHelp);
  EXPECT_EQ(dialog.Text, "Overwrite?");
  EXPECT_EQ(dialog.Icon, msghQuestion);
  // The third place is No, since this row hides only No to All. Closing the box gives Cancel,
  // whose position ToDialog passes on separately.
  EXPECT_EQ(runtime::ui::DefaultAnswer(dialog), msghNo);
  EXPECT_EQ(runtime::ui::CloseAnswer(dialog), msghCancel);
}

class YesToAllThroughTheHandlerTest : public testing::HandlerTest {};

TEST_F(YesToAllThroughTheHandlerTest, ScriptedAnswersIncludingYesToAllAndNoToAll) {
  // Handler, presenter and dialog items go by thread, so the body gets a thread of its own.
  testing::InFreshThread([] {
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    presenter->Queue(msghYesToAll);
    presenter->Queue(msghNoToAll);
    presenter->Queue(msghNo);
    const int32_t style = msghYesYesToAllNoNoToAllCancel + msghQuestion;
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace a.txt?", style), msghYesToAll);
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace b.txt?", style, "Copy"), msghNoToAll);
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace c.txt?", style, "", "app.hlp", 5), msghNo);
    // The three queued answers are used up by now, so the presenter falls back on the default
    // button, the second one.
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace d.txt?", style + msghDefaultButton2), msghYesToAll);

    const auto shown = presenter->Dialogs();
    // Stops here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(shown.size(), 4u);
    // Through the handler a call without a title shows "Unknown" and not the form's own "Confirm".
    EXPECT_EQ(shown[0].Title, "Unknown");
    EXPECT_EQ(shown[1].Title, "Copy");
    EXPECT_EQ(shown[2].HelpFile, "app.hlp");
    EXPECT_EQ(shown[2].HelpId, 5);
    EXPECT_EQ(shown[2].Buttons.back().Caption, "Help");
    // The items are back to an empty message and Cancel after the last call, so the answer has to
    // be taken from the return value.
    EXPECT_EQ(MMsgHandler::DialogItems().Message, "");
    EXPECT_EQ(MMsgHandler::DialogItems().Result, msghCancel);
  });
}

TEST_F(YesToAllThroughTheHandlerTest, TheConsoleShowsTheButtonsAndTakesTheAnswer) {
  testing::InFreshThread([] {
    ScopedWindowSystem<InMemoryWindowSystem> windows;
    // The first call reads a. The second reads h, which opens help and asks again, and then o. The
    // third reads the empty line and takes the default, No. The fourth finds the input at its end
    // and gives Cancel.
    std::istringstream in("a\nh\no\n\n");
    std::ostringstream out;
    runtime::ui::ScopedPresenter<runtime::ui::ConsolePresenter> presenter(in, out);
    const int32_t style = msghYesYesToAllNoNoToAllCancel + msghDefaultButton3;
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace a.txt?", style, "Copy", "app.hlp", 17), msghYesToAll);
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace b.txt?", style, "Copy", "app.hlp", 17), msghNoToAll);
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace c.txt?", style), msghNo) << "Enter presses the default";
    EXPECT_EQ(GMsgHandler.ShowMsgBox("Replace d.txt?", style), msghCancel) << "the close box";
    EXPECT_EQ(windows->Help().Requests(), (std::vector<HelpRequest>{{"app.hlp", runtime::ui::helpContext, 17}}));
    const std::string shown = out.str();
    EXPECT_NE(shown.find("Replace a.txt?"), std::string::npos) << shown;
    // The bracketed letter is the one after the ampersand in the caption, as in N[o] to All;
    // Cancel and Help have none and use their first letter.
    EXPECT_NE(shown.find("[Y]es Yes to [A]ll [N]o N[o] to All [C]ancel [H]elp"), std::string::npos) << shown;
  });
}

}  // namespace
}  // namespace noticedesk
