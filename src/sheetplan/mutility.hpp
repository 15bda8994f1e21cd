// Small worksheet routines the report layout classes rest on: the rounded
// mean and population standard deviation of a range's first column (the
// spreadsheet's AVERAGE, STDEVP and ROUND), printing a range with repeated
// title rows, testing and defining a worksheet's own names, and reading a
// range's values into typed two-dimensional arrays (indexes 1 to rows by 1
// to columns). No state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com_error.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

// A two-dimensional array with 1-based indexes, rows by columns.
template <class T>
class Array2D {
public:
  Array2D() = default;
  Array2D(int32_t rows, int32_t columns)
      : rows_(rows), columns_(columns), items_(static_cast<size_t>(rows) * static_cast<size_t>(columns)) {}

  int32_t Rows() const { return rows_; }
  int32_t Columns() const { return columns_; }
  // An index outside the bounds raises 9.
  T& At(int32_t row, int32_t column) { return items_[Offset(row, column)]; }
  const T& At(int32_t row, int32_t column) const { return items_[Offset(row, column)]; }

  bool operator==(const Array2D&) const = default;

private:
  size_t Offset(int32_t row, int32_t column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
      runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Sheetplan");
    }
    return static_cast<size_t>(row - 1) * static_cast<size_t>(columns_) + static_cast<size_t>(column - 1);
  }

  int32_t rows_ = 0;
  int32_t columns_ = 0;
  std::vector<T> items_;
};

namespace MUtility {

// Numbers of the first column only; a column without one raises the
// spreadsheet's worksheet-function error (source Sheetplan.MUtility.Mean).
double Mean(const spreadsheet::RangePtr& range);
double StandardDev(const spreadsheet::RangePtr& range);
// Repeats `titles`' rows at the top of every page, then prints `printRange`
// from page 1, one copy, on the default printer.
void PrintRange(const spreadsheet::RangePtr& printRange, const spreadsheet::RangePtr& titles);
// Whether the worksheet's own (sheet-level) names hold `name`; never raises.
bool NameExists(const spreadsheet::WorksheetPtr& ws, std::string_view name);
// For each row of a two-column range: a sheet-level name, the first cell's
// text, referring to the second cell. Rows that fail are skipped; never
// raises.
void AddNames(const spreadsheet::WorksheetPtr& ws, const spreadsheet::RangePtr& range);

// Empty cells give 0 or ""; Longs round half to even; text that is no
// number raises 13, a number beyond 32 bits 6. A one-cell range gives a
// 1 x 1 array.
Array2D<double> RangeToDoubles(const spreadsheet::RangePtr& range);
Array2D<int32_t> RangeToLongs(const spreadsheet::RangePtr& range);
Array2D<std::string> RangeToStrings(const spreadsheet::RangePtr& range);

}  // namespace MUtility

}  // namespace sheetplan
