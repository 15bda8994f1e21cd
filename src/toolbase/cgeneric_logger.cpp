#include "toolbase/cgeneric_logger.hpp"

#include <chrono>
#include <fmt/format.h>

#include "runtime/log_file.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;

// "yyyy-mm-dd hh:mm:ss", 24-hour clock, whatever the regional settings say.
std::string TimeStamp(const runtime::WallTime& wall) {
  const auto local = std::chrono::floor<seconds>(wall.Local());
  const auto day = std::chrono::floor<days>(local);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{local - day};
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string flat;
  flat.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') continue;
    flat += c == '\n' ? ' ' : c;
  }
  return flat;
}

// Backups are the file's full name and a number of at least two digits.
fs::path Backup(const fs::path& file, int number) { return file.string() + fmt::format("{:02d}", number); }

std::string_view SeverityWord(ESmLogSeverity eSeverity) noexcept {
  switch (eSeverity) {
    case elogSeverityCritical: return "Critical";
    case elogSeverityInformation: return "Information";
    case elogSeverityDiagnostic: return "Diagnostic";
  }
  return {};
}

}  // namespace

CGenericLogger::CGenericLogger(runtime::Clock& clock)
    : clock_(clock), logFileName_(MUtility::FixPath(MUtility::AppInstallPath()) + "GenericLog.log") {}

void CGenericLogger::Log(std::string_view sMsg, std::string_view sApp, std::string_view, std::string_view sModule,
                         std::string_view sFunction, ESmLogSeverity eSeverity) noexcept {
  if (eSeverity > logLevel_ || !logging_) return;
  try {
    std::string line;
    line.append("(").append(sApp).append(")").append(sMsg);
    line.append("(Source: ").append(sModule).append(".").append(sFunction).append(")");
    line.append("(").append(SeverityWord(eSeverity)).append(")");
    Write(line, true, true);
  } catch (...) {
    // A log write never reaches its caller with a failure.
  }
}

void CGenericLogger::LogUnformatted(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp) noexcept {
  try {
    Write(sMsg, SuppressCRLF, IncludeTimeStamp);
  } catch (...) {
    // A log write never reaches its caller with a failure.
  }
}

void CGenericLogger::Write(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp) {
  if (sMsg.empty()) return;
  const fs::path path = runtime::LocalLogPath(logFileName_);
  runtime::LogFile file(path);
  if (file.Created() || !file.IsOrdinary()) {
    rotationDue_ = false;  // nothing left to rotate
  } else if (rotationDue_ || runtime::IsFromOtherDay(file.Modified(), clock_)) {
    file.Close();
    // Appending refreshes the file's date, so a failed rotation is
    // remembered rather than found again by the day check.
    try {
      Rotate(path);
      rotationDue_ = false;
    } catch (const std::exception&) {
      rotationDue_ = true;
    }
    file = runtime::LogFile(path);
  }
  file.Append(Line(sMsg, SuppressCRLF, IncludeTimeStamp));
  file.Stamp(clock_.WallNow());
}

std::string CGenericLogger::Line(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp) const {
  std::string line = SuppressCRLF ? WithoutLineBreaks(sMsg) : std::string(sMsg);
  if (IncludeTimeStamp) line = runtime::Trim(TimeStamp(clock_.WallNow()) + " " + line);
  return line + "\r\n";
}

void CGenericLogger::Rotate(const fs::path& file) const {
  // No upper limit: above 99 nothing is deleted and every backup moves up.
  runtime::RotateLogFile(file, maxLogs_, [&file](int number) { return Backup(file, number); });
}

}  // namespace toolbase
