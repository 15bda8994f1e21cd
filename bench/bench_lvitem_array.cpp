// The list view row array at 10,000, 100,000 and 1,000,000 rows: rows added
// (without and with the key index), sorted by a column set (one sort key,
// the primary key breaking ties) and looked up by key; beside the limit, the
// same rows in a std::vector sorted by the same algorithm (the one template
// CElementArrayCollator runs: quicksort with the middle element as pivot,
// selection below 33 elements) calling the same CLVItemProperties.Compare
// directly: the same comparisons and swaps, without the array's interface.
// std::sort over the same rows is printed too, with no goal: it is another
// algorithm (introsort, insertion below 17), with fewer comparisons per row
// at small sizes, so its growth is not the growth of this work.
//
// Prints both sorting rates, their ratio (goal at least 0.5), the sorting
// cost per row divided by log2 n by size (goal: the 1,000,000 figure within
// 1.5 times the 10,000 figure), and the growth of the cost per row per
// tenfold size (1,000,000 / 100,000; goal: within 1.2 times the limit's):
// rows a million strong no longer fit the caches, and each comparison reads
// two of them.
//
// Its figures come from the `release` preset (optimised, as shipped):
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_lvitem_array
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "toolbase/clvitem_array.hpp"
#include "toolbase/element_sort.hpp"
#include "toolbase/mutility_shared.hpp"

namespace {

using toolbase::ILVItemObject;

constexpr int64_t kSizes[] = {10000, 100000, 1000000};
constexpr int32_t kName = 256;
constexpr int32_t kGroup = 512;

// A row of two numbers: a unique name and one of 1,000 groups.
class NumberRow : public ILVItemObject {
public:
  NumberRow(int32_t name, int32_t group) : name_(name), group_(group), key_("r" + std::to_string(name)) {}
  std::string Key() override { return key_; }
  std::string Value(int32_t ord) override { return std::to_string(Of(ord)); }
  int32_t Compare(int32_t ord, const std::shared_ptr<ILVItemObject>& lviObj) override {
    const int32_t mine = Of(ord);
    const int32_t other = static_cast<const NumberRow&>(*lviObj).Of(ord);
    return mine < other ? -1 : mine > other ? 1 : 0;
  }

private:
  int32_t Of(int32_t ord) const { return ord == kName ? name_ : ord == kGroup ? group_ : 0; }

  int32_t name_;
  int32_t group_;
  std::string key_;
};

using Rows = std::vector<std::shared_ptr<ILVItemObject>>;

// n rows in random order, the same for every run of a size.
Rows MakeRows(int64_t n) {
  std::mt19937 random(static_cast<uint32_t>(n));
  std::vector<int32_t> names(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) names[static_cast<size_t>(i)] = i;
  std::shuffle(names.begin(), names.end(), random);
  Rows rows;
  rows.reserve(names.size());
  for (const int32_t name : names) {
    rows.push_back(std::make_shared<NumberRow>(name, static_cast<int32_t>(random() % 1000)));
  }
  return rows;
}

std::shared_ptr<toolbase::CLVItemProperties> Columns() {
  auto columns = std::make_shared<toolbase::CLVItemProperties>();
  columns->Add(toolbase::MUtility::CreateLVItemProperty(kName, "Name"));
  columns->Add(toolbase::MUtility::CreateLVItemProperty(kGroup, "Group"));
  columns->UpdateSort("Group", true);
  return columns;
}

void Add(benchmark::State& state, bool index) {
  const Rows rows = MakeRows(state.range(0));
  for (auto _ : state) {
    auto array = std::make_unique<toolbase::CLVItemArray>();
    array->MaintainIndex(index);
    for (const auto& row : rows) array->Add(row);
    benchmark::DoNotOptimize(array->Count());
    state.PauseTiming();
    array.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ArrayAdd(benchmark::State& state) { Add(state, false); }
void ArrayAddIndexed(benchmark::State& state) { Add(state, true); }

void ArraySort(benchmark::State& state) {
  const Rows rows = MakeRows(state.range(0));
  toolbase::CLVItemArray array;
  array.Properties(Columns());
  for (auto _ : state) {
    state.PauseTiming();
    array.Clear();
    for (const auto& row : rows) array.Add(row);
    state.ResumeTiming();
    array.Sort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The collator's algorithm over a plain vector: the same calls to Compare
// in the same order, the same swaps.
struct PlainRows {
  Rows& rows;
  const toolbase::CLVItemProperties& columns;
  int32_t Compare(int64_t i, int64_t j) const {
    return columns.Compare(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(j)]);
  }
  void Swap(int64_t i, int64_t j) { std::swap(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(j)]); }
};

// Sorts a fresh copy of the rows each round.
template <class SortRows>
void SortCopies(benchmark::State& state, SortRows sortRows) {
  const Rows rows = MakeRows(state.range(0));
  const auto columns = Columns();
  Rows sorted;
  for (auto _ : state) {
    state.PauseTiming();
    sorted = rows;
    state.ResumeTiming();
    sortRows(sorted, *columns);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorSort(benchmark::State& state) {
  SortCopies(state, [](Rows& rows, const toolbase::CLVItemProperties& columns) {
    PlainRows plain{rows, columns};
    toolbase::SortElements(plain, 0, static_cast<int64_t>(rows.size()) - 1);
  });
}

void StdSort(benchmark::State& state) {
  SortCopies(state, [](Rows& rows, const toolbase::CLVItemProperties& columns) {
    std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return columns.Compare(a, b) < 0; });
  });
}

void ArrayIndexOf(benchmark::State& state) {
  const Rows rows = MakeRows(state.range(0));
  toolbase::CLVItemArray array;
  array.MaintainIndex(true);
  for (const auto& row : rows) array.Add(row);
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row->Key());
  std::reverse(keys.begin(), keys.end());
  for (auto _ : state) {
    int64_t found = 0;
    for (const auto& key : keys) found += array.IndexOf(key);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(ArrayAdd)->Apply(Sizes);
BENCHMARK(ArrayAddIndexed)->Apply(Sizes);
BENCHMARK(ArraySort)->Apply(Sizes);
BENCHMARK(VectorSort)->Apply(Sizes);
BENCHMARK(StdSort)->Apply(Sizes);
BENCHMARK(ArrayIndexOf)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* name, int64_t n) {
    return reporter.rates[std::string(name) + "/" + std::to_string(n)];
  };
  constexpr int64_t kLargest = 1000000;
  const double ours = rate("ArraySort", kLargest);
  const double limit = rate("VectorSort", kLargest);
  std::printf("\nrows per second, 1,000,000 rows:%24s %14s  %s\n", "CLVItemArray", "same sort, vector",
              "ratio (goal >= 0.5)");
  std::printf("  %-44s %14.0f %14.0f  %.3f\n", "sort by the column set", ours, limit, limit > 0 ? ours / limit : 0.0);
  std::printf("  %-44s %14.0f\n", "std::sort (another algorithm, no goal)", rate("StdSort", kLargest));
  std::printf("  %-44s %14.0f\n", "add, no index", rate("ArrayAdd", kLargest));
  std::printf("  %-44s %14.0f\n", "add, key index", rate("ArrayAddIndexed", kLargest));
  std::printf("  %-44s %14.0f\n", "IndexOf", rate("ArrayIndexOf", kLargest));

  std::printf("\nsort, nanoseconds per row / log2 n:%18s %10s %10s  %s  %s\n", "10,000", "100,000", "1,000,000",
              "1,000,000 / 10,000 (goal <= 1.5)", "growth per 10x (1,000,000 / 100,000)");
  // The limit's line shows how much of the growth is the memory the rows
  // live in rather than the sorting.
  const struct {
    const char* label;
    const char* name;
  } lines[] = {{"CLVItemArray.Sort", "ArraySort"}, {"same sort over a vector (limit)", "VectorSort"},
               {"std::sort", "StdSort"}};
  for (const auto& line : lines) {
    double cost[3] = {};
    std::printf("  %-48s", line.label);
    for (size_t i = 0; i < 3; ++i) {
      const double r = rate(line.name, kSizes[i]);
      cost[i] = r > 0 ? 1e9 / r / std::log2(static_cast<double>(kSizes[i])) : 0.0;
      std::printf(" %10.2f", cost[i]);
    }
    // Per row, not per row and log2 n: the growth of the whole cost.
    const double growth = cost[1] > 0 ? cost[2] * std::log2(1e6) / (cost[1] * std::log2(1e5)) * 10 : 0.0;
    std::printf("  %31.3f  %.2f\n", cost[0] > 0 ? cost[2] / cost[0] : 0.0, growth);
  }
  return 0;
}
