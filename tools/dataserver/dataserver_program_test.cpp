// The built program, started as a child process: it prints its port, serves,
// and stops on SIGTERM; a bad command line ends it with a message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <stdexcept>

#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/prefix.hpp"

extern char** environ;

namespace dataserver {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Left(Clock::time_point deadline) {
  return static_cast<int>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - Clock::now()).count()));
}

// The program with its standard output and error in one pipe.
class Program {
public:
  explicit Program(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    output_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string program = runtime::ProgramPath("dataserver").string();
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
    ::close(pidFd_);
  }

  // Output up to and including the first line that `done` accepts, or all
  // of it once the program closes its side.
  std::string Read(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string text;
    while (!done(text)) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, Left(deadline)) <= 0) throw std::runtime_error("no output in time: " + text);
      char buffer[4096];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  // Sends `signal` (none for 0) and waits for the exit code.
  int Stop(int signal, std::chrono::milliseconds timeout) {
    if (signal != 0) ::kill(pid_, signal);
    pollfd p{pidFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) throw std::runtime_error("the program did not end");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t pid_ = -1;
  int output_ = -1;
  int pidFd_ = -1;
};

TEST(Program, PrintsItsPortServesAndStopsOnSigterm) {
  const auto folder = testing::SourceFolder();
  Program program({"--port", "0", "--init", (folder / "schema.sql").string(), "--fixture",
                   (folder / "demo_fixture.sql").string(), "--spool", (folder / "demo_spool").string()});
  const std::string line =
      program.Read([](const std::string& text) { return text.find('\n') != std::string::npos; }, 20s);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, std::regex("^dataserver listening on 127\\.0\\.0\\.1:(\\d+)\n$"))) << line;
  Client client("127.0.0.1", static_cast<uint16_t>(std::stoi(match[1])));
  ASSERT_TRUE(client.Login("demo", "demo"));
  EXPECT_NE(client.Exchange(SqlRequest("SELECT REPORT_NAME FROM REPORT_STATUS_V WHERE TASK_ID = 102"))
                .find("<![CDATA[Dropped calls]]>"),
            std::string::npos);
  EXPECT_EQ(program.Stop(SIGTERM, 20s), 0);
}

TEST(Program, EndsWithAMessageWhenItCannotStart) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--port", "0", "--fault", "nothing"}, "'nothing' is no fault switch"},
      {{"--port", "0", "--init", "/nonexistent/schema.sql"}, "Cannot read the script /nonexistent/schema.sql"},
      {{"--port", "0", "--fixture", (testing::SourceFolder() / "demo_fixture.sql").string()},
       "demo_fixture.sql failed: no such table: PM_PRODUCT_INFO"},
  };
  for (const Case& c : cases) {
    Program program(c.arguments);
    const std::string output = program.Read([](const std::string&) { return false; }, 20s);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(program.Stop(0, 20s), 1);
  }
}

}  // namespace
}  // namespace dataserver
