// One log file writer: it appends time-stamped records to its log and turns
// the log into numbered daily backups. Clients never create one; they get the
// shared writer of their logger type from the writer table (mmsglogger.hpp).
//
// The folder and base name may change only until the first write, which
// fixes the file for the life of the writer. Each record is one open, append
// and close, so the file is free between writes. A write never raises.
//
// Records (CR LF line ends):
//   full form      the general date, the message as given, an empty line;
//   one-line form  "yyyy-mm-dd hh:mm:ss" (the user's time separator), a blank
//                  and the message with CR dropped and LF as a blank, trimmed.
//
// Time comes from the clock given at construction; the writer stamps the file
// with that clock's time, so a virtual clock moves the log across midnight.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.hpp"

namespace noteledger {

class CMsgLogger {
public:
  explicit CMsgLogger(runtime::Clock& clock = runtime::DefaultClock());

  // Fixes LogFile from LogDir and LogBaseName; does nothing after the first time.
  void Initialize();

  // The folder, always ending in "\" (also a "/" folder: the "\" is taken as
  // a separator when the file is opened). Ignored once initialised.
  const std::string& LogDir() const noexcept { return logDir_; }
  void LogDir(std::string_view sNewLogDir);

  const std::string& LogBaseName() const noexcept { return logBaseName_; }
  void LogBaseName(std::string_view sNewLogBaseName);

  // Backups kept at the next rotation; may change at any time. Below 0 counts
  // as 0 and above 99 as 99, the numbers backup names can carry.
  int16_t MaxLogs() const noexcept { return maxLogs_; }
  void MaxLogs(int16_t iNewMaxLogs) noexcept { maxLogs_ = iNewMaxLogs; }

  // "" until Initialize.
  const std::string& LogFile() const noexcept { return logFile_; }

  // Appends one record (an empty message only creates a missing file). On the
  // first write of a new day the log first becomes backup 01. A rotation that
  // fails does not cost the record: it is appended to the current log and the
  // rotation is tried again at each write until it succeeds. Any failure loses
  // the record silently.
  void WriteToLog(std::string_view sMsg, bool SuppressCRLF = false) noexcept;

private:
  void Write(std::string_view sMsg, bool SuppressCRLF);
  void RotateLogs();
  std::string Record(std::string_view sMsg, bool SuppressCRLF) const;
  const std::filesystem::path& LocalLogFile();
  std::filesystem::path Backup(int number);

  runtime::Clock& clock_;
  int16_t maxLogs_ = 3;
  std::string logDir_ = "c:\\";
  std::string logFile_;
  std::string logBaseName_ = "MsgLog";
  bool initialized_ = false;
  bool rotationDue_ = false;
  std::optional<std::filesystem::path> localLogFile_;
};

}  // namespace noteledger
