/*
 * Answers questions about jobs and tasks from the status views and the mail tables, over a
 * connection the caller passes in. Each lookup goes through SetConnection first and gives false or
 * 0 when that refuses. ReadInfoByID lets its errors out, so that a caller can tell a missing row
 * with IsNoStatusRow, while GetInfoByID reports them and returns false. EmailTask depends on the
 * error object shared through GDBUtil, which has to be cleared before each check that is judged by
 * it.
 */
#include "webfetchwork/status_lookup.hpp"

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"

namespace webfetchwork {

namespace {

// Offsets of the local errors: 7 and 8 for a query that did not open, 10 and 11 for one that
// opened but found no row. The raised number also includes kObjectErrorBase and kLocalErrorOffset.
constexpr int32_t kJobNotReadable = 7;
constexpr int32_t kTaskNotReadable = 8;
constexpr int32_t kNoTaskRow = 10;
constexpr int32_t kNoJobRow = 11;

// A null column becomes empty text, so callers cannot tell it from a stored empty string.
std::string Text(const askwire::Fields& fields, const char* name) {
  const runtime::Variant& value = fields.Item(name)->Value();
  return runtime::IsNull(value) ? std::string() : runtime::CStr(value);
}

}  // namespace

bool ValidDownloadStatus(std::string_view sStatusWord) { return runtime::LCase(sStatusWord) == "done"; }

// "done" is not among these words, so no status is valid for both a download and a log.
bool ValidLogStatus(std::string_view sStatusWord) {
  const std::string word = runtime::LCase(sStatusWord);
  return word == "failed" || word == "started" || word == "running";
}

// Returns false only when the connection is refused; a failed query or a missing row is raised.
// The fields of info are not written before a row is found.
bool ReadInfoByID(std::string_view sID, EIdType IdType, const std::shared_ptr<storekit::CConnection>& oConnection,
                  IdInfo& info) {
  if (!SetConnection(oConnection)) return false;
  const std::string id = WholeNumberId(sID);
  const bool isTask = IdType == IdIsTask;
  // The job's view is asked for no report type or kind. The task id is put in quotes, the job id
  // is not, so the latter must be a number for the statement to parse.
  const std::string sql = isTask ? "SELECT JOB_ID, REPORT_TYPE, REPORTKIND,  STATUS_WORD, STATUS_MESSAGE, OWNER FROM "
                                   " REPORT_STATUS_V WHERE TASK_ID = '" + id + "'"
                                 : "SELECT JOB_ID, STATUS_WORD, STATUS_MESSAGE, OWNER FROM REPORT_GROUP_STATUS_V "
                                   "WHERE JOB_ID=" + id;
  askwire::CXML_Query query;
  query.Query(sql, "", 0, "", "", 60);
  // Checked before the row count so that an unreadable view is not mistaken for an id without a
  // row. Both checks count on RaiseLocalError not returning, as the fields are read next.
  if (!query.IsOpen()) {
    RaiseLocalError(isTask ? kTaskNotReadable : kJobNotReadable, "GetInfoByID",
                    (isTask ? "Task " : "Job ") + std::string(sID));
  }
  if (query.RowCount() < 1) RaiseLocalError(isTask ? kNoTaskRow : kNoJobRow, "GetInfoByID", sID);
  const askwire::Fields& fields = *query.Fields();
  info.StatusWord = Text(fields, "status_word");
  info.StatusMessage = Text(fields, "status_message");
  info.JobId = Text(fields, "job_id");
  info.Owner = Text(fields, "owner");
  // For a job these two fields keep whatever the caller had in them.
  if (isTask) {
    info.ReportType = Text(fields, "report_type");
    info.ReportKind = Text(fields, "reportkind");
  }
  // What a kept status is checked against later.
  JournalStatusSeen(oConnection, isTask ? info.JobId : id, isTask ? id : "NULL", info.StatusMessage);
  return true;
}

bool GetInfoByID(std::string_view sID, EIdType IdType, const std::shared_ptr<storekit::CConnection>& oConnection,
                 IdInfo& info) {
  try {
    return ReadInfoByID(sID, IdType, oConnection, info);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "GetInfoByID", "");
    return false;
  }
}

// Takes the full error number. Errors 7 and 8 give false, since an unreadable view says nothing
// about whether the row exists.
bool IsNoStatusRow(int32_t errorNumber) {
  return errorNumber == kObjectErrorBase + kLocalErrorOffset + kNoTaskRow ||
         errorNumber == kObjectErrorBase + kLocalErrorOffset + kNoJobRow;
}

// A result of 0 can mean no finished task with a spool file, a refused connection or an error that
// was reported.
int32_t GetTaskCount(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    if (!SetConnection(oConnection)) return 0;
    const auto rows = OpenRecordset("select count(*) as TaskCount from Report_Status_V where Job_ID=" +
                                    WholeNumberId(sJobID) +
                                    " and Spool_Filename IS NOT NULL and status_word='Done' order by task_id");
    if (rows->RowCount() < 1) return 0;
    return runtime::CLng(rows->Fields()->Item("TaskCount")->Value());
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "GetTaskCount", "");
    return 0;
  }
}

bool EmailTask(std::string_view sTaskID, std::string_view sOwner,
               const std::shared_ptr<storekit::CConnection>& oConnection) {
  // A lookup the server never answered leaves the job's mail to the report
  // macro, which asks again and fails the mail when it cannot tell either;
  // the existence cache, which keeps a failed check's False, asks anew.
  const std::shared_ptr<storekit::CErrorObject>& error = storekit::GDBUtil.DBUtilErrorObject();
  // True when the last check failed with something other than a database error. The cached table
  // checks are then dropped, so the next question goes to the server again.
  const auto unanswered = [&] {
    if (error->Number() == 0 || error->IsDBError()) return false;
    storekit::GDBUtil.ResetExistingTables();
    return true;
  };
  try {
    const auto& profile = runtime::Deref(runtime::Deref(oConnection, "EmailTask").Profile(), "EmailTask");
    // Compared exactly and before any query: a task of another owner costs no round trip.
    if (profile.uId() != sOwner) return false;
    if (!SetConnection(oConnection)) return false;
    // A destination that does not mail settles it whatever the mail tables'
    // check would say, so it is asked first.
    error->Clear();
    const auto rows = storekit::GDBUtil.ExecuteQuery(
        "SELECT Dest.toemail FROM rg_tasklist ToList, pm_destination Dest WHERE ToList.Id = " +
            WholeNumberId(sTaskID) + " AND ToList.destinationid = Dest.Id",
        false, "", 0, "", "", 60);
    // No recordset means the query failed. A database error then settles it as false, while an
    // unanswered query falls through to the check below.
    if (rows) {
      if (rows->EOF_()) return false;
      const runtime::Variant& toEmail = rows->Fields()->Item("toemail")->Value();
      // Only an exact upper-case "Y" counts as a mailing destination.
      if (runtime::IsNull(toEmail) || runtime::CStr(toEmail) != "Y") return false;
    } else if (!unanswered()) {
      return false;
    }
    // Without this, an error left by the destination query would be taken for one of the check
    // below.
    error->Clear();
    // A plain "not enabled" leaves the error number at 0 and gives false; a check that got no
    // answer gives true, leaving the decision to the macro.
    if (!storekit::GDBUtil.EmailEnabled()) return unanswered();
    return true;
  } catch (...) {
    // Hides the shared error object of the same name. An exception gives false even if the server
    // never answered.
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "EmailTask", "");
    return false;
  }
}

}  // namespace webfetchwork
