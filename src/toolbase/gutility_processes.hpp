// The utility object's machine, process and timing members (see
// mutility_processes.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolbase/mutility_processes.hpp"

namespace toolbase {

// Forwards questions about the machine and its processes, along with timing, random numbers and
// GUID text, to MUtility. Process lists come back by value, so a caller holds its own copy, which
// does not follow later changes.
struct GUtilityProcesses {
  std::string MachineName() const { return MUtility::MachineName(); }
  std::string DomainName() const { return MUtility::DomainName(); }
  float RandomNumber() const { return MUtility::RandomNumber(); }
  // Without an argument the call passes false for Reset, so starting afresh has to be asked for.
  double ElapsedTime(bool Reset = false) const { return MUtility::ElapsedTime(Reset); }
  // The time is in seconds and may be a fraction: 0.25 is a quarter of a second.
  void Wait(double Seconds) const { MUtility::Wait(Seconds); }
  std::string CreateGUIDString() const { return MUtility::CreateGUIDString(); }
  std::vector<std::string> RunningProcesses(std::string_view sArg = {}) const {
    return MUtility::RunningProcesses(sArg);
  }
  std::string RunningProcess(std::string_view sArg) const { return MUtility::RunningProcess(sArg); }
  int32_t RunningProcessCount(std::string_view sArg = {}) const { return MUtility::RunningProcessCount(sArg); }
  std::vector<std::string> ChildProcesses(std::string_view sProcess) const {
    return MUtility::ChildProcesses(sProcess);
  }
};

}  // namespace toolbase
