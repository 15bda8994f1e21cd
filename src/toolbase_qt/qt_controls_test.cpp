// Toolbase's control helpers on real widgets: the splitter dragged with
// synthetic mouse events, menu control arrays, combo boxes, tool bar buttons.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime_qt/qt_controls.hpp"
#include "toolbase/csplitter_ex.hpp"
#include "toolbase/mutility_controls.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

using runtime_qt::QtComboBox;
using runtime_qt::QtLabel;
using runtime_qt::QtMenuArray;
using runtime_qt::QtPictureBox;
using runtime_qt::QtTextBox;
using runtime_qt::QtToolbar;

class QtControlsTest : public ::testing::Test {
protected:
  // gtest builds a new fixture for each test, so each one starts with a fresh platform; as a
  // member it also outlives the widgets and helpers local to the test body.
  std::unique_ptr<QtToolbasePlatform> platform_ = InstallQtPlatform();
};

TEST_F(QtControlsTest, TheSplitterIsDraggedWithTheMouseWithinItsMargins) {
  QWidget form;
  form.resize(600, 400);
  auto* bar = new QLabel(&form);
  bar->setGeometry(200, 0, 6, 400);
  auto* ghostWidget = new QWidget(&form);
  ghostWidget->hide();
  form.show();
  // The ghost's isVisible() below can turn true only once its parent window is shown too.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto label = std::make_shared<QtLabel>(bar);
  auto ghost = std::make_shared<QtPictureBox>(ghostWidget);
  auto splitter = std::make_shared<toolbase::CSplitterEx>();
  splitter->Initialize(label, ghost, true, 1500, 1500);  // 100 pixels each side
  int splits = 0;
  splitter->OnSplit([&] { ++splits; });

  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(3, 50));
  EXPECT_TRUE(ghostWidget->isVisible()) << "the ghost bar shows over the label";
  // Mouse positions are relative to the bar, which stays at 200 during the drag. Moving from 3 to
  // 83 is a shift of 80, hence the ghost at 280.
  QTest::mouseMove(bar, QPoint(83, 50));
  EXPECT_EQ(ghostWidget->x(), 280) << "the ghost follows the mouse";
  EXPECT_EQ(bar->x(), 200) << "the label waits for the release";
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(83, 50));
  EXPECT_EQ(bar->x(), 280);
  EXPECT_FALSE(ghostWidget->isVisible());
  EXPECT_EQ(splits, 1);

  // Past the right margin: held at 600 - 100 - 6.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(3, 50));
  // Unlimited, this drag would put the bar at 280 + (400 - 3) = 677, beyond the form itself.
  QTest::mouseMove(bar, QPoint(400, 50));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
  EXPECT_EQ(bar->x(), 494);
  EXPECT_EQ(splits, 2);
}

TEST_F(QtControlsTest, MenuControlArraysLoadAndUnloadRealMenuItems) {
  QMenu menu;
  menu.addAction("Before");
  QAction* item0 = menu.addAction("Recent");
  QAction* after = menu.addAction("After");
  // The array's first element sits between two foreign items, so the order checked below shows
  // that new elements go right after the last one and not to the end of the menu.
  QtMenuArray recent(&menu, item0);
  // The two flags are checked and then enabled, as the expectations on Item(1) show.
  toolbase::MUtility::LoadMenuControlArrayItem(recent, 1, "report.xml", true, false, "r1");
  toolbase::MUtility::LoadMenuControlArrayItem(recent, 2, "a && b", false, true, "r2");
  std::vector<std::string> texts;
  for (QAction* action : menu.actions()) texts.push_back(action->text().toStdString());
  // Qt writes a literal ampersand as a doubled one, and text() returns it still doubled, so the
  // caption is expected exactly as it was passed in.
  EXPECT_EQ(texts, (std::vector<std::string>{"Before", "Recent", "report.xml", "a && b", "After"}));
  EXPECT_TRUE(recent.Item(1).Checked());
  EXPECT_FALSE(recent.Item(1).Enabled());
  EXPECT_TRUE(recent.Item(1).Visible());
  EXPECT_EQ(recent.Item(2).Tag(), "r2");
  // Index 1 is already loaded, which raises 360. Element 0 came with the menu and not from Load,
  // so unloading it raises 362.
  runtime::testing::ExpectError(360, [&] { recent.Load(1); });
  runtime::testing::ExpectError(362, [&] { recent.Unload(0); });

  // Unloading takes away elements 1 and 2 but keeps element 0, which leaves the three actions the
  // menu began with.
  toolbase::MUtility::UnloadMenuControlArray(recent);
  EXPECT_EQ(recent.UBound(), 0);
  EXPECT_EQ(menu.actions().size(), 3);
  // Comparing pointers proves that the neighbouring action itself survived, not one with the same
  // text.
  EXPECT_EQ(menu.actions().at(2), after);
  runtime::testing::ExpectError(340, [&] { recent.Item(1); });
}

TEST_F(QtControlsTest, ComboBoxHelpersWorkOnARealComboBox) {
  QComboBox widget;
  QtComboBox box(&widget);
  // The group name is wrapped into "<All Cells>" and takes index 0, so the two cells below get 1
  // and 2.
  toolbase::MUtility::AddComboBoxGroupItem(&box, "Cells");
  box.AddItem("Cell 1");
  box.AddItem("Cell 10");
  box.ItemData(2, 77);
  EXPECT_EQ(widget.count(), 3);
  EXPECT_EQ(widget.itemText(0), "<All Cells>");
  // "Cell 1" at index 1 is the beginning of the text sought; getting 2 shows that whole texts are
  // compared.
  EXPECT_EQ(toolbase::MUtility::GetComboBoxIndex(&box, "Cell 10"), 2);
  EXPECT_EQ(toolbase::MUtility::GetComboBoxIndex(&box, "cell 10"), -1) << "case counts";
  EXPECT_EQ(box.ItemData(2), 77);
  box.ListIndex(1);
  EXPECT_EQ(box.Text(), "Cell 1");
  // Valid indexes are 0 to 2, so 3 is the first one past the end. Reading item data there raises
  // 381, while selecting it raises 380.
  runtime::testing::ExpectError(381, [&] { box.ItemData(3); });
  runtime::testing::ExpectError(380, [&] { box.ListIndex(3); });
  toolbase::MUtility::SetComboBoxDroppedWidth(box);
  EXPECT_GT(box.DroppedWidth(), 0);
  EXPECT_EQ(widget.view()->minimumWidth(), box.DroppedWidth());
}

TEST_F(QtControlsTest, TextBoxEventsComeFromTheLineEdit) {
  QLineEdit edit;
  QtTextBox box(&edit);
  std::vector<std::string> events;
  // Connected before the first assignment because setting Text from code reports a change as well
  // as typing does.
  box.OnChange([&] { events.push_back("change " + box.Text()); });
  box.OnGotFocus([&] { events.push_back("focus"); });
  box.Text("abc");
  edit.show();
  edit.activateWindow();
  // A widget gets keyboard focus only in an active window, so without this wait the focus event
  // and the key could be missed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_D);
  // The typed letter lands in front of "abc": after Text() the caret is at the start, whereas
  // QLineEdit's own setText leaves it at the end.
  EXPECT_EQ(events, (std::vector<std::string>{"change abc", "focus", "change dabc"}));
  box.SelStart(1);
  // The text is now "dabc"; from position 1 only 3 characters remain of the 10 asked for.
  box.SelLength(10);
  EXPECT_EQ(box.SelStart(), 1);
  EXPECT_EQ(box.SelLength(), 3) << "cut at the end of the text";
  runtime::testing::ExpectError(380, [&] { box.SelStart(-1); });
}

TEST_F(QtControlsTest, ToolbarButtonDescriptionsComeFromTheButtonUnderThePoint) {
  QToolBar bar;
  QAction* open = bar.addAction("Open");
  open->setObjectName("open");
  open->setToolTip("Open a report");
  QAction* save = bar.addAction("Save");
  save->setObjectName("save");
  save->setToolTip("Save the report");
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QtToolbar toolbar(&bar);
  const auto buttons = toolbar.Buttons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[1].Key, "save");
  // The geometry is in pixels relative to the tool bar, while the helper takes twips at 15 to the
  // pixel: a button at x = 40 has Left 600.
  const QRect place = bar.widgetForAction(save)->geometry();
  EXPECT_EQ(buttons[1].Left, static_cast<float>(place.x()) * 15);
  const float x = static_cast<float>(place.center().x()) * 15;
  const float y = static_cast<float>(place.center().y()) * 15;
  EXPECT_EQ(toolbase::MUtility::GetToolbarButtonDescription(&toolbar, x, y), "Save the report");
}

}  // namespace
}  // namespace toolbase_qt
