// Task status and job completion of GlobalMod: the status written on a task
// or job through status.update_status, the status word's numeric code, the
// test that marks a finished job, and the row that records a download.
//
//   StatusMsg(jobId, taskId, task->StatusWord(), "Download queued", connection, false);
//   if (IsLastTaskInJob()) SetJobDone(jobId, connection);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace storekit {
class CConnection;
}

namespace webfetchwork {

// True when written, or at once when `fSuppress`; "NULL" as task id or
// message, and a word without code, go as database NULLs. A failure status
// not written is kept and written later (run_journal.hpp).
bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
               std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection, bool fSuppress);
// StatusMsg without the reports, for the engine's own statuses: nothing is
// raised or reported (a refused login is, by SetConnection), nothing kept.
// Refused: the server answered with an error, so sending again cannot help.
enum class StatusSent { Written, Refused, NotReached };
StatusSent SendStatusQuietly(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                       std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection);
// A download's failure as every task type writes it: "Download failed " +
// `reason` on the task (its status word written again unchanged), then
// "Job Group download failed " + `reason` on its job, which waits behind the
// task's when that did not reach the server, and is not written when the
// server refused it. The job's line gives `jobReason` instead when there is
// one. Always false.
bool DownloadFailedStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                          std::string_view reason, const std::shared_ptr<storekit::CConnection>& oConnection,
                          std::string_view jobReason = {});
// The server's code of a status word (any letter case), else "<NULL>".
std::string ConvertStatusCode(std::string_view sStatusWord);
// What the engine holds of a job that its rows cannot show yet (the engine
// is one thread). Tasks a job's request has still to hand on, as those in
// the queue, are unfinished, whatever their rows show of an earlier run;
// tasks it left out (not queued for a reason of the request's or the
// engine's, nothing written) are not the job's to wait for, since their
// rows will not change.
struct JobHold {
  std::set<std::string, std::less<>> ahead;
  std::set<std::string, std::less<>> leftOut;
};
JobHold& HeldJob(std::string_view sJobID);
// A job's request is through: nothing of it is ahead any more.
void RequestOfJobEnded(std::string_view sJobID);
// When every task of the job has failed or reads done or delete, writes the
// job's status and answers true (the job's hold then goes).
bool SetJobDone(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection);
// Writes the task's rg_download row unless it has one; true when written.
bool SetAutoDownloadFlag(std::string_view sTaskID, int32_t nStatusCode,
                         const std::shared_ptr<storekit::CConnection>& oConnection);

}  // namespace webfetchwork
