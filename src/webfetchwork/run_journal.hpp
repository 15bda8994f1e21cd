// What the data server still has to be told of a run's failure, kept until it
// has been. Every run the engine starts is entered in a private file of the
// prefix and taken out when it ends; a run the engine's death left open is
// written back "Download failed" at the next login to its server. A failure
// status that could not be written (the server was down) waits in the same
// file and is written again on a later queue tick or login, in order. And a
// run that ends failed without having said so on the server (or whose mail
// failed) gets its failure status before its client is told.
//
// What is written back is written only while the server still shows what the
// engine last saw there (read or written by it, the run's macro's saved
// status counting as its own: the message, and a task's status word), and
// never over "Done", which any later run that went well leaves: a task run
// again since, by this engine or another desktop, keeps the statuses of its
// later run. Each entry keeps those statuses; a new run of a task drops the
// task's entries, and an entry older than a week goes unwritten. The journal
// never fails a login or a run: what cannot be read is moved aside (never
// opened to be read when it is no plain file) and told in the log, as is
// what stands at its staging file's name; a journal that cannot be saved is
// told in the log and to the engine's clients.
//
//   GetInfoByID(...) → JournalStatusSeen(...)      // every status read
//   JournalRunStarted(task);                       // CMain::RunTask, before Run
//   StatusMsg(...) → JournalStatusSending(...)     // before every status write
//                  → ReadBackStatus(...)           // its answer never came
//                  → JournalStatus(...)            // after it
//   SetJobDone(...) → JournalJobEnd(...)           // the job's end must wait
//   Saving event of a macro → JournalMacroSaved(path)  // the macro's status next
//   Runs().Ended(...) → JournalRunEnded(run)       // failure status, then the entry goes
//   RetryFailureStatuses();                        // a queue tick
//   RecoverOpenRuns(connection);                   // a login
//
// What the journal records is in run_journal.cpp, how it is stored in
// run_journal_store.cpp, how it writes back in run_journal_writeback.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/prefix.hpp"
#include "webfetchwork/kept_statuses.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

class ITaskType;
struct JobHold;
struct TaskRun;
enum class StatusSent;

// Why the journal could not be saved the last time the engine tried (the
// path in the way and why, as the system says it), for its clients to say;
// none once a save has gone well, or before any.
struct JournalUnsaved {
  std::string path;
  std::string why;
};
std::optional<JournalUnsaved> JournalSaveFailure();

// The status message the engine read for a task (`taskId` "NULL": for the
// job) on the connection's server.
void JournalStatusSeen(const std::shared_ptr<storekit::CConnection>& connection, std::string_view jobId,
                       std::string_view taskId, std::string_view message) noexcept;
// The same for a row read back after a lost answer, which shows `message`
// (a status this engine's run left there): its run's record shows it too.
void JournalRowReadBack(const std::shared_ptr<storekit::CConnection>& connection, std::string_view jobId,
                        std::string_view taskId, std::string_view message) noexcept;

// The run of `task` begins: it is on record until JournalRunEnded. What the
// journal kept of the task's earlier runs goes.
void JournalRunStarted(const ITaskType& task) noexcept;

// StatusMsg is about to write `message`: until it hears back, the server may
// show it or what it showed before.
void JournalStatusSending(std::string_view jobId, std::string_view taskId, std::string_view message,
                          const std::shared_ptr<storekit::CConnection>& connection) noexcept;

// The running task's report macro has saved `path` whole: it writes
// "Excel report saved: " and the file's name on the task's row next, which
// counts as a status the run may have left, as the engine's own writes do.
void JournalMacroSaved(std::string_view path) noexcept;

// StatusMsg's attempt to write `message`: a failure status, a run's "Done"
// or a job's "Job Group download done" it could not write (or whose answer
// never came) waits for a retry, and true is answered; one written or kept
// tells the open run of `task` what the server shows. A job's failure kept
// with `ofTask` stands only while that task shows `ofTaskShows` (its run's
// failure), as one kept during the task's run. True only once it is saved.
bool JournalStatus(std::string_view jobId, std::string_view taskId, std::string_view word, std::string_view message,
                   const std::shared_ptr<storekit::CConnection>& connection, bool written,
                   std::string_view ofTask = {}, std::string_view ofTaskShows = {}) noexcept;

// A write of `message` whose answer never came: the row read back tells
// whether the server took it. Written when it shows it, NotReached when it
// shows another (in `shows`), Unconfirmed when the server cannot be asked.
StatusSent ReadBackStatus(std::string_view jobId, std::string_view taskId, std::string_view message,
                          const std::shared_ptr<storekit::CConnection>& connection, std::string& shows) noexcept;

// The job's end could not be worked out (the running task's "Done" waits for
// the server, or the server went away): kept, with the request's record, to
// be worked out and written once the server is back, while the job's row
// still shows what this engine last saw there (and the task `afterDoneOf`,
// whose "Done" it waits behind, shows "Done"). False when it cannot be saved.
bool JournalJobEnd(std::string_view jobId, const JobHold& hold, const std::shared_ptr<storekit::CConnection>& connection,
                   std::string_view afterDoneOf = {}) noexcept;

// The run ends: a failed mail writes "Mail failed: " + why; a run that
// failed (an error, a False result, a CriticalError) while the server shows
// neither a failure nor "Done" writes "Download failed (" + why + ")" and
// its job line. Written quietly; what the server cannot take is kept.
// Statuses written are added to `run`. The run's entry goes.
void JournalRunEnded(TaskRun& run) noexcept;

// Writes the failure statuses this engine still keeps, in order, while the
// server takes them. Nothing is reported: a server still down keeps them,
// and is asked again no sooner than 30 s later.
void RetryFailureStatuses() noexcept;

// kKeptStatusWait, or less as NERIMO_KEPT_STATUS_WAIT gives it in seconds (a
// test's switch: it can only shorten the stay).
std::chrono::seconds KeptStatusWait();
// Whether this engine keeps statuses it has still to write on a server it
// logged in to.
bool JournalKeepsStatuses() noexcept;

// A login to the server and user of `connection`: what earlier engines of
// this server and user left (open runs, kept statuses) is written back, and
// this engine's kept statuses for it.
void RecoverOpenRuns(const std::shared_ptr<storekit::CConnection>& connection) noexcept;

}  // namespace webfetchwork
