// Data-server answers of about 50 MB and 5 MB of rows (a text, an integer, a
// double and a date column), plain and compressed: through CXML_Query.Query (the
// transport, the DOM, the answer check and the recordset loader) and every
// Field.Value of every row asked by name, against the limit: the same bytes
// read from a socket, inflated with zlib, parsed in place with pugixml and
// every value of every row read in its type, in a tight loop. The growth of
// each side's time from the small answer to the large one is printed beside
// the other's.
//
// The answers come from the data-server stand-in once; both sides then fetch
// them from a replay server that sends the recorded frames from memory.
// Rates are per second of the measuring thread's processor time. Each side
// warms up before it is measured: otherwise the one run first after the
// other finds memory mapped or not, and the ratio says which ran before.
// Neither side gives freed memory back (bench::KeepFreedMemory); the faults
// column is each side's page faults per answer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "bench_replay.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "toolbase/mutility_errors.hpp"

namespace {

using bench::Replay;
using markupworks::GXMLProc;
namespace fs = std::filesystem;

constexpr int kRows = 420000;
constexpr int kSizes[] = {kRows / 10, kRows};

std::string Sql(int rows) {
  return "SELECT NAME, CELL_COUNT, RATE, STAMP FROM BENCH_ROWS WHERE ID <= " + std::to_string(rows) + " ORDER BY ID";
}
const std::string kColumns[] = {"NAME", "CELL_COUNT", "RATE", "STAMP"};

fs::path WriteFixture() {
  const fs::path file = fs::temp_directory_path() / ("bench_recordset_" + std::to_string(::getpid()) + ".sql");
  std::ofstream out(file);
  out << "CREATE TABLE BENCH_ROWS (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(60), CELL_COUNT NUMBER(10),"
         " RATE NUMBER(12,4), STAMP DATE);\n"
         "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < "
      << kRows
      << ")\n"
         "INSERT INTO BENCH_ROWS SELECT I, 'Cell ' || I || ' north sector, band ' || (I % 7), I * 13 % 100000,"
         " I * 0.731, datetime('2024-01-01 00:00:00', '+' || (I * 37) || ' seconds') FROM N;\n";
  return file;
}

bench::Recording Record(const std::string& sql, size_t compressAbove) {
  const fs::path fixture = WriteFixture();
  bench::Recording recording = bench::Record(fixture, dataserver::SqlRequest(sql), compressAbove);
  fs::remove(fixture);
  return recording;
}

// Ours: the query object and every value of every row, fields asked by name
// as the callers ask.
void Recordset(benchmark::State& state, const Replay& replay, const std::string& sql, int expected) {
  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", replay.Port());
  GXMLProc.ReceiveTimeout(120);
  if (!GXMLProc.LoginToDataServer("demo", "demo")) state.SkipWithError("login refused");
  int64_t rows = 0;
  const bench::FaultCount faults;
  for (auto _ : state) {
    askwire::CXML_Query q;
    q.Query(sql);
    const askwire::Fields& fields = *q.Fields();
    for (; !q.EOF_(); q.MoveNext()) {
      for (const std::string& column : kColumns) benchmark::DoNotOptimize(fields.Item(column)->Value());
      ++rows;
    }
  }
  faults.Report(state);
  GXMLProc.InitializeSocket();
  if (rows != expected * state.iterations()) state.SkipWithError("rows missing");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(replay.recording().answerSize));
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  const bench::TransportPrefix prefix;
  toolbase::MUtility::RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), 1700, 100);
  std::vector<std::pair<int64_t, std::string>> sizes;
  for (const int rows : kSizes) sizes.emplace_back(rows, Sql(rows));
  const std::vector<bench::Variant> variants = bench::RecordVariants(sizes, Record);
  for (const bench::Variant& variant : variants) {
    const bench::Variant* v = &variant;
    benchmark::RegisterBenchmark(("recordset/" + v->name).c_str(), [v](benchmark::State& state) {
      Recordset(state, *v->replay, v->what, static_cast<int>(v->size));
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);
    const std::string query = dataserver::SqlRequest(v->what);
    benchmark::RegisterBenchmark(("limit/" + v->name).c_str(), [v, query](benchmark::State& state) {
      bench::ReadInflateParse(state, *v->replay, query, v->size, bench::RowReader::Recordset);
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->MinTime(3.0);
  }
  bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintVariants(reporter, variants, "recordset");
  return 0;
}
