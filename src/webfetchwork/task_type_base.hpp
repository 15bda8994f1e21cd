// TaskTypeBase: what the four task types (traffic, user-defined, configuration,
// study) do alike. Each reads its task record and writes "Download queued",
// cancels with "Download Cancelled", reports a failed download to its task and
// job, and ends with "Done", the job's completion, the purge and the download
// flag; only its own steps differ:
//
//   bool CUdr::Run() {
//     return RunSteps({{"Create Task", [&] { return Init(Connection()); }},
//                      {"Download Spoolfile", [&] { return Download(); }}, ...});
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/itask_type.hpp"

namespace webfetchwork {

class TaskTypeBase : public ITaskType {
public:
  // A new task record read from the server, and "Download queued" written.
  bool Init(const std::shared_ptr<storekit::CConnection>& oConn);
  // "Download Cancelled" from the properties alone: the task may never have
  // run. A failure is reported, never raised.
  void Cancel() override;

protected:
  struct Step {
    std::string_view name;
    std::function<bool()> run;
  };
  // Logs "   (Task K) Step n (of N): name" before each step and stops at the
  // first that fails; an error is reported under "ITaskType_Run".
  bool RunSteps(std::initializer_list<Step> steps);

  // A status of the task row, or of the job row; true when written.
  bool TaskStatus(std::string_view message);
  bool JobStatus(std::string_view message);
  // "Download failed " + reason and, once that is written, "Job Group
  // download failed " + reason. Always false, for `return DownloadFailed(..)`.
  bool DownloadFailed(const std::string& reason);

  // The last step's common part: "Done", the job's completion, and on the
  // task's own machine the purge and the download flag; a statement failing
  // on a denied or busy file (70, 75) is skipped. Nothing when the raw data
  // was only shown. False when "Done" was not written or after a report.
  bool FinishTask(bool rawDataViewed);
  // How the job completes after "Done"; false stops the step. The traffic
  // type overrides it for the enterprise server.
  virtual bool CompleteJob();

  // The last task of a mailed job that ran no report macro (its report kept
  // as text): the reports of the job's earlier tasks are mailed all the same,
  // by the procedure "MailReports" of `module` in the macro workbook at
  // `bookPath`, and the task's mail says how that went.
  void MailJobReports(const std::string& bookPath, std::string_view module);

  void Log(std::string_view message, std::string_view routine, int32_t severity = msghSeverityInformation) const;
  // Reports the error in hand under the task type's module and `routine`.
  void ReportInHand(std::string_view routine) const;
};

}  // namespace webfetchwork
