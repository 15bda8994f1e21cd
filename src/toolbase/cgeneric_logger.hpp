// A plain text log of its own for a component that does not log through the
// message library (the workbook services and the e-mail client write the
// status monitor log with it): one file, one appended line per call, severity
// filtered, rotated into numbered backups by the first line of a new day.
//
//   toolbase::CGenericLogger log;  // "GenericLog.log" in the install folder
//   log.LogFileName(MUtility::AppInstallPath("Logs/StatusMonitor.log"));
//   log.Log("Report mailed", "Bookkit", "Bookkit", "CMailer", "Send", elogSeverityInformation);
//
// A line of Log:
//   2024-03-05 10:20:30 (Bookkit)Report mailed(Source: CMailer.Send)(Information)
// time stamp, "(" app ")", message, "(Source: " module "." function ")",
// "(" severity word ")", CR LF; CR dropped and LF as a blank, trimmed.
// Backups are the file's full name followed by a two-digit number
// (GenericLog.log01 the most recent, up to MaxLogs).
//
// Each line is one open, append and close, so several loggers (in other
// processes too) may share a file; whichever writes first on a new day
// rotates it. Time comes from the clock given at creation; the file is
// stamped with that clock's time, so a virtual clock moves it across midnight.
//
// A write never raises. A line of any length is written. A rotation that
// fails does not cost the line: it is appended to the current file and the
// rotation is tried again at each write until it succeeds. Other failures
// (a missing folder, say) lose the line silently. doc/generic-log.md has the
// file format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/clock.hpp"
#include "runtime/object.hpp"

namespace toolbase {

// Any other value has an empty word; 0 passes every LogLevel.
enum ESmLogSeverity : int32_t {
  elogSeverityCritical = 1,
  elogSeverityInformation = 2,
  elogSeverityDiagnostic = 3,
};

class CGenericLogger : public runtime::Object {
public:
  // The default file name is fixed from the install folder of this moment.
  explicit CGenericLogger(runtime::Clock& clock = runtime::DefaultClock());

  // A Windows path goes through the runtime's path mapper when the file is
  // opened; a path beginning with "/" is local.
  const std::string& LogFileName() const noexcept { return logFileName_; }
  void LogFileName(std::string_view value) { logFileName_ = value; }
  bool Logging() const noexcept { return logging_; }
  void Logging(bool value) noexcept { logging_ = value; }
  ESmLogSeverity LogLevel() const noexcept { return logLevel_; }
  void LogLevel(ESmLogSeverity value) noexcept { logLevel_ = value; }
  // Below 0 counts as 0 at rotation, which keeps backup 01 only.
  int16_t MaxLogs() const noexcept { return maxLogs_; }
  void MaxLogs(int16_t value) noexcept { maxLogs_ = value; }

  // Writes one line while Logging is on and eSeverity is at most LogLevel.
  // sProject is accepted and not written.
  void Log(std::string_view sMsg, std::string_view sApp, std::string_view sProject, std::string_view sModule,
           std::string_view sFunction, ESmLogSeverity eSeverity) noexcept;

  // Writes sMsg whatever Logging and LogLevel say; nothing at all (no
  // rotation either) for an empty text. SuppressCRLF drops CR and turns LF
  // into a blank; IncludeTimeStamp puts the time stamp and a blank in front
  // and trims the line.
  void LogUnformatted(std::string_view sMsg, bool SuppressCRLF = false, bool IncludeTimeStamp = false) noexcept;

private:
  void Write(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp);
  std::string Line(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp) const;
  void Rotate(const std::filesystem::path& file) const;

  runtime::Clock& clock_;
  std::string logFileName_;
  bool logging_ = true;
  ESmLogSeverity logLevel_ = elogSeverityInformation;
  int16_t maxLogs_ = 5;
  bool rotationDue_ = false;
};

}  // namespace toolbase
