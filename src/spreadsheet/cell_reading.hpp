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

// Reads the rows top..bottom up to the sheet's last row that holds anything,
// a run of rows at a time: visit(first, rows, readings) gets `rows` rows from
// `first` on, the readings of `columns` in their order, row after row.
void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t first, int32_t rows, const CellReading* readings)>& visit);

}  // namespace spreadsheet
