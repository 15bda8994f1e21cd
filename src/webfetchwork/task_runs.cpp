#include "webfetchwork/task_runs.hpp"

#include <algorithm>

#include "runtime/text.hpp"
#include "webfetchwork/status_text.hpp"

namespace webfetchwork {

namespace {

Requester& Current() {
  thread_local Requester current;
  return current;
}

// A run of `task` for the client being served now.
TaskRun RequestedRun(std::string_view task, std::string_view job) {
  const Requester asking = Current();
  TaskRun run;
  run.task = task;
  run.job = job;
  run.client = asking.client;
  run.requestId = asking.requestId;
  return run;
}

// The last messages of a run that finished: the cleanup's, or a raw data
// view's, which has none. Every other (a step's, a failure's) means the run
// stopped on the way.
bool FinishedMessage(std::string_view message) {
  return runtime::LCase(message) == "done" || runtime::LCase(message) == "download raw data";
}

// Why a run that failed without an error escaping it failed, in its own
// words: the failure it wrote (or set out to write) when that says why,
// else the first error it raised, else the bare failure status, else how
// it ended (`ended`).
std::string OwnReason(const TaskRun& run, const std::string& ended) {
  std::string failure = run.failureStatus;
  if (failure.empty() && !run.statuses.empty() && IsFailureStatus(run.statuses.back().second)) {
    failure = run.statuses.back().second;
  }
  if (FailureSaysWhy(failure)) return failure;
  if (!run.criticalError.empty()) return run.criticalError;
  return failure.empty() ? ended : failure;
}

}  // namespace

bool TaskRun::EndInHand() const {
  return endUnanswered || (!statuses.empty() && FinishedMessage(statuses.back().second));
}

TaskRuns& Runs() {
  thread_local TaskRuns runs;
  return runs;
}

Requester CurrentRequester() { return Current(); }

uint64_t NewRequestId() {
  thread_local uint64_t last = 0;
  return ++last;
}

RequesterScope::RequesterScope(uint64_t client, uint64_t requestId) : saved_(Current()) {
  Current() = Requester{client, requestId};
}

RequesterScope::~RequesterScope() { Current() = saved_; }

TaskRun* TaskRuns::Open(std::string_view task) {
  const auto found = runs_.find(task);
  return found == runs_.end() ? nullptr : &found->second;
}

const TaskRun* TaskRuns::Find(std::string_view task) const {
  const auto found = runs_.find(task);
  return found == runs_.end() ? nullptr : &found->second;
}

bool TaskRuns::JobOpen(std::string_view job) const {
  const auto ofJob = [&](const auto& entry) { return entry.second.job == job; };
  return std::any_of(runs_.begin(), runs_.end(), ofJob) || std::any_of(again_.begin(), again_.end(), ofJob);
}

bool TaskRuns::JobQueued(std::string_view job) const {
  const auto waits = [&](const auto& entry) { return entry.second.job == job && entry.second.state == RunState::Queued; };
  return std::any_of(runs_.begin(), runs_.end(), waits) || std::any_of(again_.begin(), again_.end(), waits);
}

void TaskRuns::Queued(std::string_view task, std::string_view job) {
  TaskRun run = RequestedRun(task, job);
  if (const TaskRun* open = Open(task); open && open->state == RunState::Running) {
    // Queued again while it runs: on record once this run has ended.
    again_.insert_or_assign(std::string(task), std::move(run));
    return;
  }
  runs_.insert_or_assign(std::string(task), std::move(run));
}

void TaskRuns::AlsoAsked(std::string_view task) {
  // A task running and queued again: the queued run is the one asked for.
  const auto again = again_.find(task);
  TaskRun* run = again != again_.end() ? &again->second : Open(task);
  const uint64_t client = Current().client;
  if (!run || client == 0 || client == run->client) return;
  if (std::find(run->alsoAsked.begin(), run->alsoAsked.end(), client) == run->alsoAsked.end()) {
    run->alsoAsked.push_back(client);
  }
}

void TaskRuns::OfJobRequest(std::string_view task, std::shared_ptr<JobHold> hold) {
  const auto again = again_.find(task);
  TaskRun* run = again != again_.end() ? &again->second : Open(task);
  if (run && run->state == RunState::Queued) run->jobRequest = std::move(hold);
}

void TaskRuns::NotQueued(std::string_view task, std::string_view job, std::string_view reason) {
  TaskRun run = RequestedRun(task, job);
  run.outcome = kOutcomeNotQueued;
  run.reason = reason;
  // The queued run of the same task (another request's) stays on record.
  End(std::move(run));
}

void TaskRuns::Finished(std::string_view task, std::string_view job, std::string_view reason,
                        std::vector<std::string> outputFiles) {
  TaskRun run = RequestedRun(task, job);
  run.outcome = reason.empty() ? kOutcomeDone : kOutcomeFailed;
  run.reason = reason;
  run.outputFiles = std::move(outputFiles);
  End(std::move(run));
}

const TaskRun* TaskRuns::Started(std::string_view task) {
  TaskRun* run = Open(task);
  if (!run) {
    TaskRun unrecorded;
    unrecorded.task = task;
    run = &runs_.insert_or_assign(std::string(task), std::move(unrecorded)).first->second;
  }
  run->state = RunState::Running;
  running_ = task;
  if (started_) {
    const Listener listener = started_;
    listener(*run);
  }
  return Open(task);
}

void TaskRuns::Ended(std::string_view task, bool result, const runtime::ComError* error) {
  TaskRun* open = Open(task);
  if (!open) return;
  TaskRun run = std::move(*open);
  runs_.erase(runs_.find(task));
  if (const auto next = again_.find(task); next != again_.end()) {
    runs_.insert(again_.extract(next));
  }
  if (running_ == task) running_.clear();
  run.ran = true;
  run.result = error == nullptr && result;
  run.errorNumber = error ? error->Number() : 0;
  run.errorDescription = error ? error->Description() : std::string();
  if (error) {
    run.reason = "error " + std::to_string(error->Number()) + ": " + error->Description();
  } else if (!result) {
    run.reason = "the task's run returned False";
  } else if (!run.criticalError.empty()) {
    run.reason = run.criticalError;
  } else if (!run.statuses.empty() && !run.EndInHand()) {
    // A run that says nothing of its failure has not finished either.
    run.reason = "the task ended at status \"" + run.statuses.back().second + "\"";
  } else if (run.mailFailed()) {
    run.reason = "the mail was not sent";
  }
  run.outcome = run.reason.empty() ? kOutcomeDone : kOutcomeFailed;
  End(std::move(run));
}

void TaskRuns::Dropped(std::string_view task, std::string_view reason) {
  if (const auto next = again_.find(task); next != again_.end()) {
    TaskRun run = std::move(next->second);
    again_.erase(next);
    run.outcome = kOutcomeFailed;
    run.reason = reason;
    End(std::move(run));
    return;
  }
  TaskRun* open = Open(task);
  if (!open || open->state != RunState::Queued) return;
  TaskRun run = std::move(*open);
  runs_.erase(runs_.find(task));
  run.outcome = kOutcomeFailed;
  run.reason = reason;
  End(std::move(run));
}

void TaskRuns::End(TaskRun run) {
  if (run.ran && ending_) {
    const auto hook = ending_;
    hook(run);
  }
  // The requester hears the run's own reason, what the hook wrote included.
  if (run.ran && run.outcome == kOutcomeFailed && run.errorNumber == 0) run.reason = OwnReason(run, run.reason);
  run.state = RunState::Ended;
  if (ended_) {
    const Listener listener = ended_;
    listener(run);
  }
}

void TaskRuns::StatusSending(std::string_view task, std::string_view message) {
  if (TaskRun* run = Open(task); run && run->state == RunState::Running && IsFailureStatus(message)) {
    run->failureStatus = message;
  }
}

void TaskRuns::StatusWritten(std::string_view task, std::string_view word, std::string_view message) {
  if (TaskRun* run = Open(task); run && run->state == RunState::Running) {
    run->statuses.emplace_back(std::string(word), std::string(message));
    if (status_) status_(*run);
  }
}

void TaskRuns::StatusUnanswered(std::string_view task, std::string_view job, std::string_view message,
                                std::string_view became, bool sent, std::string_view shows) {
  TaskRun* run = running_.empty() ? nullptr : Open(running_);
  if (!run || (task != "NULL" && task != run->task) || (task == "NULL" && job != run->job)) return;
  if (task != "NULL" && FinishedMessage(message) && became != kUnansweredShown) {
    run->endUnanswered = true;
    run->endKept = became == kUnansweredKept || became == kUnansweredUnknown;
  }
  // One line a row and status: the last word on it.
  std::erase_if(run->unanswered, [&](const Unanswered& u) { return u.task == task && u.message == message; });
  run->unanswered.push_back(
      Unanswered{std::string(task), std::string(message), std::string(became), sent, std::string(shows)});
}

void TaskRuns::Received(const Requester& downloading, uint64_t bytes, bool done) {
  const TaskRun* run = running_.empty() ? nullptr : Open(running_);
  if (!run || !progress_ || run->client == 0) return;
  if (downloading.client != run->client || downloading.requestId != run->requestId) return;
  const ProgressListener listener = progress_;
  listener(*run, bytes, done);
}

void TaskRuns::CriticalRaised(int32_t number, std::string_view description) {
  TaskRun* run = running_.empty() ? nullptr : Open(running_);
  if (!run || !run->criticalError.empty()) return;
  // Once the server took the task's own end, what fails after it (the job's
  // line, the clean-up) is no longer the task's.
  if (run->EndInHand()) return;
  // Another client's call served while the run waits is not the run's.
  const Requester raising = Current();
  if (raising.client != run->client || raising.requestId != run->requestId) return;
  run->criticalError = "error " + std::to_string(number) + ": " + std::string(description);
}

void TaskRuns::OutputFile(std::string_view task, std::string_view path) {
  if (TaskRun* run = Open(task.empty() ? std::string_view(running_) : task)) run->outputFiles.emplace_back(path);
}

void TaskRuns::Mail(std::string_view task, bool sent, std::string_view detail) {
  TaskRun* run = Open(task);
  if (!run) return;
  run->mail = std::string(sent ? kMailSent : kMailFailed) + (detail.empty() ? "" : ": ") + std::string(detail);
}

void RecordTaskOutput(std::string_view taskId, std::string_view path) { Runs().OutputFile(taskId, path); }

void RecordTaskMail(std::string_view taskId, bool sent, std::string_view detail) {
  Runs().Mail(taskId, sent, detail);
}

}  // namespace webfetchwork
