#include "spreadsheet/cell_reading.hpp"

#include <algorithm>

#include "spreadsheet/internal/model.hpp"

namespace spreadsheet {

void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t first, int32_t rows, const CellReading* readings)>& visit) {
  using internal::CellKind;
  // Rows enough that the call per run costs nothing beside its cells.
  constexpr int32_t kRun = 256;
  const internal::SheetData& data = internal::LiveSheet(sheet, "ReadRows").data;
  std::vector<CellReading> readings(columns.size() * kRun);
  const int32_t last = std::min(bottom, data.RowCount());
  for (int32_t first = std::max(top, 1); first <= last; first += kRun) {
    const int32_t rows = std::min(kRun, last - first + 1);
    CellReading* reading = readings.data();
    for (int32_t row = first; row < first + rows; ++row) {
      const internal::Row* cells = data.RowAt(row);
      for (const int32_t column : columns) {
        const internal::Cell* cell = cells ? cells->Find(column) : nullptr;
        reading->number = 0;
        reading->kind = CellReading::Kind::Other;
        if (cell == nullptr || cell->kind == CellKind::Empty) {
          reading->kind = CellReading::Kind::Empty;
        } else if (cell->kind == CellKind::Number || cell->kind == CellKind::Date) {
          reading->kind = CellReading::Kind::Number;
          reading->number = cell->number;
        } else if (cell->kind == CellKind::Formula && data.formulas[cell->id].cachedKind == CellKind::Empty) {
          reading->kind = CellReading::Kind::Empty;  // a formula with no value shows Empty
        }
        ++reading;
      }
    }
    visit(first, rows, readings.data());
  }
}

}  // namespace spreadsheet
