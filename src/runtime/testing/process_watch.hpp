// Waiting, with a deadline, for a process that is not our child to end: a
// server program that a client started detached.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace runtime::testing {

// True when `pid` has ended (or is a zombie awaiting its parent) within `limit`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace runtime::testing
