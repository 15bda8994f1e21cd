// What every report macro does around its own work: the service object with
// the task's context and its first log line, the task's status on the data
// server once the report is saved, the job's mailing at its last task, and
// the failure rule (a "Critical" log line, a best-effort failed status, the
// workbooks the macro was given or opened closed, the error raised on to the
// engine).
//
// The job's list of reports is the engine's: it survives a lost sheetapp.
// The engine passes the reports of the job's earlier tasks with every macro
// run, and a macro answers what it saved and how the mail went:
//
//   ReportTask task("MainProc", {host, port, user, password, job, taskId});
//   task.Run([&] { ...; task.CloseOnFailure(book); ...; task.Saved(path, lastInJob, jobMailed, earlier); });
//   return task.Answer();  // (saved path, mail outcome)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace bookkit {
class GRptUtilities;
}

namespace reportmacros {

// The data server and task a macro reports to (its first arguments).
struct TaskContext {
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string jobId;
  std::string taskId;
};

class ReportTask {
public:
  // Creates the service object (429 without a running application), gives
  // it the context and logs "<macro> begin. Task <id>".
  ReportTask(std::string_view macro, TaskContext context);
  ~ReportTask();
  ReportTask(const ReportTask&) = delete;
  ReportTask& operator=(const ReportTask&) = delete;

  bookkit::GRptUtilities& Rpt() { return *rpt_; }

  // Runs the macro's work; any error is logged "Critical", reported as the
  // task's failed status where the server can be reached, the workbooks
  // given to CloseOnFailure are closed unsaved, and the error is raised on.
  void Run(const std::function<void()>& work);

  // A workbook the failed macro must not leave open in the shared instance:
  // a later macro would find it by name.
  void CloseOnFailure(const spreadsheet::WorkbookPtr& book);

  // The report is saved as `path`: the status "Excel report saved: <file
  // name>", and at the job's last task with the job mailed the files of
  // `earlierReports` (";"-separated, from the engine) and this one are
  // mailed. A mail failure is logged and answered, never raised.
  void Saved(const std::string& path, bool lastInJob, bool jobMailed, std::string_view earlierReports);

  // Mails the files of `reports` (";"-separated, each once) when the task's
  // destination is mailed: for a job whose last task saved no workbook.
  // A mail failure is logged and answered, never raised; so is a data server
  // that cannot be asked whether to mail.
  void MailReports(std::string_view reports);

  // The macro's answer to the engine: an array (lower bound 0) of the saved
  // report's path ("" before Saved) and the mail outcome: "" when this task
  // mailed nothing, "Mailed" (with ": " and the addresses it went to), or
  // "Mail failed: " and the reason.
  runtime::Variant Answer() const;

private:
  void Log(std::string_view level, std::string_view message);
  void CloseLeftOpen() noexcept;
  void StatusMsg(std::string_view message);

  TaskContext context_;
  std::shared_ptr<bookkit::GRptUtilities> rpt_;
  std::vector<spreadsheet::WorkbookPtr> closeOnFailure_;
  std::string saved_;
  std::string mailOutcome_;
};

// Logs a row that names a user's own macro: none can be run here.
void LogUserMacro(bookkit::GRptUtilities& rpt, std::string_view row, std::string_view value);

}  // namespace reportmacros
