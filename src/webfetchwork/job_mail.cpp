/*
 * Collects, by job id, the paths of the reports a job's tasks saved, and turns a report macro's
 * answer into a mail outcome. KeepMacroAnswer adds to a job's list, TakeJobReports reads it for
 * the mailing run, and BeginJobReports and JobRunEnded drop it unless Runs() still has the job
 * open.
 */
#include "webfetchwork/job_mail.hpp"
#include "webfetchwork/task_runs.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "runtime/text.hpp"

namespace webfetchwork {

namespace {

constexpr std::string_view kMacroMailed = "Mailed";
constexpr std::string_view kMacroMailedTo = "Mailed: ";
constexpr std::string_view kMacroMailFailed = "Mail failed: ";

// The engine runs its tasks on one thread; the lists live as long as it.
std::map<std::string, std::vector<std::string>, std::less<>>& JobReports() {
  thread_local std::map<std::string, std::vector<std::string>, std::less<>> reports;
  return reports;
}

}  // namespace

void BeginJobReports(std::string_view jobId) {
  if (Runs().JobOpen(jobId)) return;
  if (const auto found = JobReports().find(jobId); found != JobReports().end()) JobReports().erase(found);
}

std::string TakeJobReports(std::string_view jobId, bool mailingRun) {
  const auto found = JobReports().find(jobId);
  if (!mailingRun || found == JobReports().end()) return {};
  // The list is copied, not removed, so a second call gives the same text until the list is
  // dropped.
  return runtime::Join(found->second, ";");
}

void JobRunEnded(std::string_view jobId, bool lastInJob) {
  if (!lastInJob || Runs().JobOpen(jobId)) return;
  if (const auto found = JobReports().find(jobId); found != JobReports().end()) JobReports().erase(found);
}

MailOutcome KeepMacroAnswer(std::string_view taskId, std::string_view jobId, bool lastInJob,
                            const runtime::Variant& answer) {
  if ((answer.Type() & runtime::vbArray) == 0) return {};
  const std::vector<runtime::Variant>& parts = answer.AsArray().Items();
  // Both parts must be strings before either is used, so a malformed answer records nothing.
  if (parts.size() != 2 || runtime::VarType(parts[0]) != runtime::vbString ||
      runtime::VarType(parts[1]) != runtime::vbString) {
    return {};
  }
  const std::string saved = runtime::CStr(parts[0]);
  const std::string mail = runtime::CStr(parts[1]);
  if (!saved.empty()) RecordTaskOutput(taskId, saved);
  // The last task's report is recorded as output but not listed, since its own macro mails it.
  if (!lastInJob && !saved.empty()) {
    // An enterprise group's workbook is saved at each of its tasks.
    std::vector<std::string>& reports = JobReports()[std::string(jobId)];
    if (std::find(reports.begin(), reports.end(), saved) == reports.end()) reports.push_back(saved);
  }
  if (mail == kMacroMailed) return {MailOutcome::Mailed, {}};
  if (mail.starts_with(kMacroMailedTo)) return {MailOutcome::Mailed, mail.substr(kMacroMailedTo.size())};
  // For example, "Mail failed: timeout" gives Failed with the reason "timeout".
  if (mail.starts_with(kMacroMailFailed)) return {MailOutcome::Failed, mail.substr(kMacroMailFailed.size())};
  return {};
}

}  // namespace webfetchwork
