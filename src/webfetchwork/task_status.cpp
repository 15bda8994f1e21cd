#include "webfetchwork/task_status.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/com_error.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/status_lookup.hpp"
#include "webfetchwork/status_text.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace {

const std::string kIndent(32, ' ');

// The COM error of an object cut off from its server; a statement failing
// with it is tried again, three times in all.
constexpr int32_t kObjectNotConnected = static_cast<int32_t>(0x800401FDu);
constexpr int kStatementAttempts = 3;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Text(const runtime::Variant& value) { return runtime::IsNull(value) ? std::string() : runtime::CStr(value); }

// The record of each job's request being served now.
std::map<std::string, std::shared_ptr<JobHold>, std::less<>>& JobHolds() {
  thread_local std::map<std::string, std::shared_ptr<JobHold>, std::less<>> holds;
  return holds;
}

const JobHold* RequestInProgress(std::string_view sJobID) {
  const auto found = JobHolds().find(WholeNumberId(sJobID));
  return found == JobHolds().end() ? nullptr : found->second.get();
}

}  // namespace

JobHold& HeldJob(std::string_view sJobID) {
  std::shared_ptr<JobHold>& hold = JobHolds()[WholeNumberId(sJobID)];
  if (!hold) hold = std::make_shared<JobHold>();
  return *hold;
}

std::shared_ptr<JobHold> BeginJobRequest(std::string_view sJobID) {
  return JobHolds()[WholeNumberId(sJobID)] = std::make_shared<JobHold>();
}

void RequestOfJobEnded(std::string_view sJobID, const JobHold* of) {
  const auto found = JobHolds().find(WholeNumberId(sJobID));
  if (found == JobHolds().end() || (of && found->second.get() != of)) return;
  found->second->ahead.clear();
  JobHolds().erase(found);
}

const JobHold* JobRecord(std::string_view sJobID) {
  const TaskRun* running = Runs().Running();
  if (running && running->job == WholeNumberId(sJobID)) return running->jobRequest.get();
  return RequestInProgress(sJobID);
}

std::string JobFailedLine(std::string_view reason, const JobHold* request) {
  const std::string line(kJobFailed);
  std::vector<std::string> names;
  if (request) {
    for (const auto& [task, why] : request->notDelivered) names.push_back("Task " + task + ": " + why);
  }
  if (names.empty()) return reason.empty() ? line : line + " " + std::string(reason);
  const std::string tasks = RefusedTasksText(names, line + " ");
  if (reason.empty()) return line + " " + tasks;
  // The run's own failure first, as much of it as the tasks leave room for.
  std::string_view own = reason;
  if (own.starts_with('(') && own.ends_with(')')) own = own.substr(1, own.size() - 2);
  constexpr size_t kStatusMessageBytes = 255;
  constexpr size_t kLeastOfOwn = 16;
  const size_t used = line.size() + 2 + 2 + tasks.size() - 1;
  if (used + kLeastOfOwn > kStatusMessageBytes) return line + " " + tasks;
  return line + " (" + StatusReason(own, kStatusMessageBytes - used) + "; " + tasks.substr(1);
}

namespace {

// The server's error answer: it took the request and refused it, so writing
// it again cannot help.
constexpr int32_t kServerRefused = kObjectErrorBase + 28004;
using markupworks::AnswerNeverCame;

void SendStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                std::string_view sMessage) {
  askwire::CXML_Procedure procedure;
  const std::string code = ConvertStatusCode(sStatusWord);
  procedure.Name("status.update_status");
  procedure.AddArgument(sJobID, "int", "job_id", false);
  procedure.AddArgument(sTaskID, "int", "task_id", sTaskID == "NULL");
  procedure.AddArgument(code, "int", "status_code", code == "<NULL>");
  procedure.AddArgument(sMessage, "string", "message", sMessage == "NULL");
  procedure.Execute();
}

void Note(std::string_view text) {
  WriteLog(kIndent + std::string(text), "Fetchwork", "Global", "StatusMsg", msghSeverityInformation);
}

std::string Row(std::string_view sJobID, std::string_view sTaskID) {
  return sTaskID == "NULL" ? "Job " + std::string(sJobID) : "Task " + std::string(sTaskID);
}

}  // namespace

StatusSent WriteStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                       std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection,
                       bool quiet) {
  const bool ofTask = sTaskID != "NULL";
  // A run's "Done" comes after its report was delivered: whatever becomes of
  // it, the run has done its work, and the server is told when it can be.
  const bool runsEnd = ofTask && sMessage == "Done";
  const bool ofRun = ofTask && !quiet;
  StatusSent sent = StatusSent::NotReached;
  std::optional<runtime::ComError> failure;
  try {
    if (SetConnection(oConnection)) {
      JournalStatusSending(sJobID, sTaskID, sMessage, oConnection);
      if (ofRun) Runs().StatusSending(sTaskID, sMessage);
      SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
      sent = StatusSent::Written;
    }
  } catch (...) {
    failure = ErrorInHand();
    sent = IsServerRefusal(*failure)                                ? StatusSent::Refused
           : AnswerNeverCame(failure->Number(), failure->Description()) ? StatusSent::Unconfirmed
                                                                      : StatusSent::NotReached;
  }
  const bool answerLost = sent == StatusSent::Unconfirmed;
  // An answer that never came says nothing of the write: the row tells.
  std::string shows;
  if (answerLost) sent = ReadBackStatus(sJobID, sTaskID, sMessage, oConnection, shows);
  if (sent == StatusSent::Written && ofRun) Runs().StatusWritten(sTaskID, sStatusWord, sMessage);
  const std::string status = "the status \"" + std::string(sMessage) + "\" of " + Row(sJobID, sTaskID);
  if (answerLost) {
    Note("*Note: the answer to " + status + " never came (" + failure->Description() + "); " +
         (sent == StatusSent::Written      ? "the server shows it"
          : sent == StatusSent::NotTaken   ? "the server still shows the status before it: it did not arrive"
          : sent == StatusSent::OtherSince ? "the server shows \"" + shows + "\" since"
                                           : "the server cannot be asked now"));
  } else if (failure && !quiet && !(runsEnd && sent == StatusSent::NotReached)) {
    ReportError(*failure, "Global", "StatusMsg", "");
  } else if (failure) {
    Note("*Note: " + status + " did not reach the server (" + failure->Description() + ")");
  }
  // What the run may need said again waits for the server to come back; a
  // row another status was written over since is not the run's to write.
  const bool kept = sent != StatusSent::OtherSince &&
                    JournalStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection,
                                  sent == StatusSent::Written || sent == StatusSent::Refused);
  // The run hears of a status whose answer never came that the server does
  // not show, and of its "Done" whatever became of it.
  if (!quiet && ((answerLost && (sent != StatusSent::Written || runsEnd)) ||
                 (runsEnd && sent == StatusSent::NotReached))) {
    const std::string_view became = sent == StatusSent::Written      ? kUnansweredShown
                                    : sent == StatusSent::OtherSince ? kUnansweredOther
                                    : kept                           ? kUnansweredKept
                                                                     : kUnansweredUnknown;
    Runs().StatusUnanswered(sTaskID, sJobID, sMessage, became,
                            sent != StatusSent::NotTaken && sent != StatusSent::NotReached, shows);
  }
  return sent;
}

bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
               std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection, bool fSuppress) {
  if (fSuppress) return true;
  const StatusSent sent = WriteStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection);
  // An answer that never came fails no step. A run's "Done" stands whatever
  // became of it (WriteStatus).
  return sent == StatusSent::Written || sent == StatusSent::Unconfirmed || sent == StatusSent::NotTaken ||
         sent == StatusSent::OtherSince || (sTaskID != "NULL" && sMessage == "Done" && sent == StatusSent::NotReached);
}

StatusSent SendStatusQuietly(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                             std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    if (!SetConnection(oConnection)) return StatusSent::NotReached;
    SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
    return StatusSent::Written;
  } catch (const runtime::ComError& error) {
    return IsServerRefusal(error)                                  ? StatusSent::Refused
           : AnswerNeverCame(error.Number(), error.Description()) ? StatusSent::Unconfirmed
                                                                  : StatusSent::NotReached;
  } catch (...) {
    return StatusSent::NotReached;
  }
}

bool DownloadFailedStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                          std::string_view reason, const std::shared_ptr<storekit::CConnection>& oConnection,
                          std::string_view jobReason) {
  const std::string jobLine = jobReason.empty() ? JobFailedLine(reason, JobRecord(sJobID))
                                                : std::string(kJobFailed) + " " + std::string(jobReason);
  const StatusSent task =
      WriteStatus(sJobID, sTaskID, sStatusWord, "Download failed " + std::string(reason), oConnection);
  if (task == StatusSent::Written) {
    StatusMsg(sJobID, "NULL", "NULL", jobLine, oConnection, false);
  } else if (task != StatusSent::Refused && task != StatusSent::OtherSince) {
    // The task's line waits for the server to come back; the job's follows
    // it, and stands only while the task still shows a failure. A task line
    // the server refused takes its job's with it.
    JournalStatus(sJobID, "NULL", "NULL", jobLine, oConnection, false, sTaskID, "Download failed " + std::string(reason));
  }
  return false;
}

bool IsServerRefusal(const runtime::ComError& error) {
  return error.Number() == kServerRefused ||
         (markupworks::TransportCode(error.Number()) == markupworks::XMLProcGeneralServerError &&
          !AnswerNeverCame(error.Number(), error.Description()));
}

bool ReadMayBeAskedAgain(const runtime::ComError& error) {
  const int32_t number = error.Number();
  return number == kObjectNotConnected ||
         (AnswerNeverCame(number, error.Description()) &&
          markupworks::TransportCode(number) != markupworks::XMLProcQueryTimeout);
}

std::string ConvertStatusCode(std::string_view sStatusWord) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kCodes = {{
      {"scheduled", "0"},
      {"pending", "1"},
      {"active", "2"},
      {"waiting", "3"},
      {"done", "4"},
      {"failed", "5"},
      {"deleted", "6"},
      {"running", "1002"},
  }};
  const std::string word = Lower(sStatusWord);
  for (const auto& [name, code] : kCodes) {
    if (word == name) return std::string(code);
  }
  return "<NULL>";
}

namespace {

using markupworks::IsTransportError;

// The job's end as its rows and the request's record `hold` tell it: written
// when every task has ended. `ended` false when one has not. Raises what the
// reads raise.
using StatusWriter = StatusSent (*)(std::string_view, std::string_view, std::string_view, std::string_view,
                                    const std::shared_ptr<storekit::CConnection>&);

StatusSent EndJob(const std::string& job, const JobHold& hold,
                  const std::shared_ptr<storekit::CConnection>& oConnection, bool& ended, StatusWriter write,
                  const std::optional<std::string>& jobShows = std::nullopt) {
  ended = false;
  std::string excluded;
  const auto exclude = [&](const std::string& task) {
    if (IsWholeNumberId(task)) excluded += (excluded.empty() ? " and task_id not in (" : ",") + task;
  };
  for (const std::string& task : hold.leftOut) exclude(task);
  for (const auto& [task, why] : hold.notDelivered) exclude(task);
  if (!excluded.empty()) excluded += ")";
  // One row however large the job: a task failed when its word is
  // "failed" or its message holds "failed"; else done when the message
  // holds "done" or "delete"; else still in progress. The word of the
  // task with the highest id becomes the job's.
  const std::string ofJob = "Job_ID=" + job + excluded;
  const std::string failed = "(lower(status_word) = 'failed' or instr(lower(status_message), 'failed') > 0)";
  const std::string done = "(instr(lower(status_message), 'done') > 0 or instr(lower(status_message), 'delete') > 0)";
  // A job still in progress is told by an unfinished task. A condition is
  // no value and a one-value subquery has no order on the real server:
  // CASE and MAX say it in a form both servers take.
  const std::string busy = "(case when " + failed + " then 0 when " + done + " then 0 else 1 end) = 1";
  const std::string busySql =
      "select max(task_id) as busy_task from Report_Status_V where " + ofJob + " and " + busy;
  const std::string sql =
      "select count(*) as row_count, "
      "sum(case when " + failed + " then 1 else 0 end) as failed_count, "
      "sum(case when " + failed + " then 0 when " + done + " then 1 else 0 end) as done_count, "
      "max(case when task_id = (select max(task_id) from Report_Status_V where " + ofJob +
      ") then lower(status_word) end) as last_word "
      "from Report_Status_V where " + ofJob;
  auto open = [](const std::string& text) {
    for (int attempt = 1;; ++attempt) {
      try {
        return OpenRecordset(text);
      } catch (const runtime::ComError& error) {
        if (!ReadMayBeAskedAgain(error) || attempt == kStatementAttempts) throw;
      }
    }
  };
  if (!runtime::IsNull(open(busySql)->Fields()->Item("busy_task")->Value())) return StatusSent::Refused;
  const std::shared_ptr<askwire::CXML_Query> rows = open(sql);
  const auto& fields = rows->Fields();
  // A task not delivered failed the job, whatever its row shows of an
  // earlier run.
  const auto undelivered = static_cast<int32_t>(hold.notDelivered.size());
  // A sum over no rows is NULL.
  const auto number = [&](const char* name) {
    const runtime::Variant value = fields->Item(name)->Value();
    return runtime::IsNull(value) ? 0 : runtime::CLng(value);
  };
  const int32_t count = number("row_count") + undelivered;
  if (count <= 0) return StatusSent::Refused;
  const int32_t failedCount = number("failed_count") + undelivered;
  const int32_t doneCount = number("done_count");
  if (failedCount + doneCount < count) return StatusSent::Refused;
  ended = true;
  const std::string lastWord = Text(fields->Item("last_word")->Value());
  const std::string line = failedCount == 0 ? "Job Group download done" : JobFailedLine("", &hold);
  // Said already (another run of the job's end): not said twice.
  if (jobShows && *jobShows == line) return StatusSent::Written;
  return write(job, "NULL", lastWord, line, oConnection);
}

}  // namespace

bool SetJobDone(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection) {
  bool result = false;
  try {
    if (!SetConnection(oConnection)) return false;
    RequireWholeNumberId(sJobID);
    const std::string job(sJobID);
    // A queued task's row may still show an earlier run's end.
    if (Runs().JobQueued(job)) return false;
    // A request still handing the job's tasks on: their rows may show an
    // earlier run's end.
    if (const JobHold* serving = RequestInProgress(job); serving && !serving->ahead.empty()) return false;
    // A copy: the queries below run the loop, where the request may change.
    const JobHold* record = JobRecord(job);
    const JobHold hold = record ? *record : JobHold{};
    // The running task's "Done" waits for the server: its row does not
    // show it yet, and the job's end waits behind it.
    const TaskRun* running = Runs().Running();
    const std::string afterDoneOf = running && running->job == job ? running->task : std::string();
    if (running && running->job == job && running->endKept) {
      Runs().StatusUnanswered("NULL", job, "",
                              JournalJobEnd(job, hold, oConnection, afterDoneOf) ? kUnansweredKept : kUnansweredUnknown,
                              false);
      return false;
    }
    try {
      bool ended = false;
      const StatusSent sent = EndJob(
          job, hold, oConnection, ended,
          [](std::string_view j, std::string_view t, std::string_view w, std::string_view m,
             const std::shared_ptr<storekit::CConnection>& c) { return WriteStatus(j, t, w, m, c); });
      if (!ended || (sent != StatusSent::Written && sent != StatusSent::Unconfirmed)) return false;
    } catch (const runtime::ComError& error) {
      // The server went away before the job's end could be worked out: it
      // is, once it is back.
      if (IsTransportError(error.Number())) {
        Runs().StatusUnanswered(
            "NULL", job, "", JournalJobEnd(job, hold, oConnection, afterDoneOf) ? kUnansweredKept : kUnansweredUnknown,
            false);
      }
      throw;
    }
    result = true;
    if (WebMode()) {
      if (const auto downloader = g_Downloader()) downloader->RaiseInformationalMsg("Download Complete");
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "SetJobDone", "");
  }
  return result;
}

StatusSent EndKeptJob(std::string_view sJobID, const JobHold& hold,
                      const std::shared_ptr<storekit::CConnection>& oConnection, bool& ended) {
  ended = false;
  try {
    if (!SetConnection(oConnection)) return StatusSent::NotReached;
    RequireWholeNumberId(sJobID);
    IdInfo row;
    if (!ReadInfoByID(sJobID, IdIsJob, oConnection, row)) return StatusSent::NotReached;
    // Quietly: the journal that keeps it is being written back.
    return EndJob(std::string(sJobID), hold, oConnection, ended, SendStatusQuietly, row.StatusMessage);
  } catch (...) {
    return StatusSent::NotReached;
  }
}

bool SetAutoDownloadFlag(std::string_view sTaskID, int32_t nStatusCode,
                         const std::shared_ptr<storekit::CConnection>& oConnection) {
  bool result = false;
  const std::string task(sTaskID);
  try {
    if (!SetConnection(oConnection)) {
      WriteLog(kIndent + "*No Connection" + task, "Fetchwork", "Global", "SetAutoDownloadFlag",
               msghSeverityInformation);
      return false;
    }
    RequireWholeNumberId(sTaskID);
    WriteLog(kIndent + "*Changing Status Code to 1 (Downloaded). Task " + task, "Fetchwork", "Global",
             "SetAutoDownloadFlag", msghSeverityInformation);
    const auto rows = OpenRecordset("select task_id from rg_download where task_id=" + task);
    if (rows->RowCount() == 0) {
      rows->Execute("INSERT INTO rg_download (task_id, status_code) VALUES (" + task + ", " +
                        std::to_string(nStatusCode) + ")",
                    "", 0, "", "", 0);
      WriteLog(kIndent + "*Success: Status Code change. Task " + task, "Fetchwork", "Global", "SetAutoDownloadFlag",
               msghSeverityInformation);
      result = true;
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "SetAutoDownloadFlag", "");
  }
  return result;
}

}  // namespace webfetchwork
