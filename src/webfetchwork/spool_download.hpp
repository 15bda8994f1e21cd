// The spool download of GlobalMod, the engine's hot path: fetch a file of
// the data server with its "download" request, take the file's bytes out of
// the answer, give its lines CR LF ends and save it. Texts are byte strings:
// lengths and positions count bytes, and the answer is cut in place.
//
//   std::string data;
//   std::string why = DownloadSpoolFile(*task, task->SpoolFilename(), data);
//   if (why.empty() && task->ReportKind() != "Z") why = RemoveXML(*task, data);
//   if (why.empty() && UnixToAscii(data)) SaveTempFile(path, data);
#pragma once

#include <string>
#include <string_view>

namespace webfetchwork {

class CTask;

// The answer to the request for `sFileName` into `sData`; empty text on
// success (and when the task's connection cannot be made, with `sData` left
// as it was), else the failure reason after a report.
std::string DownloadSpoolFile(const CTask& oTask, std::string_view sFileName, std::string& sData);
// Cuts the wrapped answer in `sData` down to the file's bytes: empty text,
// "No data", "False" (not a wrapped answer, left unchanged) or
// "Download failed".
std::string RemoveXML(const CTask& oTask, std::string& sData);
// True for the server's "Empty Spool File" answer, bare or as the transport
// hands a failure answer on ("Velquor Server Error: " CR LF "'Empty Spool
// File'"): task types compare a download's reason with it.
bool IsEmptySpoolFile(std::string_view reason);
// Gives every LF without a CR before it a CR.
bool UnixToAscii(std::string& vData);
// Writes `sData` as the whole file at the system path `sFilePath`; a path
// that cannot be written raises local error 6 naming it.
bool SaveTempFile(std::string_view sFilePath, std::string_view sData);

}  // namespace webfetchwork
