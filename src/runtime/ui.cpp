/*
 * Puts message boxes, popup menus and path requests to whichever Presenter the thread uses. MsgBox
 * decodes its style number into a Dialog, CurrentPresenter finds or creates the presenter, and
 * Show checks the dialog before the presenter's own Present runs, so Present may rely on valid
 * button indexes. The scripted presenter records requests and replays queued answers, the console
 * one asks on its streams until it gets a usable answer or input ends, and the noninteractive one
 * logs a line and answers at once. DefaultAnswer and CloseAnswer hold the fallback rules they
 * share.
 */
#include "runtime/ui.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "runtime/window_system.hpp"

namespace runtime::ui {

namespace {

// Empty until CurrentPresenter is first called on the thread or SetPresenter fills it.
thread_local std::unique_ptr<Presenter> tCurrent;

// The style number packs its choices in separate bits: 0 to 3 the button set, 4 to 6 the icon, and
// 8 to 10, after the shift, the default button.
constexpr int32_t kButtonSetMask = 15;
constexpr int32_t kIconMask = 112;
constexpr int32_t kDefaultButtonShift = 8;
constexpr int32_t kDefaultButtonMask = 7;

const DialogButton kOK{"OK", vbOK};
const DialogButton kCancel{"Cancel", vbCancel};
const DialogButton kAbort{"&Abort", vbAbort};
const DialogButton kRetry{"&Retry", vbRetry};
const DialogButton kIgnore{"&Ignore", vbIgnore};
const DialogButton kYes{"&Yes", vbYes};
const DialogButton kNo{"&No", vbNo};
// Its result 0 is not an answer: code that looks for results skips buttons with OpensHelp.
const DialogButton kHelp{"Help", 0, true};

[[noreturn]] void RaiseBadDialog(std::string description) {
  throw ComError(errInvalidProcedureCall, "Presenter.Show", std::move(description));
}

// Checks what the presenters index without further tests. The default button may be the help
// button, but the cancel button must be one that closes the dialog.
void CheckDialog(const Dialog& dialog) {
  const auto count = static_cast<int32_t>(dialog.Buttons.size());
  const bool anyCloses = std::any_of(dialog.Buttons.begin(), dialog.Buttons.end(),
                                     [](const DialogButton& b) { return !b.OpensHelp; });
  // An empty button list fails here too, since any_of is false on no elements. Without a closing
  // button the console could only leave its loop when input ends.
  if (!anyCloses) RaiseBadDialog("The dialog has no button that closes it");
  if (dialog.DefaultButton < 0 || dialog.DefaultButton >= count) {
    RaiseBadDialog("The dialog's default button " + std::to_string(dialog.DefaultButton) +
                   " is not one of its " + std::to_string(count) + " buttons");
  }
  // -1 means the dialog has no cancel button; other negative values are refused below.
  if (dialog.CancelButton == -1) return;
  // The range tests come first so that the index is valid when the button is read.
  if (dialog.CancelButton < 0 || dialog.CancelButton >= count ||
      dialog.Buttons[static_cast<std::size_t>(dialog.CancelButton)].OpensHelp) {
    RaiseBadDialog("The dialog's cancel button " + std::to_string(dialog.CancelButton) +
                   " is not one of its closing buttons");
  }
}

// The button that gives `result`, if one closes the dialog with it.
const DialogButton* ButtonFor(const Dialog& dialog, int32_t result) {
  for (const DialogButton& button : dialog.Buttons) {
    if (!button.OpensHelp && button.Result == result) return &button;
  }
  return nullptr;
}

// Joins the lines with single spaces to keep a log entry on one line. Leading empty lines add
// nothing, but an empty one in the middle still adds its space.
std::string OneLine(std::string_view text) {
  std::string line;
  for (std::string_view part : SplitLines(text)) {
    if (!line.empty()) line += ' ';
    line.append(part);
  }
  return line;
}

std::string_view IconWord(int32_t icon) {
  switch (icon) {
    case vbCritical: return "Critical";
    case vbQuestion: return "Question";
    case vbExclamation: return "Warning";
    case vbInformation: return "Information";
    default: return {};
  }
}

// Falls back on the bare number when no closing button gives that result.
std::string AnswerWord(const Dialog& dialog, int32_t result) {
  if (const DialogButton* button = ButtonFor(dialog, result)) return PlainCaption(button->Caption);
  return std::to_string(result);
}

// Changes a to z only, whatever the locale, so bytes of non-ASCII characters pass through as they
// are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// The result is a view into the argument, so the string behind it must stay unchanged while the
// view is in use.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A button as the console shows it: its caption with the key in brackets.
struct ConsoleChoice {
  std::string Plain;
  // Counted in Plain, not in the caption, because the "&" marks are dropped on the way.
  std::optional<std::size_t> KeyAt;  // position of the key in Plain
  char Key = 0;                      // upper case; 0 for none
};

ConsoleChoice ParseCaption(std::string_view caption) {
  ConsoleChoice choice;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A "&" at the very end marks nothing and is shown as it stands.
    if (caption[i] != '&' || i + 1 == caption.size()) {
      choice.Plain += caption[i];
      continue;
    }
    ++i;  // the character after "&" is shown; after "&&" it is the "&" itself
    // The first marked letter or digit wins; later marks are just removed. "&Save && E&xit" gives
    // Plain "Save & Exit" with Key 'S' at 0.
    if (caption[i] != '&' && !choice.KeyAt && IsAsciiAlnum(caption[i])) {
      choice.KeyAt = choice.Plain.size();
      choice.Key = AsciiUpper(caption[i]);
    }
    choice.Plain += caption[i];
  }
  return choice;
}

// Captions marked with "&" keep their key; the others take their first
// letter or digit that no other button uses.
std::vector<ConsoleChoice> ConsoleChoices(const Dialog& dialog) {
  std::vector<ConsoleChoice> choices;
  // Marked keys are all collected before any key is handed out, so an unmarked caption cannot take
  // one that a later button has marked. With "Close" and "&Cancel", C is reserved and Close
  // becomes "C[l]ose". Two buttons marked with the same key both keep it, and ChosenButton then
  // picks the first.
  std::string taken;
  for (const DialogButton& button : dialog.Buttons) {
    choices.push_back(ParseCaption(button.Caption));
    if (choices.back().Key != 0) taken += choices.back().Key;
  }
  for (ConsoleChoice& choice : choices) {
    // If every letter and digit of the caption is taken, Key stays 0 and the button can be chosen
    // only by its full caption.
    if (choice.Key != 0) continue;
    for (std::size_t i = 0; i < choice.Plain.size(); ++i) {
      const char key = AsciiUpper(choice.Plain[i]);
      if (!IsAsciiAlnum(key) || taken.find(key) != std::string::npos) continue;
      choice.KeyAt = i;
      choice.Key = key;
      taken += key;
      break;
    }
  }
  return choices;
}

std::string Shown(const ConsoleChoice& choice) {
  if (!choice.KeyAt) return choice.Plain;
  std::string shown = choice.Plain;
  // The closing bracket goes in first; inserting "[" before it would shift the position by one.
  // "Retry" with its key at 0 becomes "R]etry", then "[R]etry".
  shown.insert(*choice.KeyAt + 1, "]");
  shown.insert(*choice.KeyAt, "[");
  return shown;
}

// The button the typed answer names, if any.
std::optional<std::size_t> ChosenButton(const std::vector<ConsoleChoice>& choices,
                                        std::string_view answer) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const ConsoleChoice& choice = choices[i];
    // Either the key or the whole caption will do, in any case: "y" and "YES" both choose "&Yes".
    // Buttons are tried in dialog order and the first match wins.
    if (answer.size() == 1 && choice.Key != 0 && AsciiUpper(answer[0]) == choice.Key) return i;
    if (EqualsIgnoringCase(answer, choice.Plain)) return i;
  }
  return std::nullopt;
}

}  // namespace

void ShowDialogHelp(const Dialog& dialog) {
  HelpViewer& viewer = CurrentWindowSystem().Help();
  // Id 0 means no particular topic, so the help file opens at its contents.
  if (dialog.HelpId != 0) {
    viewer.Show(dialog.HelpFile, helpContext, dialog.HelpId);
    return;
  }
  viewer.Show(dialog.HelpFile, helpContents);
}

Dialog MessageBoxDialog(std::string_view prompt, int32_t style, std::string_view title,
                        std::string_view helpFile, int32_t helpId) {
  Dialog dialog;
  dialog.Title = title;
  dialog.Text = prompt;
  dialog.Style = style;
  dialog.Icon = style & kIconMask;
  dialog.HelpFile = helpFile;
  dialog.HelpId = helpId;
  switch (style & kButtonSetMask) {
    case vbOKOnly:
      dialog.Buttons = {kOK};
      dialog.CancelButton = 0;
      break;
    case vbOKCancel:
      dialog.Buttons = {kOK, kCancel};
      dialog.CancelButton = 1;
      break;
    case vbAbortRetryIgnore:
      // CancelButton is left as Dialog starts it, since none of these buttons gives a cancel
      // result; the same goes for Yes and No below.
      dialog.Buttons = {kAbort, kRetry, kIgnore};
      break;
    case vbYesNoCancel:
      dialog.Buttons = {kYes, kNo, kCancel};
      dialog.CancelButton = 2;
      break;
    case vbYesNo:
      dialog.Buttons = {kYes, kNo};
      break;
    case vbRetryCancel:
      dialog.Buttons = {kRetry, kCancel};
      dialog.CancelButton = 1;
      break;
    default:
      throw ComError(errInvalidProcedureCall, "MsgBox",
                     "The message box style " + std::to_string(style) + " has no button set " +
                         std::to_string(style & kButtonSetMask));
  }
  // Help is added last so that the cancel index set above stays right.
  if ((style & vbMsgBoxHelpButton) != 0) dialog.Buttons.push_back(kHelp);
  // Style 292 splits into button set 4 (Yes and No), icon 32 and 292 >> 8 = 1, which makes No the
  // default. The test comes after Help is added, so Help can be the default as well. An index past
  // the last button is ignored, leaving the default as Dialog starts it.
  const int32_t wanted = (style >> kDefaultButtonShift) & kDefaultButtonMask;
  if (wanted < static_cast<int32_t>(dialog.Buttons.size())) dialog.DefaultButton = wanted;
  return dialog;
}

int32_t DefaultAnswer(const Dialog& dialog) {
  // A negative index becomes a huge unsigned value and fails the size test.
  const auto index = static_cast<std::size_t>(dialog.DefaultButton);
  if (index < dialog.Buttons.size() && !dialog.Buttons[index].OpensHelp) {
    return dialog.Buttons[index].Result;
  }
  // Reached when the default is the help button, which has no answer to give: Yes, No and Help
  // with default 2 answers with Yes. The 0 at the end is for a dialog with no closing button,
  // which Show refuses.
  for (const DialogButton& button : dialog.Buttons) {
    if (!button.OpensHelp) return button.Result;
  }
  return 0;
}

int32_t CloseAnswer(const Dialog& dialog) {
  const auto index = static_cast<std::size_t>(dialog.CancelButton);
  // The answer when a dialog is closed without a choice: the cancel button if there is one, else
  // the default answer.
  if (dialog.CancelButton >= 0 && index < dialog.Buttons.size()) return dialog.Buttons[index].Result;
  return DefaultAnswer(dialog);
}

std::string PlainCaption(std::string_view caption) { return ParseCaption(caption).Plain; }

// False for an index past the end, so callers can pass an unchecked number.
bool IsChoosable(const PopupMenuRequest& menu, std::size_t index) {
  return index < menu.Items.size() && menu.Items[index].Enabled && !menu.Items[index].Separator;
}

// A presenter that does not override this behaves as if the menu was dismissed.
std::optional<std::size_t> Presenter::PopupMenu(const PopupMenuRequest& /*menu*/) { return std::nullopt; }

int32_t Presenter::Show(const Dialog& dialog) {
  CheckDialog(dialog);
  return Present(dialog);
}

int32_t MsgBox(std::string_view prompt, int32_t style, std::string_view title,
               std::string_view helpFile, int32_t helpId) {
  return CurrentPresenter().Show(MessageBoxDialog(prompt, style, title, helpFile, helpId));
}

std::unique_ptr<Presenter> NewPresenter(std::string_view name, bool terminal) {
  // With no name given, a terminal on standard input selects the console. Names are compared
  // exactly, including case.
  if (name.empty()) name = terminal ? "console" : "noninteractive";
  if (name == "scripted") return std::make_unique<ScriptedPresenter>();
  if (name == "console") return std::make_unique<ConsolePresenter>();
  if (name == "noninteractive") return std::make_unique<NoninteractivePresenter>();
  throw ComError(errInvalidProcedureCall, "CurrentPresenter",
                 "NERIMO_UI is \"" + std::string(name) +
                     "\"; it must be scripted, console or noninteractive");
}

Presenter& CurrentPresenter() {
  if (!tCurrent) {
    // Read only when a presenter has to be created; later changes of the variable do not affect
    // the current one. If the name is refused, tCurrent stays empty and the next call tries again.
    const char* name = std::getenv("NERIMO_UI");
    tCurrent = NewPresenter(name != nullptr ? name : "", ::isatty(STDIN_FILENO) == 1);
  }
  return *tCurrent;
}

std::unique_ptr<Presenter> SetPresenter(std::unique_ptr<Presenter> presenter) {
  // The caller receives the previous presenter. Installing null makes the next CurrentPresenter
  // call create one afresh.
  std::swap(presenter, tCurrent);
  return presenter;
}

// ScriptedPresenter

std::vector<Dialog> ScriptedPresenter::Dialogs() const {
  std::vector<Dialog> dialogs;
  // Shown is here the class's own variant type, not the console function above. Dialogs, menus and
  // path requests share record_, so each list keeps the order shown but not its place among the
  // other kinds.
  for (const Shown& shown : record_) {
    if (const auto* dialog = std::get_if<Dialog>(&shown)) dialogs.push_back(*dialog);
  }
  return dialogs;
}

std::vector<PopupMenuRequest> ScriptedPresenter::Menus() const {
  std::vector<PopupMenuRequest> menus;
  for (const Shown& shown : record_) {
    if (const auto* menu = std::get_if<PopupMenuRequest>(&shown)) menus.push_back(*menu);
  }
  return menus;
}

std::optional<std::size_t> ScriptedPresenter::PopupMenu(const PopupMenuRequest& menu) {
  // Recorded before the answer is looked at, so a request that ends in an exception is still in
  // the record.
  record_.emplace_back(menu);
  if (answers_.empty()) return std::nullopt;
  // The answer leaves the queue before its kind is checked, so a mismatched one is used up as
  // well.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  // A queued ComError plays the part of a failing call.
  if (auto* failure = std::get_if<ComError>(&answer)) throw *failure;
  const auto* choice = std::get_if<MenuChoice>(&answer);
  if (choice == nullptr) throw std::logic_error("scripted presenter: a menu choice was not queued for the popup menu");
  // An answer without an index means the menu was dismissed and passes unchecked.
  if (choice->Index && !IsChoosable(menu, *choice->Index)) {
    throw std::logic_error("scripted presenter: item " + std::to_string(*choice->Index) +
                           " of the popup menu cannot be chosen");
  }
  return choice->Index;
}

int32_t ScriptedPresenter::Present(const Dialog& dialog) {
  record_.emplace_back(dialog);
  if (answers_.empty()) return DefaultAnswer(dialog);
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  if (auto* failure = std::get_if<ComError>(&answer)) throw *failure;
  const auto* result = std::get_if<int32_t>(&answer);
  if (result == nullptr) {
    throw std::logic_error("scripted presenter: no button answer was queued for the dialog \"" +
                           dialog.Title + "\"");
  }
  // Catches a script that answers with a button the dialog does not offer, such as Cancel on a Yes
  // and No box; the help button does not count.
  if (ButtonFor(dialog, *result) == nullptr) {
    throw std::logic_error("scripted presenter: no button of the dialog \"" + dialog.Title +
                           "\" answers " + std::to_string(*result));
  }
  return *result;
}

std::string ScriptedPresenter::ChoosePath(const PathRequest& request) {
  record_.emplace_back(request);
  // An empty path is how a cancelled request is reported. A queued path is returned as it is, with
  // no check against the request.
  if (answers_.empty()) return {};
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  if (auto* failure = std::get_if<ComError>(&answer)) throw *failure;
  auto* path = std::get_if<std::string>(&answer);
  if (path == nullptr) {
    throw std::logic_error("scripted presenter: no path was queued for the path request \"" +
                           request.Title + "\"");
  }
  return std::move(*path);
}

// ConsolePresenter

ConsolePresenter::ConsolePresenter() : ConsolePresenter(std::cin, std::cerr) {}

int32_t ConsolePresenter::Present(const Dialog& dialog) {
  const std::vector<ConsoleChoice> choices = ConsoleChoices(dialog);
  std::string prompt;
  for (const ConsoleChoice& choice : choices) prompt += Shown(choice) + " ";
  // The index is used without a test because Show has already checked the dialog.
  prompt += "(Enter: " + choices[static_cast<std::size_t>(dialog.DefaultButton)].Plain + "): ";

  const std::string_view icon = IconWord(dialog.Icon);
  // Gives "Title (Warning)", or "(Warning)" alone without a title; the line is left out when there
  // is neither.
  if (!dialog.Title.empty() || !icon.empty()) {
    out_ << dialog.Title;
    if (!icon.empty()) out_ << (dialog.Title.empty() ? "(" : " (") << icon << ")";
    out_ << '\n';
  }
  for (std::string_view line : SplitLines(dialog.Text)) out_ << line << '\n';

  std::string line;
  for (;;) {
    out_ << prompt << std::flush;
    if (!std::getline(in_, line)) {
      out_ << '\n';
      // At the end of input nobody can answer, so the dialog counts as closed; asking again would
      // loop forever.
      return CloseAnswer(dialog);
    }
    const std::string_view answer = Trim(line);
    // Enter alone takes the default button. If that is the help button, help is shown and the
    // question asked again.
    const std::optional<std::size_t> chosen =
        answer.empty() ? std::optional<std::size_t>(dialog.DefaultButton)
                       : ChosenButton(choices, answer);
    if (!chosen) {
      out_ << "Please answer with one of the letters in brackets.\n";
      continue;
    }
    const DialogButton& button = dialog.Buttons[*chosen];
    if (!button.OpensHelp) return button.Result;
    if (dialog.HelpFile.empty()) {
      out_ << "No help is available.\n";
      continue;
    }
    ShowDialogHelp(dialog);
  }
}

std::string ConsolePresenter::ChoosePath(const PathRequest& request) {
  const bool folder = request.Kind == PathKind::Folder;
  if (!request.Title.empty()) out_ << request.Title << '\n';
  out_ << (folder ? "Folder" : "File");
  if (!request.StartFolder.empty()) out_ << " in " << request.StartFolder;
  // Enter accepts the start folder only for a folder request that has one; in other cases it
  // cancels. End of input cancels either way.
  out_ << " (Enter: " << (folder && !request.StartFolder.empty() ? request.StartFolder : "cancel")
       << "): " << std::flush;
  std::string line;
  if (!std::getline(in_, line)) {
    out_ << '\n';
    return {};
  }
  const std::string_view answer = Trim(line);
  if (!answer.empty()) return std::string(answer);
  return folder ? request.StartFolder : std::string();
}

std::optional<std::size_t> ConsolePresenter::PopupMenu(const PopupMenuRequest& menu) {
  // Separators and disabled items get no number, so the numbers typed differ from item indexes.
  // With Cut, a separator, a disabled Paste and Delete, the list is 1 Cut, 2 Delete, numbered
  // holds 0 and 3, and answer 2 returns 3.
  std::vector<std::size_t> numbered;  // item index of each listed number
  for (std::size_t i = 0; i < menu.Items.size(); ++i) {
    if (!IsChoosable(menu, i)) continue;
    numbered.push_back(i);
    out_ << numbered.size() << ". " << PlainCaption(menu.Items[i].Caption) << '\n';
  }
  if (numbered.empty()) return std::nullopt;
  std::string line;
  for (;;) {
    out_ << "Item number (Enter: none): " << std::flush;
    if (!std::getline(in_, line)) {
      out_ << '\n';
      return std::nullopt;
    }
    const std::string_view answer = Trim(line);
    if (answer.empty()) return std::nullopt;
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), number);
    // The whole answer must be a number: "2x" leaves end short, "-1" is not accepted for an
    // unsigned type, and too many digits set ec. The lower bound keeps 0 from indexing before the
    // first entry.
    if (ec == std::errc() && end == answer.data() + answer.size() && number >= 1 && number <= numbered.size()) {
      return numbered[number - 1];
    }
    out_ << "Please answer with one of the numbers listed.\n";
  }
}

// NoninteractivePresenter

NoninteractivePresenter::NoninteractivePresenter() : NoninteractivePresenter(std::cerr) {}

int32_t NoninteractivePresenter::Present(const Dialog& dialog) {
  // The same rule as an unscripted dialog: the default button, or the first closing one if that is
  // Help.
  const int32_t answer = DefaultAnswer(dialog);
  const std::string_view icon = IconWord(dialog.Icon);
  std::string line;
  if (!icon.empty()) line += "[" + std::string(icon) + "] ";
  if (!dialog.Title.empty()) line += OneLine(dialog.Title) + ": ";
  // Titled "Save" with a question icon, the line reads "[Question] Save: Keep changes? -> Yes".
  line += OneLine(dialog.Text) + " -> " + AnswerWord(dialog, answer);
  log_ << line << std::endl;
  return answer;
}

// Disabled items are listed too, so the log shows the menu as offered: "[Menu] Cut; Paste
// (disabled); -> none".
std::optional<std::size_t> NoninteractivePresenter::PopupMenu(const PopupMenuRequest& menu) {
  std::string line = "[Menu]";
  for (const PopupMenuItem& item : menu.Items) {
    if (item.Separator) continue;
    line += ' ';
    line += PlainCaption(item.Caption);
    if (!item.Enabled) line += " (disabled)";
    line += ';';
  }
  line += " -> none";
  log_ << line << std::endl;
  return std::nullopt;
}

// Cancels even a folder request that has a start folder; the folder is only logged.
std::string NoninteractivePresenter::ChoosePath(const PathRequest& request) {
  std::string line = request.Kind == PathKind::Folder ? "[Choose folder] " : "[Choose file] ";
  if (!request.Title.empty()) line += OneLine(request.Title) + " ";
  line += "(start: " + request.StartFolder + ") -> cancelled";
  log_ << line << std::endl;
  return {};
}

}  // namespace runtime::ui
