/*
 * Watches and pauses processes by number, through signals and the text files under /proc, so they
 * need not be children of the caller. The waits poll until a steady-clock deadline, and
 * StoppedProcess pairs its stop with a thread that sends SIGCONT when told or when its limit
 * passes.
 */
#include "runtime/testing/process_watch.hpp"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace runtime::testing {

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // A zombie still accepts signal 0, so its state has to be read as well.
    if (stat >> pidText >> name >> state && state == "Z") return true;
    std::this_thread::yield();
  }
  return false;
}

bool StoppedWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state follows the name, which is in parentheses.
    const size_t name = stat.rfind(')');
    // Searches from the end because the name may itself hold a ')': in "7 (a) b) T" the last one
    // is at 7 and the state at 9.
    if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
}

StoppedProcess::StoppedProcess(pid_t pid, std::chrono::milliseconds limit) : pid_(pid) {
  // Not 0 or -1, which would stop a whole group or every process of the user.
  if (pid_ <= 0) throw std::invalid_argument("no process " + std::to_string(pid_) + " to stop");
  stopped_ = ::kill(pid_, SIGSTOP) == 0 && StoppedWithin(pid_, limit);
  // Starts after StoppedWithin has returned, so this thread's limit counts from then.
  watch_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    told_.wait_for(lock, limit, [this] { return goOn_; });
    ::kill(pid_, SIGCONT);
  });
}

StoppedProcess::~StoppedProcess() { GoOn(); }

// Returns once SIGCONT has been sent, because it joins the thread. A second call, such as the
// destructor's, finds nothing to join.
void StoppedProcess::GoOn() {
  {
    const std::lock_guard lock(mutex_);
    goOn_ = true;
  }
  told_.notify_all();
  if (watch_.joinable()) watch_.join();
}

int64_t ProcessStatus(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The colon keeps a field from matching a longer name. stoll skips the blanks before the
    // number and stops at a unit such as kB.
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  throw std::runtime_error("no " + field + " in the status of " + std::to_string(pid));
}

}  // namespace runtime::testing
