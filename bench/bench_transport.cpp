// Data-server answers of about 50 MB and 5 MB of rows (a text, an integer and
// a floating-point column), plain and compressed: through GXMLProc.RunQuerySync,
// the DOM and the dataset iterator with every value typed, against the limit:
// the same bytes read from a socket, inflated with zlib, parsed in place with
// pugixml, each object's Id, Class and Parent read (an Id there, the class
// the answer declares), and every value of every row read in its type, in a
// tight loop. The growth of each side's time from the small answer to the
// large one is printed beside the other's.
//
// Its figures come from the `release` preset (cmake --preset release &&
// cmake --build --preset release; build/release/bin/bench_transport); other
// builds bend the ratio.
//
// The answers come from the data-server stand-in once; both sides then fetch
// them from a replay server that sends the recorded frames from memory, so
// neither side measures the stand-in's SQL and compression. Rates are per
// second of the measuring thread's processor time, so that a busy machine
// does not bend the ratio. Neither side gives freed memory back
// (bench::KeepFreedMemory); the faults column is each side's page faults per
// answer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_replay.hpp"
#include "bench_support.hpp"
#include "dataserver/client.hpp"
#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "toolbase/mutility_errors.hpp"

namespace {

using namespace markupworks;
using bench::Replay;
namespace fs = std::filesystem;

constexpr int kRows = 520000;
constexpr int kSizes[] = {kRows / 10, kRows};

std::string Query(int rows) {
  return dataserver::SqlRequest("SELECT NAME, CELL_COUNT, RATE FROM BENCH_ROWS WHERE ID <= " + std::to_string(rows) +
                                " ORDER BY ID");
}

fs::path WriteFixture() {
  const fs::path file = fs::temp_directory_path() / ("bench_transport_" + std::to_string(::getpid()) + ".sql");
  std::ofstream out(file);
  out << "CREATE TABLE BENCH_ROWS (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(60), CELL_COUNT NUMBER(10), RATE FLOAT);\n"
         "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < "
      << kRows
      << ")\n"
         "INSERT INTO BENCH_ROWS SELECT I, 'Cell ' || I || ' north sector, band ' || (I % 7), I * 13 % 100000,"
         " I * 0.731 FROM N;\n";
  return file;
}

bench::Recording Record(const std::string& query, size_t compressAbove) {
  const fs::path fixture = WriteFixture();
  bench::Recording recording = bench::Record(fixture, query, compressAbove);
  fs::remove(fixture);
  return recording;
}

// Ours: the transport, the DOM, the dataset and every value typed.
void Transport(benchmark::State& state, const Replay& replay, const std::string& query, int expected) {
  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", replay.Port());
  GXMLProc.ReceiveTimeout(120);
  if (!GXMLProc.LoginToDataServer("demo", "demo")) state.SkipWithError("login refused");
  int64_t rows = 0;
  const bench::FaultCount faults;
  for (auto _ : state) {
    // As callers write it: the document takes the answer over.
    runtime::xml::Document document;
    if (!document.loadXML(GXMLProc.RunQuerySync(query))) state.SkipWithError("answer does not parse");
    CXMLDataset dataset;
    dataset.MaterializeSchema(document);
    auto iterator = dataset.createObjectIterator();
    // The quick loop the iterator documents: one object, handed over each time.
    std::shared_ptr<CXMLObject> row;
    while ((row = iterator->NextObject(std::move(row)))) {
      for (int32_t field = 1; field <= 3; ++field) benchmark::DoNotOptimize(row->MemberValue(field));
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
  for (const int rows : kSizes) sizes.emplace_back(rows, Query(rows));
  const std::vector<bench::Variant> variants = bench::RecordVariants(sizes, Record);
  for (const bench::Variant& variant : variants) {
    const bench::Variant* v = &variant;
    benchmark::RegisterBenchmark(("transport/" + v->name).c_str(), [v](benchmark::State& state) {
      Transport(state, *v->replay, v->what, static_cast<int>(v->size));
    })->Unit(benchmark::kMillisecond)->MinTime(3.0);
    benchmark::RegisterBenchmark(("limit/" + v->name).c_str(), [v](benchmark::State& state) {
      bench::ReadInflateParse(state, *v->replay, v->what, v->size, bench::RowReader::Dataset);
    })->Unit(benchmark::kMillisecond)->MinTime(3.0);
  }
  bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintVariants(reporter, variants, "transport");
  return 0;
}
