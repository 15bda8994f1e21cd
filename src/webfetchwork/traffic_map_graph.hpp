// Graph and map output of traffic reports of the kinds "G", "A" and "Z":
// asks the data server for the task's graph and map definitions and hands
// the saved report text to the output server's DoOutput.
//
//   std::string failure = DoMapGraph(*this, m_TempFileName);
//   if (!failure.empty()) StatusMsg(jobId, taskId, word, failure, connection, false);
#pragma once

#include <string>
#include <string_view>

namespace webfetchwork {

class ITaskType;

// Empty on success (also when no output server comes back); "MapGraph
// function failed" after an error, reported once (CriticalError and a
// Critical log line). A task id that is not a decimal integer fails before
// any query. Uses the task's record (`task.Task()`), its connection and its
// enterprise group record.
std::string DoMapGraph(ITaskType& task, std::string_view reportPath);

}  // namespace webfetchwork
