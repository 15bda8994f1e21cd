/*
 * Lays out small report sheets, runs ReadDataBlocks or ApplyHouseStyle on them and compares the
 * formats, widths, styles, print area and block types that come out. Two tests write Variants
 * straight into a new workbook; the title test loads tab-separated text instead, so that a title
 * can arrive as text, a date or a number. In all of them the layout row stands between two
 * "_PACE_CONTROL_INFORMATION_" rows below the data. Its first and last row numbers must match the
 * rows written above it, so a row added to a sheet means changing those numbers too.
 */
#include "reportmacros/house_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {
namespace {

using runtime::Variant;

class HouseStyle : public spreadsheet::testing::ModelTest {};

TEST_F(HouseStyle, ANumberColumnIsWholeOnlyWhenEveryNumberInItsDataRowsIs) {
  const spreadsheet::WorkbookPtr book = app_->Workbooks()->Add();
  const spreadsheet::WorksheetPtr sheet = book->ActiveSheet();
  // Row 1 is the title, row 2 the labels, rows 3 and 4 the data, which is what the 1 and 4 in the
  // DataBlock1 row say. The empty row 5 parts the data from the layout. From the fifth cell on,
  // that row holds pairs of label and type. Each column tries one mix: Rate holds 0.5 and 2.0 and
  // so has a fraction, while Drops holds 3 and 4 and has none.
  const std::vector<std::vector<Variant>> rows = {
      {Variant("Traffic")},
      {Variant("Cell"), Variant("Calls"), Variant("Rate"), Variant("Drops"), Variant("Busy"), Variant("Erlang"),
       Variant("Attempts")},
      {Variant("NRM001"), Variant(12.0), Variant(0.5), Variant(3.0), Variant(runtime::Date(45000.25)), Variant(2.5),
       Variant(7.0)},
      {Variant("NRM002"), Variant("n/a"), Variant(2.0), Variant(4.0), Variant(runtime::Date(45001.0)), Variant(3.0),
       Variant(8.0)},
      {},
      {Variant("_PACE_CONTROL_INFORMATION_")},
      {Variant("DataBlock1"), Variant("Traffic"), Variant(1.0), Variant(4.0), Variant("Cell"), Variant("Text"),
       Variant("Calls"), Variant("Number"), Variant("Rate"), Variant("Number"), Variant("Drops"),
       Variant("Integer"), Variant("Busy"), Variant("Number"), Variant("Erlang"), Variant("Integer"),
       Variant("Attempts"), Variant("Long")},
      {Variant("_PACE_CONTROL_INFORMATION_")},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The vectors count from 0 and the cells from 1, so rows[2][1], the 12.0, lands in B3.
      sheet->Cells(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1))->Value(rows[r][c]);
    }
  }

  ApplyHouseStyle(*book, *sheet);

  // Text in a Number column counts for nothing; a date's time of day does;
  // an Integer column is whole only as a Number column is.
  const struct {
    const char* column;
    const char* format;
  } expected[] = {{"A", "General"},  {"B", "#,##0"}, {"C", "#,##0.00"}, {"D", "#,##0"},
                  {"E", "#,##0.00"}, {"F", "#,##0.00"}, {"G", "#,##0"}};
  // Both data rows are checked because the format belongs to the column, not to the single value:
  // C4 holds the whole number 2.0 but still gets two decimals, owing to the 0.5 in C3.
  for (const auto& e : expected) {
    for (const char* row : {"3", "4"}) {
      EXPECT_EQ(sheet->Range(std::string(e.column) + row)->NumberFormat(), e.format) << e.column << row;
    }
  }
  EXPECT_EQ(sheet->Range("B2")->NumberFormat(), "General") << "the header row keeps its format";
  EXPECT_EQ(sheet->Range("F3")->Text(), "2.50") << "a fraction in an Integer column is not rounded away";
}

// A title overflows into the empty neighbours that print; a number or a
// date never overflows, and a hidden neighbour gives no room, so only then
// does a title widen its column. Otherwise the columns fit their labels and
// values.
TEST_F(HouseStyle, ATitleWidensItsColumnOnlyWhereItCannotOverflow) {
  // A tab in `titles` starts a second cell, so "Daily traffic\tNorth" fills B1 and takes away the
  // room that the title in A1 would flow into.
  const struct {
    const char* name;
    const char* titles;  // row 1
    bool hideB;
    bool widened;
  } cases[] = {
      {"text beside empty cells", "Daily traffic", false, false},
      {"text beside a hidden column", "Daily traffic", true, true},
      {"text beside a subtitle", "Daily traffic\tNorth", false, true},
      {"a date", "2026-03-04", false, true},
      {"a number", "123456789", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const spreadsheet::WorkbookPtr book =
        OpenText(std::string(c.titles) +
                 "\r\nCell\tCalls\tDrops\tRate\r\nN1\t1520\t12\t0.79\r\nN2\t987\t4\t0.41\r\n\r\n"
                 "_PACE_CONTROL_INFORMATION_\r\n"
                 "DataBlock1\tTraffic\t1\t4\tCell\tText\tCalls\tInteger\tDrops\tInteger\tRate\tDecimal\r\n"
                 "_PACE_CONTROL_INFORMATION_\r\n");
    const spreadsheet::WorksheetPtr sheet = book->ActiveSheet();
    // The text's fifth line is blank, so the three lines of the layout are rows 6 to 8.
    sheet->Rows("6:8")->Hidden(true);
    if (c.hideB) sheet->Columns(2)->Hidden(true);
    // Read before the styling, to serve both as the measure for the width and as the text that A1
    // must still show afterwards. A date or number given another format would differ from it.
    const std::string shown = sheet->Range("A1")->Text();

    ApplyHouseStyle(*book, *sheet);

    const double width = sheet->Columns(1)->ColumnWidth();
    if (c.widened) {
      // The title style is larger than the cells' font, so one unit of width per character is not
      // enough: the 13 characters of "Daily traffic" ask for at least 16.9.
      EXPECT_GE(width, 1.3 * static_cast<double>(shown.size())) << shown;
    } else {
      // The longest label or value in column A is "Cell" with 4 characters, while the title has
      // 13, so a limit of 8 tells a column fitted to its cells from one fitted to its title.
      EXPECT_LT(width, 8.0) << "as wide as the cells' names and its label";
    }
    EXPECT_EQ(sheet->Range("A1")->Text(), shown) << "the title keeps its form";
    EXPECT_EQ(sheet->Range("A1")->Style(), "Report Title");
    EXPECT_EQ(sheet->PageSetup()->PrintArea(), "$A$1:$D$4") << "the layout rows are not printed";
    book->Close(false);
  }
}

TEST_F(HouseStyle, ALayoutRowWhoseLabelsReachTheLastColumnIsReadToIt) {
  const spreadsheet::WorkbookPtr book = app_->Workbooks()->Add();
  const spreadsheet::WorksheetPtr sheet = book->ActiveSheet();
  // The layout row's pairs fill columns E to XFD: 8,190 labels, each in the
  // header row too, the last one typed Integer.
  constexpr int32_t kLabels = (spreadsheet::kMaxColumns - 4) / 2;
  std::vector<Variant> header;
  // Four cells come before the pairs: the row's key, the block's name, its first row and its last
  // row. They are the 4 taken off in kLabels.
  std::vector<Variant> layout = {Variant("DataBlock1"), Variant("Wide"), Variant(1.0), Variant(2.0)};
  for (int32_t i = 1; i <= kLabels; ++i) {
    header.emplace_back("L" + std::to_string(i));
    layout.push_back(header.back());
    layout.emplace_back(i == kLabels ? "Integer" : "Text");
  }
  // 4 cells and 8,190 pairs make 16,384, the number of XFD. Were the row any shorter, the test
  // would no longer reach the sheet's edge.
  ASSERT_EQ(layout.size(), static_cast<size_t>(spreadsheet::kMaxColumns));
  // Writes a row with one assignment to a range as wide as `values`, instead of a call for each of
  // up to 16,384 cells.
  const auto put = [&](int32_t row, const std::vector<Variant>& values) {
    sheet->Range(sheet->Cells(row, 1), sheet->Cells(row, static_cast<int32_t>(values.size())))
        ->Value(Variant(runtime::VariantArray::Of(values, 1)));
  };
  put(1, header);
  // The single data value sits under the last label, so "1,234" at the end can only come from the
  // last pair's Integer type.
  sheet->Cells(2, kLabels)->Value(Variant(1234.0));
  sheet->Cells(4, 1)->Value(Variant("_PACE_CONTROL_INFORMATION_"));
  put(5, layout);
  sheet->Cells(6, 1)->Value(Variant("_PACE_CONTROL_INFORMATION_"));

  const std::vector<DataBlock> blocks = ReadDataBlocks(*sheet);
  ASSERT_EQ(blocks.size(), 1u);
  // A reader that stopped one pair before the edge would return 8,189 types, and one that left the
  // block out would already fail the size check above.
  ASSERT_EQ(blocks[0].types.size(), static_cast<size_t>(kLabels));
  EXPECT_EQ(blocks[0].types.back(), "Integer");
  ApplyHouseStyle(*book, *sheet);
  EXPECT_EQ(sheet->Cells(2, kLabels)->Text(), "1,234");
}

}  // namespace
}  // namespace reportmacros
