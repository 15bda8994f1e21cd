#include "spreadsheet/internal/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/server_names.hpp"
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

// 0 or the errno. By path: a writer may have replaced the file it was given.
int SyncPath(const std::filesystem::path& path, bool folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return errno;
  const int failure = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return failure;
}

[[noreturn]] void Fail(const std::filesystem::path& target, std::string_view source, int failure) {
  RaiseAppError(source, "'" + target.string() + "' could not be written: " + std::strerror(failure));
}

// A new temporary file beside `target`, open for writing; its name goes to
// `temporary`. It becomes the saved file, so it is made as any output.
int CreateTemporary(const std::filesystem::path& target, std::string_view source, std::string& temporary) {
  const int fd = runtime::CreateOutputBeside(target, temporary);
  if (fd < 0) Fail(target, source, errno);
  return fd;
}

// Puts the written temporary file (or, after a `failure`, nothing) at `target`.
void Publish(const std::filesystem::path& target, std::string_view source, const std::string& temporary,
             int failure) {
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    Fail(target, source, failure);
  }
  // The new name itself outlives a crash; the file is whole either way.
  SyncPath(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path(), true);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view source,
                         const std::function<void(const std::filesystem::path& temporary)>& write) {
  std::string temporary;
  const int fd = CreateTemporary(target, source, temporary);
  int failure = ::close(fd) == 0 ? 0 : errno;
  if (failure == 0) {
    try {
      write(temporary);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
    // The bytes reach the disk before the name does: a crash leaves the old
    // file or the new one, never a torn one.
    failure = SyncPath(temporary, false);
  }
  Publish(target, source, temporary, failure);
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string_view source) {
  std::string temporary;
  const int fd = CreateTemporary(target, source, temporary);
  int failure = WriteAll(fd, bytes);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  Publish(target, source, temporary, failure);
}

}  // namespace spreadsheet::internal
