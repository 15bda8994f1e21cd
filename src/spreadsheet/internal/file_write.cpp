#include "spreadsheet/internal/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "spreadsheet/sheet_error.hpp"

namespace spreadsheet::internal {

namespace {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string_view source) {
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) RaiseAppError(source, "'" + target.string() + "' could not be written: " + std::strerror(errno));
  // mkstemp makes the file private; a saved report is as readable as any file.
  int failure = ::fchmod(fd, 0644) != 0 ? errno : WriteAll(fd, bytes);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure == 0) return;
  ::unlink(temporary.c_str());
  RaiseAppError(source, "'" + target.string() + "' could not be written: " + std::strerror(failure));
}

}  // namespace spreadsheet::internal
