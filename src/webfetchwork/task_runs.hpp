// The engine core's record of every task a client asked for, from the
// request that queued it (or could not) to its end: who asked, where it is,
// the status words it wrote, the files it made, the mail it sent, and how it
// ended. The program's dispatch listens and tells the client that asked.
//
//   RequesterScope asking(client, NewRequestId());   // around DownloadReport
//   ... CMain::CreateTaskType queues task 101 → Runs().Queued("101", "1")
//   RecordTaskOutput("101", "/dest/report.xlsx");    // from the task's code
//   RecordTaskMail("101", false, "SMTP server refused the connection");
//   ... RunFromQueue → Runs().Started("101"), Runs().Ended("101", true, nullptr)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"

namespace webfetchwork {

enum class RunState { Queued, Running, Ended };

// The outcomes a run ends with.
inline constexpr std::string_view kOutcomeDone = "Done";
inline constexpr std::string_view kOutcomeFailed = "Failed";
inline constexpr std::string_view kOutcomeNotQueued = "NotQueued";

// The mail outcomes: nothing sent, sent (to whom after ": "), or failed
// (with why after ": ").
inline constexpr std::string_view kMailNone = "";
inline constexpr std::string_view kMailSent = "Sent";
inline constexpr std::string_view kMailFailed = "Failed";

// What became of a status the run wrote whose answer never came: the server
// shows it (read back), or another status since; the engine keeps it to
// write when the server is back; or nobody can tell (a step the run does not
// need said again).
inline constexpr std::string_view kUnansweredShown = "shown";
inline constexpr std::string_view kUnansweredOther = "other";
inline constexpr std::string_view kUnansweredKept = "kept";
inline constexpr std::string_view kUnansweredUnknown = "unknown";

// A status of the run (or of its job, `task` "NULL") whose answer never came
// or that did not reach the server, and what became of it. An empty
// `message` on the job's row is the job's end, kept to be worked out when
// the server is back.
struct Unanswered {
  std::string task;
  std::string message;
  std::string became;
  bool sent = true;  // false: it never reached the server
  std::string shows;  // "other": what the server shows instead
};

struct JobHold;

struct TaskRun {
  std::string task;
  std::string job;
  uint64_t requestId = 0;
  uint64_t client = 0;  // 0: nobody asked, everybody hears of it
  std::vector<uint64_t> alsoAsked;  // later requests for the task queued already
  // The record of the job request that handed the run on (none for a task
  // asked alone): it lives as long as that request's runs, and no longer.
  std::shared_ptr<JobHold> jobRequest;
  RunState state = RunState::Queued;
  std::string outcome;
  std::string reason;  // why it failed or was not queued
  std::vector<std::pair<std::string, std::string>> statuses;  // (word, message) as written
  std::vector<std::string> outputFiles;
  std::string mail;  // kMailNone, kMailSent or "Sent: to whom", or "Failed: why"
  // Run's own answer, once it ran: its result, or the error that escaped it.
  bool ran = false;
  bool result = false;
  int32_t errorNumber = 0;
  std::string errorDescription;
  std::string criticalError;  // the first CriticalError raised during the run
  // The last failure status the run set out to write, whether or not the
  // server took it.
  std::string failureStatus;
  // Statuses whose answer never came, or that did not reach the server, and
  // were not written by the time the run ended.
  std::vector<Unanswered> unanswered;
  // The run's "Done" did not reach the server or its answer never came: the
  // run delivered its report all the same...
  bool endUnanswered = false;
  // ...and the server could not be asked since: the engine keeps the run's
  // end, and its job's, for the server.
  bool endKept = false;
  bool mailFailed() const { return mail.starts_with(kMailFailed); }
  // Whether the server took the run's own end ("Done", or a raw data view's
  // last status), or the engine keeps it to write.
  bool EndInHand() const;
};

struct Requester;

// The thread's runs (the engine is one thread). A run is dropped once its end
// has been told.
class TaskRuns {
public:
  using Listener = std::function<void(const TaskRun&)>;

  // The dispatch's; one each, replaced by the next (empty to stop listening).
  void OnStarted(Listener listener) { started_ = std::move(listener); }
  void OnEnded(Listener listener) { ended_ = std::move(listener); }
  // A status the running task wrote, as the last of the run's statuses.
  void OnStatus(Listener listener) { status_ = std::move(listener); }
  // The engine's: a run that ran, before its end is told (what it writes
  // there it adds to the run's statuses).
  void OnEnding(std::function<void(TaskRun&)> hook) { ending_ = std::move(hook); }
  // How much of a spool file the running task's download has in.
  using ProgressListener = std::function<void(const TaskRun&, uint64_t bytes, bool done)>;
  void OnProgress(ProgressListener listener) { progress_ = std::move(listener); }

  // A task handed to the queue for the current requester.
  void Queued(std::string_view task, std::string_view job);
  // The current requester asked for a task queued already: it hears the
  // run's start and end too (of the run queued again, when the task runs).
  void AlsoAsked(std::string_view task);
  // The job request whose record `hold` is handed the queued run of `task` on.
  void OfJobRequest(std::string_view task, std::shared_ptr<JobHold> hold);
  // A task the request could not queue: it ends at once with kOutcomeNotQueued.
  void NotQueued(std::string_view task, std::string_view job, std::string_view reason);
  // A task the request served within its call (its log shown): it ends at
  // once, "Done" without a `reason`, with the files it showed.
  void Finished(std::string_view task, std::string_view job, std::string_view reason,
                std::vector<std::string> outputFiles);
  // The run (a task never recorded, as a test queues it, is recorded now for
  // nobody).
  const TaskRun* Started(std::string_view task);
  // `error` escaped Run, or null when Run returned `result`.
  void Ended(std::string_view task, bool result, const runtime::ComError* error);
  // A queued task that will not run (the queue cleared, the task stopped).
  void Dropped(std::string_view task, std::string_view reason);

  // A status the running task is about to write; `StatusWritten` once the
  // server took it.
  void StatusSending(std::string_view task, std::string_view message);
  void StatusWritten(std::string_view task, std::string_view word, std::string_view message);
  // A status of the running task's run (`task` "NULL": of its job) whose
  // answer never came or that did not reach the server; `became` as above.
  // A "Done" kept marks the run's end as kept.
  void StatusUnanswered(std::string_view task, std::string_view job, std::string_view message,
                        std::string_view became, bool sent, std::string_view shows = {});
  // `bytes` of a spool file received (`done`: all of it) by a download made
  // for `downloading`: told when that is the running task's own run and a
  // client asked for it (nobody else hears of it).
  void Received(const Requester& downloading, uint64_t bytes, bool done);
  // A CriticalError raised for the running task (by its own run, under its
  // requester) fails its run; another client's, served meanwhile, does not.
  void CriticalRaised(int32_t number, std::string_view description);
  void OutputFile(std::string_view task, std::string_view path);
  void Mail(std::string_view task, bool sent, std::string_view detail);

  const TaskRun* Find(std::string_view task) const;
  // The run under way, if any.
  const TaskRun* Running() const { return running_.empty() ? nullptr : Find(running_); }
  // Whether a run of the job is queued or running.
  bool JobOpen(std::string_view job) const;
  // Whether a run of the job waits in the queue.
  bool JobQueued(std::string_view job) const;
  size_t Open() const { return runs_.size(); }

private:
  TaskRun* Open(std::string_view task);
  void End(TaskRun run);

  std::map<std::string, TaskRun, std::less<>> runs_;
  std::map<std::string, TaskRun, std::less<>> again_;
  std::string running_;
  Listener started_;
  Listener ended_;
  Listener status_;
  std::function<void(TaskRun&)> ending_;
  ProgressListener progress_;
};

TaskRuns& Runs();

// The task code's part of its run record; a task not on record is ignored.
// `path` is a file the task produced (a workbook, a map, a kept spool); an
// empty `taskId` names the task running now.
void RecordTaskOutput(std::string_view taskId, std::string_view path);
// The mail outcome of a mailed task: `sent` (to the addresses in `detail`),
// or failed with `detail`.
void RecordTaskMail(std::string_view taskId, bool sent, std::string_view detail = {});

// Who is being served on this thread now: a client's call, or the run of a
// task a client asked for. 0 is nobody (the engine's own work).
struct Requester {
  uint64_t client = 0;
  uint64_t requestId = 0;
};
Requester CurrentRequester();
uint64_t NewRequestId();

// Sets the current requester for its lifetime; scopes nest.
class RequesterScope {
public:
  explicit RequesterScope(uint64_t client, uint64_t requestId = 0);
  ~RequesterScope();
  RequesterScope(const RequesterScope&) = delete;
  RequesterScope& operator=(const RequesterScope&) = delete;

private:
  Requester saved_;
};

}  // namespace webfetchwork
