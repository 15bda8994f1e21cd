// Report text into the workbook model, cells per second: Workbooks.Open of a
// spool text of 10,000 and of 100,000 rows by 10 columns (even columns decimal
// numbers, odd columns texts from 5,000 values, CR LF lines), then Close. The
// limit, in the same run: reading the same file and splitting it into fields,
// each kept in file order as a 16-byte cell holding the number from_chars
// gives or the place of the text in the read bytes, with where each row's
// cells begin. Each round reuses the last round's cell memory, as the model's
// allocator hands a closed workbook's memory to the next one.
// Prints both rates, their ratio, and the model's bytes per cell.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_text_import
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace {

constexpr int kSizes[] = {10000, 100000};
constexpr int kColumns = 10;

std::filesystem::path gFolder;

std::filesystem::path SpoolOf(int64_t rows) { return gFolder / ("spool" + std::to_string(rows) + ".txt"); }

void WriteSpool(const std::filesystem::path& path, int rows) {
  std::string text;
  text.reserve(static_cast<size_t>(rows) * 120);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) text += '\t';
      const int n = row * kColumns + column;
      if (column % 2 == 0) {
        text += std::to_string(n) + "." + std::to_string(n % 97);
      } else {
        text += "Cell-" + std::to_string(n % 5000);
      }
    }
    text += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

void Model(benchmark::State& state) {
  const auto app = std::make_shared<spreadsheet::Application>();
  const std::string spool = SpoolOf(state.range(0)).string();
  for (auto _ : state) {
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(spool);
    benchmark::DoNotOptimize(book.get());
    book->Close();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}

struct PlainCell {
  bool text;
  union {
    double number;
    struct {
      uint32_t offset;
      uint32_t length;
    } bytes;
  };
};
static_assert(sizeof(PlainCell) == 16);

void PlainSplit(benchmark::State& state) {
  const std::filesystem::path spool = SpoolOf(state.range(0));
  std::vector<PlainCell> cells;
  std::vector<uint32_t> rowStarts;
  for (auto _ : state) {
    cells.clear();
    rowStarts.clear();
    std::string bytes(std::filesystem::file_size(spool), '\0');
    const int fd = ::open(spool.c_str(), O_RDONLY);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, std::min<size_t>(1 << 20, bytes.size() - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    bool lineStart = true;
    while (p < end) {
      if (lineStart) rowStarts.push_back(static_cast<uint32_t>(cells.size()));
      const char* field = p;
      while (p < end && *p != '\t' && *p != '\r' && *p != '\n') ++p;
      PlainCell cell{};
      if (std::from_chars(field, p, cell.number).ptr != p) {
        cell.text = true;
        cell.bytes = {static_cast<uint32_t>(field - bytes.data()), static_cast<uint32_t>(p - field)};
      }
      cells.push_back(cell);
      lineStart = p < end && *p != '\t';
      if (p < end && *p == '\r') ++p;
      ++p;
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::DoNotOptimize(rowStarts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}

BENCHMARK(Model)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSplit)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  gFolder = prefix.Path();
  for (const int rows : kSizes) WriteSpool(SpoolOf(rows), rows);

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\ntext import, cells per second:%25s %14s  %s\n", "model", "plain split", "ratio");
  for (const int rows : kSizes) {
    const double ours = reporter.rates["Model/" + std::to_string(rows)];
    const double limit = reporter.rates["PlainSplit/" + std::to_string(rows)];
    const std::string label =
        std::to_string(int64_t{rows} * kColumns) + " cells (" + std::to_string(rows) + " rows x 10)";
    std::printf("  %-48s %14.0f %14.0f  %.3f\n", label.c_str(), ours, limit, limit > 0 ? ours / limit : 0.0);
  }

  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(SpoolOf(kSizes[1]).string());
  const double cells = static_cast<double>(kSizes[1]) * kColumns;
  std::printf("  model memory at %d rows: %zu bytes, %.1f bytes a cell\n", kSizes[1], book->MemoryUsage(),
              static_cast<double>(book->MemoryUsage()) / cells);
  return 0;
}
