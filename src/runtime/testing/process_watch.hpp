// Watching a process that is not our child: a server program that a client
// started detached.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace runtime::testing {

// True when `pid` has ended (or is a zombie awaiting its parent) within `limit`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit);

// A number of /proc/<pid>/status ("VmHWM" in kB, "Threads"); throws when the
// field is missing.
int64_t ProcessStatus(pid_t pid, const std::string& field);

}  // namespace runtime::testing
