#include "webfetchwork/task_status.hpp"

#include <array>
#include <map>
#include <utility>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"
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

void RequestOfJobEnded(std::string_view sJobID) {
  auto& holds = JobHolds();
  const auto found = holds.find(WholeNumberId(sJobID));
  if (found == holds.end()) return;
  found->second.ahead.clear();
  if (found->second.leftOut.empty()) holds.erase(found);
}

namespace {

// The server's error answer: it took the request and refused it, so writing
// it again cannot help.
constexpr int32_t kServerRefused = kObjectErrorBase + 28004;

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

// StatusMsg, telling a write the server refused from one that did not reach it.
StatusSent WriteStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                       std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection) {
  bool written = false;
  bool refused = false;
  try {
    if (SetConnection(oConnection)) {
      JournalStatusSending(sJobID, sTaskID, sMessage, oConnection);
      if (sTaskID != "NULL") Runs().StatusSending(sTaskID, sMessage);
      SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
      written = true;
      if (sTaskID != "NULL") Runs().StatusWritten(sTaskID, sStatusWord, sMessage);
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    refused = error.Number() == kServerRefused;
    ReportError(error, "Global", "StatusMsg", "");
  }
  // A failure that did not reach the server waits for a retry.
  JournalStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection, written || refused);
  return written ? StatusSent::Written : refused ? StatusSent::Refused : StatusSent::NotReached;
}

}  // namespace

bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
               std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection, bool fSuppress) {
  return fSuppress || WriteStatus(sJobID, sTaskID, sStatusWord, sMessage, oConnection) == StatusSent::Written;
}

StatusSent SendStatusQuietly(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                             std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    if (!SetConnection(oConnection)) return StatusSent::NotReached;
    SendStatus(sJobID, sTaskID, sStatusWord, sMessage);
    return StatusSent::Written;
  } catch (const runtime::ComError& error) {
    return error.Number() == kServerRefused ? StatusSent::Refused : StatusSent::NotReached;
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
  } else if (task == StatusSent::NotReached) {
    // The task's line waits for the server to come back; the job's follows
    // it, and stands only while the task still shows a failure. A task line
    // the server refused takes its job's with it.
    JournalStatus(sJobID, "NULL", "NULL", jobLine, oConnection, false, sTaskID);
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

bool SetJobDone(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection) {
  bool result = false;
  try {
    if (!SetConnection(oConnection)) return false;
    RequireWholeNumberId(sJobID);
    const std::string job(sJobID);
    // A queued task's row may still show an earlier run's end.
    if (Runs().JobQueued(job)) return false;
    std::string leftOut;
    if (const auto held = JobHolds().find(WholeNumberId(job)); held != JobHolds().end()) {
      if (!held->second.ahead.empty()) return false;
      for (const std::string& task : held->second.leftOut) {
        if (IsWholeNumberId(task)) leftOut += (leftOut.empty() ? " and task_id not in (" : ",") + task;
      }
      if (!leftOut.empty()) leftOut += ")";
    }
    // One row however large the job: a task failed when its word is
    // "failed" or its message holds "failed"; else done when the message
    // holds "done" or "delete"; else still in progress. The word of the
    // task with the highest id becomes the job's.
    const std::string ofJob = "Job_ID=" + job + leftOut;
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
    if (!runtime::IsNull(open(busySql)->Fields()->Item("busy_task")->Value())) return false;
    const std::shared_ptr<askwire::CXML_Query> rows = open(sql);
    const auto& fields = rows->Fields();
    const int32_t count = runtime::CLng(fields->Item("row_count")->Value());
    if (count <= 0) return false;
    const int32_t failedCount = runtime::CLng(fields->Item("failed_count")->Value());
    const int32_t doneCount = runtime::CLng(fields->Item("done_count")->Value());
    if (failedCount + doneCount < count) return false;
    const std::string lastWord = Text(fields->Item("last_word")->Value());
    if (failedCount != 0) {
      if (!StatusMsg(sJobID, "NULL", lastWord, "Job Group download failed", oConnection, false)) return false;
    } else if (doneCount != 0) {
      if (!StatusMsg(sJobID, "NULL", lastWord, "Job Group download done", oConnection, false)) return false;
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
