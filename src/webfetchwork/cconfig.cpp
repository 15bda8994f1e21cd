// CConfig's parent role: the task record, the superfile, the steering files,
// the data and map files, the children and the cleanup.
#include "webfetchwork/cconfig.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

// Writes a log entry under this class's name, as information unless the caller gives another
// severity.
void Note(std::string_view message, std::string_view routine, int32_t severity = msghSeverityInformation) {
  WriteLog(message, "Fetchwork", "CConfig", routine, severity);
}

// Called from catch blocks throughout this code, because it reports the error being handled at
// that moment.
void Report(std::string_view routine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, "CConfig", std::string(routine), "");
}

// The lines of a superfile or steering file. A line ends at LF, or at CR LF
// (files written on Windows keep no CR in their values); a text after the
// last LF is a last line too.
std::vector<std::string_view> ConfigLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a", LF, LF, "b" gives three
  // lines with an empty one in the middle, while an LF at the very end adds no line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Drops a final piece that held nothing but a CR. Empty lines that end in LF are kept, and the
    // readers below reject them for having too few fields.
    if (lf == std::string_view::npos && line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

// Splits at every tab and returns at least one field. Two tabs in a row give an empty field
// between them, and a tab at the end gives an empty last one.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line = line.substr(tab + 1);
  }
}

bool IsFailedWord(std::string_view statusWord) { return runtime::EqualsIgnoreCase(statusWord, "failed"); }

// Indexed by the map file's number less one, so NA_file1 takes "0.mif" and NA_file6 takes ".msg".
// The order must match the numbering in the steering file.
constexpr std::array<std::string_view, 6> kMapSuffixes = {"0.mif", "0.mid", "1.mif", "1.mid", ".lgd", ".msg"};

}  // namespace

// Without a task this is false, so the caller takes the path for ordinary data files.
bool CConfig::IsConfigMap() const { return Task() && runtime::EqualsIgnoreCase(Task()->ReportType(), "Config Map"); }

// Needs a task to be set. The status is remembered only if the message was sent, and the parent
// reads it from its children to decide what it still has to report.
bool CConfig::Send(std::string_view sMessage) {
  const CTask& task = *Task();
  const bool sent = StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), sMessage, task.Connection(), false);
  if (sent) lastStatus_ = sMessage;
  return sent;
}

bool CConfig::Run() {
  return RunSteps({{"Create Task", [&] { return Init(Connection()); }},
                   {"Download Spoolfile(s)", [&] { return Download(); }},
                   {"Process",
                    [&] {
                      // Every child gets its turn; one that fails fails the
                      // task, as a failed Process step does in the other task
                      // types, instead of being covered by the "Done" of the
                      // cleanup.
                      bool allProduced = true;
                      // The children run in the order of their steering files, and the last one
                      // with a status to show decides the parent's.
                      for (const std::shared_ptr<CConfig>& child : m_Children) {
                        if (!child->Output(m_RawDataViewed)) allProduced = false;
                        if (!child->lastStatus_.empty()) lastStatus_ = child->lastStatus_;
                        // The job's last report mails from the last child.
                        if (child->Mail().state != MailOutcome::NotMailed) Mail(child->Mail());
                      }
                      // If an early child fails but a later one leaves another status, the failure
                      // would be hidden, so it is sent again for the whole task. Nothing is sent
                      // on shutdown or when the last status already says so.
                      if (!allProduced && Main() && !Main()->Shutdown() && lastStatus_ != "DL Excel failed") {
                        Send("DL Excel failed");
                      }
                      return allProduced;
                    }},
                   {"Cleanup", [&] { return Cleanup(); }}});
}

// Fetches the superfile, then every steering file it lists, and only then the data files, making
// one child for each steering file. A failure or a shutdown at any point ends the step with false,
// and children already added stay in the collection.
bool CConfig::Download() {
  try {
    // Both flags are read from the parent up front and handed to the last child at the end, once
    // it is known which child that is.
    const bool isJobEmailed = IsJobEmailed();
    const bool isLastTaskInJob = IsLastTaskInJob();
    if (!Main() || Main()->Shutdown()) return false;
    if (!DownloadSuperFile()) return false;
    for (const std::shared_ptr<CSuperFile>& line : m_SuperFiles) {
      if (Main()->Shutdown()) return false;
      if (!DownloadSteeringFile(*line)) return false;
    }
    std::shared_ptr<CConfig> lastChild;
    for (const std::shared_ptr<CSteeringFile>& steering : m_SteeringFiles) {
      if (Main()->Shutdown()) return false;
      if (!ConfigDownloadSpoolFiles(*steering)) return false;
      auto child = std::make_shared<CConfig>();
      // Each child works on its own copy of the task record, so what it changes there does not
      // reach the parent or its siblings.
      auto record = std::make_shared<CTask>();
      if (!Task()->Copy(*record)) {
        if (Send("Failed to create task.")) Note(Key() + ": Failed to create task.", "Download", msghSeverityCritical);
        return false;
      }
      child->Task(record);
      // Task "17" with instance 2 gives the child key "17-2".
      child->Key(Task()->TaskId() + "-" + std::to_string(steering->InstanceID()));
      child->OutputType(OutputType());
      child->Main(Main());
      child->SteeringFile(steering);
      child->ParentKey(Key());
      ++m_TotalTasks;
      m_Children.Add(child, child->Key());
      lastChild = child;
      if (Main()->Shutdown()) return false;
    }
    // Guards the two calls below against a null child; the error is caught and reported in this
    // same method.
    if (!lastChild) runtime::RaisePlatformError(runtime::errObjectNotSet, "Download");
    lastChild->IsJobEmailed(isJobEmailed);
    lastChild->IsLastTaskInJob(isLastTaskInJob);
    return true;
  } catch (...) {
    Report("Download");
    return false;
  }
}

// Each expected failure sets a reason, which is passed on through DownloadFailed. An exception
// leaves the reason empty unless one was already set, so it is reported to the log and the method
// returns false.
bool CConfig::DownloadSuperFile() {
  std::string reason;
  bool result = false;
  try {
    const CTask& task = *Task();
    if (task.SpoolFilename().empty()) {
      reason = "(no superfile)";
    } else {
      std::string text;
      const std::string failed = DownloadSpoolFile(task, task.SpoolFilename(), text);
      if (!failed.empty()) {
        // RemoveXML, like DownloadSpoolFile, signals success with an empty string and otherwise
        // returns the text of the failure.
        reason = IsEmptySpoolFile(failed) ? "(no superfile)" : failed;
      } else if (const std::string removed = RemoveXML(task, text); !removed.empty()) {
        reason = "(Superfile: " + removed + ")";
      } else if (!SuperFileToMem(text)) {
        reason = "(superfile couldn't save)";
      } else if (m_SuperFiles.Count() == 0) {
        // Nothing to make a child of: a failure the client is told about.
        reason = "(Superfile: No data)";
      } else {
        result = true;
      }
    }
  } catch (...) {
    Report("DownloadSuperFile");
  }
  return reason.empty() ? result : DownloadFailed(reason, "DownloadSuperFile");
}

// Hides the base class's method to keep an error raised while reporting from escaping. It returns
// false in every case, so callers can return its result directly.
bool CConfig::DownloadFailed(const std::string& reason, std::string_view routine) {
  try {
    TaskTypeBase::DownloadFailed(reason);
  } catch (...) {
    Report(routine);
  }
  return false;
}

bool CConfig::SuperFileToMem(std::string& sText) {
  try {
    for (const std::string_view line : ConfigLines(sText)) {
      const std::vector<std::string_view> fields = Fields(line);
      // One short line fails the whole superfile, while fields after the fifth are ignored.
      // Records from the lines before it have already been added.
      if (fields.size() < 5) {
        runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "SuperFileToMem");
      }
      auto record = std::make_shared<CSuperFile>();
      record->SteeringFile(fields[0]);
      record->ScenEnt(fields[1]);
      record->TaskId(fields[2]);
      // The regional number form, rounded half to even, within 32 bits.
      record->InstanceID(runtime::CLng(runtime::Variant(std::string(fields[3]))));
      record->SpoolFile(fields[4]);
      // The key uses the parent's task id, not the one read from the line, which is kept in the
      // record.
      m_SuperFiles.Add(record, Task()->TaskId() + "-" + std::to_string(record->InstanceID()));
    }
    return true;
  } catch (...) {
    Report("SuperFileToMem");
    return false;
  }
}

// Follows the same pattern as the superfile, with the spool name taken from one superfile line. On
// success exactly one steering file has been added to the list.
bool CConfig::DownloadSteeringFile(CSuperFile& oSuperFile) {
  std::string reason;
  bool result = false;
  try {
    const CTask& task = *Task();
    if (oSuperFile.SpoolFile().empty()) {
      reason = "(missing steering filename)";
    } else {
      std::string text;
      const std::string failed = DownloadSpoolFile(task, oSuperFile.SpoolFile(), text);
      if (!failed.empty()) {
        reason = IsEmptySpoolFile(failed) ? "(steering file not found in spool area)" : failed;
      } else if (const std::string removed = RemoveXML(task, text); !removed.empty()) {
        reason = "(Steering file: " + removed + ")";
      } else if (!SteeringFileToMem(oSuperFile, text)) {
        reason = "(couldn't save the steering file)";
      } else {
        result = true;
      }
    }
  } catch (...) {
    Report("DownloadSteeringFile");
  }
  return reason.empty() ? result : DownloadFailed(reason, "DownloadSteeringFile");
}

bool CConfig::SteeringFileToMem(CSuperFile& oSuperFile, std::string_view sText) {
  try {
    auto steering = std::make_shared<CSteeringFile>();
    for (const std::string_view line : ConfigLines(sText)) {
      const std::vector<std::string_view> fields = Fields(line);
      // Each line is a name and a value separated by a tab. Further fields are ignored, and a line
      // without a tab fails the file.
      if (fields.size() < 2) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "SteeringFileToMem");
      steering->NVP(fields[0], runtime::Variant(std::string(fields[1])));
    }
    // Added only after all lines have been read, so a file that fails halfway leaves nothing in
    // the list. The ids set below reach the listed object, since both pointers share it.
    m_SteeringFiles.push_back(steering);
    steering->TaskId(oSuperFile.TaskId());
    steering->InstanceID(oSuperFile.InstanceID());
    return true;
  } catch (...) {
    Report("SteeringFileToMem");
    return false;
  }
}

// A config map needs up to six map files; other reports need two named data files and up to ten
// numbered ones. Shutdown is checked again before each numbered file, so a long series can stop
// between downloads.
bool CConfig::ConfigDownloadSpoolFiles(CSteeringFile& oSteering) {
  try {
    if (Main()->Shutdown()) return false;
    if (IsConfigMap()) {
      for (int32_t number = 1; number <= 6; ++number) {
        if (Main()->Shutdown()) return false;
        if (!ConfigDownloadMapFile(oSteering, "NA_file" + std::to_string(number), number)) return false;
      }
      return true;
    }
    if (Main()->Shutdown()) return false;
    if (!ConfigDownloadSpoolFile(oSteering, "PFDataFileName")) return false;
    if (!ConfigDownloadSpoolFile(oSteering, "CRSDataFile")) return false;
    for (int32_t number = 1; number <= 10; ++number) {
      if (Main()->Shutdown()) return false;
      if (!ConfigDownloadSpoolFile(oSteering, "NA_file" + std::to_string(number))) return false;
    }
    return true;
  } catch (...) {
    Report("ConfigDownloadSpoolFiles");
    return false;
  }
}

// Downloads the spool file named in one field and replaces that name with the path of the saved
// copy, so later readers of the steering file find the local file.
bool CConfig::ConfigDownloadSpoolFile(CSteeringFile& oSteering, std::string_view sField) {
  std::string reason;
  try {
    const CTask& task = *Task();
    const std::string name = oSteering.GetNVP(sField);
    // An absent name is no failure: the steering file names only the files it needs.
    if (name.empty()) return true;
    std::string text;
    const std::string failed = DownloadSpoolFile(task, name, text);
    if (!failed.empty()) {
      reason = IsEmptySpoolFile(failed) ? "(no spoolfile)" : failed;
    } else if (const std::string removed = RemoveXML(task, text); !removed.empty()) {
      reason = "(Spoolfile: " + removed + ")";
    } else if (!UnixToAscii(text)) {
      reason = "(spoolfile no data)";
    } else {
      const std::string path = CreateFilename(
          toolbase::GUtility.FixPath(task.Connection()->DestPath()) + runtime::PlainName(task.ReportName()) + ".tmp",
          false, false, false);
      ReservedFile reserved(path);
      // A name no file can have raises out of the save: still its failure.
      reason = "(spoolfile couldn't save)";
      // The reserved name is kept only once the file has been written.
      if (SaveTempFile(path, text)) {
        reserved.Keep();
        reason.clear();
        // A task already marked as failed is not told that its download is complete. If the
        // message cannot be sent the method fails, and the field keeps its spool name.
        if (!IsFailedWord(task.StatusWord()) && !Send("Download complete")) return false;
        oSteering.NVP(sField, runtime::Variant(path));
        return true;
      }
    }
  } catch (...) {
    const int32_t number = ErrorInHand().Number();
    Report("ConfigDownloadSpoolFile");
    // A reason set before the exception is more precise and wins, as with a save that raises.
    // Otherwise the client gets the number, such as "(error 5)".
    if (reason.empty()) reason = "(error " + std::to_string(number) + ")";
  }
  if (reason.empty()) return false;
  // An error while sending the failure is logged, so the caller still gets a plain false.
  try {
    Send("Download failed " + reason);
  } catch (...) {
    Report("ConfigDownloadSpoolFile");
  }
  return false;
}

// Works like the data file download, but accepts an empty file and chooses the folder and file
// name from the steering file.
bool CConfig::ConfigDownloadMapFile(CSteeringFile& oSteering, std::string_view sField, int32_t nFile) {
  std::string reason;
  bool result = false;
  try {
    const CTask& task = *Task();
    const std::string name = oSteering.GetNVP(sField);
    if (name.empty()) return true;
    std::string text;
    const std::string failed = DownloadSpoolFile(task, name, text);
    // The text is worth unwrapping only if the download succeeded.
    const std::string removed = failed.empty() ? RemoveXML(task, text) : std::string();
    if (!failed.empty()) {
      reason = IsEmptySpoolFile(failed) ? "(no map file)" : failed;
    } else if (!removed.empty() && removed != "No data") {
      reason = "(Spoolfile: " + removed + ")";
    } else {
      // An empty map file is a map file all the same.
      if (removed == "No data") text.clear();
      UnixToAscii(text);
      std::string folder;
      try {
        const std::string wanted = oSteering.CRSaveSheetDir();
        // The steering file's folder is used only if it exists; otherwise the connection's
        // destination folder takes its place.
        if (!wanted.empty() && std::filesystem::is_directory(runtime::ServerPath(wanted))) {
          folder = toolbase::GUtility.FixPath(wanted);
        }
      } catch (...) {
        // A folder that cannot be mapped is no folder: the destination's.
      }
      if (folder.empty()) folder = toolbase::GUtility.FixPath(task.Connection()->DestPath());
      // The report name is stored as the sheet name, so the map files that follow build on the
      // same base: "Sites" leads to Sites0.mif, Sites0.mid and so on.
      if (oSteering.CRSaveSheetFile().empty()) oSteering.CRSaveSheetFile(task.ReportName());
      const std::string path = CreateFilename(
          folder + runtime::PlainName(oSteering.CRSaveSheetFile()) +
              std::string(kMapSuffixes[static_cast<size_t>(nFile - 1)]),
          false, false, false);
      ReservedFile reserved(path);
      reason = "(couldn't save)";
      if (SaveTempFile(path, text)) {
        reserved.Keep();
        reason.clear();
        // As with data files, the field is changed only after the message has gone out or was not
        // needed.
        if (!IsFailedWord(task.StatusWord()) && !Send("Download complete")) return false;
        oSteering.NVP(sField, runtime::Variant(path));
        result = true;
      }
    }
  } catch (...) {
    const int32_t number = ErrorInHand().Number();
    // Reported under the routine it was copied from.
    Report("ConfigDownloadSpoolFile");
    if (reason.empty()) reason = "(error " + std::to_string(number) + ")";
  }
  if (reason.empty()) return result;
  try {
    Send("Download failed " + reason);
  } catch (...) {
    Report("ConfigDownloadSpoolFile");
  }
  return false;
}

// Passes on the same flag that the Process step gave to the children's Output.
bool CConfig::Cleanup() { return FinishTask(m_RawDataViewed); }

}  // namespace webfetchwork
