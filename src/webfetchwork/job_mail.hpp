// A job's mail, kept by the engine rather than by the sheetapp that ran
// the macros, so a lost and replaced instance loses none of the job's
// reports: every report macro is run with the reports of the job's earlier
// tasks, the last task's macro mails them with its own, and each macro
// answers the report it saved and how the mail went.
//
//   const std::string earlier = TakeJobReports(JobId(), IsLastTaskInJob());
//   args.push_back(runtime::Variant(earlier));
//   Mail(KeepMacroAnswer(TaskId(), JobId(), IsLastTaskInJob(), excel->Run(macro, std::move(args))));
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

// The reports the job's earlier tasks saved, joined by ";"; at the job's
// last task the list is dropped, whatever then happens to the task.
std::string TakeJobReports(std::string_view jobId, bool lastInJob);

// Reads a report macro's answer (saved path, mail outcome): the report is
// kept for the job's later tasks and recorded as the task's output, and the
// task's mail outcome returned. An
// answer in no known form keeps nothing and mails nothing.
MailOutcome KeepMacroAnswer(std::string_view taskId, std::string_view jobId, bool lastInJob,
                            const runtime::Variant& answer);

}  // namespace webfetchwork
