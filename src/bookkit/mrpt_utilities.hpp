// The service object's own lookups on the thread's data-server connection,
// used when a finished report is mailed: the job of a task, and the text that
// lists the tasks of a job that did not finish.
//
//   const std::string job = bookkit::MRptUtilities::GetJobID("1201");
//   const std::string failed = bookkit::MRptUtilities::FailedTasksMessage(job);
//
// Neither raises: a failed query (shown and logged by the query function),
// an unknown id or an id that is not a whole number (digits with an optional
// sign; nothing else goes into the SQL, and no request is sent) give "".
#pragma once

#include <string>
#include <string_view>

namespace bookkit::MRptUtilities {

// Digits with an optional sign: the only ids that go into the SQL.
bool IsWholeNumber(std::string_view text) noexcept;

std::string GetJobID(std::string_view sTaskID) noexcept;

// The heading, one entry of three CR LF lines per task of the job whose
// status word is not "Done", each followed by an empty line, and the closing
// sentence followed by an empty line; "" when every task is done. A NULL id,
// name or message reads as empty text.
std::string FailedTasksMessage(std::string_view sJobID) noexcept;

}  // namespace bookkit::MRptUtilities
