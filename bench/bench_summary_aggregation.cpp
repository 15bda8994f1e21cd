// The Summary sheet's totals: 1,000,000 data rows in four server blocks,
// ten columns (W = 4; NA, Sum, Average, Constant, Min; Sum and Average
// weighted on every server), aggregated by CXServerRpt's AggregateTotals and
// AggregateData as CreateReport runs them (AggregateTotalsAndData: one walk
// over the cells for both), beside the limit: the same values in plain
// vectors, each server's rows one run as on the sheet, folded in one loop
// into each server's totals and the grand totals. The limit keeps only what
// the types ask for: the weighted sum and the sum of weights of the two
// weighted columns, the largest of the Constant column and the smallest of
// the Min column (six figures a set from six columns; NA and the unused
// weights are not read), and its totals must equal those the model wrote.
// (The rows' servers are known by their block on both sides: no side looks
// a server up per row.) The same at a tenth of the rows, for the growth of
// both sides per tenfold size. Also prints, without a goal, the two steps
// run one by one (a walk each) and the whole CreateReport over four server
// sheets of the full size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bookforge/cxserver_rpt.hpp"
#include "bookforge/cxsvr_rpt_ranges.hpp"
#include "sheetplan/ccolumns.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

constexpr int32_t kServers = 4;
constexpr int32_t kRowsPerServer = 250'000;
constexpr int32_t kSizes[] = {kServers * kRowsPerServer / 10, kServers * kRowsPerServer};
constexpr int32_t kColumns = 10;  // the server column, five aggregated, four weights
constexpr int16_t kWeights = 4;
const char* const kTypes[] = {"NA", "Sum", "Average", "Constant", "Min"};

double ValueAt(int32_t row, int32_t column) { return static_cast<double>((row * 7 + column * 13) % 1000) / 4.0; }
double WeightAt(int32_t row) { return static_cast<double>(row % 5 + 1); }

// Column c of a server's summary (2 to 10); weights in 7 to 10.
double CellAt(int32_t row, int32_t column) { return column >= 7 ? WeightAt(row) : ValueAt(row, column); }

std::shared_ptr<sheetplan::CColumns> Flags() {
  auto flags = std::make_shared<sheetplan::CColumns>();
  for (int32_t item = 1; item <= kColumns - 1; ++item) flags->Add(item == 2 || item == 3 ? "1" : "0", "");
  return flags;
}

struct Summary {
  spreadsheet::ApplicationPtr app = std::make_shared<spreadsheet::Application>();
  std::unique_ptr<bookforge::CXServerRpt> report;
  spreadsheet::WorksheetPtr sheet;
};

// The sheet as OutputReportData, Totals and AggregationTypes leave it.
Summary BuildSummary(int32_t rowsPerServer) {
  Summary s;
  spreadsheet::SetRunningApplication(s.app);
  const auto book = s.app->Workbooks()->Add();
  s.sheet = book->Worksheets()->Item(1);
  s.sheet->Name("Summary");
  s.report = std::make_unique<bookforge::CXServerRpt>();
  auto& report = *s.report;
  report.Workbook(book);
  report.Summary(s.sheet);
  report.WeightFactorCount(kWeights);
  report.AggregatedCount(kColumns - kWeights);
  auto& ranges = *report.Ranges();
  for (int32_t c = 1; c <= kColumns; ++c) {
    s.sheet->Cells(5, c)->Value(runtime::Variant("H" + std::to_string(c)));
    s.sheet->Cells(6, c)->Value(runtime::Variant("h" + std::to_string(c)));
  }
  ranges.ColumnHeads(s.sheet->Range(s.sheet->Cells(5, 1), s.sheet->Cells(6, kColumns)));
  int32_t top = 7;
  for (int32_t server = 1; server <= kServers; ++server) {
    const std::string name = "S" + std::to_string(server);
    s.sheet->Cells(top, 1)->Value(runtime::Variant(name));
    runtime::VariantArray values(1, rowsPerServer, 1, kColumns - 1);
    for (int32_t r = 1; r <= rowsPerServer; ++r) {
      for (int32_t c = 2; c <= kColumns; ++c) values.At(r, c - 1) = CellAt(top + r, c);
    }
    s.sheet->Range(s.sheet->Cells(top + 1, 2), s.sheet->Cells(top + rowsPerServer, kColumns))
        ->Value(runtime::Variant(std::move(values)));
    ranges.AddData(s.sheet->Range(s.sheet->Cells(top, 1), s.sheet->Cells(top + rowsPerServer, kColumns)), name);
    ranges.UseWgtFactors().Add(Flags());
    top += rowsPerServer + 1;
  }
  ranges.Total(s.sheet->Range(s.sheet->Cells(top + 1, 1), s.sheet->Cells(top + 1, kColumns)));
  ranges.Aggregation(s.sheet->Range(s.sheet->Cells(top + 2, 1), s.sheet->Cells(top + 2, kColumns - kWeights)));
  ranges.Aggregation()->Cells(1, 1)->Value(runtime::Variant("Aggr. Types"));
  for (int32_t c = 2; c <= kColumns - kWeights; ++c) {
    ranges.Aggregation()->Cells(1, c)->Value(runtime::Variant(c == 2 ? std::string() : std::string(kTypes[c - 2])));
  }
  return s;
}

// By total rows.
std::map<int64_t, Summary> gSummaries;

void RunSteps(benchmark::State& state, bool together) {
  spreadsheet::SetRunningApplication(gSummaries.at(state.range(0)).app);
  auto& report = *gSummaries.at(state.range(0)).report;
  for (auto _ : state) {
    state.PauseTiming();
    for (const spreadsheet::RangePtr& block : report.Ranges()->Data()) block->Rows(1)->Offset(0, 1)->Resize(1, 5)->ClearContents();
    state.ResumeTiming();
    if (together) {
      report.AggregateTotalsAndData();
    } else {
      report.AggregateTotals();
      report.AggregateData();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Model(benchmark::State& state) { RunSteps(state, true); }
void ModelStepByStep(benchmark::State& state) { RunSteps(state, false); }

struct Plain {
  std::vector<size_t> serverEnds;            // one past each server's last row
  std::vector<std::vector<double>> columns;  // 2 to 10 at 0 to 8
  size_t Rows() const { return serverEnds.empty() ? 0 : serverEnds.back(); }
};

// Column indexes into Plain::columns: sheet column c is at c - 2, its weight
// kWeights further on.
constexpr size_t kSum = 1;
constexpr size_t kAverage = 2;
constexpr size_t kConstant = 3;
constexpr size_t kMin = 4;

struct Totals {
  double weightedSum[2] = {};  // Sum, Average
  double weights[2] = {};
  double max = std::numeric_limits<double>::lowest();
  double min = std::numeric_limits<double>::max();

  void Add(double sum, double sumWeight, double average, double averageWeight, double constant, double least) {
    weightedSum[0] += sumWeight * sum;
    weights[0] += sumWeight;
    weightedSum[1] += averageWeight * average;
    weights[1] += averageWeight;
    max = std::max(max, constant);
    min = std::min(min, least);
  }
  // The values the model writes into sheet columns 3 to 6.
  std::vector<double> Row() const {
    return {weightedSum[0] / weights[0], weightedSum[1] / weights[1], max, min};
  }
};

std::map<int64_t, Plain> gPlains;

Plain BuildPlain(int32_t rowsPerServer) {
  Plain plain;
  plain.columns.assign(kColumns - 1, std::vector<double>(static_cast<size_t>(kServers * rowsPerServer)));
  size_t at = 0;
  for (int32_t server = 0; server < kServers; ++server) {
    for (int32_t r = 1; r <= rowsPerServer; ++r, ++at) {
      const int32_t row = 7 + server * (rowsPerServer + 1) + r;
      for (int32_t c = 2; c <= kColumns; ++c) plain.columns[static_cast<size_t>(c - 2)][at] = CellAt(row, c);
    }
    plain.serverEnds.push_back(at);
  }
  return plain;
}

struct PlainResult {
  std::vector<Totals> byServer;
  Totals grand;
};

PlainResult Fold(const Plain& plain) {
  PlainResult result;
  result.byServer.resize(plain.serverEnds.size());
  const double* sum = plain.columns[kSum].data();
  const double* sumWeight = plain.columns[kSum + kWeights].data();
  const double* average = plain.columns[kAverage].data();
  const double* averageWeight = plain.columns[kAverage + kWeights].data();
  const double* constant = plain.columns[kConstant].data();
  const double* least = plain.columns[kMin].data();
  size_t row = 0;
  for (size_t server = 0; server < plain.serverEnds.size(); ++server) {
    Totals own;
    Totals grand = result.grand;
    for (; row < plain.serverEnds[server]; ++row) {
      own.Add(sum[row], sumWeight[row], average[row], averageWeight[row], constant[row], least[row]);
      grand.Add(sum[row], sumWeight[row], average[row], averageWeight[row], constant[row], least[row]);
    }
    result.byServer[server] = own;
    result.grand = grand;
  }
  return result;
}

void Limit(benchmark::State& state) {
  const Plain& plain = gPlains.at(state.range(0));
  for (auto _ : state) {
    PlainResult result = Fold(plain);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The model's totals row and each server's, once aggregated, against the
// limit's: the same figures to the bit, and nothing in the NA column.
bool SameTotals(int32_t rows) {
  Summary& summary = gSummaries.at(rows);
  spreadsheet::SetRunningApplication(summary.app);
  auto& report = *summary.report;
  report.AggregateTotalsAndData();
  const PlainResult limit = Fold(gPlains.at(rows));
  const auto same = [&](const spreadsheet::RangePtr& row, const Totals& totals, const char* what) {
    const std::vector<double> expected = totals.Row();
    bool equal = true;
    for (int32_t c = 3; c <= kColumns - kWeights; ++c) {
      const runtime::Variant written = row->Cells(1, c)->Value();
      if (!(written == runtime::Variant(expected[static_cast<size_t>(c - 3)]))) {
        std::fprintf(stderr, "%d rows, %s, column %d: the model wrote %s, the limit has %.17g\n", rows, what, c,
                     runtime::CStr(written).c_str(), expected[static_cast<size_t>(c - 3)]);
        equal = false;
      }
    }
    return equal;
  };
  bool equal = same(report.Ranges()->Total(), limit.grand, "totals row");
  if (!report.Ranges()->Total()->Cells(1, 2)->Value().IsEmpty()) {
    std::fprintf(stderr, "%d rows: the model wrote a total under NA\n", rows);
    equal = false;
  }
  for (int32_t server = 1; server <= kServers; ++server) {
    const std::string what = "server " + std::to_string(server);
    equal = same(*report.Ranges()->Data().Item(server), limit.byServer[static_cast<size_t>(server - 1)], what.c_str()) &&
            equal;
  }
  return equal;
}

std::string ServerText(int32_t server) {
  std::string text;
  text.reserve(static_cast<size_t>(kRowsPerServer) * 60);
  for (int row = 1; row <= 9; ++row) text += "Line\r\n";
  text += "Report: C:\\r\\Daily\r\nTemplate: Std\r\n";
  std::string headings;
  for (int32_t c = 1; c < kColumns; ++c) headings += "\tH" + std::to_string(c);
  text += headings + "\r\n" + headings + "\r\nHighlight\r\nSummary\r\n";
  char number[32];
  for (int32_t r = 1; r <= kRowsPerServer; ++r) {
    text += "e";
    for (int32_t c = 2; c <= kColumns; ++c) {
      std::snprintf(number, sizeof number, "\t%g", CellAt(r + server, c));
      text += number;
    }
    text += "\r\n";
  }
  text += "\r\n_PACE_CONTROL_INFORMATION_\r\nNumIndCols\t2\r\nNumSumCols\t9\r\nNumNHighCols\t2\r\nSaveAsType\t1\r\n"
          "UserDefinedMacro\tNone\r\nLowRank\t1\r\nHighRank\t10\r\nOrientation\tLandscape\r\nIndGraphType\tNone\r\n"
          "SumGraphType\tBar\r\nReportCompInd\tNone\r\nReportCompSummary\tEntity\r\nReduction\tAuto\r\n"
          "ManRedRatio\t100\r\nPagesWide\t1\r\nPagesTall\t2\r\nStyleSheet\tDefault\r\nHideFields\tNone\r\n"
          "SumSortInfo\tNone\r\nIndSortInfo\tNone\r\nSummColLabels" + headings +
          "\r\nIndColLabels\tCalls\tDrops\r\nNHighColLabels\tNone\r\nReportType\t1\r\nSplitColumns\t0\r\n"
          "EntityListStart\r\nEntityListEnd\r\nSummaryReport\t10\t" + std::to_string(15 + kRowsPerServer) +
          "\t15\t11\t12\t13\t14\r\nNHighReport\tNone\r\nErrorReport\tNone\r\nMissingReport\tNone\r\n"
          "directory\tC:\\R\r\nfilename\tDaily\r\ntodisplay\t1\r\ntoprinter\t0\r\ntofile\t0\r\n"
          "AggregationTypes\tNA\tSum\tAverage\tConstant\tMin\r\nWeightFactors\t0\t1\t1\t0\t0\t0\t0\t0\t0\r\n"
          "GenericHeading1" + headings + "\r\nGenericHeading2" + headings +
          "\r\nNumWgtFactors\t4\r\n_PACE_CONTROL_INFORMATION_";
  return text;
}

double CreateReportSeconds(const std::filesystem::path& folder) {
  const auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::SetRunningApplication(app);
  spreadsheet::WorkbookPtr book;
  for (int32_t server = 1; server <= kServers; ++server) {
    const auto path = folder / ("S" + std::to_string(server) + ".txt");
    std::ofstream(path, std::ios::binary) << ServerText(server);
    const auto opened = app->Workbooks()->Open(path.string());
    const auto sheet = opened->Worksheets()->Item(1);
    if (book) sheet->Move(nullptr, book->Worksheets()->Item(book->Worksheets()->Count()));
    else book = opened;
    sheet->Names()->Add("ServerID", runtime::Variant(sheet->Range("A1")));
  }
  const auto start = std::chrono::steady_clock::now();
  bookforge::CXServerRpt().CreateReport(book);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  spreadsheet::SetRunningApplication(nullptr);
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  for (const int32_t rows : kSizes) {
    gSummaries.emplace(rows, BuildSummary(rows / kServers));
    gPlains.emplace(rows, BuildPlain(rows / kServers));
  }

  for (const int32_t rows : kSizes) {
    if (!SameTotals(rows)) {
      std::fprintf(stderr, "bench_summary_aggregation: the limit's totals differ from the model's\n");
      return 1;
    }
  }

  for (const int32_t rows : kSizes) {
    for (const auto& [name, run] :
         {std::pair{"Model", &Model}, std::pair{"ModelStepByStep", &ModelStepByStep}, std::pair{"Limit", &Limit}}) {
      benchmark::RegisterBenchmark(name, run)
          ->Arg(rows)
          ->Unit(benchmark::kMillisecond)
          ->MinWarmUpTime(0.5)
          ->MinTime(2.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* side, int32_t rows) {
    return reporter.rates[std::string(side) + "/" + std::to_string(rows) + "/min_time:2.000/min_warmup_time:0.500"];
  };
  std::printf("\nsummary aggregation, rows per second:%18s %14s  %s\n", "model", "plain loop", "ratio");
  for (const int32_t rows : kSizes) {
    const double ours = rate("Model", rows);
    const double limit = rate("Limit", rows);
    std::printf("  %9d rows, 4 servers, 10 columns %18s %14.0f %14.0f  %.3f (goal >= 0.5)\n", rows, "", ours, limit,
                limit > 0 ? ours / limit : 0.0);
  }
  const auto growth = [&](const char* side) {
    return bench::CostGrowthFromRates(rate(side, kSizes[0]), rate(side, kSizes[1]));
  };
  std::printf("  cost growth per tenfold rows: model %.2f, plain loop %.2f: %.2fx the limit's (goal <= 1.2)\n",
              growth("Model"), growth("Limit"), growth("Limit") > 0 ? growth("Model") / growth("Limit") : 0.0);
  std::printf("  the two steps one by one, a walk each (no goal): %.0f rows per second, %.3f of the limit\n",
              rate("ModelStepByStep", kSizes[1]),
              rate("Limit", kSizes[1]) > 0 ? rate("ModelStepByStep", kSizes[1]) / rate("Limit", kSizes[1]) : 0.0);
  gSummaries.clear();
  spreadsheet::SetRunningApplication(nullptr);
  std::printf("  whole CreateReport over four server sheets of 250,000 rows: %.2f s\n",
              CreateReportSeconds(prefix.Path()));
  return 0;
}
