// What the utility object knows of the machine and the running system: the
// computer's name and domain, the running processes and the modules one has
// loaded, random numbers, a stopwatch, a pause and new GUID texts.
//
// The names come from the kernel (host name, and the domain name unless it
// is unset) and are kept per thread after the first call; "UNKNOWN" stands
// for a name the system does not give. Processes come from /proc; an image
// path is the full path of a process's executable, and processes that cannot
// be read (kernel threads, other users' processes) are skipped. Time comes
// from runtime::DefaultClock(), so tests run the stopwatch and pauses in
// virtual time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolbase::MUtility {

std::string MachineName();
std::string DomainName();

// The thread's runtime::Random, seeded from the clock on the first call of
// the thread; at least 0 and below 1.
float RandomNumber();

// The seconds since the last ElapsedTime(true), which answers 0 and starts
// the stopwatch again; before the first reset, the seconds since midnight.
// Measured on the monotonic clock, so midnight and changes of the system
// time do not disturb it.
double ElapsedTime(bool Reset = false);

// Blocks the thread for Seconds (nothing for 0 or less): it sleeps, handles
// nothing meanwhile, and ends on time across midnight. A virtual clock is
// moved on instead.
void Wait(double Seconds);

// A new random GUID as upper-case hexadecimal digits in groups of 8-4-4-4-12
// joined by "-", without braces (36 characters).
std::string CreateGUIDString();

// Image paths of the running processes that contain sArg without regard to
// case (all of them for ""), in the order of their process ids.
std::vector<std::string> RunningProcesses(std::string_view sArg = {});
// The first of them; "" when none matches.
std::string RunningProcess(std::string_view sArg);
int32_t RunningProcessCount(std::string_view sArg = {});
// The files of code the first process whose image path equals sProcess
// (without regard to case) has loaded, in the order they lie in its memory,
// without its own executable and at most 49 of them; empty when no process
// matches.
std::vector<std::string> ChildProcesses(std::string_view sProcess);

}  // namespace toolbase::MUtility
