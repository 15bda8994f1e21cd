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
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

// How a status write went. Refused: the server answered with an error.
// NotReached: it never went out (no connection). When its answer never came
// (cut short, late, unreadable, or the server gone while it held it) the
// row is read back: Written when it shows the status; NotTaken when it shows
// the run's own last status before it, which nobody has written over, so the
// write never arrived and is still the run's to make; OtherSince when it
// shows a status the run did not leave; Unconfirmed when the server cannot
// be asked, so it may show the status or not.
enum class StatusSent { Written, Refused, NotReached, NotTaken, OtherSince, Unconfirmed };
// StatusMsg's write, telling how it went: every status the engine writes goes
// through here. A status the run may need said again (a failure, a run's
// "Done", a job's end) that the server did not take, or may not have, is
// kept and written later (run_journal.hpp); the running task's run hears of
// each. An answer that never came fails no run, nor does a run's "Done" that
// did not reach the server: its report was delivered. `quiet`: a run's end
// written after it ended (run_journal.hpp): nothing is reported, and the run
// hears of nothing.
StatusSent WriteStatus(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
                       std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection,
                       bool quiet = false);
// True when written, or when the run's steps go on all the same (an answer
// that never came; a run's "Done" that did not reach the server), or at
// once when `fSuppress`; "NULL" as task id or
// message, and a word without code, go as database NULLs.
bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sStatusWord,
               std::string_view sMessage, const std::shared_ptr<storekit::CConnection>& oConnection, bool fSuppress);
// StatusMsg without the reports, for the engine's own statuses: nothing is
// raised or reported (a refused login is, by SetConnection), nothing kept or
// read back (a lost answer is NotReached).
// Refused: the server answered with an error, so sending again cannot help.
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
// The server answered a request with an error of its own (it refused it):
// an ERROR answer, or a frame of type 0 with its reason.
bool IsServerRefusal(const runtime::ComError& error);
// A read that may be asked again at once: its object was cut off from the
// server, or its answer was lost on the way (not late: a late one has had
// its time).
bool ReadMayBeAskedAgain(const runtime::ComError& error);
// The server's code of a status word (any letter case), else "<NULL>".
std::string ConvertStatusCode(std::string_view sStatusWord);
// What the engine holds of a job that its rows cannot show yet (the engine
// is one thread): the record of one request of the job. Tasks the request
// has still to hand on, as those in the queue, are unfinished, whatever
// their rows show of an earlier run; tasks it left out for its own reason
// (not queued for the request's output or the engine's queue, nothing
// written) are not the job's to wait for, since their rows will not change;
// tasks it could not hand on for a failure (a lookup, the engine) were not
// delivered: the job failed, and its line names them ("Task N: why"), their
// rows unchanged. The record lives while the request is served and, after
// it, with the runs it handed on (TaskRun::jobRequest): a later request, a
// task asked alone among them, has its own or none.
struct JobHold {
  std::set<std::string, std::less<>> ahead;
  std::set<std::string, std::less<>> leftOut;
  std::vector<std::pair<std::string, std::string>> notDelivered;  // (task, why)
};
// The record of the job's request being served now; one is made when none is.
JobHold& HeldJob(std::string_view sJobID);
// A new request of the job: its record, shared with the runs it hands on.
std::shared_ptr<JobHold> BeginJobRequest(std::string_view sJobID);
// A job's request is through: nothing of it is ahead any more, and its
// record goes with the runs it handed on (`of`: only when it is still the
// job's request being served).
void RequestOfJobEnded(std::string_view sJobID, const JobHold* of = nullptr);
// The record a job's end or failure line follows now: the running task's
// request's when it runs for the job, else the request being served; none
// for a task asked alone.
const JobHold* JobRecord(std::string_view sJobID);
// Every failure line of a job begins so.
inline constexpr std::string_view kJobFailed = "Job Group download failed";
// The job's failure line: kJobFailed, then `reason` ("(why)"), which is cut
// so that the tasks `request` could not hand on are named too, within the
// server's 255-byte message.
std::string JobFailedLine(std::string_view reason, const JobHold* request);
// When every task of the job has failed or reads done or delete, writes the
// job's status and answers true. While the running task's "Done" waits for
// the server, the job's end waits behind it, kept.
bool SetJobDone(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection);
// SetJobDone for a job's end the journal kept (the request's record given,
// not the engine's), written quietly: how the job's line went; `ended` false
// when its tasks have not all ended (nothing written). NotReached when the
// rows could not be read.
StatusSent EndKeptJob(std::string_view sJobID, const JobHold& hold,
                      const std::shared_ptr<storekit::CConnection>& oConnection, bool& ended);
// Writes the task's rg_download row unless it has one; true when written.
bool SetAutoDownloadFlag(std::string_view sTaskID, int32_t nStatusCode,
                         const std::shared_ptr<storekit::CConnection>& oConnection);

}  // namespace webfetchwork
