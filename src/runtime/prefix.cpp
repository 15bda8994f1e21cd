#include "runtime/prefix.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/com_error.hpp"

namespace runtime {

namespace {

void EnsurePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    RaisePlatformError(errPathFileAccess, "runtime.Prefix",
                       "Cannot create folder " + folder.string() + ": " + ec.message());
  }
  ::chmod(folder.c_str(), 0700);
}

}  // namespace

std::filesystem::path Prefix() {
  std::filesystem::path prefix;
  if (const char* fromEnv = std::getenv("NERIMO_PREFIX"); fromEnv != nullptr && *fromEnv != '\0') {
    prefix = fromEnv;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    prefix = std::filesystem::path(home) / ".nerimo";
  } else {
    RaisePlatformError(errPathNotFound, "runtime.Prefix",
                       "Neither NERIMO_PREFIX nor HOME is set, so there is no place for per-user state");
  }
  EnsurePrivateFolder(prefix);
  return prefix;
}

std::filesystem::path RunDir() {
  const std::filesystem::path run = Prefix() / "run";
  EnsurePrivateFolder(run);
  return run;
}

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
