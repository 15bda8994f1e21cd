// CDownloader's log request: the log file of a task or a job, found in
// TASK_FILENAME, fetched with the "download" request, saved as "r" + id +
// ".tmp" in the destination folder and shown through DisplayFile.
#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

using storekit::CConnection;

// Local error raised when TASK_FILENAME yields no usable name. The detail passed along ends the
// message, as in "Could not retrieve Logfile name from table TASK_FILENAME. Job 13."
constexpr int32_t kNoLogFileName = 9;

void Note(std::string_view text, int32_t severity = msghSeverityInformation) {
  WriteLog(text, "Fetchwork", "CDownloader", "DownloadLogFile", severity);
}

// Folds case only; spacing still counts.
bool SameIgnoringCase(std::string_view a, std::string_view b) { return runtime::LCase(a) == runtime::LCase(b); }

}  // namespace

bool CDownloader::IsAggregatorReport(std::string_view ReportType) { return SameIgnoringCase(ReportType, "Aggregator"); }
bool CDownloader::IsSoftAlarmReport(std::string_view ReportType) { return SameIgnoringCase(ReportType, "Soft Alarm"); }
// Two spaces stand between the words here and in "EA  DDImport", so a type written with one space
// does not match.
bool CDownloader::IsEaExportReport(std::string_view ReportType) { return SameIgnoringCase(ReportType, "EA  Export"); }
bool CDownloader::IsEaDDImportReport(std::string_view ReportType) {
  return SameIgnoringCase(ReportType, "EA  DDImport");
}

// Works in four logged steps: look up the task or job, find its log's name through LogFileName,
// fetch and convert the text, then save and show it. From the download on, `reason` carries the
// first failure and later steps run only while it is empty. True comes back only after DisplayFile
// has returned; exceptions are reported here and become false.
bool CDownloader::DownloadLogFile(std::string_view sID, EIdType IdType,
                                  const std::shared_ptr<CConnection>& oConnection) {
  const std::string id(sID);
  // Declared outside the try because the handler at the end reads the connection and status
  // fields. They stay empty until the lookup fills them, which tells the handler how far the
  // request got.
  std::shared_ptr<CConnection> connection;
  std::string kind;
  std::string statusWord;
  std::string statusMessage;
  std::string jobId;
  std::string statusTaskId;
  std::string reason;
  bool result = false;
  try {
    Note("   Download LogFile Start");
    if (IdType != IdIsTask && IdType != IdIsJob) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Fetchwork:CDownloader:DownloadLogFile");
    }
    // The id names the local file and goes into SQL: a whole number only.
    const std::string number = WholeNumberId(id);
    connection = storekit::GDBUtil.CopyConnection(oConnection);
    auto task = std::make_shared<CTask>();
    task->Connection(connection);
    kind = IdType == IdIsTask ? "Task" : "Job";
    const std::string named = "(" + kind + " " + id + ")";
    Note("***" + named + " Request for Log file");
    Note("   " + named + " 1 of 4: Create Task");

    std::string logName;
    IdInfo info;
    if (IdType == IdIsTask) {
      if (!task->CreateTask(number, *task, connection)) return false;
      const std::string type = task->ReportType();
      const bool enterprise = runtime::Deref(connection, "CDownloader.DownloadLogFile").IsEnterpriseServer();
      // "Traffic" is matched exactly, unlike the other types: a task of type "traffic" gets its
      // job's log. Outside an enterprise server only the first two types have their own log, so an
      // export task there also shows the job's.
      const bool ownLog = enterprise ? IsAggregatorReport(type) || IsSoftAlarmReport(type) || IsEaExportReport(type) ||
                                           IsEaDDImportReport(type) || type == "Traffic"
                                     : IsAggregatorReport(type) || IsSoftAlarmReport(type);
      if (!GetInfoByID(number, IdIsTask, connection, info)) return false;
      statusWord = info.StatusWord;
      statusMessage = info.StatusMessage;
      jobId = info.JobId;
      if (ownLog) {
        logName = LogFileName(number, IdIsTask, true, connection, enterprise ? type : std::string());
        // LogFileName also turns its own errors into an empty name, so the job's log is tried
        // after a failed lookup as well as after a missing row.
        if (logName.empty()) {
          RaiseInformationalMsg("There is no logfile for this task. The job logfile will be viewed.");
          logName = LogFileName(jobId, IdIsJob, true, connection, "");
          if (logName.empty()) return false;
        }
      } else {
        logName = LogFileName(number, IdIsTask, false, connection, "");
        // Raised before statusTaskId is set, so the handler reports this error but sends no
        // status.
        if (logName.empty()) RaiseLocalError(kNoLogFileName, "Fetchwork:CDownloader:DownloadLogFile", "Task " + id);
      }
      statusTaskId = number;
    } else {
      if (!GetInfoByID(number, IdIsJob, connection, info)) return false;
      statusWord = info.StatusWord;
      statusMessage = info.StatusMessage;
      logName = LogFileName(number, IdIsJob, false, connection, "");
      if (logName.empty()) return false;
      // A job has no task id; the word keeps the handler's non-empty check satisfied.
      statusTaskId = "NULL";
      jobId = number;
    }

    Note("   " + named + " 2 of 4: Download Log file");
    // A name already taken gets a suffix: a second request for task 12 saves r12_1.tmp beside
    // r12.tmp.
    const std::string localName =
        CreateFilename(toolbase::GUtility.FixPath(connection->DestPath()) + "r" + number + ".tmp", false, false, false);
    // Holds the name until Keep is called; leaving by any failure, exceptions included, gives it
    // up so that no empty file stays behind.
    ReservedFile reserved(localName);
    // A log is a text file whatever the task's kind: it always comes wrapped.
    task->ReportKind("");
    std::string text;
    reason = DownloadSpoolFile(*task, logName, text);
    if (reason.empty()) {
      // RemoveXML strips the wrapping from `text` in place and returns an error text, empty on
      // success.
      const std::string unwrapped = RemoveXML(*task, text);
      if (!unwrapped.empty()) reason = "(Log file: " + unwrapped + ")";
    }
    // Turns "job ten\n" into "job ten\r\n"; false means there was nothing to save.
    if (reason.empty() && !UnixToAscii(text)) {
      reason = "(log file empty)";
      Note("   " + named + " 3 of 4: Log file empty. Aborting Operation.", msghSeverityCritical);
    }
    if (reason.empty()) {
      Note("   " + named + " 3 of 4: Save Log file");
      if (SaveTempFile(localName, text)) {
        reserved.Keep();
      } else {
        reason = "(couldn't save logfile)";
      }
    }
    if (reason.empty()) {
      const std::string indent(32, ' ');
      Note("   " + named + " 4 of 4: View Log file");
      Note(indent + "*View Logfile " + localName + ".", msghSeverityDiagnostic);
      DisplayFile(localName);
      Note(indent + "*Success: View Logfile " + localName + ".");
      Note("***" + named + " Request Succeeded. ");
      result = true;
    }
    if (!reason.empty()) {
      // The status read earlier decides how a failure is told: a failed task or job raises the
      // critical event, any other status only an informational message.
      if (runtime::LCase(statusWord) == "failed") {
        RaiseCriticalError(0, "Logfile download failed: " + reason, "");
        Note("***" + named + " Request Failed. " + reason);
      } else if (IdType == IdIsTask) {
        RaiseInformationalMsg("Download log failed,Task " + statusTaskId + ": " + reason);
      } else {
        RaiseInformationalMsg("Job Group download log failed,Job " + jobId + ": " + reason);
      }
    }
    return result;
  } catch (...) {
    try {
      runtime::ComError error = ErrorInHand();
      ReportError(error, "CDownloader", "DownloadLogFile", "");
      // Holds only for failures after the log's name was found. The word and message sent are
      // those GetInfoByID returned, unchanged.
      if (!statusMessage.empty() && !statusWord.empty() && !jobId.empty() && !statusTaskId.empty()) {
        StatusMsg(jobId, statusTaskId, statusWord, statusMessage, connection, false);
      }
    } catch (...) {
      // Failures inside the failure handling are ignored.
    }
    return false;
  }
}

// Returns the first matching name, or an empty string for no row, a NULL name or an error. Errors
// are reported here and never reach the caller.
std::string CDownloader::LogFileName(std::string_view sID, EIdType IdType, bool TaskFileWanted,
                                     const std::shared_ptr<CConnection>& Connection, std::string_view ReportType) {
  try {
    // The query object below is given no connection, so this has to come first.
    if (!SetConnection(Connection)) return {};
    const std::string id = WholeNumberId(sID);
    const bool isJob = IdType == IdIsJob;
    std::string sql;
    if (isJob) {
      sql = "SELECT FILENAME AS LOGFILE_NAME FROM TASK_FILENAME WHERE TASKID IS NULL AND JOBID=" + id;
    } else if (TaskFileWanted && (IsEaExportReport(ReportType) || IsEaDDImportReport(ReportType))) {
      sql = "SELECT f.FILENAME AS LOGFILE_NAME FROM TASK_FILENAME f WHERE f.TASKID = " + id;
    } else if (TaskFileWanted) {
      sql = "SELECT f.FILENAME AS LOGFILE_NAME FROM TASK_FILENAME f, RG_TASKLIST t WHERE f.TASKID = " + id;
      if (Connection->IsEnterpriseServer()) {
        // Leaves out the task's spool file, so that its log is picked. The null test is needed
        // because a comparison with NULL is never true in SQL and would drop the row.
        sql += " and f.TASKID = t.ID AND (t.spoolfileid is null or f.ID != t.SPOOLFILEID)";
      }
    } else {
      // Goes from the task's own row to its job, then to that job's row without a task: task 12
      // leads to job 10's log. A task with no row here finds nothing. DISTINCT keeps the subquery
      // to one value when a task has several files.
      sql = "SELECT FILENAME AS LOGFILE_NAME FROM TASK_FILENAME WHERE JOBID = (SELECT DISTINCT JOBID FROM "
            "TASK_FILENAME WHERE TASKID = " + id + ") AND TASKID IS NULL";
    }
    const std::string named = (isJob ? "Job " : "Task ") + std::string(sID);
    askwire::CXML_Query query;
    query.Query(sql, "", 0, "", "", 60);
    if (!query.IsOpen()) RaiseLocalError(kNoLogFileName, "Fetchwork:CDownloader:LogFileName", named);
    if (query.RowCount() >= 1) {
      const runtime::Variant& name = query.Fields()->Item("LOGFILE_NAME")->Value();
      // Copied into a string before the recordset is closed, since `name` is a reference to the
      // field's value.
      std::string fileName = runtime::IsNull(name) ? std::string() : runtime::CStr(name);
      query.CloseRecset();
      return fileName;
    }
    // For a task the caller decides: it falls back to the job's log or raises the error itself.
    if (!isJob) return {};
    if (JobWasCancelled(id, Connection)) {
      RaiseInformationalMsg("Schedule was cancelled or deactivated.  There is no log file.");
      return {};
    }
    // Caught by the handler just below, which reports it; the caller sees only an empty name.
    RaiseLocalError(kNoLogFileName, "Fetchwork:CDownloader:LogFileName", named);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "LogFileName", "");
    return {};
  }
}

// One cancelled status row is enough. A failed check also gives false, so LogFileName then reports
// the missing log as an error.
bool CDownloader::JobWasCancelled(std::string_view JobId, const std::shared_ptr<CConnection>& Connection) {
  try {
    if (!SetConnection(Connection)) return false;
    askwire::CXML_Query query;
    query.Query("SELECT COUNT(*) FROM task_status WHERE status_code = sched_general.SC_Canceled AND job_id =" +
                    WholeNumberId(JobId),
                "", 0, "", "", 60);
    // The count has no alias, so the column is looked up by its expression.
    return runtime::CLng(query.Fields()->Item("COUNT(*)")->Value()) > 0;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "JobWasCancelled", "");
    return false;
  }
}

}  // namespace webfetchwork
