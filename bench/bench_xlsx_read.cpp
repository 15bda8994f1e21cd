// A saved workbook back into the model, cells per second: Workbooks.Open of an
// .xlsx the model wrote (a report of 10 columns, even columns decimal numbers,
// odd columns texts from 5,000 values), then Close, at 10,000 and 100,000
// rows. The limit, in the same run: libzip and pugixml reading the same
// file's shared strings (when it has them) and sheet, each cell's reference
// parsed, each number converted with from_chars and each text kept as a view
// of the parsed bytes, all of it made afresh each round as the model makes a
// workbook; after the rounds its cells are checked against the model's.
// Prints both rates, their ratio, and the cost growth per tenfold rows of
// both sides. Both sides run with the allocator's thresholds fixed (see
// main) and after a warm-up, so that neither pays the first touch of its
// memory in its timed rounds: at 100,000 rows the model's one round would
// otherwise hold some 80,000 page faults the limit spreads over its rounds.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_xlsx_read
#include <benchmark/benchmark.h>
#include <zip.h>

#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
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

std::map<int, std::filesystem::path> gFiles;

// The report as a spool text, opened and saved as .xlsx by the model.
std::filesystem::path SaveWorkbook(const std::filesystem::path& folder, int rows) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) text += '\t';
      const int n = row * kColumns + column;
      text += column % 2 == 0 ? std::to_string(n) + "." + std::to_string(n % 97) : "Cell-" + std::to_string(n % 5000);
    }
    text += "\r\n";
  }
  const std::filesystem::path spool = folder / ("report" + std::to_string(rows) + ".txt");
  std::ofstream(spool, std::ios::binary) << text;
  const std::filesystem::path saved = folder / ("report" + std::to_string(rows) + ".xlsx");
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(spool.string());
  book->SaveAs(saved.string());
  book->Close();
  return saved;
}

void Model(benchmark::State& state) {
  const std::string path = gFiles.at(static_cast<int>(state.range(0))).string();
  const auto app = std::make_shared<spreadsheet::Application>();
  for (auto _ : state) {
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(path);
    benchmark::DoNotOptimize(book.get());
    book->Close();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}

bool ReadMember(zip_t* archive, const char* name, std::string& bytes) {
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) != 0) return false;
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) return false;
  bytes.resize(stat.size);
  const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
  zip_fclose(file);
  return got == static_cast<zip_int64_t>(stat.size);
}

struct PlainCell {
  int32_t row;
  int32_t column;
};

bool ParseReference(std::string_view ref, PlainCell& cell) {
  size_t i = 0;
  int32_t column = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') column = column * 26 + (ref[i++] - 'A' + 1);
  int32_t row = 0;
  const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  cell = {row, column};
  return ec == std::errc() && end == ref.data() + ref.size() && column > 0;
}

// One read of the file by the limit: the parts' bytes, which its texts view,
// and the cells. Made fresh for each round, as the model's workbook is.
struct PlainRead {
  std::string stringsBytes;
  std::string sheetBytes;
  pugi::xml_document strings;
  pugi::xml_document sheet;
  std::vector<std::string_view> shared;
  std::vector<std::pair<PlainCell, double>> numbers;
  std::vector<std::pair<PlainCell, std::string_view>> texts;
};

// Nothing, or what went wrong.
const char* ReadPlain(const std::string& path, PlainRead& read) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return "zip_open failed";
  if (ReadMember(archive, "xl/sharedStrings.xml", read.stringsBytes)) {
    // As the model parses every part: a text of spaces alone is kept.
    read.strings.load_buffer_inplace(read.stringsBytes.data(), read.stringsBytes.size(),
                                     pugi::parse_default | pugi::parse_ws_pcdata);
    for (pugi::xml_node si : read.strings.child("sst").children("si")) read.shared.push_back(si.child("t").child_value());
  }
  if (!ReadMember(archive, "xl/worksheets/sheet1.xml", read.sheetBytes)) {
    zip_discard(archive);
    return "no sheet";
  }
  zip_discard(archive);
  read.sheet.load_buffer_inplace(read.sheetBytes.data(), read.sheetBytes.size(),
                                 pugi::parse_default | pugi::parse_ws_pcdata);
  for (pugi::xml_node row : read.sheet.child("worksheet").child("sheetData").children("row")) {
    for (pugi::xml_node c : row.children("c")) {
      PlainCell cell{};
      if (!ParseReference(c.attribute("r").value(), cell)) continue;
      const std::string_view type = c.attribute("t").value();
      if (type == "inlineStr") {
        read.texts.emplace_back(cell, c.child("is").child("t").child_value());
      } else if (type == "s") {
        size_t index = 0;
        const std::string_view v = c.child("v").child_value();
        std::from_chars(v.data(), v.data() + v.size(), index);
        if (index < read.shared.size()) read.texts.emplace_back(cell, read.shared[index]);
      } else {
        double value = 0;
        const std::string_view v = c.child("v").child_value();
        std::from_chars(v.data(), v.data() + v.size(), value);
        read.numbers.emplace_back(cell, value);
      }
    }
  }
  return nullptr;
}

// Whether the limit's cells are the model's, cell by cell (not timed).
bool SameAsModel(const std::string& path, int rows, const PlainRead& read) {
  if (read.numbers.size() + read.texts.size() != static_cast<size_t>(rows) * kColumns) return false;
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(path);
  const runtime::Variant values = book->ActiveSheet()->Range("A1:J" + std::to_string(rows))->Value();
  const runtime::VariantArray& model = values.AsArray();
  bool same = true;
  for (const auto& [cell, number] : read.numbers) same = same && model.At(cell.row, cell.column) == runtime::Variant(number);
  for (const auto& [cell, text] : read.texts) same = same && model.At(cell.row, cell.column) == runtime::Variant(text);
  book->Close();
  return same;
}

void Limit(benchmark::State& state) {
  const std::string path = gFiles.at(static_cast<int>(state.range(0))).string();
  for (auto _ : state) {
    PlainRead read;
    if (const char* error = ReadPlain(path, read)) {
      state.SkipWithError(error);
      return;
    }
    benchmark::DoNotOptimize(read.numbers.data());
    benchmark::DoNotOptimize(read.texts.data());
  }
  PlainRead check;
  if (ReadPlain(path, check) != nullptr || !SameAsModel(path, static_cast<int>(state.range(0)), check)) {
    state.SkipWithError("the limit's cells are not the model's");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides make their buffers afresh each round. Left to glibc's moving
  // thresholds, whether those come from new mappings (a page fault every
  // 4 KB) or from memory freed before depends on the largest block either
  // side freed last, which moved the limit by up to 13 times between builds.
  // Fixed high, every round of either side reuses what its last round freed.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const bench::PrivatePrefix prefix;
  for (const int rows : kSizes) gFiles.emplace(rows, SaveWorkbook(prefix.Path(), rows));

  for (const int rows : kSizes) {
    for (const auto& [name, run] : {std::pair{"Model", &Model}, std::pair{"Limit", &Limit}}) {
      benchmark::RegisterBenchmark(name, run)->Arg(rows)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(1.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* side, int rows) {
    return reporter.rates[std::string(side) + "/" + std::to_string(rows) + "/min_time:1.000/min_warmup_time:0.500"];
  };
  std::printf("\nxlsx read, cells per second:%27s %14s  %s\n", "model", "libzip+pugixml", "ratio");
  for (const int rows : kSizes) {
    const double ours = rate("Model", rows);
    const double limit = rate("Limit", rows);
    std::printf("  %9d cells (%d rows x 10) %17s %14.0f %14.0f  %.3f\n", rows * kColumns, rows, "", ours, limit,
                limit > 0 ? ours / limit : 0.0);
  }
  const auto growth = [&](const char* side) {
    return bench::CostGrowthFromRates(rate(side, kSizes[0]), rate(side, kSizes[1]));
  };
  std::printf("  cost growth per tenfold rows: model %.2f, libzip+pugixml %.2f\n", growth("Model"), growth("Limit"));
  return 0;
}
