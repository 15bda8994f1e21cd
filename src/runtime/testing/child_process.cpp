/*
 * Starts the running executable a second time and collects its standard output and exit code. The
 * parent names the action in the child's environment; there the hooks, built during static
 * initialisation, compare their names with it, and the one that matches runs its action and ends
 * the process. The parent holds a pipe for the output and a pidfd for the exit, and Wait polls
 * both under one deadline before it reaps the child.
 */
#include "runtime/testing/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "runtime/descriptor.hpp"

extern char** environ;

namespace runtime::testing {

namespace {

constexpr const char* kActionVariable = "NERIMO_TEST_CHILD";

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Drops an entry the parent already has for the action variable, since getenv in the child could
// otherwise find the old value first.
std::vector<std::string> ChildEnvironment(std::string_view action) {
  std::vector<std::string> entries;
  const std::string prefix = std::string(kActionVariable) + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(*entry);
  }
  entries.push_back(prefix + std::string(action));
  return entries;
}

// A child ended by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildProcess::ChildProcess(std::string_view action) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail("pipe2");
  outputFd_ = pipeFds[0];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close on exec, but the copy dup2 makes does not, so the child keeps the pipe as
  // its standard output alone.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);

  std::vector<std::string> environment = ChildEnvironment(action);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};

  const int rc = ::posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // posix_spawn returns its error instead of setting errno, which Fail reads.
  if (rc != 0) {
    errno = rc;
    pid_ = -1;
    Fail("posix_spawn");
  }
  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidFd_ < 0) Fail("pidfd_open");
}

ChildProcess::~ChildProcess() {
  // pid_ is positive only until Wait has reaped the child; after that the number may belong to
  // another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outputFd_ >= 0) ::close(outputFd_);
  if (pidFd_ >= 0) ::close(pidFd_);
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) throw std::logic_error("ChildProcess::Wait called twice");
  const auto until = std::chrono::steady_clock::now() + deadline;
  ChildResult result{-1, {}};
  bool outputOpen = true;
  bool exited = false;
  // Both events are awaited: output may still sit in the pipe after the exit, and a child may
  // close its output before it ends.
  while (outputOpen || !exited) {
    pollfd fds[2] = {{outputOpen ? outputFd_ : -1, POLLIN, 0}, {exited ? -1 : pidFd_, POLLIN, 0}};
    // On a timeout pid_ stays set, so it is the destructor that kills and reaps the child.
    if (!WaitForDescriptors(fds, until)) {
      throw std::runtime_error("the child process did not end within " + std::to_string(deadline.count()) + " ms");
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
      if (got > 0) result.output.append(buffer, static_cast<size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR)) outputOpen = false;
    }
    if ((fds[1].revents & POLLIN) != 0) exited = true;
  }
  int status = 0;
  if (::waitpid(pid_, &status, 0) < 0) Fail("waitpid");
  pid_ = -1;
  result.exitCode = ExitCodeOf(status);
  return result;
}

internal::ChildActionHook::ChildActionHook(const char* name, int (*action)()) {
  const char* chosen = std::getenv(kActionVariable);
  if (chosen == nullptr || std::strcmp(chosen, name) != 0) return;
  int code = 99;
  try {
    code = action();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child action %s failed: %s\n", name, e.what());
  }
  // _exit does not flush the stdio buffers, so output still held there would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  // No exit handlers or static destructors: the rest of the test executable
  // was never set up in this process.
  ::_exit(code);
}

}  // namespace runtime::testing
