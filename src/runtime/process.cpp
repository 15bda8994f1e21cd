#include "runtime/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/com_error.hpp"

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

// The program's side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunProgram(char* const* argv, const char* errorLog, int report) {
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
  ::execv(argv[0], argv);
  Send(report, Report::kExecFailed, errno);
  ::_exit(127);
}

[[noreturn]] void RaiseStartError(const std::filesystem::path& program, int err) {
  const int32_t number = err == ENOENT ? errFileNotFound
                         : err == EACCES || err == EPERM ? errPermissionDenied
                                                         : errPathFileAccess;
  RaisePlatformError(number, kSource, "Cannot start the program " + program.string() + ": " + std::strerror(err));
}

}  // namespace

int64_t StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& errorLog) {
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argvText) argv.push_back(arg.data());
  argv.push_back(nullptr);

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
    if (grandchild == 0) RunProgram(argv.data(), errorLog.c_str(), report[1]);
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
