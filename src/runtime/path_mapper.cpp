/*
 * Turns the system's path texts into paths on this machine. MapWindowsPath checks the text,
 * resolves \".\" and \"..\" by name, puts the result under the drive's folder and then checks it
 * again with links followed. LocalPath and ServerPath decide which texts reach it and in what
 * form: LocalPath also accepts local \"/\" paths and puts texts without a drive on C, while
 * ServerPath sends \"/\" paths to the mapper, which refuses them. Refusals are raised as platform
 * errors, with the path quoted except when it holds control characters.
 */
#include "runtime/path_mapper.hpp"

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"
#include "runtime/registry.hpp"

namespace runtime {

namespace {

constexpr const char* kSource = "runtime.MapWindowsPath";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

[[noreturn]] void RaiseMalformed(std::string_view path, std::string_view why) {
  RaisePlatformError(errBadFileNameOrNumber, kSource, "Bad path " + Quoted(path) + ": " + std::string(why));
}

void CheckCharacters(std::string_view path) {
  // The cast below matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
  // negative and count as control characters.
  for (char c : path) {
    // Control characters cannot be shown in the message, so the path is not.
    if (static_cast<unsigned char>(c) < 0x20) {
      RaisePlatformError(errBadFileNameOrNumber, kSource, "Bad path: it contains a NUL or other control character");
    }
  }
}

// The names of `path` after "." and ".." are resolved. `whole` is the path as
// given and `start` what it may not climb above, both for the message.
std::vector<std::string_view> ResolveNames(std::string_view path, std::string_view whole, std::string_view start) {
  // The names are views into `path`, so its text must outlive the result.
  std::vector<std::string_view> names;
  size_t begin = 0;
  // Ends because `begin` moves one past each separator; a trailing separator only adds an empty
  // name, which is skipped. \"a\\b\\..\\c\" gives a and c.
  while (begin <= path.size()) {
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty() || name == ".") continue;
    if (name.find(':') != std::string_view::npos) RaiseMalformed(whole, "\":\" is allowed only after a drive letter");
    if (name != "..") {
      names.push_back(name);
      continue;
    }
    // Raised at the first step too far, even if later names would lead back inside:
    // \"a\\..\\..\\x\" adds a, removes it, and fails on the second \"..\".
    if (names.empty()) {
      RaisePlatformError(errPathFileAccess, kSource,
                         "Path/File access error: " + Quoted(whole) + " leads out of its " + std::string(start));
    }
    names.pop_back();
  }
  return names;
}

std::filesystem::path DriveFolder(char letter) {
  // Upper and lower case ASCII letters differ only in bit 0x20: 'c' is 0x63 and 'C' is 0x43. This
  // holds for letters only, which MapWindowsPath checks before calling.
  const char upper = static_cast<char>(letter & ~0x20);
  const char lower = static_cast<char>(letter | 0x20);
  auto store = RegistryStore::Current();
  // A folder named in the registry wins; a missing key, a missing value or an empty one falls
  // through to the drive's folder under Prefix().
  if (const auto drives = store->OpenKey(kDrivesKey)) {
    const auto mapped = store->FindValue(*drives, std::string(1, upper));
    if (mapped && !mapped->empty()) {
      const std::filesystem::path folder(*mapped);
      if (folder.is_absolute()) {
        const std::filesystem::path normal = folder.lexically_normal();
        // \"/mnt/data/\" has no last name after its separator, so the parent is taken, giving
        // \"/mnt/data\"; \"/\" is its own parent and stays.
        return normal.has_filename() ? normal : normal.parent_path();
      }
      RaisePlatformError(errPathNotFound, kSource,
                         std::string("The registry maps drive ") + upper + ": to " + Quoted(*mapped) +
                             ", which is not an absolute folder (" + std::string(kDrivesKey) + ")");
    }
  }
  return Prefix() / (std::string("drive_") + lower);
}

std::filesystem::path Join(std::filesystem::path base, const std::vector<std::string_view>& names) {
  // The names hold no separators, as ResolveNames split on both kinds, so none can be absolute and
  // replace `base`.
  for (std::string_view name : names) base /= name;
  return base;
}

// A link inside the drive may point anywhere: the path must still be inside
// its drive once the links on it are followed.
void RequireInsideAfterLinks(const std::filesystem::path& path, const std::filesystem::path& drive,
                             std::string_view whole) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, failed);
  if (failed) return;
  // The drive's folder may itself be reached through a link, so both sides are resolved before
  // they are compared.
  const std::filesystem::path realDrive = std::filesystem::weakly_canonical(drive, failed);
  if (failed) return;
  // A path outside the drive begins with \"..\" here; the drive's own folder gives \".\" and
  // passes.
  const std::filesystem::path inside = real.lexically_relative(realDrive);
  if (!inside.empty() && *inside.begin() != "..") return;
  RaisePlatformError(errPathFileAccess, kSource,
                     "Path/File access error: " + Quoted(whole) + " leads out of its drive through a link");
}

}  // namespace

std::filesystem::path MapWindowsPath(std::string_view windowsPath) {
  if (windowsPath.empty()) RaiseMalformed(windowsPath, "it is empty");
  CheckCharacters(windowsPath);
  // Has to come before the test for a single leading separator, which would report a network path
  // as a missing drive letter.
  if (windowsPath.size() >= 2 && IsSeparator(windowsPath[0]) && IsSeparator(windowsPath[1])) {
    RaisePlatformError(errPathNotFound, kSource,
                       "Network and device paths are not supported: " + Quoted(windowsPath));
  }
  if (IsSeparator(windowsPath[0])) RaiseMalformed(windowsPath, "a full path must begin with a drive letter");
  const bool hasDrive = windowsPath.size() >= 2 && windowsPath[1] == ':';
  if (!hasDrive) {
    const auto names = ResolveNames(windowsPath, windowsPath, "starting folder");
    // Names that cancel out, as in \"a\\..\", leave the starting folder itself, written as \".\"
    // because an empty path names nothing.
    return names.empty() ? std::filesystem::path(".") : Join({}, names);
  }
  if (!IsLetter(windowsPath[0])) RaiseMalformed(windowsPath, "a drive is a letter from A to Z");
  const std::string_view rest = windowsPath.substr(2);
  // Refuses \"c:x.log\", which has no separator after the drive and so is no full path.
  if (rest.empty() || !IsSeparator(rest[0])) {
    RaiseMalformed(windowsPath, "the drive letter must be followed by \"\\\"");
  }
  // `rest` starts after the drive's colon, so a colon found in a name is one too many.
  const auto names = ResolveNames(rest, windowsPath, "drive");
  const std::filesystem::path drive = DriveFolder(windowsPath[0]);
  std::filesystem::path local = Join(drive, names);
  // ResolveNames works on the text alone and cannot see links, hence this second check on the
  // disk.
  RequireInsideAfterLinks(local, drive, windowsPath);
  return local;
}

std::filesystem::path LocalPath(std::string_view path) {
  if (path.starts_with('/')) {
    CheckCharacters(path);
    std::string local(path);
    for (char& c : local) {
      if (c == '\\') c = '/';
    }
    // A local path has no drive to stay on: a name joined to a local folder
    // ("/srv/out/" + "..\\..\\x") may not climb out of it at all.
    for (const auto& name : std::filesystem::path(local)) {
      // Refused wherever it stands, even where it would stay inside, as in \"/srv/out/a/../b\".
      // The check must precede lexically_normal, which would fold the \"..\" away.
      if (name == "..") {
        RaisePlatformError(errPathFileAccess, kSource,
                           "Path/File access error: " + Quoted(path) + " leads out of its folder");
      }
    }
    return std::filesystem::path(local).lexically_normal();
  }
  const bool hasDrive = path.size() >= 2 && path[1] == ':';
  if (hasDrive) return MapWindowsPath(path);
  // Must come before the next test: with \"C:\" in front, \"\\\\server\\x\" would turn into a
  // folder on drive C instead of being refused.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return MapWindowsPath(path);
  if (!path.empty() && IsSeparator(path[0])) return MapWindowsPath("C:" + std::string(path));
  // Relative text lands at the root of drive C: \"Logs\\x.log\" becomes \"C:\\Logs\\x.log\".
  // MapWindowsPath itself would leave it relative.
  return MapWindowsPath("C:\\" + std::string(path));
}

std::filesystem::path ServerPath(std::string_view path) {
  // The mapper raises for a leading \"/\", so such text cannot name a local folder the way it can
  // in LocalPath.
  if (path.starts_with('/')) return MapWindowsPath(path);
  return LocalPath(path);
}

}  // namespace runtime
