// Toolbase's window helpers on real widgets through the Qt platform: the same
// helpers whose logic the toolbase tests check on the in-memory windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "runtime/window_system.hpp"
#include "runtime_qt/qt_test_support.hpp"
#include "runtime_qt/qt_window_table.hpp"
#include "toolbase/cmouse_pointer_stack.hpp"
#include "toolbase/cscroll_bars.hpp"
#include "toolbase/csend_input.hpp"
#include "toolbase/cwindow_menu_select.hpp"
#include "toolbase/cwindow_min_max.hpp"
#include "toolbase/mutility_forms.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

class QtHelpersTest : public ::testing::Test {
protected:
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
  runtime_qt::QtWindowTable& table_ = runtime_qt::QtWindowTable::Current();
};

TEST_F(QtHelpersTest, WindowMinMaxHoldsARealWindowWithinItsLimits) {
  QWidget form;
  form.resize(600, 400);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  toolbase::CWindowMinMax limits;
  limits.SetFormMinimumSize(4500, 3000);  // 300 x 200 pixels
  limits.SetFormMaximumSize(9000, 7500);  // 600 x 500 pixels
  limits.Attach(table_.Register(&form));
  form.resize(100, 100);
  EXPECT_EQ(form.size(), QSize(300, 200));
  form.resize(2000, 2000);
  EXPECT_EQ(form.size(), QSize(600, 500));
  form.resize(450, 350);
  EXPECT_EQ(form.size(), QSize(450, 350));
}

TEST_F(QtHelpersTest, WindowMenuSelectReportsRealMenus) {
  QMainWindow window;
  QMenu* file = window.menuBar()->addMenu("&File");
  QAction* open = file->addAction("&Open");
  open->setData(101);
  QMenu* recent = file->addMenu("&Recent");
  recent->addAction("One")->setData(201);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  toolbase::CWindowMenuSelect menus;
  std::vector<std::string> events;
  menus.OnMenuSelected = [&](const std::string& caption) { events.push_back("select " + caption); };
  menus.OnEnterMenuLoop = [&] { events.push_back("enter"); };
  menus.OnExitMenuLoop = [&] { events.push_back("exit"); };
  menus.Attach(table_.Register(&window));

  file->popup(window.mapToGlobal(QPoint(0, 0)));
  file->setActiveAction(open);
  file->setActiveAction(recent->menuAction());
  file->hide();
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "select &Open", "select &Recent", "exit"}));
}

TEST_F(QtHelpersTest, ScrollBarsFollowRealScrollActions) {
  QScrollArea area;
  area.resize(200, 200);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  toolbase::CScrollBars bars;
  std::vector<int32_t> changes;
  bars.OnChange = [&](int32_t& eBar) { changes.push_back(bars.Value(eBar)); };
  bars.Create(table_.Register(&area));
  bars.Orientation(toolbase::efsoVertical);
  bars.Max(toolbase::efsVertical, 100);
  bars.LargeChange(toolbase::efsVertical, 10);
  bars.SmallChange(toolbase::efsVertical, 3);
  QScrollBar* bar = area.verticalScrollBar();
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(changes, (std::vector<int32_t>{3, 13, 10, 100}));
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(bars.Value(toolbase::efsVertical), 100);
}

TEST_F(QtHelpersTest, ThePointerStacksHourglassIsTheApplicationCursor) {
  toolbase::CMousePointerStack pointers;
  pointers.Push(runtime::ui::vbHourglass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  pointers.Pop();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the default is back";
}

TEST_F(QtHelpersTest, SentInputIsTypedIntoTheFocusedLineEdit) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new QLineEdit(&form);
  layout->addWidget(edit);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus();

  toolbase::CSendInput input;
  input.KeyDown(runtime::ui::vbKeyShift);
  input.KeyDown('N');
  input.KeyUp('N');
  input.KeyUp(runtime::ui::vbKeyShift);
  for (const int16_t key : {'E', 'T', '4'}) {
    input.KeyDown(key);
    input.KeyUp(key);
  }
  input.Send();
  EXPECT_TRUE(runtime_qt::testing::QtWaitFor([&] { return edit->text() == "Net4"; })) << edit->text().toStdString();
  EXPECT_FALSE(toolbase::MUtility::IsKeyDown(runtime::ui::vbKeyShift));
}

}  // namespace
}  // namespace toolbase_qt
