/*
 * Drives the navigation component over a small in-memory row table and checks what a move does to
 * the grid of cells, the arrow buttons, the events and the aggregated tables. The fixture builds
 * six rows, the X and Y variables and four buttons, hands them to nav_ and calls RebuildGrid last;
 * the tests then click or call Navigate and look at the current cell. Cells are addressed by time
 * level first and entity level second, with [0][0] the finest of both. Handlers append to events_,
 * so the order of a move's events can be compared as text.
 */
#include "plotpanel/tvq_chart_nav_comp.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {
namespace {

using runtime::Variant;
using runtime::testing::At;
using testing::MakeTable;
using testing::RowTexts;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The field order here fixes the order of the values in the expected texts that come from Shown:
// date-time, day, cell, BSC, then the three measures.
constexpr const char* kShown = "WHEN;_DAY_;CELL;BSC;TRAFFIC;CALLS;PEAK";

// Rows as the panel loads them: cells c1 and c2 under BSC b1, c3 under b2,
// at three date-times over two days; the X variables give two entity levels
// (CELL finest) and the date-time column under the built-in time levels.
class Navigation : public ::testing::Test {
protected:
  Navigation() {
    // Each time level has its own stored column, so a coarser level can be grouped by a field. The
    // fields are upper case while the variables below say _Day_ or _Week_, so matching the two
    // must bridge the case.
    rows_ = MakeTable({{"_RowId_", ftAutoInc},
                       {"CELL", ftString, 0, "Cell"},
                       {"BSC", ftString, 0, "Bsc"},
                       {"WHEN", ftDateTime, 0, "Date time"},
                       {"_DAY_", ftDate, 0, "Day"},
                       {"_WEEK_", ftString, 8, "Week"},
                       {"_MONTH_", ftString, 8, "Month"},
                       {"TRAFFIC", ftFloat, 0, "Traffic"},
                       {"CALLS", ftInteger, 0, "Calls"},
                       {"PEAK", ftFloat, 0, "Peak"}});
    // The values keep sum, mean and maximum apart: c1 on the 7th has TRAFFIC 1 and 3 (mean 2, sum
    // 4) and PEAK 1 and 5 (maximum 5). A wrong aggregate function therefore changes an expected
    // text.
    AddRow("c1", "b1", 7, 10, 1.0, 10, 1.0);
    AddRow("c1", "b1", 7, 11, 3.0, 20, 5.0);
    AddRow("c1", "b1", 8, 10, 5.0, 30, 2.0);
    AddRow("c2", "b1", 7, 10, 2.0, 1, 7.0);
    AddRow("c2", "b1", 7, 11, 4.0, 2, 3.0);
    AddRow("c3", "b2", 7, 10, 8.0, 100, 9.0);

    // The two hierarchies count in opposite directions: CELL with order 2 is finer than BSC with
    // order 1, while WHEN with order 1 is the finest time level and _Month_ with order 4 the
    // coarsest.
    xVars_->XVariableAdd("CELL", "Cell", false, 2, 0, 0, ftString);
    xVars_->XVariableAdd("BSC", "Bsc", false, 1, 0, 0, ftString);
    xVars_->XVariableAdd("_Day_", "Day", true, 2, 1, 0, ftDate);
    xVars_->XVariableAdd("_Week_", "Week", true, 3, 1, 8, ftString);
    xVars_->XVariableAdd("_Month_", "Month", true, 4, 1, 8, ftString);
    xVars_->XVariableAdd("WHEN", "Date time", false, 1, 1, 0, ftDateTime);
    // The time function stands before the net function. TRAFFIC is the one measure where they
    // differ, averaged over time and summed over entities, so it shows which function a move
    // applied and in which order.
    yVars_->YVariableAdd("TRAFFIC", "Traffic", false, gaY1, true, "0", gfAvg, gfSum, 0, ftFloat);
    yVars_->YVariableAdd("CALLS", "Calls", false, gaY1, true, "0", gfSum, gfSum, 0, ftInteger);
    yVars_->YVariableAdd("PEAK", "Peak", false, gaY1, true, "0", gfMax, gfMax, 0, ftFloat);

    nav_.SourceData(rows_);
    nav_.XVars(xVars_);
    nav_.YVars(yVars_);
    // The array is indexed by the nav constants, so Enabled and MoveHints list the roles in the
    // same order: up entity, down entity, up time, down time.
    for (auto& button : buttons_) button = std::make_shared<ToolButton>();
    nav_.AttachUpEntityButton(buttons_[navUpEntity]);
    nav_.AttachDownEntityButton(buttons_[navDownEntity]);
    nav_.AttachUpTimeButton(buttons_[navUpTime]);
    nav_.AttachDownTimeButton(buttons_[navDownTime]);
    nav_.OnNavigationStarted([this] { events_.push_back("started"); });
    nav_.OnNavigationEnded([this] { events_.push_back("ended"); });
    nav_.OnCellChanged([this](int32_t tag, const TVqChartNavComp::Cell& cell) {
      // The text gives the move's number, then the time and the net position of the cell reached:
      // "changed 0 [0][1]" is up entity, arriving one entity level higher.
      events_.push_back("changed " + std::to_string(tag) + " [" + std::to_string(cell->TimePos()) + "][" +
                        std::to_string(cell->NetPos()) + "]");
      // Sampled inside the handler because the pointer is back at its default by the time the
      // click returns.
      pointerWhileChanging_ = runtime::ui::CurrentWindowSystem().GetScreen().MousePointer();
    });
    // Must follow the tables, variables and buttons, since the grid is built from them. Building
    // it raises none of the events above, so a test starts with an empty events_.
    nav_.RebuildGrid();
  }

  void AddRow(const char* cell, const char* bsc, int day, int hour, double traffic, int32_t calls, double peak) {
    const runtime::Date when = At(2004, 3, day, hour);
    // The week follows the day: 7 March 2004 is a Sunday and closes week 10, the 8th opens week
    // 11. Other days get week 11 too, which holds for the 8th to the 14th, so a new row outside
    // that range needs another rule.
    testing::AddRows(*rows_, {{Variant(), cell, bsc, when, At(2004, 3, day), day == 7 ? "2004-W10" : "2004-W11",
                               "2004-M03", traffic, calls, peak}});
  }

  std::vector<bool> Enabled() const {
    std::vector<bool> enabled;
    for (const auto& button : buttons_) enabled.push_back(button->Enabled());
    return enabled;
  }

  std::vector<std::string> Shown(const TVqChartNavComp::Cell& cell) {
    const auto data = cell->CalculatedData();
    // A missing table gets a text of its own, so it cannot be mistaken for a table without rows.
    return data ? RowTexts(*data, kShown) : std::vector<std::string>{"no table"};
  }

  // Declared first, so the default regional settings are in force before the other members exist
  // and until they are gone. The expected date texts such as "03/07/2004" depend on them.
  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
  std::shared_ptr<TRxMemoryDataVQ> rows_;
  std::shared_ptr<TVqXVarObj> xVars_ = std::make_shared<TVqXVarObj>();
  std::shared_ptr<TVqYVarObj> yVars_ = std::make_shared<TVqYVarObj>();
  std::array<std::shared_ptr<ToolButton>, 4> buttons_;
  TVqChartNavComp nav_;
  std::vector<std::string> events_;
  int32_t pointerWhileChanging_ = -1;
};

TEST_F(Navigation, BuildsTheGridFromTheLevelsAndStartsAtTheRows) {
  EXPECT_EQ(nav_.TimeLevels(), 4);
  EXPECT_EQ(nav_.EntityLevels(), 2);
  EXPECT_TRUE(nav_.Active());
  const auto origin = nav_.CurrentCell();
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->NetVar(), "CELL");
  EXPECT_EQ(origin->TimeVar(), "WHEN");
  EXPECT_EQ(origin->NetVarLabel(), "Cell");
  EXPECT_EQ(origin->TimeVarLabel(), "Date time");
  // Three steps up in time and one in entity is the far corner of the grid: four time levels by
  // two entity levels give positions 0 to 3 and 0 to 1.
  EXPECT_EQ(nav_.CellAt(3, 1)->TimeVar(), "_Month_");
  EXPECT_EQ(nav_.CellAt(3, 1)->NetVar(), "BSC");
  EXPECT_EQ(origin->CalculatedData(), rows_);  // the row table itself
  // At the finest cell there is nothing below, so both down buttons are off and their hints read
  // "At bottom".
  EXPECT_THAT(Enabled(), ElementsAre(true, false, true, false));
  EXPECT_THAT(nav_.MoveHints(), ElementsAre("Navigate on net to dimension Net = Bsc, Time = Date time", "At bottom",
                                            "Navigate on time to dimension Net = Cell, Time = Day", "At bottom"));
  EXPECT_THAT(nav_.HiddenFieldNames(), IsEmpty());
}

TEST_F(Navigation, OneLevelOfEachDisablesEveryButton) {
  auto xVars = std::make_shared<TVqXVarObj>();
  xVars->XVariableAdd("CELL", "Cell", false, 1, 0, 0, ftString);
  xVars->XVariableAdd("WHEN", "Date time", false, 1, 1, 0, ftDateTime);
  nav_.XVars(xVars);
  // Replacing the variables alone does not reshape the grid; the rebuild turns the 4 by 2 grid
  // into 1 by 1.
  nav_.RebuildGrid();
  EXPECT_TRUE(nav_.Active());
  EXPECT_THAT(Enabled(), ElementsAre(false, false, false, false));
  EXPECT_THAT(nav_.MoveHints(), ElementsAre("At top", "At bottom", "At top", "At bottom"));
  for (const auto& button : buttons_) button->Click();
  EXPECT_THAT(events_, IsEmpty());  // disabled buttons take no clicks
}

TEST_F(Navigation, UpEntityAggregatesTheRowsByTimeAndTheCoarserEntityWithTheNetFunctions) {
  buttons_[navUpEntity]->Click();
  // At 10:00 on the 7th, b1 takes c1 and c2: TRAFFIC 1 + 2 = 3, CALLS 10 + 1 = 11, PEAK the larger
  // of 1 and 7. The other b1 groups are formed the same way.
  EXPECT_THAT(events_, ElementsAre("started", "changed 0 [0][1]", "ended"));
  EXPECT_EQ(pointerWhileChanging_, runtime::ui::vbHourglass);
  EXPECT_EQ(runtime::ui::CurrentWindowSystem().GetScreen().MousePointer(), runtime::ui::vbDefault);
  EXPECT_EQ(nav_.EntityIndex(), 1);
  EXPECT_THAT(Enabled(), ElementsAre(false, true, true, false));
  // TRAFFIC and CALLS summed, PEAK at its maximum; CELL and _DAY_ are those of
  // each group's first row.
  EXPECT_THAT(Shown(nav_.CurrentCell()), ElementsAre("03/07/2004 10:00:00|03/07/2004|c1|b1|3|11|7",
                                                     "03/07/2004 10:00:00|03/07/2004|c3|b2|8|100|9",
                                                     "03/07/2004 11:00:00|03/07/2004|c1|b1|7|22|5",
                                                     "03/08/2004 10:00:00|03/08/2004|c1|b1|5|30|2"));
  // Hidden are the fields of the levels finer than the current cell. Their values come from a
  // group's first row and would mislead if shown.
  EXPECT_THAT(nav_.HiddenFieldNames(), ElementsAre("CELL"));
  EXPECT_THAT(nav_.MoveHints(), ElementsAre("At top", "Navigate on net to dimension Net = Cell, Time = Date time",
                                            "Navigate on time to dimension Net = Bsc, Time = Day", "At bottom"));
}

TEST_F(Navigation, UpTimeAndBackDownShowsTheFinestTableAgainWithoutComputing) {
  buttons_[navUpTime]->Click();
  const auto day = nav_.CurrentCell();
  // TRAFFIC averaged over the day, CALLS summed, PEAK at its maximum.
  EXPECT_THAT(Shown(day), ElementsAre("03/07/2004 10:00:00|03/07/2004|c1|b1|2|30|5",
                                      "03/07/2004 10:00:00|03/07/2004|c2|b1|3|3|7",
                                      "03/07/2004 10:00:00|03/07/2004|c3|b2|8|100|9",
                                      "03/08/2004 10:00:00|03/08/2004|c1|b1|5|30|2"));
  // Holding the table pointer lets the test tell a kept result from an equal one that was computed
  // afresh.
  const auto dayTable = day->CalculatedData();
  buttons_[navDownTime]->Click();
  EXPECT_EQ(nav_.CurrentCell()->CalculatedData(), rows_);
  buttons_[navUpTime]->Click();
  EXPECT_EQ(nav_.CurrentCell(), day);
  EXPECT_EQ(day->CalculatedData(), dayTable);  // kept, not computed again
  EXPECT_THAT(events_, ElementsAre("started", "changed 2 [1][0]", "ended", "started", "changed 3 [0][0]", "ended",
                                   "started", "changed 2 [1][0]", "ended"));
}

TEST_F(Navigation, AboveBothFinestLevelsFoldsTimeThenEntities) {
  buttons_[navUpTime]->Click();
  buttons_[navUpEntity]->Click();
  // The same cell is reached whatever the order of the two moves; it is identified by its
  // position, not by the path.
  ASSERT_EQ(nav_.CurrentCell(), nav_.CellAt(1, 1));
  // Each cell's daily mean TRAFFIC, then summed over the BSC's cells: b1 on
  // the 7th is 2 + 3.
  EXPECT_THAT(Shown(nav_.CurrentCell()), ElementsAre("03/07/2004 10:00:00|03/07/2004|c1|b1|5|33|7",
                                                     "03/07/2004 10:00:00|03/07/2004|c3|b2|8|100|9",
                                                     "03/08/2004 10:00:00|03/08/2004|c1|b1|5|30|2"));
  EXPECT_THAT(nav_.HiddenFieldNames(), ElementsAre("CELL", "WHEN"));
  // Two more steps pass the week and stop at the month. c1 averages its three rows, (1 + 3 + 5) /
  // 3 = 3, and c2 averages 2 and 4 to 3, so b1 shows 6. Averaging the daily means 2 and 5 instead
  // would give 3.5 for c1 and 6.5 in all, so the time fold has to start from the rows.
  buttons_[navUpTime]->Click();
  buttons_[navUpTime]->Click();
  EXPECT_THAT(nav_.HiddenFieldNames(), ElementsAre("CELL", "_Week_", "_Day_", "WHEN"));
  EXPECT_THAT(Shown(nav_.CurrentCell()), ElementsAre("03/07/2004 10:00:00|03/07/2004|c1|b1|6|63|7",
                                                     "03/07/2004 10:00:00|03/07/2004|c3|b2|8|100|9"));
}

TEST_F(Navigation, RowsAddedAfterAMoveReachTheCoarserCell) {
  buttons_[navUpEntity]->Click();
  ASSERT_EQ(Shown(nav_.CurrentCell()).size(), 4u);
  AddRow("c3", "b2", 7, 11, 6.0, 50, 4.0);
  // The coarser cell keeps its computed table, so navigation must be told that the rows changed.
  // The new c3 row at 11:00 then appears as a fifth group of its own.
  nav_.DataChanged();
  EXPECT_THAT(Shown(nav_.CurrentCell()), ElementsAre("03/07/2004 10:00:00|03/07/2004|c1|b1|3|11|7",
                                                     "03/07/2004 10:00:00|03/07/2004|c3|b2|8|100|9",
                                                     "03/07/2004 11:00:00|03/07/2004|c1|b1|7|22|5",
                                                     "03/07/2004 11:00:00|03/07/2004|c3|b2|6|50|4",
                                                     "03/08/2004 10:00:00|03/08/2004|c1|b1|5|30|2"));
  EXPECT_EQ(nav_.CellAt(0, 0)->CalculatedData(), rows_);
}

TEST_F(Navigation, EndsEveryMoveEvenWhenNothingMovesOrTheCellFailsToShow) {
  // A move without a target still reports its start and its end but no change, so a listener that
  // pairs the two events stays balanced.
  nav_.Navigate(navDownEntity);  // outside the grid
  nav_.Navigate(17);             // no such move
  EXPECT_THAT(events_, ElementsAre("started", "ended", "started", "ended"));

  events_.clear();
  // This handler takes the place of the recording one. The exception reaches the caller of Click,
  // yet the end event is raised and the hourglass is taken back first.
  nav_.OnCellChanged([](int32_t, const TVqChartNavComp::Cell&) { throw std::runtime_error("cannot show"); });
  EXPECT_THROW(buttons_[navUpEntity]->Click(), std::runtime_error);
  EXPECT_THAT(events_, ElementsAre("started", "ended"));
  EXPECT_EQ(runtime::ui::CurrentWindowSystem().GetScreen().MousePointer(), runtime::ui::vbDefault);

  events_.clear();
  nav_.ClearGrid();  // an empty grid cannot be navigated
  EXPECT_FALSE(nav_.Active());
  EXPECT_FALSE(nav_.CurrentCell());
  EXPECT_THAT(Enabled(), ElementsAre(false, false, false, false));
  EXPECT_THAT(nav_.MoveHints(), ElementsAre("At top", "At bottom", "At top", "At bottom"));
  // The throwing handler is still attached, so the absence of an exception also shows that no cell
  // change was announced.
  nav_.Navigate(navUpEntity);
  EXPECT_THAT(events_, ElementsAre("started", "ended"));
}

TEST_F(Navigation, AButtonReplacedInItsRoleNoLongerMoves) {
  const auto replaced = buttons_[navUpEntity];
  buttons_[navUpEntity] = std::make_shared<ToolButton>();
  // Attaching to an occupied role detaches the earlier button. The new one is enabled to suit the
  // current cell at once, as a disabled button would ignore the click below.
  nav_.AttachUpEntityButton(buttons_[navUpEntity]);
  replaced->Click();
  EXPECT_THAT(events_, IsEmpty());
  buttons_[navUpEntity]->Click();
  EXPECT_THAT(events_, ElementsAre("started", "changed 0 [0][1]", "ended"));
  EXPECT_EQ(buttons_[navUpEntity]->Tag(), navUpEntity);
}

TEST_F(Navigation, StaysInactiveWithoutRowsOrLevels) {
  TVqChartNavComp bare;
  bare.SetSize(2, 2);
  // Asking for activation is not enough: it needs a source table and at least one level in both
  // directions. Here the table is missing, below the time levels are.
  bare.Active(true);  // no source table
  EXPECT_FALSE(bare.Active());
  bare.SourceData(rows_);
  bare.SetSize(0, 2);
  bare.Active(true);
  EXPECT_FALSE(bare.Active());
  bare.SetSize(1, 1);
  bare.SetCell(0, 0, "CELL", "WHEN");
  bare.Active(true);
  EXPECT_TRUE(bare.Active());
  EXPECT_EQ(bare.CurrentCell(), bare.CellAt(0, 0));
  // Time position 1 lies outside a 1 by 1 grid, and setting a cell there is an error rather than a
  // way to grow the grid.
  EXPECT_THROW(bare.SetCell(1, 0, "CELL", "WHEN"), runtime::ComError);
}

TEST_F(Navigation, GroupsTheCellTableByTheCoarserEntities) {
  const auto groups = nav_.CellAt(0, 0)->GroupNames();
  ASSERT_TRUE(groups);
  // Start and end are row positions counted from 1. b1 owns the three c1 and two c2 rows, 1 to 5,
  // and b2 the single row 6.
  EXPECT_THAT(RowTexts(*groups, "_Rows_;_RowStart_;_RowEnd_;BSC"), ElementsAre("5|1|5|b1", "1|6|6|b2"));
  // The ranges hold because the cell's table itself was sorted with the coarser entity first.
  // Sorting it differently afterwards would make the kept ranges point at the wrong rows.
  EXPECT_EQ(rows_->SortFields(), "BSC;CELL;WHEN");
  EXPECT_EQ(nav_.CellAt(0, 0)->GroupNames(), groups);  // kept
  // At the coarsest entity level the whole table is one group.
  const auto top = nav_.CellAt(0, 1)->GroupNames();
  // This cell was not navigated to, yet its group covers the four aggregated rows, so asking for
  // the groups also brings about the cell's table.
  ASSERT_TRUE(top);
  EXPECT_THAT(RowTexts(*top, "_Rows_;_RowStart_;_RowEnd_"), ElementsAre("4|1|4"));
}

TEST_F(Navigation, TellsWhenTheGroupTableCannotBeBuilt) {
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  nav_.SetSize(1, 2);
  nav_.SetCell(0, 0, "CELL", "WHEN");
  // No column has this name. It is the coarser entity of cell [0][0], so grouping that cell fails
  // although its own two fields exist.
  nav_.SetCell(0, 1, "NOSUCH", "WHEN");
  EXPECT_FALSE(nav_.CellAt(0, 0)->GroupNames());
  EXPECT_FALSE(nav_.CellAt(0, 0)->GroupNames());  // nothing kept: tried again
  const auto dialogs = presenter->Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].Text, "Failed to create groupnames on dimension Time=WHEN Netvar=CELL");
  EXPECT_EQ(dialogs[0].Icon, runtime::ui::vbInformation);
  ASSERT_EQ(dialogs[0].Buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].Buttons[0].Caption, "OK");
}

TEST_F(Navigation, ACellWhoseAggregationFailsHasNoTable) {
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  nav_.SetSize(1, 2);
  nav_.SetCell(0, 0, "CELL", "WHEN");
  nav_.SetCell(0, 1, "NOSUCH", "WHEN");
  // The fixture had already activated the old grid, so navigation is reset and activated again on
  // the hand-made one before the click.
  nav_.Reset();
  nav_.Active(true);
  buttons_[navUpEntity]->Click();
  EXPECT_EQ(Shown(nav_.CurrentCell()), std::vector<std::string>{"no table"});
  // Calculated means tried, not succeeded. The failure is remembered, which is why reading the
  // data and the groups afterwards adds no second dialog.
  EXPECT_TRUE(nav_.CurrentCell()->Calculated());
  EXPECT_FALSE(nav_.CurrentCell()->GroupNames());
  EXPECT_EQ(presenter->Dialogs().size(), 1u);
}

}  // namespace
}  // namespace plotpanel
