// The texts the engine writes as statuses: which are failures and whether
// they say why, and the reasons it puts in them, each on one line and
// within the server's 255-byte message.
//
//   const std::string failed = "Download failed (" + StatusReason(why) + ")";
//   if (IsFailureStatus(shows) && FailureSaysWhy(shows)) ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace webfetchwork {

// A failure text the engine or its macros write as a task's or job's status,
// told by its beginning ("Download failed (no data)", "Mail failed: ...");
// text that merely holds "failed" (a report named "Failed calls") is none.
bool IsFailureStatus(std::string_view message);
// Whether a failure status says why besides that ("Download failed (no
// data)", "Raw data: File: Failed"), not only that ("DL Excel failed").
bool FailureSaysWhy(std::string_view message);

// `why` as every reason the engine writes on the server goes: the error's
// description alone (runtime::ReportedDescription, and no "error N: "
// before it), on one line, and at most `maxBytes` bytes, so that the status
// fits the server's 255-byte message with its words around it; a longer one
// is cut after its last whole word that fits, "…" in place of the rest.
std::string StatusReason(std::string_view why, size_t maxBytes = 180);

// The job's failure line for the tasks `refusals` names ("Task N: why"), in
// parentheses: each one, and as much of their reasons as the server's
// 255-byte message holds beside `prefix`; one line.
std::string RefusedTasksText(const std::vector<std::string>& refusals, std::string_view prefix);

}  // namespace webfetchwork
