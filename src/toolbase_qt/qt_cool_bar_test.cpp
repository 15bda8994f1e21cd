/*
 * Carries a tool bar arrangement from one main window to another as text and checks the real Qt
 * bars that result. CToolbars reaches each window through Form, the accessor that hands it a
 * QtCoolBar. The first window is rearranged by hand and written out; the second starts in the
 * default order, reads that text and must end up the same. Posted events are flushed after each
 * rearrangement, before its result is used.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <string>

#include "runtime_qt/qt_cool_bar.hpp"
#include "toolbase/ctoolbars.hpp"
#include "toolbase_qt/qt_platform.hpp"

namespace toolbase_qt {
namespace {

// A form with three tool bars in one row at the top.
class Form : public toolbase::ICoolBarAccessor {
public:
  Form() {
    // The object name is what Bar() searches by.
    for (const char* name : {"Standard", "Format", "Chart"}) {
      QToolBar* bar = window.addToolBar(name);
      bar->setObjectName(name);
      bar->addAction(QString(name) + " action");
    }
    window.resize(800, 300);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar = std::make_shared<runtime_qt::QtCoolBar>(&window);
  }
  std::shared_ptr<runtime::Object> CoolBar() override { return bar; }
  std::shared_ptr<runtime::Object> ToolBar(std::string_view) override { return nullptr; }

  QToolBar* Bar(const char* name) { return window.findChild<QToolBar*>(name); }

  // Declared before the cool bar, so the window is still there when Form's own hold on the cool
  // bar is released.
  QMainWindow window;
  std::shared_ptr<runtime_qt::QtCoolBar> bar;
};

TEST(QtCoolBarTest, ASavedToolbarLayoutArrangesRealToolBars) {
  const auto platform = InstallQtPlatform();
  // The user's arrangement on one window: Chart, Standard, Format hidden.
  Form arranged;
  QMainWindow& w = arranged.window;
  // removeToolBar also hides a bar without deleting it, so Bar() still finds it and the ones
  // wanted need show() afterwards.
  for (const char* name : {"Standard", "Format", "Chart"}) w.removeToolBar(arranged.Bar(name));
  w.addToolBar(Qt::TopToolBarArea, arranged.Bar("Chart"));
  w.addToolBar(Qt::TopToolBarArea, arranged.Bar("Standard"));
  w.addToolBarBreak(Qt::TopToolBarArea);
  w.addToolBar(Qt::TopToolBarArea, arranged.Bar("Format"));
  arranged.Bar("Chart")->show();
  arranged.Bar("Standard")->show();
  QCoreApplication::sendPostedEvents();
  // Built anew so that its bands start from the arrangement just made, not from the default one
  // seen by Form's constructor.
  arranged.bar = std::make_shared<runtime_qt::QtCoolBar>(&w);
  arranged.Bar("Format")->hide();
  // Format was hidden after the bands were built, so its band, the third, is marked as well.
  arranged.bar->Bands()->Items()[2]->Visible = false;
  toolbase::CToolbars saving;
  saving.Initialize(arranged);
  const std::string saved = saving.XML(arranged);
  ASSERT_NE(saved.find("Chart"), std::string::npos) << saved;

  // Put back on a window in the default arrangement.
  Form form;
  toolbase::CToolbars layout;
  layout.Initialize(form);
  // With a second argument XML applies a layout; with the form alone, as above, it returns one.
  layout.XML(form, saved);
  QCoreApplication::sendPostedEvents();
  QToolBar* chart = form.Bar("Chart");
  QToolBar* standard = form.Bar("Standard");
  QToolBar* format = form.Bar("Format");
  EXPECT_EQ(form.bar->Bands()->Keys(), (std::vector<std::string>{"Chart", "Standard", "Format"}));
  // Every band after the first starts a row, as the layout stores it.
  EXPECT_TRUE(form.window.toolBarBreak(standard));
  EXPECT_TRUE(form.window.toolBarBreak(format));
  EXPECT_TRUE(format->isHidden());
  EXPECT_FALSE(chart->isHidden());
  EXPECT_FALSE(standard->isHidden());
  EXPECT_LT(chart->y(), standard->y()) << "Chart's row above Standard's";
}

}  // namespace
}  // namespace toolbase_qt
