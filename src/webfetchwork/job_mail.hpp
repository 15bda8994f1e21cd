// A job's mail, kept by the engine rather than by the sheetapp that ran
// the macros, so a lost and replaced instance loses none of the job's
// reports: the job's list starts when a job request begins, each report
// macro answers the report it saved and how the mail went, the macro of a
// mailed job's last task is given the list to mail with its own report, and
// the list ends with the job's last run, however that ended.
//
//   BeginJobReports("1");                                // DownloadReportGroup
//   const std::string earlier = TakeJobReports(JobId(), IsLastTaskInJob() && IsJobEmailed());
//   args.push_back(runtime::Variant(earlier));
//   Mail(KeepMacroAnswer(TaskId(), JobId(), IsLastTaskInJob(), excel->Run(macro, std::move(args))));
//   ...
//   JobRunEnded(JobId(), IsLastTaskInJob());             // after every run
#pragma once

#include <string>
#include <string_view>

#include "runtime/variant.hpp"

namespace webfetchwork {

// How a task's mail went.
struct MailOutcome {
  enum State { NotMailed, Mailed, Failed };
  State state = NotMailed;
  std::string reason;  // why a failed mail failed; to whom a sent one went
  bool operator==(const MailOutcome&) const = default;
};

// A job request begins: the job's list starts empty, unless a run of the job
// is still queued or running (an earlier request's, whose mail it is).
void BeginJobReports(std::string_view jobId);
// The reports the job's earlier tasks saved, joined by ";", for the run that
// mails them (a mailed job's last task); empty for any other run.
std::string TakeJobReports(std::string_view jobId, bool mailingRun);
// A run of the job ended: after its last task, with none of its runs left
// queued, the list ends, whether or not the task reached its mail.
void JobRunEnded(std::string_view jobId, bool lastInJob);

// Reads a report macro's answer (saved path, mail outcome): the report is
// kept for the job's later tasks and recorded as the task's output, and the
// task's mail outcome returned. An
// answer in no known form keeps nothing and mails nothing.
MailOutcome KeepMacroAnswer(std::string_view taskId, std::string_view jobId, bool lastInJob,
                            const runtime::Variant& answer);

}  // namespace webfetchwork
