#include "bookforge/internal/summary_fold.hpp"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bookforge/mexcel_rpt_xserver.hpp"

namespace bookforge::summary_fold {

// The total of one column over the values collected; Empty empties the cell.
runtime::Variant ColumnTotal(bool weighted, const std::string& mapped, runtime::Variant& values,
                             runtime::Variant& weights, bool& write) {
  write = true;
  if (!weighted) return MExcelRptXServer::AggregateValues(mapped, std::move(values));
  if (mapped == "Average" || mapped == "Sum") return MExcelRptXServer::WeightedAggregate(values, weights);
  write = false;
  return {};
}

namespace {

// The figures stay in locals over the run and each takes its rows in order.
template <Keep K, bool Both>
int32_t FoldRun(const spreadsheet::CellReading* at, size_t width, int32_t rows, size_t value, size_t weight,
                Sums& total, Sums& own) {
  using Kind = spreadsheet::CellReading::Kind;
  Sums t = total;
  Sums o = own;
  int32_t row = 0;
  for (; row < rows; ++row, at += width) {
    const spreadsheet::CellReading& v = at[value];
    if (v.kind == Kind::Empty) continue;
    if constexpr (K == Keep::Pairs || K == Keep::Kept) {
      const spreadsheet::CellReading& w = at[weight];
      if (w.kind == Kind::Empty) continue;
      if constexpr (K == Keep::Pairs) {
        if (v.kind != Kind::Number || w.kind != Kind::Number) break;
        const double product = w.number * v.number;
        t.weightSum += w.number;
        t.weightedSum += product;
        if constexpr (Both) {
          o.weightSum += w.number;
          o.weightedSum += product;
        }
      }
    } else if (v.kind == Kind::Number) {
      const double x = v.number;
      if constexpr (K == Keep::SumCount) {
        t.sum += x;
        if constexpr (Both) o.sum += x;
      } else if constexpr (K == Keep::Max) {
        // As Sums::Add: the first number, then any larger.
        if (t.numbers == 0) t.max = x;
        t.max = t.max < x ? x : t.max;
        if constexpr (Both) {
          if (o.numbers == 0) o.max = x;
          o.max = o.max < x ? x : o.max;
        }
      } else {
        if (t.numbers == 0) t.min = x;
        t.min = x < t.min ? x : t.min;
        if constexpr (Both) {
          if (o.numbers == 0) o.min = x;
          o.min = x < o.min ? x : o.min;
        }
      }
      ++t.numbers;
      if constexpr (Both) ++o.numbers;
    }
    t.kept = true;
    if constexpr (Both) o.kept = true;
  }
  total = t;
  if constexpr (Both) own = o;
  return row;
}

}  // namespace

constexpr FoldRunFunction kFoldRuns[static_cast<size_t>(Keep::Pairs) + 1][2] = {
    {&FoldRun<Keep::SumCount, false>, &FoldRun<Keep::SumCount, true>},
    {&FoldRun<Keep::Max, false>, &FoldRun<Keep::Max, true>},
    {&FoldRun<Keep::Min, false>, &FoldRun<Keep::Min, true>},
    {&FoldRun<Keep::Kept, false>, &FoldRun<Keep::Kept, true>},
    {&FoldRun<Keep::Pairs, false>, &FoldRun<Keep::Pairs, true>},
};

namespace {

// How many chunks of rows ahead the fold asks for values.
constexpr size_t kFoldAhead = 4;

// Folds a run's rows for up to NP weighted pairs, NS sums, NX largest and NN
// smallest in one loop, as the limit of what a row costs is
// its figures advancing side by side; each total still takes its rows in
// order, as FoldRun does. M totals a column: the grand one, and the
// server's own when Both.
template <int NP, int NS, int NX, int NN, bool Both>
void FoldNumbers(const NumberRun* pairs, const NumberRun* sums, const NumberRun* largest, const NumberRun* smallest,
                 const spreadsheet::ColumnRun& run) {
  constexpr int M = Both ? 2 : 1;
  auto totals = [](const NumberRun& r, int m) -> Sums& { return m == 0 ? *r.total : *r.own; };
  // As Sums::Add: the largest (smallest) starts at the first number.
  auto firstNumber = [&](const NumberRun& r) { return run.Values(r.value, 0)[0]; };
  // A figure's grand and own totals side by side, so one instruction can
  // advance both.
  double weightSum[NP + 1][M] = {};
  double weightedSum[NP + 1][M] = {};
  double sum[NS + 1][M] = {};
  double max[NX + 1][M] = {};
  double min[NN + 1][M] = {};
  for (int m = 0; m < M; ++m) {
    for (int j = 0; j < NP; ++j) {
      weightSum[j][m] = totals(pairs[j], m).weightSum;
      weightedSum[j][m] = totals(pairs[j], m).weightedSum;
    }
    for (int j = 0; j < NS; ++j) sum[j][m] = totals(sums[j], m).sum;
    for (int j = 0; j < NX; ++j) {
      max[j][m] = totals(largest[j], m).numbers == 0 ? firstNumber(largest[j]) : totals(largest[j], m).max;
    }
    for (int j = 0; j < NN; ++j) {
      min[j][m] = totals(smallest[j], m).numbers == 0 ? firstNumber(smallest[j]) : totals(smallest[j], m).min;
    }
  }
  // Each used column's values, by its place among them.
  size_t used[2 * NP + NS + NX + NN + 1];
  {
    size_t u = 0;
    for (int j = 0; j < NP; ++j) {
      used[u++] = pairs[j].value;
      used[u++] = pairs[j].weight;
    }
    for (int j = 0; j < NS; ++j) used[u++] = sums[j].value;
    for (int j = 0; j < NX; ++j) used[u++] = largest[j].value;
    for (int j = 0; j < NN; ++j) used[u++] = smallest[j].value;
  }
  constexpr int kUsed = 2 * NP + NS + NX + NN;
  constexpr int32_t kChunk = spreadsheet::ColumnRun::kPieceRows;
#if defined(__SSE2__)
  // Both totals of a figure in one register, over the whole run: a weighted
  // pair, a largest or a smallest takes one instruction where it took two,
  // and each lane gives exactly what the loop below gives.
  __m128d pairWeights[NP + 1];
  __m128d pairProducts[NP + 1];
  __m128d sumsOf[NS + 1];
  __m128d maxOf[NX + 1];
  __m128d minOf[NN + 1];
  if constexpr (Both) {
    for (int j = 0; j < NP; ++j) {
      pairWeights[j] = _mm_loadu_pd(weightSum[j]);
      pairProducts[j] = _mm_loadu_pd(weightedSum[j]);
    }
    for (int j = 0; j < NS; ++j) sumsOf[j] = _mm_loadu_pd(sum[j]);
    for (int j = 0; j < NX; ++j) maxOf[j] = _mm_loadu_pd(max[j]);
    for (int j = 0; j < NN; ++j) minOf[j] = _mm_loadu_pd(min[j]);
  }
#endif
  for (size_t piece = 0; piece < run.Pieces();) {
    // Pieces whose values follow on in every column fold as one stretch.
    size_t end = piece + 1;
    int32_t rows = run.PieceRows(piece);
    for (; end < run.Pieces(); ++end) {
      bool follows = true;
      for (int u = 0; u < kUsed; ++u) {
        follows = follows && run.Values(used[u], end) == run.Values(used[u], end - 1) + run.PieceRows(end - 1);
      }
      if (!follows) break;
      rows += run.PieceRows(end);
    }
    const double* pairValue[NP + 1];
    const double* pairWeight[NP + 1];
    const double* sumValue[NS + 1];
    const double* maxValue[NX + 1];
    const double* minValue[NN + 1];
    for (int j = 0; j < NP; ++j) {
      pairValue[j] = run.Values(pairs[j].value, piece);
      pairWeight[j] = run.Values(pairs[j].weight, piece);
    }
    for (int j = 0; j < NS; ++j) sumValue[j] = run.Values(sums[j].value, piece);
    for (int j = 0; j < NX; ++j) maxValue[j] = run.Values(largest[j].value, piece);
    for (int j = 0; j < NN; ++j) minValue[j] = run.Values(smallest[j].value, piece);
    for (int32_t chunk = 0; chunk < rows; chunk += kChunk) {
      // The values a few chunks on are asked for ahead: the stretch's own,
      // or once, as it nears its end, the next piece's.
      const int32_t ahead = chunk + kFoldAhead * kChunk;
      if (ahead < rows || (ahead < rows + kChunk && end < run.Pieces())) {
        for (int u = 0; u < kUsed; ++u) {
          const double* values = ahead < rows ? run.Values(used[u], piece) + ahead : run.Values(used[u], end);
          for (size_t line = 0; line < sizeof(double) * kChunk; line += 64) {
            __builtin_prefetch(reinterpret_cast<const char*>(values) + line);
          }
        }
      }
      const int32_t stop = std::min(rows, chunk + kChunk);
#if defined(__SSE2__)
      if constexpr (Both) {
        for (int32_t r = chunk; r < stop; ++r) {
          for (int j = 0; j < NP; ++j) {
            const __m128d w = _mm_load1_pd(pairWeight[j] + r);
            pairWeights[j] = _mm_add_pd(pairWeights[j], w);
            pairProducts[j] = _mm_add_pd(pairProducts[j], _mm_mul_pd(w, _mm_load1_pd(pairValue[j] + r)));
          }
          for (int j = 0; j < NS; ++j) sumsOf[j] = _mm_add_pd(sumsOf[j], _mm_load1_pd(sumValue[j] + r));
          // maxpd(x, m) is x > m ? x : m, and minpd(x, m) x < m ? x : m: as below.
          for (int j = 0; j < NX; ++j) maxOf[j] = _mm_max_pd(_mm_load1_pd(maxValue[j] + r), maxOf[j]);
          for (int j = 0; j < NN; ++j) minOf[j] = _mm_min_pd(_mm_load1_pd(minValue[j] + r), minOf[j]);
        }
        continue;
      }
#endif
      for (int32_t r = chunk; r < stop; ++r) {
        for (int j = 0; j < NP; ++j) {
          const double w = pairWeight[j][r];
          const double product = w * pairValue[j][r];
          for (int m = 0; m < M; ++m) {
            weightSum[j][m] += w;
            weightedSum[j][m] += product;
          }
        }
        for (int j = 0; j < NS; ++j) {
          for (int m = 0; m < M; ++m) sum[j][m] += sumValue[j][r];
        }
        for (int j = 0; j < NX; ++j) {
          const double x = maxValue[j][r];
          for (int m = 0; m < M; ++m) max[j][m] = max[j][m] < x ? x : max[j][m];
        }
        for (int j = 0; j < NN; ++j) {
          const double x = minValue[j][r];
          for (int m = 0; m < M; ++m) min[j][m] = x < min[j][m] ? x : min[j][m];
        }
      }
    }
    piece = end;
  }
#if defined(__SSE2__)
  if constexpr (Both) {
    for (int j = 0; j < NP; ++j) {
      _mm_storeu_pd(weightSum[j], pairWeights[j]);
      _mm_storeu_pd(weightedSum[j], pairProducts[j]);
    }
    for (int j = 0; j < NS; ++j) _mm_storeu_pd(sum[j], sumsOf[j]);
    for (int j = 0; j < NX; ++j) _mm_storeu_pd(max[j], maxOf[j]);
    for (int j = 0; j < NN; ++j) _mm_storeu_pd(min[j], minOf[j]);
  }
#endif
  const int32_t folded = run.Rows();
  for (int m = 0; m < M; ++m) {
    for (int j = 0; j < NP; ++j) {
      Sums& t = totals(pairs[j], m);
      t.kept = true;
      t.weightSum = weightSum[j][m];
      t.weightedSum = weightedSum[j][m];
    }
    for (int j = 0; j < NS; ++j) {
      Sums& t = totals(sums[j], m);
      t.kept = true;
      t.sum = sum[j][m];
      t.numbers += folded;
    }
    for (int j = 0; j < NX; ++j) {
      Sums& t = totals(largest[j], m);
      t.kept = true;
      t.max = max[j][m];
      t.numbers += folded;
    }
    for (int j = 0; j < NN; ++j) {
      Sums& t = totals(smallest[j], m);
      t.kept = true;
      t.min = min[j][m];
      t.numbers += folded;
    }
  }
}

template <int NP, int NS, int NX, int NN>
constexpr std::array<FoldNumbersFunction, 2> FoldsOf() {
  return {&FoldNumbers<NP, NS, NX, NN, false>, &FoldNumbers<NP, NS, NX, NN, true>};
}
template <int NP, int NS, int NX>
constexpr std::array<std::array<FoldNumbersFunction, 2>, 2> FoldsOf() {
  return {FoldsOf<NP, NS, NX, 0>(), FoldsOf<NP, NS, NX, 1>()};
}
template <int NP, int NS>
constexpr std::array<std::array<std::array<FoldNumbersFunction, 2>, 2>, 2> FoldsOf() {
  return {FoldsOf<NP, NS, 0>(), FoldsOf<NP, NS, 1>()};
}
template <int NP>
constexpr auto FoldsOf() {
  return std::array{FoldsOf<NP, 0>(), FoldsOf<NP, 1>(), FoldsOf<NP, 2>()};
}

}  // namespace

constexpr FoldNumbersTable kFoldNumbers = std::array{FoldsOf<0>(), FoldsOf<1>(), FoldsOf<2>()};

}  // namespace bookforge::summary_fold
