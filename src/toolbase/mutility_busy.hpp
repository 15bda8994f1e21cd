// Busy counters and report time slices of the calling thread.
//
// Three counters mark long operations: the connection counter (the transport
// raises it around each synchronous query, source "RunQuerySync"), the
// server counter and the application counter. Each means busy while above 0,
// so nested operations stack; a decrement at 0 leaves 0. Every change of the
// connection and application counters goes to the message library's
// diagnostic log (the library filters), e.g.
//   "RunQuerySync: IncrementConnectionBusy(iConnectionBusy=1)"
// An increment past the largest 32-bit number raises 6; a failure of the
// message library reaches the caller.
//
// IsAppBusy adds the message library's own busy state and the mouse buttons
// of the thread's window system.
#pragma once

#include <cstdint>
#include <string_view>

namespace toolbase::MUtility {

// sSource is not used: the server counter logs nothing.
void IncrementServerBusy(std::string_view sSource);
void DecrementServerBusy(std::string_view sSource);
bool IsServerBusy();

void IncrementConnectionBusy(std::string_view sSource);
void DecrementConnectionBusy(std::string_view sSource);
bool IsConnectionBusy();

void IncrementAppBusy(std::string_view sSource);
void DecrementAppBusy(std::string_view sSource);

// True when, in this order: the message library is busy or the application
// counter is above 0 (unless fSkipAppCheck); the connection counter is above
// 0 (unless fSkipConnectionCheck); the server counter is above 0 (unless
// fSkipServerCheck); the left, right or middle mouse button is down (no flag
// skips this). The message library is asked on every call.
bool IsAppBusy(bool fSkipConnectionCheck = false, bool fSkipServerCheck = false, bool fSkipAppCheck = false);

// The number of report time slices per day (24: one an hour) and of busy-hour
// slices, set from text by the platform's conversion to a 32-bit number: text
// that is no number raises 13, one out of range 6, and the old value stays.
// 0 means not set.
void TimeSlices(std::string_view value);
void BusyHourTimeSlices(std::string_view value);
// The time slices, first set to 24 when not set; with UseBusyHourSlices the
// busy-hour slices instead when they are set.
int32_t MaxTimeSlices(bool UseBusyHourSlices = false);

}  // namespace toolbase::MUtility
