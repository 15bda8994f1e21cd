/*
 * Takes a traffic report task through its download and cleanup, and keeps the core's count of
 * running tasks in step with the task's life. Run hands four steps to RunSteps; the steps share
 * the temp file name and two flags. Download sets the file name and marks raw data it has already
 * written, which Output then skips. Output marks a raw file it has shown, which Cleanup then
 * leaves on disk. Errors caught inside a step are reported and become false, and a failed download
 * is also passed on to the server.
 */
#include "webfetchwork/ctraffic.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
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

// Deletes the file at a system path; a denied delete is 70, any other
// failure 75, as the file system object raised them.
void Kill(std::string_view path) {
  // A file that is already gone is no error here: remove then returns false and leaves the error
  // code clear.
  std::error_code failed;
  std::filesystem::remove(runtime::LocalPath(path), failed);
  if (!failed) return;
  // Cleanup tolerates exactly these two numbers, so any other number raised here would make it
  // fail.
  runtime::RaisePlatformError(failed == std::errc::permission_denied ? runtime::errPermissionDenied
                                                                     : runtime::errPathFileAccess,
                              "CTraffic.Cleanup");
}

// The step's error handler: the report, then false.
bool Reported(std::string_view routine) {
  // Works on the exception being handled, so call it only from inside a catch block.
  runtime::ComError error = ErrorInHand();
  ReportError(error, std::string(kModule), std::string(routine), "");
  return false;
}

}  // namespace

// Uses the core the task was counted in, which may differ from the current Main if that was set to
// null. An exception leaving a destructor would end the program, so it is swallowed.
CTraffic::~CTraffic() {
  if (!countedIn_) return;
  // The end of a task never fails.
  try {
    countedIn_->RunningTasks(countedIn_->RunningTasks() - 1);
  } catch (...) {
  }
}

// Counts up in the new core before counting down in the old one. Setting the same core again goes
// from 1 to 2 and back to 1, so the count never touches zero in between. A null value changes
// nothing in the count.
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

bool CTraffic::Run() {
  // Each step is a lambda, so Connection() is read when the first step runs, not when the list is
  // built.
  return RunSteps({{"Create Task", [&] { return Init(Connection()); }},
                   {"Download Spoolfile", [&] { return Download(); }},
                   {"Process", [&] { return Output(); }},
                   {"Cleanup", [&] { return Cleanup(); }}});
}

bool CTraffic::Download() {
  constexpr std::string_view kRoutine = "Download";
  // A reason set before an error still has its failure reported.
  std::string reason;
  // Reads the reason as it stands at the moment of the call. It looks the task up again because
  // the handler below also calls it, outside the scope of the try block's own reference.
  const auto fail = [&] {
    const CTask& task = runtime::Deref(Task(), "CTraffic.Download");
    if (const auto& downloader = g_Downloader()) {
      downloader->RaiseInformationalMsg("Download failed, Task: " + task.TaskId() + " " + reason);
    }
    return DownloadFailed(reason);
  };
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "CTraffic.Download");
    const storekit::CConnection& connection = runtime::Deref(task.Connection(), "CTraffic.Download");

    std::string baseName = task.ReportName();
    if (IsEnterprise()) {
      const CEaGroupItem& group = runtime::Deref(EnterpriseInfo(), "CTraffic.Download");
      // Enterprise names carry a second part to tell the group's files apart: a report "Cells"
      // with task 101 gives "Cells-101". Grouped by "S", the server name leads, followed by the
      // group name for the first task and the task id for later ones.
      if (group.GroupBy == "S") {
        baseName = group.RemoteServerName + "-" + (IsFirstEnterprise() ? task.GroupName() : task.TaskId());
      } else {
        baseName = task.ReportName() + "-" + task.TaskId();
      }
      baseName = MakeValidFilename(baseName);
    }
    m_TempFileName = CreateFilename(
        toolbase::GUtility.FixPath(connection.DestPath()) + runtime::PlainName(baseName) + ".tmp", false, false, false);
    if (m_TempFileName.empty()) return false;
    ReservedFile reserved(m_TempFileName);

    std::string text;
    // Has to be declared after the text, so that it is destroyed first, while the text still
    // exists.
    const runtime::SpareOnExit keepMemory(text);  // for the next download
    reason = DownloadSpoolFile(task, task.SpoolFilename(), text);
    if (!reason.empty()) return fail();
    const std::string& kind = task.ReportKind();
    // These three kinds go to graph and map output in the Output step and keep their text as it
    // was fetched.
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
    // True when the report itself holds raw data although another output was asked for. Raw asked
    // for by the user gives false here and is handled in Output.
    const bool isRaw = OutputType() != Raw && raw.IsRawData();
    if (!isRaw) {
      FixExcelFilename(text, task.ReportType());
      if (storekit::GDBUtil.DoesTableExist("ea_rg_tasklist_tmplt_flds", "", 0, "", "", 0) &&
          runtime::UCase(task.ReportType()) == "TRAFFIC") {
        AddWgtFactorInfo(text, task.TaskId());
      }
    }
    // A name no file can have raises out of the save: still its failure.
    reason = "(couldn't save tempfile)";
    if (!SaveTempFile(m_TempFileName, text)) return fail();
    // Comes after the save, so each earlier exit leaves the reserved name to the guard, and before
    // the status message, whose failure must not cost the saved file.
    reserved.Keep();
    reason.clear();
    // A task the server already holds as failed keeps its own message instead of "Download
    // complete".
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
    const int32_t number = ErrorInHand().Number();
    // The report goes out first; the server is told afterwards, with the error number as the
    // reason if no step had set one, as in "(error 13)".
    Reported(kRoutine);
    // Every failed download says so, or the task stays queued on the server.
    if (reason.empty()) reason = "(error " + std::to_string(number) + ")";
    try {
      // This can raise as well, for instance when there is no task, and Download must still end in
      // false.
      fail();
    } catch (...) {
      Reported(kRoutine);
    }
    return false;
  }
}

bool CTraffic::CompleteJob() {
  const CTask& task = runtime::Deref(Task(), "CTraffic.Cleanup");
  // On an enterprise server the job is closed by a message with "NULL" in place of a task id;
  // otherwise the base class decides.
  if (!runtime::Deref(task.Connection(), "CTraffic.Cleanup").IsEnterpriseServer()) return TaskTypeBase::CompleteJob();
  return StatusMsg(task.JobId(), "NULL", "", "Job Group download done", task.Connection(), false);
}

bool CTraffic::Cleanup() {
  if (!FinishTask(m_ViewRawData)) return false;
  // The temp file is the one on display, so it must not be deleted.
  if (m_ViewRawData) return true;
  try {
    if (FileExists(m_TempFileName)) Kill(m_TempFileName);
  } catch (const runtime::ComError& error) {
    // A denied or busy file stays; the step goes on.
    if (error.Number() != runtime::errPermissionDenied && error.Number() != runtime::errPathFileAccess) {
      return Reported("Cleanup");
    }
  } catch (...) {
    return Reported("Cleanup");
  }
  return true;
}

}  // namespace webfetchwork
