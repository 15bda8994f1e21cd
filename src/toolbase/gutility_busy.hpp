// The utility object's busy counters and report time slices (see
// mutility_busy.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "toolbase/mutility_busy.hpp"

namespace toolbase {

// Passes busy counting and time slice calls on to MUtility and keeps no counter of its own.
// Nothing here ties an increment to its decrement, so a caller must make both calls itself, also
// when an error is raised between them.
struct GUtilityBusy {
  void IncrementServerBusy(std::string_view sSource) const { MUtility::IncrementServerBusy(sSource); }
  void DecrementServerBusy(std::string_view sSource) const { MUtility::DecrementServerBusy(sSource); }
  bool IsServerBusy() const { return MUtility::IsServerBusy(); }
  void IncrementConnectionBusy(std::string_view sSource) const { MUtility::IncrementConnectionBusy(sSource); }
  void DecrementConnectionBusy(std::string_view sSource) const { MUtility::DecrementConnectionBusy(sSource); }
  bool IsConnectionBusy() const { return MUtility::IsConnectionBusy(); }
  void IncrementAppBusy(std::string_view sSource) const { MUtility::IncrementAppBusy(sSource); }
  void DecrementAppBusy(std::string_view sSource) const { MUtility::DecrementAppBusy(sSource); }
  // By default no check is skipped. The three flags are all bool and run connection, server,
  // application, so arguments given in the wrong order still compile.
  bool IsAppBusy(bool fSkipConnectionCheck = false, bool fSkipServerCheck = false, bool fSkipAppCheck = false) const {
    return MUtility::IsAppBusy(fSkipConnectionCheck, fSkipServerCheck, fSkipAppCheck);
  }
  void TimeSlices(std::string_view value) const { MUtility::TimeSlices(value); }
  void BusyHourTimeSlices(std::string_view value) const { MUtility::BusyHourTimeSlices(value); }
  int32_t MaxTimeSlices(bool UseBusyHourSlices = false) const { return MUtility::MaxTimeSlices(UseBusyHourSlices); }
};

}  // namespace toolbase
