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
// every record before it: a round's time covers the writing. As the limit's
// writer is made and named before its timing, so are the clients' processes
// and connections: a round times records only, on both sides.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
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

// Client processes, each with its own connection, made before the timing as
// the one client's connection is: a round is their records only.
class ClientProcesses {
public:
  explicit ClientProcesses(int count) {
    for (int c = 0; c < count; ++c) Start();
    for (Child& child : children_) {
      if (!Await(child)) throw std::runtime_error("a client process did not connect");
    }
  }
  ~ClientProcesses() {
    for (Child& child : children_) {
      ::close(child.go);  // the end of its work
      ::close(child.done);
      int status = 0;
      ::waitpid(child.pid, &status, 0);
    }
  }
  ClientProcesses(const ClientProcesses&) = delete;
  ClientProcesses& operator=(const ClientProcesses&) = delete;

  // Every client writes its records at once; false when one failed.
  bool Round() {
    const char go = 1;
    for (Child& child : children_) {
      if (::write(child.go, &go, 1) != 1) return false;
    }
    bool ok = true;
    for (Child& child : children_) ok = Await(child) && ok;
    return ok;
  }

private:
  struct Child {
    pid_t pid;
    int go;    // the parent's end: one byte per round
    int done;  // the parent's end: 1 after each round done, 0 on failure
  };

  void Start() {
    int go[2];
    int done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      ::close(go[1]);
      ::close(done[0]);
      for (const Child& other : children_) {
        ::close(other.go);
        ::close(other.done);
      }
      ::_exit(Serve(go[0], done[1]));
    }
    ::close(go[0]);
    ::close(done[1]);
    children_.push_back({pid, go[1], done[0]});
  }

  // The child: connects, then writes its records each time it is told to.
  static int Serve(int go, int done) {
    char result = 1;
    try {
      auto writer = ConnectWriter();
      if (::write(done, &result, 1) != 1) return 1;
      for (char round; ::read(go, &round, 1) == 1;) {
        WriteThroughProgram(writer, kRecordsPerClientAndRound);
        if (::write(done, &result, 1) != 1) return 1;
      }
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "client: %s\n", e.what());
    }
    result = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(done, &result, 1);
    return 1;
  }

  static bool Await(const Child& child) {
    char result = 0;
    return ::read(child.done, &result, 1) == 1 && result == 1;
  }

  std::vector<Child> children_;
};

// Each round: four processes write their records at once.
void FourClients(benchmark::State& state) {
  constexpr int kClients = 4;
  const auto keepAlive = ConnectWriter();
  ClientProcesses clients(kClients);
  for (auto _ : state) {
    if (!clients.Round()) {
      state.SkipWithError("a client failed");
      break;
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
  // A client process that died shows as a failed round, not as the end of the run.
  std::signal(SIGPIPE, SIG_IGN);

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
