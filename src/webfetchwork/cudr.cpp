/*
 * Takes one queued report task from its spool file to finished output in four steps that share
 * m_TempFileName. The download names and fills that file, the output step shows it or hands it to
 * the spreadsheet, and the cleanup deletes it unless it is being viewed. Two flags carry decisions
 * forward: m_RawDataDone tells the output step that the download has already written the raw data,
 * and m_ViewRawData tells the cleanup to keep the file. The steps therefore depend on running in
 * the order Run lists them.
 */
#include "webfetchwork/cudr.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/spare_buffer.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/remote.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/craw_data.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/global_mod_workbook.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

const std::string kIndent(32, ' ');
constexpr const char* kModule = "CUdr";
constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";

void UdrLog(std::string_view sMsg, std::string_view sRoutine, int32_t lSeverity = msghSeverityInformation) {
  WriteLog(sMsg, "Fetchwork", kModule, sRoutine, lSeverity);
}

// Called from catch blocks only, since it reports the error being handled at that moment.
void Report(std::string_view sRoutine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, kModule, std::string(sRoutine), "");
}


}  // namespace

bool CUdr::Run() {
  return RunSteps({{"Create Task", [&] { return Init(Connection()); }},
                   {"Download Spoolfile", [&] { return Download(); }},
                   {"Process", [&] { return Output(); }},
                   {"Cleanup", [&] { return Cleanup(); }}});
}

bool CUdr::Download() {
  std::string reason;
  bool result = false;
  try {
    // Shutdown returns here directly with no reason set, so DownloadFailed is not called for it.
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CUdr.Task");
    const storekit::CConnection& connection = runtime::Deref(task.Connection(), "CUdr.Connection");
    // Kept in the member before anything is fetched, because Output and Cleanup find the file
    // through it alone.
    m_TempFileName =
        CreateFilename(toolbase::GUtility.FixPath(connection.DestPath()) + runtime::PlainName(task.ReportName()) +
                           ".tmp",
                       false, false, false);
    if (m_TempFileName.empty()) return false;
    // Until Keep is called, leaving the scope gives the reserved name up, so a download that fails
    // leaves no empty .tmp behind.
    ReservedFile reserved(m_TempFileName);
    std::string text;
    const runtime::SpareOnExit keepMemory(text);  // for the next download
    // Each link works on the text the one before it left: fetch, unwrap, convert. The first to
    // fail sets the reason, which later follows "Download failed", as in "Download failed (no
    // spoolfile)".
    if (const std::string why = DownloadSpoolFile(task, task.SpoolFilename(), text); !why.empty()) {
      reason = IsEmptySpoolFile(why) ? "(no spoolfile)" : why;
    } else if (const std::string unwrapped = RemoveXML(task, text); !unwrapped.empty()) {
      reason = "(" + unwrapped + ")";
    } else if (!UnixToAscii(text)) {
      reason = "(no data)";
    } else {
      CRawData raw;
      // A task queued as Raw skips this parse, so isRaw is true only when a task queued for
      // another output carries a spool text that itself asks for raw data.
      if (OutputType() != Raw) raw.FillPaceInfo(text, 2);
      const bool isRaw = OutputType() != Raw && raw.IsRawData();
      if (!isRaw) FixExcelFilename(text, task.ReportType());
      // A name no file can have raises out of the save: still its failure.
      reason = "(couldn't save tempfile)";
      if (SaveTempFile(m_TempFileName, text)) {
        reserved.Keep();
        reason.clear();
      }
      // A task whose word is "failed" in any letter case skips the status but still succeeds. If
      // TaskStatus refuses, the step returns false with no reason, so no failure is sent.
      if (reason.empty() &&
          (runtime::LCase(task.StatusWord()) == "failed" || TaskStatus("Download complete"))) {
        if (isRaw) {
          raw.DoRawData(*this, connection.DestPath(), m_TempFileName, text);
          // Set only after DoRawData returns; if it throws, the flag stays false and the handler
          // below supplies an "(error N)" reason.
          m_RawDataDone = true;
        }
        result = true;
      }
    }
  } catch (...) {
    const int32_t number = ErrorInHand().Number();
    Report("Download");
    // Every failed download says so, or the task stays queued on the server.
    if (reason.empty()) reason = "(error " + std::to_string(number) + ")";
    result = false;
  }
  if (!reason.empty()) {
    // Guarded separately because telling of the failure can throw too, for instance when the task
    // itself is what was missing. The step still returns false then.
    try {
      const CTask& task = runtime::Deref(Task(), "CUdr.Task");
      if (const auto& downloader = g_Downloader()) {
        downloader->RaiseInformationalMsg("Download failed, Task: " + task.TaskId() + " " + reason);
      }
      DownloadFailed(reason);
    } catch (...) {
      Report("Download");
    }
    return false;
  }
  return result;
}

bool CUdr::Output() {
  try {
    if (!Main() || Main()->Shutdown()) return false;
    if (m_RawDataDone) {
      UdrLog(kIndent + "*Report Output is Raw Data.  No processing required.", "Output");
      // Used up here, so the flag speaks for one download only.
      m_RawDataDone = false;
      return true;
    }
    switch (OutputType()) {
      case Raw:
        runtime::Deref(g_Downloader(), "CUdr.Output").DisplayFile(m_TempFileName);
        // The file shown is what the task made.
        RecordTaskOutput(Key(), m_TempFileName);
        if (!TaskStatus("Download raw data")) return false;
        if (!JobStatus("Job Group download raw data")) return false;
        UdrLog(kIndent + "*Success: View raw data. " + m_TempFileName, "Output");
        // Set last, after both statuses went through. Cleanup passes it to FinishTask and leaves
        // the file in place because of it.
        m_ViewRawData = true;
        return true;
      case Excel:
        return OutputToExcel();
      default:
        return true;
    }
  } catch (...) {
    Report("Output");
    return false;
  }
}

// Relies on Output, its one caller, to have checked Main() and to catch whatever is thrown here.
bool CUdr::OutputToExcel() {
  const CTask& task = runtime::Deref(Task(), "CUdr.Task");
  if (Main()->Shutdown()) return false;
  if (!HaveReportData(m_TempFileName, kMarker)) {
    TaskStatus("No report data");
    return false;
  }
  // In web mode this gives "SystemMacros/Apmacro/UDReport.XLS" under the install folder, otherwise
  // "SystemMacros/UDReport.XLS".
  const std::string macroPath = toolbase::GUtility.FixPath(InstalledPath()) + "SystemMacros/" +
                                (WebMode() ? "Apmacro/" : "") + kMacroWorkbook;
  if (TaskTooBigForXL(task.TaskId(), task.Connection())) {
    UdrLog(kIndent + "*Too many rows for Excel to process: " + m_TempFileName, "Output", msghSeverityCritical);
    if (!TaskStatus("Too many rows for Excel to process. Saved to file.")) return false;
    // Done only once the text is kept: the cleanup deletes the spool file.
    if (!PersistTempFile(m_TempFileName, GetOutputLocation(task.TaskId(), task.Connection(), m_TempFileName))) {
      TaskStatus("DL Excel failed");
      return false;
    }
    // This road returns before RunUDR, so the job's mail has to be handled here. Returning true
    // lets the cleanup follow.
    MailJobReports(macroPath, "Module1");
    return true;
  }
  CheckWorkbookExists(kModule, "Output", task.TaskId(), macroPath);
  CheckWorkbookExists(kModule, "Output", task.TaskId(), m_TempFileName);
  UdrLog(kIndent + "*Begin processing with Excel. " + m_TempFileName, "Output", msghSeverityDiagnostic);
  std::string caption;
  std::shared_ptr<spreadsheet::remote::Application> excel = Main()->GetExcel(caption);
  // Both workbooks are opened before any macro runs: the macro names begin with "UDReport.xls!",
  // and RunUDR is passed no path to the spool text.
  OpenWorkbook(excel, macroPath, task.TaskId());
  OpenSpoolText(excel, m_TempFileName, task.TaskId());
  spreadsheet::remote::Application& app = runtime::Deref(excel, "CUdr.Output");
  // A reused instance had this done by the task that started it.
  if (!g_ExcelReused()) app.Run(kFullyVisible);
  if (!TaskStatus("Excel started")) return false;
  const toolbase::CProfile& profile =
      runtime::Deref(runtime::Deref(task.Connection(), "CUdr.Connection").Profile(), "CUdr.Profile");
  // The flag is true only for the last task of a mailed job. With 701 and 702 in job 70, 701
  // passes false and 702 passes true, and 702's macro receives the earlier reports.
  const std::string earlier = TakeJobReports(task.JobId(), IsLastTaskInJob() && IsJobEmailed());
  // The arguments are positional, so their order and types must match the macro. The cast makes
  // the workbook count a 16-bit Integer. The macro runs first, then its answer is kept, and Mail
  // gets the result.
  Mail(KeepMacroAnswer(
      task.TaskId(), task.JobId(), IsLastTaskInJob(),
      app.Run(kRunUDR, {runtime::Variant(profile.RemoteHost()), runtime::Variant(profile.RemotePort()),
                        runtime::Variant(profile.uId()), runtime::Variant(profile.PWD()),
                        runtime::Variant(task.JobId()), runtime::Variant(task.TaskId()),
                        runtime::Variant(task.ReportName()), runtime::Variant(IsLastTaskInJob()),
                        runtime::Variant(IsJobEmailed()),
                        runtime::Variant(static_cast<int16_t>(CQueue::WorkbookCount())), runtime::Variant(false),
                        runtime::Variant(earlier)})));
  UdrLog(kIndent + "*Success: Excel processing. " + task.ReportName(), "Output");
  return true;
}

bool CUdr::Cleanup() {
  // The task is finished before its file is deleted; if that fails, the .tmp stays.
  if (!FinishTask(m_ViewRawData)) return false;
  // A file the spreadsheet still holds open stays; the step goes on.
  std::error_code ignored;
  try {
    if (!m_ViewRawData && !m_TempFileName.empty() && FileExists(m_TempFileName)) {
      std::filesystem::remove(runtime::LocalPath(m_TempFileName), ignored);
    }
  } catch (...) {
    Report("Cleanup");
    return false;
  }
  return true;
}

}  // namespace webfetchwork
