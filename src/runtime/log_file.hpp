// The file mechanics of the system's log writers: where a log's path text
// lives on this machine, a log file open for appending, the day check that
// starts a fresh log, and the numbered backups. Each writer keeps its own
// rules (record form, backup names, how many backups, when to retry) and
// calls these for the rest.
//
//   const std::filesystem::path path = runtime::LocalLogPath("c:\\Logs\\Status.log");
//   runtime::LogFile file(path);
//   if (!file.Created() && runtime::IsFromOtherDay(file.Modified(), clock)) {
//     file.Close();
//     runtime::RotateLogFile(path, keep, [&](int n) { return BackupName(path, n); });
//     file = runtime::LogFile(path);
//   }
//   file.Append(record);
//   file.Stamp(clock.WallNow());
//
// Errors (runtime::ComError): 75 for a file that cannot be opened, read,
// deleted or renamed; 61 for a disk that is full, 57 for any other refused
// write; those of MapWindowsPath for a path text it refuses.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "runtime/clock.hpp"

namespace runtime {

// A path text beginning with "/" is local, any "\" in it a separator (a
// local folder to which the system appended "\" keeps working); one rooted
// without drive ("\Logs\x.log") is on drive C, as LocalPath has it; any
// other is the system's own (drive-rooted or relative) and goes through the
// path mapper.
std::filesystem::path LocalLogPath(std::string_view path);

// A log file open for appending; the descriptor is closed on every way out.
class LogFile {
public:
  // Opens `path` for appending, creating it when missing.
  explicit LogFile(const std::filesystem::path& path);
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  LogFile& operator=(LogFile&& other) noexcept;

  // Whether the opening made the file.
  bool Created() const noexcept { return created_; }
  // Whether it is an ordinary file (not a device, say), as it was opened.
  bool IsOrdinary() const noexcept { return ordinary_; }
  // The time of its last change, as it was opened or last stamped.
  std::chrono::system_clock::time_point Modified() const noexcept { return modified_; }

  // Appends all of `bytes` or, when the disk refuses part of them, takes the
  // part written back, so the file never ends in a torn record; its change
  // time goes back to Modified() too.
  void Append(std::string_view bytes);

  // Sets the file's change time to `wall`, so the day of the file follows the
  // writer's clock (a virtual clock moves it across midnight). Never fails:
  // a file left with the system's time still has the right day under the
  // real clock.
  void Stamp(const WallTime& wall) noexcept;

  void Close() noexcept;

private:
  void SetModified(std::chrono::system_clock::time_point when) noexcept;

  std::filesystem::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool ordinary_ = false;
  std::chrono::system_clock::time_point modified_{};
};

// Whether a file last changed at `modified` is from another local day than
// `clock`'s now (either way: a clock put back counts too). Under the real
// clock the file's moment has the local offset of its own date, which differs
// from today's across a change of summer time; a virtual clock's offset
// holds for both.
bool IsFromOtherDay(std::chrono::system_clock::time_point modified, const Clock& clock);

// Turns `file` into backup 1: the ordinary files among backups `keep` to 99
// are deleted (a higher number never is), then those from `keep` down to 1
// move up by one, and `file` becomes backup 1. `backup` names backup n;
// `keep` below 0 counts as 0. A rename replaces a file in its way, never a
// folder. The first step that fails raises and leaves the steps before it
// done.
void RotateLogFile(const std::filesystem::path& file, int keep,
                   const std::function<std::filesystem::path(int number)>& backup);

}  // namespace runtime
