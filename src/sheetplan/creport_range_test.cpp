/*
 * Runs the report block's operations on a small traffic report read from text, plus sheets filled
 * by hand where a test needs other numbers. SetUp opens the text, adds the five highlight styles
 * and builds the ranges through a CEntity, as Block does for any sheet. The expected figures
 * follow from the column values, so a change to the report text shifts means, thresholds and bands
 * in several tests at once. The print tests add an in-memory window system whose printer keeps its
 * documents for reading back.
 */
#include "sheetplan/creport_range.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/testing/scoped_regional.hpp"
#include "runtime/window_system.hpp"
#include "sheetplan/centity.hpp"
#include "sheetplan/csort_infos.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"

namespace sheetplan {
namespace {

using runtime::Variant;
using runtime::VariantArray;
using spreadsheet::testing::ErrorOf;
using spreadsheet::testing::ErrorRaisedBy;

// A report block as the data server's text lays it out: four title lines,
// a two-row header over columns B to D, the totals row 7 and 17 data rows
// (8 to 24). Column B gives mean 10 and deviation 2 with the values of the
// highlight table in rows 8 to 13 (row 13 empty).
constexpr std::string_view kReport =
    "Daily Traffic\r\n"
    "Cell group 1\r\n"
    "\r\n"
    "Period: December\r\n"
    "\tCall\tSetup\tCell\r\n"
    "\tDrops\tTime\tName\r\n"
    "Totals\t99\t99\t\r\n"
    "\t14\t1\tAlpha\r\n"
    "\t13.99\t2\tBravo\r\n"
    "\t8\t3\tCharlie\r\n"
    "\t7\t4\tDelta\r\n"
    "\t5.99\t5\tEcho\r\n"
    "\t\t6\tFoxtrot\r\n"
    "\t11.61\t7\tGolf\r\n"
    "\t9.41\t8\tHotel\r\n"
    "\t10\t9\tIndia\r\n"
    "\t10\t10\tJuliet\r\n"
    "\t10\t11\tKilo\r\n"
    "\t10\t12\tLima\r\n"
    "\t10\t13\tMike\r\n"
    "\t10\t14\tNovember\r\n"
    "\t10\t15\tOscar\r\n"
    "\t10\t16\tPapa\r\n"
    "\t10\t17\tQuebec\r\n";

// One fill per band in BGR order, so 0x0000FF is red and 0xFF0000 blue.
constexpr int32_t kFills[] = {0x0000FF, 0x00A5FF, 0x00FFFF, 0x00FF00, 0xFF0000};

class ReportRangeTest : public spreadsheet::testing::ModelTest {
protected:
  void SetUp() override {
    book_ = OpenText(kReport);
    sheet_ = book_->ActiveSheet();
    // Highlight assigns styles by name and does not create them, so all five must be in the
    // workbook first.
    for (int i = 0; i < 5; ++i) AddStyle(i + 1);
    // Titles start in row 1, totals are row 7, data ends in row 24; 3 label columns give B to D.
    range_ = Block(sheet_, 1, 3, 5, 6, 7, 24, 3);
  }

  void AddStyle(int band) {
    book_->Styles()->Add("Highlight " + std::to_string(band))->Interior()->Color(kFills[band - 1]);
  }

  // The block's ranges as the blocks of a sheet make them.
  static std::shared_ptr<CReportRange> Block(const spreadsheet::WorksheetPtr& sheet, int32_t titleBegin,
                                             int32_t summaryTitle, int32_t beginDataTitle, int32_t endDataTitle,
                                             int32_t dataBegin, int32_t dataEnd, int16_t labels) {
    // The entity ends with this call; the range lives on through the returned shared pointer.
    CEntity entity;
    entity.TitleBeginRow(titleBegin);
    entity.SummaryTitleRow(summaryTitle);
    entity.BeginDataTitleRow(beginDataTitle);
    entity.EndDataTitleRow(endDataTitle);
    entity.DataBeginRow(dataBegin);
    entity.DataEndRow(dataEnd);
    entity.NumColLabels(labels);
    entity.Worksheet(sheet);
    return entity.ReportRange();
  }

  static std::vector<std::string> StylesOf(const spreadsheet::WorksheetPtr& sheet, std::string_view column,
                                           int32_t first, int32_t last) {
    std::vector<std::string> styles;
    for (int32_t row = first; row <= last; ++row) {
      styles.push_back(sheet->Range(std::string(column) + std::to_string(row))->Style());
    }
    return styles;
  }

  static Variant Multipliers(std::vector<Variant> values) { return Variant(VariantArray::Of(std::move(values), 1)); }

  spreadsheet::WorkbookPtr book_;
  spreadsheet::WorksheetPtr sheet_;
  std::shared_ptr<CReportRange> range_;
};

TEST_F(ReportRangeTest, MeanAndDeviationLeaveTheirCaptions) {
  // The 16 numbers of column B sum to 160; their squared deviations sum to 63.9404, and the root
  // of 63.9404 / 16 is 1.9991, which rounds to 2. The empty cell B13 is not counted: with 17
  // values the mean would be 9.41.
  EXPECT_DOUBLE_EQ(range_->Mean(1), 10.0);
  EXPECT_EQ(range_->MeanTitle(), "Mean: 10");
  EXPECT_DOUBLE_EQ(range_->StandardDev(1), 2.0);
  EXPECT_EQ(range_->StdDevTitle(), "Std Dev: 2");

  // Column C holds 1 to 17; without its last row, 1 to 16.
  EXPECT_DOUBLE_EQ(range_->Mean(2), 9.0);
  EXPECT_DOUBLE_EQ(range_->Mean(2, true), 8.5);
  EXPECT_EQ(range_->MeanTitle(), "Mean: 8.5");
  // The population deviation of 1 to 16 is the root of 21.25, or 4.6098, and comes back rounded to
  // two places.
  EXPECT_DOUBLE_EQ(range_->StandardDev(2, true), 4.61);
}

TEST_F(ReportRangeTest, MeanCaptionUsesTheRegionalDecimalSymbol) {
  const auto sheet = NewSheet();
  sheet->Range("B2")->Value(1.0);
  sheet->Range("B3")->Value(2.0);
  sheet->Range("B4")->Value(2.0);
  // Data begins below totals row 1, so it is rows 2 to 4 with 1, 2, 2; the mean 5 / 3 comes back
  // as 1.67.
  const auto range = Block(sheet, 1, 1, 1, 1, 1, 4, 1);
  EXPECT_DOUBLE_EQ(range->Mean(1), 1.67);
  EXPECT_EQ(range->MeanTitle(), "Mean: 1.67");
  // The setting changes the decimal symbol in the text and leaves the returned number alone.
  runtime::testing::ScopedRegional continental(runtime::testing::Continental());
  EXPECT_DOUBLE_EQ(range->Mean(1), 1.67);
  EXPECT_EQ(range->MeanTitle(), "Mean: 1,67");
}

TEST_F(ReportRangeTest, OneDataRowIsKeptWhenTheLastRowIsIgnored) {
  const auto range = Block(sheet_, 1, 3, 5, 6, 7, 8, 3);  // data row 8 only, totals 99 above it
  EXPECT_DOUBLE_EQ(range->Mean(1, true), 14.0);
  // A single value has population deviation 0; a sample deviation would divide by zero.
  EXPECT_DOUBLE_EQ(range->StandardDev(1, true), 0.0);
}

TEST_F(ReportRangeTest, StatisticsFailuresNameTheOutermostMemberAndKeepTheCaption) {
  // Leaves a caption behind that the failing call on column D must not replace.
  range_->Mean(1);
  // Column D holds names only.
  const runtime::ComError error = ErrorRaisedBy([&] { range_->Mean(3); });
  EXPECT_EQ(error.Number(), spreadsheet::kErrApplication);
  EXPECT_EQ(error.Source(), "Sheetplan.CReportRange.Mean");
  EXPECT_EQ(range_->MeanTitle(), "Mean: 10");
  EXPECT_EQ(ErrorRaisedBy([&] { range_->StandardDev(3); }).Source(), "Sheetplan.CReportRange.StandardDev");
  // Highlight fails inside StandardDev, yet the error names Highlight, because the outer member's
  // name wins.
  EXPECT_EQ(ErrorRaisedBy([&] { range_->Highlight(3, false, Multipliers({2, 1, -1, -2})); }).Source(),
            "Sheetplan.CReportRange.Highlight");

  // Nothing set: 91 from the member the caller called.
  CReportRange empty;
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { empty.Mean(1); }, [&] { empty.ColumnRange(eData, 1); }, [&] { empty.RowRange(eTitle, 1); }}) {
    EXPECT_EQ(ErrorOf(call), runtime::errObjectNotSet);
  }
  EXPECT_EQ(ErrorRaisedBy([&] { empty.StandardDev(1); }).Source(), "Sheetplan.CReportRange.StandardDev");
  // A range without the worksheet: the caption's rounding needs it.
  empty.Data(sheet_->Range("B8:D24"));
  // The mean itself can be computed; Caption then asks for the application and fails before
  // MeanTitle is assigned.
  EXPECT_EQ(ErrorOf([&] { empty.Mean(1); }), runtime::errObjectNotSet);
  EXPECT_EQ(empty.MeanTitle(), "");
  EXPECT_EQ(ErrorOf([&] { empty.ExcelApp(); }), runtime::errObjectNotSet);
  empty.Worksheet(sheet_);
  EXPECT_EQ(empty.ExcelApp(), app_);
}

TEST_F(ReportRangeTest, ColumnAndRowRangesCountInsideTheRange) {
  // The data starts at column B, so its column 2 is the sheet's C, and its row 1 is sheet row 8.
  EXPECT_EQ(range_->ColumnRange(eData, 2)->Address(), "$C$8:$C$24");
  EXPECT_EQ(range_->ColumnRange(eHeader, 3)->Address(), "$D$5:$D$6");
  EXPECT_EQ(range_->RowRange(eData, 1)->Address(), "$B$8:$D$8");
  EXPECT_EQ(range_->RowRange(ePrintArea, 24)->Address(), "$A$24:$D$24");
  // ERange has int32_t as its fixed underlying type, so the casts of values outside the
  // enumerators are well defined.
  for (const int32_t type : {-1, 6, 100}) {
    const runtime::ComError error = ErrorRaisedBy([&] { range_->ColumnRange(static_cast<ERange>(type), 1); });
    EXPECT_EQ(error.Number(), runtime::errObjectNotSet) << type;
    EXPECT_EQ(error.Source(), "Sheetplan.CReportRange.ColumnRange");
    EXPECT_EQ(ErrorOf([&] { range_->RowRange(static_cast<ERange>(type), 1); }), runtime::errObjectNotSet);
    EXPECT_EQ(ErrorOf([&] { range_->RangeToDoubles(static_cast<ERange>(type)); }), runtime::errObjectNotSet);
  }
}

TEST_F(ReportRangeTest, HighlightStylesEveryRowByTheBands) {
  const std::string title = range_->Highlight(1, false, Multipliers({2, 1, -1, -2}));
  // Two blanks stand before the bracket: one ends the header label, the other belongs to the
  // caption.
  EXPECT_EQ(title, "Highlight by Call Drops  (2,1,-1,-2)");
  EXPECT_EQ(range_->HighlightTitle(), title);
  EXPECT_EQ(range_->MeanTitle(), "Mean: 10");
  EXPECT_EQ(range_->StdDevTitle(), "Std Dev: 2");
  // Thresholds 14, 12, 8, 6: 14, 13.99, 8, 7, 5.99, empty, then 11.61, 9.41
  // and nine times 10.
  std::vector<std::string> expected = {"Highlight 1", "Highlight 2", "Highlight 3", "Highlight 4",
                                       "Highlight 5", "Highlight 5", "Highlight 3", "Highlight 3"};
  // Eight entries are listed; resizing to 17 adds the nine rows that hold 10.
  expected.resize(17, "Highlight 3");
  EXPECT_EQ(StylesOf(sheet_, "B", 8, 24), expected);
  EXPECT_EQ(StylesOf(sheet_, "D", 8, 24), expected);  // the whole row of the data range
  // The label column and the totals row border the data range and must keep their style.
  EXPECT_EQ(sheet_->Range("A8")->Style(), "Normal");
  EXPECT_EQ(sheet_->Range("B7")->Style(), "Normal");
}

TEST_F(ReportRangeTest, HighlightWithoutTheLastRowStylesItToo) {
  const auto sheet = book_->Sheets()->Add();
  const double values[] = {1, 2, 3, 100};
  for (int32_t row = 0; row < 4; ++row) sheet->Cells(11 + row, 2)->Value(values[row]);
  sheet->Range("B8")->Value("Load");
  const auto range = Block(sheet, 1, 3, 8, 8, 10, 14, 1);

  // Element 0 of a zero-based array is never read.
  const Variant multipliers(VariantArray::Of({Variant("ignored"), 2, 1, -1, -2}));
  EXPECT_EQ(range->Highlight(1, true, multipliers), "Highlight by Load  (2,1,-1,-2)");
  EXPECT_EQ(range->MeanTitle(), "Mean: 2");
  EXPECT_EQ(range->StdDevTitle(), "Std Dev: 0.82");
  // Without 100 the mean is 2 and the deviation 0.82, so the thresholds are 3.64, 2.82, 1.18 and
  // 0.36. The values 1, 2, 3, 100 fall into bands 4, 3, 2, 1, which is 15 minus the row.
  for (int32_t row = 11; row <= 14; ++row) {
    EXPECT_EQ(sheet->Cells(row, 2)->Style(), "Highlight " + std::to_string(15 - row)) << row;
  }
}

TEST_F(ReportRangeTest, HighlightWithoutFourMultipliersStylesNothing) {
  // In turn: no value, a plain number, an upper bound of 3, an array whose index 1 does not exist,
  // and a text that is no number.
  for (const Variant& multipliers : {Variant(), Variant(2.0), Multipliers({2, 1, -1}),
                                     Variant(VariantArray::Of({2, 1, -1, -2}, 2)), Multipliers({2, "x", -1, -2})}) {
    const int32_t number = ErrorOf([&] { range_->Highlight(1, false, multipliers); });
    EXPECT_TRUE(number == runtime::errTypeMismatch || number == runtime::errSubscriptOutOfRange) << number;
  }
  // The thresholds are built before the first row is styled, so row 8 is untouched.
  EXPECT_EQ(StylesOf(sheet_, "B", 8, 8), std::vector<std::string>{"Normal"});
  EXPECT_EQ(range_->HighlightTitle(), "");
}

TEST_F(ReportRangeTest, HighlightKeepsRowsStyledBeforeAFailure) {
  const auto book = OpenText(kReport, "without band 3.txt");
  const auto sheet = book->ActiveSheet();
  for (int band : {1, 2, 4, 5}) book->Styles()->Add("Highlight " + std::to_string(band));
  const auto range = Block(sheet, 1, 3, 5, 6, 7, 24, 3);

  // Rows 8 and 9 (14 and 13.99) take bands 1 and 2; row 10 (8) needs band 3.
  const runtime::ComError missing = ErrorRaisedBy([&] { range->Highlight(1, false, Multipliers({2, 1, -1, -2})); });
  EXPECT_EQ(missing.Number(), spreadsheet::kErrApplication);
  EXPECT_EQ(missing.Source(), "Sheetplan.CReportRange.Highlight");
  // The failed row and the one below it stay Normal; nothing is rolled back above.
  EXPECT_EQ(StylesOf(sheet, "D", 8, 11), (std::vector<std::string>{"Highlight 1", "Highlight 2", "Normal", "Normal"}));
  EXPECT_EQ(range->HighlightTitle(), "");
  // The statistics ran before the styling, so their caption is there although the highlight
  // caption is empty.
  EXPECT_EQ(range->MeanTitle(), "Mean: 10");

  // A data cell that is no number ends it the same way. Without 5.99 the
  // mean is 10.27 and the deviation 1.77: thresholds 13.81, 12.04, 8.5, 6.73.
  book->Styles()->Add("Highlight 3");
  sheet->Range("B12")->Value("n/a");
  EXPECT_EQ(ErrorOf([&] { range->Highlight(1, false, Multipliers({2, 1, -1, -2})); }), runtime::errTypeMismatch);
  // Row 9 moves up to band 1 (13.99 is above 13.81) and row 10 gets band 4 (8 is below 8.5). Row
  // 12 holds the text and ends the pass.
  EXPECT_EQ(StylesOf(sheet, "B", 8, 13), (std::vector<std::string>{"Highlight 1", "Highlight 1", "Highlight 4",
                                                                    "Highlight 4", "Normal", "Normal"}));
  EXPECT_EQ(range->HighlightTitle(), "");
}

TEST_F(ReportRangeTest, HighlightedRowsCarryTheirFillsIntoTheSavedFile) {
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  range_->Highlight(1, false, Multipliers({2, 1, -1, -2}));
  const auto path = Folder() / "highlighted.xlsx";
  book_->SaveAs(path.string());

  const auto oracle = spreadsheet::testing::ReadXlsxWithOracle(path);
  const auto& cells = oracle["sheets"][0]["cells"];
  // openpyxl gives ARGB; the model's colours are BGR.
  const auto argb = [](int32_t bgr) {
    // Eight hex digits and the closing null. For example 0x00A5FF becomes FFFFA500: opaque, then
    // red FF, green A5, blue 00.
    char text[9];
    std::snprintf(text, sizeof text, "FF%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return std::string(text);
  };
  const int bands[] = {1, 2, 3, 4, 5, 5};
  for (int32_t row = 8; row <= 13; ++row) {
    for (const char* column : {"B", "C", "D"}) {
      const std::string cell = column + std::to_string(row);
      if (!cells.contains(cell)) continue;  // the empty cell B13 is not written
      EXPECT_EQ(cells[cell]["style"], "Highlight " + std::to_string(bands[row - 8])) << cell;
      EXPECT_EQ(cells[cell]["fill"], argb(kFills[bands[row - 8] - 1])) << cell;
    }
  }
  // Row 13 was checked through its other columns, so skipping B13 did not drop the row.
  EXPECT_TRUE(cells.contains("C13"));
}

TEST_F(ReportRangeTest, SortAppliesTheKeysLastFirstAndKeepsTies) {
  const auto sheet = book_->Sheets()->Add();
  sheet->Range("B4")->Value("Rank");
  sheet->Range("D4")->Value("Call");
  sheet->Range("D5")->Value("Drops");
  const std::vector<std::vector<Variant>> rows = {
      {2.0, "a", 5.0}, {1.0, "b", 7.0}, {2.0, "c", 7.0}, {1.0, "d", 5.0}, {1.0, "e", 7.0}, {2.0, "f", 5.0}};
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = 0; j < 3; ++j) {
      sheet->Cells(8 + static_cast<int32_t>(i), 2 + static_cast<int32_t>(j))->Value(rows[i][j]);
    }
  }
  const auto range = Block(sheet, 1, 3, 4, 5, 7, 13, 3);
  auto keys = std::make_shared<CSortInfos>();
  // Column 3 counts inside the data range, so it is the sheet's D, sorted descending; column 1 is
  // B, ascending.
  keys->Add(3, true);
  keys->Add(1, false);

  EXPECT_EQ(range->SortReport(keys), "Sort by Call Drops ");
  EXPECT_EQ(range->SortTitle(), "Sort by Call Drops ");
  std::string order;
  for (int32_t row = 8; row <= 13; ++row) order += runtime::CStr(sheet->Cells(row, 3)->Value());
  // The 7s come first (b, e, c), ordered by rank 1, 1, 2; then the 5s (d, a, f) by rank 1, 2, 2.
  // Within equal keys b stays before e and a before f.
  EXPECT_EQ(order, "becdaf");

  // No keys: nothing sorted, the old caption stays.
  const runtime::ComError none = ErrorRaisedBy([&] { range->SortReport(std::make_shared<CSortInfos>()); });
  EXPECT_EQ(none.Number(), runtime::errObjectNotSet);
  EXPECT_EQ(none.Source(), "Sheetplan.CReportRange.SortReport");
  EXPECT_EQ(range->SortTitle(), "Sort by Call Drops ");
  EXPECT_EQ(ErrorOf([&] { range->SortReport(nullptr); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { CReportRange().SortReport(keys); }), runtime::errObjectNotSet);
}

TEST_F(ReportRangeTest, ConversionsReadTheChosenRange) {
  const Array2D<std::string> header = range_->RangeToStrings(eHeader);
  ASSERT_EQ(header.Rows(), 2);
  ASSERT_EQ(header.Columns(), 3);
  EXPECT_EQ(header.At(2, 3), "Name");
  const Array2D<std::string> data = range_->RangeToStrings(eData);
  ASSERT_EQ(data.Rows(), 17);
  EXPECT_EQ(data.At(2, 1), "13.99");
  EXPECT_EQ(data.At(6, 1), "");
  EXPECT_EQ(data.At(17, 3), "Quebec");
  const Array2D<int32_t> totals = range_->RangeToLongs(eTotals);
  // The third element is left at its initial 0, matching the empty totals cell in column D.
  Array2D<int32_t> expected(1, 3);
  expected.At(1, 1) = 99;
  expected.At(1, 2) = 99;
  EXPECT_EQ(totals, expected);
  // The names in the data's third column are no numbers.
  EXPECT_EQ(ErrorOf([&] { range_->RangeToDoubles(eData); }), runtime::errTypeMismatch);
  // The highlight summary is A3, the blank title line, and an empty cell converts to 0.
  EXPECT_EQ(range_->RangeToDoubles(eHighlightSummary).At(1, 1), 0.0);
}

class PrintReportTest : public ReportRangeTest {
protected:
  // Stands in for the real window system as long as the fixture lives, so printed pages stay in
  // memory.
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system_;
};

TEST_F(PrintReportTest, TitleRowsHeadEveryPage) {
  system_->InstallPrinter("Office");
  const auto sheet = book_->Sheets()->Add();
  for (int32_t row = 1; row <= 4; ++row) sheet->Cells(row, 1)->Value("Title " + std::to_string(row));
  for (int32_t row = 8; row <= 207; ++row) sheet->Cells(row, 2)->Value(row);
  const auto range = Block(sheet, 1, 3, 5, 6, 7, 207, 2);

  range->PrintReport();

  EXPECT_EQ(sheet->PageSetup()->PrintTitleRows(), "$1:$4");
  ASSERT_EQ(system_->DefaultPrinter().Documents().size(), 1u);
  std::vector<std::vector<std::string>> pages(1);
  for (std::string line : system_->DefaultPrinter().Documents()[0]) {
    // A form feed at the start of a line opens a new page; it is removed so that the title
    // comparison sees the text alone.
    if (!line.empty() && line[0] == '\f') {
      pages.emplace_back();
      line.erase(0, 1);
    }
    pages.back().push_back(line);
  }
  ASSERT_GE(pages.size(), 3u);
  for (const auto& page : pages) {
    ASSERT_GE(page.size(), 5u);
    EXPECT_EQ(page[0].substr(0, 7), "Title 1");
    EXPECT_EQ(page[3].substr(0, 7), "Title 4");
    // Exactly one: the first page must not show the title both as a repeated heading and as part
    // of the print area.
    EXPECT_EQ(std::count_if(page.begin(), page.end(), [](const std::string& l) { return l.starts_with("Title 1"); }),
              1);
  }
  // The value equals its row number, so 207 at the end shows that the last row was printed.
  EXPECT_NE(pages.back().back().find("207"), std::string::npos);
}

TEST_F(PrintReportTest, NothingIsPrintedWithoutTitlesOrAPrinter) {
  system_->InstallPrinter("Office");
  CReportRange range;
  range.PrintArea(sheet_->Range("A1:D24"));
  const runtime::ComError error = ErrorRaisedBy([&] { range.PrintReport(); });
  EXPECT_EQ(error.Number(), runtime::errObjectNotSet);
  // PrintReport adds no source of its own, so the error names the utility that raised it.
  EXPECT_EQ(error.Source(), "Sheetplan.MUtility.PrintRange");
  range.PrintArea(nullptr);
  range.Titles(sheet_->Range("A1:A4"));
  EXPECT_EQ(ErrorOf([&] { range.PrintReport(); }), runtime::errObjectNotSet);
  EXPECT_TRUE(system_->DefaultPrinter().Documents().empty());

  // The fixture's own block has both ranges, so the missing printer is the cause here.
  system_->RemovePrinter();
  EXPECT_EQ(ErrorRaisedBy([&] { range_->PrintReport(); }).Source(), "Sheetplan.MUtility.PrintRange");
}

}  // namespace
}  // namespace sheetplan
