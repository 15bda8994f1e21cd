/*
 * Runs the chart drivers against a navigator, a chart surface and two scroll bars, and compares
 * the resulting grid as lines of text. The fixture holds seven rows of measurements; Connect sets
 * a driver up under its lock and releases it, which draws the chart, and the tests then scroll,
 * regroup, relock or change the data and read the grid again. Chart, bars and variables belong to
 * the fixture and are shared by the drivers a test connects, so a measure has to be chosen before
 * the preparation that should draw it.
 */
#include "plotpanel/tdrv_lifa_chart.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plotpanel/tdrv_lifa_chart_by_net.hpp"
#include "plotpanel/tdrv_lifa_chart_by_time.hpp"
#include "plotpanel/tdrv_lifa_chart_variable.hpp"
#include "plotpanel/test_support.hpp"
#include "plotpanel/tvq_chart_nav_comp.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"

namespace plotpanel {
namespace {

using runtime::Variant;
using runtime::testing::At;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The grid as lines: each row's labels joined by "/", then its points ("-"
// for an empty one).
std::vector<std::string> Grid(const ChartSurface& chart) {
  std::vector<std::string> lines;
  for (int32_t row = 1; row <= chart.RowCount(); ++row) {
    std::string line;
    for (int32_t level = 1; level <= chart.RowLabelCount(); ++level) {
      if (level > 1) line += "/";
      line += chart.RowLabel(row, level);
    }
    for (int32_t column = 1; column <= chart.ColumnCount(); ++column) {
      // An empty point carries a value as well (the cross charts store 0 with the flag), so the
      // flag decides before the value is printed.
      const ChartPoint point = chart.Data(row, column);
      line += " " + (point.Empty ? std::string("-") : runtime::CStr(point.Value));
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ColumnLabels(const ChartSurface& chart) {
  std::vector<std::string> labels;
  for (int32_t column = 1; column <= chart.ColumnCount(); ++column) labels.push_back(chart.ColumnLabel(column, 1));
  return labels;
}

// Counts the preparations and fills that reach the chart.
template <class Driver>
class Counting : public Driver {
public:
  using Driver::Driver;
  // A locked call returns at once in the driver, so only unlocked ones count. The driver's
  // preparation ends in the virtual FillChart, so that nested fill is counted by the override
  // below as well.
  void PrepareChart() override {
    if (!this->Locked()) ++prepares;
    Driver::PrepareChart();
  }
  void FillChart() override {
    if (!this->Locked()) ++fills;
    Driver::FillChart();
  }
  int32_t prepares = 0;
  int32_t fills = 0;
};

// Rows as the panel holds them: cells c1 and c2 under BSC b1, c3 under b2,
// over two days; TRAFFIC on the primary axis, CALLS on the secondary one,
// COST (currency) hidden.
class Drivers : public ::testing::Test {
protected:
  Drivers() {
    rows_ = testing::MakeTable({{"_RowId_", ftAutoInc},
                                {"CELL", ftString, 0, "Cell"},
                                {"BSC", ftString, 0, "Bsc"},
                                {"WHEN", ftDateTime, 0, "Date time"},
                                {"_DAY_", ftDate, 0, "Day"},
                                {"TRAFFIC", ftFloat, 0, "Traffic"},
                                {"CALLS", ftInteger, 0, "Calls"},
                                {"COST", ftCurrency, 0, "Cost"}});
    AddRow("c1", "b1", 7, 10, 1.5, 10, 2.25);
    AddRow("c1", "b1", 7, 11, 3.0, 20, 1.0);
    AddRow("c1", "b1", 8, 10, 5.0, 30, 0.5);
    AddRow("c2", "b1", 7, 10, 2.0, 1, 7.0);
    // The one null measure: the grids must show it as "-". c3 has no row at all on the 8th, which
    // the cross charts show as 0 instead.
    AddRow("c2", "b1", 8, 10, Variant(), 2, 3.0);
    AddRow("c3", "b2", 7, 10, 8.0, 100, 9.0);
    AddRow("c3", "b2", 7, 11, 6.0, 50, 4.0);

    xVars_->XVariableAdd("CELL", "Cell", false, 2, 0, 0, ftString);
    xVars_->XVariableAdd("BSC", "Bsc", false, 1, 0, 0, ftString);
    xVars_->XVariableAdd("WHEN", "Date time", false, 1, 1, 0, ftDateTime);
    xVars_->XVariableAdd("_DAY_", "Day", true, 2, 1, 0, ftDate);
    yVars_->YVariableAdd("TRAFFIC", "Traffic", false, gaY1, true, "0", gfAvg, gfSum, 0, ftFloat);
    yVars_->YVariableAdd("CALLS", "Calls", false, gaY2, true, "0", gfSum, gfSum, 0, ftInteger);
    yVars_->YVariableAdd("COST", "Cost", false, gaY1, false, "0", gfSum, gfSum, 0, ftCurrency);
    nav_.SourceData(rows_);
    nav_.XVars(xVars_);
    nav_.YVars(yVars_);
    // Comes after the source and both variable lists are set, and gives the navigator the current
    // cell that Connect hands to a driver.
    nav_.RebuildGrid();
  }

  // All rows lie in March 2004, and the day column is the same date without the hour. The traffic
  // is a Variant so that a row can leave it null.
  void AddRow(const char* cell, const char* bsc, int day, int hour, Variant traffic, int32_t calls, double cost) {
    testing::AddRows(*rows_, {{Variant(), cell, bsc, At(2004, 3, day, hour), At(2004, 3, day), traffic, calls,
                               runtime::CCur(cost)}});
  }

  // The panel's way of setting a driver up.
  template <class Driver>
  std::shared_ptr<Driver> Connect(bool grouping = false, uint8_t graphSort = 0,
                                  TVqChartNavComp::Cell cell = nullptr) {
    // Everything up to the release happens under the lock, so the setters draw nothing and the
    // chart is prepared once, with the full setup. Without a cell argument the navigator's current
    // cell is used.
    auto driver = std::make_shared<Driver>(chart_);
    driver->SetLocked(true);
    driver->SetObservationBar(hBar_);
    driver->SetObjectBar(vBar_);
    driver->SetVariableGraphSort(graphSort);
    driver->SetVisibleObservation(24);
    driver->SetVisibleObjects(12);
    driver->SetNavCell(cell ? cell : nav_.CurrentCell());
    driver->SetDataReady(true);
    driver->SetXVariables(xVars_);
    driver->SetYVariables(yVars_);
    driver->SetGrouping(grouping);
    driver->SetLocked(false);
    return driver;
  }

  // Fixes the regional settings, so that expected texts such as "03/07/2004 10:00:00" do not
  // depend on the machine. Declared first, it is in force while the other members are built and is
  // destroyed after them.
  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  std::shared_ptr<TRxMemoryDataVQ> rows_;
  std::shared_ptr<TVqXVarObj> xVars_ = std::make_shared<TVqXVarObj>();
  std::shared_ptr<TVqYVarObj> yVars_ = std::make_shared<TVqYVarObj>();
  TVqChartNavComp nav_;
  // Held here rather than by a driver, so a test may drop the driver Connect returns and still
  // read the chart, or connect a second driver to the same chart and bars.
  std::shared_ptr<ChartSurface> chart_ = std::make_shared<ChartSurface>();
  std::shared_ptr<TVqScrollBar> hBar_ = std::make_shared<TVqScrollBar>();
  std::shared_ptr<TVqScrollBar> vBar_ = std::make_shared<TVqScrollBar>();
};

// The expected order is c1, c2, c3 with the times rising inside each. The hidden COST keeps its
// column and its points; only its label is blank and its series is marked hidden.
TEST_F(Drivers, VariableChartShowsEveryRecordByEntityThenTime) {
  Connect<TDrvLifaChartVariable>();
  const ChartSurface& chart = *chart_;
  EXPECT_EQ(chart.TitleText(), "Field by Date time, Cell");
  EXPECT_THAT(Grid(chart), ElementsAre("7-Mar 10:00/c1 1.5 10 2.25", "7-Mar 11:00/c1 3 20 1", "8-Mar 10:00/c1 5 30 0.5",
                                       "7-Mar 10:00/c2 2 1 7", "8-Mar 10:00/c2 - 2 3", "7-Mar 10:00/c3 8 100 9",
                                       "7-Mar 11:00/c3 6 50 4"));
  EXPECT_THAT(ColumnLabels(chart), ElementsAre("Traffic", "Calls y2", ""));
  // The axes are named by what is drawn on them; the hidden measure names none.
  EXPECT_EQ(chart.AxisTitle(axCategory), "Date time");
  EXPECT_EQ(chart.AxisTitle(axValue), "Traffic");
  EXPECT_EQ(chart.AxisTitle(axSecondValue), "Calls");
  EXPECT_FALSE(chart.Series(1).SecondaryAxis);
  EXPECT_TRUE(chart.Series(2).SecondaryAxis);
  EXPECT_TRUE(chart.Series(3).Hide);
  EXPECT_FALSE(chart.Axis(axSecondValue).Hide);
  // Finest time level: at most 96 observations, 2 distinct times of 15.
  EXPECT_EQ(hBar_->VisibleObs(), 7);
  EXPECT_FALSE(chart.Axis(axCategory).Auto);
  EXPECT_EQ(chart.Axis(axCategory).LabelSpacing, 2);
  EXPECT_FALSE(vBar_->Visible());
  EXPECT_TRUE(chart.Repaint());
}

// Index 1 is CALLS, as the list counts from 0. Moved to the primary axis it loses the "y2" in its
// label, and the second axis, with nothing left to draw, is hidden. The graph sort 1 puts time
// before the cell.
TEST_F(Drivers, VariableChartByTimeFirstAndWithoutASecondaryMeasure) {
  yVars_->GetYVariable(1)->Axis = gaY1;
  Connect<TDrvLifaChartVariable>(false, 1);
  EXPECT_THAT(Grid(*chart_), ElementsAre("7-Mar 10:00/c1 1.5 10 2.25", "7-Mar 10:00/c2 2 1 7", "7-Mar 10:00/c3 8 100 9",
                                         "7-Mar 11:00/c1 3 20 1", "7-Mar 11:00/c3 6 50 4", "8-Mar 10:00/c1 5 30 0.5",
                                         "8-Mar 10:00/c2 - 2 3"));
  EXPECT_THAT(ColumnLabels(*chart_), ElementsAre("Traffic", "Calls", ""));
  EXPECT_TRUE(chart_->Axis(axSecondValue).Hide);
  EXPECT_EQ(rows_->SortFields(), "WHEN;CELL");  // the table knows the order it is in
}

// `records` rows spread over `times` distinct times at the finest level.
void SpacingCase(int32_t records, int32_t times, int32_t visible, int32_t spacing) {
  const runtime::testing::ScopedRegional regional{runtime::RegionalSettings{}};
  auto rows = testing::MakeTable({{"_RowId_", ftAutoInc}, {"CELL", ftString}, {"WHEN", ftDateTime}, {"V", ftFloat}});
  for (int32_t k = 0; k < records; ++k) {
    // Time k is (k % times) hours after 1 March, since a serial counts days. With 150 records over
    // 40 times, records 0, 40, 80 and 120 share the first hour, so the number of distinct times is
    // set apart from the number of records.
    testing::AddRows(*rows, {{Variant(), "c" + std::to_string(k % 7), runtime::Date(At(2004, 3, 1).Serial() + (k % times) / 24.0),
                              double(k)}});
  }
  auto xVars = std::make_shared<TVqXVarObj>();
  xVars->XVariableAdd("CELL", "Cell", false, 1, 0, 0, ftString);
  xVars->XVariableAdd("WHEN", "When", false, 1, 1, 0, ftDateTime);
  auto yVars = std::make_shared<TVqYVarObj>();
  yVars->YVariableAdd("V", "V", false, gaY1, true, "0", gfSum, gfSum, 0, ftFloat);
  TVqChartNavComp nav;
  nav.SourceData(rows);
  nav.XVars(xVars);
  nav.YVars(yVars);
  nav.RebuildGrid();
  auto chart = std::make_shared<ChartSurface>();
  TDrvLifaChartVariable driver(chart);
  driver.SetLocked(true);
  driver.SetObservationBar(std::make_shared<TVqScrollBar>());
  driver.SetObjectBar(std::make_shared<TVqScrollBar>());
  driver.SetNavCell(nav.CurrentCell());
  driver.SetDataReady(true);
  driver.SetYVariables(yVars);
  driver.SetLocked(false);
  // The expected count replaces the default of 24: it is the record count up to 96, so 60 records
  // show 60 and 100 show 96.
  EXPECT_EQ(driver.VisibleObservation(), visible) << records << " records, " << times << " times";
  EXPECT_EQ(chart->RowCount(), visible);
  EXPECT_EQ(chart->Axis(axCategory).LabelSpacing, spacing) << records << " records, " << times << " times";
  EXPECT_EQ(chart->Axis(axCategory).TickSpacing, spacing);
  EXPECT_FALSE(chart->Axis(axCategory).Auto);
}

// The spacing does not follow the record count: 150 records with 40 times expect 2, while 100
// records with 75 times expect 6, both with 96 visible.
TEST(DriverSpacing, FollowsTheNumberOfDistinctTimes) {
  SpacingCase(150, 40, 96, 2);
  SpacingCase(300, 300, 96, 24);
  SpacingCase(60, 45, 60, 3);
  SpacingCase(100, 75, 96, 6);
}

TEST_F(Drivers, VariableChartAtACoarserTimeLevelSpacesAutomatically) {
  // One step up from the finest time level gives time position 1, where the fixed label spacing of
  // the finest level no longer applies.
  nav_.Navigate(navUpTime);
  ASSERT_EQ(nav_.CurrentCell()->TimePos(), 1);
  Connect<TDrvLifaChartVariable>();
  EXPECT_TRUE(chart_->Axis(axCategory).Auto);
}

TEST_F(Drivers, GroupingPagesOverGroupsAndTheirRows) {
  // Another order first: group positions must still address the group's rows.
  rows_->SortOnFields("TRAFFIC");
  // The groups are the BSC values: b1 owns records 1 to 5 in the driver's order and b2 records 6
  // and 7. The object bar therefore runs from 1 to 2 and shows one group at a time.
  const auto driver = Connect<TDrvLifaChartVariable>(true);
  EXPECT_EQ(vBar_->VisibleObs(), 1);
  EXPECT_EQ(vBar_->RangeStart(), 1);
  EXPECT_EQ(vBar_->RangeEnd(), 2);
  EXPECT_THAT(Grid(*chart_), ElementsAre("7-Mar 10:00/c1 1.5 10 2.25", "7-Mar 11:00/c1 3 20 1", "8-Mar 10:00/c1 5 30 0.5",
                                         "7-Mar 10:00/c2 2 1 7", "8-Mar 10:00/c2 - 2 3"));
  // In ascending CALLS order c3's 11:00 row (50) would be sixth and its 10:00 row (100) seventh.
  // The grid expected after the scroll has 10:00 first, so it tells that order apart from the
  // driver's own.
  rows_->SortOnFields("CALLS");  // sorted again behind the driver's back
  vBar_->Scroll(2);
  EXPECT_EQ(hBar_->ReadFrom(), 6);
  EXPECT_EQ(hBar_->ReadTo(), 7);
  // The grid keeps the first group's size; the second group's rows come first.
  EXPECT_THAT(Grid(*chart_), ElementsAre("7-Mar 10:00/c3 8 100 9", "7-Mar 11:00/c3 6 50 4", "8-Mar 10:00/c1 5 30 0.5",
                                         "7-Mar 10:00/c2 2 1 7", "8-Mar 10:00/c2 - 2 3"));
}

TEST_F(Drivers, ByTimeHasOneRowPerEntityAndTheReferenceEntitysTimesAsColumns) {
  // Set before Connect, because releasing the lock fills the chart at once and an empty measure
  // would give an empty grid.
  yVars_->SetNetTimeVar("CALLS");
  const auto driver = Connect<TDrvLifaChartByTime>();
  const ChartSurface& chart = *chart_;
  EXPECT_EQ(chart.TitleText(), "CALLS");
  // c1 is the reference entity: its three times are the columns; c3's 11:00
  // lies under c1's 11:00 column; c2 has no 11:00 value.
  EXPECT_THAT(ColumnLabels(chart), ElementsAre("03/07/2004 10:00:00", "03/07/2004 11:00:00", "03/08/2004 10:00:00"));
  EXPECT_THAT(Grid(chart), ElementsAre("c1 10 20 30", "c2 1 0 2", "c3 100 50 0"));
  EXPECT_TRUE(chart.Axis(axSecondValue).Hide);
  // The runs follow the sorted table: c1's records 1 to 3 are the ones the column labels above are
  // read from.
  EXPECT_THAT(testing::RowTexts(driver->KeyTable(), "_RowStart_;_RowEnd_;_KeyField_"),
              ElementsAre("1|3|c1", "4|5|c2", "6|7|c3"));
}

TEST_F(Drivers, ByTimeLeavesOutTimesTheReferenceEntityLacks) {
  rows_->First();
  rows_->Edit();
  rows_->FieldByName("CELL").AsString("c9");  // c1's 7th 10:00 becomes c9's
  rows_->Post();
  // Tells the navigator about the edit before Connect takes its cell, whose table the driver
  // reads.
  nav_.DataChanged();
  yVars_->SetNetTimeVar("CALLS");
  Connect<TDrvLifaChartByTime>();
  EXPECT_THAT(ColumnLabels(*chart_), ElementsAre("03/07/2004 11:00:00", "03/08/2004 10:00:00"));
  // c2's and c3's values at 10:00 on the 7th have no column now and drop out. c9 sorts last, so c1
  // stays the reference; c9 still gets a row, with 0s, though its only time is not a column.
  EXPECT_THAT(Grid(*chart_), ElementsAre("c1 20 30", "c2 0 2", "c3 50 0", "c9 0 0"));
}

TEST_F(Drivers, ByTimeAndByNetDrawCurrencyMeasures) {
  yVars_->SetNetTimeVar("COST");
  Connect<TDrvLifaChartByTime>();
  EXPECT_THAT(Grid(*chart_), ElementsAre("c1 2.25 1 0.5", "c2 7 0 3", "c3 9 4 0"));
  // Rows and columns change places on the same data, so this grid is the one above transposed:
  // c1's 2.25, 1 and 0.5 now run down the first column.
  Connect<TDrvLifaChartByNet>();
  EXPECT_THAT(Grid(*chart_), ElementsAre("03/07/2004 10:00:00 2.25 7 9", "03/07/2004 11:00:00 1 0 4",
                                         "03/08/2004 10:00:00 0.5 3 0"));
}

TEST_F(Drivers, ByNetHasOneRowPerTimeAndTheReferenceTimesEntitiesAsColumns) {
  yVars_->SetNetTimeVar("TRAFFIC");
  auto driver = Connect<TDrvLifaChartByNet>();
  EXPECT_EQ(chart_->TitleText(), "TRAFFIC");
  EXPECT_EQ(chart_->AxisTitle(axCategory), "Date time");
  EXPECT_EQ(chart_->AxisTitle(axValue), "Traffic");
  EXPECT_THAT(ColumnLabels(*chart_), ElementsAre("c1", "c2", "c3"));
  // On the 8th c2 has a record with a null measure and shows "-", while c3 has no record and shows
  // 0.
  EXPECT_THAT(Grid(*chart_), ElementsAre("03/07/2004 10:00:00 1.5 2 8", "03/07/2004 11:00:00 3 0 6",
                                         "03/08/2004 10:00:00 5 - 0"));
  // Paging the rows keeps the columns.
  driver->SetVisibleObservation(2);
  EXPECT_EQ(chart_->RowCount(), 2);
  // Positions 2 and 3 come into view. Only PrepareChart moves the object bar's range, so the
  // columns stay those of 10:00; taken from 11:00 they would be c1 and c3, without c2.
  hBar_->Scroll(2);
  EXPECT_THAT(Grid(*chart_), ElementsAre("03/07/2004 11:00:00 3 0 6", "03/08/2004 10:00:00 5 - 0"));
  EXPECT_THAT(ColumnLabels(*chart_), ElementsAre("c1", "c2", "c3"));
}

TEST_F(Drivers, CrossChartsFailOnAMeasureThatIsNoColumnWithRepaintRestored) {
  yVars_->SetNetTimeVar("NOSUCH");
  // Set up by hand instead of through Connect, so that the release, which does the drawing and
  // throws, can stand inside EXPECT_THROW.
  auto driver = std::make_shared<TDrvLifaChartByTime>(chart_);
  driver->SetLocked(true);
  driver->SetObservationBar(hBar_);
  driver->SetObjectBar(vBar_);
  driver->SetNavCell(nav_.CurrentCell());
  driver->SetYVariables(yVars_);
  chart_->Repaint(true);
  EXPECT_THROW(driver->SetLocked(false), runtime::ComError);
  // The missing field is found after repainting was suspended, so the guard's destructor has to
  // put back the true set above while the exception unwinds.
  EXPECT_TRUE(chart_->Repaint());
}

TEST_F(Drivers, CrossChartsWithoutAMeasureDrawNothingAndRaiseNothing) {
  // Starts from a grid of 2 by 2, so the zeros below show that the driver emptied the chart and
  // did not merely leave it alone.
  chart_->SetSize(1, 1, 2, 2);
  Connect<TDrvLifaChartByTime>();
  EXPECT_EQ(chart_->RowCount(), 0);
  EXPECT_EQ(chart_->ColumnCount(), 0);
  EXPECT_EQ(chart_->TitleText(), "");
  auto driver = Connect<TDrvLifaChartByNet>();
  driver->SetVisibleObservation(2);
  hBar_->Scroll(2);
  EXPECT_EQ(chart_->RowCount(), 0);
  yVars_->SetNetTimeVar("CALLS");
  // The driver shares the variables object and reads the measure at each fill, so no new setup is
  // needed, just another preparation.
  driver->PrepareChart();
  EXPECT_EQ(chart_->TitleText(), "CALLS");
  // Three columns mean that the reference is 10:00 on the 7th, the one time with all three cells;
  // each of the other two times has two.
  EXPECT_EQ(chart_->ColumnCount(), 3);
}

TEST_F(Drivers, ALockedDriverIgnoresScrollsAndCountsAndPreparesOnceOnRelease) {
  auto driver = Connect<Counting<TDrvLifaChartVariable>>();
  driver->SetVisibleObservation(3);
  // The release in Connect made the one preparation and its fill; the new visible count filled
  // once more without preparing.
  ASSERT_EQ(driver->prepares, 1);
  ASSERT_EQ(driver->fills, 2);
  hBar_->Scroll(2);
  ASSERT_EQ(driver->fills, 3);
  // Scrolling to 2 puts the second record, c1 at 11:00, on the first row, which shows that the
  // scroll reached the chart before the lock is set again.
  ASSERT_EQ(chart_->RowLabel(1, 1), "7-Mar 11:00");
  const auto before = Grid(*chart_);
  driver->SetLocked(true);
  hBar_->Scroll(4);
  driver->SetVisibleObservation(2);
  EXPECT_EQ(Grid(*chart_), before);
  driver->fills = 2;
  EXPECT_EQ(driver->prepares, 1);
  EXPECT_EQ(driver->fills, 2);
  driver->SetLocked(false);
  EXPECT_EQ(driver->prepares, 2);
  EXPECT_EQ(driver->fills, 3);
}

TEST_F(Drivers, WindowsOutsideTheTableDrawNoRows) {
  // A bar whose range went bad keeps a stale window; one past the table's
  // end reads nothing either.
  auto driver = std::make_shared<TDrvLifaChartVariable>(chart_);
  driver->SetObservationBar(hBar_);
  driver->SetObjectBar(vBar_);
  // The table is given directly and no cell is set, so the bars keep the ranges this test gives
  // them.
  driver->SetDataSet(rows_);
  chart_->SetSize(2, 1, 0, 0);
  hBar_->VisibleObs(24);
  hBar_->SetRange(1, 500);
  // Position 400 lies inside the bar's range of 500 but far past the table's seven records, so the
  // window cut to the table is empty.
  hBar_->Scroll(400);
  EXPECT_NO_THROW(driver->FillChart());
  hBar_->SetRange(0, 0);
  EXPECT_NO_THROW(driver->FillChart());
  EXPECT_THAT(Grid(*chart_), IsEmpty());

  // An empty cell table: no group, no rows.
  yVars_->SetNetTimeVar("CALLS");
  rows_->Close();
  rows_->Open();
  // Closing and opening the table left it without rows; the navigator has to learn of that before
  // the drivers below ask for its cell.
  nav_.DataChanged();
  Connect<TDrvLifaChartVariable>(true);
  EXPECT_EQ(chart_->RowCount(), 0);
  Connect<TDrvLifaChartByTime>();
  EXPECT_EQ(chart_->RowCount(), 0);
  EXPECT_EQ(chart_->ColumnCount(), 0);
}

TEST_F(Drivers, InitialAppearances) {
  TDrvLifaChartVariable variable(chart_);
  variable.InitChart();
  EXPECT_EQ(chart_->chartType(), chLine2D);
  EXPECT_EQ(chart_->TitleText(), "NerimoWeb chart");
  EXPECT_EQ(chart_->RowCount(), 0);
  EXPECT_EQ(chart_->Part(cpTitle).Font, (ChartFont{"Arial", 10, 1}));
  EXPECT_EQ(chart_->Part(cpLegend).Font, (ChartFont{"Arial", 8, 0}));
  EXPECT_EQ(chart_->Part(cpLegend).Colour, 0xE8BBA4u);
  EXPECT_EQ(chart_->Part(cpPlot).Colour, 0xFFFFFFu) << "the series are drawn on white";
  for (const int32_t axis : {axCategory, axValue, axSecondValue}) {
    EXPECT_EQ(chart_->Axis(axis).LabelFont, (ChartFont{"Arial", 8, 0}));
    EXPECT_TRUE(chart_->Axis(axis).LabelFlag);
  }
  // Works on the same chart, so ByNet's InitChart has to replace the chart type, title and size
  // left by the first driver: 0 rows become 5.
  TDrvLifaChartByNet byNet(chart_);
  byNet.InitChart();
  EXPECT_EQ(chart_->chartType(), chLine3D);
  EXPECT_EQ(chart_->TitleText(), "NerinoWeb chart");
  EXPECT_EQ(chart_->RowCount(), 5);
  EXPECT_EQ(chart_->ColumnCount(), 5);
}

TEST(DriverLabels, ValuesDifferingInCaseShareOneRowAndAnEmptyTableGivesNone) {
  auto rows = testing::MakeTable({{"CELL", ftString}, {"WHEN", ftString}},
                                 {{"c1", "10:00"}, {"c1", "10:00"}, {"C1", "11:00"}, {"c2", "10:00"}});
  TVqChartNavComp nav;
  nav.SourceData(rows);
  nav.SetSize(1, 1);
  nav.SetCell(0, 0, "CELL", "WHEN");
  nav.Reset();
  // Makes the protected BuildLabelTables callable, so the label runs can be checked without bars,
  // variables or a drawn chart.
  struct Probe : TDrvLifaChartByTime {
    using TDrvLifaChartByTime::BuildLabelTables;
    using TDrvLifaChartByTime::TDrvLifaChartByTime;
  };
  Probe probe(std::make_shared<ChartSurface>());
  probe.SetNavCell(nav.CurrentCell());
  probe.SetSortFields("CELL;WHEN");
  probe.BuildLabelTables(true, true);
  EXPECT_THAT(testing::RowTexts(probe.KeyTable(), "_RowStart_;_RowEnd_;_KeyField_"),
              ElementsAre("1|3|C1", "4|4|c2"));  // "c1" after "C1" in byte order joins its run
  // After the sort by cell, the times read 11:00, 10:00, 10:00, 10:00. Runs keep that order, so
  // 11:00 comes first, and the 10:00 run goes on from c1's records into c2's.
  EXPECT_THAT(testing::RowTexts(probe.TimeTable(), "_RowStart_;_RowEnd_;_DateTime_"),
              ElementsAre("1|1|11:00", "2|4|10:00"));
  rows->Close();
  rows->Open();
  // The second build must drop the labels of the first, or their runs would point at records the
  // emptied table no longer has.
  probe.BuildLabelTables(true, true);
  EXPECT_EQ(probe.KeyTable().RecordCount(), 0);
  EXPECT_EQ(probe.TimeTable().RecordCount(), 0);
}

}  // namespace
}  // namespace plotpanel
