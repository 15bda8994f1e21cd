/*
 * Decides whether a line passes the log settings, builds the log path and appends the line through
 * a logger created for that call. Appending checks no level, so callers ask StatusMonitorLogs
 * first.
 */
#include "toolbase/status_monitor_log.hpp"

#include "toolbase/cgeneric_logger.hpp"

namespace toolbase {

bool StatusMonitorLogs(bool logging, int32_t logLevel, int32_t level) noexcept {
  if (!logging || logLevel < elogSeverityCritical || logLevel > elogSeverityDiagnostic) return false;
  return level >= elogSeverityCritical && level <= logLevel;
}

std::string StatusMonitorLogPath(std::string_view installFolder) {
  std::string path(installFolder);
  if (!path.ends_with('\\') && !path.ends_with('/')) path += '\\';
  return path + "Logs\\StatusMonitor.log";
}

void AppendStatusMonitorLine(std::string_view installFolder, std::string_view line) noexcept {
  try {
    CGenericLogger logger;
    logger.LogFileName(StatusMonitorLogPath(installFolder));
    logger.LogUnformatted(line, false, true);
  } catch (...) {
    // A log line never reaches its caller with a failure.
  }
}

}  // namespace toolbase
