// The user-interface presenter: every message box, dialog and path picker of
// the system is shown through the calling thread's presenter, so no library
// ever blocks on a window of its own.
//
// A thread's presenter is chosen at its first use by $NERIMO_UI:
//   scripted        tests: answers from a queue, records everything shown;
//   console         prints the box to the terminal and reads the answer;
//   noninteractive  logs the box in one line to standard error and answers
//                   with its default button (the default when standard input
//                   is not a terminal).
// Tests install their own with ScopedPresenter<ScriptedPresenter>.
//
// A message box is a Dialog built from the platform's style word
// (MessageBoxDialog); a dialog of its own (custom captions and answers) is a
// Dialog filled in by its model. Both reach the presenter the same way, and
// so does a popup menu (PopupMenu).
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/com_error.hpp"

namespace runtime::ui {

// The platform's message box style bits: one button set, one icon, one
// default button, and flags.
enum MsgBoxStyle : int32_t {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
  vbDefaultButton4 = 768,
  vbApplicationModal = 0,
  vbSystemModal = 4096,
  vbMsgBoxHelpButton = 16384,
  vbMsgBoxSetForeground = 65536,
  vbMsgBoxRight = 524288,
  vbMsgBoxRtlReading = 1048576,
};

// The platform's message box answers.
enum MsgBoxResult : int32_t {
  vbOK = 1,
  vbCancel = 2,
  vbAbort = 3,
  vbRetry = 4,
  vbIgnore = 5,
  vbYes = 6,
  vbNo = 7,
};

struct DialogButton {
  std::string Caption;     // "&" marks the access key, "&&" shows one "&"
  int32_t Result = 0;      // the dialog's answer when this button closes it
  bool OpensHelp = false;  // shows the dialog's help and leaves it open

  bool operator==(const DialogButton&) const = default;
};

// One modal question: a message box or a dialog of the system's own.
struct Dialog {
  std::string Title;
  std::string Text;                   // lines broken by CR LF, LF or CR
  int32_t Style = 0;                  // the style word it was made from
  int32_t Icon = 0;                   // vbCritical ... vbInformation; 0 none
  std::vector<DialogButton> Buttons;  // left to right
  int32_t DefaultButton = 0;          // index of the button Enter presses
  int32_t CancelButton = -1;          // index of the button Esc and the close
                                      // box press; -1: the box cannot be closed
  std::string HelpFile;
  int32_t HelpId = 0;  // 0: the help file's contents

  bool operator==(const Dialog&) const = default;
};

// The platform's standard box for a style word: its buttons ("OK", "Cancel",
// "&Abort", "&Retry", "&Ignore", "&Yes", "&No", and "Help" at the end when
// vbMsgBoxHelpButton is set), its default (the first button when the style's
// default lies past the last one) and its cancel button (Cancel; OK in an
// OK-only box; none for Abort/Retry/Ignore and Yes/No). A button set other
// than 0 to 5 raises error 5.
Dialog MessageBoxDialog(std::string_view prompt, int32_t style = vbOKOnly,
                        std::string_view title = {}, std::string_view helpFile = {},
                        int32_t helpId = 0);

// What pressing Enter answers: the default button's result, or the first
// closing button's when the default opens help.
int32_t DefaultAnswer(const Dialog& dialog);

// What closing the box answers: the cancel button's result, or the default
// answer when the box has no cancel button.
int32_t CloseAnswer(const Dialog& dialog);

// What a help button does: shows the dialog's help through the thread's help
// viewer, at HelpId, or the help file's contents when HelpId is 0.
void ShowDialogHelp(const Dialog& dialog);

// The caption as shown: "&" marks removed, "&&" as one "&".
std::string PlainCaption(std::string_view caption);

// One line of a popup menu.
struct PopupMenuItem {
  std::string Caption;  // "&" marks the access key, as on a button
  bool Enabled = true;
  bool Separator = false;  // a dividing line; never chosen

  bool operator==(const PopupMenuItem&) const = default;
};

// A modal popup menu shown at a screen point (pixels).
struct PopupMenuRequest {
  std::vector<PopupMenuItem> Items;
  int32_t X = 0;
  int32_t Y = 0;

  bool operator==(const PopupMenuRequest&) const = default;
};

// Whether item `index` can be chosen: there, enabled and not a separator.
bool IsChoosable(const PopupMenuRequest& menu, std::size_t index);

enum class PathKind { Folder, File };

// Asks the user for a folder or a file.
struct PathRequest {
  std::string Title;
  std::string StartFolder;
  PathKind Kind = PathKind::Folder;

  bool operator==(const PathRequest&) const = default;
};

class Presenter {
public:
  virtual ~Presenter() = default;

  // Shows the dialog modally and returns the result of the button that
  // closed it. A dialog without a closing button, or with a default or cancel
  // index that names no button (or a help button, for cancel), raises error 5.
  int32_t Show(const Dialog& dialog);

  // The chosen path; empty when the user cancels.
  virtual std::string ChoosePath(const PathRequest& request) = 0;

  // Shows the menu modally and returns the index of the chosen item, or
  // nothing when the menu was closed without a choice. A presenter that
  // cannot show menus answers nothing.
  virtual std::optional<std::size_t> PopupMenu(const PopupMenuRequest& menu);

  // False when nobody sees the dialogs, so a box that would be answered with
  // its default for ever (a retry loop) must default to giving up instead.
  virtual bool CanAsk() const { return true; }

protected:
  virtual int32_t Present(const Dialog& dialog) = 0;
};

// Shows the platform's standard box through the thread's presenter.
int32_t MsgBox(std::string_view prompt, int32_t style = vbOKOnly, std::string_view title = {},
               std::string_view helpFile = {}, int32_t helpId = 0);

// The calling thread's presenter, made from $NERIMO_UI at first use. An
// unknown name raises error 5 (and nothing is installed).
Presenter& CurrentPresenter();

// Replaces the calling thread's presenter and hands back the previous one
// (empty when none was made yet). An empty argument lets the next
// CurrentPresenter() choose from $NERIMO_UI again.
std::unique_ptr<Presenter> SetPresenter(std::unique_ptr<Presenter> presenter);

// The presenter `name` (a $NERIMO_UI value) stands for; an empty name means
// console when `terminal`, else noninteractive. Unknown names raise error 5.
std::unique_ptr<Presenter> NewPresenter(std::string_view name, bool terminal);

// Installs a presenter of type P for the calling thread while it lives, then
// puts the previous one back.
template <class P>
class ScopedPresenter {
public:
  template <class... Args>
  explicit ScopedPresenter(Args&&... args) {
    auto presenter = std::make_unique<P>(std::forward<Args>(args)...);
    presenter_ = presenter.get();
    previous_ = SetPresenter(std::move(presenter));
  }
  ~ScopedPresenter() { SetPresenter(std::move(previous_)); }
  ScopedPresenter(const ScopedPresenter&) = delete;
  ScopedPresenter& operator=(const ScopedPresenter&) = delete;

  P& operator*() const { return *presenter_; }
  P* operator->() const { return presenter_; }

private:
  P* presenter_ = nullptr;
  std::unique_ptr<Presenter> previous_;
};

// For tests: answers from a queue, in order, and keeps a record of every
// dialog, path request and menu it was shown. With the queue empty a dialog
// gets its default answer, a path request is cancelled and a menu closed
// without a choice. A queued answer that does not fit the request (a path for
// a dialog, a result no closing button gives, a menu item that cannot be
// chosen) is a broken script and throws std::logic_error.
class ScriptedPresenter : public Presenter {
public:
  using Shown = std::variant<Dialog, PathRequest, PopupMenuRequest>;

  void Queue(int32_t result) { answers_.emplace_back(result); }
  void QueuePath(std::string path) { answers_.emplace_back(std::move(path)); }
  // The next menu: the item at `index`, or no choice.
  void QueueMenuChoice(std::optional<std::size_t> index) { answers_.emplace_back(MenuChoice{index}); }
  // The next request fails with this error, as a box that cannot be shown.
  void QueueFailure(ComError error) { answers_.emplace_back(std::move(error)); }

  std::size_t Pending() const { return answers_.size(); }
  const std::vector<Shown>& Record() const { return record_; }
  std::vector<Dialog> Dialogs() const;
  std::vector<PopupMenuRequest> Menus() const;

  std::string ChoosePath(const PathRequest& request) override;
  std::optional<std::size_t> PopupMenu(const PopupMenuRequest& menu) override;

protected:
  int32_t Present(const Dialog& dialog) override;

private:
  struct MenuChoice {
    std::optional<std::size_t> Index;
  };
  using Answer = std::variant<int32_t, std::string, ComError, MenuChoice>;
  std::deque<Answer> answers_;
  std::vector<Shown> record_;
};

// Prints the box to `out` and reads the answer from `in`, a line at a time:
// an access key ("n" for "&No"; a caption without one takes its first free
// letter) or a whole caption, case ignored; an empty line presses the default
// button; end of input closes the box. A help button shows the help through
// the thread's help viewer and asks again.
class ConsolePresenter : public Presenter {
public:
  ConsolePresenter();  // standard input and standard error
  ConsolePresenter(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // Reads a path; an empty line takes the start folder of a folder request
  // and cancels a file request; end of input cancels.
  std::string ChoosePath(const PathRequest& request) override;
  // Lists the enabled items by number and reads one; an empty line or end
  // of input closes the menu without a choice.
  std::optional<std::size_t> PopupMenu(const PopupMenuRequest& menu) override;

protected:
  int32_t Present(const Dialog& dialog) override;

private:
  std::istream& in_;
  std::ostream& out_;
};

// Writes each request as one line to `log` and answers without asking: a
// dialog with its default answer, a path request with cancel, a menu with no
// choice.
class NoninteractivePresenter : public Presenter {
public:
  NoninteractivePresenter();  // standard error
  explicit NoninteractivePresenter(std::ostream& log) : log_(log) {}

  std::string ChoosePath(const PathRequest& request) override;
  std::optional<std::size_t> PopupMenu(const PopupMenuRequest& menu) override;
  bool CanAsk() const override { return false; }

protected:
  int32_t Present(const Dialog& dialog) override;

private:
  std::ostream& log_;
};

}  // namespace runtime::ui
