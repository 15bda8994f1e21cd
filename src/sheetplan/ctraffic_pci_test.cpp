/*
 * Builds report text with a control block at its end, opens it as a worksheet and checks what
 * CTrafficPCI reads from the block, names, hides and writes back. BlockRows supplies a complete
 * block, Changed replaces or drops one row of it, and ReportText sets it between markers below the
 * data rows. The fixture turns that text into a sheet. Init has to run before the properties hold
 * the block's values and before SaveData can write them to the named cells. The last test covers
 * the keyed collection of such objects and creation by class name.
 */
#include "sheetplan/ctraffic_pci.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "sheetplan/ctraffic_pcis.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"

namespace sheetplan {
namespace {

using runtime::Variant;
using spreadsheet::testing::ErrorOf;
using spreadsheet::testing::ErrorRaisedBy;

// The block as the data server writes it and the fetch engine saves it:
// scalar and list rows, an entity table of three blocks, the single-report
// rows, the output rows in lower case with filename as ="name", and the
// five cross-server rows before the closing marker.
std::vector<std::string> BlockRows() {
  // Some rows carry more cells than are to be read, so the tests can tell where reading stops:
  // HideFields has a gap before its 7, SummColLabels a fourth label against NumSumCols 3, and
  // WeightFactors five values against NumWgtFactors 2. The order counts as well, because the
  // address checks locate rows by their distance from the opening marker.
  return {
      "NumIndCols\t2",
      "NumSumCols\t3",
      "NumNHighCols\t2",
      "SaveAsType\t1",
      "UserDefinedMacro\tNone",
      "LowRank\t1",
      "HighRank\t10",
      "Orientation\tLandscape",
      "IndGraphType\tNone",
      "SumGraphType\tBar",
      "ReportCompInd\tNone",
      "ReportCompSummary\tEntity",
      "Reduction\tAuto",
      "ManRedRatio\t100",
      "PagesWide\t1",
      "PagesTall\t2",
      "StyleSheet\tDefault",
      "HideFields\t3\t5\t\t7",
      "SumSortInfo\t2\t1\t4\t0",
      "IndSortInfo\tNone",
      "SummColLabels\tEntity\tCalls\tDrops\tExtra",
      "IndColLabels\tCalls\tDrops",
      "NHighColLabels\tNone",
      "ReportType\t1",
      "SplitColumns\t0",
      "EntityListStart",
      "Cell 1\t1\t12\t7\t3\t5\t6\t2",
      "Cell 2\t14\t25\t20\t16\t18\t19\t15",
      "Cell 3\t27\t38\t33\t29\t31\t32\t28",
      "EntityListEnd",
      "SummaryReport\t10\t40\t15\t12\t13\t14\t11",
      "NHighReport\t42\t50\t46\t44\t45\t45\t43",
      "ErrorReport\tNone",
      "MissingReport\tNone",
      "directory\tC:\\Reports",
      "filename\t=\"Daily Traffic\"",
      "todisplay\t1",
      "toprinter\t0",
      "tofile\t0",
      "AggregationTypes\tNA\tSum\tAverage",
      "WeightFactors\t0\t1\t0\t1\t0",
      "GenericHeading1\tEntity\tCalls\tDrops\tWeight\tWeight",
      "GenericHeading2\tor Time\tper day\tper day\tFactors\tFactors",
      "NumWgtFactors\t2",
  };
}

constexpr int32_t kDataRows = 52;  // the marker follows in row 54

// 52 lines of report data, an empty line, then the block between markers.
std::string ReportText(const std::vector<std::string>& rows, bool closingMarker = true) {
  std::string text;
  for (int32_t row = 1; row <= kDataRows; ++row) {
    text += "Data " + std::to_string(row) + "\t" + std::to_string(row) + "\r\n";
  }
  text += "\r\n";
  text += std::string(kPaceControlMarker) + "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  // No line end follows the closing marker. When it is left out, the full block stops at row 98
  // and row 99 stays empty, which is where one test later puts the marker in by hand.
  if (closingMarker) text += std::string(kPaceControlMarker);
  return text;
}

// The rows without the one named `name`, or with it replaced by `with`.
std::vector<std::string> Changed(std::vector<std::string> rows, std::string_view name, std::string with = {}) {
  // A row matches on its whole first cell: it is either the bare name, as with EntityListStart, or
  // the name followed by a tab. A plain prefix test could also hit a longer name. Case counts, so
  // the output row has to be asked for as filename, not FileName.
  const auto at = std::find_if(rows.begin(), rows.end(), [&](const std::string& row) {
    return row == name || row.starts_with(std::string(name) + "\t");
  });
  if (at == rows.end()) throw std::logic_error("no such row");
  // An empty replacement means removal. Every later row then moves up by one, so tests that
  // compare fixed addresses should work on a block with all its rows.
  if (with.empty()) {
    rows.erase(at);
  } else {
    *at = std::move(with);
  }
  return rows;
}

// Fixture that opens block rows as a sheet and flattens lists into plain vectors, so that one
// comparison covers content, order and count together.
class TrafficPCITest : public spreadsheet::testing::ModelTest {
protected:
  spreadsheet::WorksheetPtr Open(const std::vector<std::string>& rows, const std::string& file = "report.txt") {
    return OpenText(ReportText(rows), file)->ActiveSheet();
  }

  // The list is dereferenced without a check, so a row that reads as no list at all has to be
  // compared with nullptr instead of being passed here.
  static std::vector<std::string> Labels(const std::shared_ptr<CColumns>& columns) {
    std::vector<std::string> labels;
    for (const auto& column : columns->NewEnum()) labels.push_back(column->Label());
    return labels;
  }

  static std::vector<std::string> Names(const std::shared_ptr<CEntitys>& blocks) {
    std::vector<std::string> names;
    for (const auto& block : blocks->NewEnum()) names.push_back(block->ReportName());
    return names;
  }

  static std::vector<bool> HiddenRows(const spreadsheet::WorksheetPtr& sheet, int32_t first, int32_t last) {
    std::vector<bool> hidden;
    for (int32_t row = first; row <= last; ++row) hidden.push_back(sheet->Rows(row)->Hidden());
    return hidden;
  }
};

// The block's rows: the opening marker in row 54, 44 rows, the closing in 99.
constexpr int32_t kOpening = kDataRows + 2;
// Row n of the block, counted from 1, sits at kOpening + n. The filename row is the 36th, so its
// value is in B90; the 44th and last row is at kClosing - 1, which is 98.
constexpr int32_t kClosing = kOpening + 45;

// An object that has not been through Init still answers: numbers are 0 and texts empty. The lists
// come in two forms, though, empty for the sort, label and hidden-field lists and null for the
// four weighting lists, so a caller cannot rely on Count alone.
TEST_F(TrafficPCITest, PropertiesBeforeInit) {
  const CTrafficPCI pci;
  EXPECT_EQ(pci.ReportType(), 0);
  EXPECT_EQ(pci.FileName(), "");
  EXPECT_FALSE(pci.ToFile());
  EXPECT_EQ(pci.NumWgtFactors(), 0);
  EXPECT_EQ(pci.Entitys()->Count(), 0);
  EXPECT_EQ(pci.HideFields()->Count(), 0);
  EXPECT_EQ(pci.SumSortInfo()->Count(), 0);
  EXPECT_EQ(pci.IndSortInfo()->Count(), 0);
  EXPECT_EQ(pci.SummColLabels()->Count(), 0);
  EXPECT_EQ(pci.IndColLabels()->Count(), 0);
  EXPECT_EQ(pci.NHighColumns()->Count(), 0);
  EXPECT_EQ(pci.AggregationTypes(), nullptr);
  EXPECT_EQ(pci.WeightFactors(), nullptr);
  EXPECT_EQ(pci.GenericHeading1(), nullptr);
  EXPECT_EQ(pci.GenericHeading2(), nullptr);
  EXPECT_EQ(pci.ExcelApp(), nullptr);
  EXPECT_EQ(pci.Worksheet(), nullptr);
}

TEST_F(TrafficPCITest, InitReadsTheWholeBlock) {
  const auto sheet = Open(BlockRows());
  CTrafficPCI pci;
  ASSERT_TRUE(pci.Init(sheet));

  EXPECT_EQ(pci.Worksheet(), sheet);
  EXPECT_EQ(pci.Workbook(), sheet->Parent());
  EXPECT_EQ(pci.ExcelApp(), app_);
  EXPECT_EQ(pci.NumIndCols(), 2);
  EXPECT_EQ(pci.NumSumCols(), 3);
  EXPECT_EQ(pci.NumNHighCols(), 2);
  EXPECT_EQ(pci.SaveAsType(), 1);
  EXPECT_EQ(pci.UserDefinedMacro(), "None");
  EXPECT_EQ(pci.LowRank(), 1);
  EXPECT_EQ(pci.HighRank(), 10);
  EXPECT_EQ(pci.Orientation(), "Landscape");
  EXPECT_EQ(pci.IndGraphType(), "None");
  EXPECT_EQ(pci.SumGraphType(), "Bar");
  EXPECT_EQ(pci.ReportCompInd(), "None");
  EXPECT_EQ(pci.ReportCompSummary(), "Entity");
  EXPECT_EQ(pci.Reduction(), "Auto");
  EXPECT_EQ(pci.ManRedRatio(), 100);
  EXPECT_EQ(pci.PagesWide(), 1);
  EXPECT_EQ(pci.PagesTall(), 2);
  EXPECT_EQ(pci.StyleSheet(), "Default");
  EXPECT_TRUE(pci.ToDisplay());
  EXPECT_FALSE(pci.ToPrinter());
  EXPECT_FALSE(pci.ToFile());
  EXPECT_EQ(pci.Directory(), "C:\\Reports");
  // The cell holds the formula ="Daily Traffic", and the property gives its result, without the
  // equals sign and quotes.
  EXPECT_EQ(pci.FileName(), "Daily Traffic");
  EXPECT_EQ(pci.ReportType(), 1);
  EXPECT_EQ(pci.SplitColumns(), 0);
  EXPECT_EQ(pci.NumWgtFactors(), 2);

  // Reading ends at the first empty cell: of 3, 5, an empty cell and 7, only the first two become
  // fields. The numbers are kept as text.
  std::vector<std::string> hidden;
  for (const auto& field : pci.HideFields()->NewEnum()) hidden.push_back(field->FieldNum());
  EXPECT_EQ(hidden, (std::vector<std::string>{"3", "5"}));
  ASSERT_NE(pci.SumSortInfo(), nullptr);
  // The cells are read in pairs of column and order, with 1 as true and 0 as false, so 2, 1, 4, 0
  // gives the keys (2, true) and (4, false).
  ASSERT_EQ(pci.SumSortInfo()->Count(), 2);
  EXPECT_EQ(pci.SumSortInfo()->Item(1)->SortColumn(), 2);
  EXPECT_TRUE(pci.SumSortInfo()->Item(1)->SortOrder());
  EXPECT_EQ(pci.SumSortInfo()->Item(2)->SortColumn(), 4);
  EXPECT_FALSE(pci.SumSortInfo()->Item(2)->SortOrder());
  EXPECT_EQ(pci.IndSortInfo(), nullptr);  // "None": no list at all
  // The count rows limit the labels: NumSumCols is 3, so the fourth label, Extra, is dropped.
  // NumIndCols is 2 and takes both labels of its row.
  EXPECT_EQ(Labels(pci.SummColLabels()), (std::vector<std::string>{"Entity", "Calls", "Drops"}));
  EXPECT_EQ(pci.SummColLabels()->Item(1)->DataType(), "");
  EXPECT_EQ(Labels(pci.IndColLabels()), (std::vector<std::string>{"Calls", "Drops"}));
  EXPECT_EQ(pci.NHighColumns(), nullptr);
  // The weighting rows are read one cell further than NumWgtFactors says: 2 + 1 = 3. The fourth
  // and fifth cells of WeightFactors and of both heading rows are therefore left out.
  EXPECT_EQ(Labels(pci.AggregationTypes()), (std::vector<std::string>{"NA", "Sum", "Average"}));
  EXPECT_EQ(Labels(pci.WeightFactors()), (std::vector<std::string>{"0", "1", "0"}));
  EXPECT_EQ(Labels(pci.GenericHeading1()), (std::vector<std::string>{"Entity", "Calls", "Drops"}));
  EXPECT_EQ(Labels(pci.GenericHeading2()), (std::vector<std::string>{"or Time", "per day", "per day"}));

  // Entity rows come first in table order, then the single reports. ErrorReport and MissingReport
  // hold None and add no block, which leaves five.
  EXPECT_EQ(Names(pci.Entitys()), (std::vector<std::string>{"Cell 1", "Cell 2", "Cell 3", "Summary", "NHigh"}));
  // The lookup ignores case. The seven numbers of this row all differ (14, 25, 20, 16, 18, 19,
  // 15), so two columns read in the wrong order would show. The data end comes second in the row,
  // ahead of the data begin.
  const auto cell2 = pci.Entitys()->Item("cell 2");
  EXPECT_EQ(cell2->TitleBeginRow(), 14);
  EXPECT_EQ(cell2->DataEndRow(), 25);
  EXPECT_EQ(cell2->DataBeginRow(), 20);
  EXPECT_EQ(cell2->SummaryTitleRow(), 16);
  EXPECT_EQ(cell2->BeginDataTitleRow(), 18);
  EXPECT_EQ(cell2->EndDataTitleRow(), 19);
  EXPECT_EQ(cell2->HighlightRow(), 15);
  EXPECT_EQ(cell2->ReportType(), eIndividual);
  EXPECT_EQ(cell2->Worksheet(), sheet);
  const auto summary = pci.Entitys()->Item("Summary");
  EXPECT_EQ(summary->ReportType(), eSummary);
  EXPECT_EQ(std::vector<int32_t>({summary->TitleBeginRow(), summary->DataEndRow(), summary->DataBeginRow(),
                                  summary->SummaryTitleRow(), summary->BeginDataTitleRow(),
                                  summary->EndDataTitleRow(), summary->HighlightRow()}),
            (std::vector<int32_t>{10, 40, 15, 12, 13, 14, 11}));
  EXPECT_EQ(summary->NumColLabels(), 2);  // NumIndCols for every kind here
  EXPECT_EQ(pci.Entitys()->Item("NHigh")->ReportType(), eNHigh);
}

// Init leaves the block reachable through names that belong to the sheet, with both marker rows
// and everything between them hidden.
TEST_F(TrafficPCITest, InitNamesTheBlockOnItsSheetAndHidesIt) {
  const auto sheet = Open(BlockRows());
  sheet->Rows(3)->Hidden(true);  // the search unhides every row first
  CTrafficPCI pci;
  pci.Init(sheet);

  const auto names = sheet->Names();
  const auto start = names->Item("ControlStart");
  EXPECT_FALSE(start->Visible());
  EXPECT_EQ(start->RefersToRange()->Address(), "$A$" + std::to_string(kOpening + 1));
  const auto end = names->Item("ControlEnd");
  EXPECT_FALSE(end->Visible());
  // The two bounds lie in different columns: ControlStart is in column A of the first row after
  // the opening marker, ControlEnd in column B of the last row before the closing one, A55 and B98
  // here.
  EXPECT_EQ(end->RefersToRange()->Address(), "$B$" + std::to_string(kClosing - 1));
  EXPECT_TRUE(names->Item("HideFields")->Visible());
  // A row's name refers to its first value cell in column B. The block spells this row filename,
  // yet the name is found as FileName.
  EXPECT_EQ(names->Item("FileName")->RefersToRange()->Address(), "$B$" + std::to_string(kOpening + 36));
  EXPECT_EQ(names->Item("EntityListStart")->RefersToRange()->Address(), "$B$" + std::to_string(kOpening + 26));
  EXPECT_EQ(names->Item("EntityListEnd")->RefersToRange()->Address(), "$B$" + std::to_string(kOpening + 30));
  EXPECT_EQ(names->Item("NumWgtFactors")->RefersToRange()->Address(), "$B$" + std::to_string(kClosing - 1));
  // The entity rows get no names; the workbook itself holds none.
  EXPECT_EQ(ErrorOf([&] { names->Item("Cell 1"); }), runtime::errSubscriptOutOfRange);
  // Two names mark the bounds, 26 belong to the rows up to EntityListStart and 15 to the rows from
  // EntityListEnd on. The three entity rows in between are left out: 44 - 3 + 2 = 43.
  EXPECT_EQ(names->Count(), 2 + 26 + 15);
  EXPECT_EQ(sheet->Parent()->Names()->Count(), names->Count());  // its own plus the sheets'

  // Each pair straddles one edge of the block, so hiding a row too many or too few at either end
  // fails here.
  EXPECT_EQ(HiddenRows(sheet, kOpening - 1, kOpening), (std::vector<bool>{false, true}));
  EXPECT_EQ(HiddenRows(sheet, kClosing, kClosing + 1), (std::vector<bool>{true, false}));
  EXPECT_FALSE(sheet->Rows(3)->Hidden());
  for (int32_t row = kOpening; row <= kClosing; ++row) EXPECT_TRUE(sheet->Rows(row)->Hidden()) << row;
  EXPECT_TRUE(app_->ScreenUpdating());
  EXPECT_TRUE(app_->DisplayAlerts());
}

TEST_F(TrafficPCITest, ALaterObjectReadsThroughTheNamesWithoutTouchingRows) {
  const auto sheet = Open(BlockRows());
  CTrafficPCI first;
  first.Init(sheet);
  // Both rows are put in the opposite state to what a search leaves: one inside the block is shown
  // and one in the data is hidden. If the second Init searched again, it would reverse both.
  sheet->Rows(kOpening + 5)->Hidden(false);
  sheet->Rows(3)->Hidden(true);

  CTrafficPCI second;
  ASSERT_TRUE(second.Init(sheet));
  EXPECT_EQ(second.FileName(), "Daily Traffic");
  EXPECT_EQ(second.NumSumCols(), 3);
  EXPECT_EQ(Names(second.Entitys()), Names(first.Entitys()));
  EXPECT_FALSE(sheet->Rows(kOpening + 5)->Hidden());
  EXPECT_TRUE(sheet->Rows(3)->Hidden());
  EXPECT_EQ(sheet->Names()->Count(), 43);

  // Reading changes no cell of the block or the data.
  EXPECT_EQ(sheet->Range("B" + std::to_string(kOpening + 36))->Formula(), Variant("=\"Daily Traffic\""));
  EXPECT_EQ(sheet->Range("B" + std::to_string(kOpening + 18))->Value(), Variant(3.0));
}

TEST_F(TrafficPCITest, EachSheetOfAWorkbookReadsItsOwnBlock) {
  const auto first = Open(BlockRows(), "first.txt");
  const auto second = Open(Changed(BlockRows(), "filename", "filename\t=\"Busy Hour\""), "second.txt");
  // The null stands for the sheet to go before, so second lands after first in the same workbook.
  // Both sheets then carry the same 43 names, which works only because each name belongs to its
  // own sheet.
  second->Move(nullptr, first);
  ASSERT_EQ(first->Parent(), second->Parent());

  CTrafficPCI one;
  CTrafficPCI two;
  one.Init(first);
  two.Init(second);
  EXPECT_EQ(one.FileName(), "Daily Traffic");
  EXPECT_EQ(two.FileName(), "Busy Hour");
  EXPECT_EQ(first->Names()->Count(), 43);
  EXPECT_EQ(second->Names()->Count(), 43);
  EXPECT_EQ(two.Entitys()->Item(1)->Worksheet(), second);
}

TEST_F(TrafficPCITest, ListRowsReadTheirOwnWay) {
  std::vector<std::string> rows = BlockRows();
  // None does not mean the same for every list: HideFields turns into an empty list, while the
  // sort lists become null.
  rows = Changed(rows, "HideFields", "HideFields\tNone");
  rows = Changed(rows, "SumSortInfo", "SumSortInfo\tNone");
  // A missing order cell reads as false, so 2, 1, 4 still gives two keys, the second being (4,
  // false).
  rows = Changed(rows, "IndSortInfo", "IndSortInfo\t2\t1\t4");  // the last order cell missing
  rows = Changed(rows, "NHighColLabels", "NHighColLabels\tTop\tBottom\tMore");
  // These two rows may be absent and simply leave their lists null. Reduction, by contrast, is
  // required, and Init fails without it.
  rows = Changed(rows, "SummColLabels");
  rows = Changed(rows, "AggregationTypes");
  CTrafficPCI pci;
  pci.Init(Open(rows));

  EXPECT_EQ(pci.HideFields()->Count(), 0);
  EXPECT_EQ(pci.SumSortInfo(), nullptr);
  ASSERT_NE(pci.IndSortInfo(), nullptr);
  ASSERT_EQ(pci.IndSortInfo()->Count(), 2);
  EXPECT_TRUE(pci.IndSortInfo()->Item(1)->SortOrder());
  EXPECT_EQ(pci.IndSortInfo()->Item(2)->SortColumn(), 4);
  EXPECT_FALSE(pci.IndSortInfo()->Item(2)->SortOrder());
  EXPECT_EQ(Labels(pci.NHighColumns()), (std::vector<std::string>{"Top", "Bottom"}));
  EXPECT_EQ(pci.SummColLabels(), nullptr);
  // Without AggregationTypes the other three rows are not looked at.
  EXPECT_EQ(pci.AggregationTypes(), nullptr);
  EXPECT_EQ(pci.WeightFactors(), nullptr);
  EXPECT_EQ(pci.GenericHeading1(), nullptr);
  EXPECT_EQ(pci.GenericHeading2(), nullptr);
  EXPECT_EQ(pci.NumWgtFactors(), 2);
}

// The small counts are the edge of the label reading: a count of 1 gives a single label, and a
// count of 0 gives no list even though the row holds labels.
TEST_F(TrafficPCITest, LabelCountsBelowTwo) {
  std::vector<std::string> rows = BlockRows();
  rows = Changed(rows, "NumIndCols", "NumIndCols\t1");
  rows = Changed(rows, "NumNHighCols", "NumNHighCols\t0");
  rows = Changed(rows, "NHighColLabels", "NHighColLabels\tTop\tBottom");
  rows = Changed(rows, "NumWgtFactors");  // AggregationTypes then reads 0 + 1 labels
  CTrafficPCI pci;
  pci.Init(Open(rows));
  EXPECT_EQ(Labels(pci.IndColLabels()), std::vector<std::string>{"Calls"});
  EXPECT_EQ(pci.NHighColumns(), nullptr);
  EXPECT_EQ(Labels(pci.AggregationTypes()), std::vector<std::string>{"NA"});
}

TEST_F(TrafficPCITest, BlocksAndRangesByType) {
  CTrafficPCI pci;
  pci.Init(Open(BlockRows()));

  const auto all = pci.GetReportRangesByType(eAll);
  ASSERT_EQ(all->Count(), 5);
  std::vector<std::string> data;
  for (const auto& range : all->NewEnum()) data.push_back(range->Data()->Address());
  // The data range starts one row below the data begin row and ends on the data end row. Cell 1
  // has 7 and 12, hence rows 8 to 12. The columns run from B for as many as NumColLabels says, two
  // here, so B to C.
  EXPECT_EQ(data, (std::vector<std::string>{"$B$8:$C$12", "$B$21:$C$25", "$B$34:$C$38", "$B$16:$C$40",
                                            "$B$47:$C$50"}));
  EXPECT_EQ(all->Item(1)->Worksheet(), pci.Worksheet());
  // The members share the blocks' own ranges.
  EXPECT_EQ(all->Item(4)->Titles(), pci.Entitys()->Item("Summary")->ReportRange()->Titles());

  const auto summaryRanges = pci.GetReportRangesByType(eSummary);
  ASSERT_EQ(summaryRanges->Count(), 1);
  // The print area is wider than the data: it starts in column A at the title row, 10, and runs to
  // the data end row, 40.
  EXPECT_EQ(summaryRanges->Item(1)->PrintArea()->Address(), "$A$10:$C$40");
  EXPECT_EQ(pci.GetReportRangesByType(eError)->Count(), 0);

  const auto summaries = pci.GetReportsByType(eSummary);
  ASSERT_EQ(summaries->Count(), 1);
  // GetReportsByType hands out new blocks whose label count follows their kind. Three labels widen
  // the summary's data from B:C to B:D, while the block held in Entitys keeps its two.
  EXPECT_EQ(summaries->Item(1)->NumColLabels(), 3);  // NumSumCols in the copy
  EXPECT_EQ(summaries->Item(1)->ReportRange()->Data()->Address(), "$B$16:$D$40");
  EXPECT_NE(summaries->Item(1), pci.Entitys()->Item("Summary"));
  EXPECT_EQ(pci.GetReportsByType(eNHigh)->Item(1)->NumColLabels(), 2);
  EXPECT_EQ(Names(pci.GetReportsByType(eIndividual)), (std::vector<std::string>{"Cell 1", "Cell 2", "Cell 3"}));
  // The two methods treat eAll differently: for ranges it selects every block, but here it gives
  // an empty list.
  EXPECT_EQ(pci.GetReportsByType(eAll)->Count(), 0);

  // With the block list taken away, both methods return null instead of raising an error, which
  // differs from the empty list given for a kind without blocks.
  pci.Entitys(nullptr);
  EXPECT_EQ(pci.GetReportRangesByType(eAll), nullptr);
  EXPECT_EQ(pci.GetReportsByType(eSummary), nullptr);
}

TEST_F(TrafficPCITest, AnEmptyEntityTableGivesNoIndividualBlocks) {
  std::vector<std::string> rows = BlockRows();
  for (const char* entity : {"Cell 1", "Cell 2", "Cell 3"}) rows = Changed(rows, entity);
  int file = 0;
  // The start row may say None or have no value cell at all. In both forms EntityListEnd follows
  // directly, and only the two single reports remain.
  for (const char* start : {"EntityListStart\tNone", "EntityListStart"}) {
    CTrafficPCI pci;
    pci.Init(Open(Changed(rows, "EntityListStart", start), "table" + std::to_string(++file) + ".txt"));
    EXPECT_EQ(Names(pci.Entitys()), (std::vector<std::string>{"Summary", "NHigh"})) << start;
  }
}

// SaveData puts the scalar properties into the cells that Init named, so it depends on those names
// being on the sheet.
TEST_F(TrafficPCITest, SaveDataWritesTheScalarRowsBack) {
  const auto sheet = Open(BlockRows());
  CTrafficPCI pci;
  pci.Init(sheet);
  pci.ToFile(true);
  pci.PagesWide(3);
  pci.FileName("Weekly");
  pci.Orientation("1");
  EXPECT_TRUE(pci.SaveData());

  const auto cell = [&](const char* name) { return sheet->Range(name)->Value(); };
  // The cell held the number 0 and now holds a real Boolean, which is why its text below is TRUE
  // and not 1.
  EXPECT_EQ(cell("ToFile"), Variant(true));
  EXPECT_EQ(cell("ToPrinter"), Variant(false));
  EXPECT_EQ(cell("PagesWide"), Variant(3.0));
  EXPECT_EQ(cell("FileName"), Variant("Weekly"));
  EXPECT_EQ(cell("Orientation"), Variant("1"));  // text stays text
  // A text that begins with an equals sign has to arrive as plain text. If it were entered as a
  // formula, the cell's value would be the formula's result and this comparison would fail.
  pci.FileName("=HYPERLINK(\"x\")");
  EXPECT_TRUE(pci.SaveData());
  EXPECT_EQ(cell("FileName"), Variant("=HYPERLINK(\"x\")")) << "a name from the server is never a formula";
  EXPECT_EQ(sheet->Range("ToFile")->Text(), "TRUE");
  // Lists and the table stay as they were.
  EXPECT_EQ(cell("NumWgtFactors"), Variant(2.0));
  EXPECT_EQ(sheet->Range("HideFields")->Offset(0, 1)->Value(), Variant(5.0));

  // The skip leaves the test at this point, so the in-memory checks above have already run; just
  // the look into the saved file depends on openpyxl.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto path = Folder() / "saved.xlsx";
  sheet->Parent()->SaveAs(path.string());
  const auto cells = spreadsheet::testing::ReadXlsxWithOracle(path)["sheets"][0]["cells"];
  // The index counts block rows from 0, unlike the address checks elsewhere: tofile is the 39th
  // row, index 38, and lies in B93.
  const auto row = [](int32_t index) { return "B" + std::to_string(kOpening + 1 + index); };
  EXPECT_EQ(cells[row(38)]["t"], "b");  // tofile
  EXPECT_EQ(cells[row(38)]["v"], true);
  EXPECT_EQ(cells[row(14)]["t"], "n");  // PagesWide
  EXPECT_EQ(cells[row(14)]["v"], 3.0);
  EXPECT_EQ(cells[row(7)]["t"], "s");  // Orientation
}

TEST_F(TrafficPCITest, ABlockThatCannotBeFoundLeavesNoNames) {
  // No closing marker, no EntityListEnd, no EntityListStart, no block: each
  // find that comes up empty (or wraps round) is the object-not-set error.
  const std::string texts[] = {
      ReportText(BlockRows(), false),
      ReportText(Changed(BlockRows(), "EntityListEnd", "EntityListStop")),
      ReportText(Changed(BlockRows(), "EntityListStart", "EntityListBegin")),
      "Data\t1\r\n",
  };
  int file = 0;
  for (const std::string& text : texts) {
    const auto sheet = OpenText(text, "broken" + std::to_string(++file) + ".txt")->ActiveSheet();
    CTrafficPCI pci;
    const runtime::ComError error = ErrorRaisedBy([&] { pci.Init(sheet); });
    EXPECT_EQ(error.Number(), runtime::errObjectNotSet) << file;
    // Whatever find comes up empty, the caller sees the same description and Init as the source.
    EXPECT_EQ(error.Source(), "Sheetplan.CTrafficPCI.Init");
    EXPECT_EQ(error.Description(), "Unable to find Pace Control Information.");
    EXPECT_TRUE(app_->DisplayAlerts());
    EXPECT_TRUE(app_->ScreenUpdating());
    // A failed Init must leave no names behind, since a later object that finds names on the sheet
    // reads through them instead of searching.
    EXPECT_EQ(sheet->Names()->Count(), 0) << file;
    EXPECT_FALSE(sheet->Rows(kOpening + 1)->Hidden());
  }

  // With the closing marker added, a new object finds the block.
  const auto sheet = OpenText(ReportText(BlockRows(), false), "repaired.txt")->ActiveSheet();
  EXPECT_NE(ErrorOf([&] { CTrafficPCI().Init(sheet); }), 0);
  // Row 99 is where the text without its closing marker left off, so writing the marker there
  // completes the block and a fresh object can read it.
  sheet->Cells(kClosing, 1)->Value(std::string(kPaceControlMarker));
  CTrafficPCI pci;
  EXPECT_TRUE(pci.Init(sheet));
  EXPECT_EQ(pci.FileName(), "Daily Traffic");
}

TEST_F(TrafficPCITest, ABlockWithoutReportData) {
  std::string text = ReportText(BlockRows());
  // Cutting the text at the opening marker puts that marker in row 1, so the search must also find
  // a block at the very top of the sheet. ControlStart is then A2.
  text = text.substr(text.find(kPaceControlMarker));
  CTrafficPCI pci;
  ASSERT_TRUE(pci.Init(OpenText(text)->ActiveSheet()));
  EXPECT_EQ(pci.FileName(), "Daily Traffic");
  EXPECT_EQ(pci.Worksheet()->Range("ControlStart")->Address(), "$A$2");
}

TEST_F(TrafficPCITest, ValuesThatDoNotReadFailInit) {
  struct Case {
    const char* row;
    std::string with;
    int32_t number;
  };
  // Each case breaks one row and names the error expected. The text many is no number; 70000 would
  // fit 32 bits but must still overflow, so the count has a narrower width; the replaced Cell 3
  // row repeats the key Cell 1; and up is no column number.
  const Case cases[] = {
      {"NumSumCols", "NumSumCols\tmany", runtime::errTypeMismatch},
      {"NumSumCols", "NumSumCols\t70000", runtime::errOverflow},
      {"Reduction", "", spreadsheet::kErrApplication},  // a required row missing
      {"Cell 3", "Cell 1\t27\t38\t33\t29\t31\t32\t28", runtime::errDuplicateKey},
      {"SumSortInfo", "SumSortInfo\tup\t1", runtime::errTypeMismatch},
  };
  int file = 0;
  for (const Case& c : cases) {
    CTrafficPCI pci;
    const auto sheet = Open(Changed(BlockRows(), c.row, c.with), "bad" + std::to_string(++file) + ".txt");
    const runtime::ComError error = ErrorRaisedBy([&] { pci.Init(sheet); });
    EXPECT_EQ(error.Number(), c.number) << c.row;
    EXPECT_EQ(error.Source(), "Sheetplan.CTrafficPCI.Init");
    EXPECT_TRUE(app_->ScreenUpdating());
  }

  // Init can be run once per object: a second call on the same one ends in a duplicate key. A
  // second object on the same sheet is fine, as an earlier test shows.
  CTrafficPCI twice;
  const auto sheet = Open(BlockRows(), "twice.txt");
  twice.Init(sheet);
  EXPECT_EQ(ErrorOf([&] { twice.Init(sheet); }), runtime::errDuplicateKey);
}

TEST_F(TrafficPCITest, CollectionAndClassRegistry) {
  CTrafficPCIs pcis;
  const auto first = std::make_shared<CTrafficPCI>();
  EXPECT_EQ(pcis.Add(first, "Server A"), first);
  // The key differs from the first in case alone and still counts as taken. The refused Add leaves
  // the collection as it was, with one member.
  const runtime::ComError duplicate = ErrorRaisedBy([&] { pcis.Add(std::make_shared<CTrafficPCI>(), "SERVER A"); });
  EXPECT_EQ(duplicate.Number(), runtime::errDuplicateKey);
  EXPECT_EQ(duplicate.Source(), "Sheetplan.CTrafficPCIs.Add");
  EXPECT_EQ(pcis.Count(), 1);
  EXPECT_EQ(pcis.Item("server a"), first);
  EXPECT_EQ(pcis.Item(1), first);
  // A missing key and a position past the end both give null, so callers have to test the result.
  EXPECT_EQ(pcis.Item("Server B"), nullptr);
  EXPECT_EQ(pcis.Item(2), nullptr);

  // The classes are registered before CreateObject is asked for them; the second lookup, all in
  // lower case, shows that class names ignore case.
  RegisterClasses();
  EXPECT_NE(std::dynamic_pointer_cast<CTrafficPCI>(runtime::CreateObject("Sheetplan.CTrafficPCI")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CTrafficPCIs>(runtime::CreateObject("sheetplan.ctrafficpcis")), nullptr);
}

}  // namespace
}  // namespace sheetplan
