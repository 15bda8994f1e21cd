#include "runtime/server_names.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"

namespace runtime {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "runtime.CreateNewFile";

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

fs::path RealFolder(std::string_view folder) {
  const fs::path local = LocalPath(folder);
  std::error_code failed;
  fs::path real = fs::canonical(local, failed);
  if (failed || !fs::is_directory(real, failed)) {
    RaisePlatformError(errPathNotFound, kSource, "Path not found: " + Quoted(local));
  }
  return real;
}

// The candidates in order until `attempt` answers true or fails for a reason
// other than the name being taken.
template <class Attempt>
fs::path FirstFree(const fs::path& folder, std::string_view name, std::string_view extension,
                   std::string_view repeatMark, Attempt&& attempt) {
  const std::string stem = PlainName(name);
  for (long number = 0;; ++number) {
    const std::string leaf =
        stem + (number == 0 ? std::string() : std::string(repeatMark) + std::to_string(number)) + std::string(extension);
    const fs::path candidate = folder / leaf;
    const int code = attempt(candidate);
    if (code == 0) return candidate;
    if (code != EEXIST && code != ENOTEMPTY && code != EISDIR) {
      RaisePlatformError(errPathFileAccess, kSource,
                         "Path/File access error: " + Quoted(candidate) + ": " + std::strerror(code));
    }
  }
}

}  // namespace

std::string PlainName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string plain(name);
  for (char& c : plain) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  if (plain.find_first_not_of('.') == std::string::npos) return "_";
  return plain;
}

int OpenPrivateForWriting(const fs::path& local) {
  return ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

NewFile CreateNewFile(std::string_view folder, std::string_view name, std::string_view extension,
                      std::string_view repeatMark) {
  NewFile made;
  made.path = FirstFree(RealFolder(folder), name, extension, repeatMark, [&](const fs::path& candidate) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    made.file = Descriptor(fd);
    return 0;
  });
  return made;
}

namespace {

// MoveToNewFile's work once `source` (the open file `from`) is private.
fs::path MoveOrCopy(const Descriptor& source, const fs::path& from, const fs::path& real, std::string_view name,
                    std::string_view extension, std::string_view repeatMark) {
  bool crossDevice = false;
  fs::path moved = FirstFree(real, name, extension, repeatMark, [&](const fs::path& candidate) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EXDEV) return errno;
    crossDevice = true;
    return 0;
  });
  if (!crossDevice) return moved;
  // Another file system: a private copy, then the original goes.
  NewFile copy = CreateNewFile(real.string(), name, extension, repeatMark);
  std::error_code failed;
  char buffer[65536];
  while (!failed) {
    const ssize_t n = ::read(source.Fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed.assign(errno, std::generic_category());
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !failed;) {
      const ssize_t w = ::write(copy.file.Fd(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failed.assign(w < 0 ? errno : ENOSPC, std::generic_category());
      if (w > 0) done += w;
    }
  }
  if (!failed && ::fsync(copy.file.Fd()) != 0) failed.assign(errno, std::generic_category());
  copy.file.Close();
  if (failed) {
    ::unlink(copy.path.c_str());
    RaisePlatformError(errPathFileAccess, kSource,
                       "Path/File access error: copying " + Quoted(from) + ": " + failed.message());
  }
  // Two files reported as one move would leave the original behind unnoticed.
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;  // before the strings below can change it
    ::unlink(copy.path.c_str());
    RaisePlatformError(errPathFileAccess, kSource,
                       "Path/File access error: removing " + Quoted(from) + ": " + std::strerror(error));
  }
  return copy.path;
}

}  // namespace

fs::path MoveToNewFile(const fs::path& from, std::string_view folder, std::string_view name,
                       std::string_view extension, std::string_view repeatMark) {
  const fs::path real = RealFolder(folder);
  // Private before it shows in the folder, as a copy would be; its own mode
  // again when it stays where it was.
  const Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!source || ::fstat(source.Fd(), &status) != 0 || ::fchmod(source.Fd(), 0600) != 0) {
    const int error = errno;  // before the strings below can change it
    RaisePlatformError(errPathFileAccess, kSource,
                       "Path/File access error: " + Quoted(from) + ": " + std::strerror(error));
  }
  try {
    return MoveOrCopy(source, from, real, name, extension, repeatMark);
  } catch (...) {
    ::fchmod(source.Fd(), status.st_mode & 07777);
    throw;
  }
}

}  // namespace runtime
