/*
 * Checks an install folder, builds the text of a desktop entry for the loader in it, and saves
 * that entry under the all-users programs folder. CreateShortCut is the outer guard:
 * TryCreateShortCut does the work, logs failed preconditions itself and returns False, while file
 * errors travel up as raised platform errors and are logged by LogTrap. Building the text comes
 * before any file is touched, and SaveEntry renames the finished file into place last, so a
 * failure before that leaves an earlier entry as it was.
 */
#include "toolbase/mshortcut.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"

namespace toolbase::MShortCut {
namespace {

using noticedesk::GMsgHandler;

constexpr std::string_view kSource = "Utilities.MShortCut.CreateShortCut";
constexpr std::string_view kProgramFolder = "Program";
constexpr std::string_view kLoaderProgram = "QUDLoadSA.exe";
constexpr std::string_view kToolsFolder = "Nerimo Tools";
constexpr std::string_view kEntryName = "QUD Loader.desktop";
constexpr std::string_view kDescription = "QUD Loader";

// Adds a separator only where one is lacking, so "/opt/x" and "/opt/x/" give the same path. An
// empty folder would give a path from the root, which is why TryCreateShortCut turns an empty
// install path away first.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

// A value of a desktop entry: the escapes of the format for the characters
// that would otherwise end the line or be read as an escape.
std::string EntryValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += c;
    }
  }
  // Readers of the format skip blanks after "=", so a leading space must be escaped to survive;
  // later spaces need nothing.
  if (!escaped.empty() && escaped.front() == ' ') escaped.replace(0, 1, "\\s");
  return escaped;
}

// One argument of the Exec key: quoted, with the characters the format
// reserves inside quotes escaped and "%" doubled (it starts a field code).
std::string ExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

// Exec passes through two layers, and their order matters: a "$" becomes "\$" as an argument and
// then "\\$" as a value. Path is a plain value, without quotes or field codes, so it takes the
// second layer alone.
std::string EntryText(std::string_view target, std::string_view workingFolder) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + EntryValue(kDescription) + "\n"
         "Comment=" + EntryValue(kDescription) + "\n"
         "Exec=" + EntryValue(ExecArgument(target)) + "\n"
         "Path=" + EntryValue(workingFolder) + "\n"
         "Terminal=false\n";
}

// Starts from the general access error and narrows it by errno. The path given is that of the
// final entry, so the log names it and not the temporary file.
[[noreturn]] void RaiseFileError(int error, const std::filesystem::path& path) {
  int32_t number = runtime::errPathFileAccess;
  if (error == ENOENT || error == ENOTDIR) number = runtime::errPathNotFound;
  if (error == EACCES || error == EPERM || error == EROFS) number = runtime::errPermissionDenied;
  if (error == ENOSPC || error == EDQUOT) number = runtime::errDiskFull;
  runtime::RaisePlatformError(number, std::string(kSource),
                              std::string(runtime::PlatformErrorText(number)) + ": " + path.string());
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text) {
  // A write may take fewer bytes than asked, so the rest is sent again until none is left; an
  // interrupted call is repeated and is no failure.
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Writes a new file beside `path` and moves it over `path`, so a reader
// never sees half an entry.
void SaveEntry(const std::filesystem::path& path, std::string_view text) {
  // The temporary file must lie in the same folder, because a rename replaces in one step only
  // within one file system. mkstemp fills in the six X in place, and they have to end the name.
  std::string temporary = path.parent_path() / ("." + path.filename().string() + ".XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) RaiseFileError(errno, path);
  // mkstemp creates the file for its owner alone; without the wider mode other users could not
  // read the entry. From here on failure keeps the first errno, and later steps run only while it
  // is 0.
  int failure = ::fchmod(fd, 0644) != 0 ? errno : WriteAll(fd, text);
  // Flushed before the rename, so that a crash does not leave the final name on a file whose data
  // never reached the disk.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // Closes after a failure too, so the descriptor is not leaked, but does not overwrite an earlier
  // error.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure == 0) return;
  ::unlink(temporary.c_str());
  // Uses the saved code, since unlink may have changed errno.
  RaiseFileError(failure, path);
}

bool TryCreateShortCut(std::string_view sInstallPath) {
  if (sInstallPath.empty()) {
    GMsgHandler.LogError("CreateShortCut: no InstallPath arg");
    return false;
  }
  // The overloads with an error code do not throw, so a folder that cannot be examined is reported
  // like one that does not exist.
  std::error_code error;
  if (!std::filesystem::is_directory(std::string(sInstallPath), error)) {
    GMsgHandler.LogError("CreateShortCut: sInstallPath does not exist: " + std::string(sInstallPath));
    return false;
  }
  const std::string workingFolder = JoinPath(sInstallPath, kProgramFolder);
  const std::string target = JoinPath(workingFolder, kLoaderProgram);
  if (!std::filesystem::is_regular_file(target, error)) {
    GMsgHandler.LogError("CreateShortCut: executable does not exist: " + target);
    return false;
  }
  // A failed save raises and does not return, so the True below is reached only after the rename.
  SaveEntry(AllUsersProgramsFolder() / kToolsFolder / kEntryName, EntryText(target, workingFolder));
  return true;
}

void LogTrap(int32_t number, std::string_view description) noexcept {
  // The routine never raises, so a log that fails too is let go.
  try {
    GMsgHandler.LogDiagnostic("CreateShortcut ErrTrap, Error " + std::to_string(number) + ": " +
                              std::string(description));
  } catch (...) {
  }
}

}  // namespace

std::filesystem::path AllUsersProgramsFolder() { return runtime::Prefix() / "applications"; }

// Being noexcept, an exception that got out would end the process, hence the final catch-all.
// bad_alloc must come before std::exception, its base, or running out of memory would be logged as
// a file access error.
bool CreateShortCut(std::string_view sInstallPath) noexcept {
  try {
    return TryCreateShortCut(sInstallPath);
  } catch (const runtime::ComError& e) {
    LogTrap(e.Number(), e.Description());
  } catch (const std::bad_alloc&) {
    LogTrap(runtime::errOutOfMemory, runtime::PlatformErrorText(runtime::errOutOfMemory));
  } catch (const std::exception& e) {
    LogTrap(runtime::errPathFileAccess, e.what());
  } catch (...) {
    LogTrap(runtime::errPathFileAccess, runtime::PlatformErrorText(runtime::errPathFileAccess));
  }
  return false;
}

}  // namespace toolbase::MShortCut
