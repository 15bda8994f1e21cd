/*
 * Carries a download task through the part of its life that the task types share. RunSteps drives
 * a type's steps in order; Init, as an early step, makes the task record that the status helpers
 * and FinishTask dereference, so it has to come before them. The status helpers let their errors
 * rise to the step runner, which reports them and answers false. FinishTask closes the run in a
 * fixed order: the task's "Done", the job's completion, then purge and download flag. It also
 * reads the mail outcome that MailJobReports may have left, so mailing has to come first.
 */
#include "webfetchwork/task_type_base.hpp"

#include <string_view>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "spreadsheet/remote.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod_workbook.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

// Indents the outcome lines well past the step lines, which start with three blanks.
const std::string kStepPad(32, ' ');

// Runs one statement of the cleanup; a permission or access error skips it.
void Tolerant(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const runtime::ComError& error) {
    // The statement is abandoned where it failed, not tried again. Other errors go on to the
    // caller's own handler.
    if (error.Number() != runtime::errPermissionDenied && error.Number() != runtime::errPathFileAccess) throw;
  }
}

}  // namespace

void TaskTypeBase::Log(std::string_view message, std::string_view routine, int32_t severity) const {
  WriteLog(message, "Fetchwork", ClassName(), routine, severity);
}

void TaskTypeBase::ReportInHand(std::string_view routine) const {
  runtime::ComError error = ErrorInHand();
  ReportError(error, ClassName(), std::string(routine), "");
}

bool TaskTypeBase::Init(const std::shared_ptr<storekit::CConnection>& oConn) {
  try {
    auto task = std::make_shared<CTask>();
    // The record is set before it is filled, so after a failed CreateTask the task type holds a
    // new, incomplete record, and no status has been written.
    Task(task);
    if (!task->CreateTask(Key(), *task, oConn)) return false;
    return StatusMsg(task->JobId(), task->TaskId(), task->StatusWord(), "Download queued", oConn, false);
  } catch (...) {
    ReportInHand("Init");
    return false;
  }
}

void TaskTypeBase::Cancel() {
  try {
    StatusMsg(JobId(), Key(), OrigStatusWord(), "Download Cancelled", Connection(), false);
  } catch (...) {
    ReportInHand("CancelTask");
  }
}

bool TaskTypeBase::RunSteps(std::initializer_list<Step> steps) {
  try {
    int number = 0;
    for (const Step& step : steps) {
      // Logged before the step runs, so after a failure the last step line names the step that
      // failed. The count is raised first: the first of four reads "Step 1 (of 4)".
      Log("   (Task " + Key() + ") Step " + std::to_string(++number) + " (of " + std::to_string(steps.size()) +
              "): " + std::string(step.name),
          "ITaskType_Run");
      if (!step.run()) return false;
    }
    return true;
  } catch (...) {
    ReportInHand("ITaskType_Run");
    return false;
  }
}

bool TaskTypeBase::TaskStatus(std::string_view message) {
  const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
  return StatusMsg(task.JobId(), task.TaskId(), task.StatusWord(), message, task.Connection(), false);
}

bool TaskTypeBase::JobStatus(std::string_view message) {
  const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
  // With "NULL" for the task id the line belongs to the job alone, and "NULL" as status word gives
  // it no code.
  return StatusMsg(task.JobId(), "NULL", "NULL", message, task.Connection(), false);
}

bool TaskTypeBase::DownloadFailed(const std::string& reason) {
  const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
  return DownloadFailedStatus(task.JobId(), task.TaskId(), task.StatusWord(), reason, task.Connection());
}

bool TaskTypeBase::CompleteJob() {
  const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
  // The answer is dropped on purpose: false can simply mean that other tasks of the job are still
  // unfinished. Passed on, it would stop FinishTask before the purge and the download flag.
  SetJobDone(task.JobId(), task.Connection());
  return true;
}

bool TaskTypeBase::FinishTask(bool rawDataViewed) {
  try {
    if (!Main() || Main()->Shutdown()) return false;
    const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
    if (rawDataViewed) {
      Log(kStepPad + "*Note: No cleanup on View Raw Data. Task " + task.TaskId(), "Cleanup");
      return true;
    }
    // WriteStatus rather than StatusMsg, whose true would not tell a written "Done" from one still
    // waiting for the server.
    const StatusSent done = WriteStatus(task.JobId(), task.TaskId(), task.StatusWord(), "Done", task.Connection());
    if (done == StatusSent::Refused) return false;
    if (done != StatusSent::Written) {
      // The report is delivered: the run is done. Its "Done" and the job's
      // end wait for the server, and nothing is written before them; a row
      // that shows another run's status since is that run's to end.
      std::string_view became = kUnansweredKept;
      // Without a running task or a matching entry the status counts as kept; with several matches
      // the last one decides.
      if (const TaskRun* run = Runs().Running()) {
        for (const Unanswered& u : run->unanswered) {
          if (u.task == task.TaskId() && u.message == "Done") became = u.became;
        }
      }
      // The log says only what holds: the journal may not have saved it.
      Log(kStepPad +
              (became == kUnansweredOther     ? "*Note: Task status done: the server shows another since. Task "
               : became == kUnansweredUnknown ? "*Note: Task status done may not be on the server, and the journal "
                                                "could not keep it. Task "
                                              : "*Note: Task status done kept for the server. Task ") +
              task.TaskId(),
          "Cleanup");
      // Whatever CompleteJob answers, the step succeeds here, unlike after a written "Done", where
      // false stops it.
      if (became != kUnansweredOther) Tolerant([&] { CompleteJob(); });
      return true;
    }
    Log(kStepPad + "*Success: Task status set to done. Task " + task.TaskId(), "Cleanup");
    // A job whose mail failed ends with that failure, written as the run
    // ends: the server is never told it is done.
    if (Mail().state != MailOutcome::Failed) {
      // Starts as true so that a tolerated file error, which leaves it unset, does not fail the
      // step.
      bool completed = true;
      Tolerant([&] { completed = CompleteJob(); });
      if (!completed) return false;
      Log(kStepPad + "*Success: Job status set to done. Job " + task.JobId(), "Cleanup");
    }
    if (runtime::Deref(task.Connection(), "TaskTypeBase.Connection").MachineName() == task.MachineName()) {
      // Purge and flag are guarded separately, so a file that is busy during the purge does not
      // cost the task its download row.
      Tolerant([&] { DoPurge(task); });
      Tolerant([&] { SetAutoDownloadFlag(task.TaskId(), 1, task.Connection()); });
    }
    return true;
  } catch (...) {
    ReportInHand("Cleanup");
    return false;
  }
}

void TaskTypeBase::MailJobReports(const std::string& bookPath, std::string_view module) {
  if (!IsLastTaskInJob() || !IsJobEmailed()) return;
  const CTask& task = runtime::Deref(Task(), "TaskTypeBase.Task");
  // Still outside the try: an error here reaches the caller, while one further down becomes a
  // failed mail. With no earlier reports the task's mail outcome stays as it was.
  const std::string earlier = TakeJobReports(task.JobId(), true);
  if (earlier.empty()) return;
  try {
    std::string caption = task.TaskId();
    std::shared_ptr<spreadsheet::remote::Application> excel =
        runtime::Deref(Main(), "TaskTypeBase.Main").GetExcel(caption);
    spreadsheet::remote::Application& app = runtime::Deref(excel, "TaskTypeBase.MailJobReports");
    // Takes what follows the last slash or backslash: "C:\macros\book.xls" gives "book.xls".
    // Without a separator, npos + 1 wraps to 0 and the whole path is the name.
    const std::string book = bookPath.substr(bookPath.find_last_of("/\\") + 1);
    bool open = false;
    const auto books = app.Workbooks();
    // Workbooks count from 1. The search by name, ignoring case, keeps a book that is already open
    // from being opened again.
    for (int32_t i = 1, count = books->Count(); i <= count && !open; ++i) {
      open = runtime::EqualsIgnoreCase(books->Item(i)->Name(), book);
    }
    if (!open) OpenWorkbook(excel, bookPath, task.TaskId());
    const toolbase::CProfile& profile =
        runtime::Deref(runtime::Deref(task.Connection(), "TaskTypeBase.Connection").Profile(), "TaskTypeBase.Profile");
    using runtime::Variant;
    // The macro takes its arguments by position, so their order has to match the procedure's own.
    Mail(KeepMacroAnswer(task.TaskId(), task.JobId(), true,
                         app.Run(book + "!" + std::string(module) + ".MailReports",
                                 {Variant(profile.RemoteHost()), Variant(profile.RemotePort()), Variant(profile.uId()),
                                  Variant(profile.PWD()), Variant(task.JobId()), Variant(task.TaskId()),
                                  Variant(earlier)})));
  } catch (...) {
    // The report is kept: what failed is the mail, and the run says so.
    const runtime::ComError error = ErrorInHand();
    Log(kStepPad + "*Error: The job's reports were not mailed: " + error.Description(), "Output",
        msghSeverityCritical);
    // FinishTask sees this state and leaves out the job's completion, though the task itself still
    // gets its "Done".
    Mail({MailOutcome::Failed, error.Description()});
  }
}

}  // namespace webfetchwork
