#include "webfetchwork/cudr.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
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
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

const std::string kIndent(32, ' ');
constexpr const char* kModule = "CUdr";
constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";

void UdrLog(std::string_view sMsg, std::string_view sRoutine, int32_t lSeverity = msghSeverityInformation) {
  WriteLog(sMsg, "Fetchwork", kModule, sRoutine, lSeverity);
}

void Report(std::string_view sRoutine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, kModule, std::string(sRoutine), "");
}

bool TaskStatus(const CTask& task, std::string_view sMessage) {
  return StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), sMessage, task.Connection(), false);
}
bool JobStatus(const CTask& task, std::string_view sMessage) {
  return StatusMsg(task.JobId(), "NULL", "NULL", sMessage, task.Connection(), false);
}

}  // namespace

bool CUdr::Run() {
  try {
    const std::string prefix = "   (Task " + Key() + ") Step ";
    UdrLog(prefix + "1 (of 4): Create Task", "ITaskType_Run");
    if (!Init(Connection())) return false;
    UdrLog(prefix + "2 (of 4): Download Spoolfile", "ITaskType_Run");
    if (!Download()) return false;
    UdrLog(prefix + "3 (of 4): Process", "ITaskType_Run");
    if (!Output()) return false;
    UdrLog(prefix + "4 (of 4): Cleanup", "ITaskType_Run");
    return Cleanup();
  } catch (...) {
    Report("ITaskType_Run");
    return false;
  }
}

bool CUdr::Init(const std::shared_ptr<storekit::CConnection>& oConn) {
  try {
    auto task = std::make_shared<CTask>();
    Task(task);
    if (!task->CreateTask(Key(), *task, oConn)) return false;
    return StatusMsg(task->JobId(), task->TaskId(), task->StatusWord(), "Download queued", oConn, false);
  } catch (...) {
    Report("Init");
    return false;
  }
}

void CUdr::CancelTask() { StatusMsg(JobId(), Key(), OrigStatusWord(), "Download Cancelled", Connection(), false); }

void CUdr::DownloadFailed(const std::string& reason) {
  const CTask& task = runtime::Deref(Task(), "CUdr.Task");
  if (const auto& downloader = g_Downloader()) {
    downloader->RaiseInformationalMsg("Download failed, Task: " + task.TaskId() + " " + reason);
  }
  if (!TaskStatus(task, "Download failed " + reason)) return;
  JobStatus(task, "Job Group download failed " + reason);
}

bool CUdr::Download() {
  std::string reason;
  bool result = false;
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CUdr.Task");
    const storekit::CConnection& connection = runtime::Deref(task.Connection(), "CUdr.Connection");
    m_TempFileName =
        CreateFilename(toolbase::GUtility.FixPath(connection.DestPath()) + task.ReportName() + ".tmp", false, false,
                       false);
    if (m_TempFileName.empty()) return false;
    std::string text;
    const runtime::SpareOnExit keepMemory(text);  // for the next download
    if (const std::string why = DownloadSpoolFile(task, task.SpoolFilename(), text); !why.empty()) {
      reason = IsEmptySpoolFile(why) ? "(no spoolfile)" : why;
    } else if (const std::string unwrapped = RemoveXML(task, text); !unwrapped.empty()) {
      reason = "(" + unwrapped + ")";
    } else if (!UnixToAscii(text)) {
      reason = "(no data)";
    } else {
      CRawData raw;
      if (OutputType() != Raw) raw.FillPaceInfo(text, 2);
      const bool isRaw = OutputType() != Raw && raw.IsRawData();
      if (!isRaw) FixExcelFilename(text, task.ReportType());
      if (!SaveTempFile(m_TempFileName, text)) {
        reason = "(couldn't save tempfile)";
      } else if (runtime::LCase(task.StatusWord()) == "failed" || TaskStatus(task, "Download complete")) {
        if (isRaw) {
          raw.DoRawData(*this, connection.DestPath(), m_TempFileName, text);
          m_RawDataDone = true;
        }
        result = true;
      }
    }
  } catch (...) {
    Report("Download");
    result = false;
  }
  if (!reason.empty()) {
    try {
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
      m_RawDataDone = false;
      return true;
    }
    const CTask& task = runtime::Deref(Task(), "CUdr.Task");
    switch (OutputType()) {
      case Raw:
        runtime::Deref(g_Downloader(), "CUdr.Output").DisplayFile(m_TempFileName);
        if (!TaskStatus(task, "Download raw data")) return false;
        if (!JobStatus(task, "Job Group download raw data")) return false;
        UdrLog(kIndent + "*Success: View raw data. " + m_TempFileName, "Output");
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

bool CUdr::OutputToExcel() {
  const CTask& task = runtime::Deref(Task(), "CUdr.Task");
  if (Main()->Shutdown()) return false;
  if (!HaveReportData(m_TempFileName, kMarker)) {
    TaskStatus(task, "No report data");
    return false;
  }
  if (TaskTooBigForXL(task.TaskId(), task.Connection())) {
    UdrLog(kIndent + "*Too many rows for Excel to process: " + m_TempFileName, "Output", msghSeverityCritical);
    if (!TaskStatus(task, "Too many rows for Excel to process. Saved to file.")) return false;
    PersistTempFile(m_TempFileName, GetOutputLocation(task.TaskId(), task.Connection(), m_TempFileName));
    return true;
  }
  const std::string macroPath = toolbase::GUtility.FixPath(InstalledPath()) + "SystemMacros/" +
                                (WebMode() ? "Apmacro/" : "") + kMacroWorkbook;
  CheckWorkbookExists(kModule, "Output", task.TaskId(), macroPath);
  CheckWorkbookExists(kModule, "Output", task.TaskId(), m_TempFileName);
  UdrLog(kIndent + "*Begin processing with Excel. " + m_TempFileName, "Output", msghSeverityDiagnostic);
  std::string caption;
  std::shared_ptr<spreadsheet::remote::Application> excel = Main()->GetExcel(caption);
  OpenWorkbook(excel, macroPath, task.TaskId());
  OpenWorkbook(excel, m_TempFileName, task.TaskId());
  spreadsheet::remote::Application& app = runtime::Deref(excel, "CUdr.Output");
  if (!g_ExcelReused()) app.Run(kFullyVisible);
  if (!TaskStatus(task, "Excel started")) return false;
  const toolbase::CProfile& profile =
      runtime::Deref(runtime::Deref(task.Connection(), "CUdr.Connection").Profile(), "CUdr.Profile");
  app.Run(kRunUDR, {runtime::Variant(profile.RemoteHost()), runtime::Variant(profile.RemotePort()),
                    runtime::Variant(profile.uId()), runtime::Variant(profile.PWD()), runtime::Variant(task.JobId()),
                    runtime::Variant(task.TaskId()), runtime::Variant(task.ReportName()),
                    runtime::Variant(IsLastTaskInJob()), runtime::Variant(IsJobEmailed()),
                    runtime::Variant(static_cast<int16_t>(CQueue::WorkbookCount())), runtime::Variant(false)});
  UdrLog(kIndent + "*Success: Excel processing. " + task.ReportName(), "Output");
  return true;
}

bool CUdr::Cleanup() {
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CUdr.Task");
    if (m_ViewRawData) {
      UdrLog(kIndent + "*Note: No cleanup on View Raw Data. Task " + task.TaskId(), "Cleanup");
      return true;
    }
    if (!TaskStatus(task, "Done")) return false;
    UdrLog(kIndent + "*Success: Task status set to done. Task " + task.TaskId(), "Cleanup");
    SetJobDone(task.JobId(), task.Connection());
    UdrLog(kIndent + "*Success: Job status set to done. Job " + task.JobId(), "Cleanup");
    if (task.MachineName() == runtime::Deref(task.Connection(), "CUdr.Connection").MachineName()) {
      DoPurge(task);
      SetAutoDownloadFlag(task.TaskId(), 1, task.Connection());
    }
    // A file the spreadsheet still holds open stays; the step goes on.
    std::error_code ignored;
    if (!m_TempFileName.empty() && FileExists(m_TempFileName)) {
      std::filesystem::remove(runtime::LocalPath(m_TempFileName), ignored);
    }
    return true;
  } catch (...) {
    Report("Cleanup");
    return false;
  }
}

}  // namespace webfetchwork
