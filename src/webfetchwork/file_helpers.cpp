/*
 * Splits, creates and claims paths, and reads, prints and trims text. Paths stay in the system's
 * own text until a file is touched, when runtime::LocalPath maps them. Pieces does the cutting
 * that both ParseFilename and CreateFolderTree rely on, and CreateFilename joins the parsed parts
 * into candidate names until Claimed makes one of them on disk. The file so made is empty, and a
 * ReservedFile can take it back if nothing gets written to it. HaveReportData, PrintOut,
 * CreateFilename and the first half of CreateFolderTree turn exceptions into a report and a plain
 * return value.
 */
#include "webfetchwork/file_helpers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;

namespace {

// Called only inside catch blocks, where the exception to be reported is still the current one.
void Report(std::string_view routine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, "Global", std::string(routine), "");
}

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The loop runs one step past the last character so that the final piece is closed too. Empty
// pieces are kept: "C:\Out\" gives "C:", "Out" and "", and an empty path gives one empty piece, so
// the result never is empty. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '\\' || path[at] == '/') {
      pieces.push_back(path.substr(start, at - start));
      start = at + 1;
    }
  }
  return pieces;
}

bool FolderExists(const std::string& folder) {
  std::error_code ignored;
  try {
    return fs::is_directory(runtime::LocalPath(folder), ignored);
  } catch (const runtime::ComError&) {
    return false;  // a path the mapper refuses is missing
  }
}

// Makes the file `path` new (an output, as what is written there will be),
// never through a link, so that the name is ours before anything is written
// under it; false when the name is
// taken, by anything (a link too). A name that cannot be made counts as free:
// its writer fails and tells.
bool Claimed(const std::string& path) {
  const fs::path local = runtime::LocalPath(path);
  const int fd = runtime::CreateOutputFile(local);
  if (fd >= 0) ::close(fd);
  // errno is read only when no descriptor came back, so the close above cannot have changed it.
  return fd >= 0 || errno != EEXIST;
}

}  // namespace

bool HaveReportData(std::string_view sFilePath, std::string_view sMarker) {
  try {
    std::ifstream in(runtime::LocalPath(sFilePath), std::ios::binary);
    if (!in) {
      throw runtime::ComError(runtime::errFileNotFound, "HaveReportData",
                              std::string(runtime::PlatformErrorText(runtime::errFileNotFound)));
    }
    std::string line;
    while (std::getline(in, line)) {
      // Lines are split at LF only; dropping the CR makes a CRLF blank line count as empty and
      // lets the marker match.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) break;
    }
    // End of file also stops the loop, but only a real read error sets bad(). A file without any
    // text leaves `line` empty, which differs from a non-empty marker and so counts as data.
    if (in.bad()) {
      throw runtime::ComError(runtime::errDeviceIO, "HaveReportData",
                              std::string(runtime::PlatformErrorText(runtime::errDeviceIO)));
    }
    return line != sMarker;
  } catch (...) {
    Report("HaveReportData");
    return false;
  }
}

bool PrintOut(std::string_view sText) {
  try {
    runtime::ui::Printer& printer = runtime::ui::CurrentWindowSystem().DefaultPrinter();
    printer.Print(sText);
    printer.EndDoc();
    return true;
  } catch (...) {
    Report("PrintOut");
    return false;
  }
}

std::string TrimWhiteSpace(std::string_view sText, int32_t nSides) {
  // The sides are bits, so 3 runs both loops and 0 returns the text as it came.
  if ((nSides & 1) != 0) {
    while (!sText.empty() && IsWhite(sText.front())) sText.remove_prefix(1);
  }
  if ((nSides & 2) != 0) {
    while (!sText.empty() && IsWhite(sText.back())) sText.remove_suffix(1);
  }
  return std::string(sText);
}

bool ParseFilename(std::string_view sFullPath, std::string* sDrive, std::string* sFolder, std::string* sBaseName,
                   std::string* sExtension) {
  // At least one piece always comes back, which makes pieces[0] and pieces.back() valid even for
  // an empty path.
  const std::vector<std::string_view> pieces = Pieces(sFullPath);
  size_t first = 0;
  if (sDrive != nullptr) {
    *sDrive = std::string(pieces[0]) + "/";
    // Without a drive to fill, the first piece belongs to the folder: "C:\a\b.txt" then gives the
    // folder "C:/a/".
    first = 1;
  }
  if (sFolder != nullptr) {
    for (size_t i = first; i + 1 < pieces.size(); ++i) *sFolder += std::string(pieces[i]) + "/";
  }
  if (sBaseName != nullptr) {
    *sBaseName = std::string(pieces.back());
    if (sExtension != nullptr) {
      // The base name is cut only when an extension is asked for as well; without a dot
      // `sExtension` keeps what it held. "c.d.e" gives "c" and "d", and the rest is dropped.
      if (const size_t dot = sBaseName->find('.'); dot != std::string::npos) {
        const size_t next = sBaseName->find('.', dot + 1);
        *sExtension = sBaseName->substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
        sBaseName->resize(dot);
      }
    }
  }
  return true;
}

std::string CreateFolderTree(const std::string& sPath) {
  std::string drive;
  std::string folder;
  std::vector<std::string_view> levels;
  try {
    ParseFilename(sPath, &drive, &folder);
    // A trailing "/" would make Pieces add an empty last level.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!FolderExists(drive)) return "Invalid drive specified in SuperFile";
    levels = Pieces(folder);
  } catch (...) {
    Report("CreateFolderTree");
    return {};
  }
  // Grows by one piece per round, so each parent exists before its child is made: "C:/", "C:/x/",
  // "C:/x/y/".
  std::string level = drive;
  for (const std::string_view piece : levels) {
    level += std::string(piece) + "/";
    if (FolderExists(level)) continue;
    std::error_code failed;
    try {
      fs::create_directory(runtime::LocalPath(level), failed);
    } catch (const runtime::ComError&) {
      // A path the mapper refuses ends in the same message as a failed creation.
      failed = std::make_error_code(std::errc::invalid_argument);
    }
    // Stops at the first level that fails; levels made before it stay.
    if (failed) return "Unable to create folder structure: " + level;
  }
  return {};
}

std::string CreateFilename(std::string_view sFullPath, bool fOverwrite, bool /*fUnused*/, bool fUseTemp) {
  std::string candidate;
  try {
    std::string drive;
    std::string folder;
    std::string base;
    std::string extension;
    ParseFilename(sFullPath, &drive, &folder, &base, &extension);
    std::string where = drive + folder;
    if (!FolderExists(where) || fUseTemp) {
      // The numbered names below then stay in the Temp folder, which exists
      // where the wanted one does not.
      where = toolbase::GUtility.FixPath(InstalledPath()) + "Temp\\";
      // The dot is added here because `extension` gets its own only below; the other order would
      // double it.
      candidate = where + base + "." + extension;
    } else {
      // A free name is returned exactly as the caller spelled it, while numbered names are rebuilt
      // with "/" after drive and folder.
      candidate = std::string(sFullPath);
    }
    // A name without an extension gets a lone dot, so "plain" is numbered as "plain_1.".
    if (!extension.starts_with('.')) extension.insert(0, ".");
    if (Claimed(candidate)) return candidate;
    if (fOverwrite) {
      std::error_code failed;
      fs::remove(runtime::LocalPath(candidate), failed);
      // Claiming again after the removal catches a name that someone else took in between.
      if (failed || !Claimed(candidate)) {
        throw runtime::ComError(runtime::errPermissionDenied, "CreateFilename",
                                std::string(runtime::PlatformErrorText(runtime::errPermissionDenied)));
      }
      return candidate;
    }
    if (!where.empty() && where.back() != '/' && where.back() != '\\') where += "/";
    for (int32_t number = 1;; ++number) {
      candidate = where + base + "_" + std::to_string(number) + extension;
      if (Claimed(candidate)) return candidate;
      // Tested before the increment, which would overflow a signed integer.
      if (number == std::numeric_limits<int32_t>::max()) {
        throw runtime::ComError(runtime::errOverflow, "CreateFilename",
                                std::string(runtime::PlatformErrorText(runtime::errOverflow)));
      }
    }
  } catch (...) {
    Report("CreateFilename");
    // After a report the caller still gets the last name tried, or empty text if none was formed.
    return candidate;
  }
}

ReservedFile::~ReservedFile() {
  if (kept_ || path_.empty()) return;
  try {
    const fs::path local = runtime::LocalPath(path_);
    std::error_code failed;
    // Size 0 is what tells an unused placeholder from a written file. The error_code overloads
    // keep a vanished file from throwing, and file_size never yields 0 on failure.
    if (fs::is_regular_file(local, failed) && fs::file_size(local, failed) == 0 && !failed) fs::remove(local, failed);
  } catch (...) {
    // A name that maps nowhere holds no file.
  }
}

// Unlike FolderExists, this lets the mapper's exception for a refused path reach the caller.
bool FileExists(std::string_view sPath) {
  std::error_code ignored;
  return fs::is_regular_file(runtime::LocalPath(sPath), ignored);
}

std::string MakeValidFilename(std::string_view sText) {
  while (!sText.empty() && sText.front() == ' ') sText.remove_prefix(1);
  while (!sText.empty() && sText.back() == ' ') sText.remove_suffix(1);
  std::string name(sText);
  for (char& c : name) {
    // Replaced one for one, so the length stays: " a:b/c " becomes "a_b_c".
    if (std::string_view("\\/:*?\"'<>|;[]").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace webfetchwork
