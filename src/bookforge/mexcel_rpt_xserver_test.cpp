/*
 * Checks the text, aggregation, range and cell-writing helpers on small data with known results,
 * and the container that holds a summary's ranges. The text and aggregation tests need no
 * workbook; the others use the model fixture for a new sheet and fill the cells they then read.
 * Steps within a test share that sheet, so a later expectation can depend on cells written
 * earlier. Calls expected to raise go through ErrorOf, which gives the error to compare.
 */
#include "bookforge/mexcel_rpt_xserver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookforge/cxsvr_rpt_ranges.hpp"
#include "runtime/testing/errors.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/worksheet.hpp"

namespace bookforge {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using namespace MExcelRptXServer;

// Tests without a workbook use the separate suite name ReportHelpersText, because GoogleTest does
// not let TEST and TEST_F share one suite.
class ReportHelpers : public spreadsheet::testing::ModelTest {};

Variant ValuesOf(std::vector<Variant> items) { return Variant(runtime::VariantArray::Of(std::move(items))); }

TEST(ReportHelpersText, StripPathAndMapAggregationType) {
  EXPECT_EQ(StripPath("C:\\a\\b.xls"), "b.xls");
  EXPECT_EQ(StripPath("b.xls"), "b.xls");
  EXPECT_EQ(StripPath("C:\\a\\"), "");
  EXPECT_EQ(StripPath(""), "");
  // Letter case is ignored but blanks are not trimmed, so " Sum" maps to nothing. "Max" is a
  // result of the mapping, reached from "Constant", and not itself an accepted type.
  const std::vector<std::pair<std::string, std::string>> types = {
      {"Sum", "Sum"}, {"SUM", "Sum"},     {"average", "Average"}, {"Constant", "Max"}, {"min", "Min"},
      {"Max", ""},    {" Sum", ""},       {"Count", ""},          {"NA", ""},          {"", ""},
  };
  for (const auto& [type, mapped] : types) EXPECT_EQ(MapAggregationType(type), mapped) << type;
}

TEST(ReportHelpersText, AggregatesOverNumbersOnly) {
  // Only 4 and 6 count: the sum is 10 and the average 10 / 2 = 5, not 10 / 5 = 2. A Boolean taken
  // as 1 or -1 would show in Sum and Min.
  const Variant values = ValuesOf({4.0, Variant(), 6.0, "text", true});
  EXPECT_EQ(AggregateValues("Average", values), Variant(5.0));
  EXPECT_EQ(AggregateValues("sum", values), Variant(10.0));
  EXPECT_EQ(AggregateValues("MIN", values), Variant(4.0));
  EXPECT_EQ(AggregateValues("Max", values), Variant(6.0));
  EXPECT_EQ(AggregateValues("Count", values), Variant());
  const Variant none = ValuesOf({"a", Variant()});
  EXPECT_EQ(AggregateValues("Average", none), Variant()) << "Average of no number fails: no total";
  EXPECT_EQ(AggregateValues("Min", none), Variant(0.0));
  EXPECT_EQ(AggregateValues("Max", none), Variant(0.0));
  EXPECT_EQ(AggregateValues("Sum", Variant()), Variant(0.0)) << "a value that is no array counts nothing";

  // (1 x 10 + 3 x 20) / (1 + 3) = 70 / 4 = 17.5.
  EXPECT_EQ(WeightedAggregate(ValuesOf({10.0, 20.0}), ValuesOf({1.0, 3.0})), Variant(17.5));
  EXPECT_EQ(WeightedAggregate(ValuesOf({10.0, 20.0}), ValuesOf({0.0, 0.0})), Variant());
  // Unlike AggregateValues, which skips texts, the weighted mean raises on one.
  EXPECT_EQ(ErrorOf([] { WeightedAggregate(ValuesOf({"ten"}), ValuesOf({1.0})); }), runtime::errTypeMismatch);

  EXPECT_TRUE(IsEmptyArray(Variant()));
  EXPECT_TRUE(IsEmptyArray(Variant(1.0)));
  // Bounds 0 to -1 hold no element, whereas one empty entry, as in the last check, is still an
  // element.
  EXPECT_TRUE(IsEmptyArray(Variant(runtime::VariantArray(0, -1))));
  EXPECT_FALSE(IsEmptyArray(ValuesOf({Variant()})));
}

TEST_F(ReportHelpers, TitleNamesAndRangeBounds) {
  const auto sheet = NewSheet();
  sheet->Range("A1")->Value(Variant("Traffic"));
  sheet->Range("A2")->Value(Variant("Report: \\\\srv\\rep\\Busy Hour"));
  sheet->Range("A3")->Value(Variant("Report: other"));
  sheet->Range("A4")->Value(Variant("Template: C:\\t\\Std.xlt"));
  // Rows 2 and 3 both match and the first wins. Cutting after the last backslash removes the
  // "Report:" prefix together with the path.
  EXPECT_EQ(GetReportName(sheet->Range("A1:A4")), "Busy Hour");
  EXPECT_EQ(GetTemplateName(sheet->Range("A1:A4")), "Std.xlt");
  EXPECT_EQ(GetReportName(sheet->Range("A3:A3")), "Report: other") << "no backslash: the whole line";
  EXPECT_EQ(GetTemplateName(sheet->Range("A1:A3")), "");
  EXPECT_EQ(ErrorOf([&] { GetReportName(sheet->Range("A1:B2")); }), runtime::errTypeMismatch);

  // Bounds are worksheet positions, not sizes: the range has two rows, yet its last row is 6.
  const auto range = sheet->Range("B5:G6");
  EXPECT_EQ(LastRow(range), 6);
  EXPECT_EQ(FirstColumn(range), 2);
  EXPECT_EQ(LastColumn(range), 7);

  sheet->Name("Summary");
  EXPECT_TRUE(WorksheetExists("SUMMARY", sheet->Parent()));
  EXPECT_FALSE(WorksheetExists("Other", sheet->Parent()));
  EXPECT_FALSE(WorksheetExists("Summary", nullptr));
  EXPECT_FALSE(NameExists(sheet, "ServerID"));
}

TEST_F(ReportHelpers, RangeToColumnArrayWalksTheAreasInOrder) {
  const auto sheet = NewSheet();
  // Each cell of column B holds its own row number, so the result shows which rows were read and
  // in what order.
  for (int32_t row = 1; row <= 6; ++row) sheet->Cells(row, 2)->Value(Variant(double(row)));
  // The lower area comes first and is two columns wide, so the expected 4, 5, 6, 1, 2 proves that
  // areas keep the order given and that column C is left out.
  const auto joined = app_->Union(sheet->Range("B4:C6"), sheet->Range("B1:B2"));
  const Variant column = RangeToColumnArray(joined);
  const runtime::VariantArray& array = column.AsArray();
  ASSERT_EQ(array.UBound(1), 5);
  std::vector<double> values;
  for (int32_t row = 1; row <= 5; ++row) values.push_back(runtime::CDbl(array.At(row, 1)));
  EXPECT_EQ(values, (std::vector<double>{4, 5, 6, 1, 2}));
  EXPECT_TRUE(IsEmptyArray(RangeToColumnArray(nullptr)));
}

TEST_F(ReportHelpers, WriteMessageCellsAndCopyFormats) {
  const auto sheet = NewSheet();
  // The trailing "@" ends in an empty third part, which still takes a row: A20 to A22.
  const auto written = WriteMessageCells(sheet->Range("A20"), "first@second@");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Address(), "$A$20:$A$22");
  EXPECT_EQ(sheet->Range("A21")->Text(), "second");
  EXPECT_EQ(sheet->Range("A22")->Text(), "");
  EXPECT_EQ(WriteMessageCells(nullptr, "x"), nullptr);
  WriteMessageCells(sheet->Range("B20"), "=1+1@=HYPERLINK(\"x\")");
  EXPECT_EQ(sheet->Range("B20")->Value(), Variant("=1+1")) << "message parts are never formulas";
  EXPECT_EQ(sheet->Range("B21")->Value(), Variant("=HYPERLINK(\"x\")"));

  sheet->Range("A1")->Value(Variant(7.0));
  sheet->Range("A1")->NumberFormat("0.00");
  // The number format is set on A1 alone, so finding it in all four target cells shows that A2
  // plays no part. The targets stay empty because the 7 is not copied.
  CopyFormats(sheet->Range("A1:A2"), sheet->Range("C3:D4"));
  for (const char* cell : {"C3", "C4", "D3", "D4"}) {
    EXPECT_EQ(sheet->Range(cell)->NumberFormat(), "0.00") << cell;
    EXPECT_TRUE(runtime::IsEmpty(sheet->Range(cell)->Value())) << cell;
  }
}

TEST_F(ReportHelpers, SummaryRangesKeepWhatTheyAreGiven) {
  const auto sheet = NewSheet();
  CXSvrRptRanges ranges;
  EXPECT_EQ(ranges.Titles(), nullptr);
  EXPECT_EQ(ranges.MsgNotAggr(), nullptr);
  const auto first = sheet->Range("A7:G10");
  ranges.AddData(first, "S1");
  // Keys differing only in letter case are duplicates; the refused add leaves the first range in
  // place.
  EXPECT_EQ(ErrorOf([&] { ranges.AddData(sheet->Range("A11:G13"), "s1"); }), runtime::errDuplicateKey);
  ASSERT_EQ(ranges.Data().Count(), 1);
  EXPECT_EQ(*ranges.Data().Item("S1"), first);
  ranges.AddUseWgtFactor(first, "k");
  EXPECT_EQ(ranges.UseWgtFactors().Count(), 1);
  ranges.Total(first);
  EXPECT_EQ(ranges.Total(), first) << "the range itself, not a copy";
}

}  // namespace
}  // namespace bookforge
