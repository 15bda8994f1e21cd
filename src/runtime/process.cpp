#include "runtime/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"

namespace runtime {

namespace {

constexpr const char* kSource = "runtime.Process";

// What the started side tells the starter through the report pipe.
struct Report {
  enum Kind : int32_t { kStarted, kForkFailed, kExecFailed } kind;
  int32_t value;  // the program's process id, or the error
};

void Send(int fd, Report::Kind kind, int32_t value) {
  const Report report{kind, value};
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &report, sizeof report);
}

// Marks every descriptor above standard error close-on-exec, so the program
// holds none of its starter's pipes or sockets: a starter waiting for the end
// of such a pipe would otherwise wait for the program. Only
// async-signal-safe calls, as it runs between fork and exec.
void KeepOnlyStandardDescriptors() {
  if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = 3; fd < last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// The environment a program is started with. With `largePageHeap`, glibc's
// malloc there is told to ask for large pages for the heap: for a server
// whose heap holds whole answers (a query's rows, their values, their
// document), each touched once. In pages of 4 KB their faults took a third
// of a long query's processor time on the machine measured, in pages of
// 2 MB next to nothing. The setting is read only when a program starts. The
// user's tunables stay (one naming the same setting wins) and are kept
// apart, so that what such a server starts gets them as the user set them.
std::vector<std::string> ProgramEnvironment(bool largePageHeap) {
  constexpr const char* kTunables = "GLIBC_TUNABLES";
  constexpr const char* kUsersTunables = "NERIMO_USERS_GLIBC_TUNABLES";
  const char* kept = std::getenv(kUsersTunables);
  const char* current = std::getenv(kTunables);
  const std::string users = kept ? kept : current ? current : "";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (name != kTunables && name != kUsersTunables) environment.emplace_back(text);
  }
  std::string tunables = users;
  if (largePageHeap) {
    environment.push_back(std::string(kUsersTunables) + "=" + users);
    tunables = LargePageTunables(users);
  }
  if (!tunables.empty()) environment.push_back(std::string(kTunables) + "=" + tunables);
  return environment;
}

// The entries as execve and posix_spawn take them, ending in null.
std::vector<char*> Pointers(std::vector<std::string>& entries) {
  std::vector<char*> pointers;
  for (auto& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The program's side, between fork and exec: async-signal-safe calls only.
// `plainEnvp`, when given, is tried when `envp` is too long to start with.
[[noreturn]] void ExecProgram(char* const* argv, char* const* envp, char* const* plainEnvp, const char* errorLog,
                              int report) {
  const int devNull = ::open("/dev/null", O_RDWR);
  const int errFd = ::open(errorLog, O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(devNull, 0);
  ::dup2(devNull, 1);
  ::dup2(errFd >= 0 ? errFd : devNull, 2);
  KeepOnlyStandardDescriptors();
  // A server starts with the platform's defaults, whatever its starter had set.
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  if (errno == E2BIG && plainEnvp != nullptr) ::execve(argv[0], argv, plainEnvp);
  Send(report, Report::kExecFailed, errno);
  ::_exit(127);
}

[[noreturn]] void RaiseStartError(const std::filesystem::path& program, int err) {
  const int32_t number = err == ENOENT ? errFileNotFound
                         : err == EACCES || err == EPERM ? errPermissionDenied
                                                         : errPathFileAccess;
  RaisePlatformError(number, kSource, "Cannot start the program " + program.string() + ": " + std::strerror(err));
}

[[noreturn]] void RaiseToolError(const std::string& program, const std::string& what, int err) {
  RaisePlatformError(errPathFileAccess, kSource, what + " " + program + ": " + std::strerror(err));
}

// The input as a file in memory: the program reads it at its own pace, and
// this side never blocks on (or is signalled by) a pipe it has stopped reading.
Descriptor InputFile(const std::string& program, std::string_view input) {
  Descriptor file(::memfd_create("input", MFD_CLOEXEC));
  if (!file) RaiseToolError(program, "Cannot hold the input of", errno);
  while (!input.empty()) {
    const ssize_t wrote = ::write(file.Fd(), input.data(), input.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) RaiseToolError(program, "Cannot hold the input of", errno);
    input.remove_prefix(static_cast<size_t>(wrote));
  }
  if (::lseek(file.Fd(), 0, SEEK_SET) != 0) RaiseToolError(program, "Cannot hold the input of", errno);
  return file;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string LargePageTunables(std::string_view tunables) {
  std::string out(tunables);
  if (out.find("glibc.malloc.hugetlb=") == std::string::npos) {
    out += out.empty() ? "" : ":";
    out += "glibc.malloc.hugetlb=1";
  }
  return out;
}

ToolRun RunToEnd(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                 std::chrono::milliseconds deadline) {
  const auto until = SaturatingAdd(std::chrono::steady_clock::now(), deadline);
  const Descriptor inputFile = InputFile(program, input);
  int outputPipe[2];
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) RaiseToolError(program, "Cannot start", errno);
  Descriptor output(outputPipe[0]);
  Descriptor outputEnd(outputPipe[1]);

  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  const std::vector<char*> argv = Pointers(argvText);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputFile.Fd(), 0);
  posix_spawn_file_actions_adddup2(&actions, outputEnd.Fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, outputEnd.Fd(), 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The tool starts with the platform's signal defaults, whatever this
  // process set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t defaults;
  ::sigemptyset(&none);
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // A tool gets the user's tunables, as every program a server starts.
  std::vector<std::string> environmentText = ProgramEnvironment(false);
  const std::vector<char*> envp = Pointers(environmentText);
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  outputEnd.Close();
  if (spawned != 0) RaiseStartError(program, spawned);

  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
  const Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  ToolRun run;
  bool outputOpen = true;
  bool exited = !ended;  // without a pidfd, the end of its output stands for its end
  while (outputOpen || !exited) {
    pollfd waiters[2] = {{outputOpen ? output.Fd() : -1, POLLIN, 0}, {exited ? -1 : ended.Fd(), POLLIN, 0}};
    if (!WaitForDescriptors(waiters, until)) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      RaisePlatformError(errPathFileAccess, kSource,
                         program + " did not end within " + std::to_string(deadline.count()) + " ms");
    }
    if ((waiters[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(output.Fd(), buffer, sizeof buffer);
      if (got > 0) run.output.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR)) outputOpen = false;
    }
    if ((waiters[1].revents & POLLIN) != 0) exited = true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = ExitCodeOf(status);
  return run;
}

int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& errorLog, bool largePageHeap) {
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  const std::vector<char*> argv = Pointers(argvText);
  // The user's tunables may leave no room for the setting: the program then
  // starts without it.
  std::vector<std::string> environmentText = ProgramEnvironment(largePageHeap);
  std::vector<std::string> plainText = ProgramEnvironment(false);
  const std::vector<char*> envp = Pointers(environmentText);
  const std::vector<char*> plainEnvp = Pointers(plainText);
  char* const* fallback = largePageHeap ? plainEnvp.data() : nullptr;

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) RaiseStartError(program, errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    RaiseStartError(program, err);
  }
  if (child == 0) {
    // The go-between: its own session, then a child that init adopts when
    // the go-between ends at once.
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ExecProgram(argv.data(), envp.data(), fallback, errorLog.c_str(), report[1]);
    if (grandchild < 0) {
      Send(report[1], Report::kForkFailed, errno);
      ::_exit(1);
    }
    Send(report[1], Report::kStarted, grandchild);
    ::_exit(0);
  }
  ::close(report[1]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Read to the end, which comes once the program runs (the pipe is closed
  // on exec) or has failed.
  int64_t started = 0;
  int failure = 0;
  for (;;) {
    Report message{};
    const ssize_t got = ::read(report[0], &message, sizeof message);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof message)) break;
    if (message.kind == Report::kStarted) {
      started = message.value;
    } else {
      failure = message.value;
    }
  }
  ::close(report[0]);
  if (failure != 0) RaiseStartError(program, failure);
  if (started <= 0) RaiseStartError(program, ECHILD);
  return started;
}

}  // namespace runtime
