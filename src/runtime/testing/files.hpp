// Whole files for tests: read one back byte for byte, write one, set its
// change time (a log "written yesterday"), and make the disk refuse a write
// or a folder refuse a change.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace runtime::testing {

// "" for a file that cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline void SetModified(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(since.count() / 1000000000), static_cast<long>(since.count() % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Lowers this process's file size limit for the guard's lifetime: a write
// past `bytes` writes what fits and the next is refused (EFBIG), without the
// signal that would end the process.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

// Sets an inode flag such as FS_IMMUTABLE_FL or FS_APPEND_FL on a folder for
// the guard's lifetime: these stop even root. Set() is false where the file
// system or the user cannot set it.
class ScopedFolderFlag {
public:
  ScopedFolderFlag(const std::filesystem::path& path, int flag)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), flag_(flag) {
    int flags = 0;
    set_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags |= flag_, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~ScopedFolderFlag() {
    int flags = 0;
    if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~flag_;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFolderFlag(const ScopedFolderFlag&) = delete;
  ScopedFolderFlag& operator=(const ScopedFolderFlag&) = delete;

  bool Set() const { return set_; }

private:
  int fd_;
  int flag_;
  bool set_ = false;
};

}  // namespace runtime::testing
