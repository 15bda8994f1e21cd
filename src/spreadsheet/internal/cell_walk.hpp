// Walking the cells of an area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "spreadsheet/address.hpp"
#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

// Calls f(row, column) or f(row, column, cell) for each cell of `area` that
// holds something (see SheetData::ForEachStored; f must not change the
// sheet's cells). Whole rows and columns are walked this way too, so they
// cost what they hold.
template <class F>
void ForEachStored(const SheetData& data, const Area& area, F&& f) {
  const int32_t last = std::min(area.bottom, data.RowCount());
  for (int32_t row = area.top; row <= last; ++row) {
    data.ForEachStored(row, area.left, area.right, [&](int32_t column, const Cell& cell) {
      if constexpr (std::is_invocable_v<F&, int32_t, int32_t, const Cell&>) {
        f(row, column, cell);
      } else {
        (void)cell;
        f(row, column);
      }
    });
  }
}

// Calls f(row, column) for every cell of `area`, stored or not; whole rows
// and columns only where something is stored.
template <class F>
void ForEachCell(const SheetData& data, const Area& area, F&& f) {
  if (area.EntireRows() || area.EntireColumns()) {
    ForEachStored(data, area, f);
    return;
  }
  for (int32_t row = area.top; row <= area.bottom; ++row) {
    for (int32_t column = area.left; column <= area.right; ++column) f(row, column);
  }
}

}  // namespace spreadsheet::internal
