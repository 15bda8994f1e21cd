#include "noteledger/cmsglogger.hpp"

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
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/format.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"

namespace noteledger {

namespace {

namespace fs = std::filesystem;
using std::chrono::days;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr const char* kSource = "Noteledger.CMsgLogger";
constexpr int kHighestBackup = 99;
// Days from the platform's zero date (30 December 1899) to 1 January 1970.
constexpr int64_t kUnixEpochSerial = 25569;
constexpr int64_t kSecondsPerDay = 86400;

[[noreturn]] void RaiseFileError(int32_t number, std::string_view what, const fs::path& path, int err) {
  runtime::RaisePlatformError(number, kSource, std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// The log's own path texts are the system's ("c:\Logs\MsgLog.log"); a folder
// given as a local path ("/var/log/x/") keeps it, the "\" the writer appends
// being a separator.
fs::path LocalPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return runtime::MapWindowsPath(path);
  std::string local(path);
  std::replace(local.begin(), local.end(), '\\', '/');
  return fs::path(local).lexically_normal();
}

// The platform's Now: local date and time to the second.
runtime::Date LocalDate(const runtime::WallTime& wall) {
  const auto local = std::chrono::floor<seconds>(wall.Local());
  const auto day = std::chrono::floor<days>(local);
  const double serialDay = static_cast<double>(day.time_since_epoch().count() + kUnixEpochSerial);
  return runtime::Date(serialDay + static_cast<double>((local - day).count()) / kSecondsPerDay);
}

int64_t DayNumber(std::chrono::local_time<system_clock::duration> local) {
  return std::chrono::floor<days>(local).time_since_epoch().count();
}

system_clock::time_point ModifiedTime(const struct stat& info) {
  const auto sinceEpoch = seconds{info.st_mtim.tv_sec} + std::chrono::nanoseconds{info.st_mtim.tv_nsec};
  return system_clock::time_point{std::chrono::duration_cast<system_clock::duration>(sinceEpoch)};
}

// A descriptor closed on every way out.
class File {
public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File& operator=(File&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int fd() const noexcept { return fd_; }
  void Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
};

// Opens `path` for appending, creating it when missing.
File OpenForAppend(const fs::path& path, bool& created) {
  created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    created = fd >= 0;
  }
  if (fd < 0) RaiseFileError(runtime::errPathFileAccess, "Cannot open", path, errno);
  return File(fd);
}

struct stat Stat(const File& file, const fs::path& path) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) RaiseFileError(runtime::errPathFileAccess, "Cannot read the date of", path, errno);
  return info;
}

// Appends the whole record or, when the disk refuses part of it, takes the
// part back, so the log never holds a torn record.
void Append(const File& file, std::string_view bytes, off_t sizeBefore, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int err = written < 0 ? errno : ENOSPC;
      [[maybe_unused]] const int ignored = ::ftruncate(file.fd(), sizeBefore);
      RaiseFileError(err == ENOSPC ? runtime::errDiskFull : runtime::errDeviceIO, "Cannot write to", path, err);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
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
  bool created = false;
  File file = OpenForAppend(path, created);
  if (sMsg.empty()) {
    if (created) Stamp(file.fd());
    return;
  }
  struct stat info = Stat(file, path);
  if (rotationDue_ || (!created && IsFromEarlierDay(ModifiedTime(info)))) {
    file.Close();
    // Appending refreshes the log's date, so a failed rotation is remembered
    // rather than found again by the day check.
    try {
      RotateLogs();
      rotationDue_ = false;
    } catch (const std::exception&) {
      rotationDue_ = true;
    }
    file = OpenForAppend(path, created);
    info = Stat(file, path);
  }
  Append(file, Record(sMsg, SuppressCRLF), info.st_size, path);
  Stamp(file.fd());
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

bool CMsgLogger::IsFromEarlierDay(system_clock::time_point modified) const {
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

void CMsgLogger::Stamp(int fd) const {
  const auto since = clock_.WallNow().Utc.time_since_epoch();
  const auto whole = std::chrono::floor<seconds>(since);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(whole.count()),
       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count())}};
  // A file left with the system's date still rotates at the right day under
  // the real clock; so a failure here costs nothing worth reporting.
  [[maybe_unused]] const int ignored = ::futimens(fd, times);
}

void CMsgLogger::RotateLogs() {
  const int keep = std::clamp<int>(maxLogs_, 0, kHighestBackup);
  for (int number = keep; number <= kHighestBackup; ++number) {
    const fs::path backup = Backup(number);
    if (IsOrdinaryFile(backup)) Remove(backup);
  }
  for (int number = keep; number >= 1; --number) {
    const fs::path backup = Backup(number);
    if (IsOrdinaryFile(backup)) Rename(backup, Backup(number + 1));
  }
  Rename(LocalLogFile(), Backup(1));
}

const fs::path& CMsgLogger::LocalLogFile() {
  if (!localLogFile_) localLogFile_ = LocalPath(logFile_);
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
