// What the benchmarks of the real programs share: the data-server stand-in
// as a child program on a free port, the front end run to its end, and the
// peak resident size of every program of the suite that ends while the
// benchmark runs (the benchmark adopts the detached servers as a subreaper,
// so their ends and resource use come back to it).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "runtime/prefix.hpp"
#include "runtime/process.hpp"

extern char** environ;

namespace bench {

using namespace std::chrono_literals;

// What a program's runs used: the largest peak resident size of any run and
// the processor seconds of all of them.
struct ProgramUse {
  long peakBytes = 0;
  double seconds = 0;
};
using ProgramUses = std::map<std::string, ProgramUse>;

// Starts `args` (argv[0] a path) with its standard output, and its errors
// when `withErrors`, into a pipe whose reading end comes back in `out`; with
// `environment`, or this program's.
inline pid_t SpawnWithOutput(std::vector<std::string> args, bool withErrors, int& out,
                             char* const* environment = environ) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (rc != 0) {
    ::close(pipe[0]);
    throw std::runtime_error("cannot start " + args.front());
  }
  out = pipe[0];
  return pid;
}

// The stand-in program with the schema, the demo fixture and `fixtures`,
// serving `spool`; ended (and reaped) with the object.
class StandInProgram {
public:
  StandInProgram(const std::vector<std::filesystem::path>& fixtures, const std::filesystem::path& spool) {
    const std::filesystem::path source = std::filesystem::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";
    std::vector<std::string> args{runtime::ProgramPath("dataserver").string(), "--port", "0", "--init",
                                  (source / "schema.sql").string(), "--fixture",
                                  (source / "demo_fixture.sql").string(), "--spool", spool.string()};
    for (const auto& fixture : fixtures) {
      args.push_back("--fixture");
      args.push_back(fixture.string());
    }
    int out = -1;
    pid_ = SpawnWithOutput(args, false, out);
    // "listening on 127.0.0.1:PORT" is its first line.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out);
    const size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
      throw std::runtime_error("the stand-in did not start: " + line);
    }
    port_ = std::stoi(line.substr(colon + 1));
  }
  ~StandInProgram() { Stop(); }
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;

  int Port() const { return port_; }

  // Ends it; what it used.
  ProgramUse Stop() {
    if (pid_ <= 0) return {};
    ::kill(pid_, SIGTERM);
    rusage usage{};
    int status = 0;
    ::wait4(std::exchange(pid_, -1), &status, 0, &usage);
    return {usage.ru_maxrss * 1024L, ProcessorSeconds(usage)};
  }

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The front end with `args`, to its end; throws unless it exits with 0.
inline std::string Fetchwork(const std::vector<std::string>& args, std::string_view input = "") {
  const runtime::ToolRun run = runtime::RunToEnd(runtime::ProgramPath("fetchwork").string(), args, input, 600s);
  if (run.exitCode != 0) {
    throw std::runtime_error("fetchwork " + args.front() + " ended with " + std::to_string(run.exitCode) + ": " +
                             run.output);
  }
  return run.output;
}

// The front end with `args`, to its end, and when `marker` first showed in
// what it wrote (seconds from the start; -1 when it never did); throws
// unless it exits with 0.
struct TimedRun {
  std::string output;
  double seconds = 0;
  double markerAt = -1;
};
inline TimedRun FetchworkTimed(const std::vector<std::string>& args, std::string_view marker) {
  std::vector<std::string> argv{runtime::ProgramPath("fetchwork").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  TimedRun run;
  const auto start = std::chrono::steady_clock::now();
  int out = -1;
  const pid_t pid = SpawnWithOutput(argv, true, out);
  int status = 0;
  // Waited for by its end, not by the pipe's: a server it starts may hold
  // the pipe open longer.
  for (bool ended = false, closed = false; !ended;) {
    ended = ::waitpid(pid, &status, closed ? 0 : WNOHANG) == pid;
    pollfd ready{out, POLLIN, 0};
    while (!closed && ::poll(&ready, 1, ended ? 0 : 20) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        break;
      }
      run.output.append(buffer, static_cast<size_t>(n));
      if (run.markerAt < 0 && run.output.find(marker) != std::string::npos) run.markerAt = SecondsSince(start);
    }
  }
  run.seconds = SecondsSince(start);
  ::close(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("fetchwork " + args.front() + " failed: " + run.output);
  }
  return run;
}

// The detached servers the programs start (the engine, sheetapp, the log
// writer) come back to this process when their starter lets go of them.
inline void AdoptDetachedPrograms() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("PR_SET_CHILD_SUBREAPER");
}

// Reaps every program of ours that has ended, and the rest as they end
// until `until` says enough have or `limit` passes.
template <typename Enough>
void ReapPrograms(ProgramUses& uses, Enough until, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
      std::string name;
      std::ifstream(std::filesystem::path("/proc") / std::to_string(info.si_pid) / "comm") >> name;
      rusage usage{};
      int status = 0;
      ::wait4(info.si_pid, &status, 0, &usage);
      ProgramUse& use = uses[name];
      use.peakBytes = std::max(use.peakBytes, usage.ru_maxrss * 1024L);
      use.seconds += ProcessorSeconds(usage);
      continue;
    }
    if (until(uses) || std::chrono::steady_clock::now() >= deadline) return;
    // Nothing has ended yet: the programs end after their idle time.
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace bench
