#include "noteledger/cmsglogger.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/format.hpp"
#include "runtime/log_file.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"

namespace noteledger {

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;

constexpr const char* kSource = "Noteledger.CMsgLogger";
constexpr int kHighestBackup = 99;
// Days from the platform's zero date (30 December 1899) to 1 January 1970.
constexpr int64_t kUnixEpochSerial = 25569;
constexpr int64_t kSecondsPerDay = 86400;

// The platform's Now: local date and time to the second.
runtime::Date LocalDate(const runtime::WallTime& wall) {
  const auto local = std::chrono::floor<seconds>(wall.Local());
  const auto day = std::chrono::floor<days>(local);
  const double serialDay = static_cast<double>(day.time_since_epoch().count() + kUnixEpochSerial);
  return runtime::Date(serialDay + static_cast<double>((local - day).count()) / kSecondsPerDay);
}

}  // namespace

CMsgLogger::CMsgLogger(runtime::Clock& clock) : clock_(clock) {}

void CMsgLogger::Initialize() {
  if (initialized_) return;
  logFile_ = logDir_ + logBaseName_ + ".log";
  initialized_ = true;
}

void CMsgLogger::LogDir(std::string_view sNewLogDir) {
  if (initialized_) return;
  logDir_ = sNewLogDir;
  if (logDir_.empty() || logDir_.back() != '\\') logDir_ += '\\';
}

void CMsgLogger::LogBaseName(std::string_view sNewLogBaseName) {
  if (initialized_) return;
  logBaseName_ = sNewLogBaseName;
}

void CMsgLogger::WriteToLog(std::string_view sMsg, bool SuppressCRLF) noexcept {
  try {
    Write(sMsg, SuppressCRLF);
  } catch (...) {
    // A log write never reaches its caller with a failure; the record is lost.
  }
}

void CMsgLogger::Write(std::string_view sMsg, bool SuppressCRLF) {
  Initialize();
  const fs::path& path = LocalLogFile();
  runtime::LogFile file(path);
  if (sMsg.empty()) {
    if (file.Created()) file.Stamp(clock_.WallNow());
    return;
  }
  if (rotationDue_ || (!file.Created() && runtime::IsFromOtherDay(file.Modified(), clock_))) {
    file.Close();
    // Appending refreshes the log's date, so a failed rotation is remembered
    // rather than found again by the day check.
    try {
      RotateLogs();
      rotationDue_ = false;
    } catch (const std::exception&) {
      rotationDue_ = true;
    }
    file = runtime::LogFile(path);
  }
  file.Append(Record(sMsg, SuppressCRLF));
  file.Stamp(clock_.WallNow());
}

std::string CMsgLogger::Record(std::string_view sMsg, bool SuppressCRLF) const {
  const runtime::Date now = LocalDate(clock_.WallNow());
  if (!SuppressCRLF) return runtime::GeneralDate(now) + "\r\n" + std::string(sMsg) + "\r\n\r\n";
  std::string line = runtime::Format(runtime::Variant(now), "yyyy-mm-dd hh:mm:ss") + " ";
  line.reserve(line.size() + sMsg.size());
  for (const char c : sMsg) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  return runtime::Trim(line) + "\r\n";
}

void CMsgLogger::RotateLogs() {
  // Backup names carry two digits.
  const int keep = std::min<int>(maxLogs_, kHighestBackup);
  runtime::RotateLogFile(LocalLogFile(), keep, [this](int number) { return Backup(number); });
}

const fs::path& CMsgLogger::LocalLogFile() {
  if (!localLogFile_) localLogFile_ = runtime::LocalLogPath(logFile_);
  return *localLogFile_;
}

fs::path CMsgLogger::Backup(int number) {
  // The log's local name ends in ".log" as its text does; a backup puts the
  // number in front of that.
  std::string name = LocalLogFile().string();
  if (!name.ends_with(".log")) {
    runtime::RaisePlatformError(runtime::errBadFileNameOrNumber, kSource, "No backup name can be made from " + name);
  }
  name.resize(name.size() - 4);
  return name + fmt::format("{:02d}.log", number);
}

}  // namespace noteledger
