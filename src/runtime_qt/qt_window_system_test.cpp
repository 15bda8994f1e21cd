/*
 * Checks the Qt window system through the platform-neutral interfaces that programs use: screen,
 * clipboard, key state and synthetic input. The fixture installs a Qt platform for each test and
 * takes the current window system from it, so a test starts with a newly installed platform.
 * Results are compared either with what Qt itself reports, such as the override cursor or the
 * primary screen, or with what a real focused line edit ends up holding. Tests that type or click
 * need the FocusedEdit window to be active first, because keyboard input goes to the widget with
 * the focus.
 */
#include "runtime_qt/qt_window_system.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime_qt/qt_platform.hpp"
#include "runtime_qt/qt_test_support.hpp"

namespace runtime_qt {
namespace {

using namespace runtime::ui;
using runtime_qt::testing::QtWaitFor;

class QtWindowSystemTest : public ::testing::Test {
protected:
  // Members initialise in the order they are declared, so the platform is installed by the time
  // the next line asks for the current window system.
  std::unique_ptr<QtPlatform> platform = InstallQtPlatform();
  WindowSystem& system = CurrentWindowSystem();
};

TEST_F(QtWindowSystemTest, IsTheThreadsWindowSystemWhileInstalledOnly) {
  EXPECT_NE(dynamic_cast<QtWindowSystem*>(&system), nullptr);
  platform.reset();
  // Asks for the current window system again instead of using the reference taken before the
  // reset.
  EXPECT_EQ(dynamic_cast<QtWindowSystem*>(&CurrentWindowSystem()), nullptr);
}

TEST_F(QtWindowSystemTest, ScreenIsThePrimaryScreenInTwips) {
  Screen& screen = system.GetScreen();
  const QScreen* primary = QGuiApplication::primaryScreen();
  // A twip is 1/1440 inch, so at 96 dots per inch a pixel is 1440 / 96 = 15 twips. The figures
  // below hold for that DPI alone, hence the assertion.
  ASSERT_EQ(primary->logicalDotsPerInchX(), 96) << "the offscreen platform's DPI";
  EXPECT_EQ(screen.TwipsPerPixelX(), 15);
  EXPECT_EQ(screen.TwipsPerPixelY(), 15);
  EXPECT_EQ(screen.Width(), static_cast<float>(primary->size().width()) * 15);
  EXPECT_EQ(screen.Height(), static_cast<float>(primary->size().height()) * 15);
}

TEST_F(QtWindowSystemTest, TextIsMeasuredWithTheFontsMetrics) {
  Screen& screen = system.GetScreen();
  const Font font{"DejaVu Sans", 10, false};
  const float one = screen.TextWidth("Report", font);
  EXPECT_GT(one, 0);
  EXPECT_GT(screen.TextWidth("Report overview", font), one);
  EXPECT_EQ(screen.TextWidth("Report\r\nRe", font), one) << "the widest line counts";
  EXPECT_GT(screen.TextWidth("Report", {"DejaVu Sans", 10, true}), one);
  EXPECT_GT(screen.TextWidth("Report", {"DejaVu Sans", 20, false}), one);
  const float line = screen.TextHeight("x", font);
  // A lone line feed and a lone carriage return each end a line, which makes three lines here.
  EXPECT_EQ(screen.TextHeight("x\ny\rz", font), 3 * line);

  // "Report" fits, "Report overview" does not: two lines.
  EXPECT_EQ(screen.WrapText("Report overview", font, one + 1),
            (std::vector<std::string>{"Report", "overview"}));
}

TEST_F(QtWindowSystemTest, PointerKindsBecomeTheApplicationCursor) {
  Screen& screen = system.GetScreen();
  screen.MousePointer(vbHourglass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  screen.MousePointer(vbArrow);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  screen.MousePointer(vbDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // A rejected value must leave the pointer as it was, so the next check still finds the default.
  runtime::testing::ExpectError(380, [&] { screen.MousePointer(16); });
  EXPECT_EQ(screen.MousePointer(), vbDefault);
  screen.MousePointer(vbHourglass);
  platform.reset();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no cursor outlives the platform";
}

TEST_F(QtWindowSystemTest, TheCustomPointerShowsTheMouseIcon) {
  runtime::testing::TempPrefix prefix;
  const std::string iconPath = (prefix.Path() / "pointer.png").string();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(iconPath)));
  Screen& screen = system.GetScreen();
  screen.MouseIcon(std::make_shared<Picture>(Picture{iconPath}));
  screen.MousePointer(vbCustom);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->pixmap().size(), QSize(16, 16));
  // An icon that cannot be read: the arrow, as the platform shows.
  screen.MouseIcon(std::make_shared<Picture>(Picture{iconPath + ".missing"}));
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  screen.MousePointer(vbDefault);
}

TEST_F(QtWindowSystemTest, TheDefaultPrinterStaysThePreviousWindowSystems) {
  runtime::testing::ExpectError(484, [&] { system.DefaultPrinter(); });
}

TEST_F(QtWindowSystemTest, TheClipboardHoldsTextAndPictureAndACopyReplacesBoth) {
  // Width and height differ so that swapping them would show in the size check.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  Clipboard& clipboard = system.GetClipboard();
  clipboard.SetContents("a\tb\r\n", png.toStdString());
  EXPECT_EQ(clipboard.Text(), "a\tb\r\n");
  // The picture is decoded and compared by size and colour, so the test does not rely on getting
  // the very same PNG bytes back.
  const QImage back = QImage::fromData(QByteArray::fromStdString(clipboard.Picture()), "PNG");
  EXPECT_EQ(back.size(), QSize(8, 4));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
  // The empty picture has to remove the earlier one, not leave it beside the new text.
  clipboard.SetContents("only text", "");
  EXPECT_EQ(clipboard.Text(), "only text");
  EXPECT_EQ(clipboard.Picture(), "");
}

// A window with a line edit that has the focus.
class FocusedEdit {
public:
  // The window must be active before the edit can really take the focus, so the wait comes ahead
  // of setFocus. A constructor cannot use the ASSERT macros, which return from the function, so a
  // failed wait is only recorded.
  FocusedEdit() {
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
  }
  QWidget window;
  QLineEdit* edit = nullptr;
};

TEST_F(QtWindowSystemTest, KeysAndButtonsOfTheApplicationShowInTheKeyState) {
  FocusedEdit form;
  KeyState& keys = system.Keys();
  QTest::keyPress(form.edit, Qt::Key_A);
  // 65 is the code of the letter A. Two keys are held at once from here on, so that releasing one
  // shows the other stays down.
  EXPECT_TRUE(keys.IsKeyDown(65));
  QTest::keyPress(form.edit, Qt::Key_F1);
  EXPECT_TRUE(keys.IsKeyDown(vbKeyF1));
  QTest::keyRelease(form.edit, Qt::Key_A);
  EXPECT_FALSE(keys.IsKeyDown(65));
  EXPECT_TRUE(keys.IsKeyDown(vbKeyF1));
  QTest::keyRelease(form.edit, Qt::Key_F1);

  QTest::mousePress(form.edit, Qt::LeftButton);
  EXPECT_TRUE(keys.IsKeyDown(vbKeyLButton));
  EXPECT_FALSE(keys.IsKeyDown(vbKeyRButton));
  QTest::mouseRelease(form.edit, Qt::LeftButton);
  EXPECT_FALSE(keys.IsKeyDown(vbKeyLButton));
  // Codes just outside 0 to 255 must read as not pressed.
  EXPECT_FALSE(keys.IsKeyDown(256));
  EXPECT_FALSE(keys.IsKeyDown(-1));
}

InputRecord Key(uint16_t vk, bool up = false) {
  InputRecord record;
  record.dwType = INPUT_KEYBOARD;
  record.ki.wVk = vk;
  record.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return record;
}

TEST_F(QtWindowSystemTest, KeyboardRecordsAreTypedIntoTheFocusWidget) {
  FocusedEdit form;
  // Shift is held around 72 (H) only, giving "H"; 73 without it gives "i". The space (32) and 50
  // (2) are pressed but not released, so the expected "Hi 2" also shows that text comes from the
  // key going down.
  const std::vector<InputRecord> batch = {Key(vbKeyShift), Key(72), Key(72, true), Key(vbKeyShift, true),
                                          Key(73),         Key(73, true), Key(32), Key(50)};
  system.Input().SendInput(batch);
  EXPECT_TRUE(QtWaitFor([&] { return form.edit->text() == "Hi 2"; })) << form.edit->text().toStdString();
  EXPECT_FALSE(system.Keys().IsKeyDown(vbKeyShift));
}

TEST_F(QtWindowSystemTest, MouseButtonRecordsPressTheWidgetUnderTheCursor) {
  FocusedEdit form;
  form.edit->setText("abc");
  // Starts behind "abc", so that ending at 0 can only come from the click.
  form.edit->setCursorPosition(3);
  // Two pixels in from the left edge and halfway down, in screen coordinates, as the records carry
  // no position of their own.
  QCursor::setPos(form.edit->mapToGlobal(QPoint(2, form.edit->height() / 2)));
  InputRecord down;
  down.dwType = INPUT_MOUSE;
  down.mi.dwFlags = 2;  // left button down
  InputRecord up = down;
  // 4 is the left button going up.
  up.mi.dwFlags = 4;
  system.Input().SendInput(std::vector<InputRecord>{down, up});
  // A click at the left edge puts the text cursor before the first character.
  EXPECT_TRUE(QtWaitFor([&] { return form.edit->cursorPosition() == 0; }));
}

}  // namespace
}  // namespace runtime_qt
