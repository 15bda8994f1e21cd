// Rows into the chart control: 1,000,000 row texts (a date-time, two texts,
// three numbers) through TVQChart::DataAddRowData in one update bracket, then
// EndUpdate (navigation and the chart follow), beside the limit: the same
// lines split and converted into plain vectors. Prints both rates and their
// ratio after Google Benchmark's own table, and the growth of both sides'
// cost from 100,000 to 1,000,000 rows.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_chart_load
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/date.hpp"

namespace {

// Compares the rate at which a chart panel takes delimited rows with that of a bare split and
// convert over the same cached texts. Lines builds the texts once per size, PanelLoad feeds them
// to a fresh panel in each iteration, and PlainVectors parses them into six vectors. main sets up
// the prefix and the texts first, runs both through a RateReporter and then looks the rates up by
// benchmark name, so the function names, arguments and iteration count used at registration must
// match that lookup.
constexpr int kEntities = 1000;
// Hours: 100,000 and 1,000,000 rows, for the growth per tenfold size.
constexpr int kTimes[] = {100, 1000};
constexpr int64_t RowsOf(int times) { return int64_t{kEntities} * times; }

// Builds the texts for a size on the first call and returns the cached vector after that.
// References stay valid when another size is added, because std::map does not move its elements.
const std::vector<std::string>& Lines(int times) {
  static std::map<int, std::vector<std::string>> made;
  auto [at, fresh] = made.try_emplace(times);
  if (!fresh) return at->second;
  at->second = [times] {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(RowsOf(times)));
    // The xorshift state must start nonzero, since zero would only ever produce zero. The fixed
    // seed starts each size from the same point.
    uint64_t state = 88172645463325252u;
    const auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    char line[128];
    for (int h = 0; h < times; ++h) {
      const int day = 1 + h / 24;
      // The day count is split as if months had 31 days, which suits March and the first 30 days
      // of April. Hour 999 gives day 42, so month 4 and day of month 11; from hour 1,464 on it
      // would write April 31.
      const int month = 3 + (day - 1) / 31;
      for (int e = 0; e < kEntities; ++e) {
        // Twenty consecutive cells share one BSC text, so 1,000 cells make 50 of them. The longest
        // line is 58 characters, well inside the buffer.
        std::snprintf(line, sizeof line, "2004-%02d-%02d %02d:00:00|CELL-%05d|BSC-%03d|%d|%.2f|%.3f", month,
                      (day - 1) % 31 + 1, h % 24, e, e / 20, static_cast<int>(next() % 10000),
                      static_cast<double>(next() % 100000) / 100.0, static_cast<double>(next() % 1000000) / 1000.0);
        out.emplace_back(line);
      }
    }
    return out;
  }();
  return at->second;
}

// Declares six columns in the order of the fields that Lines writes. The list given to
// DataAddColumnOrder has to follow that order too, as the row texts carry no column names.
void PanelColumns(plotpanel::TVQChart& panel) {
  using namespace plotpanel;
  panel.CreateWnd();
  panel.BeginColumnUpdate();
  panel.DataColumnAdd("When", "When", ftDateTime, 0, gfNA, gfNA, "", true, gaNA, 1);
  panel.DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 2);
  panel.DataColumnAdd("Bsc", "Bsc", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
  panel.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
  panel.DataColumnAdd("Traffic", "Traffic", ftFloat, 0, gfSum, gfAvg, "0", true, gaY1, 0);
  panel.DataColumnAdd("Load", "Load", ftFloat, 0, gfAvg, gfAvg, "0", true, gaY1, 0);
  panel.EndColumnUpdate();
  panel.DataAddColumnOrder("When|Cell|Bsc|Calls|Traffic|Load", "|");
}

void PanelLoad(benchmark::State& state) {
  const std::vector<std::string>& lines = Lines(static_cast<int>(state.range(0)));
  const int64_t rows = static_cast<int64_t>(lines.size());
  double endUpdateSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new panel for each iteration keeps rows from piling up between runs. Creating it and its
    // columns happens with the timer paused.
    auto panel = std::make_unique<plotpanel::TVQChart>();
    PanelColumns(*panel);
    state.ResumeTiming();
    panel->BeginUpdate();
    for (const std::string& line : lines) panel->DataAddRowData(line, "|");
    // EndUpdate is timed separately with its own clock but still counts in the benchmark's time,
    // so its share can be reported without leaving it out of the rate.
    const auto endStart = std::chrono::steady_clock::now();
    panel->EndUpdate();
    endUpdateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - endStart).count();
    // A load that dropped or doubled rows would give a meaningless rate, so a wrong count ends the
    // benchmark with an error.
    if (panel->RowTable().RecordCount() != rows) {
      state.SkipWithError("rows were lost");
      return;
    }
    // The panel is destroyed while the timer is paused, so freeing a million rows is not charged
    // to loading them.
    state.PauseTiming();
    panel.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  // The share of EndUpdate: navigation, and the chart drawing the first cell.
  state.counters["end_update_ms"] = 1000 * endUpdateSeconds / static_cast<double>(state.iterations());
}

// ----------------------------------------------------------- the limit

int Digits(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void PlainVectors(benchmark::State& state) {
  const std::vector<std::string>& lines = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The vectors start empty in every iteration and reserve nothing, so their growth is part of
    // the measured cost.
    std::vector<double> when;
    std::vector<std::string> cell;
    std::vector<std::string> bsc;
    std::vector<int> calls;
    std::vector<double> traffic;
    std::vector<double> load;
    std::vector<std::string_view> parts;
    for (const std::string& line : lines) {
      parts.clear();
      const std::string_view text(line);
      size_t start = 0;
      // Each bar closes one field, and the text after the last bar is added below the loop: five
      // bars make six parts. The parts are views into the line, so splitting copies no characters.
      for (size_t found; (found = text.find('|', start)) != std::string_view::npos; start = found + 1) {
        parts.push_back(text.substr(start, found - start));
      }
      parts.push_back(text.substr(start));
      const std::string_view w = parts[0];
      const double day =
          runtime::DateSerial(Digits(w.substr(0, 4)), Digits(w.substr(5, 2)), Digits(w.substr(8, 2))).Serial();
      // The fixed offsets rely on the "yyyy-mm-dd hh:mm:ss" layout from Lines. 06:00:00 gives
      // 21,600 seconds, which adds 0.25 to the day serial.
      const int seconds = Digits(w.substr(11, 2)) * 3600 + Digits(w.substr(14, 2)) * 60 + Digits(w.substr(17, 2));
      when.push_back(day + seconds / 86400.0);
      cell.emplace_back(parts[1]);
      bsc.emplace_back(parts[2]);
      calls.push_back(Digits(parts[3]));
      double value = 0;
      std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), value);
      traffic.push_back(value);
      std::from_chars(parts[5].data(), parts[5].data() + parts[5].size(), value);
      load.push_back(value);
    }
    benchmark::DoNotOptimize(when.data());
    benchmark::DoNotOptimize(load.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int times : kTimes) b->Arg(times);
  // A fixed iteration count makes Google Benchmark append "/iterations:2" to the name, and the
  // lookup in main spells out that suffix. Change both together.
  b->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(PanelLoad)->Apply(Sizes);
BENCHMARK(PlainVectors)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  // Both sizes are generated before any benchmark runs.
  for (const int times : kTimes) Lines(times);
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* name, int times) {
    return reporter.rates[std::string(name) + "/" + std::to_string(times) + "/iterations:2"];
  };
  const double ours = rate("PanelLoad", kTimes[1]);
  const double limit = rate("PlainVectors", kTimes[1]);
  std::printf("\nrows per second, 1,000,000 row texts:%20s %14s  %s\n", "DataAddRowData", "plain vectors",
              "ratio (goal >= 0.3)");
  // A benchmark left out by a command-line filter has no rate, so the division is guarded and
  // prints 0 instead.
  std::printf("  %-36s %14.0f %14.0f  %.3f\n", "one bracket, then EndUpdate", ours, limit,
              limit > 0 ? ours / limit : 0.0);
  // The cost of the whole load, 1,000,000 rows over 100,000.
  const auto growth = [&](const char* name) {
    return bench::CostGrowthFromRates(rate(name, kTimes[0]), rate(name, kTimes[1]));
  };
  std::printf("  cost growth per tenfold rows: DataAddRowData %.2f, plain vectors %.2f\n", growth("PanelLoad"),
              growth("PlainVectors"));
  return 0;
}
