// What every report macro does around its own work: the service object with
// the task's context and its first log line, the task's status on the data
// server once the report is saved, the job's mailing at its last task, and
// the failure rule (a "Critical" log line, a best-effort failed status, the
// error raised on to the engine).
//
//   ReportTask task(app, "MainModule.MainProc", {host, port, user, password, job, taskId});
//   task.Run([&] { ...; task.Saved(path, lastInJob, jobMailed); ... });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
  // task's failed status where the server can be reached, and raised on.
  void Run(const std::function<void()>& work);

  // The report is saved as `path`: the status "Excel report saved: <file
  // name>", the file kept for its job, and at the job's last task with the
  // job mailed the job's files mailed (a mail failure is logged, never
  // raised). The job's list is dropped at its last task.
  void Saved(const std::string& path, bool lastInJob, bool jobMailed);

private:
  void Log(std::string_view level, std::string_view message);
  void StatusMsg(std::string_view message);

  TaskContext context_;
  std::shared_ptr<bookkit::GRptUtilities> rpt_;
};

// Logs a row that names a user's own macro: none can be run here.
void LogUserMacro(bookkit::GRptUtilities& rpt, std::string_view row, std::string_view value);

}  // namespace reportmacros
