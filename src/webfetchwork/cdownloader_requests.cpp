// CDownloader's requests that reach the task factory (DownloadReport,
// DownloadReportGroup and the enterprise grouping behind them), the job and
// task operations it forwards to GlobalMod, and ClientQuery.
#include <optional>
#include <utility>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/job_mail.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/status_text.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace {

using storekit::CConnection;

// The COM error of an object cut off from its server; a step of
// DownloadReport failing with it is tried again, three times in all.
constexpr int32_t kObjectNotConnected = static_cast<int32_t>(0x800401FDu);
constexpr int kStepAttempts = 3;

constexpr int32_t kNoRows = 13;
constexpr int32_t kNoRecordset = 14;
constexpr int32_t kReferenceLost = 15;

void Note(int indent, std::string_view text, std::string_view routine, int32_t severity = msghSeverityDiagnostic) {
  WriteLog(std::string(static_cast<size_t>(indent), ' ') + std::string(text), "Fetchwork", "CDownloader", routine,
           severity);
}

template <class F>
auto Step(F&& step) {
  for (int attempt = 1;; ++attempt) {
    try {
      return step();
    } catch (const runtime::ComError& error) {
      if (error.Number() != kObjectNotConnected || attempt == kStepAttempts) throw;
    }
  }
}

std::string Text(const runtime::Variant& value) {
  return runtime::IsNull(value) ? std::string() : runtime::CStr(value);
}

std::shared_ptr<TaskIdCollection> OneId(std::string_view id) {
  auto ids = std::make_shared<TaskIdCollection>();
  ids->Add(std::string(id), "K" + std::string(id));
  return ids;
}

// The id as the task factory gets it: through a 32-bit number (" 012" is "12").
std::string FactoryId(std::string_view id) { return std::to_string(runtime::CLng(runtime::Variant(std::string(id)))); }

[[noreturn]] void NoCollection(std::string_view routine) {
  runtime::RaisePlatformError(runtime::errObjectNotSet, "Fetchwork:CDownloader:" + std::string(routine));
}

constexpr std::string_view kNothingWritten = "; nothing was written on the server";
constexpr std::string_view kCouldNotHandOn = "the engine could not hand it on";

// A job's task not delivered for a failure: its row stays, the job's line
// names it.
std::string NotDelivered(std::string_view job) {
  return "; nothing was written for it; job " + std::string(job) + " ends failed, naming it";
}

std::string RefusedText(std::string_view noun, EOutputType output) {
  const std::string plural = std::string(noun) == "Task" ? "tasks" : "jobs";
  if (output == Log) {
    return ": Only logs of " + plural + " with status of 'Done' 'Failed' 'Running' or 'Started' can be viewed.";
  }
  if (output == Raw) return ": Only raw data of " + plural + " with status of 'Done' can be viewed.";
  return ": Only " + plural + " with status of 'Done' can be downloaded.";
}

constexpr std::string_view kQueuedForAnotherOutput =
    "it is queued already for another output; ask again when it has run";

// Why a request cannot be honoured for a task of `type` and `kind`
// (`queued`: the output the task waits in the queue for, if it does):
// empty when it can.
std::string RequestRefusal(EOutputType output, std::string_view type, std::string_view kind,
                           std::optional<EOutputType> queued) {
  if (output == Map) {
    if (std::string why = NoMapReason(type, kind); !why.empty()) return why;
  }
  if (queued && *queued != output) return std::string(kQueuedForAnotherOutput);
  return {};
}

// A job's request none of whose tasks to be downloaded (the finished ones
// with a spool file) it can honour: each task with why. Empty when it can
// honour one, when the job has none, or when they cannot be read: the
// request then goes its usual way.
std::vector<std::pair<std::string, std::string>> RefusedWholly(const std::string& job, EOutputType output,
                                                               const std::shared_ptr<CQueue>& queue,
                                                               const std::shared_ptr<CConnection>& connection) {
  std::vector<std::pair<std::string, std::string>> refused;
  try {
    if (!SetConnection(connection)) return {};
    const auto rows = OpenRecordset("select task_id, report_type, reportkind from Report_Status_V where Job_ID=" + job +
                                    " and Spool_Filename IS NOT NULL and status_word='Done' order by task_id");
    if (!rows->IsOpen()) return {};
    for (; !rows->EOF_(); rows->MoveNext()) {
      const std::string task = runtime::CStr(rows->Fields()->Item("task_id")->Value());
      std::optional<EOutputType> queued;
      if (queue && queue->ItemTaskExists(task)) {
        if (const auto waiting = queue->Item(runtime::Variant(task))) queued = waiting->OutputType();
      }
      std::string why = RequestRefusal(output, Text(rows->Fields()->Item("report_type")->Value()),
                                       Text(rows->Fields()->Item("reportkind")->Value()), queued);
      if (why.empty()) return {};
      refused.emplace_back(task, std::move(why));
    }
  } catch (...) {
    // Read again, and reported, on the request's usual way.
    return {};
  }
  return refused;
}

}  // namespace

std::shared_ptr<TaskIdCollection> CDownloader::DownloadReport(std::string_view ReportID,
                                                              const std::shared_ptr<CConnection>& oConnection,
                                                              EOutputType Output, EGroupType DownloadGrouping,
                                                              int32_t NumTasksRemaining, bool IsDownloadJob) {
  constexpr std::string_view kRoutine = "DownloadReport";
  try {
    const std::string id(ReportID);
    Note(32, "*Download Report start", kRoutine);
    const std::shared_ptr<CConnection> connection = Step([&] { return storekit::GDBUtil.CopyConnection(oConnection); });
    Note(32, "*Download Report start", kRoutine);
    IdInfo info;
    if (!Step([&] { return GetInfoByID(id, IdIsTask, connection, info); })) return nullptr;
    const std::string word = runtime::LCase(info.StatusWord);
    Note(36, "*ValidDownloadStatus ", kRoutine);
    const bool logOnly = ValidLogStatus(word);
    if (!ValidDownloadStatus(word) && !logOnly) {
      // A job's task the server runs again since the job's list was read.
      if (IsDownloadJob && jobRequest_) jobRequest_->byRow.push_back(id);
      RaiseInformationalMsg("Task " + id + RefusedText("Task", Output));
      return nullptr;
    }
    Note(36, "*ValidDownloadStatus True ", kRoutine);
    if (logOnly && DownloadGrouping == DwnLd_Individual) {
      Note(36, "*ValidLogStatus True ", kRoutine);
      Output = Log;
    }
    if (Output == Log) {
      Note(36, "*DownloadLogFile called" + id + ".", kRoutine);
      auto ids = OneId(id);
      Step([&] {
        ShowLogAsRun(id, info.JobId, connection);
        return true;
      });
      return ids;
    }
    Note(36, "*DownloadTask called" + id + ".", kRoutine);
    const bool enterprise = runtime::Deref(connection, "CDownloader.DownloadReport").IsEnterpriseServer();
    if (enterprise && Output != Raw && DownloadGrouping != DwnLd_Individual) {
      return EnterpriseDownload(id, connection, Output, DownloadGrouping, NumTasksRemaining, IsDownloadJob);
    }
    auto ids = Step([&] { return EnterpriseGroup(id, DownloadGrouping, true, connection); });
    std::shared_ptr<CEaGroupItem> record;
    if (enterprise) {
      if (!Step([&] { return GetEnterpriseInfo(id, "", record, DwnLd_Individual, connection); })) return nullptr;
    } else {
      record = std::make_shared<CEaGroupItem>();
      record->ReportID = id;
    }
    const std::string factoryId = FactoryId(id);
    // A task that could not be queued was reported to the client with why:
    // nothing was handed on, and a job goes on with its other tasks.
    if (!Step([&] {
          return DownloadTask(factoryId, Output, connection, false, record, true, true, NumTasksRemaining == 1,
                              IsDownloadJob);
        })) {
      return IsDownloadJob ? std::make_shared<TaskIdCollection>() : nullptr;
    }
    return ids;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", std::string(kRoutine), "");
    return nullptr;
  }
}

std::shared_ptr<TaskIdCollection> CDownloader::EnterpriseDownload(std::string_view ReportID,
                                                                  const std::shared_ptr<CConnection>& Connection,
                                                                  EOutputType Output, EGroupType DownloadGrouping,
                                                                  int32_t NumTasksRemaining, bool IsDownloadJob) {
  const std::string guid = toolbase::GUtility.CreateGUIDString();
  Note(0, "   (" + guid + "): Beginning of Enterprise Download.", "DownloadReport", msghSeverityInformation);
  const std::shared_ptr<TaskIdCollection> group = EnterpriseGroup(ReportID, DownloadGrouping, false, Connection);
  if (!group) NoCollection("DownloadReport");
  if (group->Count() == 0) {
    // No finished task in the group: the asked task shows its own log.
    auto ids = OneId(ReportID);
    ShowLogAsRun(std::string(ReportID), "", Connection);
    return ids;
  }
  const int32_t size = group->Count();
  int32_t position = 0;
  std::vector<std::string> refused;
  for (const std::string& member : *group) {
    ++position;
    const bool first = position == 1;
    const bool last = position == size;
    const bool lastInJob = last && size == NumTasksRemaining;
    std::shared_ptr<CEaGroupItem> record;
    if (!GetEnterpriseInfo(member, guid, record, DownloadGrouping, Connection)) return nullptr;
    Note(36, "*DownloadReport End", "DownloadReport");
    if (!DownloadTask(FactoryId(member), Output, Connection, true, record, first, last, lastInJob, IsDownloadJob)) {
      refused.push_back(member);
    }
  }
  for (const std::string& member : refused) {
    if (group->Exists("K" + member)) group->Delete("K" + member);
  }
  return group;
}

std::shared_ptr<TaskIdCollection> CDownloader::DownloadReportGroup(std::string_view ReportGroupID,
                                                                   const std::shared_ptr<CConnection>& oConnection,
                                                                   EOutputType Output, EGroupType DownloadGrouping) {
  constexpr std::string_view kRoutine = "DownloadReportGroup";
  try {
    const std::string id(ReportGroupID);
    const std::shared_ptr<CConnection> connection = storekit::GDBUtil.CopyConnection(oConnection);
    Note(32, "*DownloadReport Group Start.", kRoutine);
    IdInfo info;
    if (!GetInfoByID(id, IdIsJob, connection, info)) return nullptr;
    const std::string job = WholeNumberId(id);
    const std::string word = runtime::LCase(info.StatusWord);
    if (!ValidDownloadStatus(word) && !ValidLogStatus(word)) {
      RaiseInformationalMsg("Job " + id + RefusedText("Job", Output));
      return nullptr;
    }
    const bool hasDoneTasks = (GetTaskCount(job, connection) > 0) && word == "failed";
    Note(32, "*DownloadReport Group Status(" + word + ")", kRoutine);
    if (ValidLogStatus(word) && !hasDoneTasks) Output = Log;
    if (Output == Log) {
      DownloadLogFile(job, IdIsJob, connection);
      Note(32, "*DownloadReport Group End.", kRoutine);
      return nullptr;
    }
    // A request no task of the job can honour is the requester's mistake:
    // told for each task, and not a word of it on the server.
    const std::shared_ptr<CQueue> queue =
        m_Main && m_Main->DownloaderRef() ? m_Main->DownloaderRef()->MasterQueue() : nullptr;
    if (Output == Map || (queue && queue->Count() > 0)) {
      const auto refused = RefusedWholly(job, Output, queue, connection);
      for (const auto& [task, why] : refused) {
        Note(32, "*Task " + task + " not queued: " + why, kRoutine, msghSeverityInformation);
        Runs().NotQueued(task, job, why + std::string(kNothingWritten));
      }
      if (!refused.empty()) {
        Note(32, "*DownloadReport Group End.", kRoutine);
        return std::make_shared<TaskIdCollection>();
      }
    }
    if (!StatusMsg(job, "NULL", word, "Job Group sent to downloader.", connection, false)) return nullptr;
    if (!m_Main) RaiseLocalError(kReferenceLost, "Fetchwork:CDownloader:DownloadReportGroup", "m_Main", id);
    if (!m_Main->DownloaderRef()) {
      m_Main->DownloaderRef(shared_from_this());
      Note(32, "*NOTE: Restored reference to m_Main.DownloaderRef", kRoutine, msghSeverityCritical);
    }
    auto result = std::make_shared<TaskIdCollection>();
    const std::shared_ptr<TaskIdCollection> list = GetJobTaskIds(job, connection);
    if (!list) return nullptr;
    BeginJobReports(job);
    JobRequest request;
    request.job = job;
    // A task of the job that ends while the request is still at the others
    // (their lookups run the loop) must not end the job on rows of theirs
    // that show an earlier run.
    request.hold = BeginJobRequest(job);
    request.hold->ahead.insert(list->begin(), list->end());
    struct Through {
      JobRequest*& at;
      JobRequest* saved;
      const std::string& job;
      const JobHold* hold;
      ~Through() {
        at = saved;
        RequestOfJobEnded(job, hold);
      }
    } through{jobRequest_, std::exchange(jobRequest_, &request), job, request.hold.get()};
    JobHold& hold = *request.hold;
    const int32_t total = list->Count();
    int32_t remaining = total;
    // Tasks the engine refused (and told why): no longer remaining, not handed on.
    int32_t refused = 0;
    for (const std::string& taskId : *list) {
      if (result->Exists("K" + taskId)) continue;
      ForgetReportedError();
      std::shared_ptr<TaskIdCollection> handedOn =
          DownloadReport(taskId, connection, Output, DownloadGrouping, remaining, true);
      if (!handedOn) {
        // Its request failed (the error was told): the tasks handed on
        // before it run all the same, so the job goes on without it.
        handedOn = std::make_shared<TaskIdCollection>();
        const std::shared_ptr<CQueue> queue =
            m_Main->DownloaderRef() ? m_Main->DownloaderRef()->MasterQueue() : nullptr;
        if (queue && queue->ItemTaskExists(taskId)) {
          // Queued by an earlier request: this one hears its end too, and
          // it runs after the job's tasks handed on before it.
          Runs().AlsoAsked(taskId);
          queue->MoveToBack(taskId);
          handedOn->Add(taskId, "K" + taskId);
        } else if (std::find(request.byRow.begin(), request.byRow.end(), taskId) != request.byRow.end()) {
          // The server runs it again: its row tells the job's end.
          const std::string why = "its status on the server is no longer Done";
          Note(32, "*Task " + taskId + " not queued: " + why, kRoutine, msghSeverityInformation);
          Runs().NotQueued(taskId, job, why + std::string(kNothingWritten));
          request.notHandedOn.push_back("Task " + taskId + ": " + why);
        } else {
          const std::string error = StatusReason(LastReportedError());
          const std::string why = std::string(kCouldNotHandOn) + (error.empty() ? "" : " (" + error + ")");
          Note(32, "*Task " + taskId + " not queued: " + why, kRoutine, msghSeverityInformation);
          Runs().NotQueued(taskId, job, why + NotDelivered(job));
          hold.notDelivered.emplace_back(taskId, std::string(kCouldNotHandOn));
          request.notHandedOn.push_back("Task " + taskId + ": " + std::string(kCouldNotHandOn));
        }
      }
      if (handedOn->Count() == 0) ++refused;
      for (const std::string& handed : *handedOn) {
        if (!result->Exists("K" + handed)) result->Add(handed, "K" + handed);
        hold.ahead.erase(handed);
        hold.leftOut.erase(handed);
        Runs().OfJobRequest(handed, request.hold);
      }
      hold.ahead.erase(taskId);
      remaining = total - result->Count() - refused;
    }
    // The job's mail goes with its own last task: a request that could not
    // hand that one on mails nothing, unless it runs all the same for the
    // request that queued it for another output, when the job's other
    // reports go with the last task handed on.
    const std::string jobsLast = list->Count() > 0 ? *list->Item(list->Count()) : std::string();
    if (result->Count() > 0 && !result->Exists("K" + jobsLast) &&
        std::find(request.runElsewhere.begin(), request.runElsewhere.end(), jobsLast) != request.runElsewhere.end()) {
      const std::string last = *result->Item(result->Count());
      const std::shared_ptr<CQueue> queue = m_Main->DownloaderRef() ? m_Main->DownloaderRef()->MasterQueue() : nullptr;
      if (queue && queue->ItemTaskExists(last)) queue->Item(runtime::Variant(last))->IsLastTaskInJob(true);
    }
    // A task handed on after all (a group's) is no longer left out.
    std::erase_if(hold.leftOut, [&](const std::string& task) { return result->Exists("K" + task); });
    std::erase_if(hold.notDelivered, [&](const auto& n) { return result->Exists("K" + n.first); });
    // A refusal written on the server ended the job with its own line.
    // Otherwise, tasks handed on may have ended already, while the request
    // waited on one it then left out: nobody else is left to end the job.
    if (request.refusals.empty() && (result->Count() == 0 || refused > 0)) {
      hold.ahead.clear();
      // Nothing handed on after "started": the job ends now, saying what
      // the request did with each task, unless another request's run of it
      // is still to end it.
      if (!SetJobDone(job, connection) && result->Count() == 0 && !Runs().JobOpen(job) &&
          !request.notHandedOn.empty()) {
        const std::string prefix = std::string(kJobFailed) + " ";
        StatusMsg(job, "NULL", "NULL", prefix + RefusedTasksText(request.notHandedOn, prefix), connection, false);
      }
    }
    Note(32, "*DownloadReport Group End.", kRoutine);
    return result;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", std::string(kRoutine), "");
    return nullptr;
  }
}

void CDownloader::ShowLogAsRun(const std::string& TaskId, const std::string& JobId,
                               const std::shared_ptr<CConnection>& Connection) {
  lastDisplayed_.clear();
  const bool shown = DownloadLogFile(TaskId, IdIsTask, Connection);
  if (shown && !lastDisplayed_.empty()) {
    Runs().Finished(TaskId, JobId, "", {lastDisplayed_});
  } else {
    Runs().Finished(TaskId, JobId, "the log file was not shown", {});
  }
}

bool CDownloader::DownloadTask(std::string_view TaskId, EOutputType Output,
                               const std::shared_ptr<CConnection>& Connection, bool IsEnterprise,
                               const std::shared_ptr<CEaGroupItem>& EnterpriseInfo, bool IsFirstEnterprise,
                               bool IsLastEnterprise, bool IsLastTaskInJob, bool IsDownloadJob) {
  constexpr std::string_view kRoutine = "DownloadTask";
  IdInfo info;
  // A task of a job that the engine cannot deliver (its report type) reads
  // failed on the server, as a task that failed its download does: the
  // job's end then counts it, and its line reads failed instead of done (or
  // started, for ever). A refusal of the request's (an output the report
  // cannot make) says nothing of the task: the requester hears it, the
  // server's rows stay as they were. One of the engine's (a lookup that
  // failed, an engine error) leaves the task's row too, but the job's task
  // was not delivered: the job's end names it.
  enum class Refused { TheTasks, TheRequests, TheEngines, RunsAnyway };
  const auto refuse = [&](const std::string& reason, Refused by) {
    const bool inJob = IsDownloadJob && jobRequest_;
    const bool written = by == Refused::TheTasks && IsDownloadJob && !info.JobId.empty();
    const bool notDelivered = by == Refused::TheEngines && inJob;
    Note(40, "*Task " + std::string(TaskId) + " not queued: " + reason, kRoutine, msghSeverityInformation);
    Runs().NotQueued(TaskId, info.JobId,
                     reason + (written        ? ""
                               : notDelivered ? NotDelivered(jobRequest_->job)
                                              : std::string(kNothingWritten)));
    const std::string said = "Task " + std::string(TaskId) + ": " + StatusReason(reason);
    if (inJob) jobRequest_->notHandedOn.push_back(said);
    if (inJob && by == Refused::RunsAnyway) jobRequest_->runElsewhere.emplace_back(TaskId);
    if (inJob && !written && by != Refused::RunsAnyway) {
      if (notDelivered) {
        jobRequest_->hold->notDelivered.emplace_back(TaskId, StatusReason(reason));
      } else {
        jobRequest_->hold->leftOut.emplace(TaskId);
      }
    }
    if (written) {
      std::vector<std::string> alone;
      std::vector<std::string>& refusals = jobRequest_ ? jobRequest_->refusals : alone;
      refusals.push_back(said);
      // The job's line names every task the request refused or could not
      // deliver so far.
      std::vector<std::string> named = refusals;
      if (jobRequest_) {
        for (const auto& [task, why] : jobRequest_->hold->notDelivered) named.push_back("Task " + task + ": " + why);
      }
      DownloadFailedStatus(info.JobId, TaskId, info.StatusWord, "(" + StatusReason(reason) + ")", Connection,
                           RefusedTasksText(named, std::string(kJobFailed) + " "));
    }
    return false;
  };
  try {
    Note(44, "*Download Task start", kRoutine);
    const std::shared_ptr<CConnection> copy = storekit::GDBUtil.CopyConnection(Connection);
    Note(44, "*Download Task start", kRoutine);
    if (!m_Main) RaiseLocalError(kReferenceLost, "Fetchwork:CDownloader:DownloadTask", "m_Main", TaskId);
    if (!m_Main->DownloaderRef()) {
      m_Main->DownloaderRef(shared_from_this());
      Note(40, "*NOTE: Restored lost reference to m_Main.DownloaderRef", kRoutine, msghSeverityCritical);
    }
    if (!GetInfoByID(TaskId, IdIsTask, copy, info)) {
      info = {};
      return refuse("it could not be read from the server", Refused::TheEngines);
    }
    const bool emailed = IsDownloadJob && EmailTask(TaskId, info.Owner, copy);
    if (!m_Main->CreateTaskType(TaskId, info.ReportType, Output, info.JobId, info.StatusWord, info.StatusMessage, copy,
                                IsEnterprise, EnterpriseInfo, IsFirstEnterprise, IsLastEnterprise, emailed,
                                IsLastTaskInJob, info.ReportKind)) {
      // Queued already by an earlier request: this one hears its end too,
      // and a job's request makes it a task of the job (a single request
      // never mails), in the job's order so that its last task runs last.
      // A task queued for another output keeps it for the request that
      // asked; this request (a job's goes on without it) is told so.
      const std::shared_ptr<CQueue> queue =
          m_Main->DownloaderRef() ? m_Main->DownloaderRef()->MasterQueue() : nullptr;
      if (queue && queue->ItemTaskExists(std::string(TaskId))) {
        if (const auto queued = queue->Item(runtime::Variant(std::string(TaskId)))) {
          if (queued->OutputType() != Output) {
            // Not failed: it runs all the same, and writes its own end.
            return refuse(std::string(kQueuedForAnotherOutput), Refused::RunsAnyway);
          }
          if (IsDownloadJob) {
            queued->IsJobEmailed(queued->IsJobEmailed() || emailed);
            queued->IsLastTaskInJob(IsLastTaskInJob);
            queue->MoveToBack(TaskId);
          }
        }
        Runs().AlsoAsked(TaskId);
        return true;
      }
      const bool noMap = Output == Map && !NoMapReason(info.ReportType, info.ReportKind).empty();
      return refuse(m_Main->Refusal(), m_Main->RefusalIsTheTasks() ? Refused::TheTasks
                                       : noMap                      ? Refused::TheRequests
                                                                    : Refused::TheEngines);
    }
    Note(36, "*Download Task start", kRoutine);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    refuse("error " + std::to_string(error.Number()) + ": " + error.Description(), Refused::TheEngines);
    ReportError(error, "CDownloader", std::string(kRoutine), "");
    return false;
  }
}

std::shared_ptr<TaskIdCollection> CDownloader::GetJobTaskIds(std::string_view JobId,
                                                             const std::shared_ptr<CConnection>& Connection) {
  try {
    if (!SetConnection(Connection)) return nullptr;
    const std::string job = WholeNumberId(JobId);
    const auto rows = OpenRecordset("select task_id, status_word, status_message from Report_Status_V where Job_ID=" +
                                    job + " and Spool_Filename IS NOT NULL and status_word='Done' order by task_id");
    if (rows->RowCount() < 1) {
      StatusMsg(job, "NULL", "NULL", "Job Group contains no tasks", Connection, false);
      return nullptr;
    }
    if (!StatusMsg(job, "NULL", Text(rows->Fields()->Item("status_word")->Value()), "Job Group download started",
                   Connection, false)) {
      return nullptr;
    }
    auto ids = std::make_shared<TaskIdCollection>();
    const auto& taskField = rows->Fields()->Item("task_id");
    for (; !rows->EOF_(); rows->MoveNext()) {
      const std::string taskId = runtime::CStr(taskField->Value());
      ids->Add(taskId, "K" + taskId);
    }
    return ids;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "GetJobTaskIds", "");
    return nullptr;
  }
}

std::shared_ptr<TaskIdCollection> CDownloader::EnterpriseGroup(std::string_view TaskId, EGroupType Grouping,
                                                               bool SingleTask,
                                                               const std::shared_ptr<CConnection>& Connection) {
  try {
    if (SingleTask) return OneId(TaskId);
    if (!SetConnection(Connection)) return nullptr;
    const std::string id = WholeNumberId(TaskId);
    std::string key;
    if (Grouping == DwnLd_Default) {
      std::shared_ptr<CEaGroupItem> scratch;
      GetEnterpriseInfo(TaskId, "", scratch, DwnLd_Default, Connection);
      if (scratch) key = scratch->GroupBy;
    } else if (Grouping == DwnLd_EaServerGroup) {
      key = "S";
    } else if (Grouping == DwnLd_EaReportGroup) {
      key = "R";
    }
    std::string sameAs;
    if (key == "R") {
      sameAs = "REPORTID = (SELECT REPORTID FROM RG_TASKLIST WHERE ID= " + id + ")";
    } else if (key == "S") {
      sameAs = "REMOTESERVERID = (SELECT REMOTESERVERID FROM RG_TASKLIST WHERE ID = " + id + ")";
    } else {
      return nullptr;
    }
    askwire::CXML_Query query;
    query.Query("SELECT JOBID, tl.ID FROM RG_TASKLIST tl, REPORT_STATUS_V sv WHERE JOBID = (SELECT jobid FROM "
                "rg_tasklist WHERE id = " + id + ") AND " + sameAs +
                    " AND sv.TASK_ID = tl.ID AND sv.STATUS_WORD = 'Done' ORDER BY tl.ID ASC",
                "", 0, "", "", 60);
    if (!query.IsOpen()) RaiseLocalError(kNoRecordset, "Fetchwork:CDownloader:EnterpriseGroup", TaskId);
    if (query.RowCount() >= 1) {
      query.MoveFirst();
      IdInfo job;
      if (!GetInfoByID(Text(query.Fields()->Item("JOBID")->Value()), IdIsJob, Connection, job)) return nullptr;
      if (runtime::LCase(job.StatusWord) == "failed") {
        RaiseInformationalMsg("Task " + std::string(TaskId) +
                              ": Enterprise Grouping: Some tasks failed. Downloading successful tasks.");
      }
    }
    auto ids = std::make_shared<TaskIdCollection>();
    if (query.RowCount() >= 1) {
      const auto& idField = query.Fields()->Item("ID");
      for (; !query.EOF_(); query.MoveNext()) {
        const std::string member = runtime::CStr(idField->Value());
        ids->Add(member, "K" + member);
      }
    }
    query.CloseRecset();
    return ids;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "EnterpriseGroup", "");
    return nullptr;
  }
}

bool CDownloader::GetEnterpriseInfo(std::string_view TaskId, std::string_view GroupGUID,
                                    std::shared_ptr<CEaGroupItem>& Record, int32_t Mode,
                                    const std::shared_ptr<CConnection>& Connection) {
  Record = std::make_shared<CEaGroupItem>();
  try {
    if (!SetConnection(Connection)) return false;
    const std::string id = WholeNumberId(TaskId);
    askwire::CXML_Query query;
    query.Query("SELECT jl.DLGROUPBY, jl.REPORTGROUPNAME, rs.NAME AS REMOTESERVERNAME, tl.REMOTESERVERID, tl.REPORTID"
                " FROM RG_JOBLIST jl, EA_REMOTE_SERVER rs, RG_TASKLIST tl WHERE tl.JOBID = jl.ID AND tl.ID = '" +
                    id + "' AND rs.ID = tl.REMOTESERVERID",
                "", 0, "", "", 60);
    if (!query.IsOpen()) RaiseLocalError(kNoRecordset, "Fetchwork:CDownloader:GetEnterpriseInfo", TaskId);
    if (query.RowCount() < 1) RaiseLocalError(kNoRows, "Fetchwork:CDownloader:GetEnterpriseInfo", TaskId);
    const askwire::Fields& fields = *query.Fields();
    CEaGroupItem& record = *Record;
    switch (Mode) {
      case DwnLd_Default: record.GroupBy = runtime::UCase(Text(fields.Item("DLGROUPBY")->Value())); break;
      case DwnLd_EaServerGroup: record.GroupBy = "S"; break;
      case DwnLd_EaReportGroup: record.GroupBy = "R"; break;
      default: break;
    }
    if (Mode != DwnLd_Individual) {
      record.GroupName = Text(fields.Item("REPORTGROUPNAME")->Value());
      record.RemoteServerName = Text(fields.Item("REMOTESERVERNAME")->Value());
      record.GUID = GroupGUID;
    }
    record.RemoteServerID = Text(fields.Item("REMOTESERVERID")->Value());
    record.ReportID = Text(fields.Item("REPORTID")->Value());
    query.CloseRecset();
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "GetEnterpriseInfo", "");
    return false;
  }
}

runtime::Variant CDownloader::JTKill(std::string_view sID, std::string_view sType,
                                     const std::shared_ptr<CConnection>& Connection, std::string_view sAdminTask,
                                     std::string_view sWhen, std::string_view sSuspend) {
  webfetchwork::JTKill(sID, sType, Connection, sAdminTask, sWhen, sSuspend);
  return {};
}

runtime::Variant CDownloader::PurgeJob(int32_t JobId, double Offset, std::string_view StatusWord,
                                       const std::shared_ptr<CConnection>& Connection) {
  webfetchwork::PurgeJob(JobId, Offset, StatusWord, Connection);
  return {};
}

runtime::Variant CDownloader::StopTasks(const std::shared_ptr<CConnection>& oConn,
                                        const runtime::VariantArray& TaskId) {
  webfetchwork::StopTasks(oConn, TaskId);
  return {};
}

void CDownloader::DeleteTasks(const runtime::VariantArray& lArray, const std::shared_ptr<CConnection>& oConn) {
  webfetchwork::DeleteTasks(lArray, oConn);
}

bool CDownloader::ReRunTaskOrJob(const std::shared_ptr<CConnection>& oConn, const runtime::VariantArray& strTask_Job) {
  return webfetchwork::ReRunTaskOrJob(oConn, strTask_Job);
}

std::vector<std::string> CDownloader::ClientQuery(const std::shared_ptr<CConnection>& oConn, std::string_view sQuery,
                                                  bool FieldsApart) {
  std::vector<std::string> rows;
  if (!SetConnection(oConn)) return rows;
  const auto query = OpenRecordset(sQuery);
  if (!query->IsOpen() || query->RowCount() < 1) return rows;
  // The rows are in the recordset now: the answer's document goes before
  // their texts are made, so they take its memory, not fresh pages.
  query->SetDocument(nullptr);
  rows.reserve(static_cast<size_t>(query->RowCount()));
  const askwire::Fields& fields = *query->Fields();
  const int32_t count = fields.Count();
  std::string line;
  std::string value;
  for (; !query->EOF_(); query->MoveNext()) {
    line.clear();
    for (int32_t field = 0; field < count; ++field) {
      if (field > 0) line += '|';
      if (!FieldsApart) {
        fields.Item(field)->AppendValueText(line);
        continue;
      }
      value.clear();
      fields.Item(field)->AppendValueText(value);
      for (const char c : value) {
        if (c == '|' || c == '\\') line += '\\';
        line += c;
      }
    }
    // Copied to its length: a row grown in place holds up to twice its bytes.
    rows.push_back(line);
  }
  query->CloseRecset();
  return rows;
}

}  // namespace webfetchwork
