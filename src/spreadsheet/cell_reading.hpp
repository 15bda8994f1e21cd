// Many rows of a sheet's cells read with no Variant made a cell: for totals
// over long columns.
//
//   spreadsheet::ReadRows(*sheet, 8, 250008, {3, 7}, [&](int32_t top, int32_t rows, const CellReading* cells) {
//     for (int32_t r = 0; r < rows; ++r, cells += 2) {
//       if (cells[0].kind == spreadsheet::CellReading::Kind::Number) sum += cells[0].number;
//     }
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

// A number (a date's serial too); Empty where Value is Empty; Other for any
// other value (Value tells which).
struct CellReading {
  enum class Kind : uint8_t { Empty, Number, Other };
  Kind kind = Kind::Empty;
  double number = 0;
};

namespace internal {
class SheetData;
struct Segment;
}  // namespace internal

// A run of rows of the columns asked for, as the sheet keeps them: in
// pieces of at most 32 rows, each column's cells of a piece side by side.
class ColumnRun {
public:
  // The rows of a whole piece.
  static constexpr int32_t kPieceRows = 32;
  int32_t First() const { return first_; }
  int32_t Rows() const { return rows_; }
  size_t Pieces() const { return pieceRows_.size(); }
  int32_t PieceRows(size_t piece) const { return pieceRows_[piece]; }
  // Whether every cell of column k (by its place among the columns asked
  // for) in the run holds a number (not a date's serial: that reads by At).
  bool Numbers(size_t k) const { return numbers_[k] != 0; }
  // The numbers of column k in a piece, row by row; only where Numbers(k).
  const double* Values(size_t k, size_t piece) const { return values_[piece * width_ + k]; }
  // The reading of column k at the run's row i.
  CellReading At(size_t k, int32_t i) const;

private:
  friend void ReadColumns(Worksheet&, int32_t, int32_t, const std::vector<int32_t>&,
                          const std::function<void(const ColumnRun&)>&);
  const internal::SheetData* data_ = nullptr;
  size_t width_ = 0;
  std::vector<const internal::Segment*> segments_;  // by piece, then column
  std::vector<const double*> values_;
  std::vector<int32_t> pieceRows_;
  std::vector<uint8_t> numbers_;
  size_t offset_ = 0;  // the first piece's first row in its segments
  int32_t first_ = 0;
  int32_t rows_ = 0;
};

// Reads the rows top..bottom up to the sheet's last row that holds anything,
// a run of rows at a time.
void ReadColumns(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
                 const std::function<void(const ColumnRun& run)>& visit);

// As ReadColumns up to the sheet's last row that holds anything,
// a run of rows at a time: visit(first, rows, readings) gets `rows` rows from
// `first` on, the readings of `columns` in their order, row after row.
void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t first, int32_t rows, const CellReading* readings)>& visit);

}  // namespace spreadsheet
