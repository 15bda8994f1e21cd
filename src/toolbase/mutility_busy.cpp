/*
 * Keeps the busy counters and report slice counts in one thread-local record, so a thread sees
 * only its own operations. The public functions fetch that record through ThreadBusy and change it
 * through Increment and Decrement; the connection and application pairs then report the new value
 * to the message library. IsAppBusy only reads the counters, whereas MaxTimeSlices may write its
 * default back. An increment needs a matching decrement on the same thread, or that thread stays
 * busy.
 */
#include "toolbase/mutility_busy.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"
#include "toolbase/mutility_forms.hpp"

namespace toolbase::MUtility {

namespace {

struct BusyState {
  int32_t connectionBusy = 0;
  int32_t serverBusy = 0;
  int32_t appBusy = 0;
  int32_t timeSlices = 0;
  int32_t busyHourTimeSlices = 0;
};

BusyState& ThreadBusy() {
  thread_local BusyState state;
  return state;
}

// The limit is tested before the addition because signed overflow is undefined in C++; when this
// raises, the counter stays at 2147483647. The member name goes into the error source.
void Increment(int32_t& counter, std::string_view member) {
  if (counter == std::numeric_limits<int32_t>::max()) {
    runtime::RaisePlatformError(runtime::errOverflow, "Utilities.MUtility." + std::string(member));
  }
  ++counter;
}

void Decrement(int32_t& counter) {
  if (counter > 0) --counter;
}

// sSource & ": " & member & "(" & counterName & "=" & value & ")".
void LogChange(std::string_view sSource, std::string_view member, std::string_view counterName, int32_t value) {
  std::string line(sSource);
  line.append(": ").append(member).append("(").append(counterName).append("=");
  line.append(std::to_string(value)).append(")");
  noticedesk::GMsgHandler.LogDiagnostic(line);
}

int32_t SliceCount(std::string_view value) { return runtime::CLng(runtime::Variant(std::string(value))); }

}  // namespace

void IncrementServerBusy(std::string_view) { Increment(ThreadBusy().serverBusy, "IncrementServerBusy"); }
void DecrementServerBusy(std::string_view) { Decrement(ThreadBusy().serverBusy); }
bool IsServerBusy() { return ThreadBusy().serverBusy > 0; }

// The count is already raised when the log line is written, so an exception from the message
// library leaves the new value in place.
void IncrementConnectionBusy(std::string_view sSource) {
  int32_t& counter = ThreadBusy().connectionBusy;
  Increment(counter, "IncrementConnectionBusy");
  LogChange(sSource, "IncrementConnectionBusy", "iConnectionBusy", counter);
}

void DecrementConnectionBusy(std::string_view sSource) {
  int32_t& counter = ThreadBusy().connectionBusy;
  Decrement(counter);
  LogChange(sSource, "DecrementConnectionBusy", "iConnectionBusy", counter);
}

bool IsConnectionBusy() { return ThreadBusy().connectionBusy > 0; }

void IncrementAppBusy(std::string_view sSource) {
  int32_t& counter = ThreadBusy().appBusy;
  Increment(counter, "IncrementAppBusy");
  LogChange(sSource, "IncrementAppBusy", "iAppBusy", counter);
}

void DecrementAppBusy(std::string_view sSource) {
  int32_t& counter = ThreadBusy().appBusy;
  Decrement(counter);
  LogChange(sSource, "DecrementAppBusy", "iAppBusy", counter);
}

bool IsAppBusy(bool fSkipConnectionCheck, bool fSkipServerCheck, bool fSkipAppCheck) {
  const bool msgHandlerBusy = noticedesk::GMsgHandler.IsMsgHandlerBusy();
  const BusyState& state = ThreadBusy();
  // fSkipAppCheck masks the message library's state together with the application counter: with a
  // message box open and appBusy at 0, the flag lets the later checks decide.
  if ((msgHandlerBusy || state.appBusy > 0) && !fSkipAppCheck) return true;
  if (!fSkipConnectionCheck && state.connectionBusy > 0) return true;
  if (!fSkipServerCheck && state.serverBusy > 0) return true;
  return IsMouseButtonDown();
}

// The conversion finishes before the assignment, which is why a raise keeps the old count.
void TimeSlices(std::string_view value) { ThreadBusy().timeSlices = SliceCount(value); }
void BusyHourTimeSlices(std::string_view value) { ThreadBusy().busyHourTimeSlices = SliceCount(value); }

int32_t MaxTimeSlices(bool UseBusyHourSlices) {
  BusyState& state = ThreadBusy();
  // The default is stored, not just returned, and setting "0" later brings 24 back.
  if (state.timeSlices == 0) state.timeSlices = 24;
  if (UseBusyHourSlices && state.busyHourTimeSlices != 0) return state.busyHourTimeSlices;
  return state.timeSlices;
}

}  // namespace toolbase::MUtility
