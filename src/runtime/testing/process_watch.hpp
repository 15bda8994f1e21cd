// Watching a process that is not our child: a server program that a client
// started detached.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace runtime::testing {

// True when `pid` has ended (or is a zombie awaiting its parent) within `limit`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit);

// True when `pid` shows as stopped within `limit`: a stop takes effect a
// moment after kill returns.
bool StoppedWithin(pid_t pid, std::chrono::milliseconds limit);

// Stops a process (SIGSTOP) and lets it go on (SIGCONT) when told, when the
// object goes, and at the latest after `limit`: a test whose calls wait for
// the process, as they should not, fails instead of hanging.
class StoppedProcess {
public:
  StoppedProcess(pid_t pid, std::chrono::milliseconds limit);
  ~StoppedProcess();
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;

  // Whether the stop took effect.
  bool Stopped() const noexcept { return stopped_; }
  void GoOn();

private:
  pid_t pid_;
  bool stopped_ = false;
  std::mutex mutex_;
  std::condition_variable told_;
  bool goOn_ = false;
  std::thread watch_;
};

// A number of /proc/<pid>/status ("VmHWM" in kB, "Threads"); throws when the
// field is missing.
int64_t ProcessStatus(pid_t pid, const std::string& field);

}  // namespace runtime::testing
