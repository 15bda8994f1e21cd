// Report text into the workbook model, cells per second: Workbooks.Open of a
// spool text of 100,000 rows by 10 columns (even columns decimal numbers, odd
// columns texts from 5,000 values, CR LF lines), then Close. The limit, in
// the same run: reading the same file and splitting it into fields, each
// number converted with from_chars and each text kept as a view of the read
// bytes. Prints both rates, their ratio, and the model's bytes per cell.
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

constexpr int kRows = 100000;
constexpr int kColumns = 10;
constexpr int64_t kCells = int64_t{kRows} * kColumns;

std::filesystem::path gSpool;

void WriteSpool(const std::filesystem::path& path) {
  std::string text;
  text.reserve(12'000'000);
  for (int row = 0; row < kRows; ++row) {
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
  for (auto _ : state) {
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gSpool.string());
    benchmark::DoNotOptimize(book.get());
    book->Close();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

void PlainSplit(benchmark::State& state) {
  std::vector<double> numbers;
  std::vector<std::string_view> texts;
  for (auto _ : state) {
    numbers.clear();
    texts.clear();
    std::string bytes(std::filesystem::file_size(gSpool), '\0');
    const int fd = ::open(gSpool.c_str(), O_RDONLY);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, std::min<size_t>(1 << 20, bytes.size() - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
      const char* field = p;
      while (p < end && *p != '\t' && *p != '\r' && *p != '\n') ++p;
      double value = 0;
      if (std::from_chars(field, p, value).ptr == p) {
        numbers.push_back(value);
      } else {
        texts.emplace_back(field, static_cast<size_t>(p - field));
      }
      if (p < end && *p == '\r') ++p;
      ++p;
    }
    benchmark::DoNotOptimize(numbers.data());
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

BENCHMARK(Model)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSplit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  gSpool = prefix.Path() / "spool.txt";
  WriteSpool(gSpool);

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double ours = reporter.rates["Model"];
  const double limit = reporter.rates["PlainSplit"];
  std::printf("\ntext import, cells per second:%25s %14s  %s\n", "model", "plain split", "ratio");
  std::printf("  %-48s %14.0f %14.0f  %.3f\n", "1,000,000 cells (100,000 rows x 10)", ours, limit,
              limit > 0 ? ours / limit : 0.0);

  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gSpool.string());
  std::printf("  model memory: %zu bytes, %.1f bytes a cell\n", book->MemoryUsage(),
              static_cast<double>(book->MemoryUsage()) / static_cast<double>(kCells));
  return 0;
}
