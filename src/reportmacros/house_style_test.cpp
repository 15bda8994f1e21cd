#include "reportmacros/house_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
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
      {Variant("Cell"), Variant("Calls"), Variant("Rate"), Variant("Drops"), Variant("Busy")},
      {Variant("NRM001"), Variant(12.0), Variant(0.5), Variant(3.0), Variant(runtime::Date(45000.25))},
      {Variant("NRM002"), Variant("n/a"), Variant(2.0), Variant(4.0), Variant(runtime::Date(45001.0))},
      {},
      {Variant("_PACE_CONTROL_INFORMATION_")},
      {Variant("DataBlock1"), Variant("Traffic"), Variant(1.0), Variant(4.0), Variant("Cell"), Variant("Text"),
       Variant("Calls"), Variant("Number"), Variant("Rate"), Variant("Number"), Variant("Drops"),
       Variant("Integer"), Variant("Busy"), Variant("Number")},
      {Variant("_PACE_CONTROL_INFORMATION_")},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      sheet->Cells(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1))->Value(rows[r][c]);
    }
  }

  ApplyHouseStyle(*book, *sheet);

  // Text in a Number column counts for nothing; a date's time of day does.
  const struct {
    const char* column;
    const char* format;
  } expected[] = {{"A", "General"}, {"B", "#,##0"}, {"C", "#,##0.00"}, {"D", "#,##0"}, {"E", "#,##0.00"}};
  for (const auto& e : expected) {
    for (const char* row : {"3", "4"}) {
      EXPECT_EQ(sheet->Range(std::string(e.column) + row)->NumberFormat(), e.format) << e.column << row;
    }
  }
  EXPECT_EQ(sheet->Range("B2")->NumberFormat(), "General") << "the header row keeps its format";
}

}  // namespace
}  // namespace reportmacros
