#include "bookforge/cexcel_logger.hpp"

#include <string>

#include "bookforge/registry.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "toolbase/status_monitor_log.hpp"

namespace bookforge {

namespace {

constexpr std::string_view kStatusMonitorKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor";

// A missing value is off; a text that is no Boolean raises 13.
bool LoggingEnabled() { return runtime::CBool(Registry::GetRegValue(kStatusMonitorKey, "Settings", "Logging")); }

// A missing value is 0, which lets nothing through.
int16_t LoggingLevel() { return runtime::CInt(Registry::GetRegValue(kStatusMonitorKey, "Settings", "LogLevel")); }

std::string_view LevelWord(toolbase::ESmLogSeverity level) {
  switch (level) {
    case toolbase::elogSeverityCritical: return "Critical";
    case toolbase::elogSeverityInformation: return "Information";
    case toolbase::elogSeverityDiagnostic: return "Diagnostic";
  }
  return {};
}

}  // namespace

void AppendWorkbookLine(const spreadsheet::WorkbookPtr& book, int32_t level, std::string_view word,
                        std::string_view sMsg) noexcept {
  try {
    if (!LoggingEnabled()) return;
    if (!toolbase::StatusMonitorLogs(true, LoggingLevel(), level)) return;
    std::string line = "(Excel) Workbook: ";
    line.append(runtime::Deref(book, "CExcelLogger.Message").Name()).append(".  ");
    line.append(sMsg).append(" (").append(word).append(")");
    toolbase::AppendStatusMonitorLine(Registry::GetAppRootFolder(), line);
  } catch (...) {
    // The log line is lost; the caller goes on as if it were written.
  }
}

void CExcelLogger::Message(toolbase::ESmLogSeverity eLogLevel, std::string_view sMsg) {
  const spreadsheet::WorkbookPtr book = spreadsheet::RunningApplication()->ActiveWorkbook();
  AppendWorkbookLine(book, eLogLevel, LevelWord(eLogLevel), sMsg);
}

}  // namespace bookforge
