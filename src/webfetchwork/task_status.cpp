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

std::map<std::string, JobHold, std::less<>>& JobHolds() {
  thread_local std::map<std::string, JobHold, std::less<>> holds;
  return holds;
}

}  // namespace

JobHold& HeldJob(std::string_view sJobID) {
  auto& holds = JobHolds();
  const std::string job = WholeNumberId(sJobID);
  const auto found = holds.find(job);
  return found != holds.end() ? found->second : holds[job];
}

bool JobHold::Delivers(std::string_view task) const {
  return std::none_of(notDelivered.begin(), notDelivered.end(), [&](const auto& n) { return n.first == task; });
}

void BeginJobRequest(std::string_view sJobID) { JobHolds().erase(WholeNumberId(sJobID)); }

void RequestOfJobEnded(std::string_view sJobID) {
  auto& holds = JobHolds();
  const auto found = holds.find(WholeNumberId(sJobID));
  if (found == holds.end()) return;
  found->second.ahead.clear();
  if (found->second.leftOut.empty() && found->second.notDelivered.empty()) holds.erase(found);
}

std::string RefusedTasksText(const std::vector<std::string>& refusals, std::string_view prefix) {
  constexpr size_t kStatusMessageBytes = 255;
  const size_t room = kStatusMessageBytes - std::min(prefix.size() + 2, kStatusMessageBytes);
  // One line whatever a reason holds (a report type from the server).
  std::vector<std::string> lines;
  for (const std::string& refusal : refusals) {
    std::string line;
    for (const char c : refusal) {
      const bool blank = c == '\r' || c == '\n' || c == '\t';
      if (!blank || (!line.empty() && line.back() != ' ')) line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
  }
  std::string all;
  for (const std::string& line : lines) all += (all.empty() ? "" : "; ") + line;
  if (all.size() <= room) return "(" + all + ")";
  // Too long whole: the tasks first, then their reasons as far as they go.
  std::string ids;
  std::string reasons;
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    ids += (ids.empty() ? "Tasks " : ", ") + line.substr(5, colon == std::string::npos ? colon : colon - 5);
    const std::string reason = colon == std::string::npos ? std::string() : line.substr(colon + 2);
    if (!reason.empty() && reasons.find(reason) == std::string::npos) {
      reasons += (reasons.empty() ? "" : "; ") + reason;
    }
  }
  ids = StatusReason(ids, room);
  if (ids.size() + 2 >= room || reasons.empty()) return "(" + ids + ")";
  return "(" + ids + ": " + StatusReason(reasons, room - ids.size() - 2) + ")";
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
                       std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection) {
  const bool ofTask = sTaskID != "NULL";
  // A run's "Done" comes after its report was delivered: whatever becomes of
  // it, the run has done its work, and the server is told when it can be.
  const bool runsEnd = ofTask && sMessage == "Done";
  StatusSent sent = StatusSent::NotReached;
  std::optional<runtime::ComError> failure;
  try {
    if (SetConnection(oConnection)) {
      JournalStatusSending(sJobID, sTaskID, sMessage, oConnection);
      if (ofTask) Runs().StatusSending(sTaskID, sMessage);
      SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
      sent = StatusSent::Written;
    }
  } catch (...) {
    failure = ErrorInHand();
    const int32_t number = failure->Number();
    sent = number == kServerRefused                          ? StatusSent::Refused
           : AnswerNeverCame(number, failure->Description()) ? StatusSent::Unconfirmed
                                                             : StatusSent::NotReached;
  }
  const bool answerLost = sent == StatusSent::Unconfirmed;
  // An answer that never came says nothing of the write: the row tells.
  std::string shows;
  if (answerLost) sent = ReadBackStatus(sJobID, sTaskID, sMessage, oConnection, shows);
  if (sent == StatusSent::Written && ofTask) Runs().StatusWritten(sTaskID, sStatusWord, sMessage);
  // A run's "Done" the row shows another status over: not this run's to
  // say again, nor to fail for.
  const bool otherSince = answerLost && sent == StatusSent::NotReached && runsEnd;
  if (answerLost && sent != StatusSent::NotReached) {
    Note("*Note: the answer to the status \"" + std::string(sMessage) + "\" of " + Row(sJobID, sTaskID) +
         " never came (" + failure->Description() + "); " +
         (sent == StatusSent::Written ? "the server shows it" : "the server cannot be asked now"));
  } else if (otherSince) {
    Note("*Note: the answer to the status \"Done\" of " + Row(sJobID, sTaskID) + " never came (" +
         failure->Description() + "); the server shows \"" + shows + "\" since");
  } else if (failure && (sent != StatusSent::NotReached || !runsEnd)) {
    ReportError(*failure, "Global", "StatusMsg", "");
  } else if (failure) {
    Note("*Note: the status \"Done\" of " + Row(sJobID, sTaskID) + " did not reach the server (" +
         failure->Description() + ")");
  }
  // What the run may need said again waits for the server to come back.
  const bool kept = !otherSince && JournalStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection,
                                                 sent == StatusSent::Written || sent == StatusSent::Refused);
  // The run hears of a status nobody could confirm, and of its "Done"
  // whatever became of it; one the server does not show failed as any other.
  if (sent == StatusSent::Unconfirmed || (runsEnd && (answerLost || sent == StatusSent::NotReached))) {
    const std::string_view became = sent == StatusSent::Written ? kUnansweredShown
                                    : otherSince                ? kUnansweredOther
                                    : kept                      ? kUnansweredKept
                                                                : kUnansweredUnknown;
    Runs().StatusUnanswered(sTaskID, sJobID, sMessage, became, answerLost, shows);
  }
  return sent;
}

bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
               std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection, bool fSuppress) {
  if (fSuppress) return true;
  const StatusSent sent = WriteStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection);
  // The server may have it: the steps go on. A run's "Done" stands whatever
  // became of it (WriteStatus).
  return sent == StatusSent::Written || sent == StatusSent::Unconfirmed ||
         (sTaskID != "NULL" && sMessage == "Done" && sent == StatusSent::NotReached);
}

StatusSent SendStatusQuietly(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                             std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    if (!SetConnection(oConnection)) return StatusSent::NotReached;
    SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
    return StatusSent::Written;
  } catch (const runtime::ComError& error) {
    return error.Number() == kServerRefused                       ? StatusSent::Refused
           : AnswerNeverCame(error.Number(), error.Description()) ? StatusSent::Unconfirmed
                                                                  : StatusSent::NotReached;
  } catch (...) {
    return StatusSent::NotReached;
  }
}

bool DownloadFailedStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                          std::string_view reason, const std::shared_ptr<storekit::CConnection>& oConnection,
                          std::string_view jobReason) {
  const std::string jobLine = "Job Group download failed " + std::string(jobReason.empty() ? reason : jobReason);
  const StatusSent task =
      WriteStatus(sJobID, sTaskID, sStatusWord, "Download failed " + std::string(reason), oConnection);
  if (task == StatusSent::Written) {
    StatusMsg(sJobID, "NULL", "NULL", jobLine, oConnection, false);
  } else if (task != StatusSent::Refused) {
    // The task's line waits for the server to come back; the job's follows
    // it, and stands only while the task still shows a failure. A task line
    // the server refused takes its job's with it.
    JournalStatus(sJobID, "NULL", "NULL", jobLine, oConnection, false, sTaskID, "Download failed " + std::string(reason));
  }
  return false;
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
  std::vector<std::string> notDelivered;
  for (const auto& [task, why] : hold.notDelivered) {
    exclude(task);
    notDelivered.push_back("Task " + task + ": " + why);
  }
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
        if (error.Number() != kObjectNotConnected || attempt == kStatementAttempts) throw;
      }
    }
  };
  if (!runtime::IsNull(open(busySql)->Fields()->Item("busy_task")->Value())) return StatusSent::Refused;
  const std::shared_ptr<askwire::CXML_Query> rows = open(sql);
  const auto& fields = rows->Fields();
  // A task not delivered failed the job, whatever its row shows of an
  // earlier run.
  const auto undelivered = static_cast<int32_t>(notDelivered.size());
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
  constexpr std::string_view kJobFailed = "Job Group download failed";
  const std::string line = failedCount == 0 ? "Job Group download done"
                           : notDelivered.empty()
                               ? std::string(kJobFailed)
                               : std::string(kJobFailed) + " " +
                                     RefusedTasksText(notDelivered, std::string(kJobFailed) + " ");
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
    JobHold none;
    const auto held = JobHolds().find(WholeNumberId(job));
    const JobHold& hold = held != JobHolds().end() ? held->second : none;
    if (!hold.ahead.empty()) return false;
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
      const StatusSent sent = EndJob(job, hold, oConnection, ended, WriteStatus);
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
    JobHolds().erase(WholeNumberId(job));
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
