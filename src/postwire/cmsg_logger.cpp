#include "postwire/cmsg_logger.hpp"

#include <string>

#include "postwire/registry_api.hpp"
#include "runtime/variant.hpp"
#include "toolbase/status_monitor_log.hpp"

namespace postwire {

namespace {

constexpr std::string_view kSettingsKey = "SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";

runtime::Variant Setting(std::string_view name) {
  return RegistryAPI::GetRegValue(RegistryAPI::HKEY_CURRENT_USER, kSettingsKey, name, RegistryAPI::REG_SZ,
                                  runtime::Variant(""));
}

std::string_view LevelWord(toolbase::ESmLogSeverity level) {
  switch (level) {
    case toolbase::elogSeverityCritical: return "Critical";
    case toolbase::elogSeverityInformation: return "Information";
    case toolbase::elogSeverityDiagnostic: return "Diagnostic";
  }
  return {};
}

}  // namespace

// A text that is no Boolean (the empty text of a missing value included)
// raises 13, which Message swallows.
bool CMsgLogger::LoggingEnabled() { return runtime::CBool(Setting("Logging")); }

int16_t CMsgLogger::LoggingLevel() { return runtime::CInt(Setting("LogLevel")); }

void CMsgLogger::Message(toolbase::ESmLogSeverity eLogLevel, std::string_view sMsg) noexcept {
  try {
    const std::string installFolder = RegistryAPI::InstalledPath();
    if (!LoggingEnabled()) return;
    if (!toolbase::StatusMonitorLogs(true, LoggingLevel(), eLogLevel)) return;
    std::string line = "(SMTPServr) ";
    line.append(sMsg).append(" (").append(LevelWord(eLogLevel)).append(")");
    toolbase::AppendStatusMonitorLine(installFolder, line);
  } catch (...) {
    // The mail log never reaches its caller with a failure.
  }
}

}  // namespace postwire
