#include "runtime/prefix.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/com_error.hpp"

namespace runtime {

namespace {

constexpr const char* kSource = "runtime.Prefix";

[[noreturn]] void RaiseUnusable(const std::filesystem::path& folder, const std::string& reason) {
  RaisePlatformError(errPathFileAccess, kSource, "Cannot keep per-user state in " + folder.string() + ": " + reason);
}

// Creates `folder` with mode 0700 when it is missing; an existing one is left
// as it is.
void CreateWhenMissing(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  const int error = errno;  // before the strings below can change it
  RaiseUnusable(folder, std::string("it cannot be created: ") + std::strerror(error));
}

// Why `info` is not a directory of this user, empty when it is one: state
// kept in another user's folder would be theirs to read and to replace.
std::string NotOwnDirectory(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link, not a directory";
  if (!S_ISDIR(info.st_mode)) return "it is not a directory";
  if (info.st_uid != ::geteuid()) {
    return "it belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
           std::to_string(::geteuid()) + ")";
  }
  return {};
}

void CheckOwnDirectory(const std::filesystem::path& folder, const struct stat& info) {
  if (const std::string why = NotOwnDirectory(info); !why.empty()) RaiseUnusable(folder, why);
}

}  // namespace

std::filesystem::path Prefix() {
  std::filesystem::path prefix;
  if (const char* fromEnv = std::getenv("NERIMO_PREFIX"); fromEnv != nullptr && *fromEnv != '\0') {
    prefix = fromEnv;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    prefix = std::filesystem::path(home) / ".nerimo";
  } else {
    RaisePlatformError(errPathNotFound, kSource,
                       "Neither NERIMO_PREFIX nor HOME is set, so there is no place for per-user state");
  }
  // "a/b/" names the folder b, which must not come out of the parents' creation.
  if (!prefix.has_filename() && prefix.has_relative_path()) prefix = prefix.parent_path();
  if (prefix.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(prefix.parent_path(), ec);
    if (ec) RaiseUnusable(prefix, "its parent folder cannot be created: " + ec.message());
  }
  CreateWhenMissing(prefix);
  // The prefix may be a link the user made to a folder of theirs; its mode is
  // the user's choice.
  struct stat info {};
  if (::stat(prefix.c_str(), &info) != 0) RaiseUnusable(prefix, std::strerror(errno));
  CheckOwnDirectory(prefix, info);
  return prefix;
}

std::filesystem::path PrivateFolder(const std::filesystem::path& folder) {
  CreateWhenMissing(folder);
  // Not followed: a link here could lead what is kept private anywhere.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) RaiseUnusable(folder, std::strerror(errno));
  CheckOwnDirectory(folder, info);
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    const int error = errno;
    RaiseUnusable(folder, std::string("it cannot be made private: ") + std::strerror(error));
  }
  return folder;
}

UserTempFolder PrivateTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  const std::string name = "nerimo-" + std::to_string(::getuid());
  const std::filesystem::path fixed = base / name;
  CreateWhenMissing(fixed);
  struct stat info {};
  if (::lstat(fixed.c_str(), &info) != 0) RaiseUnusable(fixed, std::strerror(errno));
  std::string why = NotOwnDirectory(info);
  // Others may have left links or files in a folder open to them.
  if (why.empty() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "others may write in it";
  if (why.empty()) return {PrivateFolder(fixed), {}};
  // The name anyone can take first: a fresh folder of ours beside it.
  std::string fresh = (base / (name + "-XXXXXX")).string();
  if (::mkdtemp(fresh.data()) == nullptr) {
    const int error = errno;
    RaiseUnusable(fixed, why + ", and no folder can be made beside it: " + std::strerror(error));
  }
  return {fresh, fixed.string() + " cannot be this user's private folder (" + why + "): using " + fresh};
}

std::filesystem::path RunDir() { return PrivateFolder(Prefix() / "run"); }

std::filesystem::path ProgramPath(std::string_view name) {
  if (const char* binDir = std::getenv("NERIMO_BIN_DIR"); binDir != nullptr && *binDir != '\0') {
    return std::filesystem::path(binDir) / name;
  }
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    RaisePlatformError(errPathNotFound, "runtime.ProgramPath",
                       "Cannot find the folder of the running program: " + ec.message());
  }
  return self.parent_path() / name;
}

}  // namespace runtime
