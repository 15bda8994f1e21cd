/*
 * Opens log files for appending, adds records to them and shifts old logs into numbered backups.
 * The constructor takes a descriptor that the object owns until Close, and records the file's
 * change time; Stamp replaces that time, and a failed Append puts it back on the file. The day
 * check and the rotation are free functions that work on times and paths, so a writer closes its
 * LogFile, rotates, and assigns a fresh one. Failures surface as platform errors that name the
 * path and the system's reason.
 */
#include "runtime/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"

namespace runtime {

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr const char* kSource = "runtime.LogFile";
// End of the deleting loop in RotateLogFile; with `keep` at 100 or more that loop makes no turn.
constexpr int kHighestDeletedBackup = 99;

// The error code comes as an argument because building the text could change errno before strerror
// reads it.
[[noreturn]] void RaiseFileError(int32_t number, std::string_view what, const fs::path& path, int err) {
  RaisePlatformError(number, kSource, std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

system_clock::time_point ModifiedTime(const struct stat& info) {
  const auto sinceEpoch = seconds{info.st_mtim.tv_sec} + std::chrono::nanoseconds{info.st_mtim.tv_nsec};
  return system_clock::time_point{std::chrono::duration_cast<system_clock::duration>(sinceEpoch)};
}

// Floor keeps moments before 1970 on their own day: one hour before the epoch is day -1, where a
// cast would give 0.
int64_t DayNumber(std::chrono::local_time<system_clock::duration> local) {
  return std::chrono::floor<std::chrono::days>(local).time_since_epoch().count();
}

// A missing path or a failed lookup gives false, so gaps in the backup numbers are passed over
// without an error.
bool IsOrdinaryFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A file that is already gone is no failure: remove then returns false with `ec` clear.
void Remove(const fs::path& path) {
  std::error_code ec;
  if (!fs::remove(path, ec) && ec) RaiseFileError(errPathFileAccess, "Cannot delete", path, ec.value());
}

void Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) RaiseFileError(errPathFileAccess, "Cannot rename " + from.string() + " to", to, ec.value());
}

}  // namespace

fs::path LocalLogPath(std::string_view path) {
  // "\Logs\x.log" (an empty install folder) is on the current drive, as
  // LocalPath takes it; "\\server" stays a network path the mapper refuses.
  if (path.size() > 1 && path[0] == '\\' && path[1] != '\\') return LocalPath(path);
  // Empty text goes to the mapper as well, which raises for it.
  if (path.empty() || path.front() != '/') return MapWindowsPath(path);
  std::string local(path);
  std::replace(local.begin(), local.end(), '\\', '/');
  return fs::path(local);
}

LogFile::LogFile(const fs::path& path) : path_(path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC;
  // The first try leaves out O_CREAT, since only its ENOENT tells a new file from one that was
  // there.
  fd_ = ::open(path.c_str(), kFlags);
  if (fd_ < 0 && errno == ENOENT) {
    // Logs hold addresses and user names: the user's alone.
    fd_ = ::open(path.c_str(), kFlags | O_CREAT, 0600);
    created_ = fd_ >= 0;
  }
  if (fd_ < 0) RaiseFileError(errPathFileAccess, "Cannot open", path, errno);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    // Close may change errno, so it is saved first. The destructor does not run for a constructor
    // that throws, so the descriptor must be closed here.
    const int err = errno;
    Close();
    RaiseFileError(errPathFileAccess, "Cannot read the date of", path, err);
  }
  ordinary_ = S_ISREG(info.st_mode);
  modified_ = ModifiedTime(info);
}

// After the swap the temporary holds this object's former descriptor and closes it in its
// destructor.
LogFile& LogFile::operator=(LogFile&& other) noexcept {
  std::swap(path_, other.path_);
  std::swap(fd_, other.fd_);
  std::swap(created_, other.created_);
  std::swap(ordinary_, other.ordinary_);
  std::swap(modified_, other.modified_);
  return *this;
}

void LogFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// One write may take only part of the bytes, so the loop goes on from `done` until all are out.
void LogFile::Append(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno; it is treated as a full disk.
      const int err = written < 0 ? errno : ENOSPC;
      // Appending leaves the offset just past what was written; the record
      // began `done` bytes before it, wherever other writers had left the end.
      const off_t end = done > 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
      // With 9 bytes in the file and 7 of a new record written, `end` is 16 and the file is cut
      // back to 9. When nothing was written `end` is -1, the test fails and the file is left
      // alone.
      if (end >= static_cast<off_t>(done) && ::ftruncate(fd_, end - static_cast<off_t>(done)) == 0) {
        // Taking back changed the file's time to the system's; a writer on a
        // virtual clock would see another day.
        SetModified(modified_);
      }
      RaiseFileError(err == ENOSPC ? errDiskFull : errDeviceIO, "Cannot write to", path_, err);
    }
    done += static_cast<size_t>(written);
  }
}

void LogFile::Stamp(const WallTime& wall) noexcept { SetModified(wall.Utc); }

// UTIME_OMIT leaves the access time as it is. Rounding down keeps the nanoseconds from 0 to
// 999999999 even before 1970, as futimens requires. `modified_` follows only when the file's time
// was really set.
void LogFile::SetModified(system_clock::time_point when) noexcept {
  const auto since = when.time_since_epoch();
  const auto whole = std::chrono::floor<seconds>(since);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(whole.count()),
       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count())}};
  if (::futimens(fd_, times) == 0) modified_ = when;
}

bool IsFromOtherDay(system_clock::time_point modified, const Clock& clock) {
  const WallTime now = clock.WallNow();
  seconds offset = now.UtcOffset;
  // If localtime_r fails, the offset of now stays in use.
  if (!clock.IsVirtual()) {
    const std::time_t when = system_clock::to_time_t(modified);
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) offset = seconds{local.tm_gmtoff};
  }
  return DayNumber(WallTime{modified, offset}.Local()) != DayNumber(now.Local());
}

void RotateLogFile(const fs::path& file, int keep, const std::function<fs::path(int number)>& backup) {
  keep = std::max(keep, 0);
  for (int number = keep; number <= kHighestDeletedBackup; ++number) {
    const fs::path path = backup(number);
    if (IsOrdinaryFile(path)) Remove(path);
  }
  // Going down frees each number before the next file needs it; going up would put 1 over 2 before
  // 2 had moved. With keep 3 and backups 1 to 4, the loop above deletes 3 and 4, then 2 becomes 3
  // and 1 becomes 2.
  for (int number = keep; number >= 1; --number) {
    const fs::path path = backup(number);
    if (IsOrdinaryFile(path)) Rename(path, backup(number + 1));
  }
  Rename(file, backup(1));
}

}  // namespace runtime
