/*
 * Drives the Qt forms through a real chart panel and real widgets. The settings window is opened
 * from the panel's button, edited and applied, and the results are read back from the panel. Modal
 * dialogs block their caller, so a timer inside their event loop reads the title and closes them.
 * Message boxes go to a scripted presenter, where the tests can count them and read their text.
 */
#include "plotpanel_qt/qt_chart_forms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_data_properties.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"

namespace plotpanel_qt {
namespace {

using namespace plotpanel;

// Installs QtChartForms for one test and gives it a panel with a text column and a summed integer
// column. The previous forms are put back afterwards.
class Forms : public ::testing::Test {
protected:
  Forms() {
    previous_ = SetChartForms(std::make_unique<QtChartForms>());
    // The installed forms own the object; this pointer is valid until the destructor puts the
    // previous ones back.
    forms_ = static_cast<QtChartForms*>(CurrentChartForms());
    panel_->CreateWnd();
    panel_->BeginColumnUpdate();
    panel_->DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
    panel_->DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
    panel_->EndColumnUpdate();
  }
  ~Forms() override {
    // The panel goes first, so that its settings form can still remove its window through the
    // QtChartForms installed here.
    panel_.reset();
    SetChartForms(std::move(previous_));
  }

  // The title of the modal dialog the call shows, which is then closed; a
  // dialog that never turns modal is closed after 10 s.
  static std::string ModalTitle(const std::function<void()>& show) {
    std::string title;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr) title = modal->windowTitle().toStdString();
      // Keeps polling while nothing is modal yet: at 50 ms it waits on, from 10000 ms it gives up
      // and the title stays empty.
      if (modal == nullptr && elapsed.elapsed() < 10000) return;
      poll.stop();
      QApplication::closeAllWindows();
    });
    // Has to start before show(), which does not return until the modal dialog is closed.
    poll.start(10);
    show();
    return title;
  }

  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter_;
  std::unique_ptr<ChartForms> previous_;
  QtChartForms* forms_ = nullptr;
  std::unique_ptr<TVQChart> panel_ = std::make_unique<TVQChart>();
};

TEST_F(Forms, TheSettingsWindowIsOnePerPanelAppliesAndHidesOnClose) {
  panel_->Button(tsProperties).Click();
  TfmDataProperties& form = *panel_->PropertiesForm();
  QDialog* window = forms_->SettingsWindow(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "Display settings");
  panel_->Button(tsProperties).Click();
  EXPECT_EQ(forms_->SettingsWindow(form), window);

  auto* analyze = window->findChild<QTreeWidget*>("tlAnalyzeColumns");
  ASSERT_NE(analyze, nullptr);
  ASSERT_EQ(analyze->topLevelItemCount(), 1);
  EXPECT_EQ(analyze->topLevelItem(0)->text(kAnalyzeNetFunc).toStdString(), "Sum");
  // setText() emits itemChanged at once, so the refusal, the message and the reload are over when
  // it returns. The reload rebuilds the tree, which is why the item is fetched anew each time.
  analyze->topLevelItem(0)->setText(kAnalyzeNetFunc, "Median");  // refused, with the message
  ASSERT_EQ(presenter_->Dialogs().size(), 1u);
  EXPECT_EQ(presenter_->Dialogs()[0].Text, "Median is not accepted, please use drop down list for allowed values");
  EXPECT_EQ(analyze->topLevelItem(0)->text(kAnalyzeNetFunc).toStdString(), "Sum");
  analyze->topLevelItem(0)->setText(kAnalyzeNetFunc, "Max");

  // Switches the page in the model alone; ShowSettings() then loads it into the window that is
  // already open.
  form.ListView1SelectItem(1);
  forms_->ShowSettings(form);
  QRadioButton* byTime = nullptr;
  // The radio buttons have no object names, so the caption identifies the one wanted.
  for (QRadioButton* button : window->findChildren<QRadioButton*>()) {
    if (button->text() == "View by time") byTime = button;
  }
  ASSERT_NE(byTime, nullptr);
  byTime->click();
  window->findChild<QPushButton*>("buApply")->click();
  // One Apply carries both the view mode and the earlier cell edit to the panel.
  EXPECT_EQ(panel_->ChartMode(), ctTime);
  EXPECT_EQ(panel_->YVars().GetYVariable(0)->NetFunc, gfMax);

  window->close();
  EXPECT_FALSE(form.Visible);
  EXPECT_FALSE(window->isVisible());
  panel_.reset();  // the window goes with its panel's form
  EXPECT_EQ(forms_->SettingsWindow(form), nullptr);
}

TEST_F(Forms, TheDataViewAndTheAboutBoxAreModal) {
  TfmShowGraphData view;
  view.SetGridSize(2, 2);
  view.SetCell(1, 0, "Calls");
  view.SetCell(0, 1, "c1");
  view.SetCell(1, 1, "12");
  view.Caption = "Show selected data point for Calls ";
  EXPECT_EQ(ModalTitle([&] { ShowDataModal(view); }), "Show selected data point for Calls ");
  TfmAbout about;
  EXPECT_EQ(ModalTitle([&] { ShowAboutModal(about); }), "About Plotpanel");
  EXPECT_EQ(about.VersionLabel, "Version: 0.1.0.31");
  // Both views are Qt dialogs of their own, so the presenter must have recorded no message box.
  EXPECT_TRUE(presenter_->Dialogs().empty());
}

}  // namespace
}  // namespace plotpanel_qt
