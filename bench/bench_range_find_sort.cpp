// Range.Find and Range.Sort over a report of 10 columns (even columns decimal
// numbers in no order, odd columns texts from 5,000 values), cells per
// second, at 10,000 and 100,000 rows (100,000 and 1,000,000 cells).
//   Find: a text only the last cell holds, looked for from the top by rows,
//   ignoring case, as part of a cell's text: every cell is looked at, each
//   number as its shown text.
//   Sort: the rows by the first column (numbers), then, stably, by the second
//   (texts, ignoring case), ascending: the second column leads, the first
//   breaks its ties.
// The limits, in the same run, over the same values in plain vectors: a
// linear search (each number made text with to_chars, each text compared
// ignoring case) and std::stable_sort of the rows by the same key (texts by
// their lowered forms, lowered once per distinct text), as Sort is stable.
// Prints both rates, their ratios, and the cost growth per tenfold rows of
// both sides.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_range_find_sort
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

constexpr int kColumns = 10;
constexpr int kSizes[] = {10000, 100000};
constexpr std::string_view kNeedle = "Needle-In-The-Last-Cell";

// A cell of the plain side: a number, or a text (its index in `texts`).
struct PlainCell {
  double number = 0;
  int32_t text = -1;
};
using PlainRow = std::array<PlainCell, kColumns>;

struct Report {
  std::filesystem::path spool;
  std::vector<std::string> texts;      // distinct texts, by index
  std::vector<std::string> lowered;    // the same, lowered
  std::vector<PlainRow> rows;
};

std::map<int, Report> gReports;

Report MakeReport(const std::filesystem::path& folder, int rows) {
  Report report;
  for (int i = 0; i < 5000; ++i) report.texts.push_back("Cell-" + std::to_string(i));
  report.texts.emplace_back(kNeedle);
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(seed >> 33);
  };
  std::string text;
  for (int row = 0; row < rows; ++row) {
    PlainRow plain;
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) text += '\t';
      if (row == rows - 1 && column == kColumns - 1) {
        plain[column].text = 5000;
      } else if (column % 2 == 0) {
        const uint32_t n = next() % 10000000;
        text += std::to_string(n / 100) + "." + std::to_string(n % 100);
        plain[column].number = std::stod(std::to_string(n / 100) + "." + std::to_string(n % 100));
        continue;
      } else {
        plain[column].text = static_cast<int32_t>(next() % 5000);
      }
      text += report.texts[static_cast<size_t>(plain[column].text)];
    }
    text += "\r\n";
    report.rows.push_back(plain);
  }
  for (const std::string& t : report.texts) {
    std::string lower = t;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    report.lowered.push_back(lower);
  }
  report.spool = folder / ("report" + std::to_string(rows) + ".txt");
  std::ofstream(report.spool, std::ios::binary) << text;
  return report;
}

std::string LastCell(int rows) { return "J" + std::to_string(rows); }

void ModelFind(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gReports.at(rows).spool.string());
  const spreadsheet::RangePtr range = book->ActiveSheet()->Range("A1:" + LastCell(rows));
  const std::string what = "needle-in";
  for (auto _ : state) {
    const spreadsheet::RangePtr found = range->Find(what);
    if (!found || found->Row() != rows) state.SkipWithError("Find missed the last cell");
  }
  book->Close();
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
         }) != text.end();
}

void LimitFind(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const Report& report = gReports.at(rows);
  const std::string what = "needle-in";
  for (auto _ : state) {
    int64_t found = -1;
    for (size_t i = 0; i < report.rows.size() && found < 0; ++i) {
      for (const PlainCell& cell : report.rows[i]) {
        std::string_view text;
        char shown[32];
        if (cell.text >= 0) {
          text = report.texts[static_cast<size_t>(cell.text)];
        } else {
          const auto result = std::to_chars(shown, shown + sizeof shown, cell.number);
          text = std::string_view(shown, static_cast<size_t>(result.ptr - shown));
        }
        if (ContainsIgnoringCase(text, what)) {
          found = static_cast<int64_t>(i);
          break;
        }
      }
    }
    if (found != rows - 1) state.SkipWithError("the limit missed the last cell");
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

// Each run sorts the report as it was read: the reading is not timed.
void ModelSort(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto app = std::make_shared<spreadsheet::Application>();
  for (auto _ : state) {
    state.PauseTiming();
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gReports.at(rows).spool.string());
    const spreadsheet::RangePtr range = book->ActiveSheet()->Range("A1:" + LastCell(rows));
    state.ResumeTiming();
    range->Sort(runtime::Variant(1));
    range->Sort(runtime::Variant(2));
    state.PauseTiming();
    book->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

// Numbers before texts, as the model orders a column of both.
bool PlainLess(const Report& report, const PlainCell& a, const PlainCell& b) {
  if ((a.text >= 0) != (b.text >= 0)) return a.text < 0;
  if (a.text < 0) return a.number < b.number;
  return report.lowered[static_cast<size_t>(a.text)] < report.lowered[static_cast<size_t>(b.text)];
}

void LimitSort(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const Report& report = gReports.at(rows);
  std::vector<PlainRow> sorted;
  for (auto _ : state) {
    state.PauseTiming();
    sorted = report.rows;
    state.ResumeTiming();
    for (const size_t key : {size_t{0}, size_t{1}}) {
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](const PlainRow& a, const PlainRow& b) { return PlainLess(report, a[key], b[key]); });
    }
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * rows * kColumns);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  for (const int rows : kSizes) gReports.emplace(rows, MakeReport(prefix.Path(), rows));

  const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
      {"ModelFind", &ModelFind}, {"LimitFind", &LimitFind}, {"ModelSort", &ModelSort}, {"LimitSort", &LimitSort}};
  for (const int rows : kSizes) {
    for (const auto& [name, run] : runs) {
      benchmark::RegisterBenchmark(name, run)->Arg(rows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const std::string& name, int rows) {
    return reporter.rates[name + "/" + std::to_string(rows) + "/min_time:1.000"];
  };
  const auto growth = [&](const std::string& name) {
    return bench::CostGrowthFromRates(rate(name, kSizes[0]), rate(name, kSizes[1]));
  };
  for (const char* what : {"Find", "Sort"}) {
    const std::string model = std::string("Model") + what;
    const std::string limit = std::string("Limit") + what;
    std::printf("\nRange.%s, cells per second:%27s %14s  %s\n", what, "model", "plain", "ratio");
    for (const int rows : kSizes) {
      const double ours = rate(model, rows);
      const double plain = rate(limit, rows);
      std::printf("  %9d cells (%d rows x 10) %17s %14.0f %14.0f  %.3f\n", rows * kColumns, rows, "", ours, plain,
                  plain > 0 ? ours / plain : 0.0);
    }
    std::printf("  cost growth per tenfold rows: model %.2f, plain %.2f\n", growth(model), growth(limit));
  }
  return 0;
}
