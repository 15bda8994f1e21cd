/*
 * Runs a study task in three steps: create the task, download and write, finish. The download step
 * fetches the superfile, whose lines SuperFileToMem turns into superFiles_, making each line's
 * folders on the way; only when all lines are read are the listed files fetched, one by one, and
 * put in place by ReplaceFile. The task has to exist before that, since the routines read its id
 * and spool name. An error is reported once and comes back as false, while the two download
 * routines each send at most one reason to the server through SendFailure.
 */
#include "webfetchwork/cqud.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

// Parentheses, not braces: braces would give a string of two characters instead of 32 spaces.
const std::string kIndent(32, ' ');
constexpr std::string_view kModule = "CQud";
// Goes to the server in place of the details, which SuperFileToMem or CreateFolderStructure has
// reported by then.
constexpr std::string_view kSaveFailed = "(Unable to save QUD files. See Status Monitor log.)";
// Local error numbers for RaiseLocalError. WriteDataFile recognizes its own error again by
// kWriteError plus the two offsets, so both places must keep using the same constant.
constexpr int32_t kFolderError = 3;
constexpr int32_t kWriteError = 4;

// Each part gets its trailing separator; an empty part adds nothing.
std::string Join(std::initializer_list<std::string_view> parts) {
  // A result that is not empty ends with a separator, so DataFilePath can append the file name
  // directly. "X:\Q" and "K" give "X:/Q/K/".
  std::string path;
  for (const std::string_view part : parts) path += toolbase::GUtility.FixPath(part);
  return path;
}

// With an empty key this is DestPath itself, and the line's tree stands directly under it.
std::string KeyFolder(const CQudSuperFile& record) { return Join({record.DestPath(), record.EcpKey()}); }

bool IsNoData(std::string_view reason) { return runtime::LCase(reason) == "no data"; }

// The server names the key folder, the file and its extension: each must
// stay one name, so "..\" in them cannot climb out of DestPath; a long name
// is cut to fit. Empty when it is no plain name.
std::string OneName(std::string_view name) {
  std::string plain = runtime::PlainName(name);
  // An empty result means refused, so a caller that permits an empty name has to look at the field
  // itself, as SuperFileToMem does for the key.
  return runtime::OnlyCut(name, plain) ? plain : std::string();
}
// Explicit ASCII ranges keep the answer independent of the locale and of the sign of char. An
// empty extension passes, and DataFilePath then writes a name ending in ".".
bool IsPlainExtension(std::string_view extension) {
  for (const char c : extension) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// A drive letter and ":", as the superfile's base folders begin.
bool HasDrive(std::string_view path) {
  // Looks at the form only: "Q:\QUD" passes even when there is no drive Q, and that failure comes
  // from CreateFolderTree.
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Gives at least one piece, and a text ending with the separator gives an empty last one: "a\tb\t"
// split at TAB is "a", "b", "". The pieces are views into the text, which must outlive them. The
// separator must not be empty, or the search would never advance.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// WriteDataFile turns three of these four numbers into local error 4, which names the path; a full
// disk keeps its own number and text.
int32_t WriteErrorNumber(int code) {
  if (code == EACCES || code == EPERM || code == EROFS) return runtime::errPermissionDenied;
  if (code == ENOENT || code == ENOTDIR) return runtime::errPathNotFound;
  if (code == ENOSPC) return runtime::errDiskFull;
  return runtime::errPathFileAccess;
}

[[noreturn]] void RaiseWriteError(int code) {
  const int32_t number = WriteErrorNumber(code);
  throw runtime::ComError(number, "WriteDataFile", std::string(runtime::PlatformErrorText(number)));
}

// Writes the whole file beside its final name and renames it into place,
// so a failed write leaves the file as it was and nothing half-written.
void ReplaceFile(const std::string& path, std::string_view data) {
  // The scratch file lies in the same folder as the target, so the rename stays within one file
  // system and swaps the file in a single step.
  const std::string local = runtime::ServerPath(path).string();
  std::string scratch;
  const int fd = runtime::CreateOutputBeside(local, scratch);
  if (fd < 0) RaiseWriteError(errno);
  size_t done = 0;
  // A write may take only part of the data, so the loop goes on from the count done. Empty data
  // skips the loop and leaves an empty file.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // Interrupted by a signal before anything was written: try again, it is no failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The code is saved before close and unlink, which may change errno. A write of zero bytes
      // sets no errno and counts as a full disk.
      const int code = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(scratch.c_str());
      RaiseWriteError(code);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so this must be checked before the
  // rename replaces the old file. The descriptor is not closed again after a failure.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(scratch.c_str());
    RaiseWriteError(code);
  }
  // Replaces an existing file of that name. A folder of that name makes the rename fail, and the
  // scratch file is then removed.
  if (::rename(scratch.c_str(), local.c_str()) != 0) {
    const int code = errno;
    ::unlink(scratch.c_str());
    RaiseWriteError(code);
  }
}

}  // namespace

std::string CQud::TaskId() const { return runtime::Deref(Task(), "CQud.Task").TaskId(); }

bool CQud::Run() {
  // The order matters: Download and Cleanup work on the task that Init creates.
  return RunSteps({{"Create Task", [&] { return Init(Connection()); }},
                   {"Download and Write Files", [&] { return Download(); }},
                   {"Cleanup", [&] { return Cleanup(); }}});
}

bool CQud::Download() {
  try {
    if (!Main()) return false;
    // A shutdown ends the step with false but without a reason, so no failure status is sent. It
    // is looked at before each fetch, so a file under way is still finished and written.
    if (Main()->Shutdown() || !DownloadSuperFile()) return false;
    for (const auto& record : superFiles_) {
      if (Main()->Shutdown() || !DownloadDataFile(*record)) return false;
    }
    return true;
  } catch (...) {
    // ErrorInHand takes no argument and works on the exception being handled, so it has to be
    // called inside the catch block.
    runtime::ComError error = ErrorInHand();
    ReportError(error, std::string(kModule), "Download", "");
    return false;
  }
}

void CQud::SendFailure(const std::string& reason) {
  // An empty reason stands for success. The "no data" test covers the whole reason: one wrapped as
  // "(Superfile: no data)" is still sent.
  if (reason.empty() || IsNoData(reason)) return;
  DownloadFailed(reason);
}

bool CQud::DownloadSuperFile() {
  constexpr std::string_view kRoutine = "DownloadSuperFile";
  // Declared outside the try block so that the catch block can complete them and the single
  // SendFailure at the end sees the outcome of every branch.
  std::string reason;
  bool result = false;
  try {
    const CTask& task = runtime::Deref(Task(), "CQud.Task");
    const std::string id = task.TaskId();
    const auto failed = [&](std::string why) {
      reason = std::move(why);
      Log(kIndent + "*Error: " + reason + " Task " + id, kRoutine, msghSeverityInformation);
    };
    if (task.SpoolFilename().empty()) {
      reason = "(no superfile)";
    } else {
      Log(kIndent + "*Download Superfile " + task.SpoolFilename() + ". Task " + id, kRoutine, msghSeverityDiagnostic);
      std::string text;
      // An empty answer means success, with the contents in text; anything else is the failure's
      // wording. RemoveXML answers in the same way.
      const std::string downloaded = DownloadSpoolFile(task, task.SpoolFilename(), text);
      if (!downloaded.empty()) {
        failed(IsEmptySpoolFile(downloaded) ? "(no superfile)" : downloaded);
      } else if (const std::string unwrapped = RemoveXML(task, text); !unwrapped.empty()) {
        failed("(Superfile: " + unwrapped + ")");
      } else if (!UnixToAscii(text)) {
        // After UnixToAscii the lines end in CR LF, which SuperFileToMem splits on, though the
        // server's end in LF. Data files do not go through it and keep their line ends.
        failed("(Superfile empty)");
      } else {
        Log(kIndent + "*Success: Download Superfile. Task " + id, kRoutine, msghSeverityInformation);
        result = SuperFileToMem(text);
        if (!result) reason = kSaveFailed;
      }
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    // Every failed download says so, or the task stays queued on the server.
    if (reason.empty()) reason = "(error " + std::to_string(error.Number()) + ")";
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    result = false;
  }
  SendFailure(reason);
  return result;
}

bool CQud::SuperFileToMem(std::string_view sText) {
  try {
    const std::vector<std::string_view> lines = Split(sText, "\r\n");
    Log(kIndent + "*Creating QUD folders. Task " + TaskId(), "SuperFileToMem", msghSeverityDiagnostic);
    for (size_t i = 0; i < lines.size(); ++i) {
      // A last line without its line break is read as well: dropping it
      // wrote nothing and still ended the task "Done".
      if (i + 1 == lines.size() && lines[i].empty()) break;
      // Fields past the fifth are ignored. A blank line between others splits into one field, so
      // it fails the whole superfile just as a line of four fields does.
      const std::vector<std::string_view> fields = Split(lines[i], "\t");
      if (fields.size() < 5) {
        throw runtime::ComError(runtime::errSubscriptOutOfRange, "SuperFileToMem",
                                std::string(runtime::PlatformErrorText(runtime::errSubscriptOutOfRange)));
      }
      auto record = std::make_shared<CQudSuperFile>();
      record->SpoolFile(fields[0]);
      record->EcpKey(fields[1].empty() ? std::string() : OneName(fields[1]));
      record->FileExtension(fields[2]);
      record->DestFilename(OneName(fields[3]));
      record->DestPath(fields[4]);
      // An empty key is allowed, a refused one is not, and both leave EcpKey empty; only the raw
      // field tells them apart. The key "..\x" is not empty but OneName returns nothing for it, so
      // the line is refused before any folder is made for it.
      if ((!fields[1].empty() && record->EcpKey().empty()) || record->DestFilename().empty() ||
          !IsPlainExtension(record->FileExtension())) {
        throw runtime::ComError(runtime::errInvalidProcedureCall, "SuperFileToMem",
                                "SuperFile line " + std::to_string(i + 1) +
                                    ": the key, file name or extension is not a plain name");
      }
      superFiles_.push_back(record);
      // CreateFolderStructure has reported its failure already, so this returns without a second
      // report. Folders made for earlier lines stay.
      if (!CreateFolderStructure(*record)) return false;
    }
    Log(kIndent + "*Success: QUD folder creation. Task " + TaskId(), "SuperFileToMem", msghSeverityInformation);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, std::string(kModule), "SuperFileToMem", "");
    return false;
  }
}

bool CQud::CreateFolderStructure(const CQudSuperFile& record) {
  constexpr std::string_view kRoutine = "CreateFolderStructure";
  try {
    const std::string id = TaskId();
    const std::string source = "Fetchwork:CQud:CreateFolderStructure";
    const std::string keyFolder = KeyFolder(record);
    // Raises on failure, so the first folder that cannot be made ends the routine through the
    // catch block below.
    const auto make = [&](const std::string& path) {
      // A base folder without its drive would be taken as a local path.
      const std::string failure = HasDrive(record.DestPath()) ? CreateFolderTree(path)
                                                               : "Invalid drive specified in SuperFile";
      if (!failure.empty()) RaiseLocalError(kFolderError, source, id, failure);
      Log(kIndent + "*QUD folder created/verified " + path + ". Task " + id, kRoutine, msghSeverityDiagnostic);
    };
    // Naming the deepest folder is enough, as CreateFolderTree makes those above it:
    // "hom/savdrpts" also gives the "hom" that data files go into.
    make(Join({keyFolder, "savdrpts"}));
    for (const auto& [folder, study] : GetQudFolderNames()) make(Join({keyFolder, folder, "savdrpts"}));
    Log(kIndent + "*QUD folder creation succeeded. Task " + id, kRoutine, msghSeverityDiagnostic);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    return false;
  }
}

bool CQud::DownloadDataFile(const CQudSuperFile& record) {
  constexpr std::string_view kRoutine = "DownloadDataFile";
  std::string reason;
  bool result = false;
  try {
    const CTask& task = runtime::Deref(Task(), "CQud.Task");
    const std::string id = task.TaskId();
    if (record.SpoolFile().empty()) {
      Log(kIndent + "*Error: Missing datafile filename. Task " + id, kRoutine, msghSeverityInformation);
      reason = "(missing Data filename)";
    } else {
      Log(kIndent + "*Download Datafile " + record.SpoolFile() + ". Task " + id, kRoutine, msghSeverityDiagnostic);
      std::string text;
      const std::string downloaded = DownloadSpoolFile(task, record.SpoolFile(), text);
      if (IsEmptySpoolFile(downloaded)) {
        reason = "(Data file not found in spool area)";
        Log(kIndent + "*Error: Datafile " + record.SpoolFile() + " not found in spool area. Task " + id, kRoutine,
            msghSeverityInformation);
      } else if (!downloaded.empty()) {
        reason = downloaded;
      } else {
        Log(kIndent + "*Success: Download Datafile " + record.SpoolFile() + ". Task " + id, kRoutine,
            msghSeverityInformation);
        const std::string unwrapped = RemoveXML(task, text);
        // "No data" from the unwrapping is no failure here: the file is written with whatever text
        // is left.
        if (!unwrapped.empty() && !IsNoData(unwrapped)) {
          reason = "(Data file: " + unwrapped + ")";
          Log(kIndent + "*Error: Datafile - " + reason + ". Task " + id, kRoutine, msghSeverityInformation);
        } else {
          // A file that cannot be written raises out of the write: still its failure.
          reason = "(couldn't save the Data file)";
          result = WriteDataFile(record, text);
          // The reason was set ahead of the write and must go again on success, or SendFailure
          // would report a file that was saved.
          if (result) reason.clear();
        }
      }
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    // Every failed download says so, or the task stays queued on the server.
    if (reason.empty()) reason = "(error " + std::to_string(error.Number()) + ")";
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    result = false;
  }
  SendFailure(reason);
  return result;
}

std::string CQud::DataFilePath(const CQudSuperFile& record) {
  // The first three characters decide both folder and extension: "rfcx" becomes "rfc", which gives
  // folder "rfcall" and extension "rft".
  const std::string prefix = runtime::Left(record.FileExtension(), 3);
  std::string folder;
  for (const auto& [key, studyFolder] : GetQudExtensionFolders()) {
    // This comparison is case-sensitive, while the extension lookup below ignores case. "HOM"
    // therefore finds no folder and lands in the key folder, yet is written as "f.hom".
    if (key == prefix) folder = studyFolder;
  }
  // Null when the prefix has no entry; the prefix is then written as it stands, so "ab" gives
  // "f.ab".
  const std::string* written = GetQudExtensionTypes().Item(prefix);
  return Join({KeyFolder(record), folder}) + record.DestFilename() + "." + (written ? *written : prefix);
}

bool CQud::WriteDataFile(const CQudSuperFile& record, std::string_view sData) {
  constexpr std::string_view kRoutine = "WriteDataFile";
  std::string path;
  try {
    const std::string id = TaskId();
    path = DataFilePath(record);
    Log(kIndent + "*Writing Datafile " + path + ". Task " + id, kRoutine, msghSeverityDiagnostic);
    try {
      ReplaceFile(path, sData);
    } catch (const runtime::ComError& error) {
      const int32_t n = error.Number();
      if (n == runtime::errPermissionDenied || n == runtime::errPathFileAccess || n == runtime::errPathNotFound) {
        RaiseLocalError(kWriteError, "Fetchwork:CQud:WriteDataFile", id, path);
      }
      throw;
    }
    Log(kIndent + "*Success: Write Datafile " + path + ". Task " + id, kRoutine, msghSeverityInformation);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    // Local error 4 goes on to DownloadDataFile, which reports it and sends the reason it had
    // prepared. Reporting it here as well would give two reports for one failure. Other errors,
    // such as a full disk, are reported here and return false.
    if (error.Number() == kObjectErrorBase + kLocalErrorOffset + kWriteError) throw;
    ReportError(error, std::string(kModule), std::string(kRoutine), "");
    return false;
  }
}

bool CQud::Cleanup() { return FinishTask(false); }

}  // namespace webfetchwork
