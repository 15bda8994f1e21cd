// Helpers of the front end's end-to-end tests (included by *_test.cpp only):
// a built program of the suite run as a child process, its standard input
// given and its standard output and error read apart, every wait with a
// deadline; the fixture with the stand-in and a profile for it.
//
//   Child fetchwork("fetchwork", {"log", "--job", "1"});
//   const ChildOutput result = fetchwork.Finish(std::chrono::seconds(60));
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "markupworks/transport_errors.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/cprofiles.hpp"

extern char** environ;

namespace fetchwork::testing {

using Clock = std::chrono::steady_clock;

// Milliseconds until `deadline`, for poll (0 once it has passed).
inline int Left(Clock::time_point deadline) {
  return static_cast<int>(std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// A built program's path and its argument vector, for posix_spawn or execv.
struct ProgramLine {
  ProgramLine(const std::string& program, const std::vector<std::string>& arguments)
      : path(runtime::ProgramPath(program).string()), args{path} {
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
  }
  ProgramLine(const ProgramLine&) = delete;
  ProgramLine& operator=(const ProgramLine&) = delete;

  std::string path;
  std::vector<std::string> args;
  std::vector<char*> argv;
};

struct ChildOutput {
  int exitCode = -1;  // 128 + the signal number when a signal ended it
  std::string out;
  std::string err;
};

class Child {
public:
  Child(const std::string& program, const std::vector<std::string>& arguments, const std::string& input = "") {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const ProgramLine line(program, arguments);
    const std::string& path = line.path;
    const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, line.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
      ::close(in[1]);
      throw std::runtime_error("cannot start " + path);
    }
    // Small inputs only: a password line fits any pipe's buffer.
    if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      ::close(in[1]);
      throw std::runtime_error("cannot write the input of " + path);
    }
    ::close(in[1]);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {out_, err_, pidFd_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  const ChildOutput& Output() const { return output_; }

  // Reads until standard output holds `text`; false when the deadline or
  // the end of the output comes first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_.out.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return output_.out.find(text) != std::string::npos;
    }
    return true;
  }

  // The same for standard error.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (output_.err.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return output_.err.find(text) != std::string::npos;
    }
    return true;
  }

  // Reads everything and waits for the exit; kills the child and throws
  // when the deadline passes first.
  ChildOutput Finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (ReadSome(deadline)) {
    }
    if (out_ >= 0 || err_ >= 0) throw std::runtime_error("no end of output in time: " + output_.err);
    pollfd ended{pidFd_, POLLIN, 0};
    if (::poll(&ended, 1, Left(deadline)) <= 0) throw std::runtime_error("the program did not end in time");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    output_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return output_;
  }

private:
  // One read from whichever pipe is ready; false when both are closed or the
  // deadline has passed.
  bool ReadSome(Clock::time_point deadline) {
    if (out_ < 0 && err_ < 0) return false;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, Left(deadline)) <= 0) return false;
    int* ends[2] = {&out_, &err_};
    std::string* texts[2] = {&output_.out, &output_.err};
    for (int i = 0; i < 2; ++i) {
      if (*ends[i] < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(*ends[i], buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(*ends[i]);
        *ends[i] = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int pidFd_ = -1;
  ChildOutput output_;
};

// A built program of the suite on a pseudo terminal of its own: standard
// input, output and error are the terminal, so it sees what a user at a
// terminal would (its prompt, its progress lines).
class TerminalChild {
public:
  TerminalChild(const std::string& program, const std::vector<std::string>& arguments) {
    const ProgramLine line(program, arguments);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      ::execv(line.path.c_str(), line.argv.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~TerminalChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, pidFd_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  const std::string& Text() const { return text_; }

  // Reads until the terminal shows `text`; false when the deadline or the
  // end comes first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (text_.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return text_.find(text) != std::string::npos;
    }
    return true;
  }

  // Types `keys` (a "\x03" is Ctrl-C, as the terminal's driver takes it).
  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type on the terminal");
    }
  }

  // Whether the terminal echoes what is typed.
  bool Echoes() const {
    termios settings{};
    ::tcgetattr(master_, &settings);
    return (settings.c_lflag & ECHO) != 0;
  }

  // Reads to the end and waits for the exit: the exit code (128 + a signal).
  int Finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (ReadSome(deadline)) {
    }
    pollfd ended{pidFd_, POLLIN, 0};
    if (::poll(&ended, 1, Left(deadline)) <= 0) throw std::runtime_error("the program did not end in time");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  // False once the terminal is closed (EIO after the child's end) or the
  // deadline passed.
  bool ReadSome(Clock::time_point deadline) {
    if (closed_) return false;
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, Left(deadline)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int pidFd_ = -1;
  bool closed_ = false;
  std::string text_;
};

// True when `path` is gone within `limit`: waits on its folder's deletions
// (a program withdrawing its socket) instead of looking again and again.
inline bool GoneWithin(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) throw std::runtime_error("inotify_init1");
  ::inotify_add_watch(watch, path.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM);
  while (std::filesystem::exists(path) && Clock::now() < deadline) {
    pollfd changed{watch, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::poll(&changed, 1, static_cast<int>(std::max<int64_t>(0, left))) > 0) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  ::close(watch);
  return !std::filesystem::exists(path);
}

// Waits, up to `limit`, for the stand-in's file `db` to hold a row of `sql`:
// looked at on each change of its folder, and again a moment later, as a
// write-ahead log's index, which says what a reader sees, changes through a
// mapping that no file event tells.
inline bool DatabaseShows(const std::filesystem::path& db, const std::string& sql, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const runtime::Descriptor changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ::inotify_add_watch(changes.Fd(), db.parent_path().c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  for (;;) {
    try {
      runtime::sqlite::Connection database(db, runtime::sqlite::kOpenReadOnly);
      database.BusyTimeout(std::chrono::seconds(5));
      if (runtime::sqlite::Statement(database, sql).Step()) return true;
    } catch (const runtime::ComError&) {
      // Not made yet, or busy: the next change is looked at.
    }
    if (Clock::now() >= deadline) return false;
    pollfd changed{changes.Fd(), POLLIN, 0};
    ::poll(&changed, 1, std::min(Left(deadline), 100));
    char events[4096];
    while (::read(changes.Fd(), events, sizeof events) > 0) {
    }
  }
}

inline constexpr std::chrono::seconds kCommandDeadline{90};
inline constexpr std::chrono::seconds kProgramEnds{60};

// Kills the engine (SIGKILL) and waits for its end; false when it did not
// end in time. Its socket, which a killed program leaves behind, goes.
[[nodiscard]] inline bool KillEngine() {
  runtime::ipc::ClientOptions options;
  options.service = "webfetchwork";
  options.restartServer = false;
  const pid_t program = static_cast<pid_t>(runtime::ipc::Client(options).ServerProcessId());
  ::kill(program, SIGKILL);
  if (!runtime::testing::EndsWithin(program, kProgramEnds)) return false;
  std::filesystem::remove(runtime::ipc::SocketPath("webfetchwork"));
  return true;
}

inline const std::filesystem::path kStandInFolder = std::filesystem::path(NERIMO_SOURCE_DIR) / "tools" / "dataserver";

// Sets an environment variable for the test's lifetime; the children inherit it.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
};

// The largest file a child started meanwhile may write, as a disk that fills
// at that size: a write beyond it fails (SIGXFSZ ignored, so it does not end
// the child). This process writes no file while it holds.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, signal_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit before_{};
  sighandler_t signal_ = SIG_DFL;
};

// A port nobody listens on: bound, then let go.
inline std::string ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return std::to_string(ntohs(address.sin_port));
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What a command told, without the line a login slower than a second adds:
// a loaded machine's, not the command's (its own tests say when it comes).
inline std::string Told(const std::string& err) {
  std::string told;
  for (const std::string& line : Lines(err)) {
    if (!line.starts_with("waiting: the login at the data server ")) told += line + "\n";
  }
  return told;
}

// The stand-in as a child process on a free port with the demo fixture, and
// a current profile for it in a private prefix; the engine's test build is
// the one the front end starts.
class FetchworkCommands : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<std::string> arguments{"--port", "0", "--init", (kStandInFolder / "schema.sql").string(),
                                       "--fixture", (kStandInFolder / "demo_fixture.sql").string(),
                                       "--spool", spoolFolder_.string()};
    arguments.insert(arguments.end(), standInExtra_.begin(), standInExtra_.end());
    standIn_ = std::make_unique<Child>("dataserver", arguments);
    ASSERT_TRUE(standIn_->WaitForOutput("\n", std::chrono::seconds(20))) << standIn_->Output().err;
    std::smatch match;
    const std::string& line = standIn_->Output().out;
    ASSERT_TRUE(std::regex_search(line, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) << line;
    port_ = match[1];
    SaveProfile("demo", "demo", "demo");
  }

  // A current profile for the stand-in, as 'fetchwork profile add NAME ...
  // --current' saves it but without its login, which would start the
  // engine before the test has given it its environment.
  void SaveProfile(const std::string& name, const std::string& user, const std::string& password) {
    toolbase::CProfiles profiles;
    profiles.LoadFromRegistry();
    for (const auto& other : profiles) other->IsCurrent(false);
    auto profile = std::make_shared<toolbase::CProfile>();
    profile->Name(name);
    profile->RemoteHost("127.0.0.1");
    profile->RemotePort(port_);
    profile->uId(user);
    profile->PWD(password);
    profile->IsCurrent(true);
    profiles.Add(profile);
    profiles.SaveInRegistry();
  }

  // The program ends after its idle shutdown; only then does the stand-in go.
  void TearDown() override {
    EXPECT_TRUE(GoneWithin(runtime::ipc::SocketPath("webfetchwork"), kProgramEnds))
        << "the program did not end";
  }

  static ChildOutput Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    return Child("fetchwork", arguments, input).Finish(kCommandDeadline);
  }
  // The rows of a query, through the front end.
  std::vector<std::string> Rows(const std::string& sql) {
    const ChildOutput result = Run({"query", sql});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return Lines(result.out);
  }

  runtime::testing::TempPrefix prefix_;
  ScopedEnv engine_{"FETCHWORK_PROGRAM", "webfetchwork_testprogram"};
  // An idle engine that keeps statuses for a server it could not reach ends
  // at once, as it did before it stayed to write them: a test of the stay
  // sets its own.
  ScopedEnv keptStatusWait_{"NERIMO_KEPT_STATUS_WAIT", "0"};
  std::vector<std::string> standInExtra_;
  std::filesystem::path spoolFolder_ = kStandInFolder / "demo_spool";
  std::unique_ptr<Child> standIn_;
  std::string port_;
};

// A client of the engine of its own, as another user's program would be:
// sees when the engine's one transport waits on the data server, as a call
// that would reach the server is refused with the busy error exactly then.
class EngineProbe {
public:
  EngineProbe() : client_(Options()) {
    client_.Call("CGetDownloader", "GetDownloader", nlohmann::json::array());
    record_ = client_.Call("", "CreateObject", nlohmann::json{"FETCHWORK.CTask"})["$ref"];
  }

  bool TransportBusy() {
    try {
      client_.Call(record_, "CreateTask", nlohmann::json{"1", nullptr});
    } catch (const runtime::ComError& error) {
      return error.Number() ==
             runtime::ComNumber(markupworks::kTransportErrorBase + markupworks::XMLProcReentrantError);
    }
    return false;
  }

  // Asks again and again until the transport is busy; false at the deadline.
  bool WaitUntilBusy(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!TransportBusy()) {
      if (Clock::now() >= deadline) return false;
    }
    return true;
  }

private:
  static runtime::ipc::ClientOptions Options() {
    runtime::ipc::ClientOptions options;
    options.service = "webfetchwork";
    options.program = runtime::ProgramPath("webfetchwork_testprogram");
    options.resendInterruptedCall = false;
    return options;
  }

  runtime::ipc::Client client_;
  std::string record_;
};

}  // namespace fetchwork::testing
