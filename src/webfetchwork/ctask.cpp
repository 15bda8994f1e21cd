/*
 * Fills a task record from one row of the status view and copies records property by property.
 * CreateTask takes the connection first, then checks the id, then queries, and each column goes
 * through the record's own setters, so the report name is cleaned on the way in. Both methods turn
 * an exception into a report and a false result. Properties set before the exception keep their
 * new values, so a record is complete only after a true result.
 */
#include "webfetchwork/ctask.hpp"

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace {

// The padding and the star belong to the entry's text, and the tests compare them exactly.
void Log(const std::string& message, int32_t severity) {
  WriteLog(std::string(32, ' ') + "*" + message, "Fetchwork", "CTask", "CreateTask", severity);
}

}  // namespace

// Runs on every set, so Copy sends an already cleaned name through here a second time. The copy
// equals its source only if cleaning leaves a clean name as it is.
void CTask::ReportName(std::string_view value) { reportName_ = toolbase::GUtility.GetValidExcelWkbkName(value); }

bool CTask::CreateTask(std::string_view sTaskID, CTask& task, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    if (!SetConnection(oConnection)) return false;
    // The id is joined to the SQL without quotes, so this check has to come before the query is
    // built. "101 OR 1=1" raises here and ends in the handler below.
    RequireWholeNumberId(sTaskID);
    const auto rows = OpenRecordset("Select * From report_status_v Where task_id=" + std::string(sTaskID));
    if (rows->RowCount() <= 0) return false;

    const auto& fields = rows->Fields();
    // NULL gives empty text; dates take the general date form.
    auto text = [&](const char* column) {
      const runtime::Variant& value = fields->Item(column)->Value();
      return runtime::IsNull(value) ? std::string() : runtime::CStr(value);
    };
    task.TaskId(text("task_id"));
    task.JobId(text("job_id"));
    task.ReportName(text("report_name"));
    task.ReportType(text("report_type"));
    task.GroupName(text("group_name"));
    task.Owner(text("owner"));
    task.MachineName(text("machinename"));
    task.SpoolFilename(text("spool_filename"));
    task.AutoPurge(text("autopurge"));
    task.PurgeInterval(text("purgeinterval"));
    task.RetrieveMode(text("retrievemode"));
    task.ScheduleName(text("schedule_name"));
    // The variant holds the text, not a date value. A NULL date is therefore an empty string here,
    // while a record never filled has an Empty variant.
    task.ScheduleDateTime(runtime::Variant(text("job_scheduled_start")));
    task.TaskStarted(runtime::Variant(text("task_started")));
    task.TaskCompleted(runtime::Variant(text("task_ended")));
    task.IsSuspended(text("is_suspended"));
    task.StatusWord(text("status_word"));
    task.StatusMessage(text("status_message"));
    task.ReportKind(text("ReportKind"));
    // The leading "0" lets a NULL column convert: "" becomes "0" and gives 0, while "42" becomes
    // "042" and still gives 42.
    task.ReportSpecID(runtime::CLng(runtime::Variant("0" + text("ReportSpecid"))));
    // Set last, so an error in the conversions above leaves the record with the connection it had
    // before.
    task.Connection(oConnection);

    const auto str = [](const runtime::Variant& value) { return runtime::CStr(value); };
    // The entries read the record back instead of the row, so the report name is logged in its
    // cleaned form.
    Log("TaskID=" + task.TaskId() + ", JobID=" + task.JobId() + ", Report Name=" + task.ReportName(),
        msghSeverityInformation);
    // The comparison is exact: "I" logs Y, and a lower-case "i" logs N.
    Log("Machine Name=" + task.MachineName() + ", Owner=" + task.Owner() +
            ", AutoDownload=" + (task.RetrieveMode() == "I" ? "Y" : "N"),
        msghSeverityInformation);
    Log("Report Type=" + task.ReportType() + ", Spoolfile Name=" + task.SpoolFilename() +
            ", Existing Status Word=" + task.StatusWord(),
        msghSeverityInformation);
    Log("Task Started=" + str(task.TaskStarted()) + ", Task Completed=" + str(task.TaskCompleted()) +
            ", Existing Status Msg=" + task.StatusMessage(),
        msghSeverityDiagnostic);
    Log("Purge Interval=" + task.PurgeInterval() + ", Is Suspended=" + task.IsSuspended() +
            ", Schedule Name=" + task.ScheduleName(),
        msghSeverityDiagnostic);
    Log("Schedule DateTime=" + str(task.ScheduleDateTime()) + ", Group Name=" + task.GroupName() +
            ", Delete On DL=" + task.AutoPurge(),
        msghSeverityDiagnostic);
    Log("Report Kind=" + task.ReportKind() + ", Report Spec ID=" + std::to_string(task.ReportSpecID()),
        msghSeverityDiagnostic);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CTask", "CreateTask", "");
    return false;
  }
}

bool CTask::Copy(CTask& target) const {
  try {
    target.TaskId(taskId_);
    target.JobId(jobId_);
    target.ReportName(reportName_);
    target.ReportType(reportType_);
    target.GroupName(groupName_);
    target.Owner(owner_);
    target.MachineName(machineName_);
    target.SpoolFilename(spoolFilename_);
    target.AutoPurge(autoPurge_);
    target.PurgeInterval(purgeInterval_);
    target.RetrieveMode(retrieveMode_);
    target.ScheduleName(scheduleName_);
    target.ScheduleDateTime(scheduleDateTime_);
    target.TaskStarted(taskStarted_);
    target.TaskCompleted(taskCompleted_);
    target.IsSuspended(isSuspended_);
    target.StatusWord(statusWord_);
    target.StatusMessage(statusMessage_);
    target.ReportKind(reportKind_);
    target.ReportSpecID(reportSpecId_);
    // Both records now hold the same connection object. Clearing it in one leaves the other's
    // pointer in place.
    target.Connection(connection_);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CTask", "Copy", "");
    return false;
  }
}

}  // namespace webfetchwork
