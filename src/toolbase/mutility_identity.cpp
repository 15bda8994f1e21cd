/*
 * Keeps one record of product facts per thread; the getters and setters work on the calling
 * thread's record, so a value set on one thread is not seen on another. The full name and the
 * version are also passed on to the message handler. The install folder is mapped once, when it is
 * set, so resolving a relative name later only joins text.
 */
#include "toolbase/mutility_identity.hpp"

#include <algorithm>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"

namespace toolbase::MUtility {

namespace {

struct Identity {
  std::string productType;
  std::string productFullName;
  std::string productName;
  std::string productVersion;
  std::string productRelease;
  std::string mainAppIconFile;
  std::string helpFileSubDir;
  bool isRunMode = false;
  std::string installFolder;
};

// The record is made on the thread's first call, with empty texts and run mode off. The reference
// ends with the thread and must not be kept beyond it.
Identity& ThreadIdentity() {
  thread_local Identity identity;
  return identity;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSlashes(std::string_view path) {
  std::string local(path);
  std::replace(local.begin(), local.end(), '\\', '/');
  return local;
}

// A folder beginning with "/" is already local; anything else is a Windows
// folder (drive-rooted or relative) for the path mapper.
std::string LocalFolder(std::string_view folder) {
  // A lone separator arrives here as empty text, and front() needs at least one character.
  if (folder.empty()) return {};
  if (folder.front() == '/') return WithSlashes(folder);
  // "C:\" lost its backslash above; the mapper wants the drive's root.
  if (folder.size() == 2 && folder[1] == ':') return runtime::MapWindowsPath(std::string(folder) + "\\").string();
  return runtime::MapWindowsPath(folder).string();
}

}  // namespace

std::string ProductType() {
  // A reference, so that the default is written into the thread's record and not into a copy.
  std::string& type = ThreadIdentity().productType;
  if (type.empty()) type = kStandardInstall;
  return type;
}

void ProductType(std::string_view value) { ThreadIdentity().productType = value; }

// Asking this first also stores the default for an empty type.
bool IsEnterpriseServer() { return ProductType() == kEnterpriseServer; }

std::string ProductFullName() { return ThreadIdentity().productFullName; }

void ProductFullName(std::string_view value) {
  ThreadIdentity().productFullName = value;
  noticedesk::GMsgHandler.ApplicationName(value);
}

std::string ProductName() { return ThreadIdentity().productName; }
void ProductName(std::string_view value) { ThreadIdentity().productName = value; }

std::string ProductVersion() { return ThreadIdentity().productVersion; }

void ProductVersion(std::string_view value) {
  ThreadIdentity().productVersion = value;
  noticedesk::GMsgHandler.ApplicationVersion(value);
}

std::string ProductRelease() { return ThreadIdentity().productRelease; }
void ProductRelease(std::string_view value) { ThreadIdentity().productRelease = value; }
std::string MainAppIconFile() { return ThreadIdentity().mainAppIconFile; }
void MainAppIconFile(std::string_view value) { ThreadIdentity().mainAppIconFile = value; }
std::string HelpFileSubDir() { return ThreadIdentity().helpFileSubDir; }
void HelpFileSubDir(std::string_view value) { ThreadIdentity().helpFileSubDir = value; }
bool IsRunMode() { return ThreadIdentity().isRunMode; }
void IsRunMode(bool value) { ThreadIdentity().isRunMode = value; }

std::string AppInstallPath(std::string_view sRelativePath) {
  const std::string& folder = ThreadIdentity().installFolder;
  if (sRelativePath.empty()) return folder;
  // Converted before the first character is tested, so "\Logs" and "/Logs" are treated alike: with
  // the folder "/opt/nerimo" both give "/opt/nerimo/Logs".
  const std::string relative = WithSlashes(sRelativePath);
  if (relative.front() == '/') return folder + relative;
  return folder + "/" + relative;
}

void SetAppInstallPath(std::string_view sPath) {
  if (sPath.empty()) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.MUtility.SetAppInstallPath",
                                "The install folder is empty");
  }
  // Shortens the local view, not the caller's text: "C:\App\" goes on as "C:\App", "C:\" as "C:",
  // and a lone "\" as empty text, which clears the folder.
  if (IsSeparator(sPath.back())) sPath.remove_suffix(1);
  // The mapping finishes before the assignment, so a folder that raises leaves the old one in
  // place.
  ThreadIdentity().installFolder = LocalFolder(sPath);
}

void SetInstallPathQUDLoadSA(std::string_view sPath) { SetAppInstallPath(sPath); }

}  // namespace toolbase::MUtility
