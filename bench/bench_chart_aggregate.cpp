// One time level up through the chart control's aggregation: 1,000,000 rows
// (1,000 entities x 1,000 hourly date-times, four measures folded with Sum,
// Avg, Min and Max) aggregated by day and entity through AggregateTable,
// sorting included, beside the limit: a tight hash aggregate (an
// std::unordered_map keyed by the key texts, folding doubles) over the same
// values in plain vectors. Also the group table of the rows by entity
// (BuildGroupTable) and the table's memory per row. Prints both rates and
// their ratio after Google Benchmark's own table, and the growth of each
// side's cost from 100,000 rows (100 hours) to 1,000,000.
//
// Its figures come from the `release` preset (optimised, as shipped):
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_chart_aggregate
// Other builds give other ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "plotpanel/vq_chart_classes.hpp"
#include "runtime/date.hpp"

namespace {

using plotpanel::TRxMemoryDataVQ;

constexpr int kEntities = 1000;
// Hours: 100,000 and 1,000,000 rows, for the growth per tenfold size.
constexpr int kTimes[] = {100, 1000};
constexpr const char* kKeys = "_DAY_;ENTITY";
constexpr const char* kMeasures = "M1;M2;M3;M4";
constexpr const char* kFunctions = "Sum;Avg;Min;Max";
// The order the rows were loaded in: by time, then entity.
constexpr const char* kLoadOrder = "WHEN;ENTITY";

// The same rows twice: in the chart control's table, and as plain vectors of
// the key texts and the measure values.
struct Data {
  std::shared_ptr<TRxMemoryDataVQ> table = std::make_shared<TRxMemoryDataVQ>();
  std::vector<std::string> entity;
  std::vector<std::string> day;
  std::vector<double> m[4];
};

const Data& TheData(int times) {
  static std::map<int, Data> made;
  auto [at, fresh] = made.try_emplace(times);
  if (!fresh) return at->second;
  at->second = [times] {
    Data d;
    TRxMemoryDataVQ& t = *d.table;
    t.AddField({"_RowId_", plotpanel::ftAutoInc});
    t.AddField({"ENTITY", plotpanel::ftString});
    t.AddField({"WHEN", plotpanel::ftDateTime});
    t.AddField({"_DAY_", plotpanel::ftDate});
    t.AddField({"_WEEK_", plotpanel::ftString, 8});
    t.AddField({"_MONTH_", plotpanel::ftString, 8});
    for (const char* name : {"M1", "M2", "M3", "M4"}) t.AddField({name, plotpanel::ftFloat});
    t.Open();
    std::vector<std::string> names;
    for (int e = 0; e < kEntities; ++e) {
      char name[16];
      std::snprintf(name, sizeof name, "CELL-%05d", (e * 7919) % 100000);
      names.push_back(name);
    }
    const runtime::Date first = runtime::DateSerial(2004, 3, 1);
    uint64_t state = 88172645463325252u;
    const auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<double>(state % 100000) / 100.0 - 100.0;
    };
    for (int h = 0; h < times; ++h) {
      const runtime::Date when(first.Serial() + h / 24.0);
      const runtime::Date day(first.Serial() + h / 24);
      char week[16];
      std::snprintf(week, sizeof week, "2004-W%.2d", 10 + (h / 24 + 0) / 7);
      for (int e = 0; e < kEntities; ++e) {
        t.Append();
        t.Fields(1).AsString(names[static_cast<size_t>(e)]);
        t.Fields(2).AsDateTime(when);
        t.Fields(3).AsDateTime(day);
        t.Fields(4).AsString(week);
        t.Fields(5).AsString(h < 31 * 24 ? "2004-M03" : "2004-M04");
        for (int k = 0; k < 4; ++k) {
          const double value = next();
          t.Fields(6 + k).AsFloat(value);
          d.m[k].push_back(value);
        }
        t.Post();
        d.entity.push_back(names[static_cast<size_t>(e)]);
      }
      // Every row of the hour shows the same day text.
      const std::string dayText = t.TextAt(3, t.RecordCount() - 1);
      for (int e = 0; e < kEntities; ++e) d.day.push_back(dayText);
    }
    return d;
  }();
  return at->second;
}

// ----------------------------------------------------------- the library

void AggregateOneTimeLevelUp(benchmark::State& state) {
  TRxMemoryDataVQ& table = *TheData(static_cast<int>(state.range(0))).table;
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table.SortOnFields(kLoadOrder);  // so each run sorts as a first visit does
    state.ResumeTiming();
    const auto result = plotpanel::AggregateTable(table, kKeys, kMeasures, kFunctions);
    if (!result) {
      state.SkipWithError("the aggregation failed");
      return;
    }
    groups = result->RecordCount();
    benchmark::DoNotOptimize(result);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * kEntities * state.range(0));
}

void GroupTableByEntity(benchmark::State& state) {
  TRxMemoryDataVQ& table = *TheData(static_cast<int>(state.range(0))).table;
  int64_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table.SortOnFields(kLoadOrder);
    state.ResumeTiming();
    std::shared_ptr<TRxMemoryDataVQ> groupTable;
    plotpanel::BuildGroupTable(table, groupTable, "ENTITY", "WHEN");
    groups = groupTable->RecordCount();
    benchmark::DoNotOptimize(groupTable);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * kEntities * state.range(0));
}

// ----------------------------------------------------------- the limit

struct Fold {
  double sum = 0;
  double avgSum = 0;
  int64_t avgCount = 0;
  double min = 0;
  double max = 0;
  bool seen = false;
};

void PlainHashAggregate(benchmark::State& state) {
  const Data& d = TheData(static_cast<int>(state.range(0)));
  int64_t groups = 0;
  for (auto _ : state) {
    std::unordered_map<std::string, Fold> folds;
    folds.reserve(64 * 1024);
    std::string key;
    for (size_t r = 0; r < d.day.size(); ++r) {
      key.assign(d.day[r]);
      key += '\x1f';
      key += d.entity[r];
      Fold& f = folds[key];
      f.sum += d.m[0][r];
      f.avgSum += d.m[1][r];
      ++f.avgCount;
      if (!f.seen || d.m[2][r] < f.min) f.min = d.m[2][r];
      if (!f.seen || d.m[3][r] > f.max) f.max = d.m[3][r];
      f.seen = true;
    }
    groups = static_cast<int64_t>(folds.size());
    benchmark::DoNotOptimize(folds);
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * kEntities * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int times : kTimes) b->Arg(times);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(AggregateOneTimeLevelUp)->Apply(Sizes);
BENCHMARK(PlainHashAggregate)->Apply(Sizes);
BENCHMARK(GroupTableByEntity)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // The regional settings (the day texts) live in the registry under the prefix.
  const bench::PrivatePrefix prefix;
  for (const int times : kTimes) TheData(times);
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* name, int times) {
    return reporter.rates[std::string(name) + "/" + std::to_string(times)];
  };
  const int largest = kTimes[1];
  const double ours = rate("AggregateOneTimeLevelUp", largest);
  const double limit = rate("PlainHashAggregate", largest);
  std::printf("\nrows per second, 1,000,000 rows to day by entity:%14s %14s  %s\n", "AggregateTable",
              "hash limit", "ratio (goal >= 0.5)");
  std::printf("  %-48s %14.0f %14.0f  %.3f\n", "Sum, Avg, Min, Max", ours, limit, limit > 0 ? ours / limit : 0.0);
  std::printf("  %-48s %14.0f\n", "BuildGroupTable by entity, rows per second", rate("GroupTableByEntity", largest));
  std::printf("  %-48s %14.1f\n", "table memory, bytes per row",
              static_cast<double>(TheData(largest).table->MemoryUsage()) / static_cast<double>(kEntities * largest));
  // The cost of the whole run, 1,000,000 rows over 100,000.
  const auto growth = [&](const char* name) {
    return bench::CostGrowthFromRates(rate(name, kTimes[0]), rate(name, kTimes[1]));
  };
  std::printf("  cost growth per tenfold rows: AggregateTable %.2f, hash limit %.2f, BuildGroupTable %.2f\n",
              growth("AggregateOneTimeLevelUp"), growth("PlainHashAggregate"), growth("GroupTableByEntity"));
  return 0;
}
