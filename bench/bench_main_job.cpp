// One traffic task of 200,000 report rows (and of 20,000, for the growth)
// through the real programs, from the request to "Done": the stand-in serving
// the spool file, the front end asking for the download, the engine fetching
// it and sheetapp turning it into the saved workbook. The limit, in the same
// run: the same spool file fetched from the same stand-in by a plain client
// and the same cells written with libxlsxwriter, in one process. Rounds of
// each side alternate; the medians, their ratio, each program's peak
// resident size and processor time and the workbook model's size are printed
// (the limit's processor time is that of this process, all its rounds).
// The engine takes a queued task on its queue timer's tick, the first one
// 3 s after it starts, one task a tick: ours is also split at the task's
// start ("Task 101 started"), so the wait and the work show apart. The goal
// reads on that split, the task's start to "Done", against the limit's
// whole run; the ratio from the request holds the wait for the tick and
// has no goal.
//
// Its figures come from the `release` preset:
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_main_job [rounds]
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_programs.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The report of the demo's task 101, its data block grown to `rows` rows.
std::string SpoolText(int rows) {
  std::string text =
      "<REPORT Version=\"2\" Generator=\"Velquor report server\">\n"
      "<PAGE Orientation=\"Landscape\" PagesWide=\"1\" PagesTall=\"0\" Reduction=\"Fit\" ManRedRatio=\"100\" "
      "StyleSheet=\"Traffic\">\n"
      "<OUTPUT excelformat=\"1\" ReportType=\"1\" SaveAsType=\"1\" UserDefinedMacro=\"\" SplitColumns=\"0\" "
      "ToFile=\"0\" ToPrinter=\"0\" ToDisplay=\"0\" Directory=\"\" FileName=\"Cell traffic\"/>\n"
      "<LOOK NumIndCols=\"4\" NumSumCols=\"4\" NumNHighCols=\"0\" LowRank=\"0\" HighRank=\"0\" IndGraphType=\"None\" "
      "SumGraphType=\"None\" ReportCompInd=\"None\" ReportCompSummary=\"None\" HideFields=\"None\" "
      "SumSortInfo=\"None\" IndSortInfo=\"None\" IndColLabels=\"Calls\" SummColLabels=\"Calls\" "
      "NHighColLabels=\"None\"/>\n"
      "<LOOK EntityListStart=\"\" EntityListEnd=\"\" SummaryReport=\"None\" NHighReport=\"None\" "
      "ErrorReport=\"None\" MissingReport=\"None\"/>\n"
      "<DATABLOCK Name=\"Busy hour\" FirstRow=\"1\" LastRow=\"" +
      std::to_string(rows + 2) +
      "\"><COLUMN Label=\"Cell\" Type=\"Text\"/><COLUMN Label=\"Calls\" Type=\"Number\"/><COLUMN "
      "Label=\"Dropped\" Type=\"Number\"/><COLUMN Label=\"Busy hour\" Type=\"Time\"/></DATABLOCK>\n"
      "<DATABLOCK Name=\"Summary\" FirstRow=\"" +
      std::to_string(rows + 4) + "\" LastRow=\"" + std::to_string(rows + 5) +
      "\"><COLUMN Label=\"Total calls\" Type=\"Number\"/><COLUMN Label=\"Dropped\" "
      "Type=\"Number\"/></DATABLOCK>\n"
      "</PAGE>\n</REPORT>\n\n"
      "Cell traffic|busy hour\t2024-03-04\nCell\tCalls\tDropped\tBusy hour\n";
  int64_t calls = 0;
  int64_t dropped = 0;
  char line[64];
  for (int row = 0; row < rows; ++row) {
    const int n = 600 + row * 7919 % 1500;
    const int d = row * 31 % 25;
    calls += n;
    dropped += d;
    std::snprintf(line, sizeof line, "NRM%06d\t%d\t%d\t%02d:%02d\n", row + 1, n, d, 6 + row % 16, row % 4 * 15);
    text += line;
  }
  return text + "\nTotal calls\tDropped\n" + std::to_string(calls) + "\t" + std::to_string(dropped) + "\n";
}

// Nothing is mailed: the task's destination is the plain one.
fs::path WriteFixture(const fs::path& folder) {
  const fs::path fixture = folder / "main_job.sql";
  std::ofstream(fixture) << "UPDATE RG_TASKLIST SET DESTINATIONID = 1 WHERE ID = 101;\n";
  return fixture;
}

constexpr const char* kLimitWorkbook = "limit.xlsx";

// The workbooks the programs saved: outside the macro folder, and not the
// limit's own.
std::vector<fs::path> SavedWorkbooks(const fs::path& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.path().extension() == ".xlsx" && entry.path().filename() != kLimitWorkbook &&
        entry.path().string().find("SystemMacros") == std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

struct OurRound {
  double total = 0;  // the request to "Done"
  double run = 0;    // the task's start on the engine's first tick to "Done"
};

// Ours: the download to "Done", then the engine and sheetapp to their ends.
OurRound ThroughPrograms(const fs::path& prefix, bench::ProgramUses& uses) {
  for (const fs::path& old : SavedWorkbooks(prefix)) fs::remove(old);
  const bench::TimedRun told = bench::FetchworkTimed({"download", "--task", "101"}, "Task 101 started");
  if (told.output.find("Task 101 done: ") == std::string::npos || told.markerAt < 0) {
    throw std::runtime_error("the task did not start and end Done: " + told.output);
  }
  bench::ProgramUses round;
  const auto bothEnded = [](const bench::ProgramUses& u) { return u.contains("webfetchwork") && u.contains("sheetapp"); };
  bench::ReapPrograms(round, bothEnded, std::chrono::seconds(60));
  for (const auto& [name, use] : round) {
    uses[name].peakBytes = std::max(uses[name].peakBytes, use.peakBytes);
    uses[name].seconds += use.seconds;
  }
  return {told.seconds, told.seconds - told.markerAt};
}

// The limit: the spool file from the stand-in, its cells into a workbook.
double RawLimit(int port, const fs::path& out) {
  const auto start = Clock::now();
  dataserver::Client client("127.0.0.1", static_cast<uint16_t>(port), std::chrono::seconds(120));
  if (!client.Login("demo", "demo")) throw std::runtime_error("the limit's login was refused");
  const std::string text = client.Exchange(
      R"(<QUERY Id="download" Type="SYSTEM"><SET_VALUE Name="File" Value="job1/r101.lis"/></QUERY>)",
      std::chrono::seconds(120));
  client.Close();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Cell traffic");
  size_t at = text.find("</REPORT>\n");
  at = at == std::string::npos ? 0 : at + 10;
  std::string field;
  for (lxw_row_t row = 0; at < text.size(); ++row) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lxw_col_t column = 0;
    for (size_t from = at; from <= end; ++column) {
      size_t cut = text.find('\t', from);
      if (cut == std::string::npos || cut > end) cut = end;
      field.assign(text, from, cut - from);
      if (!field.empty()) {
        char* rest = nullptr;
        const double number = std::strtod(field.c_str(), &rest);
        if (*rest == '\0') {
          worksheet_write_number(sheet, row, column, number, nullptr);
        } else {
          worksheet_write_string(sheet, row, column, field.c_str(), nullptr);
        }
      }
      from = cut + 1;
    }
    at = end + 1;
  }
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter failed");
  return bench::SecondsSince(start);
}

size_t ModelBytes(const fs::path& workbook) {
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = app->Workbooks()->Open(workbook.string());
  const size_t bytes = book->MemoryUsage();
  book->Close();
  return bytes;
}

struct Figures {
  double ours = 0;
  double run = 0;
  double limit = 0;
  double limitProcessor = 0;  // per round
  bench::ProgramUses uses;  // over all rounds
  size_t model = 0;
};

Figures Measure(int rows, int rounds) {
  const bench::PrivatePrefix prefix;
  const fs::path spool = prefix.Path() / "spool";
  fs::create_directories(spool / "job1");
  std::ofstream(spool / "job1" / "r101.lis", std::ios::binary) << SpoolText(rows);
  Figures figures;
  {
    bench::StandInProgram standIn({WriteFixture(prefix.Path())}, spool);
    bench::Fetchwork({"setup", "--smtp-host", "127.0.0.1", "--smtp-port", "25", "--sender", "reports@example.org"});
    bench::Fetchwork({"profile", "add", "bench", "--host", "127.0.0.1", "--port", std::to_string(standIn.Port()),
                      "--user", "demo", "--current"},
                     "demo\n");
    std::vector<double> ours;
    std::vector<double> run;
    std::vector<double> limit;
    for (int round = 0; round < rounds; ++round) {
      const OurRound our = ThroughPrograms(prefix.Path(), figures.uses);
      ours.push_back(our.total);
      run.push_back(our.run);
      const double processor = bench::OwnProcessorSeconds();
      limit.push_back(RawLimit(standIn.Port(), prefix.Path() / kLimitWorkbook));
      figures.limitProcessor += (bench::OwnProcessorSeconds() - processor) / rounds;
      std::fprintf(stderr, "%d rows, round %d: ours %.2f s (from the task's start %.2f s), limit %.2f s\n", rows,
                   round + 1, ours.back(), run.back(), limit.back());
    }
    figures.ours = bench::Median(ours);
    figures.run = bench::Median(run);
    figures.limit = bench::Median(limit);
    const std::vector<fs::path> saved = SavedWorkbooks(prefix.Path());
    if (!saved.empty()) figures.model = ModelBytes(saved.front());
    figures.uses["dataserver"] = standIn.Stop();
  }
  // The log writer goes after its last client.
  bench::ReapPrograms(figures.uses, [](const bench::ProgramUses&) { return false; }, std::chrono::milliseconds(0));
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bench::AdoptDetachedPrograms();
  const int sizes[] = {20000, 200000};
  Figures figures[2];
  for (int i = 0; i < 2; ++i) figures[i] = Measure(sizes[i], rounds);
  for (int i = 0; i < 2; ++i) {
    const Figures& f = figures[i];
    std::printf("%6d rows   ours from the request %7.2f s   limit %7.2f s   ratio %.2f (no goal: it holds the wait "
                "for the engine's first queue tick)\n",
                sizes[i], f.ours, f.limit, f.limit / f.ours);
    std::printf("             of ours: %.2f s to the engine's first queue tick, %.2f s from the task's start to "
                "\"Done\": ratio %.2f (goal >= 0.5, on this split)\n",
                f.ours - f.run, f.run, f.limit / f.run);
    std::printf("             limit's processor %.2f s per round\n", f.limitProcessor);
    std::printf("             peak resident (processor per round):");
    for (const auto& [name, use] : f.uses) {
      std::printf(" %s %.1f MB (%.2f s)", name.c_str(), static_cast<double>(use.peakBytes) / 1e6,
                  use.seconds / rounds);
    }
    std::printf("\n             workbook model %.1f MB", static_cast<double>(f.model) / 1e6);
    const auto sheetapp = f.uses.find("sheetapp");
    if (sheetapp != f.uses.end() && f.model > 0) {
      std::printf("; sheetapp's peak %.1fx the model (goal < 4)",
                  static_cast<double>(sheetapp->second.peakBytes) / static_cast<double>(f.model));
    }
    std::printf("\n");
  }
  std::printf("growth per 10x rows: ours %.1f (from the task's start %.1f), limit %.1f\n",
              figures[1].ours / figures[0].ours, figures[1].run / figures[0].run, figures[1].limit / figures[0].limit);
  return 0;
}
