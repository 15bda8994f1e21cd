/*
 * Rewrites and adds rows in the control block of a report text, reads the output settings back
 * from it, and keeps a report as a text file. The writers look for the block's markers, while
 * ReadOutputSettings cuts a window out of the spool file and reads its rows through GetBlockValue.
 * GetOutputLocation turns those settings into a folder that exists, and PersistTempFile then moves
 * the spool file there, so the location has to be had first.
 */
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/task_runs.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameIgnoringCase(char a, char b) { return Upper(a) == Upper(b); }

// The first `what` in `text` from `from` on, ignoring letter case.
size_t FindIgnoringCase(std::string_view text, std::string_view what, size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(), what.end(),
                               SameIgnoringCase);
  return hit == text.end() && !what.empty() ? std::string_view::npos : static_cast<size_t>(hit - text.begin());
}

size_t RFindIgnoringCase(std::string_view text, std::string_view what) {
  const auto hit = std::find_end(text.begin(), text.end(), what.begin(), what.end(), SameIgnoringCase);
  return hit == text.end() ? std::string_view::npos : static_cast<size_t>(hit - text.begin());
}

// The decimal text of a value's leading whole number; "0" without one.
std::string LeadingNumber(std::string_view value) {
  // Works on characters, so a long number cannot overflow: " -012x" gives "-12", "+7" gives "7",
  // "-0" and "x" give "0".
  size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  std::string number;
  if (at < value.size() && (value[at] == '-' || value[at] == '+')) {
    if (value[at] == '-') number = "-";
    ++at;
  }
  size_t digits = at;
  while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
  std::string_view whole = value.substr(at, digits - at);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.empty() || whole == "0") return "0";
  return number + std::string(whole);
}

// `local` maps the text: runtime::ServerPath for a folder the server names.
bool FolderExists(std::string_view folder, fs::path (*local)(std::string_view)) {
  if (folder.empty()) return false;
  std::error_code ignored;
  try {
    return fs::is_directory(local(folder), ignored);
  } catch (const runtime::ComError&) {
    return false;  // refused by the path mapper: missing
  }
}

// The temporary folder's own folder of this user, private to the user: the
// shared temporary folder itself would leave the report readable to all.
// Raises 75 naming the folder when none can be had, rather than leave the
// report to land in the drive's root.
std::string TemporaryFolder() {
  const runtime::UserTempFolder folder = runtime::PrivateTempFolder();
  if (!folder.note.empty()) {
    WriteLog(std::string(32, ' ') + "*" + folder.note, "Fetchwork", "Global", "GetOutputLocation",
             msghSeverityInformation);
  }
  return folder.path.string();
}

}  // namespace

std::string OutputLocation::Text() const {
  return Folder + "," + FileName + "," + ToFile + "," + ToDisplay + "," + ToPrinter;
}

bool FixExcelFilename(std::string& sText, std::string_view sReportType) {
  try {
    const size_t last = sText.rfind(kMarker);
    if (last == std::string::npos) return false;
    // The view ends one character into the last marker, so the search cannot find that marker
    // again; a text with a single marker gives npos.
    const size_t opening = std::string_view(sText).substr(0, last + 1).rfind(kMarker);
    if (opening == std::string::npos) return false;
    std::string type(sReportType);
    std::transform(type.begin(), type.end(), type.begin(), Upper);
    const std::string row = type == "TRAFFIC" ? "filename" : type == "UDR" ? "sfilename" : "";
    if (row.empty()) return false;
    // Starting at the opening marker leaves a like-named line in the data above the block alone.
    const size_t hit = FindIgnoringCase(sText, "\r\n" + row, opening);
    if (hit == std::string::npos) return false;
    const size_t valueStart = hit + 2 + row.size();
    const size_t valueEnd = sText.find("\r\n", valueStart);
    if (valueEnd == std::string::npos) return false;
    const std::string value =
        TrimWhiteSpace(std::string_view(sText).substr(valueStart, valueEnd - valueStart), 3);
    // Keeps the one separator character after the row name. A row that is nothing but its name has
    // valueStart equal to valueEnd, and the min stops the length below from going under zero.
    const size_t keep = std::min(valueStart + 1, valueEnd);
    sText.replace(keep, valueEnd - keep, "=\"" + value + "\"");
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "FixExcelFilename", "");
    return false;
  }
}

bool AddWgtFactorInfo(std::string& sText, std::string_view sTaskID) {
  try {
    // One marker is enough here, unlike in FixExcelFilename; the rows go in front of the last one.
    const size_t last = sText.rfind(kMarker);
    if (last == std::string::npos) return false;
    // The id is joined into the statement below as text, so it has to be checked before that.
    RequireWholeNumberId(sTaskID);
    const auto rows = OpenRecordset(
        "SELECT Field_Header, Field_Header2, Field_Aggregator, Has_Weight_Field "
        "FROM ea_rg_tasklist_tmplt_flds tb WHERE tb.Task_ID = '" +
        std::string(sTaskID) + "' ORDER BY tb.Ordinal");
    const int32_t n = rows->RowCount();
    if (n == 0) return false;
    std::string aggregation = "AggregationTypes\tNA";
    std::string weights = "WeightFactors\t0";
    std::string heading1 = "GenericHeading1\tEntity";
    std::string heading2 = "GenericHeading2\tor Time";
    std::string flags;
    // The rows are collected in separate strings and sText is changed only by the one insert at
    // the end. A failure on the way, such as a value that cannot be turned into text, leaves it as
    // it was, and `last` stays valid.
    for (rows->MoveFirst(); !rows->EOF_(); rows->MoveNext()) {
      const auto& fields = rows->Fields();
      std::string weight = runtime::CStr(fields->Item("Has_Weight_Field")->Value());
      aggregation += "\t" + AggregatorName(runtime::CStr(fields->Item("Field_Aggregator")->Value()));
      flags += (weight == "Y" || weight == "y") ? "\t1" : "\t0";
      heading1 += "\t" + runtime::CStr(fields->Item("Field_Header")->Value());
      heading2 += "\t" + runtime::CStr(fields->Item("Field_Header2")->Value());
    }
    rows->CloseRecset();
    // The flags go in twice, once for the task's n columns and once for the n Weight Factors
    // columns the headings get below. Three fields with Y, N, Y give 0, then 1 0 1, then 1 0 1.
    weights += flags + flags;
    for (int32_t i = 0; i < n; ++i) {
      heading1 += "\tWeight";
      heading2 += "\tFactors";
    }
    sText.insert(last, aggregation + "\r\n" + weights + "\r\n" + heading1 + "\r\n" + heading2 + "\r\n" +
                           "NumWgtFactors\t" + std::to_string(n) + "\r\n");
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "AddWgtFactorInfo", "");
    return false;
  }
}

std::string AggregatorName(std::string_view sCode) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"S", "Sum"},      {"A", "Average"},  {"N", "NULL"}, {"L", "Label"},    {"C", "Constant"},
      {"Q", "Quantity"}, {"U", "Undefined"}, {"d", "Stdev"}, {"a", "TAverage"}, {"M", "Min"},
  };
  for (const auto& [code, name] : kNames) {
    if (sCode == code) return std::string(name);
  }
  // AddWgtFactorInfo puts a TAB before the name either way, so an unknown code leaves an empty
  // cell and the columns stay in line.
  return {};
}

bool TaskTooBigForXL(std::string_view sTaskID, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    // Without a connection the answer is false, and a failure further down is reported and also
    // answers false, so false does not prove that the report fits.
    if (!SetConnection(oConnection)) return false;
    RequireWholeNumberId(sTaskID);
    return storekit::GDBUtil.ReportTooBigForXL(sTaskID);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "TaskTooBigForXL", "");
    return false;
  }
}

std::optional<std::string> GetBlockValue(std::string_view sText, std::string_view sRowName) {
  const std::string row = std::string(sRowName) + "\t";
  for (size_t at = FindIgnoringCase(sText, row); at != std::string_view::npos;
       at = FindIgnoringCase(sText, row, at + 1)) {
    // A hit inside a longer name or a value is passed over; the start of the view counts as a line
    // start.
    if (at != 0 && sText[at - 1] != '\n') continue;
    const size_t start = at + row.size();
    const size_t end = sText.find('\r', start);
    // With no CR from here to the end, no later row could be closed either, so the search stops.
    if (end == std::string_view::npos) return std::nullopt;
    std::string value;
    for (const char c : sText.substr(start, end - start)) {
      // Drops the characters wherever they stand, not just around the value, so the ="name" form
      // of FixExcelFilename reads back as name, and a=b as ab.
      if (c != '=' && c != '"') value += c;
    }
    return value;
  }
  return std::nullopt;
}

OutputLocation ReadOutputSettings(std::string_view sSpoolPath) {
  std::ifstream in(runtime::LocalPath(sSpoolPath), std::ios::binary);
  if (!in) {
    throw runtime::ComError(runtime::errFileNotFound, "ReadOutputSettings",
                            std::string(runtime::PlatformErrorText(runtime::errFileNotFound)));
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string_view window(text);
  std::string fileRow = "sFileName";
  std::string folderRow = "sDirName";
  // A text with this word uses other row names, and the window starts at its last occurrence so
  // that earlier rows are not read. Otherwise only the last 20000 characters count: a text of
  // 25000 is read from position 5000.
  if (const size_t end = RFindIgnoringCase(text, "EntityListEnd"); end != std::string_view::npos) {
    fileRow = "filename";
    folderRow = "directory";
    window.remove_prefix(end);
  } else if (text.size() > 20000) {
    window.remove_prefix(text.size() - 20000);
  }
  // A text ending in CR LF loses only its LF, and its last row keeps the CR that GetBlockValue
  // needs.
  if (!window.empty()) window.remove_suffix(1);
  OutputLocation location;
  location.FileName = GetBlockValue(window, fileRow).value_or("");
  location.Folder = GetBlockValue(window, folderRow).value_or("");
  location.ToPrinter = LeadingNumber(GetBlockValue(window, "toprinter").value_or("0"));
  location.ToFile = LeadingNumber(GetBlockValue(window, "tofile").value_or("0"));
  location.ToDisplay = LeadingNumber(GetBlockValue(window, "todisplay").value_or("0"));
  return location;
}

std::optional<OutputLocation> GetOutputLocation(std::string_view /*sTaskID*/,
                                                const std::shared_ptr<storekit::CConnection>& oConnection,
                                                std::string_view sSpoolPath) {
  std::optional<OutputLocation> location;
  try {
    location = ReadOutputSettings(sSpoolPath);
  } catch (...) {
    // A file that cannot be read is no error here; PersistTempFile refuses the empty result with
    // error 9.
    return std::nullopt;
  }
  // The order counts: the block's folder, then the connection's, then the temporary one. An
  // emptied Folder is the sign that the next has to be tried.
  if (!FolderExists(location->Folder, runtime::ServerPath)) location->Folder.clear();
  if (location->Folder.empty() && oConnection && FolderExists(oConnection->DestPath(), runtime::LocalPath)) {
    location->Folder = oConnection->DestPath();
  }
  // Outside the try block, so error 75 gets through to the caller.
  if (location->Folder.empty()) location->Folder = TemporaryFolder();
  return location;
}

bool PersistTempFile(std::string_view sSpoolPath, const std::optional<OutputLocation>& location) {
  if (!location) {
    throw runtime::ComError(runtime::errSubscriptOutOfRange, "PersistTempFile",
                            std::string(runtime::PlatformErrorText(runtime::errSubscriptOutOfRange)));
  }
  std::string fileName = location->FileName;
  // Takes off a three-letter extension: "Cells.xls" becomes "Cells", while "a.xl" has just four
  // characters and stays whole, as does "a.html".
  if (fileName.size() > 4 && fileName[fileName.size() - 4] == '.') fileName.resize(fileName.size() - 4);
  const size_t slash = sSpoolPath.find_last_of("\\/");
  const std::string spoolName(slash == std::string_view::npos ? sSpoolPath : sSpoolPath.substr(slash + 1));
  // Without a file name the spool file lends its own, up to ".tmp": C:\dest\Rep_1.tmp gives Rep_1.
  // A name without ".tmp" is taken whole, since find then returns npos.
  const std::string base = !fileName.empty() ? fileName : spoolName.substr(0, spoolName.find(".tmp"));

  // The block's name is the server's: one plain name in the folder, never
  // over a file that is there.
  fs::path target;
  std::string failure;
  try {
    target = runtime::MoveToNewFile(runtime::LocalPath(sSpoolPath), location->Folder, base, ".txt");
  } catch (...) {
    failure = ErrorInHand().Description();
  }
  const bool moved = !target.empty();
  if (moved) RecordTaskOutput({}, target.string());
  const std::string indent(32, ' ');
  const std::string logText = moved ? indent + "*Success:  File persisted as .txt file: "
                                    : indent + "*Error:  Could not persist file as .txt file: ";
  if (location->ToDisplay.starts_with('1') || location->ToPrinter.starts_with('1')) {
    // After a failed move the file is still the spool file.
    try {
      const std::string shown = moved ? target.string() : runtime::LocalPath(sSpoolPath).string();
      if (const auto downloader = g_Downloader()) downloader->DisplayFile(shown);
    } catch (const runtime::ComError&) {
      // A spool path the mapper refuses names nothing to show.
    }
  }
  WriteLog(logText + std::string(sSpoolPath) + (failure.empty() ? "" : " (" + failure + ")"), "Fetchwork", "Global",
           "PersistTempFile", msghSeverityCritical);
  return moved;
}

}  // namespace webfetchwork
