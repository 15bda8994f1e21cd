/*
 * Delivers the text of a download to a file, the printer or the screen, as a control block inside
 * that text asks. FillPaceInfo has to run first: it cuts out the block, parses its rows into the
 * traffic or the UDR record and remembers which in kind_. Until then IsRawData and DoRawData
 * answer false. DoRawData keeps the task in task_ for the length of the call, and Deliver and the
 * output steps read it from there along with the chosen record.
 */
#include "webfetchwork/craw_data.hpp"
#include "webfetchwork/task_runs.hpp"

#include <filesystem>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";
constexpr std::string_view kModule = "CRawData";

// These values index both the records and the name lists in ParseTraffic and ParseUDR, so the
// order must be the same in all three places.
enum Row : size_t { kExcelFormat, kToFile, kToPrinter, kToScreen, kDirectory, kFileName };

void Report(const char* routine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, std::string(kModule), routine, "");
}

void Note(std::string_view message, const char* routine) {
  WriteLog(std::string(32, ' ') + std::string(message), "Fetchwork", kModule, routine, msghSeverityInformation);
}

// A row that was absent counts as off, and so does any value other than exactly "1".
bool IsOne(const std::optional<std::string>& flag) { return flag && *flag == "1"; }

// Changes only ASCII letters, so the result does not depend on the locale and bytes of other
// characters pass through.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool FolderExists(const std::string& folder) {
  std::error_code ignored;
  try {
    return std::filesystem::is_directory(runtime::ServerPath(folder), ignored);
  } catch (const runtime::ComError&) {
    return false;  // a path the mapper refuses counts as missing
  }
}

// Turns a task without a record into an error that the callers' handlers report, instead of a null
// dereference.
CTask& TaskRecord(ITaskType& task) {
  if (!task.Task()) throw runtime::ComError(runtime::errObjectRequired, "CRawData", "Object required");
  return *task.Task();
}

}  // namespace

bool CRawData::FillPaceInfo(std::string_view sText, int32_t nKind) {
  try {
    std::string section;
    if (!GetBlockSection(sText, section)) return false;
    if (nKind == 1) {
      ParseTraffic(section);
    } else if (nKind == 2) {
      ParseUDR(section);
    } else {
      return false;
    }
    // Set only after the block was found and the kind recognised, so a text without a block leaves
    // the earlier kind in force.
    kind_ = nKind;
    return true;
  } catch (...) {
    Report("FillPaceInfo");
    return false;
  }
}

// An "excelformat" of "0" means raw data; when the row is missing the answer is false.
bool CRawData::IsRawData() {
  if (kind_ != 1 && kind_ != 2) return false;
  const auto& excelFormat = Current()[kExcelFormat];
  return excelFormat && *excelFormat == "0";
}

bool CRawData::DoRawData(ITaskType& oTask, std::string_view sDestPath, std::string_view sFilePath,
                         std::string_view sText) {
  try {
    if (kind_ != 1 && kind_ != 2) return false;
    // A plain pointer to the caller's task, cleared on both ways out so that it does not outlive
    // the call.
    task_ = &oTask;
    if (kind_ == 1) {
      DoTraffic(sDestPath, sFilePath, sText);
    } else {
      DoUDR(sDestPath, sFilePath, sText);
    }
    task_ = nullptr;
    Note("*Success: Output to Raw Data. ", "DoRawData");
    return true;
  } catch (...) {
    task_ = nullptr;
    Report("DoRawData");
    return false;
  }
}

// Uses the last two markers, searching from the end. The marker is 26 characters long, so with the
// opening one at 100 and the closing one at 160 the section is the 34 characters from 126 on.
bool CRawData::GetBlockSection(std::string_view sText, std::string& sSection) {
  try {
    const size_t closing = sText.rfind(kMarker);
    // A closing marker nearer to the start than its own length has no room for an opening one, and
    // the subtraction below would wrap round.
    if (closing == std::string_view::npos || closing < kMarker.size()) return false;
    const size_t opening = sText.rfind(kMarker, closing - kMarker.size());
    if (opening == std::string_view::npos) return false;
    const size_t start = opening + kMarker.size();
    // Only line ends go: a TAB or blank at the end belongs to the last row's
    // value, and "filename" TAB with nothing after it is a row all the same.
    std::string_view section = sText.substr(start, closing - start);
    while (!section.empty() && (section.front() == '\r' || section.front() == '\n')) section.remove_prefix(1);
    while (!section.empty() && (section.back() == '\r' || section.back() == '\n')) section.remove_suffix(1);
    sSection = section;
    return true;
  } catch (...) {
    Report("GetBlockSection");
    return false;
  }
}

// Each line is a name, a TAB and a value; a further TAB ends the value, so "ToFile", TAB, "1",
// TAB, "x" stores "1". Unknown names are skipped, a repeated name keeps its last value, and a row
// that does not occur leaves the record's entry as it was.
void CRawData::Parse(std::string_view sSection, const RowNames& names, Record& record) {
  size_t start = 0;
  while (start <= sSection.size()) {
    size_t end = sSection.find('\n', start);
    if (end == std::string_view::npos) end = sSection.size();
    std::string_view line = sSection.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    const std::string name = Lower(line.substr(0, tab));
    for (size_t row = 0; row < names.size(); ++row) {
      if (name != names[row]) continue;
      // Only a known name without a TAB is an error; other lines without one have been skipped by
      // now.
      if (tab == std::string_view::npos) {
        throw runtime::ComError(runtime::errSubscriptOutOfRange, "CRawData",
                                std::string(runtime::PlatformErrorText(runtime::errSubscriptOutOfRange)));
      }
      const std::string_view rest = line.substr(tab + 1);
      record[row] = std::string(rest.substr(0, rest.find('\t')));
    }
  }
}

bool CRawData::ParseTraffic(std::string_view sSection) {
  try {
    Parse(sSection, {"excelformat", "tofile", "toprinter", "todisplay", "directory", "filename"}, traffic_);
    return true;
  } catch (...) {
    Report("ParseTraffic");
    return false;
  }
}

bool CRawData::ParseUDR(std::string_view sSection) {
  try {
    // UDR blocks use other names for the same rows: "toscreen" here and "todisplay" for traffic
    // both fill kToScreen.
    Parse(sSection, {"excelformat", "tofile", "toprint", "toscreen", "sdirname", "sfilename"}, udr_);
    return true;
  } catch (...) {
    Report("ParseUDR");
    return false;
  }
}

bool CRawData::DoTraffic(std::string_view sDestPath, std::string_view sFilePath, std::string_view sText) {
  try {
    return Deliver(traffic_, sDestPath, sFilePath, sText);
  } catch (...) {
    Report("DoTraffic");
    return false;
  }
}

bool CRawData::DoUDR(std::string_view sDestPath, std::string_view sFilePath, std::string_view sText) {
  try {
    return Deliver(udr_, sDestPath, sFilePath, sText);
  } catch (...) {
    Report("DoUDR");
    return false;
  }
}

// The data ends at the first marker, whereas the control block is read from the last two. The
// results are gathered into one status line, such as "Raw data: ToFile: OK ToScreen: OK".
bool CRawData::Deliver(const Record& record, std::string_view sDestPath, std::string_view sFilePath,
                       std::string_view sText) {
  std::string data;
  if (const size_t marker = sText.find(kMarker); marker != std::string_view::npos) {
    data = TrimWhiteSpace(sText.substr(0, marker), 3);
  } else {
    data = std::string(sText);
  }
  std::string shownPath(sFilePath);
  std::string status = "Raw data: ";
  // The file step must come before the screen step: on success it puts the new path into
  // shownPath, and that is the file then displayed.
  if (IsOne(record[kToFile])) status += DoFile(sDestPath, data, shownPath) ? "ToFile: OK " : "ToFile: Failed ";
  if (IsOne(record[kToPrinter])) status += DoPrinter(data) ? "ToPrinter: OK " : "ToPrinter: Failed ";
  if (IsOne(record[kToScreen])) status += DoScreen(shownPath) ? "ToScreen: OK" : "ToScreen: Failed";
  const CTask& task = TaskRecord(*task_);
  return StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), status, task.Connection(), false);
}

// Writes into the folder named in the block if it exists, otherwise into sDestPath.
bool CRawData::DoFile(std::string_view sDestPath, std::string_view sData, std::string& sFilePath) {
  try {
    const Record& record = Current();
    const std::string wanted = record[kDirectory].value_or("");
    const std::string folder =
        toolbase::GUtility.FixPath(!wanted.empty() && FolderExists(wanted) ? wanted : std::string(sDestPath));
    // A name from the server must stay inside the folder it is written to;
    // a long one is cut to fit.
    const std::string given = record[kFileName].value_or("");
    const std::string name = runtime::PlainName(given);
    // An empty name, or one that PlainName altered in any way other than shortening it, is
    // refused.
    if (given.empty() || !runtime::OnlyCut(given, name)) return false;
    std::string path = folder + name;
    // "report.TXT" stays as it is, while "report.csv" becomes "report.csv.txt". The length test
    // keeps the subtraction from wrapping on short paths.
    if (path.size() < 4 || Lower(std::string_view(path).substr(path.size() - 4)) != ".txt") path += ".txt";
    path = CreateFilename(path, false, false, false);
    ReservedFile reserved(path);
    if (!SaveTempFile(path, sData)) return false;
    // Reached only once the data is saved; a failed save returns before the reservation is kept.
    reserved.Keep();
    // A task whose original status was "failed" keeps it; "Download complete" is not sent over it.
    if (Lower(task_->OrigStatusWord()) != "failed") {
      if (!StatusMsg(task_->JobId(), task_->Key(), task_->OrigStatusWord(), "Download complete",
                     TaskRecord(*task_).Connection(), false)) {
        return false;
      }
    }
    RecordTaskOutput(task_->Key(), path);
    Note("*Success: Raw Data to File: " + path, "DoFile");
    // Set last, so after a failure the caller still has its old path and the screen step shows
    // that file.
    sFilePath = path;
    return true;
  } catch (...) {
    Report("DoFile");
    return false;
  }
}

bool CRawData::DoPrinter(std::string_view sData) {
  try {
    if (!PrintOut(sData)) return false;
    Note("*Success: Raw Data to Printer.", "DoPrinter");
    return true;
  } catch (...) {
    Report("DoPrinter");
    return false;
  }
}

bool CRawData::DoScreen(std::string_view sFilePath) {
  try {
    const auto downloader = g_Downloader();
    // Without a downloader there is nothing to display with; the error is reported below and the
    // status line reads "ToScreen: Failed".
    if (!downloader) throw runtime::ComError(runtime::errObjectRequired, "CRawData", "Object required");
    downloader->DisplayFile(runtime::LocalPath(sFilePath).string());
    Note("*Success: Raw Data to Screen.", "DoScreen");
    return true;
  } catch (...) {
    Report("DoScreen");
    return false;
  }
}

}  // namespace webfetchwork
