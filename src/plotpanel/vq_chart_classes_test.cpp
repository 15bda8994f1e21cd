/*
 * Checks the aggregation and the group table on small tables built in memory, together with the
 * sorting and field lookup they rest on. Two parameterized suites run tables of cases, each giving
 * source rows, field lists and the expected rows as text, with "|" between fields and "-" for an
 * empty value. Single tests cover what a row of text cannot show: stored values behind equal
 * texts, failures, the events that bound views hear, and the replacing of an old table. Cases that
 * show dates or numbers set the regional settings for their own duration.
 */
#include "plotpanel/vq_chart_classes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"

namespace plotpanel {
namespace {

using runtime::Variant;
using runtime::testing::At;
using runtime::testing::ErrorOf;
using testing::MakeTable;
using testing::Row;
using testing::RowTexts;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ------------------------------------------------------------------ sorting

TEST(TRxMemoryDataVQ, FindsFieldsInAnyCase) {
  auto table = MakeTable({{"CellName", ftString}});
  EXPECT_TRUE(table->FieldExists("CELLNAME"));
  EXPECT_TRUE(table->FieldExists("cellname"));
  // The whole name must match; a leading part of it is not enough.
  EXPECT_FALSE(table->FieldExists("Cell"));
}

// Sorting is observed from outside, by counting the DataSetChanged events: a repeated list must
// cause none, while a failed list or an added row must make the next sort run again.
TEST(TRxMemoryDataVQ, SortsOnceForTheSameListAndAgainAfterAFailureOrANewRow) {
  auto table = MakeTable({{"N", ftInteger}}, {{3}, {1}, {2}});
  int sorts = 0;
  table->Subscribe([&](DataEvent event) { sorts += event == DataEvent::DataSetChanged ? 1 : 0; });

  table->SortOnFields("N");
  EXPECT_EQ(sorts, 1);
  EXPECT_EQ(table->SortFields(), "N");
  table->SortOnFields("N");
  EXPECT_EQ(sorts, 1);

  table->SortOnFields("N;missing");  // fails quietly and forgets the list
  EXPECT_EQ(table->SortFields(), "");
  EXPECT_EQ(sorts, 1);
  // The same list as the first time, yet it sorts again, because the failed call left no
  // remembered list.
  table->SortOnFields("N");
  EXPECT_EQ(sorts, 2);

  testing::AddRows(*table, {{0}});  // lies at the end until sorted again
  // Reset after the row is added, so that only events from SortTable are counted.
  sorts = 0;
  SortTable(*table, "N");
  EXPECT_EQ(sorts, 1);
  EXPECT_THAT(RowTexts(*table, "N"), ElementsAre("0", "1", "2", "3"));
}

// ------------------------------------------------------------------ AggregateTable

// ENTITY and DAY are the keys; the measures of each kind beside a field that
// is neither (NOTE) and one with no function ("N/A" folds nothing).
std::vector<FieldDef> AggregateFields() {
  // The order matters to the cases below: each row gives its values in this order, beginning with
  // an empty one for "_RowId_", and may stop early when the later fields play no part.
  return {{"_RowId_", ftAutoInc}, {"ENTITY", ftString}, {"DAY", ftDate},  {"NOTE", ftString},
          {"F", ftFloat},         {"I", ftInteger},     {"C", ftCurrency}, {"L", ftLargeint}};
}

struct AggregateCase {
  const char* name;
  std::vector<Row> rows;
  const char* keys;
  const char* measures;
  const char* functions;
  const char* shown;  // fields read back
  std::vector<std::string> expected;
};

// The suite adds nothing of its own to the parameter; a new case only needs an entry in the list
// below.
class AggregateTableCases : public ::testing::TestWithParam<AggregateCase> {};

TEST_P(AggregateTableCases, GiveOneRowPerKey) {
  // The expected texts contain dates and decimals, so the settings are fixed here and do not
  // depend on the machine.
  const runtime::testing::ScopedRegional regional{runtime::RegionalSettings{}};
  const AggregateCase& c = GetParam();
  auto source = MakeTable(AggregateFields(), c.rows);
  const auto result = AggregateTable(*source, c.keys, c.measures, c.functions);
  // Stops the case at once on a failed aggregation, as the checks below dereference the result.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->Active());
  // The result has the source's fields, including those that are neither key nor measure.
  EXPECT_EQ(result->FieldCount(), source->FieldCount());
  EXPECT_EQ(RowTexts(*result, c.shown), c.expected);
}

const Variant _;  // an empty value
const Variant d1 = At(2004, 3, 7);
const Variant d2 = At(2004, 3, 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, AggregateTableCases,
    ::testing::Values(
        AggregateCase{"EmptySource", {}, "ENTITY", "F", "Sum", "ENTITY;F", {}},
        AggregateCase{"SumsByKeyInKeyOrder",
                      {{_, "b", d1, "x", 1.0, 1}, {_, "a", d1, "y", 2.0, 2}, {_, "b", d1, "z", 3.0, 3}},
                      "ENTITY", "F;I", "Sum;Sum", "ENTITY;NOTE;F;I",
                      {"a|y|2|2", "b|x|4|4"}},  // NOTE: the first row of the group
        AggregateCase{"TwoKeys",
                      {{_, "a", d2, _, 1.0}, {_, "a", d1, _, 2.0}, {_, "a", d2, _, 4.0}, {_, "b", d1, _, 8.0}},
                      "DAY;ENTITY", "F", "Sum", "DAY;ENTITY;F",
                      {"03/07/2004|a|2", "03/07/2004|b|8", "03/08/2004|a|5"}},
        // Without keys every row is one group.
        AggregateCase{"NoKeys", {{_, "a", d1, _, 1.0}, {_, "b", d1, _, 2.0}}, "", "F", "Sum", "ENTITY;F", {"a|3"}},
        AggregateCase{"SeparatorsOnly", {{_, "a", d1, _, 1.0}, {_, "b", d1, _, 2.0}}, " ; ;", "F", "", "F", {"3"}},
        // The mean, rounded as the sums are.
        AggregateCase{"Average",
                      {{_, "a", d1, _, 1.0, 1}, {_, "a", d1, _, 2.0, 2}, {_, "a", d1, _, 4.0, 2}},
                      "ENTITY", "F;I", "Avg;Avg", "F;I", {"2.33|2"}},
        AggregateCase{"AverageSkipsEmptyValues",
                      {{_, "a", d1, _, 1.0}, {_, "a", d1, _, _}, {_, "a", d1, _, 2.0}},
                      "ENTITY", "F", "Avg", "F", {"1.5"}},
        AggregateCase{"AllEmptyStaysEmpty",
                      {{_, "a", d1, _, _, _}, {_, "a", d1, _, _, _}, {_, "b", d1, _, 1.0, _}},
                      "ENTITY", "F;I;C", "Sum;Avg;Max", "ENTITY;F;I;C", {"a|-|-|-", "b|1|-|-"}},
        AggregateCase{"FloatAndCurrencyToTwoDecimals",
                      {{_, "a", d1, _, 1.004, _, 1.0051}, {_, "a", d1, _, 1.003, _, 2.0}},
                      "ENTITY", "F;C", "Sum;Sum", "F;C", {"2.01|3.01"}},
        AggregateCase{"WholeNumberFieldsGetWholeNumbers",
                      {{_, "a", d1, _, _, 1, _, 5}, {_, "a", d1, _, _, 2, _, 6}},
                      "ENTITY", "I;L", "Avg;Avg", "I;L", {"2|6"}},  // 1.5 and 5.5, half to even
        AggregateCase{"MinAndMaxOfNegativeAndLargeValues",
                      {{_, "a", d1, _, -5.0, -7}, {_, "a", d1, _, -3.0, -9}, {_, "b", d1, _, 2e10, 1}},
                      "ENTITY", "F;I", "Max;Min", "ENTITY;F;I", {"a|-3|-9", "b|20000000000|1"}},
        AggregateCase{"EmptyFunctionIsSumAndUnknownFoldsNothing",
                      {{_, "a", d1, _, 1.0, 5}, {_, "a", d1, _, 2.0, 6}},
                      "ENTITY", "F;I", ";N/A", "F;I", {"3|5"}},
        AggregateCase{"MissingFunctionsAreSums",
                      {{_, "a", d1, _, 1.0, 5}, {_, "a", d1, _, 2.0, 6}}, "ENTITY", "F;;I", "Max", "F;I", {"2|11"}},
        AggregateCase{"KeysDifferingInCaseAreTwoGroups",
                      {{_, "cell", d1, _, 1.0}, {_, "CELL", d1, _, 2.0}, {_, "cell", d1, _, 4.0}},
                      "ENTITY", "F", "Sum", "ENTITY;F", {"CELL|2", "cell|5"}},
        // The text "NULL" is a key like any other.
        AggregateCase{"KeyTextNull",
                      {{_, "NULL", d1, _, 1.0}, {_, "NULL", d1, _, 2.0}, {_, "ZZ", d1, _, 4.0}},
                      "ENTITY", "F", "Sum", "ENTITY;F", {"NULL|3", "ZZ|4"}},
        AggregateCase{"EmptyKeysFormAGroup",
                      {{_, _, d1, _, 1.0}, {_, "a", d1, _, 2.0}, {_, _, d1, _, 4.0}},
                      "ENTITY", "F", "Sum", "ENTITY;F", {"-|5", "a|2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored key is checked as well as its text, since the result must hold the value converted
// back from the text and not just the one copied from the first row.
TEST(AggregateTable, KeysTakeTheirTextValue) {
  const runtime::testing::ScopedRegional regional{runtime::RegionalSettings{}};
  // The two times differ by 1e-8 in their serial, too little to show in seconds, so the values are
  // unequal but their texts are the same.
  auto source = MakeTable({{"WHEN", ftDateTime}, {"F", ftFloat}},
                          {{At(2004, 3, 7, 10), 1.0}, {Variant(runtime::Date(At(2004, 3, 7, 10).Serial() + 1e-8)), 2.0}});
  const auto result = AggregateTable(*source, "WHEN", "F", "Sum");
  ASSERT_TRUE(result);
  // Values a hair apart show the same text: one group, holding the value the
  // text stands for.
  EXPECT_THAT(RowTexts(*result, "WHEN;F"), ElementsAre("03/07/2004 10:00:00|3"));
  // The arguments are the field and then the row, both 0-based.
  EXPECT_EQ(result->ValueAt(0, 0), Variant(At(2004, 3, 7, 10)));
}

// With "yyyyMMdd" the key text is digits alone, which the date parser does not take. KeyWriter
// then leaves the field as copied from the row, so the key is still a proper date instead of
// failing the whole call.
TEST(AggregateTable, KeysWhoseTextDoesNotReadBackKeepTheirValue) {
  runtime::RegionalSettings digitsOnly;
  digitsOnly.ShortDateFormat = "yyyyMMdd";
  const runtime::testing::ScopedRegional regional{digitsOnly};
  // The later day comes first, so the expected order also shows that the rows were sorted.
  auto source = MakeTable({{"DAY", ftDate}, {"F", ftFloat}}, {{At(2004, 3, 8), 1.0}, {At(2004, 3, 7), 2.0}});
  const auto result = AggregateTable(*source, "DAY", "F", "Sum");
  ASSERT_TRUE(result);
  EXPECT_THAT(RowTexts(*result, "DAY;F"), ElementsAre("20040307|2", "20040308|1"));
  EXPECT_EQ(result->ValueAt(0, 0), Variant(At(2004, 3, 7)));
}

TEST(AggregateTable, NumberKeysTakeTheirPlainTextWhateverTheRegionalSymbols) {
  runtime::RegionalSettings commaDecimals;
  commaDecimals.DecimalSymbol = ",";
  commaDecimals.DigitGroupingSymbol = ".";
  const runtime::testing::ScopedRegional regional{commaDecimals};
  // In binary floating point 0.1 + 0.2 is slightly more than 0.3, but both have the text "0.3".
  // They form one group with the sum 1 + 2 = 3, and the key must come out as exactly 0.3 even if
  // the other value was the one copied.
  auto source = MakeTable({{"K", ftFloat}, {"F", ftFloat}}, {{0.1 + 0.2, 1.0}, {0.3, 2.0}, {1234.5, 4.0}});
  const auto result = AggregateTable(*source, "K", "F", "Sum");
  ASSERT_TRUE(result);
  EXPECT_THAT(RowTexts(*result, "K;F"), ElementsAre("0.3|3", "1234.5|4"));
  EXPECT_EQ(result->ValueAt(0, 0), Variant(0.3));
  EXPECT_EQ(result->ValueAt(0, 1), Variant(1234.5));
}

// Each failure arises at another stage: the key lookup, the measure lookup, the reading of a text
// as a number, and the writing of the sum 30000 + 30000 into a 16-bit field, whose largest value
// is 32767. The caller sees the same empty pointer each time.
TEST(AggregateTable, FailsWholeOnAnUnknownFieldOrAValueThatDoesNotConvert) {
  auto source = MakeTable({{"K", ftString}, {"T", ftString}, {"I", ftSmallint}},
                          {{"a", "1", 30000}, {"a", "x", 30000}});
  EXPECT_FALSE(AggregateTable(*source, "K;missing", "I", "Sum"));
  EXPECT_FALSE(AggregateTable(*source, "K", "missing", "Sum"));
  EXPECT_FALSE(AggregateTable(*source, "K", "T", "Sum"));  // "x" is no number
  EXPECT_FALSE(AggregateTable(*source, "K", "I", "Sum"));  // 60000 is no small integer
  // After four failed calls the views must be on again, which shows that the exceptions passed
  // through the guard's destructor.
  EXPECT_FALSE(source->ControlsDisabled());
  // The same rows and field succeed with Min, because 30000 fits; it was the sum that failed, not
  // the data.
  const auto sum = AggregateTable(*source, "K", "I", "Min");
  ASSERT_TRUE(sum);
  EXPECT_THAT(RowTexts(*sum, "K;I"), ElementsAre("a|30000"));
  source->Close();
  // A closed source is turned away before its views are switched off, so the state checked next
  // was never changed.
  EXPECT_FALSE(AggregateTable(*source, "K", "I", "Sum"));
  EXPECT_FALSE(source->ControlsDisabled());
}

TEST(AggregateTable, KeepsSourceViewsQuietUntilItReturns) {
  // The rows are out of order on purpose, so that the call has to sort and there is a change to
  // report.
  auto source = MakeTable({{"K", ftString}, {"F", ftFloat}}, {{"b", 1.0}, {"a", 2.0}});
  std::vector<DataEvent> heard;
  source->Subscribe([&](DataEvent event) { heard.push_back(event); });
  ASSERT_TRUE(AggregateTable(*source, "K", "F", "Sum"));
  EXPECT_THAT(heard, ElementsAre(DataEvent::DataSetChanged));  // the re-sort, once
  // The new order stays with the source after the call, so callers cannot count on their earlier
  // one.
  EXPECT_EQ(source->SortFields(), "K");
}

// ------------------------------------------------------------------ BuildGroupTable

struct GroupCase {
  const char* name;
  std::vector<Row> rows;  // NET, SUB, TIME
  const char* groups;
  const char* order;
  std::vector<std::string> expected;  // _Rows_|_RowStart_|_RowEnd_|group values
  std::vector<std::string> sortedSource;  // NET;SUB;TIME after the call
};

class BuildGroupTableCases : public ::testing::TestWithParam<GroupCase> {};

// The source is compared as well as the groups, because the start and end positions only have a
// meaning in the order the call leaves behind.
TEST_P(BuildGroupTableCases, GiveOneRowPerRunOfGroupValues) {
  const GroupCase& c = GetParam();
  auto source = MakeTable({{"NET", ftString}, {"SUB", ftString}, {"TIME", ftInteger}}, c.rows);
  // Begins empty, so there is no old table to close in these cases.
  std::shared_ptr<TRxMemoryDataVQ> groups;
  BuildGroupTable(*source, groups, c.groups, c.order);
  ASSERT_TRUE(groups);
  std::string shown = "_Rows_;_RowStart_;_RowEnd_";
  // The group columns follow the three number columns. Empty names are skipped as in
  // BuildGroupTable itself, so ";;" shows the numbers alone.
  for (const std::string& name : SplitFieldList(c.groups)) {
    if (!name.empty()) shown += ";" + name;
  }
  EXPECT_EQ(RowTexts(*groups, shown), c.expected);
  EXPECT_EQ(RowTexts(*source, "NET;SUB;TIME"), c.sortedSource);
}

// RunsOfOneField shows the whole path: sorted on NET, SUB and TIME, the two n1 rows take positions
// 1 and 2 and the n2 row position 3, which gives "2|1|2|n1" and "1|3|3|n2". In NoGroupFields the
// sort uses TIME alone, so the n2 row comes first, yet both rows stay in one group. In
// SeparatorsOnly the list names no field to sort on, and the rows keep the order in which they
// were given.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildGroupTableCases,
    ::testing::Values(
        GroupCase{"EmptySource", {}, "NET", "TIME", {}, {}},
        GroupCase{"RunsOfOneField",
                  {{"n2", "s3", 1}, {"n1", "s1", 2}, {"n1", "s2", 1}},
                  "NET", "SUB;TIME",
                  {"2|1|2|n1", "1|3|3|n2"},
                  {"n1|s1|2", "n1|s2|1", "n2|s3|1"}},
        GroupCase{"RunsOfTwoFields",
                  {{"n1", "s1", 2}, {"n1", "s2", 1}, {"n1", "s1", 1}},
                  "NET;SUB", "TIME",
                  {"2|1|2|n1|s1", "1|3|3|n1|s2"},
                  {"n1|s1|1", "n1|s1|2", "n1|s2|1"}},
        // Rows without a group value sort first and are a group of their own.
        GroupCase{"LeadingEmptyValues",
                  {{"n1", "s1", 1}, {_, "s2", 2}, {_, "s3", 3}},
                  "NET", "TIME",
                  {"2|1|2|-", "1|3|3|n1"},
                  {"-|s2|2", "-|s3|3", "n1|s1|1"}},
        // Without group fields all rows are one group.
        GroupCase{"NoGroupFields", {{"n1", "s1", 2}, {"n2", "s2", 1}}, "", "TIME", {"2|1|2"},
                  {"n2|s2|1", "n1|s1|2"}},
        GroupCase{"SeparatorsOnly", {{"n1", "s1", 2}, {"n2", "s2", 1}}, ";;", "", {"2|1|2"},
                  {"n1|s1|2", "n2|s2|1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The runs are found on the full texts of the source, and the cut happens only when a text is
// stored in the 60-character field. Names of 70 and 71 characters that differ at the end therefore
// stay two groups.
TEST(BuildGroupTable, CutsGroupValuesTo60CharactersAndReplacesTheOldTable) {
  const std::string longName(70, 'x');
  auto source = MakeTable({{"NET", ftString}}, {{longName}, {longName + "y"}});
  // This second pointer keeps the old table alive after the call lets go of it, so that its
  // closing can be checked.
  auto old = MakeTable({{"OLD", ftString}}, {{"kept?"}});
  std::shared_ptr<TRxMemoryDataVQ> groups = old;
  BuildGroupTable(*source, groups, "NET", "");
  EXPECT_FALSE(old->Active());  // closed, its rows gone
  ASSERT_NE(groups, old);
  // Field 4 is the first group field, as the four fixed fields take the indexes 0 to 3.
  EXPECT_EQ(groups->FieldDefAt(4).Size, 60);
  // Both texts differ, so they are two groups, whose shown values are alike.
  EXPECT_THAT(RowTexts(*groups, "_RowId_;_Rows_;NET"),
              ElementsAre("1|1|" + std::string(60, 'x'), "2|1|" + std::string(60, 'x')));
}

TEST(BuildGroupTable, RaisesAnUnknownGroupFieldAfterPuttingTheNewTableInPlace) {
  auto source = MakeTable({{"NET", ftString}}, {{"a"}});
  std::shared_ptr<TRxMemoryDataVQ> groups;
  // The sort on the unknown field fails quietly, so the error comes from the later lookup in the
  // source, when the new table has already been handed over.
  EXPECT_EQ(ErrorOf([&] { BuildGroupTable(*source, groups, "missing", "NET"); }), errFieldNotFound);
  ASSERT_TRUE(groups);
  // The lookup comes before the walk over the rows, so no group has been added yet.
  EXPECT_EQ(groups->RecordCount(), 0);
  // Names are taken as written: " NET" is no field.
  EXPECT_EQ(ErrorOf([&] { BuildGroupTable(*source, groups, " NET", ""); }), errFieldNotFound);
}

}  // namespace
}  // namespace plotpanel
