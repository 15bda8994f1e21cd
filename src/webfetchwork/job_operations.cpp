/*
 * Builds SQL text, XML requests and procedure calls for jobs and tasks, and turns a failure into a
 * report instead of letting it reach the caller. The public functions bind the connection with
 * SetConnection first and give up quietly if it refuses. After that they check or convert ids,
 * send the request and, in a catch-all, pass ErrorInHand to ReportError. Deleting and stopping
 * share TerminateTasks, while DoPurge is a chain over DeleteTasks, PurgeTask and PurgeJob. Purging
 * has a fixed order: the status mark is written first, and the purge time is set after it.
 */
#include "webfetchwork/job_operations.hpp"

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/gxml_query.hpp"
#include "askwire/recordset.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/screen.hpp"
#include "runtime/text.hpp"
#include "runtime/window_system.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

using askwire::GXML_Query;

const std::string kIndent(32, ' ');
// Number given to RaiseLocalError when the bulk insert is answered with an error response; the
// whole answer goes along as its text.
constexpr int32_t kXmlQueryError = 2;

void Note(std::string_view routine, const std::string& text, int32_t severity = msghSeverityInformation) {
  WriteLog(text, "Fetchwork", "Global", routine, severity);
}

// Must not throw: TerminateTasks calls it in its catch block before ReportError, so an exception
// from here would lose the report.
void SetPointer(int32_t kind) noexcept {
  try {
    runtime::ui::CurrentWindowSystem().GetScreen().MousePointer(kind);
  } catch (...) {
    // The pointer is only a sign; a screen that refuses it changes nothing.
  }
}

// Throws error 5 with the refused text in the message, as in "Invalid procedure call or argument:
// type '3 + 1'". JTKill catches it in its own handler and reports it.
[[noreturn]] void Refuse(std::string_view what, std::string_view text) {
  throw runtime::ComError(runtime::errInvalidProcedureCall, "JTKill",
                          std::string(runtime::PlatformErrorText(runtime::errInvalidProcedureCall)) + ": " +
                              std::string(what) + " '" + std::string(text) + "'");
}

// Turns the exception of RequireWholeNumberId into an answer, so that CheckScheduleTexts can name
// the argument at issue. Exceptions of other types pass through.
bool IsWholeNumber(std::string_view text) {
  try {
    RequireWholeNumberId(text);
    return true;
  } catch (const runtime::ComError&) {
    return false;
  }
}

// TO_DATE('text', 'text') with quote-free texts, blanks allowed around the
// comma and inside the parentheses.
bool IsToDate(std::string_view text) {
  // The views below point into this copy, so it has to live as long as they do. Upper-casing lets
  // "to_date" match too; JTKill pastes the caller's text, not this one.
  const std::string upper = runtime::UCase(runtime::Trim(text));
  std::string_view rest = upper;
  auto skipBlanks = [&] {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  };
  auto take = [&](std::string_view token) {
    skipBlanks();
    if (!rest.starts_with(token)) return false;
    rest.remove_prefix(token.size());
    return true;
  };
  // The text ends at the next quote, so a doubled quote is not read as an escape. In
  // TO_DATE('2024'', 'YYYY') the first text is 2024, the comma is then expected where the second
  // quote stands, and the whole is refused.
  auto quoted = [&] {
    if (!take("'")) return false;
    const size_t end = rest.find('\'');
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
    return true;
  };
  if (!take("TO_DATE") || !take("(") || !quoted() || !take(",") || !quoted() || !take(")")) return false;
  skipBlanks();
  // Anything left over refuses the text: TO_DATE('2024', 'YYYY') + 1 matches up to the parenthesis
  // and leaves "+ 1".
  return rest.empty();
}

// The texts JTKill pastes into its statement.
void CheckScheduleTexts(std::string_view sID, std::string_view sType, std::string_view sAdminTask,
                        std::string_view sWhen, std::string_view sSuspend) {
  if (!IsWholeNumber(sID)) Refuse("id", sID);
  if (!IsWholeNumber(sType)) Refuse("type", sType);
  // NULL is a keyword in the statement and not a number, so it is let through by name, in either
  // case and with blanks around it.
  if (runtime::UCase(runtime::Trim(sAdminTask)) != "NULL" && !IsWholeNumber(sAdminTask)) {
    Refuse("admin task", sAdminTask);
  }
  if (runtime::UCase(runtime::Trim(sWhen)) != "SYSDATE" && !IsToDate(sWhen)) Refuse("start time", sWhen);
  // The size test comes first because the others read the first character. The cast keeps bytes
  // from 0x80 up from counting as negative, and so as control characters, where char is signed.
  if (sSuspend.size() != 1 || sSuspend[0] == '\'' || static_cast<unsigned char>(sSuspend[0]) < 0x20) {
    Refuse("suspend flag", sSuspend);
  }
}

// Ends the line with CR and LF whatever the platform; the indent is a number of blanks, one for
// each nesting level of the request.
void AppendLine(std::string& out, int indent, std::string_view text) {
  out.append(static_cast<size_t>(indent), ' ');
  out.append(text);
  out.append("\r\n");
}

// DeleteTasks and StopTasks: the pairs as one bulk insert of the task list,
// then the procedure that acts on it, all in one transaction.
void TerminateTasks(const runtime::VariantArray& pairs, const std::shared_ptr<storekit::CConnection>& connection,
                    bool stop) {
  const std::string_view routine = stop ? "StopTasks" : "DeleteTasks";
  // Declared outside the try so that the handler can tell whether a rollback is still owed. It is
  // cleared before a commit or rollback is sent, not after.
  bool inTransaction = false;
  try {
    if (!SetConnection(connection)) return;
    Note(routine, stop ? "*** Request to Stop Task(s)" : "*** Request for Task Delete(s)");
    const int32_t lower = pairs.LBound(2);
    const int32_t upper = pairs.UBound(2);
    // Dimension 1 holds the two ids and dimension 2 the pairs. An array with bounds 1 to 0 in
    // dimension 2 has no pair and ends here with error 9, before a transaction begins.
    if (upper < lower || pairs.LBound(1) > 1 || pairs.UBound(1) < 2) {
      runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, std::string(routine));
    }
    const std::string_view what = stop ? "*Stop request for task " : "*Delete request for task ";

    std::string request;
    // An estimate to save reallocations: the fixed lines take 241 characters and a pair of
    // two-digit ids 50. Longer ids just make the string grow.
    request.reserve(256 + static_cast<size_t>(upper - lower + 1) * 64);
    AppendLine(request, 0, R"(<QUERY Type="DB">)");
    AppendLine(request, 1, "<BULKINSERT>");
    AppendLine(request, 2, "<SCHEMA>");
    AppendLine(request, 3, R"(<CLASS Name="RG_TASKLIST_TMP">)");
    AppendLine(request, 4, R"(<DATAMEMBER Type="INT" Name="JOB_ID"/>)");
    AppendLine(request, 4, R"(<DATAMEMBER Type="INT" Name="TASK_ID"/>)");
    AppendLine(request, 3, "</CLASS>");
    AppendLine(request, 2, "</SCHEMA>");
    AppendLine(request, 2, "<DATA>");
    for (int32_t i = lower; i <= upper; ++i) {
      // Read as numbers, so only digits reach the request.
      const std::string task = std::to_string(runtime::CLng(pairs.At(1, i)));
      const std::string job = std::to_string(runtime::CLng(pairs.At(2, i)));
      Note(routine, kIndent + std::string(what) + task + " sent to server.");
      AppendLine(request, 3, "<OBJECT>");
      // The job goes first, although the pair holds the task first, because the values follow the
      // order of the DATAMEMBER lines. Task 12 of job 10 becomes 10, a tab and 12.
      AppendLine(request, 4, "<![CDATA[" + job + "\t" + task + "]]>");
      AppendLine(request, 3, "</OBJECT>");
    }
    AppendLine(request, 2, "</DATA>");
    AppendLine(request, 1, "</BULKINSERT>");
    request.append("</QUERY>");

    SetPointer(runtime::ui::vbHourglass);
    GXML_Query.BeginTransaction();
    // Set after BeginTransaction has returned, so a begin that throws is not followed by a
    // rollback.
    inTransaction = true;
    const std::string answer = markupworks::GXMLProc.RunQuerySync(request, false);
    // An error arrives here as ordinary answer text and has to be searched for. Upper-casing makes
    // the search match an answer written as Status="ERROR".
    if (runtime::UCase(runtime::Trim(answer)).find(R"(<RESPONSE STATUS="ERROR")") != std::string::npos) {
      // Cleared before the rollback because RaiseLocalError throws into the handler below, which
      // would otherwise roll back a second time.
      inTransaction = false;
      GXML_Query.RollbackTransaction();
      RaiseLocalError(kXmlQueryError, "Fetchwork:Global:" + std::string(routine), answer);
    }
    askwire::CXML_Procedure procedure;
    procedure.Name("RG_TERMINATE_TASKLIST");
    // The same procedure serves both requests: a stop passes i_delete as 0, a delete passes no
    // argument at all.
    if (stop) procedure.AddArgument("0", "integer", "i_delete", false);
    try {
      procedure.Execute();
    } catch (const runtime::ComError& error) {
      // Execute answers the last argument the server returns; a call without
      // arguments ran all the same when its answer only lacks one.
      if (error.Number() != runtime::errObjectNotSet) throw;
    }
    // From here on the handler sends no rollback, so an error from the commit itself is just
    // reported.
    inTransaction = false;
    GXML_Query.CommitTransaction();
    Note(routine, "*** Request Succeeded.");
    SetPointer(runtime::ui::vbDefault);
  } catch (...) {
    // Taken before the rollback attempt, so that the first error is the one reported even if the
    // rollback throws as well.
    runtime::ComError error = ErrorInHand();
    if (inTransaction) {
      try {
        GXML_Query.RollbackTransaction();
      } catch (...) {
        // The error in hand is the one to report.
      }
    }
    SetPointer(runtime::ui::vbDefault);
    ReportError(error, "Global", std::string(routine), "");
  }
}

}  // namespace

runtime::Variant JTKill(std::string_view sID, std::string_view sType,
                        const std::shared_ptr<storekit::CConnection>& Connection, std::string_view sAdminTask,
                        std::string_view sWhen, std::string_view sSuspend) {
  bool result = false;
  try {
    if (!SetConnection(Connection)) return runtime::Variant(false);
    // Has to come before the statement is built: the texts are pasted in as they are, not bound as
    // parameters.
    CheckScheduleTexts(sID, sType, sAdminTask, sWhen, sSuspend);
    // sID goes to sched_fk; the row's own schedule_id comes from the sequence. With id 17, type 3
    // and the defaults the values read: nextval, 3, NULL, 17, SYSDATE, NULL, NULL, 'I', 1, 'Y',
    // 'N'.
    const std::string sql =
        "INSERT INTO Schedule (schedule_id, job_type, admin_task, sched_fk, start_time, end_time, next_time, "
        "period, frequency, needs_msg_update, is_suspended) VALUES (schedule_seq.nextval, " +
        std::string(sType) + ", " + std::string(sAdminTask) + ", " + std::string(sID) + ", " + std::string(sWhen) +
        ", NULL, NULL, 'I', 1, 'Y', '" + std::string(sSuspend) + "')";
    askwire::CXML_Query query;
    query.Execute(sql, "", 0, "", "", 0);
    result = true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "JTKill", "");
  }
  return runtime::Variant(result);
}

void DeleteTasks(const runtime::VariantArray& lArray, const std::shared_ptr<storekit::CConnection>& oConn) {
  TerminateTasks(lArray, oConn, false);
}

// Takes the connection first, the reverse of DeleteTasks; the array has the same layout in both.
void StopTasks(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& TaskId) {
  TerminateTasks(TaskId, oConn, true);
}

// Marks the job by a status row whose task is "NULL", then sets its purge time. A mark that is not
// confirmed as written gives False without a purge time.
bool PurgeJob(int32_t JobId, double Offset, std::string_view StatusWord,
              const std::shared_ptr<storekit::CConnection>& Connection) {
  bool result = false;
  try {
    if (!SetConnection(Connection)) return false;
    askwire::CXML_Procedure procedure;
    const std::string job = std::to_string(JobId);
    // The purge time follows a mark the server shows, never one whose fate
    // is unknown.
    if (WriteStatus(job, "NULL", StatusWord, "Job Group marked for delete", Connection) != StatusSent::Written) {
      return false;
    }
    Note("PurgeJob", "*** Request for Job Delete(s)");
    Note("PurgeJob", kIndent + "*Delete request for job " + job + " sent to server.", msghSeverityDiagnostic);
    procedure.Name("RG_SetJobPurgeTime");
    procedure.AddArgument(job, "int", "JobID", false);
    // CStr gives the shortest form, so an offset of 7.0 is sent as "7".
    procedure.AddArgument(runtime::CStr(runtime::Variant(Offset)), "double", "Offset", false);
    procedure.Execute();
    Note("PurgeJob", kIndent + "*Success: Delete job " + job);
    result = true;
    Note("PurgeJob", "*** Request Succeeded.");
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "PurgeJob", "");
  }
  return result;
}

runtime::Variant PurgeTask(std::string_view JobId, std::string_view TaskId, double Offset, std::string_view StatusWord,
                           const std::shared_ptr<storekit::CConnection>& Connection) {
  bool result = false;
  try {
    if (!SetConnection(Connection)) return runtime::Variant(false);
    // Converted ahead of WriteStatus, so a task id that is no whole number raises before a status
    // row is written.
    const std::string task = WholeNumberId(TaskId);
    askwire::CXML_Procedure procedure;
    if (WriteStatus(JobId, TaskId, StatusWord, "Marked for delete", Connection) == StatusSent::Written) {
      procedure.Name("RG_SetTaskPurgeTime");
      procedure.AddArgument(task, "int", "TaskID", false);
      procedure.AddArgument(runtime::CStr(runtime::Variant(Offset)), "double", "Offset", false);
      procedure.Execute();
      Note("PurgeTask", kIndent + "*Success: Purge task " + task);
      result = true;
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "PurgeTask", "");
  }
  return runtime::Variant(result);
}

bool DoPurge(const CTask& Task) {
  try {
    const std::shared_ptr<storekit::CConnection>& connection = Task.Connection();
    if (!SetConnection(connection)) return false;
    // Compared exactly: a value other than a capital "N" goes on to the purge.
    if (Task.AutoPurge() == "N") return true;
    const double interval = runtime::CDbl(runtime::Variant(Task.PurgeInterval()));
    if (interval == 0) {
      runtime::VariantArray pair(1, 2, 1, 1);
      pair.At(1, 1) = runtime::Variant(runtime::CLng(runtime::Variant(Task.TaskId())));
      pair.At(2, 1) = runtime::Variant(runtime::CLng(runtime::Variant(Task.JobId())));
      DeleteTasks(pair, connection);
      return true;
    }
    if (!runtime::CBool(PurgeTask(Task.JobId(), Task.TaskId(), interval, Task.StatusWord(), connection))) {
      return false;
    }
    // Asked after the task has been marked, to learn whether other tasks remain in the job. The
    // view may still list the task just marked, so both no row and a single row with its id count
    // as the last task.
    const std::string sql = "Select task_id from report_status_v where job_id=" + WholeNumberId(Task.JobId());
    const auto rows = OpenRecordset(sql);
    if (!rows->IsOpen()) {
      Note("DoPurge", kIndent + "*DoPurge function - Records Empty : " + sql, msghSeverityDiagnostic);
      return false;
    }
    // The job has other tasks and is left alone; the mark set on this task stays.
    if (rows->RowCount() > 1) return false;
    // The empty case is tested first because there would be no row to read task_id from.
    if (rows->RowCount() == 0 ||
        runtime::CLng(rows->Fields()->Item("task_id")->Value()) == runtime::CLng(runtime::Variant(Task.TaskId()))) {
      PurgeJob(runtime::CLng(runtime::Variant(Task.JobId())), interval, Task.StatusWord(), connection);
    }
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "DoPurge", "");
    return false;
  }
}

// Sends one procedure call per pair, in array order and without a transaction of its own. A
// failure ends the loop and gives False, but the calls made before it are not taken back; an array
// without pairs gives True.
bool ReRunTaskOrJob(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& strTask_Job) {
  bool result = false;
  try {
    if (!SetConnection(oConn)) {
      SetPointer(runtime::ui::vbDefault);
      return false;
    }
    askwire::CXML_Procedure procedure;
    const int32_t lower = strTask_Job.LBound(2);
    const int32_t upper = strTask_Job.UBound(2);
    for (int32_t i = lower; i <= upper; ++i) {
      const std::string task = runtime::CStr(strTask_Job.At(1, i));
      const std::string job = WholeNumberId(runtime::CStr(strTask_Job.At(2, i)));
      procedure.Name("EA_Client.rerun_failed_tasks");
      procedure.AddArgument(job, "int", "job_id", false);
      // The word is matched in either case and passed on as written, with the last argument
      // marking it as a null; other texts must be whole numbers.
      if (runtime::UCase(task) == "NULL") {
        procedure.AddArgument(task, "int", "task_id", true);
        Note("ReRunTaskOrJob", "*** Job: " + job + " Request for job re-run.");
      } else {
        const std::string id = WholeNumberId(task);
        procedure.AddArgument(id, "int", "task_id", false);
        Note("ReRunTaskOrJob", "*** Task: " + id + " Request for Task re-run.");
      }
      procedure.Execute();
    }
    result = true;
    Note("ReRunTaskOrJob", "  * Request for Task/Job re-run successful");
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    // ORA-20001 is Oracle's first number for errors raised by application code. Here it is taken
    // as the sign of a server without re-run and shown as a fixed sentence instead of the server's
    // text.
    if (error.Description().find("ORA-20001") != std::string::npos) {
      constexpr std::string_view kNotSupported =
          "The Enterprise server you are connected to does not support re-run of tasks/jobs.";
      if (const auto downloader = g_Downloader()) {
        // The listener gets the number without the object error base, for example 28004. The
        // subtraction runs in 64 bits so that it cannot overflow before the result is narrowed.
        downloader->RaiseCriticalError(static_cast<int32_t>(static_cast<int64_t>(error.Number()) -
                                                            static_cast<int64_t>(kObjectErrorBase)),
                                       kNotSupported, "");
      }
      Note("ReRunTaskOrJob", "  * Error: " + std::string(kNotSupported));
    } else {
      ReportError(error, "Global", "ReRunTaskOrJob", "");
    }
  }
  // Reached on success and failure alike, so an hourglass set by the caller is gone afterwards;
  // this function sets none itself.
  SetPointer(runtime::ui::vbDefault);
  return result;
}

}  // namespace webfetchwork
