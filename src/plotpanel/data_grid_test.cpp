/*
 * Drives the grid model over small memory tables and compares what it shows, through RowTexts,
 * Rows and a few getters, with written-out results. The fixture binds a four-row table and one
 * column per field before each test. The table and the column list are set separately, so a test
 * that needs other fields binds a new table and then rebuilds the columns. Group states are
 * checked by counting rows, since a collapsed group takes its inner rows out of the list.
 */
#include "plotpanel/data_grid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "runtime/date.hpp"
#include "runtime/testing/scoped_regional.hpp"

namespace plotpanel {
namespace {

using ::testing::ElementsAre;

// Two regions of cells, unsorted.
class GridModel : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so sorting, filters and groups set in one do
  // not reach the next.
  GridModel() {
    // The cells stand as c2, c3, c1, c4, so a missing sort is visible, and both south rows have 7
    // calls, which gives a tie.
    grid_.DataSet(testing::MakeTable({{"Region", ftString, 10}, {"Cell", ftString, 10}, {"Calls", ftInteger}},
                                     {{"north", "c2", 5}, {"south", "c3", 7}, {"north", "c1", 2}, {"south", "c4", 7}}));
    for (const char* field : {"Region", "Cell", "Calls"}) {
      GridColumn column;
      column.FieldName = field;
      column.Caption = field;
      grid_.AddColumn(column);
    }
  }
  DataGrid grid_;
};

TEST_F(GridModel, HeadingClicksSortByOneColumnOrAddOneWithShift) {
  grid_.SortByHeading("Calls", false);
  EXPECT_EQ(grid_.SortFields(), "Calls");
  grid_.SortByHeading("Cell", true);
  grid_.SortByHeading("cell", true);  // already sorted on: stays once
  EXPECT_EQ(grid_.SortFields(), "Calls;Cell");
  // Calls orders the rows 2, 5, 7, 7, and Cell decides between the two sevens.
  EXPECT_THAT(grid_.RowTexts(), ElementsAre("north|c1|2", "north|c2|5", "south|c3|7", "south|c4|7"));
  grid_.SortByHeading("Region", false);
  EXPECT_EQ(grid_.SortFields(), "Region");
}

TEST_F(GridModel, AColumnWithAFormatShowsItsValuesSoAndNullsEmpty) {
  grid_.DataSet(testing::MakeTable({{"Cell", ftString, 10}, {"Traffic", ftFloat}},
                                   {{"c1", 1.5}, {"c2", runtime::Variant()}, {"c3", 1234.567}}));
  // Binding another table leaves the fixture's three columns in place, so they have to go first.
  grid_.ClearColumns();
  for (const char* field : {"Cell", "Traffic"}) {
    GridColumn column;
    column.FieldName = field;
    column.DisplayFormat = std::string(field) == "Traffic" ? "0.00" : "";
    grid_.AddColumn(column);
  }
  // The null shows as an empty cell, not as 0.00, and 1234.567 is rounded to two decimals.
  EXPECT_THAT(grid_.RowTexts(), ElementsAre("c1|1.50", "c2|", "c3|1234.57"));
}

TEST_F(GridModel, DatesShowInTheUsersRegionalFormAndADateTimeAlwaysWithItsTime) {
  runtime::RegionalSettings dotted;
  dotted.ShortDateFormat = "dd.MM.yyyy";
  dotted.DateSeparator = ".";
  struct Case {
    const char* name;
    runtime::RegionalSettings regional;
    const char* texts;
  };
  const Case cases[] = {
      {"defaults", runtime::RegionalSettings{}, "03/07/2004 00:00:00|03/07/2004|03/07/2004 10:30:00|"},
      {"dotted", dotted, "07.03.2004 00:00:00|07.03.2004|07.03.2004 10:30:00|"},
  };
  const auto midnight = runtime::DateSerial(2004, 3, 7);
  // A serial counts days with the time as a fraction, so 10:30 adds 10.5 / 24 = 0.4375 to
  // midnight's serial.
  const auto later = runtime::Date(midnight.Serial() + runtime::TimeSerial(10, 30, 0).Serial());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be in force before RowTexts is called, because the expected texts follow these
    // settings.
    const runtime::testing::ScopedRegional regional{c.regional};
    grid_.DataSet(testing::MakeTable({{"When", ftDateTime}, {"Day", ftDate}},
                                     {{runtime::Variant(midnight), runtime::Variant(midnight)},
                                      {runtime::Variant(later), runtime::Variant()}}));
    grid_.ClearColumns();
    for (const char* field : {"When", "Day"}) {
      GridColumn column;
      column.FieldName = field;
      column.DateTimeDisplay = std::string(field) == "When";
      grid_.AddColumn(column);
    }
    const std::vector<std::string> rows = grid_.RowTexts();
    ASSERT_EQ(rows.size(), 2u);
    // The second row's Day is null, so its text ends with the bare "|" that closes each expected
    // string.
    EXPECT_EQ(rows[0] + "|" + rows[1], c.texts);
  }
}

TEST_F(GridModel, NumberColumnsAreTheNumericOnes) {
  const std::vector<std::pair<TxFieldType, bool>> types = {
      {ftString, false}, {ftSmallint, true},  {ftInteger, true}, {ftWord, true},     {ftFloat, true},
      {ftCurrency, true}, {ftLargeint, true}, {ftBoolean, false}, {ftDate, false},   {ftDateTime, false},
  };
  std::vector<FieldDef> fields;
  for (size_t k = 0; k < types.size(); ++k) fields.push_back({"F" + std::to_string(k), types[k].first});
  // The table is made from fields alone, so the answer has to come from the field's type and not
  // from a value.
  grid_.DataSet(testing::MakeTable(fields));
  for (size_t k = 0; k < types.size(); ++k) {
    GridColumn column;
    column.FieldName = "f" + std::to_string(k);  // names ignore letter case
    EXPECT_EQ(grid_.Numeric(column), types[k].second) << "type " << types[k].first;
  }
  GridColumn missing;
  missing.FieldName = "NoSuchField";
  EXPECT_FALSE(grid_.Numeric(missing));
}

TEST_F(GridModel, AnEmptyFilterValueTakesTheConditionAway) {
  grid_.Filter(true);
  grid_.FilterValue("Region", "south");
  EXPECT_EQ(grid_.FilterValueOf("REGION"), "south");
  EXPECT_EQ(grid_.RowTexts().size(), 2u);
  // The other letter case must hit the same condition; the filter itself stays on, and all four
  // rows return.
  grid_.FilterValue("region", "");
  EXPECT_EQ(grid_.FilterValueOf("Region"), "");
  EXPECT_EQ(grid_.RowTexts().size(), 4u);
}

TEST_F(GridModel, OneGroupRowCollapsesAndExpandsAndTheOthersKeepTheirState) {
  grid_.GroupBy("Region", 0);
  grid_.GroupBy("Cell", 1);
  grid_.ExpandGroup({"north"}, false);
  std::vector<GridRow> rows = grid_.Rows();
  ASSERT_EQ(rows.size(), 6u);  // north; south, c3, its row, c4, its row
  EXPECT_TRUE(rows[0].Group);
  EXPECT_FALSE(rows[0].Expanded);
  EXPECT_THAT(rows[0].Cells, ElementsAre("Region: north"));
  // Row 2 is the Cell group c3 inside south, one level below Region; its Path names both levels.
  EXPECT_EQ(rows[2].Level, 1);
  EXPECT_THAT(rows[2].Path, ElementsAre("south", "c3"));
  // Data rows keep their place among all shown rows, hidden ones counted.
  EXPECT_EQ(rows[3].Shown, 2);
  EXPECT_THAT(rows[3].Cells, ElementsAre("south", "c3", "7"));

  grid_.ExpandGroup({"south", "c4"}, false);
  // Closing c4 hides its one data row: 6 - 1 = 5.
  EXPECT_EQ(grid_.Rows().size(), 5u);
  grid_.ExpandGroup({"north"}, true);
  // North opens to 5 rows (itself, two cells and their rows), while south has 4, as c4 is still
  // closed.
  EXPECT_EQ(grid_.Rows().size(), 9u);

  // Collapse all, then one group opened: only its own next level shows.
  grid_.FullCollapse();
  EXPECT_THAT(grid_.RowTexts(), ElementsAre("Region: north", "Region: south"));
  grid_.ExpandGroup({"south"}, true);
  // FullCollapse made closed the general state, so c3 and c4 appear closed inside the opened
  // south.
  EXPECT_THAT(grid_.RowTexts(), ElementsAre("Region: north", "Region: south", "Cell: c3", "Cell: c4"));
  grid_.FullExpand();
  // Two regions, four cells and four data rows.
  EXPECT_EQ(grid_.Rows().size(), 10u);
}

TEST_F(GridModel, RegroupingForgetsSingleGroupStates) {
  grid_.GroupBy("Region", 0);
  grid_.ExpandGroup({"north"}, false);
  grid_.Ungroup("Region");
  grid_.GroupBy("Region", 0);
  // Two group rows and four data rows; had north stayed closed, there would be 4.
  EXPECT_EQ(grid_.Rows().size(), 6u);
}

}  // namespace
}  // namespace plotpanel
