#include "reportmacros/house_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/constants.hpp"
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
  for (const auto& e : expected) {
    for (const char* row : {"3", "4"}) {
      EXPECT_EQ(sheet->Range(std::string(e.column) + row)->NumberFormat(), e.format) << e.column << row;
    }
  }
  EXPECT_EQ(sheet->Range("B2")->NumberFormat(), "General") << "the header row keeps its format";
  EXPECT_EQ(sheet->Range("F3")->Text(), "2.50") << "a fraction in an Integer column is not rounded away";
}

TEST_F(HouseStyle, ALayoutRowWhoseLabelsReachTheLastColumnIsReadToIt) {
  const spreadsheet::WorkbookPtr book = app_->Workbooks()->Add();
  const spreadsheet::WorksheetPtr sheet = book->ActiveSheet();
  // The layout row's pairs fill columns E to XFD: 8,190 labels, each in the
  // header row too, the last one typed Integer.
  constexpr int32_t kLabels = (spreadsheet::kMaxColumns - 4) / 2;
  std::vector<Variant> header;
  std::vector<Variant> layout = {Variant("DataBlock1"), Variant("Wide"), Variant(1.0), Variant(2.0)};
  for (int32_t i = 1; i <= kLabels; ++i) {
    header.emplace_back("L" + std::to_string(i));
    layout.push_back(header.back());
    layout.emplace_back(i == kLabels ? "Integer" : "Text");
  }
  ASSERT_EQ(layout.size(), static_cast<size_t>(spreadsheet::kMaxColumns));
  const auto put = [&](int32_t row, const std::vector<Variant>& values) {
    sheet->Range(sheet->Cells(row, 1), sheet->Cells(row, static_cast<int32_t>(values.size())))
        ->Value(Variant(runtime::VariantArray::Of(values, 1)));
  };
  put(1, header);
  sheet->Cells(2, kLabels)->Value(Variant(1234.0));
  sheet->Cells(4, 1)->Value(Variant("_PACE_CONTROL_INFORMATION_"));
  put(5, layout);
  sheet->Cells(6, 1)->Value(Variant("_PACE_CONTROL_INFORMATION_"));

  const std::vector<DataBlock> blocks = ReadDataBlocks(*sheet);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].types.size(), static_cast<size_t>(kLabels));
  EXPECT_EQ(blocks[0].types.back(), "Integer");
  ApplyHouseStyle(*book, *sheet);
  EXPECT_EQ(sheet->Cells(2, kLabels)->Text(), "1,234");
}

}  // namespace
}  // namespace reportmacros
