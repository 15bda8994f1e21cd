#include "spreadsheet/cell_reading.hpp"

#include <algorithm>

#include "spreadsheet/internal/model.hpp"

namespace spreadsheet {

namespace {

using internal::CellKind;
using Kind = CellReading::Kind;

// By CellKind; a formula is resolved apart.
constexpr Kind kReadingOf[] = {Kind::Empty, Kind::Number, Kind::Number, Kind::Other,
                               Kind::Other, Kind::Other,  Kind::Other};
static_assert(std::size(kReadingOf) == static_cast<size_t>(CellKind::Formula) + 1);

CellReading ReadingOf(const internal::SheetData& data, const internal::Cell& cell) {
  if (cell.kind == CellKind::Number) return {Kind::Number, cell.number};
  if (cell.kind == CellKind::Formula) {
    // A formula reads as the value it holds: none shows Empty.
    const auto& formula = data.formulas[cell.id];
    if (formula.cachedKind == CellKind::Number) return {Kind::Number, formula.cachedNumber};
    return {formula.cachedKind == CellKind::Empty ? Kind::Empty : Kind::Other, 0};
  }
  const Kind kind = kReadingOf[static_cast<size_t>(cell.kind)];
  return {kind, kind == Kind::Number ? cell.number : 0};
}

}  // namespace

void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t first, int32_t rows, const CellReading* readings)>& visit) {
  // Rows enough that the call per run costs nothing beside its cells, few
  // enough that their readings stay in the nearest cache for the visit.
  constexpr int32_t kRun = 64;
  const internal::SheetData& data = internal::LiveSheet(sheet, "ReadRows").data;
  const int32_t last = std::min(bottom, data.RowCount());
  top = std::max(top, 1);
  if (top > last) return;
  const internal::Row* const rows = data.RowAt(1);
  const size_t width = columns.size();
  // Rows that hold every column asked for, the usual case, need no test a cell.
  const int32_t low = width == 0 ? 1 : *std::min_element(columns.begin(), columns.end());
  const int32_t high = width == 0 ? 1 : *std::max_element(columns.begin(), columns.end());
  std::vector<CellReading> readings(width * static_cast<size_t>(std::min(kRun, last - top + 1)));
  for (int32_t first = top; first <= last; first += kRun) {
    const int32_t count = std::min(kRun, last - first + 1);
    CellReading* reading = readings.data();
    for (int32_t row = first; row < first + count; ++row) {
      const internal::Row& cells = rows[row - 1];
      if (cells.first == 0) {
        std::fill_n(reading, width, CellReading{});
        reading += width;
        continue;
      }
      if (cells.sparse) {
        for (const int32_t column : columns) {
          const internal::Cell* cell = cells.Find(column);
          *reading++ = cell ? ReadingOf(data, *cell) : CellReading{};
        }
        continue;
      }
      const internal::Cell* const dense = cells.cells.data();
      const uint32_t span = static_cast<uint32_t>(cells.cells.size());
      if (static_cast<uint32_t>(low - cells.first) < span && static_cast<uint32_t>(high - cells.first) < span) {
        for (const int32_t column : columns) *reading++ = ReadingOf(data, dense[column - cells.first]);
        continue;
      }
      for (const int32_t column : columns) {
        // Left of the row's first cell wraps past its end: one test for both.
        const uint32_t at = static_cast<uint32_t>(column - cells.first);
        *reading++ = at < span ? ReadingOf(data, dense[at]) : CellReading{};
      }
    }
    visit(first, count, readings.data());
  }
}

}  // namespace spreadsheet
