// Toolbase's window helpers on real widgets through the Qt platform: the same
// helpers whose logic the toolbase tests check on the in-memory windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "runtime/window_system.hpp"
#include "runtime_qt/qt_test_support.hpp"
#include "runtime_qt/qt_window_table.hpp"
#include "toolbase/clvitem_properties.hpp"
#include "toolbase/clvitem_tips.hpp"
#include "toolbase/cmouse_pointer_stack.hpp"
#include "toolbase/cscroll_bars.hpp"
#include "toolbase/csend_input.hpp"
#include "toolbase/cwindow_menu_select.hpp"
#include "toolbase/cwindow_min_max.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_forms.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

// Members are initialised in declared order, so the window table is asked for after the Qt
// platform has been installed. Derived fixtures rely on the same order at the end, when their own
// widgets go before the platform does.
class QtHelpersTest : public ::testing::Test {
protected:
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
  runtime_qt::QtWindowTable& table_ = runtime_qt::QtWindowTable::Current();
};

// The limits are given in twips, 15 to the pixel, and the window is resized in pixels. A size
// under the minimum is raised to it, one over the maximum is cut to it, and 450 by 350 lies
// between them and stays as asked.
TEST_F(QtHelpersTest, WindowMinMaxHoldsARealWindowWithinItsLimits) {
  QWidget form;
  form.resize(600, 400);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  toolbase::CWindowMinMax limits;
  limits.SetFormMinimumSize(4500, 3000);  // 300 x 200 pixels
  limits.SetFormMaximumSize(9000, 7500);  // 600 x 500 pixels
  // Attached once the form has been exposed and the limits are set, so the three resizes below are
  // the first to meet them.
  limits.Attach(table_.Register(&form));
  form.resize(100, 100);
  EXPECT_EQ(form.size(), QSize(300, 200));
  form.resize(2000, 2000);
  EXPECT_EQ(form.size(), QSize(600, 500));
  form.resize(450, 350);
  EXPECT_EQ(form.size(), QSize(450, 350));
}

// Follows one pass through a menu: opening it enters the loop, each highlighted entry is reported,
// and hiding it leaves the loop. Captions arrive with their ampersands.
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

  // The popup call returns at once, unlike exec, so the test can move the highlight itself.
  file->popup(window.mapToGlobal(QPoint(0, 0)));
  file->setActiveAction(open);
  // An entry that opens a submenu is reported by its own caption. The item inside the submenu is
  // not highlighted and does not appear among the events.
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
  // The event names the bar that moved, and the handler reads the value back through the helper,
  // so this checks that the helper has the new value by the time it raises the event.
  bars.OnChange = [&](int32_t& eBar) { changes.push_back(bars.Value(eBar)); };
  bars.Create(table_.Register(&area));
  bars.Orientation(toolbase::efsoVertical);
  bars.Max(toolbase::efsVertical, 100);
  bars.LargeChange(toolbase::efsVertical, 10);
  bars.SmallChange(toolbase::efsVertical, 3);
  QScrollBar* bar = area.verticalScrollBar();
  // Choosing the vertical orientation fixes both policies: one bar is shown permanently and the
  // other not at all.
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  // From 0, a small step gives 3, a large step 13, a small step back 10, and the last action jumps
  // to the maximum of 100. Each action has to raise exactly one event.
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
  // Qt has no override cursor until the first push, and the pop has to remove it again, not merely
  // replace its shape.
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
  // Keystrokes go to the active window's focused widget, so the form must be active before the
  // edit takes the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus();

  toolbase::CSendInput input;
  // Shift is held only around the N, which gives a capital. E, T and 4 follow without it, so the
  // text is "Net4".
  input.KeyDown(runtime::ui::vbKeyShift);
  input.KeyDown('N');
  input.KeyUp('N');
  input.KeyUp(runtime::ui::vbKeyShift);
  for (const int16_t key : {'E', 'T', '4'}) {
    input.KeyDown(key);
    input.KeyUp(key);
  }
  input.Send();
  // The text is polled while events are processed, so the check does not depend on the keys having
  // arrived when Send returns.
  EXPECT_TRUE(runtime_qt::testing::QtWaitFor([&] { return edit->text() == "Net4"; })) << edit->text().toStdString();
  // The released Shift must not stay recorded as held, or it would affect later input.
  EXPECT_FALSE(toolbase::MUtility::IsKeyDown(runtime::ui::vbKeyShift));
}

// A report list view on screen with a column set over it, whose header's
// right clicks open the set's header menu (as a client form wires them).
class QtHeaderMenuTest : public QtHelpersTest {
protected:
  QtHeaderMenuTest() {
    list_.setHeaderLabels({"Name", "Host"});
    // Without this the last heading would stretch over the 300 pixel list, and both columns are
    // meant to keep their 120 pixels.
    list_.header()->setStretchLastSection(false);
    list_.setColumnWidth(0, 120);
    list_.setColumnWidth(1, 120);
    list_.resize(300, 150);
    list_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list_));
    columns_.Add(toolbase::GUtility.CreateLVItemProperty(1, "Name"));
    columns_.Add(toolbase::GUtility.CreateLVItemProperty(2, "Host"));
    columns_.OnSortByColumn = [this](const std::string& key, bool& ascending) {
      events_.push_back(key + (ascending ? " ascending" : " descending"));
    };
    columns_.OnRemoveColumn = [this](const std::string& key) { events_.push_back("remove " + key); };
    // The reported columns count from 1 while Qt's sections count from 0: a click on section 1
    // arrives here as column 2 and opens the menu for "Host".
    tips_.OnRMouseClicked = [this](int32_t column) {
      columns_.PopupLVHeaderMenu(column == 1 ? "Name" : "Host");
    };
    tips_.Attach(table_.RegisterListView(&list_));
  }
  // Detaches while the list and its handle still exist, since a destructor's body runs before the
  // members are destroyed.
  ~QtHeaderMenuTest() override { tips_.Detach(table_.HandleOf(&list_)); }

  // A right click in the middle of a heading; the menu opens at the cursor.
  void RightClick(int column) {
    // With columns of 120 pixels, the middle of section 1 is at 120 + 60 = 180. The event is
    // delivered synchronously and the menu runs inside that call, so a popup callback must be
    // armed before RightClick and the events can be checked right after it.
    QHeaderView* header = list_.header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QCursor::setPos(header->viewport()->mapToGlobal(at));
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(header->viewport(), &request);
  }

  QTreeWidget list_;
  toolbase::CLVItemProperties columns_;
  toolbase::CLVItemTips tips_;
  std::vector<std::string> events_;
};

TEST_F(QtHeaderMenuTest, AKeyPressedInTheHeaderMenuRaisesItsEventWithTheColumn) {
  QPoint shownAt;
  runtime_qt::testing::WhenPopup([&](QWidget* menu) {
    shownAt = menu->pos();
    QTest::keyClick(menu, Qt::Key_D);  // Sort &Descending
  });
  RightClick(1);
  EXPECT_EQ(events_, std::vector<std::string>{"Host descending"});
  EXPECT_EQ(shownAt, QCursor::pos());
  // The form that carries the menu must be unloaded once the menu closes, and the second click
  // below shows that the menu can be opened again.
  EXPECT_FALSE(columns_.PopupHost().Loaded());

  runtime_qt::testing::WhenPopup([&](QWidget* menu) { QTest::keyClick(menu, Qt::Key_R); });
  RightClick(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"Host descending", "remove Host"}));
}

TEST_F(QtHeaderMenuTest, ThePrimaryKeysRemoveItemCannotBeChosen) {
  // Starts as true so that the test fails if the callback never runs.
  bool removeEnabled = true;
  runtime_qt::testing::WhenPopup([&](QWidget* menu) {
    removeEnabled = menu->findChild<QAction*>("item4")->isEnabled();
    // A disabled item ignores its key and the menu stays open, so Escape is needed to end it.
    QTest::keyClick(menu, Qt::Key_R);
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  RightClick(0);
  EXPECT_FALSE(removeEnabled);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(QtHeaderMenuTest, TheSortArrowIsPaintedOnTheHeader) {
  const runtime::ui::WindowHandle lv = table_.HandleOf(&list_);
  // Grabs one heading as pixels, so the comparisons see what is painted and not what the model
  // holds.
  const auto section = [&](int column) {
    QHeaderView* header = list_.header();
    return header->grab(QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height()))
        .toImage();
  };
  const QImage plain = section(1);
  // The sort order is updated before the icon is set, and both calls are repeated for the other
  // direction.
  columns_.UpdateSort("Host", true);
  columns_.SetLVHeaderIcon(lv);
  const QImage ascending = section(1);
  columns_.UpdateSort("Host", false);
  columns_.SetLVHeaderIcon(lv);
  const QImage descending = section(1);
  columns_.ClearLVHeaderIcon(lv);
  EXPECT_NE(ascending, plain);
  EXPECT_NE(descending, plain);
  EXPECT_NE(ascending, descending);
  // After clearing, the heading must match the first picture pixel for pixel.
  EXPECT_EQ(section(1), plain) << "cleared";
}

}  // namespace
}  // namespace toolbase_qt
