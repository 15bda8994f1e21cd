#include "webfetchwork/run_journal.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/run_journal_store.hpp"
#include "webfetchwork/status_text.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;

namespace journal {

namespace {

// The messages a row may show while writes to it go unanswered; beyond this
// the oldest are forgotten, and the row then reads as changed by others.
constexpr size_t kMaxShown = 8;
// Rows whose status this engine remembers; beyond this it forgets them all,
// and what it keeps for them can no longer be checked.
constexpr size_t kMaxRowsSeen = 4096;

}  // namespace

const std::string& EngineId() {
  static std::atomic<int> made{0};
  // The time tells a later process with the same id from this one.
  thread_local const std::string id =
      std::to_string(::getpid()) + "-" + std::to_string(++made) + "-" +
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  return id;
}

Login LoginOf(const std::shared_ptr<storekit::CConnection>& connection) {
  if (!connection || !connection->Profile()) return {};
  const toolbase::CProfile& profile = *connection->Profile();
  return {profile.RemoteHost(), profile.RemotePort(), profile.uId()};
}

std::map<std::string, std::shared_ptr<storekit::CConnection>>& Connections() {
  thread_local std::map<std::string, std::shared_ptr<storekit::CConnection>> connections;
  return connections;
}

namespace {

// What this engine last read or wrote of each task's and job's status, by
// server, user and row.
std::map<std::string, std::vector<std::string>>& SeenRows() {
  thread_local std::map<std::string, std::vector<std::string>> rows;
  return rows;
}

}  // namespace

std::vector<std::string>& Seen(const Login& login, std::string_view job, std::string_view task) {
  auto& rows = SeenRows();
  const std::string key =
      login.Key() + "\t" + (IsJobLine(task) ? "job " + std::string(job) : "task " + std::string(task));
  if (rows.size() >= kMaxRowsSeen && !rows.contains(key)) rows.clear();
  return rows[key];
}

void Saw(std::vector<std::string>& shown, std::string_view message) {
  if (message != "NULL") shown.assign(1, std::string(message));
}

bool IsOwnRun(const Entry& entry, std::string_view task) {
  return entry.run && entry.engine == EngineId() && entry.task == task;
}

std::string LastBefore(const std::vector<std::string>& shown, std::string_view message) {
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (*it != message) return *it;
  }
  return {};
}

}  // namespace journal

using namespace journal;

namespace {

constexpr std::string_view kJobDone = "Job Group download done";

// A write of `message` is under way: the row shows it or what it showed (a
// row not known before stays unknown). The latest write is the last.
void MaySee(std::vector<std::string>& shown, std::string_view message) {
  if (shown.empty() || message == "NULL") return;
  std::erase(shown, message);
  shown.emplace_back(message);
  if (shown.size() > kMaxShown) shown.erase(shown.begin());
}

// This engine's open run whose task or job row `task` names.
bool IsOwnRunOf(const Entry& entry, const Login& login, std::string_view job, std::string_view task) {
  if (!entry.run || entry.engine != EngineId() || entry.OfLogin() != login) return false;
  return IsJobLine(task) ? entry.job == job : entry.task == task;
}

// `change` on what the row of `task` may show, in each of this engine's open
// runs it names; the journal is saved when one changed.
template <class Change>
void ChangeOwnRunRows(const Login& login, std::string_view job, std::string_view task, Change change) {
  if (!JournalExists()) return;
  Entries entries = Load();
  bool changed = false;
  for (Entry& entry : entries) {
    if (!IsOwnRunOf(entry, login, job, task)) continue;
    std::vector<std::string>& shown = IsJobLine(task) ? entry.jobShown : entry.shown;
    const std::vector<std::string> before = shown;
    change(shown);
    changed = changed || shown != before;
  }
  if (changed) Save(entries);
}

}  // namespace

void JournalStatusSeen(const std::shared_ptr<storekit::CConnection>& connection, std::string_view jobId,
                       std::string_view taskId, std::string_view message) noexcept {
  Safely("JournalStatusSeen", [&] { Saw(Seen(LoginOf(connection), jobId, taskId), message); });
}

void JournalRowReadBack(const std::shared_ptr<storekit::CConnection>& connection, std::string_view jobId,
                        std::string_view taskId, std::string_view message) noexcept {
  Safely("JournalRowReadBack", [&] {
    const Login login = LoginOf(connection);
    Saw(Seen(login, jobId, taskId), message);
    ChangeOwnRunRows(login, jobId, taskId, [&](std::vector<std::string>& shown) { Saw(shown, message); });
  });
}

void JournalRunStarted(const ITaskType& task) noexcept {
  Safely("JournalRunStarted", [&] {
    // A task with no server has nothing to tell one.
    if (!task.Connection()) return;
    const Login login = LoginOf(task.Connection());
    Connections()[login.Key()] = task.Connection();
    Entries entries = Load();
    // The new run's statuses replace whatever its earlier runs left to say.
    for (auto it = entries.begin(); it != entries.end();) {
      const bool ofTask = it->OfLogin() == login && (it->task == task.Key() || it->ofTask == task.Key());
      if (!ofTask && !IsOwnRun(*it, task.Key())) {
        ++it;
        continue;
      }
      if (!IsOwnRun(*it, task.Key())) {
        Note("*Note: not written back (Task " + task.Key() + " runs again): " + it->Described());
      }
      it = entries.erase(it);
    }
    Entry run = StatusEntry(login, task.JobId(), task.Key(), task.OrigStatusWord(), "");
    run.run = true;
    run.shown = Seen(login, task.JobId(), task.Key());
    if (run.shown.empty()) Saw(run.shown, task.OrigStatusMsg());
    run.jobShown = Seen(login, task.JobId(), "NULL");
    entries.push_back(std::move(run));
    Save(entries);
  });
}

void JournalStatusSending(std::string_view jobId, std::string_view taskId, std::string_view message,
                          const std::shared_ptr<storekit::CConnection>& connection) noexcept {
  Safely("JournalStatusSending", [&] {
    if (message == "NULL") return;
    const Login login = LoginOf(connection);
    MaySee(Seen(login, jobId, taskId), message);
    // An open run's row in the file too: a death during the write is found
    // with the row showing either.
    ChangeOwnRunRows(login, jobId, taskId, [&](std::vector<std::string>& shown) { MaySee(shown, message); });
  });
}

void JournalMacroSaved(std::string_view path) noexcept {
  Safely("JournalMacroSaved", [&] {
    const TaskRun* running = Runs().Running();
    if (!running || !JournalExists()) return;
    for (const Entry& entry : Load()) {
      if (!IsOwnRun(entry, running->task)) continue;
      const auto connection = Connections().find(entry.OfLogin().Key());
      if (connection == Connections().end()) return;
      // The report macros' own words for it.
      const std::string message = "Excel report saved: " + fs::path(path).filename().string();
      JournalStatusSending(entry.job, entry.task, message, connection->second);
      return;
    }
  });
}

bool JournalStatus(std::string_view jobId, std::string_view taskId, std::string_view word, std::string_view message,
                   const std::shared_ptr<storekit::CConnection>& connection, bool written, std::string_view ofTask,
                   std::string_view ofTaskShows) noexcept {
  bool wasKept = false;
  Safely("JournalStatus", [&] {
    const bool failure = IsFailureStatus(message);
    const bool runsEnd = !IsJobLine(taskId) && message == "Done";
    const Login login = LoginOf(connection);
    if (written) Saw(Seen(login, jobId, taskId), message);
    const bool keep = !written && (failure || runsEnd || (IsJobLine(taskId) && message == kJobDone));
    if (!keep && !JournalExists()) return;
    Entries entries = Load();
    bool changed = false;
    const auto own = std::find_if(entries.begin(), entries.end(),
                                  [&](const Entry& e) { return IsOwnRunOf(e, login, jobId, taskId); });
    if (keep) {
      Connections()[login.Key()] = connection;
      Entry kept = StatusEntry(login, jobId, taskId, word, message);
      // A run's "Done" stands while the row shows the run's own last status
      // before it, no earlier one, which another run may show by then; a
      // failure while it shows any the run may have left since its last
      // answered one.
      const auto lastBefore = [&](const std::vector<std::string>& shown) {
        if (!runsEnd) return shown;
        const std::string last = LastBefore(shown, message);
        return last.empty() ? std::vector<std::string>{} : std::vector<std::string>{last};
      };
      if (own == entries.end()) {
        kept.shown = lastBefore(Seen(login, jobId, taskId));
        if (IsJobLine(taskId) && failure) {
          kept.ofTask = ofTask;
          kept.ofTaskShows = AsKept(std::string(ofTaskShows));
        }
      } else {
        kept.shown = lastBefore(IsJobLine(taskId) ? own->jobShown : own->shown);
        // A job's failure stands only while its task shows the run's own
        // failure; its end while the job shows what the request left on it.
        if (IsJobLine(taskId) && failure) {
          kept.ofTask = own->task;
          if (!own->shown.empty() && IsFailureStatus(own->shown.back())) kept.ofTaskShows = own->shown.back();
        }
      }
      if (kept.shown.empty() && kept.ofTask.empty()) {
        Note("*Note: status not written, not kept (what the server showed before it is not known): " +
             kept.Described());
      } else {
        Keep(entries, std::move(kept));
        changed = true;
        wasKept = true;
      }
    }
    for (Entry& entry : entries) {
      if (!IsOwnRunOf(entry, login, jobId, taskId)) continue;
      const Entry before = entry;
      if (written) Saw(IsJobLine(taskId) ? entry.jobShown : entry.shown, message);
      if (!IsJobLine(taskId)) {
        if (failure) {
          entry.shows = "failure";
        } else if (written || (runsEnd && wasKept)) {
          // A "Done" kept is written before anything a death leaves.
          entry.shows = runsEnd ? "done" : "";
        }
        if (written || failure) entry.word = word;
      }
      changed = changed || entry.shows != before.shows || entry.word != before.word ||
                entry.shown != before.shown || entry.jobShown != before.jobShown;
    }
    if (changed) Save(entries);
    // Kept only once on disk: an engine that ends forgets the rest.
    wasKept = wasKept && !LastSaveFailure();
  });
  return wasKept;
}

bool JournalJobEnd(std::string_view jobId, const JobHold& hold, const std::shared_ptr<storekit::CConnection>& connection,
                   std::string_view afterDoneOf) noexcept {
  bool kept = false;
  Safely("JournalJobEnd", [&] {
    const Login login = LoginOf(connection);
    Connections()[login.Key()] = connection;
    Entry end = StatusEntry(login, jobId, "NULL", "NULL", "");
    end.jobEnd = true;
    end.shown = Seen(login, jobId, "NULL");
    if (!afterDoneOf.empty()) {
      end.ofTask = afterDoneOf;
      end.ofTaskShows = "Done";
    }
    end.leftOut.assign(hold.leftOut.begin(), hold.leftOut.end());
    end.notDelivered = hold.notDelivered;
    Entries entries = Load();
    // One end a job: the latest, behind what it waits for.
    std::erase_if(entries, [&](const Entry& e) { return e.jobEnd && e.OfLogin() == login && e.job == end.job; });
    Keep(entries, std::move(end));
    Save(entries);
    kept = !LastSaveFailure();
  });
  return kept;
}

}  // namespace webfetchwork
