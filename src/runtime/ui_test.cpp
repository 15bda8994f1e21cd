/*
 * Exercises the presenters through their public calls: boxes built by MessageBoxDialog or filled
 * in by hand go to Show, path requests to ChoosePath and menus to PopupMenu, and the answers,
 * recorded requests and printed text are compared with exact expectations. Console and log
 * presenters work on string streams, so no test here waits for a person. The tests at the end deal
 * with state that outlives a single presenter: the environment variable, which belongs to the
 * whole process, and the calling thread's installed presenter. They put both back when they
 * finish, since a leftover would change which presenter later tests get.
 */
#include "runtime/ui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

// Sets $NERIMO_UI for one test and puts the old value back.
class UiEnvironment {
public:
  explicit UiEnvironment(const char* value) {
    // The old value is copied into a string before Set runs, because setenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv("NERIMO_UI")) previous_ = old;
    Set(value);
  }
  // A variable that was not set before is removed again instead of being left behind as an empty
  // string.
  ~UiEnvironment() { Set(previous_ ? previous_->c_str() : nullptr); }
  void Set(const char* value) {
    // Null stands for "not set", which the constructor and the destructor can both pass on.
    if (value == nullptr) {
      ::unsetenv("NERIMO_UI");
      return;
    }
    ::setenv("NERIMO_UI", value, 1);
  }

private:
  // Empty when the variable was not set, which is a different state from being set to "".
  std::optional<std::string> previous_;
};

// Captions come back raw, with their "&" marks, so the expected lists must spell them that way.
std::vector<std::string> Captions(const Dialog& dialog) {
  std::vector<std::string> captions;
  for (const DialogButton& button : dialog.Buttons) captions.push_back(button.Caption);
  return captions;
}

// The library's own Yes to All question, as its model will hand it over.
Dialog YesToAllDialog(std::string helpFile = {}, int32_t helpId = 0) {
  Dialog dialog;
  dialog.Title = "Confirm";
  dialog.Text = "Replace the file?";
  // Button set 8 is one MessageBoxDialog refuses, so this dialog is filled in by hand. The style
  // word is only carried along; the buttons below decide what is shown and answered.
  dialog.Style = 8 + vbQuestion;
  dialog.Icon = vbQuestion;
  // Results 8 and 9 lie outside MsgBoxResult, which shows that answers are not limited to the
  // platform's seven. Help carries result 0 but never closes the dialog.
  dialog.Buttons = {{"&Yes", 6},     {"Yes to &All", 8}, {"&No", 7},
                    {"N&o to All", 9}, {"Cancel", 2},      {"Help", 0, true}};
  dialog.DefaultButton = 0;
  // Index of Cancel in the list above; it must move if buttons are added or reordered before it.
  dialog.CancelButton = 4;
  dialog.HelpFile = std::move(helpFile);
  dialog.HelpId = helpId;
  return dialog;
}

// Each row gives a style word and the box expected from it. For example, vbYesNo with the help
// button and vbDefaultButton3 asks for index 2, which is Help; vbDefaultButton4 asks for index 3,
// past the last of three buttons, so the default becomes 0.
TEST(MessageBoxDialog, ButtonsDefaultAndCancelFollowTheStyle) {
  const struct {
    int32_t style;
    std::vector<std::string> captions;
    int32_t defaultButton;
    int32_t cancelButton;
  } cases[] = {
      {vbOKOnly, {"OK"}, 0, 0},
      {vbOKCancel | vbDefaultButton2, {"OK", "Cancel"}, 1, 1},
      {vbAbortRetryIgnore | vbDefaultButton3, {"&Abort", "&Retry", "&Ignore"}, 2, -1},
      {vbYesNoCancel, {"&Yes", "&No", "Cancel"}, 0, 2},
      {vbYesNo | vbDefaultButton2, {"&Yes", "&No"}, 1, -1},
      {vbRetryCancel, {"&Retry", "Cancel"}, 0, 1},
      // A default past the last button falls back to the first.
      {vbOKOnly | vbDefaultButton2, {"OK"}, 0, 0},
      {vbYesNoCancel | 1024, {"&Yes", "&No", "Cancel"}, 0, 2},
      // The help button comes last and counts for the default.
      {vbYesNo | vbMsgBoxHelpButton | vbDefaultButton3, {"&Yes", "&No", "Help"}, 2, -1},
      {vbYesNo | vbMsgBoxHelpButton | vbDefaultButton4, {"&Yes", "&No", "Help"}, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const Dialog dialog = MessageBoxDialog("text", c.style, "title");
    EXPECT_EQ(Captions(dialog), c.captions);
    EXPECT_EQ(dialog.DefaultButton, c.defaultButton);
    EXPECT_EQ(dialog.CancelButton, c.cancelButton);
    // The style word is kept as given, even in the rows where the default it names fell back to
    // the first button.
    EXPECT_EQ(dialog.Style, c.style);
  }
}

TEST(MessageBoxDialog, KeepsTextTitleIconAndHelp) {
  const Dialog dialog =
      MessageBoxDialog("Line one\r\nLine two", vbExclamation | vbOKOnly | vbMsgBoxHelpButton,
                       "Printing Error", "app.hlp", 17);
  // The CR LF stays in the text; turning it into a line break or a space is left to each
  // presenter.
  EXPECT_EQ(dialog.Text, "Line one\r\nLine two");
  EXPECT_EQ(dialog.Title, "Printing Error");
  EXPECT_EQ(dialog.Icon, vbExclamation);
  EXPECT_EQ(dialog.HelpFile, "app.hlp");
  EXPECT_EQ(dialog.HelpId, 17);
  EXPECT_TRUE(dialog.Buttons.back().OpensHelp);
}

TEST(MessageBoxDialog, ButtonSetsBeyondRetryCancelRaiseError5) {
  // The last value is 22: with the icon's 16 taken away, button set 6 remains, so an icon must not
  // hide a bad set.
  for (int32_t style : {6, 8, 15, 6 | vbCritical}) {
    try {
      MessageBoxDialog("text", style);
      FAIL() << "no raise for style " << style;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidProcedureCall);
    }
  }
}

// Two rows look alike but fall back for different reasons. Yes/No with vbDefaultButton3 names
// index 2 of two buttons, so the dialog itself defaults to Yes. OK/Cancel/Help with
// vbDefaultButton3 does default to Help, and the answer then passes to OK as the first closing
// button.
TEST(NoninteractivePresenter, AnswersWithTheStylesDefaultButton) {
  const struct {
    int32_t style;
    int32_t answer;
  } cases[] = {
      {vbOKOnly, vbOK},
      {vbOKCancel, vbOK},
      {vbOKCancel | vbDefaultButton2, vbCancel},
      {vbAbortRetryIgnore, vbAbort},
      {vbAbortRetryIgnore | vbDefaultButton2, vbRetry},
      {vbAbortRetryIgnore | vbDefaultButton3, vbIgnore},
      {vbYesNoCancel, vbYes},
      {vbYesNoCancel | vbDefaultButton3, vbCancel},
      {vbYesNo, vbYes},
      {vbYesNo | vbDefaultButton2, vbNo},
      {vbYesNo | vbDefaultButton3, vbYes},
      {vbRetryCancel, vbRetry},
      {vbRetryCancel | vbDefaultButton2, vbCancel},
      // Help cannot answer: the first closing button does.
      {vbOKCancel | vbMsgBoxHelpButton | vbDefaultButton3, vbOK},
  };
  std::ostringstream log;
  NoninteractivePresenter presenter(log);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(presenter.Show(MessageBoxDialog("text", c.style)), c.answer);
  }
  // Nobody answers its boxes: retry loops must not default to retrying.
  EXPECT_FALSE(presenter.CanAsk());
  // The presenter keeps references to its streams, so it needs a named stream that outlives it.
  std::istringstream in;
  EXPECT_TRUE(ConsolePresenter(in, log).CanAsk());
}

TEST(NoninteractivePresenter, LogsEachRequestInOneLine) {
  std::ostringstream log;
  NoninteractivePresenter presenter(log);
  presenter.Show(MessageBoxDialog("Disk full.\r\nTry again?", vbExclamation | vbRetryCancel, "Copy"));
  presenter.Show(MessageBoxDialog("Done.", vbOKOnly));
  presenter.Show(YesToAllDialog());
  EXPECT_EQ(presenter.ChoosePath({"Destination", "/data", PathKind::Folder}), "");
  // Shows the shape of a log line: the icon and title are left out when the box has none, a CR LF
  // in the text becomes one space so the entry stays on one line, and the answer is the button's
  // caption without its "&".
  EXPECT_EQ(log.str(),
            "[Warning] Copy: Disk full. Try again? -> Retry\n"
            "Done. -> OK\n"
            "[Question] Confirm: Replace the file? -> Yes\n"
            "[Choose folder] Destination (start: /data) -> cancelled\n");
}

TEST(ScriptedPresenter, RecordsEverythingShownInOrder) {
  ScriptedPresenter presenter;
  presenter.Show(MessageBoxDialog("Delete?", vbQuestion | vbYesNo | vbDefaultButton2, "Profiles",
                                  "profiles.hlp", 42));
  presenter.ChoosePath({"Export to", "/home/u", PathKind::File});
  presenter.Show(YesToAllDialog());

  ASSERT_EQ(presenter.Record().size(), 3u);
  const Dialog& box = std::get<Dialog>(presenter.Record()[0]);
  EXPECT_EQ(box.Text, "Delete?");
  EXPECT_EQ(box.Title, "Profiles");
  EXPECT_EQ(box.Style, vbQuestion | vbYesNo | vbDefaultButton2);
  EXPECT_EQ(box.Icon, vbQuestion);
  EXPECT_EQ(Captions(box), (std::vector<std::string>{"&Yes", "&No"}));
  EXPECT_EQ(box.DefaultButton, 1);
  EXPECT_EQ(box.HelpFile, "profiles.hlp");
  EXPECT_EQ(box.HelpId, 42);
  EXPECT_EQ(std::get<PathRequest>(presenter.Record()[1]),
            (PathRequest{"Export to", "/home/u", PathKind::File}));
  // Compares all fields through the defaulted equality, so the record must hold the dialog exactly
  // as it was passed.
  EXPECT_EQ(std::get<Dialog>(presenter.Record()[2]), YesToAllDialog());

  const std::vector<Dialog> dialogs = presenter.Dialogs();
  // Dialogs() skips the path request between the two boxes, so dialogs[1] is the third entry of
  // the record.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].Title, "Confirm");
}

TEST(ScriptedPresenter, AnswersFromItsQueueThenWithDefaults) {
  ScriptedPresenter presenter;
  presenter.Queue(vbNo);
  presenter.QueuePath("/tmp/out");
  presenter.Queue(9);  // No to All
  EXPECT_EQ(presenter.Pending(), 3u);

  EXPECT_EQ(presenter.Show(MessageBoxDialog("q", vbYesNoCancel)), vbNo);
  EXPECT_EQ(presenter.ChoosePath({"Folder", "/tmp"}), "/tmp/out");
  EXPECT_EQ(presenter.Show(YesToAllDialog()), 9);
  EXPECT_EQ(presenter.Pending(), 0u);

  // The queue is now empty: the box answers with its second button, and the path request is
  // cancelled, giving an empty string and not the start folder.
  EXPECT_EQ(presenter.Show(MessageBoxDialog("q", vbYesNo | vbDefaultButton2)), vbNo);
  EXPECT_EQ(presenter.ChoosePath({"Folder", "/tmp"}), "");
}

TEST(ScriptedPresenter, ABrokenScriptThrowsLogicError) {
  {
    ScriptedPresenter presenter;
    presenter.QueuePath("/x");
    EXPECT_THROW(presenter.Show(MessageBoxDialog("q", vbOKOnly)), std::logic_error);
  }
  {
    ScriptedPresenter presenter;
    // Yes is 6, while an OK/Cancel box can only give 1 or 2.
    presenter.Queue(vbYes);
    EXPECT_THROW(presenter.Show(MessageBoxDialog("q", vbOKCancel)), std::logic_error);
  }
  {
    ScriptedPresenter presenter;
    // The value 0 does equal the Help button's Result, so comparing results alone would accept it;
    // buttons that open help have to be left out of the match.
    presenter.Queue(0);  // the help button gives no answer
    EXPECT_THROW(presenter.Show(YesToAllDialog("a.hlp")), std::logic_error);
  }
  {
    ScriptedPresenter presenter;
    presenter.Queue(vbOK);
    EXPECT_THROW(presenter.ChoosePath({}), std::logic_error);
  }
}

TEST(ScriptedPresenter, AQueuedFailureIsRaisedAndTheRequestStillRecorded) {
  ScriptedPresenter presenter;
  presenter.QueueFailure(ComError(7, "Box", "Out of memory"));
  try {
    presenter.Show(MessageBoxDialog("q"));
    FAIL() << "no raise";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), 7);
  }
  // The request has to be recorded before the queued answer is looked at, or a failing box would
  // leave no trace for a test to check.
  EXPECT_EQ(presenter.Dialogs().size(), 1u);
}

TEST(Presenter, RefusesADialogItCannotShow) {
  auto withButtons = [](std::vector<DialogButton> buttons, int32_t defaultButton,
                        int32_t cancelButton) {
    Dialog dialog;
    dialog.Buttons = std::move(buttons);
    dialog.DefaultButton = defaultButton;
    dialog.CancelButton = cancelButton;
    return dialog;
  };
  const DialogButton ok{"OK", vbOK};
  const DialogButton help{"Help", 0, true};
  // In order: no buttons, only a help button, default below the range, default past the end,
  // cancel past the end, cancel on the help button, and a cancel index of -2, since only -1 means
  // "no cancel button". A default on a help button is not among them, because DefaultAnswer has a
  // rule for it.
  const Dialog bad[] = {
      withButtons({}, 0, -1),
      withButtons({help}, 0, -1),
      withButtons({ok}, -1, -1),
      withButtons({ok, help}, 2, -1),
      withButtons({ok, help}, 0, 2),
      withButtons({ok, help}, 0, 1),
      withButtons({ok}, 0, -2),
  };
  ScriptedPresenter presenter;
  for (const Dialog& dialog : bad) {
    try {
      presenter.Show(dialog);
      ADD_FAILURE() << "shown with " << dialog.Buttons.size() << " buttons, default "
                    << dialog.DefaultButton << ", cancel " << dialog.CancelButton;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidProcedureCall);
    }
  }
  // Show must refuse the dialog before Present runs, so a refused dialog is not recorded.
  EXPECT_TRUE(presenter.Record().empty());
}

// Feeds the whole input at once and returns the answer. When the lines run out, the presenter sees
// end of input and closes the box, so a wrong script ends with an answer instead of hanging. The
// output, when asked for, replaces the string's former content.
int32_t ConsoleAnswer(const Dialog& dialog, const std::string& input, std::string* output = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  ConsolePresenter presenter(in, out);
  const int32_t answer = presenter.Show(dialog);
  if (output != nullptr) *output = out.str();
  return answer;
}

TEST(ConsolePresenter, PrintsTheBoxWithItsButtonsAndReadsTheAnswer) {
  std::string output;
  const int32_t answer = ConsoleAnswer(
      MessageBoxDialog("Save changes?\r\nThe file was modified.", vbYesNoCancel | vbQuestion, "Editor"),
      "n\n", &output);
  EXPECT_EQ(answer, vbNo);
  // Cancel has no "&" mark and takes its first letter as its key. No line break follows the
  // prompt, so the answer is typed on the same line.
  EXPECT_EQ(output,
            "Editor (Question)\n"
            "Save changes?\n"
            "The file was modified.\n"
            "[Y]es [N]o [C]ancel (Enter: Yes): ");
}

TEST(ConsolePresenter, ReadsKeysCaptionsEnterAndEndOfInput) {
  const Dialog yesNoCancel = MessageBoxDialog("q", vbYesNoCancel | vbDefaultButton2);
  const Dialog yesNo = MessageBoxDialog("q", vbYesNo | vbDefaultButton2);
  const struct {
    // A reference, so the two dialogs above must stay named variables that outlive the table.
    const Dialog& dialog;
    std::string input;
    int32_t answer;
  } cases[] = {
      {yesNoCancel, "y\n", vbYes},
      {yesNoCancel, "N\n", vbNo},
      {yesNoCancel, "  c \r\n", vbCancel},
      {yesNoCancel, "CANCEL\n", vbCancel},
      {yesNoCancel, "\n", vbNo},          // Enter: the default button
      {yesNoCancel, "", vbCancel},        // end of input: closed
      {yesNoCancel, "maybe\nq\ny\n", vbYes},  // asked again until it fits
      {yesNo, "", vbNo},                  // no cancel button: the default
      {yesNo, "x", vbNo},
  };
  // The last row combines two rules: "x" names no button, the next read meets the end of input,
  // and without a cancel button closing gives the default, No.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConsoleAnswer(c.dialog, c.input), c.answer);
  }
}

TEST(ConsolePresenter, AsksAgainAfterInputThatNamesNoButton) {
  std::string output;
  ConsoleAnswer(MessageBoxDialog("q", vbOKCancel), "z\no\n", &output);
  // After a wrong answer only the button line is printed again, not the text of the box.
  EXPECT_EQ(output,
            "q\n[O]K [C]ancel (Enter: OK): "
            "Please answer with one of the letters in brackets.\n"
            "[O]K [C]ancel (Enter: OK): ");
}

TEST(ConsolePresenter, ShowsCustomCaptionsWithTheirAccessKeys) {
  std::string output;
  // "N&o to All" claims "o" through its mark, so the letter picks result 9 although "Yes to All"
  // and "No" contain an "o" too.
  EXPECT_EQ(ConsoleAnswer(YesToAllDialog(), "o\n", &output), 9);
  EXPECT_NE(output.find("[Y]es Yes to [A]ll [N]o N[o] to All [C]ancel [H]elp (Enter: Yes): "),
            std::string::npos)
      << output;
  EXPECT_EQ(ConsoleAnswer(YesToAllDialog(), "yes to all\n"), 8);

  Dialog ampersand;
  // "&&" is shown as a plain "&" and must not be taken for a key mark; the key comes from the
  // single "&" before "Close".
  ampersand.Buttons = {{"Save && &Close", 1}, {"Discard", 2}};
  EXPECT_EQ(ConsoleAnswer(ampersand, "c\n", &output), 1);
  EXPECT_NE(output.find("Save & [C]lose [D]iscard"), std::string::npos) << output;

  Dialog clash;  // a caption without a key takes its first letter not yet taken
  // "C" goes to Close by its mark, so Cancel moves on to "a"; Copy finds "c" taken and gets "o".
  clash.Buttons = {{"&Close", 1}, {"Cancel", 2}, {"Copy", 3}};
  EXPECT_EQ(ConsoleAnswer(clash, "a\n", &output), 2);
  EXPECT_NE(output.find("[C]lose C[a]ncel C[o]py"), std::string::npos) << output;
}

TEST(ConsolePresenter, TheHelpButtonOpensHelpAndAsksAgain) {
  // Must be installed before the dialogs are shown, as it collects the help requests they make.
  ScopedWindowSystem<InMemoryWindowSystem> windows;
  // "h" opens the help and the box stays open, then "a" answers Yes to All, which is 8.
  EXPECT_EQ(ConsoleAnswer(YesToAllDialog("files.hlp", 17), "h\na\n"), 8);
  EXPECT_EQ(ConsoleAnswer(YesToAllDialog("files.hlp", 0), "help\n\n"), 6);
  EXPECT_EQ(ConsoleAnswer(YesToAllDialog(), "h\n"), 2);  // no help file; then closed
  // Only two requests for three dialogs: the one without a help file asks for nothing. Help id 17
  // becomes a context request, and id 0 a request for the contents.
  EXPECT_EQ(windows->Help().Requests(),
            (std::vector<HelpRequest>{{"files.hlp", helpContext, 17}, {"files.hlp", helpContents, 0}}));
}

TEST(ConsolePresenter, ChoosesAPath) {
  const struct {
    PathRequest request;
    std::string input;
    std::string path;
  } cases[] = {
      {{"Destination", "/data", PathKind::Folder}, "/data/out\n", "/data/out"},
      {{"Destination", "/data", PathKind::Folder}, "\n", "/data"},
      {{"Destination", "/data", PathKind::Folder}, "", ""},
      {{"Report", "/data", PathKind::File}, "\n", ""},
      {{"Report", "/data", PathKind::File}, " /data/a b.txt \n", "/data/a b.txt"},
  };
  // An empty line and the end of input differ for a folder: the first takes "/data", the second
  // cancels. Blanks around a typed path are dropped, but the one inside "a b.txt" stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    ConsolePresenter presenter(in, out);
    EXPECT_EQ(presenter.ChoosePath(c.request), c.path);
  }
}

// Two enabled items around a separator and a disabled one.
PopupMenuRequest SampleMenu() {
  // By index: Open 0, separator 1, Delete 2 (disabled), Close 3. The tests below rely on these
  // positions.
  return {{{"&Open", true, false}, {"-", true, true}, {"&Delete", false, false}, {"&Close", true, false}}, 40, 50};
}

TEST(ScriptedPresenter, AnswersMenusFromItsQueueAndRecordsThem) {
  ScriptedPresenter presenter;
  presenter.QueueMenuChoice(3);
  presenter.QueueMenuChoice(std::nullopt);
  EXPECT_EQ(presenter.PopupMenu(SampleMenu()), std::optional<std::size_t>(3));
  EXPECT_EQ(presenter.PopupMenu(SampleMenu()), std::nullopt);
  EXPECT_EQ(presenter.PopupMenu(SampleMenu()), std::nullopt) << "empty queue: no choice";
  ASSERT_EQ(presenter.Menus().size(), 3u);
  EXPECT_EQ(presenter.Menus()[0], SampleMenu());
  EXPECT_TRUE(presenter.Dialogs().empty());

  for (std::size_t index : {1u, 2u, 4u}) {  // separator, disabled, past the end
    ScriptedPresenter broken;
    broken.QueueMenuChoice(index);
    EXPECT_THROW(broken.PopupMenu(SampleMenu()), std::logic_error) << index;
  }
  ScriptedPresenter crossed;
  crossed.Queue(vbOK);
  EXPECT_THROW(crossed.PopupMenu(SampleMenu()), std::logic_error);
  crossed.QueueMenuChoice(0);
  // A one-button OK box would accept the vbOK queued earlier. That this throws shows the
  // mismatched answer was used up by the failed menu, leaving the menu choice next in line.
  EXPECT_THROW(crossed.Show(MessageBoxDialog("q")), std::logic_error);
}

// The numbers shown count only items that can be chosen, while the result is an index into the
// full list: typing 2 picks Close, which is item 3. In the last row 3, 0 and x are refused before
// 2 is accepted.
TEST(ConsolePresenter, ListsTheEnabledItemsByNumberAndReadsOne) {
  const struct {
    std::string input;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"1\n", 0}, {" 2 \n", 3}, {"\n", std::nullopt}, {"", std::nullopt}, {"3\n0\nx\n2\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    ConsolePresenter presenter(in, out);
    EXPECT_EQ(presenter.PopupMenu(SampleMenu()), c.chosen);
    // Only the beginning is compared, because refused input adds more output after the first
    // prompt.
    EXPECT_TRUE(out.str().starts_with("1. Open\n2. Close\nItem number (Enter: none): ")) << out.str();
  }
  std::istringstream in("1\n");
  std::ostringstream out;
  ConsolePresenter presenter(in, out);
  // With no item to choose, the menu gives no choice even though a "1" is waiting in the input.
  EXPECT_EQ(presenter.PopupMenu({{{"&Delete", false, false}}, 0, 0}), std::nullopt) << "nothing to choose";
}

TEST(NoninteractivePresenter, LogsTheMenuAndChoosesNothing) {
  std::ostringstream log;
  NoninteractivePresenter presenter(log);
  EXPECT_EQ(presenter.PopupMenu(SampleMenu()), std::nullopt);
  // The separator is left out, and the disabled item is listed with a note.
  EXPECT_EQ(log.str(), "[Menu] Open; Delete (disabled); Close; -> none\n");
}

TEST(NewPresenter, PicksThePresenterNerimoUiNames) {
  // The terminal flag is set against each name here, showing that a given name wins; the flag
  // decides only when the name is empty.
  EXPECT_NE(dynamic_cast<ScriptedPresenter*>(NewPresenter("scripted", true).get()), nullptr);
  EXPECT_NE(dynamic_cast<ConsolePresenter*>(NewPresenter("console", false).get()), nullptr);
  EXPECT_NE(dynamic_cast<NoninteractivePresenter*>(NewPresenter("noninteractive", true).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<ConsolePresenter*>(NewPresenter("", true).get()), nullptr);
  EXPECT_NE(dynamic_cast<NoninteractivePresenter*>(NewPresenter("", false).get()), nullptr);
  // Names must match exactly: a capital letter or a leading blank makes them unknown.
  for (const char* name : {"gui", "Console", " scripted"}) {
    try {
      NewPresenter(name, true);
      ADD_FAILURE() << "no raise for " << name;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidProcedureCall);
      EXPECT_NE(e.Description().find("NERIMO_UI"), std::string::npos);
    }
  }
}

TEST(CurrentPresenter, IsChosenFromNerimoUiAtFirstUseAndKept) {
  UiEnvironment env("scripted");
  // Empties this thread's slot so that the next call has to choose, and keeps what was there for
  // the end of the test.
  std::unique_ptr<Presenter> saved = SetPresenter(nullptr);

  Presenter& first = CurrentPresenter();
  EXPECT_NE(dynamic_cast<ScriptedPresenter*>(&first), nullptr);
  env.Set("noninteractive");
  EXPECT_EQ(&CurrentPresenter(), &first);

  // The presenter handed back is dropped and destroyed here, so `first` must not be used from this
  // point on.
  SetPresenter(nullptr);
  EXPECT_NE(dynamic_cast<NoninteractivePresenter*>(&CurrentPresenter()), nullptr);

  env.Set("bogus");
  SetPresenter(nullptr);
  EXPECT_THROW(CurrentPresenter(), ComError);
  // No SetPresenter(nullptr) is needed before the next call, because the failed choice installed
  // nothing and the variable is read again.
  env.Set("scripted");
  EXPECT_NE(dynamic_cast<ScriptedPresenter*>(&CurrentPresenter()), nullptr);

  SetPresenter(std::move(saved));
}

TEST(CurrentPresenter, EachThreadHasItsOwn) {
  UiEnvironment env("scripted");
  ScopedPresenter<ScriptedPresenter> mine;
  // Both flags start at the value that fails the test, so a thread that never set them could not
  // pass.
  bool otherIsMine = true;
  bool otherIsScripted = false;
  // The comparison runs inside the thread, while its presenter surely exists. The join comes
  // before the flags are read, which keeps the captured references valid and the reads free of a
  // race.
  std::thread([&] {
    Presenter& other = CurrentPresenter();
    otherIsMine = &other == &*mine;
    otherIsScripted = dynamic_cast<ScriptedPresenter*>(&other) != nullptr;
  }).join();
  EXPECT_FALSE(otherIsMine);
  EXPECT_TRUE(otherIsScripted);
  EXPECT_EQ(&CurrentPresenter(), &*mine);
}

TEST(ScopedPresenter, ShowsMsgBoxThroughItAndPutsThePreviousBack) {
  // Gives the inner presenter a known predecessor, so the test can tell by address that the right
  // one came back.
  ScopedPresenter<ScriptedPresenter> outer;
  {
    ScopedPresenter<ScriptedPresenter> ui;
    ui->Queue(vbRetry);
    EXPECT_EQ(MsgBox("Server busy.", vbRetryCancel | vbExclamation, "Query"), vbRetry);
    ASSERT_EQ(ui->Dialogs().size(), 1u);
    EXPECT_EQ(ui->Dialogs()[0].Title, "Query");
  }
  EXPECT_EQ(&CurrentPresenter(), &*outer);
  // The box went only to the presenter installed last, not to the one beneath it.
  EXPECT_TRUE(outer->Record().empty());
}

}  // namespace
}  // namespace runtime::ui
