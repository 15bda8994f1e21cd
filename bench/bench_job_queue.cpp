// A job of n finished tasks with spool files in the data-server stand-in
// (n = 1,000 and 10,000): queued with DownloadReportGroup, then run to the
// end in virtual time by the fixture task type, which writes "Download
// queued" and "Done" through StatusMsg and calls SetJobDone in its cleanup as
// the real task types do. It prints the rate per task at both sizes and the
// ratio of the larger job's rate to the smaller one's: near 1 when a task
// costs the same however long the queue and the job are.
//
// Each run gets a fresh stand-in (made outside the measured time); rates are
// per second of wall time, the stand-in's work included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_replay.hpp"
#include "bench_support.hpp"
#include "dataserver/server.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/mutility_errors.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/testing/fixture_task_type.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kJob = 900;

// The job: finished traffic tasks 100001.. with a spool file each, the
// server's own message on them (not yet the engine's "Done").
fs::path WriteJob(const fs::path& folder, int tasks) {
  const fs::path script = folder / ("job_" + std::to_string(tasks) + ".sql");
  std::ofstream out(script);
  out << "INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, DLGROUPBY, STATUS_CODE, STATUS_MESSAGE) VALUES ("
      << kJob << ", 'Bench', 'demo', 'R', 4, 'Done');\n";
  for (int i = 0; i < tasks; ++i) {
    const int task = 100001 + i;
    out << "INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES (" << task << ", " << task << ", " << kJob
        << ", 'bench/r" << task << ".lis');\n";
    out << "INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, "
           "SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES ("
        << task << ", " << kJob << ", " << task << ", 'Cells " << i << "', 'TRAFFIC', 'X', 1, " << task
        << ", 'N', '0', 4, 'Spool ready');\n";
  }
  return script;
}

std::shared_ptr<storekit::CConnection> Connection(uint16_t port, const fs::path& dest) {
  auto profile = std::make_shared<toolbase::CProfile>();
  profile->Name("Bench");
  profile->RemoteHost("127.0.0.1");
  profile->RemotePort(std::to_string(port));
  profile->uId("demo");
  profile->PWD("demo");
  profile->ConnectionTimeout("10");
  profile->SendTimeout("15");
  profile->ReceiveTimeout("120");
  return storekit::GDBUtil.CopyConnection(storekit::GDBUtil.CreateSMConnection(profile, dest.string(), "bench"));
}

void QueueAndRun(benchmark::State& state, const fs::path& prefix, int tasks) {
  const fs::path script = WriteJob(prefix, tasks);
  const fs::path source = fs::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
  for (auto _ : state) {
    state.PauseTiming();
    dataserver::ServerOptions options;
    options.port = 0;
    options.scripts = {source / "schema.sql", source / "demo_fixture.sql", script};
    auto server = std::make_unique<dataserver::Server>(options);
    server->Start();
    runtime::VirtualClock clock;
    runtime::ScopedDefaultClock useIt(clock);
    runtime::EventLoop loop(clock);
    loop.set_watch_grace(30s);
    webfetchwork::testing::RegisterFixtureTaskTypes();
    webfetchwork::testing::FixtureRecord() = {};
    webfetchwork::testing::FixtureRecord().writesStatus = true;
    auto downloader = std::make_shared<webfetchwork::CDownloader>();
    webfetchwork::CGetDownloader::SetDownloader(downloader);
    int errors = 0;
    downloader->OnCriticalError([&](int32_t, const std::string&, const std::string&) { ++errors; });
    const auto connection = Connection(server->Port(), prefix / "dest");
    if (!downloader->Init(connection)) {
      state.SkipWithError("login refused");
      break;
    }
    state.ResumeTiming();

    const auto ids = downloader->DownloadReportGroup(std::to_string(kJob), connection, webfetchwork::Excel,
                                                     webfetchwork::DwnLd_Default);
    const bool ended = loop.run_until([&] { return downloader->QueueCount() == 0; },
                                      std::chrono::milliseconds(int64_t{tasks + 10} * webfetchwork::CMain::kQueueTick));

    state.PauseTiming();
    if (!ids || ids->Count() != tasks || !ended || errors != 0 ||
        static_cast<int>(webfetchwork::testing::FixtureRecord().runs.size()) != tasks) {
      state.SkipWithError("the job did not run to its end");
    }
    downloader->MasterQueue(nullptr);
    if (const auto main = downloader->Main()) {
      if (main->QTimer()) main->ShutdownMain();
      main->DownloaderRef(nullptr);
    }
    webfetchwork::CGetDownloader::SetDownloader(nullptr);
    downloader.reset();
    markupworks::GXMLProc.InitializeSocket();
    webfetchwork::ResetConnectionCache();
    webfetchwork::CQueue::ResetWorkbookCount();
    server.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * tasks);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bench::TransportPrefix prefix;
  toolbase::MUtility::RegisterErrorHandler(markupworks::GXMLProc.XML_ProcessorErrorHandler(), 1700, 100);
  fs::create_directories(prefix.Path() / "dest");
  for (const int tasks : {1000, 10000}) {
    benchmark::RegisterBenchmark(("job/" + std::to_string(tasks)).c_str(), [&prefix, tasks](benchmark::State& state) {
      QueueAndRun(state, prefix.Path(), tasks);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(tasks >= 10000 ? 1 : 3);
  }
  bench::RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto small = reporter.rates.find("job/1000");
  const auto large = reporter.rates.find("job/10000");
  if (small != reporter.rates.end() && large != reporter.rates.end()) {
    std::printf("1,000 tasks %8.1f tasks/s   10,000 tasks %8.1f tasks/s   ratio %.2f\n", small->second, large->second,
                large->second / small->second);
  }
  return 0;
}
