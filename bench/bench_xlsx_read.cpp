// A saved workbook back into the model, cells per second: Workbooks.Open of an
// .xlsx the model wrote (a report of 10 columns, even columns decimal numbers,
// odd columns texts from 5,000 values), then Close, at 10,000 and 100,000
// rows. The limit, in the same run: libzip and pugixml reading the same
// file's shared strings (when it has them) and sheet, each cell's reference
// parsed, each number converted with from_chars and each text kept as a view
// of the parsed bytes. Prints both rates, their ratio, and the cost growth
// per tenfold rows of both sides.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_xlsx_read
#include <benchmark/benchmark.h>
#include <zip.h>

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
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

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

void Limit(benchmark::State& state) {
  const std::string path = gFiles.at(static_cast<int>(state.range(0))).string();
  std::vector<std::string_view> shared;
  std::vector<std::pair<PlainCell, double>> numbers;
  std::vector<std::pair<PlainCell, std::string_view>> texts;
  for (auto _ : state) {
    shared.clear();
    numbers.clear();
    texts.clear();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
      state.SkipWithError("zip_open failed");
      return;
    }
    std::string stringsBytes;
    pugi::xml_document strings;
    if (ReadMember(archive, "xl/sharedStrings.xml", stringsBytes)) {
      strings.load_buffer_inplace(stringsBytes.data(), stringsBytes.size());
      for (pugi::xml_node si : strings.child("sst").children("si")) shared.push_back(si.child("t").child_value());
    }
    std::string sheetBytes;
    if (!ReadMember(archive, "xl/worksheets/sheet1.xml", sheetBytes)) {
      zip_discard(archive);
      state.SkipWithError("no sheet");
      return;
    }
    zip_discard(archive);
    pugi::xml_document sheet;
    sheet.load_buffer_inplace(sheetBytes.data(), sheetBytes.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row")) {
      for (pugi::xml_node c : row.children("c")) {
        PlainCell cell{};
        if (!ParseReference(c.attribute("r").value(), cell)) continue;
        const std::string_view type = c.attribute("t").value();
        if (type == "inlineStr") {
          texts.emplace_back(cell, c.child("is").child("t").child_value());
        } else if (type == "s") {
          size_t index = 0;
          const std::string_view v = c.child("v").child_value();
          std::from_chars(v.data(), v.data() + v.size(), index);
          if (index < shared.size()) texts.emplace_back(cell, shared[index]);
        } else {
          double value = 0;
          const std::string_view v = c.child("v").child_value();
          std::from_chars(v.data(), v.data() + v.size(), value);
          numbers.emplace_back(cell, value);
        }
      }
    }
    benchmark::DoNotOptimize(numbers.data());
    benchmark::DoNotOptimize(texts.data());
  }
  if (numbers.size() + texts.size() != static_cast<size_t>(state.range(0)) * kColumns) {
    state.SkipWithError("the limit missed cells");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  for (const int rows : kSizes) gFiles.emplace(rows, SaveWorkbook(prefix.Path(), rows));

  for (const int rows : kSizes) {
    for (const auto& [name, run] : {std::pair{"Model", &Model}, std::pair{"Limit", &Limit}}) {
      benchmark::RegisterBenchmark(name, run)->Arg(rows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* side, int rows) {
    return reporter.rates[std::string(side) + "/" + std::to_string(rows) + "/min_time:1.000"];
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
