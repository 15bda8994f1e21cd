/*
 * Drives a real QtChartPanel over a real TVQChart and checks both sides after each step. The
 * PanelWidget fixture fills the model with thirty rows, shows the widget and puts a scripted
 * presenter in place of message boxes and menus, so tests read what would have appeared. Input
 * sent through the widgets refreshes them by itself, whereas a test that changes the model
 * directly calls Refresh before it looks at the widgets. Modal Qt dialogs are answered from a
 * timer, and printing is sent to PDF files.
 */
#include "plotpanel_qt/qt_chart_panel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QSvgRenderer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plotpanel_qt/chart_renderer.hpp"
#include "plotpanel_qt/qt_chart_dialogs.hpp"
#include "plotpanel_qt/qt_data_grid.hpp"
#include "plotpanel_qt/tool_icons.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/scratch_folder.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"
#include "runtime_qt/qt_window_system.hpp"

namespace plotpanel_qt {
namespace {

using namespace plotpanel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A created panel with a day of rows for three cells, in a widget.
class PanelWidget : public ::testing::Test {
protected:
  // Columns are defined first, then the order in which a row's text fields fill them, and only
  // then the rows. Ten hours times three cells make 30 rows, and the calls depend on the hour
  // alone: hour 0 gives 1 and hour 9 gives 28 for each cell. The widget is shown before Refresh
  // because the scroll bars stay hidden while the window is.
  PanelWidget() {
    panel_.CreateWnd();
    panel_.BeginColumnUpdate();
    panel_.DataColumnAdd("When", "When", ftDateTime, 0, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
    panel_.EndColumnUpdate();
    panel_.DataAddColumnOrder("When;Cell;Calls", ";");
    panel_.BeginUpdate();
    for (int hour = 0; hour < 10; ++hour) {
      for (const char* cell : {"c1", "c2", "c3"}) {
        panel_.DataAddRowData("2004-03-07 " + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00;" +
                                  cell + ";" + std::to_string(hour * 3 + 1),
                              ";");
      }
    }
    panel_.EndUpdate();
    widget_.resize(640, 480);
    widget_.show();
    widget_.Refresh();
  }

  // Separators become "|", the same mark the tool bar test uses for the model's buttons, so that
  // the two lists compare directly.
  std::vector<std::string> ActionTexts() const {
    std::vector<std::string> texts;
    for (QAction* action : widget_.Actions()) texts.push_back(action->isSeparator() ? "|" : action->text().toStdString());
    return texts;
  }

  // Finds the button by its address and takes the action at the same index, which works because
  // the widget keeps one action per button. A slot that is not on the tool bar gives null, and
  // callers use the result without checking it.
  QAction* ActionOf(int32_t slot) const {
    const auto& buttons = panel_.ToolBar();
    for (size_t k = 0; k < buttons.size(); ++k) {
      if (buttons[k].get() == &panel_.Button(slot)) return widget_.Actions()[k];
    }
    return nullptr;
  }

  // Answers the chart dialog that `show` opens modally; one that never
  // comes is given up after 10 s.
  static void AnswerDialog(const std::function<void()>& show,
                           const std::function<void(ChartSettingsDialog&)>& answer) {
    // The call to show blocks inside the dialog's own event loop, so the answer has to come from a
    // timer that fires within that loop.
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    bool answered = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<ChartSettingsDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr && elapsed.elapsed() < 10000) return;
      // Stopped before answering, so that events handled during the answer cannot bring a second
      // one. After 10 s without a dialog the timer stops as well, and answered stays false.
      poll.stop();
      if (dialog == nullptr) return;
      answered = true;
      answer(*dialog);
    });
    poll.start(10);
    show();
    // Also fails when show returns at once without having opened a dialog.
    EXPECT_TRUE(answered) << "no chart dialog";
  }

  // Declaration order matters: the regional settings and the presenter are in place before the
  // panel is built and outlive it, and widget_ comes last because it holds a reference to panel_
  // and unhooks itself from it on destruction.
  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter_;
  TVQChart panel_;
  QtChartPanel widget_{panel_};
};

TEST_F(PanelWidget, TheToolBarReadsAsTheModelAndEnablesPerView) {
  std::vector<std::string> hints;
  for (const auto& button : panel_.ToolBar()) {
    hints.push_back(button->Style() == ToolButtonStyle::Separator ? "|" : button->Hint());
  }
  // Texts are compared position by position, so a missing or misplaced separator fails too.
  EXPECT_EQ(ActionTexts(), hints);
  EXPECT_EQ(ActionTexts().front(), "View Chart");
  // The button of the view on show is disabled, and the filter is enabled only once the table is
  // shown.
  EXPECT_FALSE(ActionOf(tsViewChart)->isEnabled());
  EXPECT_TRUE(ActionOf(tsViewTabular)->isEnabled());
  EXPECT_FALSE(ActionOf(tsFilter)->isEnabled());
  EXPECT_FALSE(ActionOf(tsHelp)->isVisible());

  // No Refresh call is needed from here on: a triggered action runs through Handle, which
  // refreshes the widgets after the click.
  ActionOf(tsViewTabular)->trigger();
  EXPECT_EQ(panel_.View(), gwTable);
  EXPECT_TRUE(ActionOf(tsViewChart)->isEnabled());
  EXPECT_FALSE(ActionOf(tsViewTabular)->isEnabled());
  EXPECT_TRUE(ActionOf(tsFilter)->isEnabled());
  ActionOf(tsFilter)->trigger();
  EXPECT_TRUE(panel_.GridFilter());
  EXPECT_TRUE(ActionOf(tsFilter)->isChecked());
}

TEST_F(PanelWidget, EveryToolButtonHasItsOwnDrawnIconAndItsHintAsToolTip) {
  std::vector<QImage> images;
  const auto& buttons = panel_.ToolBar();
  for (size_t k = 0; k < buttons.size(); ++k) {
    const ToolButton& button = *buttons[k];
    if (button.Style() == ToolButtonStyle::Separator) continue;
    SCOPED_TRACE(button.ImageName());
    QAction& action = *widget_.Actions()[k];
    EXPECT_EQ(action.toolTip().toStdString(), button.Hint());
    // Checks the SVG source by itself, since an icon could be non-null and still draw nothing.
    EXPECT_TRUE(QSvgRenderer(QByteArray::fromStdString(std::string(ToolIconSvg(button.ImageName())))).isValid());
    ASSERT_FALSE(action.icon().isNull());
    const QImage image = action.icon().pixmap(16, 16).toImage();
    // Drawn, not a blank tile, and told apart from every other button's.
    int inked = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    // A 16 by 16 icon has 256 pixels; more than 20 of them must be at least partly opaque.
    EXPECT_GT(inked, 20);
    // Each image is compared with all those before it, which covers every pair once the loop ends.
    for (const QImage& other : images) EXPECT_NE(image, other);
    images.push_back(image);
  }
  // Separators are skipped, so this counts real buttons. It needs changing when the model gains or
  // loses one.
  EXPECT_EQ(images.size(), 20u);
}

TEST_F(PanelWidget, ViewsShowAndHideTheChartTheSplitterAndTheGrid) {
  struct Case {
    int32_t View;
    bool Chart, Splitter, Grid;
  };
  // The case with both views has to stay last, as the geometry check after the loop needs the
  // chart and the grid on show together.
  for (const Case c : {Case{gwGraph, true, false, false}, Case{gwTable, false, false, true},
                       Case{gwBoth, true, true, true}}) {
    panel_.View(c.View);
    widget_.Refresh();
    EXPECT_EQ(widget_.ChartView()->isVisible(), c.Chart) << c.View;
    EXPECT_EQ(widget_.Splitter()->isVisible(), c.Splitter) << c.View;
    EXPECT_EQ(widget_.Grid()->isVisible(), c.Grid) << c.View;
  }
  // In both views the chart sits above the grid.
  EXPECT_LT(widget_.ChartView()->geometry().bottom(), widget_.GridView()->geometry().top());
}

TEST_F(PanelWidget, ScrollBarsFollowTheirModelsAndScrollingRedraws) {
  // Six observations on show out of ten hours leave something to scroll, so the model makes its
  // horizontal bar visible.
  panel_.VisibleObservation(6);
  widget_.Refresh();
  const TVqScrollBar& model = panel_.HorzBar();
  ASSERT_TRUE(model.Visible());
  QScrollBar& bar = *widget_.HorzBar();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_EQ(bar.minimum(), model.Min());
  EXPECT_EQ(bar.maximum(), model.Max());
  EXPECT_EQ(bar.value(), model.Position());
  const std::string before = panel_.Chart().GridText();
  // Acts as a user's page step: the bar emits actionTriggered, the model scrolls and the refresh
  // follows, all before this call returns. The model is held by reference, so the checks below
  // read its new position.
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(model.Position(), bar.minimum());
  EXPECT_EQ(bar.value(), model.Position());
  // The chart's own data text has to change, which shows that the scroll reached the chart and not
  // just the bar.
  EXPECT_NE(panel_.Chart().GridText(), before);
}

TEST_F(PanelWidget, ARightClickInsideTheChartOpensItsMenu) {
  QWidget& chart = *widget_.ChartView();
  // mouseClick sends a press and a release; the menu comes from the release, which the chart area
  // reports as a mouse-up.
  QTest::mouseClick(&chart, Qt::RightButton, Qt::NoModifier, QPoint(chart.width() / 2, chart.height() / 2));
  ASSERT_EQ(presenter_->Menus().size(), 1u);
  EXPECT_EQ(presenter_->Menus()[0].Items[0].Caption, "Tabular view");
  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // Still one menu in total, so the left click added none.
  EXPECT_EQ(presenter_->Menus().size(), 1u);
}

TEST_F(PanelWidget, ACtrlClickOnAPointFindsItsSeriesAndPoint) {
  std::vector<std::string> heard;
  panel_.Chart().OnPointSelected([&](int32_t series, int32_t point, int32_t flags) {
    heard.push_back(std::to_string(series) + " " + std::to_string(point) + " " + std::to_string(flags));
  });
  QWidget& view = *widget_.ChartView();
  const plotpanel::ChartSurface& chart = panel_.Chart();
  // Built with the same size as the view, so that the positions worked out here match those the
  // widget uses for its hit test.
  const ChartLayout layout(chart, QSizeF(view.size()));
  // The series may be drawn against the secondary axis, and its value would then map to another
  // height.
  const bool secondary = chart.Series(1).SecondaryAxis && layout.SecondaryShown();
  const QPoint third(static_cast<int>(layout.CategoryCentre(3)),
                     static_cast<int>(layout.ValueY(chart.Data(3, 1).Value, secondary)));
  // A hit reads series first, then point, while Data takes the point first: Data(3, 1) is point 3
  // of series 1.
  EXPECT_EQ(HitTest(chart, QSizeF(view.size()), third), (ChartHit{1, 3}));
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, third);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, third);
  // The last number holds the mouse flags: 1 for the left button, and 9 for the left button with
  // Ctrl, 1 + 8.
  EXPECT_THAT(heard, ElementsAre("1 3 1", "1 3 9"));
  // The panel opened its data view for the Ctrl click only.
  ASSERT_EQ(presenter_->Dialogs().size(), 1u);
  EXPECT_THAT(presenter_->Dialogs()[0].Title, HasSubstr("Show selected data point for"));
  // A position in the view's corner lies on no point and no legend entry.
  EXPECT_EQ(HitTest(chart, QSizeF(view.size()), QPointF(1, 1)), std::nullopt);
}

TEST_F(PanelWidget, CtrlCPutsTheChartsTextAndPictureOnTheClipboard) {
  // Uses Qt's window system here, so the copy lands on the application's clipboard, where
  // QClipboard can read it back.
  const runtime::ui::ScopedWindowSystem<runtime_qt::QtWindowSystem> windows(nullptr);
  panel_.Chart().Renderer(std::make_shared<QtChartRenderer>());
  // The key goes to the outer widget; the application-wide event filter hands it to the model's
  // shortcut handler.
  QTest::keyClick(&widget_, Qt::Key_C, Qt::ControlModifier);
  const QClipboard& clipboard = *QGuiApplication::clipboard();
  EXPECT_THAT(clipboard.text().toStdString(), HasSubstr("\tc1"));
  EXPECT_EQ(clipboard.image().size(), QSize(640, 480));
}

TEST_F(PanelWidget, CtrlCInTheTableCopiesTheRowsSelectedInTheGrid) {
  // An in-memory clipboard, which can also count how often something was copied.
  const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
  panel_.View(gwTable);
  widget_.Refresh();
  QTreeWidget& grid = *widget_.Grid();
  // Top-level indexes count from 0, so these are the second and third rows.
  grid.topLevelItem(1)->setSelected(true);
  grid.topLevelItem(2)->setSelected(true);
  // Sent to the grid's viewport, as if the grid had the focus; the panel's filter sees the key
  // before the tree does.
  QTest::keyClick(grid.viewport(), Qt::Key_C, Qt::ControlModifier);
  const std::string copied = windows->GetClipboard().Text();
  EXPECT_EQ(copied, panel_.Grid().SelectedText());
  const std::string second = grid.topLevelItem(1)->text(0).toStdString() + "\t" +
                             grid.topLevelItem(1)->text(1).toStdString() + "\t";
  // The text begins with the first selected row, its cells parted by tabs, so no header line comes
  // before it.
  EXPECT_EQ(copied.substr(0, second.size()), second);
  // Two rows, two line ends: the last row has one as well.
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 2);
  // The shortcut must copy once, even though the key could pass through several widgets.
  EXPECT_EQ(windows->GetClipboard().Copies(), 1);
}

TEST_F(PanelWidget, TheGridShowsTheModelsGroupRowsAndFooters) {
  panel_.View(gwTable);
  panel_.GridSummary(true);
  panel_.GridLayoutUsed("Cell");
  panel_.GridGrouping(true);
  widget_.Refresh();
  QTreeWidget& grid = *widget_.Grid();
  // The tree's items in order, group rows as parents of their rows.
  std::vector<std::string> shown;
  for (QTreeWidgetItemIterator it(&grid); *it; ++it) {
    // Bold marks a footer row, which RowTexts does not list.
    if ((*it)->font(0).bold()) continue;
    QStringList cells;
    // A group row is one cell spanned over the tree's width, so only its first column holds text.
    for (int column = 0; column < ((*it)->isFirstColumnSpanned() ? 1 : (*it)->columnCount()); ++column) {
      cells << (*it)->text(column);
    }
    shown.push_back(cells.join('|').toStdString());
  }
  const std::vector<std::string> rows = panel_.Grid().RowTexts();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(shown, rows);
  EXPECT_EQ(grid.topLevelItem(0)->childCount(), 10);  // a cell's ten hours
  // The summary footer is the last top-level item, after the groups.
  QTreeWidgetItem& footer = *grid.topLevelItem(grid.topLevelItemCount() - 1);
  EXPECT_TRUE(footer.font(0).bold());
  // Each footer under its own column.
  std::vector<std::string> footerTexts;
  int visible = 0;
  for (const GridColumn& column : panel_.Grid().Columns()) {
    if (column.Visible && column.FooterType != SummaryType::None) {
      footerTexts.push_back(footer.text(visible).toStdString());
    }
    // The tree has columns only for the visible ones, so a hidden column must not advance the
    // index.
    visible += column.Visible ? 1 : 0;
  }
  EXPECT_FALSE(footerTexts.empty());
  EXPECT_EQ(footerTexts, panel_.Grid().FooterTexts());
}

TEST_F(PanelWidget, TheWizardAndTheDesignerAskWithQtDialogs) {
  panel_.View(gwGraph);
  widget_.Refresh();
  // Only the type can be chosen in the wizard, hence no title field. The type box lists the types
  // in the order of their constants, so an index is a chart type.
  AnswerDialog([&] { ActionOf(tsChartWizard)->trigger(); }, [](ChartSettingsDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Chart wizard");
    EXPECT_EQ(dialog.TitleEdit(), nullptr);
    dialog.TypeBox()->setCurrentIndex(chBar2D);
    dialog.accept();
  });
  EXPECT_EQ(panel_.Chart().chartType(), chBar2D);
  AnswerDialog([&] { ActionOf(tsChartWizard)->trigger(); }, [](ChartSettingsDialog& dialog) {
    dialog.TypeBox()->setCurrentIndex(chLine3D);
    dialog.reject();
  });
  // A rejected dialog leaves the type from the accepted one before it.
  EXPECT_EQ(panel_.Chart().chartType(), chBar2D);

  panel_.Chart().TitleText("Calls");
  AnswerDialog([&] { ActionOf(tsDesigner)->trigger(); }, [](ChartSettingsDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Chart designer");
    // It opens on the chart's own settings.
    EXPECT_EQ(dialog.TypeBox()->currentIndex(), chBar2D);
    EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), "Calls");
    dialog.TypeBox()->setCurrentIndex(chLine3D);
    dialog.TitleEdit()->setText("Busy hour");
    dialog.accept();
  });
  // Both settings are checked at once, since the designer changes the type and the title together.
  EXPECT_EQ(panel_.Chart().Settings(), (ChartSettings{chLine3D, "Busy hour"}));
  AnswerDialog([&] { ActionOf(tsDesigner)->trigger(); }, [](ChartSettingsDialog& dialog) {
    dialog.TitleEdit()->setText("Dropped");
    dialog.reject();
  });
  EXPECT_EQ(panel_.Chart().Settings(), (ChartSettings{chLine3D, "Busy hour"}));
  // The dialogs above were Qt's own; an entry here would mean that the presenter had been asked to
  // show something, such as an error.
  EXPECT_TRUE(presenter_->Dialogs().empty());
}

TEST_F(PanelWidget, ResizingTheWidgetResizesThePanelAndTheStatusBarShowsItsPanels) {
  // The window is already visible, so the resize event arrives within this call and the model's
  // size can be checked at once.
  widget_.resize(700, 500);
  EXPECT_EQ(panel_.Width(), 700);
  EXPECT_EQ(panel_.Height(), 500);
  panel_.StatusBar(true);
  // Needed because the status bar was switched on in the model directly, not through the widget's
  // input.
  widget_.Refresh();
  EXPECT_TRUE(widget_.StatusBar()->isVisible());
  EXPECT_EQ(widget_.StatusLabels()[0]->text().toStdString(), panel_.StatusPanels()[0].Text);
}

// Read as binary so that the PDF's bytes stay as they are. A file that cannot be opened gives an
// empty string, which then fails the "%PDF" check.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pages of a PDF file: its page objects.
int PdfPages(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    // "/Type /Page" is also the start of "/Type /Pages", the node that groups pages, so a match
    // that goes on with "s" is not counted.
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

TEST_F(PanelWidget, PrintingTheChartAndTheGridWritesAPdf) {
  runtime::testing::ScratchFolder folder("plotpanel_print");
  const auto chartPdf = folder.Path() / "chart.pdf";
  // With an output file set, printing asks nothing and writes a PDF, so the test needs neither a
  // printer nor a dialog.
  widget_.Printing().OutputFile(QString::fromStdString(chartPdf.string()));
  panel_.Button(tsPrint).Click();
  const std::string chart = ReadAll(chartPdf);
  EXPECT_EQ(chart.substr(0, 4), "%PDF");
  EXPECT_EQ(PdfPages(chart), 1);

  // Enough rows for more than one page of the table.
  panel_.BeginUpdate();
  // Adds 150 rows to the fixture's 30, each with a cell name of its own, x0 to x149.
  for (int row = 0; row < 150; ++row) panel_.DataAddRowData("2004-03-08 01:00:00;x" + std::to_string(row) + ";1", ";");
  panel_.EndUpdate();
  panel_.View(gwTable);
  const auto gridPdf = folder.Path() / "grid.pdf";
  widget_.Printing().OutputFile(QString::fromStdString(gridPdf.string()));
  // The same button as before, but with the table on show it prints the grid.
  ActionOf(tsPrint)->trigger();
  const std::string grid = ReadAll(gridPdf);
  EXPECT_EQ(grid.substr(0, 4), "%PDF");
  EXPECT_GT(PdfPages(grid), 1);
  EXPECT_TRUE(presenter_->Dialogs().empty());
}

TEST_F(PanelWidget, PrintingWithoutAPrinterShowsThePrinterError) {
  // With a printer present the print dialog would open and wait for an answer, so the test runs
  // only where there is none.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has a printer";
  ActionOf(tsPrint)->trigger();
  // No output file is set, so the missing printer raises an error, which must end as exactly one
  // message.
  ASSERT_EQ(presenter_->Dialogs().size(), 1u);
  EXPECT_THAT(presenter_->Dialogs()[0].Text, HasSubstr("printer"));
}

}  // namespace
}  // namespace plotpanel_qt
