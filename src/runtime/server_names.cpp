#include "runtime/server_names.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"

namespace runtime {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "runtime.CreateNewFile";

std::atomic<NameCutLog> gNameCutLog{nullptr};

// The kernel takes the user's umask off these, so reading the umask (which
// means setting it, for every thread at once) is never needed.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kOutputMode = 0666;

// Cuts `text` to at most `bytes`, never inside a UTF-8 character; false
// when it fits. Text that is no UTF-8 is cut as bytes.
bool CutBetweenCharacters(std::string& text, size_t bytes) {
  if (text.size() <= bytes) return false;
  size_t cut = bytes;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  text.resize(cut);
  return true;
}

constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTemporaryEnding = 6;

// A temporary's name but its random ending: "." before the target's name
// and "." after; a name near the longest is cut.
std::string TemporaryStem(const fs::path& target) {
  std::string leaf = target.filename().string();
  CutBetweenCharacters(leaf, NAME_MAX - 8);
  return "." + leaf + ".";
}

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
  const std::string_view given = name;
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string plain(name);
  for (char& c : plain) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  const bool cut = CutBetweenCharacters(plain, kPlainNameBytes);
  if (cut) {
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  }
  if (plain.find_first_not_of('.') == std::string::npos) plain = "_";
  if (const NameCutLog log = gNameCutLog.load(); cut && log != nullptr) log(given, plain);
  return plain;
}

bool OnlyCut(std::string_view name, std::string_view plain) {
  return plain == name || (name.size() > kPlainNameBytes && name.starts_with(plain));
}

void SetNameCutLog(NameCutLog log) { gNameCutLog.store(log); }

int OpenPrivateForWriting(const fs::path& local) {
  // O_NONBLOCK: a FIFO put there is refused at once, not waited on.
  return ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateMode);
}

int OpenOutputForWriting(const fs::path& local) {
  return ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOutputMode);
}

int CreateOutputFile(const fs::path& local) {
  return ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOutputMode);
}

int CreateOutputBeside(const fs::path& target, std::string& temporary) {
  const std::string stem = (target.parent_path() / TemporaryStem(target)).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTemporaryEnding];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    temporary = stem;
    for (const unsigned char byte : random) temporary += kTemporaryLetters[byte % kTemporaryLetters.size()];
    const int fd = CreateOutputFile(temporary);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveTemporariesBeside(const fs::path& target) {
  const std::string stem = TemporaryStem(target);
  std::error_code error;
  for (fs::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() != stem.size() + kTemporaryEnding || !name.starts_with(stem) ||
        name.find_first_not_of(kTemporaryLetters, stem.size()) != std::string::npos) {
      continue;
    }
    std::error_code ignored;
    fs::remove(entry->path(), ignored);
  }
}

NewFile CreateNewFile(std::string_view folder, std::string_view name, std::string_view extension,
                      std::string_view repeatMark) {
  NewFile made;
  made.path = FirstFree(RealFolder(folder), name, extension, repeatMark, [&](const fs::path& candidate) {
    const int fd = CreateOutputFile(candidate);
    if (fd < 0) return errno;
    made.file = Descriptor(fd);
    return 0;
  });
  return made;
}

namespace {

// MoveToNewFile's work on `source`, the open file `from`.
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
  // Another file system: a private copy, then the original goes. Only a
  // plain file has contents to copy.
  struct stat opened {};
  if (::fstat(source.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    RaisePlatformError(errPathFileAccess, kSource, "Path/File access error: " + Quoted(from) + ": not a plain file");
  }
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
  // O_NONBLOCK: a FIFO is moved, never waited on for a writer.
  const Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) {
    const int error = errno;  // before the strings below can change it
    RaisePlatformError(errPathFileAccess, kSource,
                       "Path/File access error: " + Quoted(from) + ": " + std::strerror(error));
  }
  return MoveOrCopy(source, from, real, name, extension, repeatMark);
}

}  // namespace runtime
