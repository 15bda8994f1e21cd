/*
 * Does file and folder work for callers that expect a plain result and a message box instead of an
 * exception. A path first becomes a local one, Windows forms through the path mapper; the work
 * then runs in a lambda that raises platform errors, and Reported turns a raised error into a
 * critical box and false. System error codes pass through one table on the way, so the box carries
 * the platform's text for them. The existence checks and the functions that take path text apart
 * stay outside this scheme and show nothing.
 */
#include "toolbase/mfileutil.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "runtime/ui.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase::MFileUtil {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileError = "File Error";
constexpr std::string_view kFolderError = "Folder Error";

// The platform's error for what a system call answered.
int32_t ErrorNumber(int error) {
  // Several system codes share one platform number; a code not listed, such as ENOTEMPTY, becomes
  // the general path/file access error. ReadAll handles ENOENT itself, because here it means a
  // missing path, not a missing file.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return runtime::errPathNotFound;
    case EEXIST:
      return runtime::errFileAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return runtime::errPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return runtime::errDiskFull;
    case EIO:
      return runtime::errDeviceIO;
    case ENAMETOOLONG:
    case EINVAL:
      return runtime::errBadFileNameOrNumber;
    case EMFILE:
    case ENFILE:
      return runtime::errTooManyFiles;
    default:
      return runtime::errPathFileAccess;
  }
}

[[noreturn]] void RaiseFileError(int32_t number, std::string_view routine) {
  runtime::RaisePlatformError(number, "MFileUtil." + std::string(routine));
}

[[noreturn]] void RaiseSystemError(int error, std::string_view routine) {
  RaiseFileError(ErrorNumber(error), routine);
}

// The error codes come from std::filesystem, whose values on this platform are errno numbers, so
// they fit the same table.
void Check(const std::error_code& ec, std::string_view routine) {
  if (ec) RaiseSystemError(ec.value(), routine);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:\x" and "C:/x" count, and so does a leading double backslash; "C:x", a bare "C:" and "//host"
// do not and are used as local paths.
bool IsWindowsPath(std::string_view sPath) {
  const bool driveRooted = sPath.size() >= 3 && IsLetter(sPath[0]) && sPath[1] == ':' && IsSeparator(sPath[2]);
  return driveRooted || sPath.starts_with("\\\\");
}

// The local path for a path the caller gives; raises 52 for a zero character
// (the system calls would silently cut the path there) and the path mapper's
// errors for a Windows path it refuses.
fs::path LocalPath(std::string_view sPath, std::string_view routine) {
  if (sPath.find('\0') != std::string_view::npos) {
    runtime::RaisePlatformError(runtime::errBadFileNameOrNumber, "MFileUtil." + std::string(routine),
                                "The path holds a zero character");
  }
  if (IsWindowsPath(sPath)) return runtime::MapWindowsPath(sPath);
  return fs::path(std::string(sPath));
}

// LocalPath for the existence checks: a path that cannot be mapped names
// nothing that exists.
std::optional<fs::path> ExistingCandidate(std::string_view sPath) {
  try {
    return LocalPath(sPath, "Exists");
  } catch (const runtime::ComError&) {
    return std::nullopt;
  }
}

// Runs `operation`; the description of its failure, if it fails.
template <class F>
std::optional<std::string> Failure(F&& operation) {
  // Catches platform errors and system errors, among them those of the std::filesystem calls made
  // without an error code. Any other exception passes through to the caller.
  try {
    operation();
    return std::nullopt;
  } catch (const runtime::ComError& e) {
    return e.Description();
  } catch (const std::system_error& e) {
    return std::string(runtime::PlatformErrorText(ErrorNumber(e.code().value())));
  }
}

// Runs `operation`; on failure shows subject, separator and the description
// as a critical message box under `title`. True when it succeeded.
template <class F>
bool Reported(F&& operation, std::string_view title, std::string_view subject, std::string_view separator = ". ") {
  const std::optional<std::string> failure = Failure(operation);
  if (!failure) return true;
  std::string message(subject);
  message.append(separator).append(*failure);
  noticedesk::GMsgHandler.ShowMsgBox(message, noticedesk::msghCritical, title, "", 0);
  return false;
}

std::string Quoted(std::string_view path) { return MUtility::Quote(path); }

std::string Subject(std::string_view lead, std::string_view path) { return std::string(lead) + Quoted(path); }

std::string Subject(std::string_view lead, std::string_view source, std::string_view destination) {
  return Subject(lead, source) + " to " + Quoted(destination);
}

int OpenForWriting(const fs::path& path) {
  // Creates a missing file with mode 0666 less the umask; an existing one is emptied on opening,
  // before the first byte is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RaiseSystemError(errno, "Open");
  return fd;
}

// Writes every byte and closes the file, also when writing fails.
void WriteAndClose(int fd, std::string_view bytes) {
  // Keeps the first error: a failing close counts only when writing went well. EINTR from close is
  // ignored, since Linux has released the descriptor by then and closing again could hit another
  // file.
  int error = 0;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A write that takes no bytes is treated as an I/O error; otherwise the loop could run
    // forever.
    if (count <= 0) {
      error = count < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(count);
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) RaiseSystemError(error, "Write");
}

// Takes over the descriptor, which is closed whether or not the write succeeds.
bool WriteReported(int fd, std::string_view bytes, std::string_view sPath) {
  return Reported([&] { WriteAndClose(fd, bytes); }, kFileError, Subject("Cannot write file ", sPath));
}

bool WriteFile(std::string_view bytes, std::string_view sPath) {
  int fd = -1;
  // When opening fails, the write step is skipped, so the user sees one box and the invalid
  // descriptor is never used.
  const bool opened = Reported([&] { fd = OpenForWriting(LocalPath(sPath, "Open")); }, kFileError,
                               Subject("Cannot open file ", sPath), " for writing. ");
  return opened && WriteReported(fd, bytes, sPath);
}

std::string ReadAll(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The table would call this a missing path; a reader is told that the file was not found.
    if (errno == ENOENT) RaiseFileError(runtime::errFileNotFound, "Read");
    RaiseSystemError(errno, "Read");
  }
  std::string contents;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Saved before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      RaiseSystemError(error, "Read");
    }
    if (count == 0) break;
    contents.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return contents;
}

// Whether `inner` is `outer` or lies inside it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  // Links and ".." are resolved first, also for a destination that does not exist yet. Against
  // "/a/b", the path "/a/b/c" gives "c" and "/a/b" itself gives ".", both within; "/a/bc" gives
  // "../bc" and is outside, where a comparison of prefixes would be fooled.
  const fs::path relative = fs::weakly_canonical(inner).lexically_relative(fs::weakly_canonical(outer));
  return !relative.empty() && *relative.begin() != "..";
}

// Walks the whole tree before DeletePCFolder removes anything, so a read-only file found here
// leaves the folder complete. Links are judged as links, not by their targets.
void RefuseReadOnlyFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const fs::file_status status = entry->symlink_status();
    if (fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      RaiseFileError(runtime::errPermissionDenied, "DeleteFolder");
    }
  }
  Check(ec, "DeleteFolder");
}

void MoveFile(const fs::path& source, const fs::path& destination) {
  if (!fs::is_regular_file(source)) RaiseFileError(runtime::errFileNotFound, "MoveFile");
  // Never replaces the destination, also when it appears meanwhile.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
  // EXDEV means the two paths lie on different file systems, where a rename is impossible; only
  // then is the file copied and the source removed.
  if (errno != EXDEV) RaiseSystemError(errno, "MoveFile");
  std::error_code ec;
  // With no option set, an existing destination is an error here too, and the source is removed
  // only after the copy succeeded.
  fs::copy_file(source, destination, fs::copy_options::none, ec);
  Check(ec, "MoveFile");
  fs::remove(source, ec);
  Check(ec, "MoveFile");
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return path;
}

bool IsDrive(std::string_view path) { return path.size() == 2 && path[1] == ':' && IsLetter(path[0]); }

std::string ExtensionOf(std::string_view sExt) {
  // The length 2 is given because the literal would otherwise end at its zero character. A "/"
  // would move the file into another folder.
  if (sExt.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    runtime::RaisePlatformError(runtime::errBadFileNameOrNumber, "MFileUtil.CreateTempFile",
                                "The extension may not hold \"/\" or a zero character");
  }
  return sExt.empty() ? std::string() : "." + std::string(sExt);
}

std::string CreateTemp(std::string_view bytes, std::string_view sExt) {
  // For "xls" the suffix is ".tmp.xls". A refused extension raises here, outside Reported, so it
  // reaches the caller as an exception and not as a box.
  const std::string suffix = ".tmp" + ExtensionOf(sExt);
  std::string path = WindowsTempFolder() + "/radXXXXXX" + suffix;
  int fd = -1;
  // mkostemps needs the six X directly before the suffix, whose length it is told, and writes the
  // name it chose into path. The failure text is built before that and so shows the X pattern.
  const bool created = Reported(
      [&] {
        fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (fd < 0) RaiseSystemError(errno, "CreateTempFile");
      },
      kFileError, Subject("Cannot open file ", path), " for writing. ");
  if (!created) return {};
  // A file that could not be written completely is removed again, and the empty result tells the
  // caller so.
  if (WriteReported(fd, bytes, path)) return path;
  ::unlink(path.c_str());
  return {};
}

std::string CutAtZero(std::string path) {
  const size_t zero = path.find('\0');
  if (zero != std::string::npos) path.resize(zero);
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; the user database is asked next, and without an entry there the
  // result is empty.
  if (home && *home) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

}  // namespace

bool PCFolderExists(std::string_view sPath) {
  const auto path = ExistingCandidate(sPath);
  std::error_code ec;
  return path && fs::is_directory(*path, ec);
}

bool CreatePCFolder(std::string_view sPath) {
  return Reported(
      [&] {
        std::error_code ec;
        // False without an error code means that the folder was there already, which has to be
        // raised by hand. One level is created; the parent must exist.
        if (fs::create_directory(LocalPath(sPath, "CreateFolder"), ec)) return;
        Check(ec, "CreateFolder");
        RaiseFileError(runtime::errFileAlreadyExists, "CreateFolder");
      },
      kFolderError, Subject("Cannot create PC folder ", sPath));
}

bool DeletePCFolder(std::string_view sPath) {
  return Reported(
      [&] {
        const fs::path folder = LocalPath(sPath, "DeleteFolder");
        if (!fs::is_directory(folder)) RaiseFileError(runtime::errPathNotFound, "DeleteFolder");
        RefuseReadOnlyFiles(folder);
        std::error_code ec;
        fs::remove_all(folder, ec);
        Check(ec, "DeleteFolder");
      },
      kFolderError, Subject("Cannot delete PC folder ", sPath));
}

bool CopyPCFolder(std::string_view sSourcePath, std::string_view sDestinationPath) {
  return Reported(
      [&] {
        const fs::path source = LocalPath(sSourcePath, "CopyFolder");
        const fs::path destination = LocalPath(sDestinationPath, "CopyFolder");
        if (!fs::is_directory(source)) RaiseFileError(runtime::errPathNotFound, "CopyFolder");
        // A copy into the folder itself would never end.
        if (IsWithin(destination, source)) RaiseFileError(runtime::errPermissionDenied, "CopyFolder");
        std::error_code ec;
        // The contents go directly into the destination: copying "/a/b" to "/x" puts its files
        // under "/x", not "/x/b". Existing files are overwritten, and links are copied as links.
        fs::copy(source, destination,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                 ec);
        Check(ec, "CopyFolder");
      },
      kFolderError, Subject("Cannot copy PC folder from ", sSourcePath, sDestinationPath));
}

// "/a/b/" gives "/a", "/a" gives "/", "C:\x" gives "C:\", and a bare name or "/" alone gives an
// empty text. The root and a drive keep their separator, since without it they would no longer
// name a root.
std::string PCParentFolderName(std::string_view sPath) {
  // Taking text apart cannot fail, so this never shows its failure message.
  const std::string_view path = WithoutTrailingSeparators(sPath);
  const size_t last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return {};
  const std::string_view parent = WithoutTrailingSeparators(path.substr(0, last));
  if (parent.empty()) return std::string(path.substr(0, 1));  // the root
  if (IsDrive(parent)) return std::string(parent) + path[last];
  return std::string(parent);
}

runtime::Date PCFileLastModified(std::string_view sPath) {
  const auto path = ExistingCandidate(sPath);
  struct stat info {};
  // Links are followed; a missing path, a folder or another special file gives the default date.
  if (!path || ::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return runtime::Date();
  try {
    return runtime::Now(info.st_mtime);
  } catch (const runtime::ComError&) {
    return runtime::Date();  // a time the platform's dates cannot hold
  }
}

bool PCFileExists(std::string_view sPath) {
  const auto path = ExistingCandidate(sPath);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

bool DeletePCFile(std::string_view sPath) {
  return Reported(
      [&] {
        const fs::path file = LocalPath(sPath, "DeleteFile");
        // The status is that of the entry itself, so a link is deleted and not its target, even
        // when the target is gone. Folders are refused because remove would also delete an empty
        // one.
        const fs::file_status status = fs::symlink_status(file);
        if (!fs::exists(status) || fs::is_directory(status)) RaiseFileError(runtime::errFileNotFound, "DeleteFile");
        std::error_code ec;
        fs::remove(file, ec);
        Check(ec, "DeleteFile");
      },
      kFileError, Subject("Cannot delete file ", sPath));
}

bool CopyPCFile(std::string_view sSourcePath, std::string_view sDestinationPath) {
  return Reported(
      [&] {
        const fs::path source = LocalPath(sSourcePath, "CopyFile");
        const fs::path destination = LocalPath(sDestinationPath, "CopyFile");
        if (!fs::is_regular_file(source)) RaiseFileError(runtime::errFileNotFound, "CopyFile");
        // A folder as destination is refused; the file is not placed inside it under its own name.
        if (fs::is_directory(destination)) RaiseFileError(runtime::errPermissionDenied, "CopyFile");
        std::error_code ec;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
        Check(ec, "CopyFile");
      },
      kFileError, Subject("Cannot copy PC file from ", sSourcePath, sDestinationPath));
}

bool MovePCFile(std::string_view sSourcePath, std::string_view sDestinationPath) {
  return Reported(
      [&] { MoveFile(LocalPath(sSourcePath, "MoveFile"), LocalPath(sDestinationPath, "MoveFile")); }, kFileError,
      Subject("Cannot move PC file from ", sSourcePath, sDestinationPath));
}

std::string PCFileExtensionName(std::string_view sPath) {
  const std::string name = PCFileName(sPath);
  // "a.tar.gz" gives "gz", ".profile" gives "profile", and a name ending in a dot gives an empty
  // text.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string PCFileName(std::string_view sPath) {
  const std::string_view path = WithoutTrailingSeparators(sPath);
  // What is left of "C:\" is a drive and has no file name; for "/a/b/" the name is "b".
  if (IsDrive(path)) return {};
  const size_t last = path.find_last_of("/\\");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string PCFileBaseName(std::string_view sPath) {
  const std::string name = PCFileName(sPath);
  // Without a dot, rfind gives npos and the whole name is kept; "a.tar.gz" gives "a.tar".
  return name.substr(0, name.rfind('.'));
}

// Changes the argument and returns the same text. Blanks uncovered by a removed separator go too:
// "/a/b/ /" becomes "/a/b/" and then "/a/b". A single "/" is kept by the size test.
std::string StripOffTrailingSlash(std::string& sPath) {
  std::string path = runtime::Trim(sPath);
  if (path.size() > 1) {
    while (!path.empty() && IsSeparator(path.back())) {
      path.pop_back();
      path = runtime::RTrim(path);
    }
  }
  sPath = path;
  return path;
}

bool PCBinFileFromHexString(std::string_view sData, std::string_view sPath) {
  return WriteFile(MUtility::UnHEXedString(sData), sPath);
}

bool PCTextFileFromString(std::string_view sData, std::string_view sPath) { return WriteFile(sData, sPath); }

std::string CreateTempFile(std::string_view sData, std::string_view sExt) { return CreateTemp(sData, sExt); }

std::string CreateTempBinFileFromHexString(std::string_view sData, std::string_view sExt) {
  return CreateTemp(MUtility::UnHEXedString(sData), sExt);
}

bool LoadPCFile(std::string_view sPath, std::string& sData) {
  std::string contents;
  const bool read =
      Reported([&] { contents = ReadAll(LocalPath(sPath, "Read")); }, kFileError, Subject("Cannot read file ", sPath));
  // An empty file returns true but leaves sData as it was, as a failed read does, so a caller that
  // reuses the variable must clear it first.
  if (read && !contents.empty()) sData = std::move(contents);
  return read;
}

std::string SelectFolder(int32_t /*hwnd*/) {
  const runtime::ui::PathRequest request{"Select Folder", "", runtime::ui::PathKind::Folder};
  std::string chosen = CutAtZero(runtime::ui::CurrentPresenter().ChoosePath(request));
  // Trailing separators are removed here, while BrowseForFolder returns the choice with them.
  return StripOffTrailingSlash(chosen);
}

std::string BrowseForFolder(int32_t /*hwnd*/, std::string_view Title, std::string_view StartDir) {
  // A start folder that does not exist, or whose path cannot be mapped, is replaced by the
  // documents folder.
  const std::string start = PCFolderExists(StartDir) ? std::string(StartDir) : MyDocumentsPath();
  const runtime::ui::PathRequest request{std::string(Title), start, runtime::ui::PathKind::Folder};
  return CutAtZero(runtime::ui::CurrentPresenter().ChoosePath(request));
}

// Makes up a name and creates nothing, nor does it look whether the name is taken; CreateTemp does
// not use it. The generator is seeded once per thread, so threads share no state.
std::string TempFileName() {
  static constexpr std::string_view kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
  std::string name = "rad";
  for (int i = 0; i < 6; ++i) name += kCharacters[pick(generator)];
  return name + ".tmp";
}

std::string WindowsTempFolder() {
  const char* variable = std::getenv("TMPDIR");
  std::error_code ec;
  // TMPDIR counts only when it names an existing folder. The separator at its end is dropped
  // because CreateTemp adds its own: "/var/tmp/" becomes "/var/tmp".
  std::string folder = variable && *variable && fs::is_directory(variable, ec) ? variable : "/tmp";
  return StripOffTrailingSlash(folder);
}

std::string MyDocumentsPath() {
  const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
  // A value that does not begin with "/" is ignored, and "Documents" under the home folder is
  // used. Neither folder is checked for existence, and without a home the result is empty.
  if (documents && *documents == '/') return documents;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : (fs::path(home) / "Documents").string();
}

}  // namespace toolbase::MFileUtil
