#include "spreadsheet/cell_reading.hpp"

#include <algorithm>

#include "spreadsheet/internal/model.hpp"

namespace spreadsheet {

void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t row, const CellReading* readings)>& visit) {
  using internal::CellKind;
  const internal::SheetData& data = internal::LiveSheet(sheet, "ReadRows").data;
  std::vector<CellReading> readings(columns.size());
  const int32_t last = std::min(bottom, data.RowCount());
  for (int32_t row = std::max(top, 1); row <= last; ++row) {
    const internal::Row* cells = data.RowAt(row);
    for (size_t k = 0; k < columns.size(); ++k) {
      const internal::Cell* cell = cells ? cells->Find(columns[k]) : nullptr;
      CellReading& reading = readings[k];
      reading.number = 0;
      reading.kind = CellReading::Kind::Other;
      if (cell == nullptr || cell->kind == CellKind::Empty) {
        reading.kind = CellReading::Kind::Empty;
      } else if (cell->kind == CellKind::Number || cell->kind == CellKind::Date) {
        reading.kind = CellReading::Kind::Number;
        reading.number = cell->number;
      } else if (cell->kind == CellKind::Formula && data.formulas[cell->id].cachedKind == CellKind::Empty) {
        reading.kind = CellReading::Kind::Empty;  // a formula with no value shows Empty
      }
    }
    visit(row, readings.data());
  }
}

}  // namespace spreadsheet
