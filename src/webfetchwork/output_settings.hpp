// Report output settings and weight factors of GlobalMod: the output file
// name row and the weight factor rows of a report's pace control block, the
// server's too-big answer, and where a too-big report is kept as text.
//
//   if (TaskTooBigForXL(taskId, connection)) {
//     PersistTempFile(spoolPath, GetOutputLocation(taskId, connection, spoolPath));
//   }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace storekit {
class CConnection;
}

namespace webfetchwork {

// Where a report kept as text goes and how it is shown: a record, so that a
// comma in a name cannot shift the fields. Flags are decimal text ("1", "0").
struct OutputLocation {
  std::string Folder;
  std::string FileName;
  std::string ToFile;
  std::string ToDisplay;
  std::string ToPrinter;
  // The fields joined by "," (for the log).
  std::string Text() const;
  bool operator==(const OutputLocation&) const = default;
};

// Rewrites the block's output file name row ("filename" of a TRAFFIC,
// "sfilename" of a UDR report) as ="name"; false when there is none.
bool FixExcelFilename(std::string& sText, std::string_view sReportType);
// Adds the five weight factor rows of the task before the closing marker;
// false when the task has no template rows.
bool AddWgtFactorInfo(std::string& sText, std::string_view sTaskID);
// "Sum", "Average", ... for the one-letter codes (case counts), else "".
std::string AggregatorName(std::string_view sCode);
// The server's answer; false without connection or after a report.
bool TaskTooBigForXL(std::string_view sTaskID, const std::shared_ptr<storekit::CConnection>& oConnection);
// The spool file's settings with its folder made one that exists (the
// block's, the connection's destination, the user's private temporary folder); nothing when
// the file cannot be read. Raises 75 when it comes to the temporary folder
// and that cannot be made private.
std::optional<OutputLocation> GetOutputLocation(std::string_view sTaskID,
                                                const std::shared_ptr<storekit::CConnection>& oConnection,
                                                std::string_view sSpoolPath);
// The settings as the file's block holds them; a missing flag row counts as
// "0", a missing file or folder row as empty. Raises when the file cannot be
// read.
OutputLocation ReadOutputSettings(std::string_view sSpoolPath);
// The value of the row named `sRowName` (at a line start, then TAB, any
// letter case) up to its CR, without "=" and double quotes; nothing when
// there is no such row or no CR after it.
std::optional<std::string> GetBlockValue(std::string_view sText, std::string_view sRowName);
// Moves the spool file to a new ".txt" name in the location's folder (the
// block's file name made one plain name; "-1", "-2", ... when taken) and
// raises DisplayFile when display or printing is asked; whether the file was
// moved (a failed move is logged and leaves the spool file); error 9 without
// a location.
bool PersistTempFile(std::string_view sSpoolPath, const std::optional<OutputLocation>& location);

}  // namespace webfetchwork
