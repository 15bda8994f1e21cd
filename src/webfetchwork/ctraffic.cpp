#include "webfetchwork/ctraffic.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/spare_buffer.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/craw_data.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_status.hpp"
#include "webfetchwork/traffic_pace_info.hpp"

namespace webfetchwork {

namespace {

constexpr std::string_view kModule = "CTraffic";
const std::string kStepPad(32, ' ');

void TrafficLog(std::string_view routine, const std::string& message, int32_t severity = msghSeverityInformation) {
  WriteLog(message, "Fetchwork", kModule, routine, severity);
}

// Deletes the file at a system path; a denied delete is 70, any other
// failure 75, as the file system object raised them.
void Kill(std::string_view path) {
  std::error_code failed;
  std::filesystem::remove(runtime::LocalPath(path), failed);
  if (!failed) return;
  runtime::RaisePlatformError(failed == std::errc::permission_denied ? runtime::errPermissionDenied
                                                                     : runtime::errPathFileAccess,
                              "CTraffic.Cleanup");
}

// The step's error handler: the report, then false.
bool Reported(std::string_view routine) {
  runtime::ComError error = ErrorInHand();
  ReportError(error, std::string(kModule), std::string(routine), "");
  return false;
}

}  // namespace

CTraffic::~CTraffic() {
  if (!countedIn_) return;
  // The end of a task never fails.
  try {
    countedIn_->RunningTasks(countedIn_->RunningTasks() - 1);
  } catch (...) {
  }
}

void CTraffic::Main(std::shared_ptr<CMain> value) {
  ITaskType::Main(value);
  if (!value) return;
  value->RunningTasks(value->RunningTasks() + 1);
  // The count goes back on the core this task was counted in.
  if (countedIn_) {
    try {
      countedIn_->RunningTasks(countedIn_->RunningTasks() - 1);
    } catch (...) {
    }
  }
  countedIn_ = std::move(value);
}

bool CTraffic::Init(const std::shared_ptr<storekit::CConnection>& oConn) {
  try {
    Task(std::make_shared<CTask>());
    CTask& task = *Task();
    if (!task.CreateTask(Key(), task, oConn)) return false;
    return StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), "Download queued", oConn, false);
  } catch (...) {
    return Reported("Init");
  }
}

bool CTraffic::Run() {
  try {
    const auto step = [&](int number, std::string_view name) {
      TrafficLog("ITaskType_Run",
                 "   (Task " + Key() + ") Step " + std::to_string(number) + " (of 4): " + std::string(name));
    };
    step(1, "Create Task");
    if (!Init(Connection())) return false;
    step(2, "Download Spoolfile");
    if (!Download()) return false;
    step(3, "Process");
    if (!Output()) return false;
    step(4, "Cleanup");
    return Cleanup();
  } catch (...) {
    return Reported("ITaskType_Run");
  }
}

bool CTraffic::Download() {
  constexpr std::string_view kRoutine = "Download";
  // A reason set before an error still has its failure reported.
  std::string reason;
  const auto fail = [&] {
    const CTask& task = runtime::Deref(Task(), "CTraffic.Download");
    if (const auto& downloader = g_Downloader()) {
      downloader->RaiseInformationalMsg("Download failed, Task: " + task.TaskId() + " " + reason);
    }
    if (StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), "Download failed " + reason, task.Connection(),
                  false)) {
      StatusMsg(task.JobId(), "NULL", "NULL", "Job Group download failed " + reason, task.Connection(), false);
    }
    return false;
  };
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CTraffic.Download");
    const storekit::CConnection& connection = runtime::Deref(task.Connection(), "CTraffic.Download");

    std::string baseName = task.ReportName();
    if (IsEnterprise()) {
      const CEaGroupItem& group = runtime::Deref(EnterpriseInfo(), "CTraffic.Download");
      if (group.GroupBy == "S") {
        baseName = group.RemoteServerName + "-" + (IsFirstEnterprise() ? task.GroupName() : task.TaskId());
      } else {
        baseName = task.ReportName() + "-" + task.TaskId();
      }
      baseName = MakeValidFilename(baseName);
    }
    m_TempFileName =
        CreateFilename(toolbase::GUtility.FixPath(connection.DestPath()) + baseName + ".tmp", false, false, false);
    if (m_TempFileName.empty()) return false;

    std::string text;
    const runtime::SpareOnExit keepMemory(text);  // for the next download
    reason = DownloadSpoolFile(task, task.SpoolFilename(), text);
    if (!reason.empty()) return fail();
    const std::string& kind = task.ReportKind();
    if (kind != "Z" && kind != "A" && kind != "G") {
      reason = RemoveXML(task, text);
      if (!reason.empty()) {
        reason = "(" + reason + ")";
        return fail();
      }
    }
    if (!UnixToAscii(text)) {
      reason = "(no data)";
      return fail();
    }
    if (kind == "X") {
      // A header that cannot be read fails the download with its reason, so
      // the task does not stay queued.
      reason = "(report header unreadable)";
      if (InsertPaceControlInfo(text).empty()) return fail();
      reason.clear();
    }

    CRawData raw;
    if (OutputType() != Raw) raw.FillPaceInfo(text, 1);
    const bool isRaw = OutputType() != Raw && raw.IsRawData();
    if (!isRaw) {
      FixExcelFilename(text, task.ReportType());
      if (storekit::GDBUtil.DoesTableExist("ea_rg_tasklist_tmplt_flds", "", 0, "", "", 0) &&
          runtime::UCase(task.ReportType()) == "TRAFFIC") {
        AddWgtFactorInfo(text, task.TaskId());
      }
    }
    if (!SaveTempFile(m_TempFileName, text)) {
      reason = "(couldn't save tempfile)";
      return fail();
    }
    if (runtime::LCase(task.StatusWord()) != "failed") {
      if (!StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), "Download complete", task.Connection(), false)) {
        return false;
      }
    }
    if (isRaw) {
      raw.DoRawData(*this, connection.DestPath(), m_TempFileName, text);
      m_RawDataDone = true;
    }
    return true;
  } catch (...) {
    Reported(kRoutine);
    if (!reason.empty()) {
      try {
        fail();
      } catch (...) {
        Reported(kRoutine);
      }
    }
    return false;
  }
}

bool CTraffic::Cleanup() {
  constexpr std::string_view kRoutine = "Cleanup";
  // A statement failing on a denied or busy file is skipped; the step goes on.
  const auto tolerant = [](const std::function<void()>& statement) {
    try {
      statement();
    } catch (const runtime::ComError& error) {
      if (error.Number() != 70 && error.Number() != 75) throw;
    }
  };
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CTraffic.Cleanup");
    const auto& connection = task.Connection();
    if (m_ViewRawData) {
      TrafficLog(kRoutine, kStepPad + "*Note: No cleanup on View Raw Data. Task " + task.TaskId());
      return true;
    }
    bool written = false;
    tolerant([&] { written = StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), "Done", connection, false); });
    if (!written) return false;
    TrafficLog(kRoutine, kStepPad + "*Success: Task status set to done. Task " + task.TaskId());
    if (runtime::Deref(connection, "CTraffic.Cleanup").IsEnterpriseServer()) {
      tolerant([&] { written = StatusMsg(task.JobId(), "NULL", "", "Job Group download done", connection, false); });
      if (!written) return false;
    } else {
      tolerant([&] { SetJobDone(task.JobId(), connection); });
    }
    TrafficLog(kRoutine, kStepPad + "*Success: Job status set to done. Job " + task.JobId());
    if (connection->MachineName() == task.MachineName()) {
      tolerant([&] { DoPurge(task); });
      tolerant([&] { SetAutoDownloadFlag(task.TaskId(), 1, connection); });
    }
    tolerant([&] {
      if (FileExists(m_TempFileName)) Kill(m_TempFileName);
    });
    return true;
  } catch (...) {
    return Reported(kRoutine);
  }
}

void CTraffic::CancelTask() { StatusMsg(JobId(), Key(), OrigStatusWord(), "Download Cancelled", Connection(), false); }

}  // namespace webfetchwork
