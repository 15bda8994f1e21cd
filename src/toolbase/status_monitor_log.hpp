// The status monitor log as the workbook loggers and the e-mail client write
// it: "StatusMonitor.log" in the "Logs" folder of the install folder, one
// time-stamped line per call through CGenericLogger, and only when the user's
// status monitor settings let the line's level through. Each caller reads
// the "Logging" and "LogLevel" settings its own way and passes them in:
//
//   if (toolbase::StatusMonitorLogs(loggingEnabled, loggingLevel, eLogLevel)) {
//     toolbase::AppendStatusMonitorLine(installFolder, "(SMTPServr) " + sMsg + " (Information)");
//   }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolbase {

// Whether a line of `level` is written: logging on, `logLevel` 1 to 3, and
// 1 <= level <= logLevel.
bool StatusMonitorLogs(bool logging, int32_t logLevel, int32_t level) noexcept;

// The log file's path text in `installFolder`, which may end in "\" or not;
// an empty folder gives "\Logs\StatusMonitor.log".
std::string StatusMonitorLogPath(std::string_view installFolder);

// Appends `line` with the time stamp and a blank in front and its line
// breaks kept; the file rotates on the first line of a new day. A folder
// that is missing, or anything else that fails, costs the line silently.
void AppendStatusMonitorLine(std::string_view installFolder, std::string_view line) noexcept;

}  // namespace toolbase
