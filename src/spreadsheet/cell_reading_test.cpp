#include "spreadsheet/cell_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/date.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {
namespace {

using Kind = CellReading::Kind;

class CellReadings : public testing::ModelTest {
protected:
  // Every reading of rows top..bottom, with the first row of each run seen.
  std::vector<CellReading> Read(int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
                                std::vector<std::pair<int32_t, int32_t>>* runs = nullptr) {
    std::vector<CellReading> all;
    ReadRows(*sheet_, top, bottom, columns, [&](int32_t first, int32_t rows, const CellReading* readings) {
      if (runs) runs->emplace_back(first, rows);
      all.insert(all.end(), readings, readings + static_cast<size_t>(rows) * columns.size());
    });
    return all;
  }

  WorksheetPtr sheet_ = NewSheet();
};

TEST_F(CellReadings, EachValueKindReadsAsNumberEmptyOrOther) {
  // Row 1 dense from C; row 2 sparse (A and column 300); row 3 empty.
  sheet_->Range("C1")->Value(runtime::Variant(2.5));
  sheet_->Range("D1")->Value(runtime::Variant(runtime::Date(45000.25)));
  sheet_->Range("E1")->Value(runtime::Variant("7"));
  sheet_->Range("F1")->Value(runtime::Variant(true));
  sheet_->Range("G1")->Formula(runtime::Variant("=C1+1"));   // never evaluated: no value
  sheet_->Range("H1")->Formula(runtime::Variant("=\"x\""));  // shows its text
  sheet_->Range("J1")->Value(runtime::Variant(-4.0));
  sheet_->Cells(2, 1)->Value(runtime::Variant(1.0));
  sheet_->Cells(2, 300)->Value(runtime::Variant(3.0));
  sheet_->Cells(4, 3)->Value(runtime::Variant(9.0));

  const std::vector<int32_t> columns = {1, 3, 4, 5, 6, 7, 8, 9, 10, 300};
  const std::vector<CellReading> got = Read(1, 10, columns);
  const std::vector<std::pair<Kind, double>> want = {
      // row 1: left of the row's first cell, then C to J, then far right
      {Kind::Empty, 0}, {Kind::Number, 2.5}, {Kind::Number, 45000.25}, {Kind::Other, 0}, {Kind::Other, 0},
      {Kind::Empty, 0}, {Kind::Other, 0}, {Kind::Empty, 0}, {Kind::Number, -4}, {Kind::Empty, 0},
      // row 2, sparse
      {Kind::Number, 1}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0},
      {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Number, 3},
      // row 3, nothing stored
      {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0},
      {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0},
      // row 4, one cell; the sheet ends here although bottom is 10
      {Kind::Empty, 0}, {Kind::Number, 9}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0},
      {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0}, {Kind::Empty, 0},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].first) << "row " << i / columns.size() + 1 << ", column " << columns[i % columns.size()];
    EXPECT_EQ(got[i].number, want[i].second) << "row " << i / columns.size() + 1 << ", column " << columns[i % columns.size()];
  }

  // Row 1 again, asked for columns that all lie in its cells, from either end,
  // and for one past its last cell: the same readings as above.
  const std::vector<std::vector<int32_t>> asked = {{3, 4, 5, 6, 7, 8, 9, 10}, {10, 3}, {4, 11, 9}, {2, 3}};
  for (const std::vector<int32_t>& some : asked) {
    const std::vector<CellReading> row = Read(1, 1, some);
    ASSERT_EQ(row.size(), some.size());
    for (size_t i = 0; i < some.size(); ++i) {
      const auto at = std::find(columns.begin(), columns.end(), some[i]);
      const std::pair<Kind, double> expected =
          at == columns.end() ? std::pair{Kind::Empty, 0.0} : want[static_cast<size_t>(at - columns.begin())];
      EXPECT_EQ(row[i].kind, expected.first) << "column " << some[i];
      EXPECT_EQ(row[i].number, expected.second) << "column " << some[i];
    }
  }
}

TEST_F(CellReadings, LongRangesComeInRunsInRowOrder) {
  constexpr int32_t kRows = 700;
  sheet_->Cells(kRows, 2)->Value(runtime::Variant(1.0));
  for (int32_t row = 3; row < kRows; row += 3) sheet_->Cells(row, 2)->Value(runtime::Variant(static_cast<double>(row)));
  std::vector<std::pair<int32_t, int32_t>> runs;
  const std::vector<CellReading> got = Read(2, 1'000'000, {2}, &runs);
  ASSERT_EQ(got.size(), static_cast<size_t>(kRows - 1));
  int32_t next = 2;
  for (const auto& [first, rows] : runs) {
    EXPECT_EQ(first, next);
    EXPECT_GT(rows, 0);
    next = first + rows;
  }
  EXPECT_EQ(next, kRows + 1);
  for (int32_t row = 2; row < kRows; ++row) {
    const CellReading& reading = got[static_cast<size_t>(row - 2)];
    EXPECT_EQ(reading.kind, row % 3 == 0 ? Kind::Number : Kind::Empty) << row;
    EXPECT_EQ(reading.number, row % 3 == 0 ? row : 0) << row;
  }
  EXPECT_TRUE(Read(kRows + 1, kRows + 5, {2}).empty());
  EXPECT_TRUE(Read(5, 4, {2}).empty());
}

// A column hands its numbers over side by side only where every cell of the
// run is a number: a date, a text, a formula or an empty cell anywhere in it
// sends it cell by cell; the numbers handed over are the cells', piece by
// piece, from a first row anywhere in its band.
TEST_F(CellReadings, AColumnOfNumbersIsHandedOverWhole) {
  constexpr int32_t kRows = 1200;
  for (int32_t column = 2; column <= 6; ++column) {
    runtime::VariantArray values(1, kRows, 1, 1);
    for (int32_t row = 1; row <= kRows; ++row) values.At(row, 1) = runtime::Variant(row * 10.0 + column);
    sheet_->Range(sheet_->Cells(1, column), sheet_->Cells(kRows, column))->Value(runtime::Variant(std::move(values)));
  }
  sheet_->Cells(1000, 3)->Value(runtime::Variant(runtime::Date(45000.0)));
  sheet_->Cells(1001, 4)->Value(runtime::Variant("x"));
  sheet_->Cells(1002, 5)->Formula(runtime::Variant("=\"1\""));
  sheet_->Cells(1003, 6)->ClearContents();
  const std::vector<int32_t> columns = {2, 3, 4, 5, 6, 7};
  int32_t next = 7;
  ReadColumns(*sheet_, 7, 5000, columns, [&](const ColumnRun& run) {
    ASSERT_EQ(run.First(), next);
    const bool late = run.First() <= 1003 && run.First() + run.Rows() > 1000;
    int32_t row = run.First();
    for (size_t piece = 0; piece < run.Pieces(); ++piece) row += run.PieceRows(piece);
    EXPECT_EQ(row, run.First() + run.Rows());
    for (size_t k = 0; k < columns.size(); ++k) {
      const bool numbers = k == 0 || (k < 5 && !late);
      ASSERT_EQ(run.Numbers(k), numbers) << "column " << columns[k] << " from row " << run.First();
      if (k == 5) {
        for (int32_t i = 0; i < run.Rows(); ++i) EXPECT_EQ(run.At(k, i).kind, Kind::Empty);
      }
      if (!numbers) continue;
      row = run.First();
      for (size_t piece = 0; piece < run.Pieces(); ++piece) {
        const double* values = run.Values(k, piece);
        for (int32_t i = 0; i < run.PieceRows(piece); ++i, ++row) {
          ASSERT_EQ(values[i], row * 10.0 + columns[k]) << "column " << columns[k] << ", row " << row;
        }
      }
    }
    next = run.First() + run.Rows();
  });
  EXPECT_EQ(next, kRows + 1);
  // The cells that broke the runs read as themselves.
  const std::vector<CellReading> got = Read(1000, 1003, {3, 4, 5, 6});
  EXPECT_EQ(got[0].kind, Kind::Number);
  EXPECT_EQ(got[0].number, 45000.0);
  EXPECT_EQ(got[5].kind, Kind::Other);
  EXPECT_EQ(got[10].kind, Kind::Other);
  EXPECT_EQ(got[15].kind, Kind::Empty);
}

// Runs over many bands: each piece is its band's rows from `top` to the
// sheet's last row, in order, and hands over that band's numbers.
TEST_F(CellReadings, PiecesFollowTheBandsAcrossRuns) {
  constexpr int32_t kRows = 4500;
  runtime::VariantArray values(1, kRows, 1, 1);
  for (int32_t row = 1; row <= kRows; ++row) values.At(row, 1) = runtime::Variant(row * 2.0);
  sheet_->Range(sheet_->Cells(1, 3), sheet_->Cells(kRows, 3))->Value(runtime::Variant(std::move(values)));
  const struct {
    int32_t top;
    int32_t bottom;
  } cases[] = {{1, kRows}, {2, kRows}, {33, 4000}, {40, 2080}, {2048, 2049}, {4470, 9000}, {100, 100}};
  for (const auto& c : cases) {
    const int32_t last = std::min(c.bottom, kRows);
    int32_t row = c.top;
    ReadColumns(*sheet_, c.top, c.bottom, {3}, [&](const ColumnRun& run) {
      ASSERT_EQ(run.First(), row);
      ASSERT_TRUE(run.Numbers(0));
      for (size_t piece = 0; piece < run.Pieces(); ++piece) {
        const int32_t bandEnd = ((row - 1) / ColumnRun::kPieceRows + 1) * ColumnRun::kPieceRows;
        ASSERT_EQ(run.PieceRows(piece), std::min(bandEnd, last) - row + 1) << c.top << ".." << c.bottom << ", row " << row;
        for (int32_t i = 0; i < run.PieceRows(piece); ++i, ++row) {
          ASSERT_EQ(run.Values(0, piece)[i], row * 2.0) << c.top << ".." << c.bottom << ", row " << row;
        }
      }
      EXPECT_EQ(row, run.First() + run.Rows());
    });
    EXPECT_EQ(row, last + 1) << c.top << ".." << c.bottom;
  }
}

}  // namespace
}  // namespace spreadsheet
