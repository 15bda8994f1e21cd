/*
 * Turns the runtime's dialog, path and menu requests into Qt widgets that live on the stack for
 * one call. Each request blocks in exec(), which runs a nested Qt loop until the user is done, and
 * the answer is read from the widget before it goes away. Message boxes keep their own answer,
 * since Qt's accepted or rejected code cannot tell their buttons apart.
 */
#include "runtime_qt/qt_presenter.hpp"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

#include "runtime/screen.hpp"

namespace runtime_qt {
namespace {

using runtime::ui::Dialog;

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Lines broken by CR LF, LF or CR, as the other presenters read them.
QString DialogText(std::string_view text) {
  // The flag, not an empty joined, marks the first line, so an empty first line still gets its
  // line break. "a", "", "b" become "a\n\nb".
  QString joined;
  bool first = true;
  for (std::string_view line : runtime::ui::SplitLines(text)) {
    if (!first) joined += QLatin1Char('\n');
    joined += ToQt(line);
    first = false;
  }
  return joined;
}

// The default case takes the information icon and any value not listed; the caller skips 0, which
// means no icon.
QStyle::StandardPixmap IconPixmap(int32_t icon) {
  switch (icon) {
    case runtime::ui::vbCritical: return QStyle::SP_MessageBoxCritical;
    case runtime::ui::vbQuestion: return QStyle::SP_MessageBoxQuestion;
    case runtime::ui::vbExclamation: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

// Esc and the close box go through reject(): they answer the cancel button,
// and do nothing when the box has none.
class MessageDialog : public QDialog {
public:
  explicit MessageDialog(const Dialog& dialog) : QDialog(QApplication::activeWindow()), dialog_(dialog) {
    setObjectName(QtPresenter::kDialogName);
    setWindowTitle(ToQt(dialog.Title.empty() ? std::string(" ") : dialog.Title));
    setModal(true);
    if (dialog.CancelButton < 0) setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto* top = new QHBoxLayout;
    if (dialog.Icon != 0) {
      auto* icon = new QLabel(this);
      icon->setObjectName("icon");
      const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
      icon->setPixmap(style()->standardIcon(IconPixmap(dialog.Icon), nullptr, this).pixmap(size, size));
      icon->setAlignment(Qt::AlignTop);
      top->addWidget(icon);
    }
    auto* text = new QLabel(DialogText(dialog.Text), this);
    text->setObjectName("text");
    // Without this QLabel guesses the format, and a text holding tags such as <b> would be shown
    // as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (size_t i = 0; i < dialog.Buttons.size(); ++i) {
      const auto& button = dialog.Buttons[i];
      // Qt reads "&" and "&&" in a button's text as the platform does.
      auto* push = new QPushButton(ToQt(button.Caption), this);
      push->setObjectName(QString("button%1").arg(i));
      // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
      // then take Enter from the default button.
      push->setAutoDefault(false);
      if (static_cast<int32_t>(i) == dialog.DefaultButton) {
        push->setDefault(true);
        push->setFocus();
      }
      connect(push, &QPushButton::clicked, this, [this, i] { Pressed(i); });
      buttons->addWidget(push);
    }
    buttons->addStretch(1);

    // The two rows were made without a parent; adding them here hands them to the dialog's layout,
    // which frees them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
  }

  // Stays 0 until a button that does not open help is pressed.
  int32_t Answer() const { return answer_; }

  // QDialog's close handling calls this too, and ignores the close event if the box is still
  // visible afterwards.
  void reject() override {
    if (dialog_.CancelButton < 0) return;
    Pressed(static_cast<size_t>(dialog_.CancelButton));
  }

private:
  // The index must lie within the dialog's buttons. A help button returns before done(), so exec()
  // goes on; any other ends it as Accepted, even Cancel, because the caller reads Answer() instead
  // of that code.
  void Pressed(size_t index) {
    const auto& button = dialog_.Buttons[index];
    if (button.OpensHelp) {
      runtime::ui::ShowDialogHelp(dialog_);
      return;
    }
    answer_ = button.Result;
    done(QDialog::Accepted);
  }

  // A reference, so the caller's Dialog must outlive the box, as it does in Present.
  const Dialog& dialog_;
  int32_t answer_ = 0;
};

}  // namespace

int32_t QtPresenter::Present(const Dialog& dialog) {
  MessageDialog box(dialog);
  box.exec();
  return box.Answer();
}

// Gives the chosen path as UTF-8, or an empty string when the dialog is cancelled or nothing is
// selected.
std::string QtPresenter::ChoosePath(const runtime::ui::PathRequest& request) {
  QFileDialog picker(QApplication::activeWindow(), ToQt(request.Title), ToQt(request.StartFolder));
  picker.setObjectName(kDialogName);
  // Qt's own dialog: the same on every desktop, and drivable in tests.
  picker.setOption(QFileDialog::DontUseNativeDialog, true);
  if (request.Kind == runtime::ui::PathKind::Folder) {
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    picker.setFileMode(QFileDialog::ExistingFile);
  }
  if (picker.exec() != QDialog::Accepted) return {};
  const QStringList chosen = picker.selectedFiles();
  if (chosen.isEmpty()) return {};
  return chosen.front().toStdString();
}

std::optional<std::size_t> QtPresenter::PopupMenu(const runtime::ui::PopupMenuRequest& request) {
  // An empty menu would show nothing to close.
  if (request.Items.empty()) return std::nullopt;

  QMenu menu(QApplication::activeWindow());
  menu.setObjectName(kMenuName);
  // Holds one action per request item, separators included, so a position here is also the item's
  // index in the request.
  std::vector<QAction*> actions;
  for (const runtime::ui::PopupMenuItem& item : request.Items) {
    // Qt reads "&" and "&&" in an action's text as the platform does.
    QAction* action = item.Separator ? menu.addSeparator() : menu.addAction(ToQt(item.Caption));
    action->setObjectName(QString("item%1").arg(actions.size()));
    action->setEnabled(item.Enabled && !item.Separator);
    actions.push_back(action);
  }
  // Null when the menu is dismissed, which matches no stored action and so ends in nullopt. The
  // menu owns the actions, so it must live until the comparison is done.
  const QAction* chosen = menu.exec(QPoint(request.X, request.Y));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i] == chosen && IsChoosable(request, i)) return i;
  }
  return std::nullopt;
}

}  // namespace runtime_qt
