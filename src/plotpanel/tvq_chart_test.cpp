/*
 * Tests the chart panel from its creation to its saved reports, with an in-memory window system
 * and a scripted presenter, so dialogs, menus, help calls and the clipboard can be read back
 * without a screen. The Panel fixture creates the panel, declares six columns inside a column
 * bracket and sets the order in which row texts deliver them; Load then adds rows inside an update
 * bracket, whose end refreshes the navigation, the chart and the grid. Report extends that fixture
 * with a configured panel to write reports and read them back. Most checks compare whole lists of
 * texts, so a missing or extra entry fails as well as a wrong one.
 */
#include "plotpanel/tvq_chart.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {
namespace {

using runtime::ui::ScopedPresenter;
using runtime::ui::ScriptedPresenter;
using testing::RowTexts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Button numbers as the mouse-up handlers take them: 2 opens a context menu, 1 does not.
constexpr int32_t kRight = 2;
constexpr int32_t kLeft = 1;

std::vector<std::string> Hints(const std::vector<std::shared_ptr<ToolButton>>& buttons) {
  std::vector<std::string> hints;
  for (const auto& button : buttons) {
    // A separator is shown as a bar, so the expected list also fixes where the groups of buttons
    // are divided.
    hints.push_back(button->Style() == ToolButtonStyle::Separator ? "|" : button->Hint());
  }
  return hints;
}

std::vector<std::string> DialogTexts(const ScriptedPresenter& presenter) {
  std::vector<std::string> texts;
  for (const auto& dialog : presenter.Dialogs()) texts.push_back(dialog.Text);
  return texts;
}

// A created panel with the columns a page declares: a date-time, a cell
// under a BSC, and three measures.
class Panel : public ::testing::Test {
protected:
  Panel() {
    // The window comes first: an update on a panel without one waits, as a test below shows.
    panel_.CreateWnd();
    panel_.BeginColumnUpdate();
    AddColumns();
    panel_.EndColumnUpdate();
    // Sets which column each part of a row text goes to. In "2004-03-07
    // 00:00:00|c1|b1|12|1.5|3.25" the fourth part, 12, becomes CALLS and the last, 3.25, COST.
    panel_.DataAddColumnOrder("When|Cell|Bsc|Calls|Traffic|Cost", "|");
  }

  void AddColumns() {
    // Kept apart from the constructor because a column bracket drops the client columns not named
    // again inside it. Tests that add a column call this once more to keep the six.
    panel_.DataColumnAdd("When", "When", ftDateTime, 0, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 2);
    panel_.DataColumnAdd("Bsc", "Bsc", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
    panel_.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
    // DataColumnAdd takes the net function before the time function, so Traffic is summed over
    // entities and averaged over time.
    panel_.DataColumnAdd("Traffic", "Traffic", ftFloat, 0, gfSum, gfAvg, "0.00", true, gaY1, 0);
    panel_.DataColumnAdd("Cost", "Cost", ftCurrency, 0, gfMax, gfMax, "0.00", true, gaY2, 0);
  }

  void Load(const std::vector<std::string>& rows) {
    // Rows are added to those already loaded, so a second Load extends the table instead of
    // replacing it.
    panel_.BeginUpdate();
    for (const std::string& row : rows) panel_.DataAddRowData(row, "|");
    panel_.EndUpdate();
  }

  // The presenter and the window system are declared before the panel, so they are in place when
  // it is built and still there while it is torn down.
  ScopedPresenter<ScriptedPresenter> presenter_;
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
  TVQChart panel_;
};

// ----- creation and layout

TEST(TVQChartCreation, BuildsTheToolBarMenusAndStatusBar) {
  TVQChart panel;
  panel.CreateWnd();
  // With no client columns there are still four: the row key and the day, week and month levels.
  EXPECT_EQ(panel.DataColumnCount(), 4);
  EXPECT_THAT(RowTexts(panel.RowTable(), "_RowId_;_DAY_;_WEEK_;_MONTH_"), IsEmpty());
  EXPECT_THAT(Hints(panel.ToolBar()),
              ElementsAre("View Chart", "View Tabular", "|", "Print preview", "Print setup", "Print", "|",
                          "Properties", "|", "Navigate down to a lower time level", "Navigate up to next time level",
                          "Navigate down to a lower entity level", "Navigate up to next entity level", "|",
                          "Designer", "Chart wizard", "|", "Auto width", "Expand all groups",
                          "Collapse all groups", "Grouping", "Filter", "Summary", "|", "StatusBar", "Help"));
  // The hidden button is still in the list of hints above; hiding changes neither its place nor
  // its image.
  EXPECT_FALSE(panel.Button(tsHelp).Visible());
  EXPECT_EQ(panel.Button(tsSep2).Width(), 10);
  EXPECT_EQ(panel.Button(tsViewChart).ImageName(), "CHART");
  EXPECT_EQ(panel.Button(tsRightTime).ImageIndex(), 4);  // after the four arrow bitmaps
  EXPECT_EQ(panel.Button(tsHelp).ImageIndex(), 23);
  // The chart is shown and there are no rows: the table's tools, the switch to the view already
  // shown and the four arrows are off.
  for (const int32_t slot : {tsPrintPreview, tsAutoWidth, tsExpand, tsCollapse, tsGrouping, tsFilter, tsSummary,
                             tsViewChart}) {
    EXPECT_FALSE(panel.Button(slot).Enabled()) << slot;
  }
  EXPECT_TRUE(panel.Button(tsViewTabular).Enabled());
  for (const int32_t slot : {tsUpEntity, tsDownEntity, tsLeftTime, tsRightTime}) {
    EXPECT_FALSE(panel.Button(slot).Enabled()) << slot;
  }
  EXPECT_FALSE(panel.StatusBar());
  EXPECT_EQ(panel.StatusPanels()[1].Text, "No dimession selected !");
  EXPECT_EQ(panel.StatusPanels()[0].Width, 250);
  EXPECT_EQ(panel.View(), gwGraph);
  EXPECT_EQ(panel.ChartMode(), ctVariable);
  EXPECT_NE(panel.Driver(), nullptr);
  EXPECT_FALSE(panel.InUpdate());
  EXPECT_FALSE(panel.Chart().Stacking());
  std::vector<std::string> chartMenu;
  for (const auto& item : panel.ChartMenu()) chartMenu.push_back(item.Caption);
  EXPECT_THAT(chartMenu, ElementsAre("Tabular view", "-", "Chart designer", "Chart wizard", "-", "Print",
                                     "Print setup", "-", "Properties", "-", "About"));
  std::vector<std::string> tableMenu;
  for (const auto& item : panel.TableMenu()) tableMenu.push_back(item.Caption);
  EXPECT_THAT(tableMenu, ElementsAre("Graph view", "-", "Print", "Print preview", "Print setup", "-",
                                     "Properties", "-", "About"));
}

TEST(TVQChartCreation, ArrangesTheScrollBarsInFourCases) {
  TVQChart panel;
  panel.SetBounds(600, 400);
  panel.CreateWnd();
  const int32_t w = panel.ChartArea().Width;
  const int32_t h = panel.ChartArea().Height;
  ASSERT_GT(w, 100);
  const int32_t t = kScrollBarThickness;
  // With five observations visible, a range of 1 to 2 fits and needs no bar, while 1 to 50 does.
  // The four cases below run through none, horizontal, both and vertical.
  panel.HorzBar().VisibleObs(5);
  panel.VertBar().VisibleObs(5);

  panel.HorzBar().SetRange(1, 2);
  panel.VertBar().SetRange(1, 2);
  EXPECT_FALSE(panel.HorzBarLayout().Visible);
  EXPECT_FALSE(panel.VertBarLayout().Visible);
  EXPECT_EQ(panel.ChartLayout(), (ControlLayout{0, 0, w, h, ControlAlign::Client}));

  panel.HorzBar().SetRange(1, 50);
  // A single bar takes the full edge and the chart fills the rest, both through alignment. The
  // chart gives up exactly the thickness of the bar.
  EXPECT_EQ(panel.HorzBarLayout(), (ControlLayout{0, h - t, w, t, ControlAlign::Bottom, akLeft | akTop, true}));
  EXPECT_FALSE(panel.VertBarLayout().Visible);
  EXPECT_EQ(panel.ChartLayout(), (ControlLayout{0, 0, w, h - t, ControlAlign::Client}));

  panel.VertBar().SetRange(1, 50);
  // Two bars cannot both be aligned without one running through the corner, so all three controls
  // are placed by hand and held by anchors. Each bar also stops 4 short of the corner and stands 4
  // in from its edge.
  EXPECT_EQ(panel.HorzBarLayout(),
            (ControlLayout{0, h - t - 4, w - t - 4, t, ControlAlign::None, akLeft | akRight | akBottom, true}));
  EXPECT_EQ(panel.VertBarLayout(),
            (ControlLayout{w - t - 4, 0, t, h - t - 4, ControlAlign::None, akTop | akRight | akBottom, true}));
  EXPECT_EQ(panel.ChartLayout(),
            (ControlLayout{0, 0, w - t, h - t, ControlAlign::None, akLeft | akTop | akRight | akBottom}));

  // Going back from two bars to one must restore the alignment, not just hide a bar, or the chart
  // would keep its hand-made bounds.
  panel.HorzBar().SetRange(1, 2);
  EXPECT_FALSE(panel.HorzBarLayout().Visible);
  EXPECT_EQ(panel.VertBarLayout(), (ControlLayout{w - t, 0, t, h, ControlAlign::Right, akLeft | akTop, true}));
  EXPECT_EQ(panel.ChartLayout(), (ControlLayout{0, 0, w - t, h, ControlAlign::Client}));
}

TEST(TVQChartCreation, BeginUpdateOnAPanelNeverCreatedWaitsTenSecondsOfVirtualTime) {
  // The wait runs in an event loop on a virtual clock, so the ten seconds pass in the test's time
  // and not in real time.
  runtime::VirtualClock clock;
  runtime::EventLoop loop(clock);
  TVQChart panel;
  const auto start = clock.Now();
  panel.BeginUpdate();
  EXPECT_EQ(clock.Now() - start, std::chrono::seconds(10));
  // After the wait the bracket opens all the same, and its end must work on a panel without a
  // window.
  EXPECT_TRUE(panel.InUpdate());
  panel.EndUpdate();
  EXPECT_FALSE(panel.InUpdate());
}

TEST(TVQChartCreation, BeginUpdateInChartModeTopNDoesNotWait) {
  runtime::VirtualClock clock;
  runtime::EventLoop loop(clock);
  TVQChart panel;
  panel.CreateWnd();
  // This mode has no driver. The window exists, so the missing driver must not be taken for a
  // panel that is still being created.
  panel.ChartMode(ctTopN);
  const auto start = clock.Now();
  panel.BeginUpdate();
  EXPECT_EQ(clock.Now(), start);
  panel.EndUpdate();
}

TEST(TVQChartCreation, TearsDownAfterAnyState) {
  auto panel = std::make_unique<TVQChart>();
  panel->CreateWnd();
  // The panel is destroyed with the update bracket open and a row begun but not posted.
  panel->BeginUpdate();
  panel->DataAddRow();
  panel->GroupBy("A;B");
  panel->SortBy("A");
  // The shared pointer keeps the chart alive beyond its panel. The mouse event fired afterwards
  // must not reach a handler that uses the destroyed panel.
  const std::shared_ptr<ChartSurface> chart = panel->ChartPtr();
  panel.reset();
  chart->FireMouseUp(2, 0, 5, 5);  // a view that outlived the panel
  // Destroyed at the end of the test without a window ever having been created; the test passes by
  // getting through that.
  TVQChart never;
  SUCCEED();
}

// ----- rows

TEST_F(Panel, ReadsRowsWithTheFixedFormsWhateverTheRegionalSettings) {
  // Other regional settings are active while the rows load; dates with dashes and numbers with a
  // decimal point must read the same. NULL stands for no value in any case of letters, shown below
  // as "-".
  runtime::testing::ScopedRegional regional(runtime::testing::Continental());
  Load({"2004-03-07 00:00:00|c1|b1|12|1.5|3.25", "2004-03-08 10:20:30|c2|b1|NULL|null|Null"});
  const TRxMemoryDataVQ& rows = panel_.RowTable();
  ASSERT_EQ(rows.RecordCount(), 2);
  const double when = runtime::CDate(rows.ValueAt(rows.FieldIndex("WHEN"), 0)).Serial();
  // The serial counts days, so the factor 86400000 turns the difference into milliseconds: a
  // date-time at midnight is stored one millisecond later. _DAY_ is exactly midnight.
  EXPECT_NEAR((when - runtime::testing::At(2004, 3, 7).Serial()) * 86400000.0, 1.0, 1e-3);
  EXPECT_EQ(runtime::CDate(rows.ValueAt(rows.FieldIndex("_DAY_"), 0)), runtime::testing::At(2004, 3, 7));
  EXPECT_THAT(RowTexts(rows, "_WEEK_;_MONTH_;CELL;CALLS;TRAFFIC;COST"),
              ElementsAre("2004-W10|2004-M03|c1|12|1.5|3.25", "2004-W11|2004-M03|c2|-|-|-"));
}

TEST_F(Panel, NumbersWeeksByIso8601) {
  struct Case {
    const char* When;
    const char* Week;
    const char* Month;
  };
  // An ISO week belongs to the year that holds its Thursday. 1 January 2005 is a Saturday whose
  // Thursday was 30 December, hence 2004-W53 beside the month 2005-M01; 29 December 2008 is a
  // Monday whose Thursday is 1 January, hence 2009-W01. Week and month may therefore name
  // different years.
  const std::vector<Case> cases = {{"2004-12-31 23:59:59", "2004-W53", "2004-M12"},
                                   {"2005-01-01 00:00:00", "2004-W53", "2005-M01"},
                                   {"2008-12-29 12:00:00", "2009-W01", "2008-M12"},
                                   {"2010-01-03 00:00:00", "2009-W53", "2010-M01"},
                                   {"2010-01-04 00:00:00", "2010-W01", "2010-M01"}};
  std::vector<std::string> expected;
  panel_.BeginUpdate();
  for (const Case& c : cases) {
    panel_.DataAddRowData(std::string(c.When) + "|c|b|1|1|1", "|");
    expected.push_back(std::string(c.Week) + "|" + c.Month);
  }
  panel_.EndUpdate();
  EXPECT_EQ(RowTexts(panel_.RowTable(), "_WEEK_;_MONTH_"), expected);
}

TEST_F(Panel, SplitsRowTextAtItsSeparator) {
  panel_.BeginColumnUpdate();
  panel_.DataColumnAdd("A", "A", ftString, 20, 0, 0, "", true, 0, 1);
  panel_.DataColumnAdd("B", "B", ftString, 20, 0, 0, "", true, 0, 2);
  panel_.DataColumnAdd("C", "C", ftString, 20, 0, 0, "", true, 0, 3);
  panel_.EndColumnUpdate();
  // The separator of the column order is independent of the one used in the row texts that follow.
  panel_.DataAddColumnOrder("A;B;C", ";");
  panel_.BeginUpdate();
  // An empty part leaves a string column without a value, at the end as well as in the middle. A
  // separator may be longer than one character, and an empty one splits at the bar. A row with too
  // few parts leaves the remaining columns empty.
  panel_.DataAddRowData("a|b|", "|");
  panel_.DataAddRowData("a||b", "|");
  panel_.DataAddRowData("a<>b<>c", "<>");
  panel_.DataAddRowData("a|b", "");
  // 25 characters go into a column declared with 20 and come back whole; the two texts differ in
  // the last character alone, so cutting either would make them equal.
  panel_.DataAddRowData(std::string(25, 'x') + "|" + std::string(24, 'x') + "y", "|");
  panel_.EndUpdate();
  EXPECT_THAT(RowTexts(panel_.RowTable(), "A;B;C"),
              ::testing::UnorderedElementsAre("a|b|-", "a|-|b", "a|b|c", "a|b|-|-",
                                              std::string(25, 'x') + "|" + std::string(24, 'x') + "y|-"));
  // Names that share their first 20 characters stay apart when aggregated.
  EXPECT_EQ(panel_.DataColumnCount(), 7);
}

TEST_F(Panel, AFailedRowNamesItsColumnAndIsNotStoredByTheNextOne) {
  struct Case {
    const char* Row;
    const char* Column;
  };
  // An empty part is an error for a number, unlike NULL. The other cases are trailing letters, a
  // decimal comma, infinity, two decimal points, a day that does not exist, another date order,
  // hour 25, a day number far out of range, and a currency one ten-thousandth above the largest.
  const std::vector<Case> cases = {{"2004-03-07 00:00:00|c1|b1||1|1", "CALLS"},
                                   {"2004-03-07 00:00:00|c1|b1|1x|1|1", "CALLS"},
                                   {"2004-03-07 00:00:00|c1|b1|1|1,5|1", "TRAFFIC"},
                                   {"2004-03-07 00:00:00|c1|b1|1|inf|1", "TRAFFIC"},
                                   {"2004-03-07 00:00:00|c1|b1|1|1|1.2.3", "COST"},
                                   {"2004-02-30 00:00:00|c1|b1|1|1|1", "WHEN"},
                                   {"07.03.2004 00:00:00|c1|b1|1|1|1", "WHEN"},
                                   {"2004-03-07 25:00:00|c1|b1|1|1|1", "WHEN"},
                                   {"2004-03-54775808 00:00:00|c1|b1|1|1|1", "WHEN"},
                                   {"2004-03-07 00:00:00|c1|b1|1|1|922337203685477.5808", "COST"}};
  panel_.BeginUpdate();
  for (const Case& c : cases) {
    try {
      panel_.DataAddRowData(c.Row, "|");
      // Reached when the row was accepted, which is the failure here.
      ADD_FAILURE() << c.Row;
    } catch (const runtime::ComError& error) {
      EXPECT_EQ(error.Number(), errDatatypeMissmatch);
      EXPECT_EQ(error.Description(), std::string("Datatype missmatch on column ") + c.Column) << c.Row;
    }
  }
  // The ten rows before it failed half filled. If one were left pending, starting this row would
  // post it and the table would hold more than the c9 row.
  panel_.DataAddRowData("2004-03-07 00:00:00|c9|b9|7|7|7.5", "|");
  panel_.EndUpdate();
  EXPECT_THAT(RowTexts(panel_.RowTable(), "CELL;CALLS;COST"), ElementsAre("c9|7|7.5"));
}

TEST_F(Panel, RowsNeedAnOpenTableWithItsRowKey) {
  // The table is closed while its columns are being changed, so rows belong after EndColumnUpdate
  // and the error says the data set is closed.
  panel_.BeginColumnUpdate();
  try {
    panel_.DataAddRowData("2004-03-07 00:00:00|c1|b1|1|1|1", "|");
    ADD_FAILURE();
  } catch (const runtime::ComError& error) {
    EXPECT_EQ(error.Number(), errDataSetClosed);
  }
  panel_.EndColumnUpdate();
  TVQChart bare;  // never created: a table without fields
  // A different error from the one above: this table has no fields, not even the row key, so a row
  // cannot be begun.
  try {
    bare.DataAddRowData("a", "|");
    ADD_FAILURE();
  } catch (const runtime::ComError& error) {
    EXPECT_EQ(error.Number(), errNotEditing);
  }
}

TEST_F(Panel, LoadsCurrencyAndLargeIntegersExactly) {
  panel_.BeginColumnUpdate();
  AddColumns();
  panel_.DataColumnAdd("Big", "Big", ftLargeint, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel_.EndColumnUpdate();
  panel_.DataAddColumnOrder("When|Cell|Bsc|Calls|Traffic|Cost|Big", "|");
  // The first amount is the largest a currency holds and the integer is 2^53 + 1, which a double
  // cannot represent; a detour through double would change either.
  Load({"2004-03-07 00:00:00|c1|b1|1|1|922337203685477.5807|9007199254740993",
        "2004-03-07 00:00:00|c1|b1|1|1|-0.00005|-1"});
  const TRxMemoryDataVQ& rows = panel_.RowTable();
  // Scaled counts ten-thousandths, so the largest amount is INT64_MAX. In the second row -0.00005
  // is half a unit and rounds away from zero, to -1.
  EXPECT_EQ(runtime::CCur(rows.ValueAt(rows.FieldIndex("COST"), 0)).Scaled, INT64_MAX);
  EXPECT_EQ(runtime::CCur(rows.ValueAt(rows.FieldIndex("COST"), 1)).Scaled, -1);
  auto& table = panel_.RowTable();
  table.First();
  EXPECT_EQ(table.FieldByName("BIG").AsLargeInt(), 9007199254740993);
}

TEST_F(Panel, AColumnOrderFollowsItsFieldsThroughALaterColumnBracket) {
  panel_.BeginColumnUpdate();
  // The new field moves the others along, and the column order is deliberately not declared again.
  // The values must still reach their fields, which works if the order follows fields and not
  // fixed positions.
  panel_.DataColumnAdd("Region", "Region", ftString, 20, gfNA, gfNA, "", true, gaNA, 0);  // a field before CELL
  AddColumns();
  panel_.EndColumnUpdate();
  Load({"2004-03-07 00:00:00|c1|b1|12|1.5|3.25"});
  EXPECT_THAT(RowTexts(panel_.RowTable(), "REGION;CELL;BSC;CALLS;TRAFFIC;COST"), ElementsAre("-|c1|b1|12|1.5|3.25"));
}

TEST_F(Panel, DataSetValueSwallowsUnknownFieldsAndStoresTheRest) {
  panel_.BeginUpdate();
  panel_.DataAddRow();
  // The return value does not tell whether the value was stored: an unknown field and a text in an
  // integer column both give true. The latter leaves CALLS empty and the row can still be posted.
  EXPECT_TRUE(panel_.DataSetValue("Nowhere", runtime::Variant(1)));
  EXPECT_TRUE(panel_.DataSetValue("Calls", runtime::Variant("abc")));
  EXPECT_TRUE(panel_.DataSetValue("Cell", runtime::Variant("c1")));
  // 25000 ten-thousandths are 2.5.
  EXPECT_TRUE(panel_.DataSetValue("Cost", runtime::Variant(runtime::Currency{25000})));
  EXPECT_TRUE(panel_.DataPost());
  panel_.EndUpdate();
  EXPECT_THAT(RowTexts(panel_.RowTable(), "CELL;CALLS;COST"), ElementsAre("c1|-|2.5"));
}

TEST_F(Panel, ColumnBracketsKeepNamedColumnsAndTheBuiltInOnes) {
  panel_.BeginColumnUpdate();
  // A name that already exists keeps its old definition, so the new label, type and order are
  // ignored, and so is the repetition on the next line. Naming the column serves to keep it.
  panel_.DataColumnAdd("Cell", "Other label", ftInteger, 0, gfSum, gfSum, "", true, gaY1, 5);
  panel_.DataColumnAdd("Cell", "Twice", ftString, 0, gfSum, gfSum, "", true, gaY1, 5);
  panel_.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
  // The client cannot add an auto-increment column; the call passes without an error and the
  // column is missing from the list below.
  panel_.DataColumnAdd("Auto", "Auto", ftAutoInc, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel_.EndColumnUpdate();
  std::vector<std::string> fields;
  for (int32_t f = 0; f < panel_.RowTable().FieldCount(); ++f) fields.push_back(panel_.RowTable().FieldDefAt(f).Name);
  // When, Bsc, Traffic and Cost were not named in the bracket and are gone. The survivors keep
  // their relative order.
  EXPECT_THAT(fields, ElementsAre("_RowId_", "CELL", "_DAY_", "_WEEK_", "_MONTH_", "CALLS"));
  EXPECT_EQ(panel_.RowTable().FieldDefAt(1).DisplayLabel, "Cell");
  EXPECT_EQ(panel_.RowTable().FieldDefAt(1).DataType, ftString);
}

// ----- settings and views

TEST_F(Panel, GroupAndSortListsAreKeptPerName) {
  // The text is returned as it was given, with its last semicolon, while the list of variables has
  // no entry for the empty part behind it.
  panel_.GroupBy("A;B;");
  EXPECT_EQ(panel_.GroupBy(), "A;B;");
  ASSERT_EQ(panel_.GroupVars().size(), 2u);
  EXPECT_EQ(panel_.GroupVars()[1]->ColumnName, "B");
  // Setting the list also switches sorting: a name turns it on, an empty text turns it off and
  // clears the variables.
  panel_.SortBy("Cell");
  EXPECT_TRUE(panel_.Sorting());
  panel_.SortBy("");
  EXPECT_FALSE(panel_.Sorting());
  EXPECT_TRUE(panel_.SortVars().empty());
}

TEST_F(Panel, RunModeSwitchesTheViewOnlyWhenItChanges) {
  panel_.RunMode(ggChart);
  EXPECT_EQ(panel_.View(), gwGraph);
  EXPECT_FALSE(panel_.Button(tsSummary).Visible());
  EXPECT_FALSE(panel_.Button(tsViewChart).Visible());
  EXPECT_TRUE(panel_.Button(tsDesigner).Visible());
  EXPECT_FALSE(panel_.ChartMenu()[0].Visible);
  // The mode is already ggChart, so setting it again must not undo the view chosen in between.
  panel_.View(gwTable);
  panel_.RunMode(ggChart);
  EXPECT_EQ(panel_.View(), gwTable);
  panel_.RunMode(ggTabular);
  EXPECT_EQ(panel_.View(), gwTable);
  EXPECT_FALSE(panel_.Button(tsSep11).Visible());
  EXPECT_TRUE(panel_.Button(tsSep23).Visible());
  // Brings back the view switch that the single-view modes had taken from the tool bar and the
  // menu.
  panel_.RunMode(ggAny);
  EXPECT_TRUE(panel_.ChartMenu()[0].Visible);
  EXPECT_TRUE(panel_.Button(tsViewChart).Visible());
}

TEST_F(Panel, ChartModeTopNHasNoDriverAndTimeDrawsAgain) {
  panel_.YVars().SetNetTimeVar("Traffic");
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3", "2004-03-07 01:00:00|c2|b1|4|5|6"});
  panel_.ChartMode(ctTopN);
  EXPECT_EQ(panel_.Driver(), nullptr);
  // Without a driver the panel has to hold the setting itself and pass it on when the time mode
  // creates the next driver.
  panel_.VisibleObjects(5);
  panel_.Grouping(true);
  EXPECT_EQ(panel_.VisibleObjects(), 5);
  panel_.Grouping(false);
  // Shrinks the chart's data to one by one, so the row count at the end can only come from drawing
  // again.
  panel_.Chart().SetSize(1, 1, 1, 1);
  panel_.ChartMode(ctTime);
  ASSERT_NE(panel_.Driver(), nullptr);
  EXPECT_EQ(panel_.Driver()->VisibleObjects(), 5);
  EXPECT_GT(panel_.Chart().RowCount(), 1);
}

TEST_F(Panel, TimeAndObjectModesBeforeAMeasureIsChosenDrawNothing) {
  // The rows are there but no measure is chosen for these modes. They must draw an empty chart
  // instead of failing, and draw once the measure is set.
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3", "2004-03-07 01:00:00|c2|b1|4|5|6"});
  for (const int32_t mode : {ctTime, ctObject}) {
    EXPECT_NO_THROW(panel_.ChartMode(mode)) << mode;
    EXPECT_EQ(panel_.Chart().RowCount(), 0) << mode;
  }
  panel_.YVars().SetNetTimeVar("Calls");
  panel_.ChartMode(ctTime);
  EXPECT_EQ(panel_.Chart().RowCount(), 2);
}

TEST_F(Panel, BothViewsListEveryRowWhileNavigationShowsACoarserCell) {
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3", "2004-03-07 01:00:00|c2|b1|4|5|6", "2004-03-07 02:00:00|c3|b2|7|8|9"});
  // The rows lie at three different hours, so grouping by BSC still leaves three. One step up to
  // days merges the two b1 rows, which gives two.
  panel_.Button(tsUpEntity).Click();
  EXPECT_EQ(panel_.NavComp().EntityIndex(), 1);
  EXPECT_EQ(panel_.ShownTable()->RecordCount(), 3);
  panel_.Button(tsRightTime).Click();
  EXPECT_EQ(panel_.ShownTable()->RecordCount(), 2);
  panel_.View(gwBoth);
  // With both views open the grid lists the three source rows, not the two of the current cell.
  EXPECT_EQ(panel_.Grid().RowTexts().size(), 3u);
  EXPECT_TRUE(panel_.Grid().Visible());
  EXPECT_EQ(panel_.ChartArea().Height, 240);
}

TEST_F(Panel, TableViewShowsTheCellWithFootersAndHiddenLevels) {
  Load({"2004-03-07 00:00:00|c1|b1|1000|1000.25|3", "2004-03-07 01:00:00|c2|b1|234|234.25|6",
        "2004-03-08 02:00:00|c3|b2|0|0|9"});
  panel_.View(gwTable);
  panel_.GridSummary(true);
  // The footer applies the net function over the rows: 1000 + 234 + 0 for Calls, 1000.25 + 234.25
  // + 0 for Traffic although its time function is the average, and the maximum 9 for Cost.
  EXPECT_THAT(panel_.Grid().FooterTexts(), ElementsAre("[Calls  1,234.]", "[Traffic  1,234.5]", "[Cost  9.]"));
  // Each measure in its own format.
  EXPECT_THAT(panel_.Grid().RowTexts(), Contains(HasSubstr("|0|0.00|9.00")));
  panel_.Button(tsRightTime).Click();  // up to days: the date-time column is aggregated away
  EXPECT_FALSE(panel_.Grid().ColumnByField("WHEN")->Visible);
  EXPECT_TRUE(panel_.Grid().ColumnByField("CELL")->Visible);
  EXPECT_FALSE(panel_.Grid().ColumnByField("_RowId_")->Visible);
  EXPECT_TRUE(panel_.Grid().ColumnByField("CALLS")->ReadOnly);
  // Still three after the move to days, because the three rows belong to three different cells.
  EXPECT_EQ(panel_.StatusPanels()[0].Text, "Selected data size, rows = 3");
  EXPECT_EQ(panel_.StatusPanels()[1].Text, "Selected dimension, Time = _Day_, Entity = Cell");
  EXPECT_EQ(panel_.Button(tsLeftTime).Hint(), "Navigate on time to dimension Net = Cell, Time = When");
}

TEST_F(Panel, FooterLabelsAreLiteralAndAveragesShowTheirValue) {
  panel_.BeginColumnUpdate();
  AddColumns();
  // The label is full of characters a number format would interpret. It has to come out unchanged
  // in front of the value.
  panel_.DataColumnAdd("Rate", "Rate #2 (0.5)", ftFloat, 0, gfAvg, gfAvg, "0", true, gaY1, 0);
  panel_.EndColumnUpdate();
  panel_.DataAddColumnOrder("When|Cell|Bsc|Calls|Rate", "|");
  Load({"2004-03-07 00:00:00|c1|b1|1000|1", "2004-03-07 01:00:00|c2|b1|234|2.5"});
  panel_.View(gwTable);
  panel_.GridSummary(true);
  // The average of 1 and 2.5 is shown as 1.75 although the column's format has no decimals.
  // Traffic and Cost are missing from the column order, hold no values and have empty footers.
  EXPECT_THAT(panel_.Grid().FooterTexts(), ElementsAre("[Calls  1,234.]", "", "", "[Rate #2 (0.5)  1.75]"));
}

TEST_F(Panel, GridGroupingOffAndOnRegroupsTheRecordedVisibleColumns) {
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3", "2004-03-07 01:00:00|c2|b1|4|5|6", "2004-03-07 02:00:00|c3|b2|7|8|9"});
  panel_.View(gwTable);
  panel_.GridGrouping(true);
  panel_.Grid().GroupBy("BSC", 0);
  panel_.Grid().GroupBy("CELL", 1);
  panel_.Grid().GroupBy("_DAY_", 2);
  EXPECT_EQ(panel_.GridLayoutUsed(), "BSC;CELL;_DAY_");
  // Switching grouping off clears the grid's groups but keeps the recorded layout, which is what
  // switching it on again restores from.
  panel_.GridGrouping(false);
  EXPECT_THAT(panel_.Grid().GroupedColumns(), IsEmpty());
  EXPECT_EQ(panel_.GridLayoutUsed(), "BSC;CELL;_DAY_");
  // A column hidden in the meantime is skipped on regrouping while the others keep their order.
  panel_.Grid().ColumnByField("CELL")->Visible = false;
  panel_.GridGrouping(true);
  EXPECT_THAT(panel_.Grid().GroupedColumns(), ElementsAre("BSC", "_DAY_"));
  EXPECT_EQ(panel_.Grid().RowTexts().front(), "Bsc: b1");
}

TEST_F(Panel, ASingleRowCellLowersALineChartAndALaterCellRaisesItBack) {
  EXPECT_EQ(panel_.Chart().chartType(), chLine2D);
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3"});
  // A line through a single point would show nothing, so the panel switches to bars and remembers
  // having done so. The second row removes the reason and the line returns.
  EXPECT_EQ(panel_.Chart().chartType(), chBar2D);
  EXPECT_TRUE(panel_.ChartTypeLowered());
  Load({"2004-03-07 01:00:00|c2|b1|4|5|6"});
  EXPECT_EQ(panel_.Chart().chartType(), chLine2D);
  EXPECT_FALSE(panel_.ChartTypeLowered());
  // A type set from outside is not marked as lowered, so moving between cells must not turn it
  // into a line.
  panel_.Chart().chartType(chBar3D);
  panel_.Button(tsUpEntity).Click();  // one BSC: one row
  panel_.Button(tsDownEntity).Click();
  EXPECT_EQ(panel_.Chart().chartType(), chBar3D);  // bars the user chose stay bars
}

TEST_F(Panel, InstallTypeComesFromTheRegistry) {
  runtime::testing::TempPrefix prefix;
  // A missing key and a key without the value both give an empty text rather than an error; the
  // steps below add first the key, then the value.
  EXPECT_EQ(TVQChart::CurrentChartInstallType(), "");
  auto store = runtime::RegistryStore::Current();
  const auto key = store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\NerimoWeb\\Setup");
  EXPECT_EQ(TVQChart::CurrentChartInstallType(), "");
  store->SetValue(key, "CurrentChartInstallType", "Full");
  EXPECT_EQ(TVQChart::CurrentChartInstallType(), "Full");
  EXPECT_EQ(TVQChart::FileVersion(), "0.1.0.28");
}

// ----- input

// The chart's copy puts its picture beside the text; a renderer here stands
// in for the Qt one.
class MarkerRenderer : public ChartPictureRenderer {
public:
  std::string RenderPng(const ChartSurface&, int32_t width, int32_t height) const override {
    // The size asked for is written into the result, so the test can check it without decoding a
    // picture.
    return "picture " + std::to_string(width) + "x" + std::to_string(height);
  }
};

TEST_F(Panel, CtrlCCopiesTheChartOrTheSelectedCellsToTheClipboard) {
  auto& clipboard = windows_->GetClipboard();
  panel_.Chart().Renderer(std::make_shared<MarkerRenderer>());
  Load({"2004-03-07 00:00:00|c1|b1|1|2|3", "2004-03-07 01:00:00|c2|b1|4|5|6"});
  // The second argument is the shift state, where 2 stands for Ctrl. A plain C is not handled and
  // leaves the clipboard alone.
  EXPECT_FALSE(panel_.IsShortCut('C', 0));
  EXPECT_EQ(clipboard.Copies(), 0);
  EXPECT_TRUE(panel_.IsShortCut('C', 2));
  EXPECT_EQ(clipboard.Text(), panel_.Chart().GridText());
  EXPECT_THAT(clipboard.Text(), HasSubstr("\t"));
  EXPECT_EQ(clipboard.Picture(), "picture 640x480");
  panel_.View(gwTable);
  // Rows 0 to 1 and columns 0 to 1: tabs between the cells, and CR LF after each row including the
  // last.
  panel_.Grid().SelectCells(0, 1, 0, 1);
  EXPECT_TRUE(panel_.IsShortCut('C', 2));
  EXPECT_EQ(clipboard.Text(), "c1\tb1\r\nc2\tb1\r\n");
  EXPECT_EQ(clipboard.Picture(), "");  // the cells' copy leaves no stale picture
  panel_.View(gwBoth);
  // With both views open it is not decided which one to copy, so the key is not handled; the count
  // of two copies confirms that nothing was written.
  EXPECT_FALSE(panel_.IsShortCut('C', 2));
  EXPECT_FALSE(panel_.IsShortCut('V', 2));
  EXPECT_EQ(clipboard.Copies(), 2);
}

TEST_F(Panel, ARightClickInsideTheChartOpensItsMenuAndOnItsBorderNothing) {
  // The cursor is put away from the click positions, so the menu's place shows that it comes from
  // the cursor and not from the event.
  windows_->Keys().MoveCursor(70, 80);
  panel_.Chart().SelectPart(3, 1);
  const int32_t w = panel_.ChartLayout().Width;
  const int32_t h = panel_.ChartLayout().Height;
  // The edges x = 0, x = w and y = h lie outside; the click at 1 and h - 1 further down is just
  // inside. The left click checks that the button counts too.
  panel_.Chart().FireMouseUp(kRight, 0, 0, 10);
  panel_.Chart().FireMouseUp(kRight, 0, w, 10);
  panel_.Chart().FireMouseUp(kRight, 0, 10, h);
  panel_.Chart().FireMouseUp(kLeft, 0, 10, 10);
  EXPECT_THAT(presenter_->Menus(), IsEmpty());
  EXPECT_EQ(panel_.Chart().PartSelection(3), 0);
  // The answer must be queued before the click, because the menu is answered while the click is
  // being handled.
  presenter_->QueueMenuChoice(0);  // "Tabular view"
  panel_.Chart().FireMouseUp(kRight, 0, 1, h - 1);
  ASSERT_EQ(presenter_->Menus().size(), 1u);
  EXPECT_EQ(presenter_->Menus()[0].X, 70);
  EXPECT_EQ(presenter_->Menus()[0].Items[2].Caption, "Chart designer");
  EXPECT_TRUE(presenter_->Menus()[0].Items[1].Separator);
  EXPECT_EQ(panel_.View(), gwTable);
  // Hides the view switch and its separator, which shortens the table menu from nine entries to
  // seven and moves "Print" to index 0.
  panel_.Swappable(false);
  presenter_->QueueMenuChoice(0);  // "Print" once the view switch is hidden
  panel_.GridMouseUp(kRight, 0, 5, 5);
  EXPECT_EQ(presenter_->Menus()[1].Items.size(), 7u);
  EXPECT_THAT(panel_.Grid().PrintRequests(), ElementsAre(GridPrintRequest::PrintWithDialog));
}

TEST_F(Panel, HelpAndTheCheckButtonsFollowTheView) {
  panel_.Button(tsHelp).Click();
  panel_.View(gwTable);
  panel_.Button(tsHelp).Click();
  panel_.View(gwBoth);
  panel_.Button(tsHelp).Click();
  // Three clicks but two requests: the chart and the table each have a help file, and with both
  // views open the button does nothing. Its being hidden does not stop a click from code.
  EXPECT_THAT(windows_->Help().Requests(),
              ElementsAre(runtime::ui::HelpRequest{"TTFI6.HLP", 11, 0}, runtime::ui::HelpRequest{"EQGrid.hlp", 11, 0}));
  panel_.View(gwTable);
  // These buttons act as switches: one click turns on the setting, and the panel hands it to the
  // grid.
  panel_.Button(tsFilter).Click();
  panel_.Button(tsStatusBar).Click();
  panel_.Button(tsAutoWidth).Click();
  EXPECT_TRUE(panel_.GridFilter());
  EXPECT_TRUE(panel_.Grid().Filter());
  EXPECT_TRUE(panel_.StatusBar());
  EXPECT_TRUE(panel_.Grid().AutoWidth());
  panel_.Button(tsPrintPreview).Click();
  panel_.Button(tsDesigner).Click();  // disabled in the table view
  EXPECT_THAT(panel_.Grid().PrintRequests(), ElementsAre(GridPrintRequest::Preview));
}

// ----- saved reports

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CR LF line ends, which text mode could convert. A missing file gives an
  // empty text, so the comparison fails instead of passing unnoticed.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Report : public Panel {
protected:
  void Configure() {
    // Chosen before the time mode is set, since that mode draws nothing without a measure. The
    // settings below mostly differ from their defaults, so one that is lost on the way shows up.
    panel_.YVars().SetNetTimeVar("Traffic");
    panel_.BeginUpdate();
    panel_.EndUpdate();  // navigation puts the dimensions in level order
    panel_.View(gwTable);
    panel_.StatusBar(true);
    panel_.ChartMode(ctTime);
    panel_.Grouping(true);
    panel_.GroupBy("Bsc");
    panel_.SortBy("Cell;When");
    panel_.VisibleObservation(30);
    panel_.VisibleObjects(7);
    panel_.VariableGraphSort(true);
    panel_.GridFilter(true);
    panel_.GridSummary(true);
    panel_.GridAutoWidth(true);
    panel_.GridLayoutUsed("BSC;CELL");
    panel_.YVars().SetNetTimeVar("Traffic");
  }
};

TEST_F(Report, WritesTheGoldenDocument) {
  Configure();
  std::string report;
  ASSERT_TRUE(panel_.GetReportXML(true, report));
  const std::string golden = NERIMO_SOURCE_DIR "/src/plotpanel/testdata/saved_report.xml";
  // With the variable set the stored file is overwritten first, so the comparison below is then
  // made against the report itself and cannot fail; check the changed file by eye. The stream is a
  // temporary and is closed before the file is read.
  if (std::getenv("NERIMO_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << report;
  EXPECT_EQ(report, ReadFile(golden));
  for (const char* builtin : {"_RowId_", "_Day_", "_Week_", "_Month_"}) {
    EXPECT_THAT(report, ::testing::Not(HasSubstr(builtin)));
  }
}

TEST_F(Report, ReadsBackIntoAFreshPanel) {
  Configure();
  std::string report;
  panel_.GetReportXML(false, report);
  TVQChart fresh;
  fresh.CreateWnd();
  // This call opens both brackets itself on a panel that had none open, and must have closed them
  // when it returns.
  ASSERT_TRUE(fresh.SetReportXML(report));
  EXPECT_FALSE(fresh.InUpdate());
  EXPECT_FALSE(fresh.InColumnUpdate());
  std::string again;
  fresh.GetReportXML(false, again);
  // Writing what was read gives the same bytes, which covers every written setting at once,
  // including any added later.
  EXPECT_EQ(again, report);
  EXPECT_EQ(fresh.View(), gwTable);
  EXPECT_EQ(fresh.ChartMode(), ctTime);
  EXPECT_EQ(fresh.GridGroupColumns(), (std::vector<std::string>{"BSC", "CELL"}));
  // The six client columns and the four built-in ones, which the report leaves out.
  EXPECT_EQ(fresh.DataColumnCount(), 10);
  EXPECT_THAT(DialogTexts(*presenter_), IsEmpty());
}

TEST_F(Report, KeepsAmpersandsQuotesAndLineBreaksAndRefusesOtherControls) {
  panel_.BeginColumnUpdate();
  // Named alone in its bracket, so it replaces the six columns and the fresh panel ends up with
  // one Y variable. The label holds the characters an XML reader would otherwise treat as markup
  // or turn into spaces.
  panel_.DataColumnAdd("Drops", "Calls & \"drops\"\t<all>\r\n", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel_.EndColumnUpdate();
  std::string report;
  panel_.GetReportXML(false, report);
  TVQChart fresh;
  fresh.CreateWnd();
  fresh.SetReportXML(report);
  ASSERT_EQ(fresh.YVars().YVariableCount(), 1);
  EXPECT_EQ(fresh.YVars().GetYVariable(0)->DisplayLabel, "Calls & \"drops\"\t<all>\r\n");
  // The length is given so that the control character is surely part of the text. It has no escape
  // in the report, and the error must name the property that holds it.
  panel_.GroupBy(std::string("A\x01", 2));
  try {
    panel_.GetReportXML(false, report);
    ADD_FAILURE();
  } catch (const runtime::ComError& error) {
    EXPECT_THAT(error.Description(), HasSubstr("GroupBy"));
  }
}

TEST_F(Report, ShowsABoxPerItemThatDoesNotReadAndGoesOn) {
  // Mixes readable and unreadable items in each section. A wrong or missing size and an unknown
  // name are accepted silently; "abc", FieldType "x", "maybe" and "no" fail in conversion, mode 9
  // is refused by the setter, and 99999 is too large. "-1" and "true" both read as true.
  const std::string report =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<VqChartSavedReport ComponentVer=\"Beta 1\" ReportLayoutVer=\"1.1\">\r\n"
      "<CommonProperites>\r\n"
      "  <property name=\"ViewMode\" value=\"abc\" size=\"99\"/>\r\n"
      "  <property name=\"Unknown\" value=\"1\"/>\r\n"
      "  <property name=\"StatusBar\" value=\"true\" size=\"4\"/>\r\n"
      "</CommonProperites>\r\n"
      "<DataSettings><XVarObj>\r\n"
      "\t <XVariable ColumnName=\"Site\" DisplayLabel=\"Site\" FieldType=\"x\" Length=\"0\" Order=\"1\"/>\r\n"
      "\t <XVariable ColumnName=\"Area\" DisplayLabel=\"Area\" FieldType=\"1\" Length=\"0\" Order=\"1\"/>\r\n"
      "</XVarObj><YVarObj>\r\n"
      "\t <YVariable ColumnName=\"Drops\" FieldType=\"3\" Visible=\"maybe\"/>\r\n"
      "</YVarObj></DataSettings>\r\n"
      "<ChartProperties>\r\n"
      "  <property name=\"ChartMode\" value=\"9\"/>\r\n"
      "  <property name=\"VisibleObjects\" value=\"99999\"/>\r\n"
      "  <property name=\"SortBy\" value=\"Area\"/>\r\n"
      "</ChartProperties>\r\n"
      "<GridProperties>\r\n"
      "  <property name=\"GridFilter\" value=\"-1\"/>\r\n"
      "  <property name=\"GridSummary\" value=\"no\"/>\r\n"
      "</GridProperties>\r\n"
      "</VqChartSavedReport>\r\n";
  // The caller's bracket is open before the report is read and must still be open afterwards,
  // while the column bracket opened by the reading is closed.
  panel_.BeginUpdate();
  panel_.SetReportXML(report);
  EXPECT_TRUE(panel_.InUpdate());
  EXPECT_FALSE(panel_.InColumnUpdate());
  panel_.EndUpdate();
  // One dialog for each failed item, in document order.
  EXPECT_THAT(DialogTexts(*presenter_),
              ElementsAre("CommonProperties: Read problem of ViewModeValue=abc", "XVar: Read problem of Site",
                          "YVar: Read problem of Drops", "ChartProperties: Read problem of ChartMode Value=9",
                          "ChartProperties: Read problem of VisibleObjects Value=99999",
                          "GridProperties: Read problem of GridSummary Value=no"));
  EXPECT_TRUE(panel_.StatusBar());
  EXPECT_TRUE(panel_.Sorting());
  EXPECT_TRUE(panel_.GridFilter());
  EXPECT_EQ(panel_.XVars().XVariableCount(), 4);  // Area and the three built-in levels
  // Drops is not added in part: its unreadable Visible stops the call before the column is
  // declared. That leaves 4 built-in columns + Area = 5.
  EXPECT_EQ(panel_.YVars().YVariableCount(), 0);
  EXPECT_EQ(panel_.DataColumnCount(), 5);
  EXPECT_EQ(panel_.NavComp().EntityLevels(), 1);  // the new columns reached navigation
}

TEST_F(Report, TextThatIsNoXmlEndsTheReadingWithTheBracketsClosed) {
  // An unclosed element, plain text, and well-formed XML with another root: two fail to parse and
  // the third is turned away at the name of the root.
  for (const char* text : {"<VqChartSavedReport><CommonProperites>", "not xml at all", "<Other/>"}) {
    panel_.SetReportXML(text);
    EXPECT_FALSE(panel_.InUpdate()) << text;
    EXPECT_FALSE(panel_.InColumnUpdate()) << text;
  }
  EXPECT_THAT(DialogTexts(*presenter_), IsEmpty());
  // The column bracket is opened before the text is looked at, so even an unusable text costs the
  // client columns. The empty text below is the exception and returns before that.
  EXPECT_EQ(panel_.DataColumnCount(), 4);  // the bracket dropped the client columns
  EXPECT_TRUE(panel_.SetReportXML(""));
}

}  // namespace
}  // namespace plotpanel
