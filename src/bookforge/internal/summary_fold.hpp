// Library-internal: the number fold of the Summary's totals. Each column's
// total is a set of figures (Sums) folded in over the rows of a walk, a run
// of rows at a time: cell by cell where a run holds other values than
// numbers (kFoldRuns), several columns in one loop where it holds numbers
// alone (kFoldNumbers). CXServerRpt::AggregateColumns walks the sheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/variant.hpp"
#include "spreadsheet/cell_reading.hpp"

namespace bookforge::summary_fold {

// The total of one column over the values collected; Empty empties the cell.
runtime::Variant ColumnTotal(bool weighted, const std::string& mapped, runtime::Variant& values,
                             runtime::Variant& weights, bool& write);

// The figures of one column's total, apart from its type so that a walk
// keeps them in registers.
struct Sums {
  bool kept = false;  // a value (a pair when weighted) that is not Empty
  int64_t numbers = 0;
  double sum = 0;
  double min = 0;
  double max = 0;
  double weightSum = 0;
  double weightedSum = 0;

  void Add(double x) {
    if (numbers == 0 || x < min) min = x;
    if (numbers == 0 || max < x) max = x;
    sum += x;
    ++numbers;
  }
};

// One column's total gathered cell by cell from the sheet, with the result
// ColumnTotal gives over the same cells collected as values: no array of
// Variants is made for a million rows.
struct Running : Sums {
  std::string mapped;
  bool weighted = false;
  bool pairs = false;  // weighted, with a total: Sum and Average

  runtime::Variant Total(bool& write) const {
    write = kept && (!weighted || pairs);
    if (!write) return {};
    if (weighted) return weightSum == 0 ? runtime::Variant() : runtime::Variant(weightedSum / weightSum);
    if (mapped == "Sum") return sum;
    if (mapped == "Average") {
      return numbers == 0 ? runtime::Variant() : runtime::Variant(sum / static_cast<double>(numbers));
    }
    if (mapped == "Max") return numbers == 0 ? 0.0 : max;
    if (mapped == "Min") return numbers == 0 ? 0.0 : min;
    return {};
  }
};

// What a column's walk keeps of each row, known before the walk: only the
// figures its total is made of.
enum class Keep : uint8_t { SumCount, Max, Min, Kept, Pairs };

inline Keep KeepOf(const Running& type) {
  if (type.weighted) return type.pairs ? Keep::Pairs : Keep::Kept;
  if (type.mapped == "Max") return Keep::Max;
  if (type.mapped == "Min") return Keep::Min;
  return Keep::SumCount;
}

using FoldRunFunction = int32_t (*)(const spreadsheet::CellReading*, size_t, int32_t, size_t, size_t, Sums&, Sums&);

// Folds rows of a run into `total`, and into `own` too when Both, as long as
// no cell needs the sheet; the rows folded come back, fewer than `rows` where
// a weighted pair holds a value that is neither a number nor Empty. By Keep,
// then without and with a server's own total.
extern const FoldRunFunction kFoldRuns[static_cast<size_t>(Keep::Pairs) + 1][2];

// A column whose cells in a run are all numbers (its weights' too when
// weighted), by its place among the walk's columns, and the totals it goes
// into.
struct NumberRun {
  size_t value;
  size_t weight;
  Sums* total;
  Sums* own;
};

using FoldNumbersFunction = void (*)(const NumberRun*, const NumberRun*, const NumberRun*, const NumberRun*,
                                     const spreadsheet::ColumnRun&);

// Folds a run whose cells are all numbers for up to kPairsTogether weighted
// pairs, kSumsTogether sums, one largest and one smallest in one loop. By
// each count, then without and with a server's own total.
inline constexpr int kPairsTogether = 2;
inline constexpr int kSumsTogether = 2;
using FoldNumbersTable =
    std::array<std::array<std::array<std::array<std::array<FoldNumbersFunction, 2>, 2>, 2>, kSumsTogether + 1>,
               kPairsTogether + 1>;
extern const FoldNumbersTable kFoldNumbers;

}  // namespace bookforge::summary_fold
