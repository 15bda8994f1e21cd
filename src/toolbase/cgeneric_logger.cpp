#include "toolbase/cgeneric_logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr const char* kSource = "Utilities.CGenericLogger";
constexpr int kHighestDeletedBackup = 99;

[[noreturn]] void RaiseFileError(int32_t number, std::string_view what, const fs::path& path, int err) {
  runtime::RaisePlatformError(number, kSource, std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// A path beginning with "/" is local; any other is the system's own
// (drive-rooted or relative) and goes through the path mapper.
fs::path LocalPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return runtime::MapWindowsPath(path);
  std::string local(path);
  std::replace(local.begin(), local.end(), '\\', '/');
  return fs::path(local);
}

int64_t DayNumber(std::chrono::local_time<system_clock::duration> local) {
  return std::chrono::floor<days>(local).time_since_epoch().count();
}

system_clock::time_point ModifiedTime(const struct stat& info) {
  const auto sinceEpoch = seconds{info.st_mtim.tv_sec} + std::chrono::nanoseconds{info.st_mtim.tv_nsec};
  return system_clock::time_point{std::chrono::duration_cast<system_clock::duration>(sinceEpoch)};
}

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

class File {
public:
  explicit File(int fd) : fd_(fd) {}
  ~File() { ::close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const noexcept { return fd_; }

private:
  int fd_;
};

File OpenForAppend(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) RaiseFileError(runtime::errPathFileAccess, "Cannot open", path, errno);
  return File(fd);
}

void Append(const File& file, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) RaiseFileError(runtime::errDeviceIO, "Cannot write to", path, written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// The file's change time is the clock's: a virtual clock's day decides the
// next rotation as the real one's does.
void Stamp(const File& file, const runtime::WallTime& wall) {
  const auto since = wall.Utc.time_since_epoch();
  const auto whole = std::chrono::floor<seconds>(since);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(whole.count()),
       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count())}};
  // Left with the system's time, the file still rotates on the right day
  // under the real clock; nothing worth reporting.
  [[maybe_unused]] const int ignored = ::futimens(file.fd(), times);
}

bool IsOrdinaryFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void Remove(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec) RaiseFileError(runtime::errPathFileAccess, "Cannot delete", path, ec.value());
}

void Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) RaiseFileError(runtime::errPathFileAccess, "Cannot rename " + from.string() + " to", to, ec.value());
}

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
  const fs::path file = LocalPath(logFileName_);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    rotationDue_ = false;  // nothing left to rotate
  } else if (rotationDue_ || IsFromOtherDay(ModifiedTime(info))) {
    // Appending refreshes the file's date, so a failed rotation is
    // remembered rather than found again by the day check.
    try {
      Rotate(file);
      rotationDue_ = false;
    } catch (const std::exception&) {
      rotationDue_ = true;
    }
  }
  const std::string line = Line(sMsg, SuppressCRLF, IncludeTimeStamp);
  const File out = OpenForAppend(file);
  Append(out, line, file);
  Stamp(out, clock_.WallNow());
}

std::string CGenericLogger::Line(std::string_view sMsg, bool SuppressCRLF, bool IncludeTimeStamp) const {
  std::string line = SuppressCRLF ? WithoutLineBreaks(sMsg) : std::string(sMsg);
  if (IncludeTimeStamp) line = runtime::Trim(TimeStamp(clock_.WallNow()) + " " + line);
  return line + "\r\n";
}

bool CGenericLogger::IsFromOtherDay(system_clock::time_point modified) const {
  const runtime::WallTime now = clock_.WallNow();
  seconds offset = now.UtcOffset;
  if (!clock_.IsVirtual()) {
    // The offset of the file's own moment: it differs from today's across a
    // change of summer time.
    const std::time_t when = system_clock::to_time_t(modified);
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) offset = seconds{local.tm_gmtoff};
  }
  return DayNumber(runtime::WallTime{modified, offset}.Local()) != DayNumber(now.Local());
}

void CGenericLogger::Rotate(const fs::path& file) const {
  const int keep = std::max<int>(maxLogs_, 0);
  for (int number = keep; number <= kHighestDeletedBackup; ++number) {
    const fs::path backup = Backup(file, number);
    if (IsOrdinaryFile(backup)) Remove(backup);
  }
  for (int number = keep; number >= 1; --number) {
    const fs::path backup = Backup(file, number);
    if (IsOrdinaryFile(backup)) Rename(backup, Backup(file, number + 1));
  }
  Rename(file, Backup(file, 1));
}

}  // namespace toolbase
