// MyError: how the engine's error handlers report the error in hand: a report
// text of up to five lines, the process downloader's CriticalError event with
// it, and one Critical entry in the diagnostic log.
//
//   } catch (...) {
//     runtime::ComError error = ErrorInHand();
//     ReportError(error, "Global", "SetConnection", "");
//     return false;
//   }
#pragma once

#include <string>
#include <string_view>

#include "runtime/com_error.hpp"

namespace webfetchwork {

// The exception being handled as a numbered error: a ComError as it is, out
// of memory as 7, anything else as 5 with its text. Call inside a catch block.
runtime::ComError ErrorInHand();

// "Error: " number " - " description; "Internal Object Error: " and the
// number less the object-error base when the number has bit 31 or bit 18
// (computed in 64 bits, so a positive number shows its true difference);
// "Project: Fetchwork"; "Module: " module; "Routine: " routine; CR LF between.
std::string BuildErrorText(const runtime::ComError& error, std::string_view sModule, std::string_view sRoutine);

// Replaces the error's description by its report text (number and source
// stay), raises CriticalError on the process's downloader when there is one,
// and logs the description as raised at severity Critical. Failures of the
// event or the log reach the caller.
void ReportError(runtime::ComError& error, std::string sModule, std::string sRoutine, std::string_view sTaskID);

// The description of the last error ReportError reported on this thread, as
// raised, until ForgetReportedError; a request that failed on the way names
// it so in its own words.
const std::string& LastReportedError();
void ForgetReportedError();

}  // namespace webfetchwork
