// Records per second through the log writer program, from one and from four
// client processes, beside the same one-line records written in-process by the
// writer itself (the limit: one open, append and close each). Prints both
// rates and their ratio after Google Benchmark's own table.
//
// Its figures come from the `release` preset (cmake --preset release &&
// cmake --build --preset release; build/release/bin/bench_log_writer).
//
// A client posts its records as the message library does, and each round ends
// with a call that needs an answer, which comes once the writer has written
// every record before it: a round's time covers the writing.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "noteledger/cmsglogger.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kMessage = "Task 4711 of job 815: status 3 (downloading spool file, 12 of 40 parts)";
constexpr int kRecordsPerClientAndRound = 2000;

fs::path LogFolder() { return runtime::Prefix() / "logs"; }

std::shared_ptr<runtime::ipc::RemoteObject> ConnectWriter() {
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  auto client = std::make_shared<runtime::ipc::Client>(options);
  auto writer = std::make_shared<runtime::ipc::RemoteObject>(client, "CMsgLogger.2");
  runtime::CallByName(writer, "LogDir", {runtime::Variant(LogFolder().string())});
  runtime::CallByName(writer, "LogBaseName", {runtime::Variant("Program")});
  return writer;
}

void WriteThroughProgram(const std::shared_ptr<runtime::ipc::RemoteObject>& writer, int records) {
  const std::vector<runtime::Variant> args{runtime::Variant(kMessage), runtime::Variant(true)};
  for (int i = 0; i < records; ++i) writer->Post("WriteToLog", args);
  runtime::CallByName(writer, "LogFile");
}

void InProcess(benchmark::State& state) {
  noteledger::CMsgLogger writer;
  writer.LogDir(LogFolder().string());
  writer.LogBaseName("InProcess");
  for (auto _ : state) writer.WriteToLog(kMessage, true);
  state.SetItemsProcessed(state.iterations());
}

void OneClient(benchmark::State& state) {
  const auto writer = ConnectWriter();
  for (auto _ : state) WriteThroughProgram(writer, kRecordsPerClientAndRound);
  state.SetItemsProcessed(state.iterations() * kRecordsPerClientAndRound);
}

// Each round: four processes, each with its own connection, write their
// records at once.
void FourClients(benchmark::State& state) {
  constexpr int kClients = 4;
  const auto keepAlive = ConnectWriter();
  for (auto _ : state) {
    std::vector<pid_t> children;
    for (int c = 0; c < kClients; ++c) {
      const pid_t child = ::fork();
      if (child == 0) {
        int code = 0;
        try {
          WriteThroughProgram(ConnectWriter(), kRecordsPerClientAndRound);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "client: %s\n", e.what());
          code = 1;
        }
        ::_exit(code);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("a client failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kClients * kRecordsPerClientAndRound);
}

BENCHMARK(InProcess)->UseRealTime();
BENCHMARK(OneClient)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FourClients)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  const bench::PrivatePrefix prefix;
  fs::create_directories(LogFolder());

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double limit = reporter.rates["InProcess"];
  std::printf("\nlog writer, records per second:\n");
  std::printf("  in-process, open-append-close (the limit)  %10.0f\n", limit);
  for (const char* name : {"OneClient", "FourClients"}) {
    const double rate = reporter.rates[name];
    std::printf("  through the program, %-22s %10.0f  ratio %.2f\n",
                std::string(name) == "OneClient" ? "1 client process" : "4 client processes", rate,
                limit > 0 ? rate / limit : 0.0);
  }
  return 0;
}
