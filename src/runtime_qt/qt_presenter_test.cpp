/*
 * Drives the presenter's real Qt widgets with simulated clicks and keys and checks the answers it
 * returns. Because a shown box or menu blocks its caller, each test hands its actions to WhenModal
 * or WhenPopup before making the request. Those actions must also close the widget, or the request
 * would not return. What a test wants to know about an open widget is copied to locals inside the
 * action, as the widget is gone afterwards.
 */
#include "runtime_qt/qt_presenter.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_test_support.hpp"

namespace runtime_qt {
namespace {

using namespace runtime::ui;
using runtime_qt::testing::WhenModal;
using runtime_qt::testing::WhenPopup;

// Finds a button by the object name the presenter gives it, counted from 0 at the left; null if
// there is none.
QPushButton* Button(QWidget* box, int index) {
  return box->findChild<QPushButton*>(QString("button%1").arg(index));
}

struct KeyCase {
  const char* name;
  int32_t style;
  Qt::Key key;
  int32_t expected;
};

// Makes a fresh presenter and in-memory window system for each test, so help requests from one
// test do not show up in another.
class QtPresenterTest : public ::testing::Test {
protected:
  QtPresenter presenter;
  ScopedWindowSystem<InMemoryWindowSystem> system;  // records help requests
};

// Clicking button 1 of Yes, No, Cancel must give vbNo, the button's result and not its index. The
// CR LF in the text must reach the label as a single line feed.
TEST_F(QtPresenterTest, AScheduledClickAnswersThatButtonOfAThreeButtonBox) {
  std::vector<QString> captions;
  QString text;
  WhenModal([&](QWidget* box) {
    for (int i = 0; i < 3; ++i) captions.push_back(Button(box, i)->text());
    text = box->findChild<QLabel*>("text")->text();
    Button(box, 1)->click();
  });
  EXPECT_EQ(presenter.Show(MessageBoxDialog("Save changes?\r\nAll of them.", vbYesNoCancel | vbQuestion, "Report")),
            vbNo);
  EXPECT_EQ(captions, (std::vector<QString>{"&Yes", "&No", "Cancel"}));
  EXPECT_EQ(text, "Save changes?\nAll of them.");
}

TEST_F(QtPresenterTest, EnterAnswersTheDefaultAndEscTheCancelButton) {
  const KeyCase cases[] = {
      {"Enter on the second default", vbYesNoCancel | vbDefaultButton2, Qt::Key_Return, vbNo},
      {"Enter on the first default", vbOKCancel, Qt::Key_Enter, vbOK},
      {"Esc on Yes/No/Cancel", vbYesNoCancel, Qt::Key_Escape, vbCancel},
      {"Esc on an OK-only box", vbOKOnly, Qt::Key_Escape, vbOK},
  };
  for (const KeyCase& c : cases) {
    // The key goes to the box itself and not to a button, so the dialog's own handling of Enter
    // and Esc is what answers.
    WhenModal([&](QWidget* box) { QTest::keyClick(box, c.key); });
    EXPECT_EQ(presenter.Show(MessageBoxDialog("?", c.style)), c.expected) << c.name;
  }
}

TEST_F(QtPresenterTest, EscDoesNotCloseABoxWithoutCancelButton) {
  bool stillOpen = false;
  WhenModal([&](QWidget* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();  // the close box is the same as Esc
    // Read before the click below, which closes the box and lets Show return with vbAbort.
    stillOpen = box->isVisible();
    Button(box, 0)->click();
  });
  EXPECT_EQ(presenter.Show(MessageBoxDialog("Retry?", vbAbortRetryIgnore)), vbAbort);
  EXPECT_TRUE(stillOpen);
}

TEST_F(QtPresenterTest, AHelpButtonOpensTheHelpAndLeavesTheBoxOpen) {
  bool openAfterHelp = false;
  WhenModal([&](QWidget* box) {
    // Help must not end the box, so the Cancel click that follows is what gives the answer.
    Button(box, 2)->click();  // OK, Cancel, Help
    openAfterHelp = box->isVisible();
    Button(box, 1)->click();
  });
  EXPECT_EQ(presenter.Show(MessageBoxDialog("?", vbOKCancel | vbMsgBoxHelpButton, "", "guide.chm", 42)), vbCancel);
  EXPECT_TRUE(openAfterHelp);
  // Exactly one request is expected, carrying the help file and context number given to the
  // dialog.
  EXPECT_EQ(system->Help().Requests(), (std::vector<HelpRequest>{{"guide.chm", helpContext, 42}}));
}

TEST_F(QtPresenterTest, ABadDialogRaises5BeforeAnythingIsShown) {
  Dialog onlyHelp;
  // The sole button opens help, so no button could ever give an answer.
  onlyHelp.Buttons = {{"Help", 0, true}};
  Dialog badDefault = MessageBoxDialog("?", vbOKOnly);
  // A box with one button has 0 as its highest index, so 3 here and the cancel index 1 below are
  // both out of range.
  badDefault.DefaultButton = 3;
  Dialog badCancel = MessageBoxDialog("?", vbOKOnly);
  badCancel.CancelButton = 1;
  for (const Dialog& dialog : {onlyHelp, badDefault, badCancel}) {
    runtime::testing::ExpectError(5, [&] { presenter.Show(dialog); });
  }
  // No box may be left on screen; no action was scheduled that would close one.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtPresenterTest, PathRequestsAreFileAndFolderDialogs) {
  runtime::testing::TempPrefix prefix;
  const std::filesystem::path folder = prefix.Path();
  const std::filesystem::path file = folder / "report.xml";
  // The file has to exist, because the picker is in ExistingFile mode.
  runtime::testing::WriteFile(file, "<r/>");

  QFileDialog::FileMode mode{};
  WhenModal([&](QWidget* box) {
    auto* picker = qobject_cast<QFileDialog*>(box);
    mode = picker->fileMode();
    picker->selectFile(QString::fromStdString(file.string()));
    // QFileDialog makes accept() protected; calling it through the public QDialog base still
    // reaches the override.
    static_cast<QDialog*>(picker)->accept();
  });
  EXPECT_EQ(presenter.ChoosePath({"Open", folder.string(), PathKind::File}), file.string());
  EXPECT_EQ(mode, QFileDialog::ExistingFile);

  WhenModal([&](QWidget* box) {
    mode = qobject_cast<QFileDialog*>(box)->fileMode();
    qobject_cast<QDialog*>(box)->reject();
  });
  // A rejected dialog answers the empty string, not the start folder.
  EXPECT_EQ(presenter.ChoosePath({"Folder", folder.string(), PathKind::Folder}), "");
  EXPECT_EQ(mode, QFileDialog::Directory);
}

// The menu shared by the tests below. Items 0 and 3 are disabled, 2 is a separator although it is
// marked enabled, and 1, 4 and 5 can be chosen.
PopupMenuRequest HeaderMenu() {
  PopupMenuRequest menu;
  menu.Items = {{"Sort &Ascending", false},   {"Sort &Descending", true}, {"-", true, true},
                {"&Remove This Column", false}, {"&Best Fit", true},         {"Auto&Fit Columns", true}};
  menu.X = 50;
  menu.Y = 60;
  return menu;
}

QAction* Item(QWidget* menu, int index) { return menu->findChild<QAction*>(QString("item%1").arg(index)); }

// Actions are not widgets, so the click goes to the menu at the centre of the action's rectangle,
// which is in the menu's own coordinates.
void Click(QWidget* menu, int index) {
  QTest::mouseClick(menu, Qt::LeftButton, {}, qobject_cast<QMenu*>(menu)->actionGeometry(Item(menu, index)).center());
}

TEST_F(QtPresenterTest, APopupMenuShowsItsItemsAtThePoint) {
  std::vector<QString> captions;
  std::vector<bool> enabled;
  std::vector<bool> separators;
  QPoint at;
  WhenPopup([&](QWidget* menu) {
    EXPECT_EQ(menu->objectName(), QtPresenter::kMenuName);
    for (QAction* action : qobject_cast<QMenu*>(menu)->actions()) {
      captions.push_back(action->text());
      enabled.push_back(action->isEnabled());
      separators.push_back(action->isSeparator());
    }
    at = menu->pos();
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  EXPECT_EQ(presenter.PopupMenu(HeaderMenu()), std::nullopt);
  // The separator's caption "-" is not passed on, so its text is empty.
  EXPECT_EQ(captions, (std::vector<QString>{"Sort &Ascending", "Sort &Descending", "", "&Remove This Column",
                                            "&Best Fit", "Auto&Fit Columns"}));
  // Item 2 is disabled in the menu despite its enabled mark, because a separator cannot be chosen.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, true, true}));
  EXPECT_EQ(separators, (std::vector<bool>{false, false, true, false, false, false}));
  EXPECT_EQ(at, QPoint(50, 60));
}

TEST_F(QtPresenterTest, APopupMenuAnswersTheChosenItemAndNothingWhenDismissed) {
  // One way to end the menu, with the index it should answer; nullopt stands for no choice. F, for
  // example, is the access key of "Auto&Fit Columns", item 5.
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"access key", [](QWidget* m) { QTest::keyClick(m, Qt::Key_F); }, 5},
      {"click", [](QWidget* m) { Click(m, 4); }, 4},
      // Down passes the disabled first item by.
      {"Down and Enter", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Down); QTest::keyClick(m, Qt::Key_Return); }, 1},
      {"Esc", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, std::nullopt},
      {"click outside", [](QWidget* m) { m->close(); }, std::nullopt},
      {"disabled item's access key, then Esc",
       [](QWidget* m) {
         // R belongs to the disabled "&Remove This Column". If it were accepted the answer would
         // be 3; instead the menu waits for Esc.
         QTest::keyClick(m, Qt::Key_R);
         QTest::keyClick(m, Qt::Key_Escape);
       },
       std::nullopt},
      {"click on a disabled item and on the separator, then Esc",
       [](QWidget* m) {
         // Neither click may choose or close anything, so the menu must still be visible before
         // Esc ends it.
         Click(m, 0);
         Click(m, 2);
         EXPECT_TRUE(m->isVisible()) << "the menu stays open";
         QTest::keyClick(m, Qt::Key_Escape);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    WhenPopup(c.act);
    EXPECT_EQ(presenter.PopupMenu(HeaderMenu()), c.expected) << c.name;
    // A menu left open could be taken for the next case's menu.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name << ": the menu is gone";
  }
}

TEST_F(QtPresenterTest, AnEmptyPopupMenuAnswersNothingAtOnce) {
  // Nothing is scheduled to close a menu here, so the call has to return without showing one.
  EXPECT_EQ(presenter.PopupMenu(PopupMenuRequest{}), std::nullopt);
}

}  // namespace
}  // namespace runtime_qt
