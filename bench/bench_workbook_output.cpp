// Report text to a workbook file, cells per second: Workbooks.Open of a spool
// text of 100,000 rows by 10 columns (even columns decimal numbers, odd
// columns texts from 5,000 values, CR LF lines), SaveAs .xlsx, Close, in real
// time. The limit, in the same run: the same cells already in memory written
// by libxlsxwriter in a tight loop with the same options and sheet name; its
// zip calls go through the model's stand-in too, so both deflate alike.
// Then a user's openpyxl script doing the same job (run once, as a child of
// /usr/bin/python3), its archive deflated at our level (1) rather than at
// zlib's default, and our speed-up over it. Before the runs a forked child
// loads the text, saves it, and reports the model's size, the growth of its
// resident size and its peak resident size.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_workbook_output
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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
std::filesystem::path gFolder;
std::vector<double> gNumbers;     // row-major, the even columns
std::vector<std::string> gTexts;  // row-major, the odd columns

std::string NumberText(int n) { return std::to_string(n) + "." + std::to_string(n % 97); }

void WriteSpool(const std::filesystem::path& path) {
  std::string text;
  text.reserve(12'000'000);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) text += '\t';
      const int n = row * kColumns + column;
      if (column % 2 == 0) {
        text += NumberText(n);
        gNumbers.push_back(std::stod(NumberText(n)));
      } else {
        gTexts.push_back("Cell-" + std::to_string(n % 5000));
        text += gTexts.back();
      }
    }
    text += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

void Model(benchmark::State& state) {
  const auto app = std::make_shared<spreadsheet::Application>();
  const std::string out = (gFolder / "model.xlsx").string();
  for (auto _ : state) {
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gSpool.string());
    book->SaveAs(out);
    book->Close();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

void Libxlsxwriter(benchmark::State& state) {
  const std::string out = (gFolder / "limit.xlsx").string();
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "spool");
    size_t number = 0;
    size_t text = 0;
    for (lxw_row_t row = 0; row < kRows; ++row) {
      for (lxw_col_t column = 0; column < kColumns; ++column) {
        if (column % 2 == 0) {
          worksheet_write_number(sheet, row, column, gNumbers[number++], nullptr);
        } else {
          worksheet_write_string(sheet, row, column, gTexts[text++].c_str(), nullptr);
        }
      }
    }
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

// Ten runs each: one run of either is at the mercy of the machine, and
// three still left the ratio to a few slow ones.
BENCHMARK(Model)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Libxlsxwriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Saved as Workbook.save does, but into an archive at our deflate level.
constexpr const char* kOpenpyxlScript = R"(import csv, sys
from zipfile import ZipFile, ZIP_DEFLATED
from openpyxl import Workbook
from openpyxl.writer.excel import ExcelWriter
book = Workbook(write_only=True)
sheet = book.create_sheet("spool")
with open(sys.argv[1], newline="") as f:
    for row in csv.reader(f, delimiter="\t"):
        out = []
        for field in row:
            try:
                out.append(float(field))
            except ValueError:
                out.append(field)
        sheet.append(out)
ExcelWriter(book, ZipFile(sys.argv[2], "w", ZIP_DEFLATED, allowZip64=True, compresslevel=1)).save()
)";

// Seconds the openpyxl script took, or below 0 when openpyxl is missing.
double OpenpyxlSeconds() {
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) return -1;
  const std::filesystem::path script = gFolder / "user_script.py";
  std::ofstream(script) << kOpenpyxlScript;
  const std::string command =
      "/usr/bin/python3 " + script.string() + " " + gSpool.string() + " " + (gFolder / "openpyxl.xlsx").string();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1;
}

long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

struct Memory {
  size_t model;
  long growth;
  long peak;
};

// Measured in a fresh child, so nothing of the runs counts.
bool MeasureMemory(Memory& memory) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = ResidentBytes();
    const auto app = std::make_shared<spreadsheet::Application>();
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(gSpool.string());
    Memory m{book->MemoryUsage(), ResidentBytes() - before, 0};
    book->SaveAs((gFolder / "memory.xlsx").string());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    m.peak = usage.ru_maxrss * 1024;
    const bool written = ::write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  const bool read = pid > 0 && ::read(fds[0], &memory, sizeof memory) == static_cast<ssize_t>(sizeof memory);
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  gFolder = prefix.Path();
  gSpool = gFolder / "spool.txt";
  WriteSpool(gSpool);

  Memory memory{};
  const bool measured = MeasureMemory(memory);

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double ours = reporter.rates["Model"];
  const double limit = reporter.rates["Libxlsxwriter"];
  std::printf("\nworkbook output, cells per second:%22s %14s  %s\n", "model", "libxlsxwriter", "ratio");
  std::printf("  %-48s %14.0f %14.0f  %.3f (goal >= 0.83)\n", "1,000,000 cells (100,000 rows x 10)", ours, limit,
              limit > 0 ? ours / limit : 0.0);
  const double openpyxl = OpenpyxlSeconds();
  if (openpyxl < 0) {
    std::printf("  openpyxl: not installed\n");
  } else {
    const double ourSeconds = ours > 0 ? static_cast<double>(kCells) / ours : 0;
    std::printf("  openpyxl write-only script, deflate level 1: %.2f s, ours %.2f s: speed-up %.1fx (goal >= 6x)\n",
                openpyxl,
                ourSeconds, ourSeconds > 0 ? openpyxl / ourSeconds : 0.0);
  }
  if (measured) {
    std::printf("  memory: model %.1f MB (goal <= 40), resident growth %.1f MB, peak resident %.1f MB (goal <= 120)\n",
                static_cast<double>(memory.model) / 1e6, static_cast<double>(memory.growth) / 1e6,
                static_cast<double>(memory.peak) / 1e6);
  } else {
    std::printf("  memory: the measuring child failed\n");
  }
  return 0;
}
