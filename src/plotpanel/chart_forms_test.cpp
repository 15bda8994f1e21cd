/*
 * Drives a small chart panel through its buttons, menus and chart events and checks the forms it
 * opens: the settings dialog, the data view and the about box. A recorder installed as the
 * thread's ChartForms keeps what each form held, so modal calls return at once. Tests that install
 * no recorder get the data view and about box from the scripted presenter instead. Most settings
 * tests edit the dialog's model, press Apply or OK, and then read the result back from the panel
 * or its shown table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plotpanel/chart_forms.hpp"
#include "plotpanel/test_support.hpp"
#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_data_properties.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {
namespace {

using runtime::ui::ScopedPresenter;
using runtime::ui::ScriptedPresenter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps what each form held when it was shown.
class RecordingForms : public ChartForms {
public:
  // Keeps the address, not a copy, so a test can tell whether a second opening showed the same
  // form.
  void ShowSettings(TfmDataProperties& form) override { settings.push_back(&form); }
  void ShowAbout(TfmAbout& form) override { versions.push_back(form.VersionLabel); }
  void ShowData(TfmShowGraphData& form) override {
    // The cells are copied as text, one string per row joined by bars, so the tests can compare
    // them after the modal call has ended. Empty cells still leave their bar: two empty corners
    // before Calls read "||Calls".
    std::vector<std::string> rows;
    for (int32_t row = 0; row < form.RowCount(); ++row) {
      std::string line;
      for (int32_t column = 0; column < form.ColCount(); ++column) line += (column ? "|" : "") + form.Cell(column, row);
      rows.push_back(line);
    }
    data.push_back({form.Caption, rows, form.Height, form.FixedCols, form.FixedRows});
  }

  struct Data {
    std::string Caption;
    std::vector<std::string> Rows;
    int32_t Height;
    int32_t FixedCols;
    int32_t FixedRows;
  };
  std::vector<TfmDataProperties*> settings;
  std::vector<std::string> versions;
  std::vector<Data> data;
};

// Installs a recorder for the calling thread and puts the previous forms back at the end of the
// scope. Scopes must end in reverse order of their start, otherwise a later one restores forms out
// of turn.
class ScopedForms {
public:
  ScopedForms() {
    auto forms = std::make_unique<RecordingForms>();
    // The plain pointer is taken before ownership moves into the thread's slot; it stays valid as
    // long as this recorder is the installed one.
    forms_ = forms.get();
    previous_ = SetChartForms(std::move(forms));
  }
  // The recorder handed back by the call is a discarded temporary, so it is destroyed right here.
  ~ScopedForms() { SetChartForms(std::move(previous_)); }
  RecordingForms* operator->() const { return forms_; }

private:
  RecordingForms* forms_;
  std::unique_ptr<ChartForms> previous_;
};

// A created panel with two entity levels, a time and three measures, one
// of them without functions.
class Forms : public ::testing::Test {
protected:
  Forms() {
    panel_.CreateWnd();
    panel_.BeginColumnUpdate();
    // Cell is added before Bsc although its level number is higher, so a test that finds Bsc first
    // shows that the levels decide the order, not the order of adding.
    panel_.DataColumnAdd("When", "When", ftDateTime, 0, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Cell", "Cell name", ftString, 20, gfNA, gfNA, "", true, gaNA, 2);
    panel_.DataColumnAdd("Bsc", "Bsc", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
    panel_.DataColumnAdd("Cost", "Cost", ftFloat, 0, gfMax, gfAvg, "0.00", false, gaY2, 0);
    panel_.DataColumnAdd("Ratio", "Ratio", ftFloat, 0, gfNA, gfNA, "0%", true, gaNA, 0);
    panel_.EndColumnUpdate();
    // Names the field behind each part of the row texts below; the parts must stay in this order.
    panel_.DataAddColumnOrder("When|Cell|Bsc|Calls|Cost|Ratio", "|");
    panel_.BeginUpdate();
    // Cells c1 and c2 belong to b1, and c3 to b2. One level up, the Calls of b1 therefore come
    // from 1 and 4: sum 5, maximum 4, minimum 1. b2 has a single row and gives 7 whichever
    // function is used.
    for (const char* row : {"2004-03-07 00:00:00|c1|b1|1|2|0.5", "2004-03-07 00:00:00|c2|b1|4|5|0.25",
                            "2004-03-07 00:00:00|c3|b2|7|8|0.75"}) {
      panel_.DataAddRowData(row, "|");
    }
    panel_.EndUpdate();
  }

  // Goes through the toolbar button as a user would. The form does not exist before the first
  // opening, so the pointer may be followed only after the click.
  TfmDataProperties& OpenProperties() {
    panel_.Button(tsProperties).Click();
    return *panel_.PropertiesForm();
  }

  std::vector<std::string> Shown(std::string_view fields) { return testing::RowTexts(*panel_.ShownTable(), fields); }

  // The settings, presenter and window system are declared before the panel, so they are in place
  // when it is built and are destroyed after it. Fixed regional settings keep dates and numbers
  // independent of the machine.
  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  ScopedPresenter<ScriptedPresenter> presenter_;
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
  TVQChart panel_;
};

// Joins the values of each node at the given level; children are left out and have to be passed in
// a call of their own.
std::vector<std::string> NodeTexts(const std::vector<TreeListNode>& nodes) {
  std::vector<std::string> texts;
  for (const TreeListNode& node : nodes) {
    std::string text;
    for (size_t k = 0; k < node.Values.size(); ++k) text += (k ? "|" : "") + node.Values[k];
    texts.push_back(text);
  }
  return texts;
}

// ----- settings dialog

TEST_F(Forms, PropertiesShowsOneDialogLoadedFromThePanel) {
  ScopedForms forms;
  EXPECT_EQ(panel_.PropertiesForm(), nullptr);
  TfmDataProperties& dialog = OpenProperties();
  panel_.ChartMenu()[8].OnClick();  // "Properties" of the chart's menu
  EXPECT_EQ(panel_.PropertiesForm(), &dialog);
  // The same address twice: the menu entry showed the existing form again and made no second one.
  EXPECT_THAT(forms->settings, ElementsAre(&dialog, &dialog));
  EXPECT_TRUE(dialog.Visible);
  EXPECT_EQ(dialog.lblSelectedAction, "Field properties");
  EXPECT_TRUE(dialog.frDataProsessingAttach.Visible);
  EXPECT_FALSE(dialog.frViewModeAttach.Visible);

  const TreeList& groups = dialog.frDataProsessingAttach.tlGroupColumns;
  EXPECT_THAT(NodeTexts(groups.Nodes), ElementsAre("Net|||", "Time|||"));
  // The dimensions in the list's order, which navigation sorted by level.
  EXPECT_THAT(NodeTexts(groups.Nodes[0].Children), ElementsAre("|1|Bsc|Bsc", "|2|Cell|Cell name"));
  // Only When was added by the fixture; the day, week and month entries are supplied by the panel.
  EXPECT_THAT(NodeTexts(groups.Nodes[1].Children),
              ElementsAre("|1|When|When", "|2|_Day_|Day", "|3|_Week_|Week", "|4|_Month_|Month"));
  EXPECT_THAT(NodeTexts(dialog.frDataProsessingAttach.tlAnalyzeColumns.Nodes),
              ElementsAre("Calls|Calls|Sum|Sum|0|True|Y1", "Cost|Cost|Avg|Max|0.00|False|Y2",
                          "Ratio|Ratio|N/A|N/A|0%|True|N/A"));

  const TfrFrameViewMode& view = dialog.frViewModeAttach;
  EXPECT_TRUE(view.buByVariable.Checked);
  EXPECT_EQ(view.udX, 24);
  EXPECT_EQ(view.udY, 12);
  EXPECT_TRUE(view.rbNoGrouping.Checked);
  // Cost is offered as a statistic although the fixture added it as not visible.
  EXPECT_THAT(view.StatVariableItems, ElementsAre("Calls", "Cost", "Ratio"));
  EXPECT_EQ(view.StatVariableText, "Calls");
  EXPECT_EQ(view.SortOrderIndex, 1);  // "Net - Time"
}

TEST_F(Forms, PickColumnsRefuseTextOutsideTheirItems) {
  TreeList& tree = OpenProperties().frDataProsessingAttach.tlAnalyzeColumns;
  try {
    // A refused edit raises the error and leaves the cell as it was, which the comparison at the
    // end of the test confirms: the functions still read Sum and the visible flag True.
    tree.EditCell(0, kAnalyzeNetFunc, "Median");
    FAIL() << "an unlisted function was taken";
  } catch (const runtime::ComError& e) {
    EXPECT_EQ(e.Number(), errNotAccepted);
    EXPECT_EQ(e.Description(), "Median is not accepted, please use drop down list for allowed values");
  }
  EXPECT_THROW(tree.EditCell(0, kAnalyzeVisible, "Yes"), runtime::ComError);
  EXPECT_THROW(tree.EditCell(0, kAnalyzeAxis, "N/A"), runtime::ComError);  // the list cannot produce it
  tree.EditCell(0, kAnalyzeLabel, "Call attempts");
  // An edit of a read-only column raises nothing and is ignored, so the name stays Calls.
  tree.EditCell(0, kAnalyzeFieldName, "Renamed");  // read-only
  tree.EditCell(0, kAnalyzeAxis, "Y2");
  EXPECT_THAT(NodeTexts({tree.Nodes[0]}), ElementsAre("Calls|Call attempts|Sum|Sum|0|True|Y2"));
}

TEST_F(Forms, ViewButtonsAndGridBoxesEnableTheirDependents) {
  TfmDataProperties& dialog = OpenProperties();
  dialog.ListView1SelectItem(1);
  TfrFrameViewMode& view = dialog.frViewModeAttach;
  EXPECT_EQ(dialog.lblSelectedAction, "View settings");
  EXPECT_TRUE(view.Visible);
  EXPECT_FALSE(dialog.frDataProsessingAttach.Visible);
  EXPECT_FALSE(view.cbStatVariable.Enabled);  // by fields: GotFocus ran its handler
  // The view buttons exclude each other: pressing one clears the other. The statistic list is
  // enabled when viewing by net, the grouping and sorting controls when viewing by variable.
  view.PressViewButton(view.buByNet);
  EXPECT_FALSE(view.buByVariable.Checked);
  EXPECT_FALSE(view.gbGrouping.Enabled);
  EXPECT_FALSE(view.rbParentGrouping.Enabled);
  EXPECT_FALSE(view.rgSortOrder.Enabled);
  EXPECT_TRUE(view.cbStatVariable.Enabled);
  view.PressViewButton(view.buByVariable);
  EXPECT_TRUE(view.gbGrouping.Enabled);

  struct Case {
    bool summary, grouping, summaryFooter, groupFooter;
  };
  // The summary footer depends on the summary box alone, the group footer needs both boxes:
  // summary without grouping enables the first and not the second.
  for (const Case c : {Case{false, false, false, false}, Case{false, true, false, false},
                       Case{true, false, true, false}, Case{true, true, true, true}}) {
    view.cbGridSummary.Checked = c.summary;
    view.cbGridGrouping.Checked = c.grouping;
    // Setting Checked on the model runs no handler, so the click handler is called by hand once
    // both boxes have their values.
    view.cbGridSummaryClick();
    EXPECT_EQ(view.cbGridSummaryFooter.Enabled, c.summaryFooter) << c.summary << c.grouping;
    EXPECT_EQ(view.cbGridGroupFooter.Enabled, c.groupFooter) << c.summary << c.grouping;
  }
}

TEST_F(Forms, ApplyWritesTheSettingsInOneBracketAndKeepsNotApplicable) {
  TfmDataProperties& dialog = OpenProperties();
  TfrFrameViewMode& view = dialog.frViewModeAttach;
  view.PressViewButton(view.buByTime);
  view.StatVariableText = "Cost";
  view.udX = 5;
  view.udY = 3;
  view.rbParentGrouping.Checked = true;
  view.SortOrderIndex = 0;
  view.cbGridFilter.Checked = true;
  view.cbGridSummary.Checked = true;
  view.cbGridSummaryFooter.Checked = true;  // not applied
  TreeList& tree = dialog.frDataProsessingAttach.tlAnalyzeColumns;
  tree.EditCell(1, kAnalyzeVisible, "True");
  tree.EditCell(1, kAnalyzeLabel, "Cost in EUR");
  // Up to this call the edits exist in the dialog's model only; Apply carries them over to the
  // panel.
  dialog.buApplyClick();

  EXPECT_FALSE(panel_.InUpdate());
  EXPECT_EQ(panel_.ChartMode(), ctTime);
  EXPECT_EQ(panel_.YVars().NetTimeVar(), "Cost");
  EXPECT_EQ(panel_.VisibleObservation(), 5);
  EXPECT_EQ(panel_.VisibleObjects(), 3);
  EXPECT_TRUE(panel_.Grouping());
  // The first sort order, index 0, turns the variable sort on.
  EXPECT_TRUE(panel_.VariableGraphSort());
  EXPECT_TRUE(panel_.GridFilter());
  EXPECT_TRUE(panel_.GridSummary());
  // The grouping box was never ticked, so grid grouping stays off although the summary next to it
  // was turned on.
  EXPECT_FALSE(panel_.GridGrouping());
  // The title reads Cost even though the same Apply changed that field's label to "Cost in EUR".
  EXPECT_EQ(panel_.Chart().TitleText(), "Cost");
  const auto cost = panel_.YVars().GetYVariable(1);
  EXPECT_TRUE(cost->Visible);
  EXPECT_EQ(cost->DisplayLabel, "Cost in EUR");
  // Ratio was shown as N/A in its function and axis cells; Apply has to turn those texts back into
  // the same values and not into a real function or axis.
  const auto ratio = panel_.YVars().GetYVariable(2);
  EXPECT_EQ(ratio->TimeFunc, gfNA);
  EXPECT_EQ(ratio->NetFunc, gfNA);
  EXPECT_EQ(ratio->Axis, gaNA);
  // Apply leaves the dialog open, OK closes it.
  EXPECT_TRUE(dialog.Visible);
  dialog.buOKClick();
  EXPECT_FALSE(dialog.Visible);
}

TEST_F(Forms, ANetFunctionChangedToMaxAggregatesByMaximumOneEntityLevelUp) {
  // One level up the cells merge into their Bsc: b1 sums 1 and 4 to 5.
  panel_.Button(tsUpEntity).Click();
  EXPECT_THAT(Shown("Bsc;Calls"), ElementsAre("b1|5", "b2|7"));
  panel_.Button(tsDownEntity).Click();
  TfmDataProperties& dialog = OpenProperties();
  dialog.frDataProsessingAttach.tlAnalyzeColumns.EditCell(0, kAnalyzeNetFunc, "Max");
  dialog.buOKClick();
  EXPECT_EQ(panel_.YVars().GetYVariable(0)->NetFunc, gfMax);
  panel_.Button(tsUpEntity).Click();
  // With the maximum the same two cells give 4 in place of 5.
  EXPECT_THAT(Shown("Bsc;Calls"), ElementsAre("b1|4", "b2|7"));
  // Shown again while at the coarser level, the current cell follows too.
  EXPECT_EQ(&OpenProperties(), &dialog);
  // The panel is still at the Bsc level here, so Apply has to recompute the table on show; b1
  // becomes 1, the smaller of 1 and 4.
  dialog.frDataProsessingAttach.tlAnalyzeColumns.EditCell(0, kAnalyzeNetFunc, "Min");
  dialog.buApplyClick();
  EXPECT_THAT(Shown("Bsc;Calls"), ElementsAre("b1|1", "b2|7"));
}

TEST_F(Forms, TheCloseBoxDiscardsEditsAndKeepsTheFormForTheNextUse) {
  TfmDataProperties& dialog = OpenProperties();
  dialog.frDataProsessingAttach.tlAnalyzeColumns.EditCell(0, kAnalyzeNetFunc, "Avg");
  dialog.frViewModeAttach.udX = 99;
  // Closing by the box hides the form without applying: the panel keeps Sum and 24, and the next
  // opening loads these into the same form, over the discarded Avg and 99.
  dialog.FormClose();
  EXPECT_FALSE(dialog.Visible);
  EXPECT_EQ(panel_.YVars().GetYVariable(0)->NetFunc, gfSum);
  EXPECT_EQ(panel_.VisibleObservation(), 24);
  EXPECT_EQ(&OpenProperties(), &dialog);
  EXPECT_EQ(dialog.frDataProsessingAttach.tlAnalyzeColumns.Cell(0, kAnalyzeNetFunc), "Sum");
  EXPECT_EQ(dialog.frViewModeAttach.udX, 24);
}

// ----- data view and about box

TEST_F(Forms, OnlyACtrlLeftClickOnAPointOrSeriesShowsItsData) {
  ScopedForms forms;
  ChartSurface& chart = panel_.Chart();
  ASSERT_EQ(chart.RowLabelCount(), 2);
  ASSERT_EQ(chart.RowCount(), 3);
  // Both events fire with flags 1 and must open nothing; the calls below differ from them in the
  // flags, which are 9.
  chart.FirePointSelected(1, 2, 1);  // a single click
  chart.FireSeriesSelected(1, 0);
  EXPECT_TRUE(forms->data.empty());

  // Series 1 is Calls and point 2 the second row, so the view must show the value 4.
  chart.FirePointSelected(1, 2, 9);
  ASSERT_EQ(forms->data.size(), 1u);
  const RecordingForms::Data& point = forms->data[0];
  EXPECT_EQ(point.Caption, "Show selected data point for Calls ");
  EXPECT_EQ(point.Height, 121);
  EXPECT_EQ(point.FixedCols, 2);
  EXPECT_EQ(point.FixedRows, 1);
  // The label property reads the chart's current row, so only the level is chosen here: index 1,
  // then index 2.
  chart.SetProperty(dispRowLabelIndex, 1);
  const std::string label1 = runtime::CStr(chart.GetProperty(dispRowLabel));
  chart.SetProperty(dispRowLabelIndex, 2);
  const std::string label2 = runtime::CStr(chart.GetProperty(dispRowLabel));
  // The header has one empty corner per row label level, then the series name; the data row has
  // its two labels and the value.
  EXPECT_THAT(point.Rows, ElementsAre("||Calls", label1 + "|" + label2 + "|4"));

  chart.FireSeriesSelected(1, 9);
  ASSERT_EQ(forms->data.size(), 2u);
  const RecordingForms::Data& series = forms->data[1];
  EXPECT_EQ(series.Caption, "Show visible data for serie Calls ");
  EXPECT_EQ(series.Height, 478);
  // One header row and three data rows, so index 2 is the second data row with its 4 calls.
  ASSERT_EQ(series.Rows.size(), 4u);
  EXPECT_THAT(series.Rows[2], HasSubstr("|4"));
}

TEST(TfmShowGraphData, SetSizeFitsEachColumnToItsWidestText) {
  TfmShowGraphData view;
  view.SetGridSize(2, 2);
  view.SetCell(0, 0, "abc");
  view.SetCell(0, 1, "a");
  view.SetCell(1, 1, "abcdefg");
  // The measuring function counts 7 pixels per character, which keeps the expected widths free of
  // real fonts.
  view.FormShow([](std::string_view text) { return static_cast<int32_t>(text.size()) * 7; });
  EXPECT_TRUE(view.ColumnSizing);
  EXPECT_TRUE(view.ThumbTracking);
  // Each width is that of the widest text plus 4: "abc" gives 21 + 4 = 25 and "abcdefg" 49 + 4 =
  // 53. The shorter "a" in the first column has no effect.
  EXPECT_THAT(view.ColWidths(), ElementsAre(25, 53));
  EXPECT_EQ(view.Width, 21 + 49 + 58);
}

// No recorder is installed in this test, so both forms take the presenter's path.
TEST_F(Forms, WithoutFormWindowsTheDataViewAndAboutBoxAreBoxes) {
  panel_.Chart().FirePointSelected(1, 1, 9);
  // The answer has to be queued before the mouse event, because the popup menu asks for it while
  // the event is being handled.
  presenter_->QueueMenuChoice(10);  // "About"
  panel_.Chart().FireMouseUp(2, 0, 5, 5);
  const auto dialogs = presenter_->Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].Title, "Show selected data point for Calls ");
  EXPECT_THAT(dialogs[0].Text, HasSubstr("\t1\r\n"));
  EXPECT_EQ(dialogs[0].Buttons[0].Caption, "Close");
  EXPECT_THAT(dialogs[1].Text, HasSubstr("Version: 0.1.0.31"));
  EXPECT_EQ(dialogs[1].Buttons.size(), 1u);
}

TEST(TfmAbout, TheLinkUnderlinesUnderTheMouse) {
  ScopedForms forms;
  TfmAbout about;
  // The recorder returns at once, so the form has been shown and hidden again by the time this
  // call ends.
  ShowAboutModal(about);
  EXPECT_THAT(forms->versions, ElementsAre("Version: 0.1.0.31"));
  EXPECT_FALSE(about.Visible);
  about.Label2MouseEnter();
  EXPECT_TRUE(about.LinkUnderlined);
  EXPECT_EQ(about.LinkCursor, TfmAbout::Cursor::HandPoint);
  about.Label2MouseLeave();
  EXPECT_FALSE(about.LinkUnderlined);
  EXPECT_EQ(about.LinkCursor, TfmAbout::Cursor::Arrow);
}

}  // namespace
}  // namespace plotpanel
