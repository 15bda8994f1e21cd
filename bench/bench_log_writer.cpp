// Records per second through the log writer program, from one and from four
// client processes, each beside its limit: the same one-line records, each
// acknowledged once appended, through a minimal server. A limit's client
// writes the record to the server's Unix socket and waits for one byte; the
// server opens the log, appends the record with write(2), closes it (the log
// is free between records, as the writer's is) and answers that byte. Prints
// both rates and their ratio after Google Benchmark's own table.
//
// Its figures come from the `release` preset (cmake --preset release &&
// cmake --build --preset release; build/release/bin/bench_log_writer).
//
// A client logs as the message handler does: each record posted and then
// waited for, within the handler's limit, until the writer has written it. As the limit's server is
// started before its timing, so are the writer program, the clients'
// processes and their connections: a round times records only, on both sides.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kMessage = "Task 4711 of job 815: status 3 (downloading spool file, 12 of 40 parts)";
// What the writer appends for kMessage in the one-line form.
const std::string kRecord = "2024-03-05 10:20:30 " + kMessage + "\r\n";
constexpr int kRecordsPerClientAndRound = 2000;
constexpr const char* kWriter = "CMsgLogger.2";

fs::path LogFolder() { return runtime::Prefix() / "logs"; }

// Writes one round's records; made in the process that writes them.
using WriteRound = std::function<void()>;
using Connect = std::function<WriteRound()>;

WriteRound ConnectWriter() {
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  options.waitLimit = std::chrono::seconds(1);  // the message handler's
  auto client = std::make_shared<runtime::ipc::Client>(options);
  client->Call(kWriter, "LogDir", runtime::ipc::Json::array({LogFolder().string()}));
  client->Call(kWriter, "LogBaseName", runtime::ipc::Json::array({"Program"}));
  return [client] {
    for (int i = 0; i < kRecordsPerClientAndRound; ++i) {
      runtime::ipc::Json args = runtime::ipc::Json::array();
      args.push_back(std::string_view(kMessage));
      args.push_back(true);
      if (!client->Post(kWriter, "WriteToLog", args)) throw std::runtime_error("a record was not kept");
      client->Flush();
    }
  };
}

sockaddr_un LimitAddress() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (runtime::RunDir() / "limit.sock").string();
  if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("the limit's socket path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The limit's server, a process of its own as the writer program is: for
// each record that comes, one open, append and close of its log and one
// byte back.
class LimitServer {
public:
  LimitServer() {
    fs::create_directories(runtime::RunDir());
    const sockaddr_un address = LimitAddress();
    ::unlink(address.sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
      throw std::runtime_error("the limit's server cannot listen");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) ::_exit(Serve(listener, (LogFolder() / "Limit.log").string()));
    ::close(listener);
  }
  ~LimitServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LimitServer(const LimitServer&) = delete;
  LimitServer& operator=(const LimitServer&) = delete;

  static WriteRound ConnectClient() {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const sockaddr_un address = LimitAddress();
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach the limit's server");
    }
    auto socket = std::shared_ptr<int>(new int(fd), [](int* held) {
      ::close(*held);
      delete held;
    });
    return [socket] {
      for (int i = 0; i < kRecordsPerClientAndRound; ++i) {
        char answer = 0;
        if (::send(*socket, kRecord.data(), kRecord.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(kRecord.size()) ||
            ::recv(*socket, &answer, 1, 0) != 1) {
          throw std::runtime_error("the limit's server has gone");
        }
      }
    };
  }

private:
  static int Serve(int listener, const std::string& log) {
    std::vector<pollfd> waiters{{listener, POLLIN, 0}};
    std::vector<char> record(64 * 1024);
    for (;;) {
      if (::poll(waiters.data(), waiters.size(), -1) < 0) continue;
      for (size_t i = 1; i < waiters.size(); ++i) {
        if (waiters[i].revents == 0) continue;
        const ssize_t got = ::recv(waiters[i].fd, record.data(), record.size(), 0);
        if (got <= 0) {
          ::close(waiters[i].fd);
          waiters[i].fd = -1;
          continue;
        }
        const int file = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (file < 0 || ::write(file, record.data(), static_cast<size_t>(got)) != got) return 1;
        ::close(file);
        const char done = 1;
        if (::send(waiters[i].fd, &done, 1, MSG_NOSIGNAL) != 1) return 1;
      }
      if (waiters[0].revents & POLLIN) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) waiters.push_back({client, POLLIN, 0});
      }
    }
  }

  pid_t pid_ = -1;
};

// Client processes, each with its own connection, made before the timing as
// the one client's connection is: a round is their records only.
class ClientProcesses {
public:
  ClientProcesses(int count, const Connect& connect) {
    for (int c = 0; c < count; ++c) Start(connect);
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

  void Start(const Connect& connect) {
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
      ::_exit(Serve(connect, go[0], done[1]));
    }
    ::close(go[0]);
    ::close(done[1]);
    children_.push_back({pid, go[1], done[0]});
  }

  // The child: connects, then writes its records each time it is told to.
  static int Serve(const Connect& connect, int go, int done) {
    char result = 1;
    try {
      const WriteRound round = connect();
      if (::write(done, &result, 1) != 1) return 1;
      for (char told; ::read(go, &told, 1) == 1;) {
        round();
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

void OneClient(benchmark::State& state) {
  const WriteRound round = ConnectWriter();
  for (auto _ : state) round();
  state.SetItemsProcessed(state.iterations() * kRecordsPerClientAndRound);
}

void LimitOneClient(benchmark::State& state) {
  const LimitServer server;
  const WriteRound round = LimitServer::ConnectClient();
  for (auto _ : state) round();
  state.SetItemsProcessed(state.iterations() * kRecordsPerClientAndRound);
}

// Each round: four processes write their records at once.
constexpr int kClients = 4;

void FourClientRounds(benchmark::State& state, ClientProcesses& clients) {
  for (auto _ : state) {
    if (!clients.Round()) {
      state.SkipWithError("a client failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kClients * kRecordsPerClientAndRound);
}

void FourClients(benchmark::State& state) {
  // Keeps the writer program between the clients' connections.
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  const runtime::ipc::Client keepAlive(options);
  ClientProcesses clients(kClients, ConnectWriter);
  FourClientRounds(state, clients);
}

void LimitFourClients(benchmark::State& state) {
  const LimitServer server;
  ClientProcesses clients(kClients, LimitServer::ConnectClient);
  FourClientRounds(state, clients);
}

BENCHMARK(OneClient)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LimitOneClient)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FourClients)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LimitFourClients)->UseRealTime()->Unit(benchmark::kMillisecond);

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

  std::printf("\nlog writer, records per second, each acknowledged once appended:\n");
  for (const auto& [ours, limit, label] : {std::tuple{"OneClient", "LimitOneClient", "1 client process"},
                                           std::tuple{"FourClients", "LimitFourClients", "4 client processes"}}) {
    const double oursRate = reporter.rates[ours];
    const double limitRate = reporter.rates[limit];
    std::printf("  %-20s ours %10.0f  limit %10.0f  ratio %.2f\n", label, oursRate, limitRate,
                limitRate > 0 ? oursRate / limitRate : 0.0);
  }
  return 0;
}
