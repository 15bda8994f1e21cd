// The traffic report's main macro on a big report, report rows per second:
// Workbooks.Open of a report text whose summary block holds 10,000 and
// 100,000 entities (plus two small individual blocks and the pace control
// block), then MainProc as the engine runs it: hide fields, links, sort the
// summary by entity, highlight it in five bands, set up the page, save the
// .xlsx and report the task's status to the stand-in data server on
// loopback. The limit, in the same run: the same text read, split and
// written cell for cell (numbers as numbers) with libxlsxwriter in the mode
// the model's writer uses, then saved.
// The limit neither sorts nor highlights: the ratio is what the macro's
// own work and the model's way to the file cost together.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_main_proc
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "bookforge/class_registration.hpp"
#include "dataserver/server.hpp"
#include "reportmacros/macro_folder.hpp"
#include "reportmacros/report_macros.hpp"
#include "runtime/registry.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace {

namespace fs = std::filesystem;
using runtime::Variant;

constexpr int kSizes[] = {10000, 100000};
constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";

// Job 17 and its task 1701, whose status the macro writes.
constexpr std::string_view kJob = R"sql(
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, STATUS_CODE, STATUS_MESSAGE) VALUES
  (17, 'Busy hour reports', 'demo', 1002, 'Running');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORT_NAME, REPORT_TYPE, REPORTKIND, STATUS_CODE, STATUS_MESSAGE) VALUES
  (1701, 17, 'Cell traffic', 'TRAFFIC', 'X', 1002, 'Running');
)sql";

fs::path gFolder;
uint16_t gPort = 0;

fs::path ReportOf(int64_t entities) { return gFolder / ("Cells" + std::to_string(entities) + ".tmp"); }
fs::path Output() { return gFolder / "drive_c" / "Reports"; }

// Two individual blocks (rows 1-16), the summary block from row 17 (title,
// empty row, header, totals, then one row an entity, out of order), an
// empty row, then the block.
void WriteReport(const fs::path& path, int entities) {
  std::string text;
  for (const char* entity : {"Cell A", "Cell B"}) {
    text += std::string("Title of ") + entity + "\r\n\r\n\tCalls\tDrops\tRate\r\n\t100\t10\t1\r\n";
    for (const char* row : {"\t3\t1\t7\r\n", "\t9\t2\t8\r\n", "\t1\t3\t9\r\n", "\t5\t4\t6\r\n"}) text += row;
  }
  text += "Summary title\r\n\r\n\tEntity\tCalls\tRate\r\n\tTotal\t0\t0\r\n";
  for (int i = 0; i < entities; ++i) {
    const int n = (i * 7919) % entities;  // every entity once, out of order
    text += "\tCell " + std::to_string(n) + "\t" + std::to_string(n % 1000) + "\t" + std::to_string(n % 613 - 300) +
            "." + std::to_string(n % 10) + "\r\n";
  }
  const int last = 20 + entities;
  const std::vector<std::string> block = {
      "NumIndCols\t3", "NumSumCols\t3", "NumNHighCols\t2", "SaveAsType\t1", "UserDefinedMacro\tNone",
      "LowRank\t1", "HighRank\t10", "Orientation\tLandscape", "IndGraphType\tNone", "SumGraphType\tBar",
      "ReportCompInd\tNone", "ReportCompSummary\t3", "Reduction\tAuto", "ManRedRatio\t100", "PagesWide\t0",
      "PagesTall\t0", "StyleSheet\tDefault", "HideFields\t3", "SumSortInfo\t1\t0", "IndSortInfo\t1\t1",
      "SummColLabels\tEntity\tCalls\tRate", "IndColLabels\tCalls\tDrops\tRate", "NHighColLabels\tNone",
      "ReportType\t1", "SplitColumns\t0", "EntityListStart", "Cell A\t1\t8\t4\t2\t3\t3\t2",
      "Cell B\t9\t16\t12\t10\t11\t11\t10", "EntityListEnd",
      "SummaryReport\t17\t" + std::to_string(last) + "\t20\t18\t19\t19\t18", "NHighReport\tNone",
      "ErrorReport\tNone", "MissingReport\tNone", "directory\tC:\\Reports", "filename\t=\"Traffic\"",
      "todisplay\t0", "toprinter\t0", "tofile\t1"};
  text += "\r\n" + std::string(kMarker) + "\r\n";
  for (const std::string& row : block) text += row + "\r\n";
  text += std::string(kMarker) + "\r\n";
  std::ofstream(path, std::ios::binary) << text;
}

void RemoveSaved() {
  for (const auto& entry : fs::directory_iterator(Output())) fs::remove(entry.path());
}

void MainProc(benchmark::State& state) {
  const auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::SetRunningApplication(app);
  const fs::path macros = gFolder / "drive_c" / "App" / "SystemMacros";
  for (const char* name : {"BrinPM.XLS", "BrinMain.XLS"}) app->Workbooks()->Open((macros / name).string());
  const std::vector<Variant> arguments = {
      Variant("127.0.0.1"), Variant(std::to_string(gPort)), Variant("demo"), Variant("demo"), Variant("17"),
      Variant("1701"),      Variant("Cells"),      Variant("X"),      Variant(false), Variant(""),
      Variant(false),       Variant(""),           Variant("Group"),  Variant("S"),   Variant(""),
      Variant(""),          Variant(true),         Variant(false),    Variant(int16_t{1}), Variant("TRAFFIC"),
      Variant("")};
  const std::string report = ReportOf(state.range(0)).string();
  constexpr int32_t kFills[] = {0xCCFFFF, 0xCCFFCC, 0x99CCFF, 0xFFCC99, 0xCC99FF};
  for (auto _ : state) {
    const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(report);
    for (int i = 1; i <= 5; ++i) {
      book->Styles()->Add("Highlight " + std::to_string(i))->Interior()->Color(kFills[i - 1]);
    }
    app->Run("BrinMain.xls!MainModule.MainProc", arguments);
    state.PauseTiming();
    if (!fs::exists(Output() / "Traffic.xlsx")) state.SkipWithError("the report was not saved");
    RemoveSaved();
    state.ResumeTiming();
  }
  spreadsheet::SetRunningApplication(nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainWrite(benchmark::State& state) {
  const fs::path report = ReportOf(state.range(0));
  const std::string saved = (Output() / "Traffic.xlsx").string();
  for (auto _ : state) {
    std::ifstream in(report, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // as the model's writer: rows streamed in order
    lxw_workbook* book = workbook_new_opt(saved.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Cells");
    lxw_row_t row = 0;
    size_t start = 0;
    std::string field;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      lxw_col_t column = 0;
      size_t at = start;
      while (at <= end) {
        size_t stop = bytes.find('\t', at);
        if (stop == std::string::npos || stop > end) stop = end;
        if (stop > at) {
          double number = 0;
          const char* first = bytes.data() + at;
          const char* past = bytes.data() + stop;
          if (std::from_chars(first, past, number).ptr == past) {
            worksheet_write_number(sheet, row, column, number, nullptr);
          } else {
            field.assign(first, past);
            worksheet_write_string(sheet, row, column, field.c_str(), nullptr);
          }
        }
        ++column;
        at = stop + 1;
      }
      ++row;
      start = end + 2;
    }
    workbook_close(book);
    state.PauseTiming();
    RemoveSaved();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(MainProc)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);

// Each run's wall and thread CPU time a round: on a loaded machine the wall
// time mostly measures the wait for a core, so both are printed.
class TimeReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double n = static_cast<double>(run.iterations);
      times[run.run_name.str()] = {run.real_accumulated_time / n, run.cpu_accumulated_time / n};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<double, double>> times;  // seconds: wall, CPU
};

}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  gFolder = prefix.Path();
  const fs::path install = gFolder / "drive_c" / "App";
  fs::create_directories(install / "Logs");
  fs::create_directories(Output());
  auto registry = runtime::RegistryStore::Current();
  registry->SetValue(registry->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup"), "AppRootFolder",
                     "C:\\App");
  for (const int entities : kSizes) WriteReport(ReportOf(entities), entities);

  const fs::path job = gFolder / "job.sql";
  std::ofstream(job) << kJob;
  const fs::path source = fs::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
  dataserver::ServerOptions options;
  options.port = 0;
  options.scripts = {source / "schema.sql", source / "demo_fixture.sql", job};
  dataserver::Server server(options);
  server.Start();
  gPort = server.Port();

  reportmacros::RegisterReportMacros();
  bookforge::RegisterClasses();
  reportmacros::InstallMacroFolder(install);

  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nMainProc, milliseconds a report (wall / main thread CPU):%12s %18s  %s\n", "MainProc",
              "plain write", "ratio wall / CPU");
  for (const int entities : kSizes) {
    const auto [oursWall, oursCpu] = reporter.times["MainProc/" + std::to_string(entities)];
    const auto [limitWall, limitCpu] = reporter.times["PlainWrite/" + std::to_string(entities)];
    std::printf("  %-46s %8.0f / %5.0f %8.0f / %5.0f  %.3f / %.3f\n",
                (std::to_string(entities) + " summary rows").c_str(), oursWall * 1e3, oursCpu * 1e3, limitWall * 1e3,
                limitCpu * 1e3, oursWall > 0 ? limitWall / oursWall : 0.0, oursCpu > 0 ? limitCpu / oursCpu : 0.0);
  }
  return 0;
}
