#include "webfetchwork/run_journal.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "runtime/event_loop.hpp"
#include "runtime/text.hpp"
#include "webfetchwork/run_journal_store.hpp"
#include "webfetchwork/status_lookup.hpp"
#include "webfetchwork/status_text.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

using namespace journal;

namespace {

constexpr std::string_view kEngineEnded = "(the engine ended during the run)";
constexpr std::chrono::seconds kRetryPause{30};

// Refused: the server answered the read with an error of its own.
enum class Read { Found, Gone, Refused, NotReached };

constexpr int kReadAttempts = 3;

// The row's status message (and word) now, read quietly. A read whose
// answer was lost on the way is asked again, a few times, while the server
// answers at all.
Read ReadMessage(std::string_view id, EIdType type, const std::shared_ptr<storekit::CConnection>& connection,
                 std::string& message, std::string* word = nullptr) {
  for (int attempt = 1;; ++attempt) {
    try {
      IdInfo info;
      if (!ReadInfoByID(id, type, connection, info)) return Read::NotReached;
      message = info.StatusMessage;
      if (word) *word = info.StatusWord;
      return Read::Found;
    } catch (const runtime::ComError& error) {
      if (IsNoStatusRow(error.Number())) return Read::Gone;
      if (IsServerRefusal(error)) return Read::Refused;
      if (!ReadMayBeAskedAgain(error) || attempt == kReadAttempts) return Read::NotReached;
    } catch (...) {
      return Read::NotReached;
    }
  }
}

// `DoneStands`: a failure kept behind its run's "Done" meets a "Done" it
// cannot tell for its own.
enum class Verdict { Write, Shown, Changed, Gone, Unknown, Refused, NotReached, DoneStands };

// Whether the server still shows what the engine saw when it kept `entry`;
// `why` says why not.
Verdict Check(const Entry& entry, const std::shared_ptr<storekit::CConnection>& connection, std::string& why,
              bool doneWrittenNow) {
  std::string current;
  if (!entry.ofTask.empty()) {
    // A job's line stands while its task shows what the run left there: its
    // failure, or (a job's end) its "Done".
    const Read task = ReadMessage(entry.ofTask, IdIsTask, connection, current);
    if (task == Read::NotReached) return Verdict::NotReached;
    if (task == Read::Refused) return Verdict::Refused;
    if (task == Read::Gone) {
      why = "Task " + entry.ofTask + " is not on the server";
      return Verdict::Gone;
    }
    const bool follows =
        entry.ofTaskShows.empty() ? IsFailureStatus(current) : AsKept(current) == entry.ofTaskShows;
    if (!follows) {
      why = "Task " + entry.ofTask + " shows \"" + current + "\" since";
      return Verdict::Changed;
    }
  }
  if (entry.jobEnd && entry.shown.empty()) {
    // A job whose row this engine never read: its end as its tasks' rows
    // tell it, as a task's cleanup would have written it.
    return Verdict::Write;
  }
  if (entry.ofTask.empty() && entry.shown.empty()) {
    why = "what the server showed when it was kept is not known";
    return Verdict::Unknown;
  }
  const bool jobLine = IsJobLine(entry.task);
  std::string word;
  const Read row =
      ReadMessage(jobLine ? entry.job : entry.task, jobLine ? IdIsJob : IdIsTask, connection, current, &word);
  if (row == Read::NotReached) return Verdict::NotReached;
  if (row == Read::Refused) return Verdict::Refused;
  if (row == Read::Gone) {
    why = (jobLine ? "Job " + entry.job : "Task " + entry.task) + " is not on the server";
    return Verdict::Gone;
  }
  current = AsKept(current);
  if (!entry.jobEnd && current == entry.message) {
    why = "the server shows it already";
    return Verdict::Shown;
  }
  // A task's word is the run's own all through it (its macro's status keeps
  // it): another word is the server's doing since (a task scheduled or run
  // again), and a failure written with the run's word would undo it.
  if (!jobLine && entry.word != "NULL" && runtime::LCase(word) != runtime::LCase(entry.word)) {
    why = "the server shows the status word \"" + word + "\" since";
    return Verdict::Changed;
  }
  // Every run that goes well ends "Done": a task showing it may have run
  // again since, here or at another desktop, and a failure must not undo it.
  // A failure kept behind the run's own "Done" stands over the "Done" this
  // pass has just written and no other: a row does not say which run wrote
  // it, and the job's row, whose lines every request writes alike, cannot
  // tell either.
  const bool done = !jobLine && current == "Done" && !(entry.afterDone && doneWrittenNow);
  if (done && entry.afterDone) {
    why = "the server shows \"Done\", which may be another run's";
    return Verdict::DoneStands;
  }
  if (!done &&
      (entry.shown.empty() || std::find(entry.shown.begin(), entry.shown.end(), current) != entry.shown.end())) {
    return Verdict::Write;
  }
  why = "the server shows \"" + current + "\" since";
  return Verdict::Changed;
}

// Writes one kept status; nothing is reported. A connection whose server the
// transport is not logged in to logs in first (SetConnection reports a
// refused login itself).
StatusSent WriteKept(const Entry& entry, const std::shared_ptr<storekit::CConnection>& connection) {
  const StatusSent sent = SendStatusQuietly(entry.job, entry.task, entry.word, entry.message, connection);
  if (sent == StatusSent::Written) Saw(Seen(entry.OfLogin(), entry.job, entry.task), entry.message);
  if (sent == StatusSent::Refused) Note("*Note: the server refused a kept status: " + entry.Described());
  return sent;
}

enum class JobEndDone { Written, NotEnded, NotReached };

// Works out and writes a kept job's end; a write whose answer never came is
// done with, as the line is kept behind it by StatusMsg's own write.
JobEndDone EndKept(const Entry& entry, const std::shared_ptr<storekit::CConnection>& connection) {
  JobHold hold;
  hold.leftOut.insert(entry.leftOut.begin(), entry.leftOut.end());
  hold.notDelivered = entry.notDelivered;
  bool ended = false;
  const StatusSent sent = EndKeptJob(entry.job, hold, connection, ended);
  if (sent == StatusSent::NotReached || sent == StatusSent::Unconfirmed) return JobEndDone::NotReached;
  return ended ? JobEndDone::Written : JobEndDone::NotEnded;
}

// The failure statuses an earlier engine's open run leaves to write: its
// task's, then its job's, which stands while the task shows a failure.
Entries::iterator EndedDuringRun(Entries& entries, Entries::iterator at, const Entry& run) {
  const Login login = run.OfLogin();
  // Only the last status the run wrote or set out to write is its own: an
  // earlier one may be a later run's too, here or at another desktop.
  const auto last = [](const std::vector<std::string>& shown) {
    return shown.empty() ? shown : std::vector<std::string>{shown.back()};
  };
  Entry task = StatusEntry(login, run.job, run.task, run.word, "Download failed " + std::string(kEngineEnded));
  task.time = run.time;
  task.shown = last(run.shown);
  Entry job = StatusEntry(login, run.job, "NULL", "NULL", std::string(kJobFailed) + " " + std::string(kEngineEnded));
  job.time = run.time;
  job.shown = last(run.jobShown);
  job.ofTask = run.task;
  job.ofTaskShows = task.message;
  // Its job's end, should the server have taken the run's "Done": worked
  // out from the rows while the task shows it and the job what the run saw.
  Entry end = StatusEntry(login, run.job, "NULL", "NULL", "");
  end.jobEnd = true;
  end.time = run.time;
  end.shown = last(run.jobShown);
  end.ofTask = run.task;
  end.ofTaskShows = "Done";
  at = entries.insert(at, std::move(end));
  at = entries.insert(at, std::move(job));
  return entries.insert(at, std::move(task));
}

// A run whose "Done" waits in the journal failed its mail after it: the
// failure waits behind the "Done", and the job's end, kept with it, is that
// failure's line.
void KeepBehindDone(const Entry& run, const std::string& failed, const std::string& jobFailed) {
  Entries entries = Load();
  const Login login = run.OfLogin();
  Entry task = StatusEntry(login, run.job, run.task, run.word, failed);
  task.shown = {"Done"};
  task.afterDone = true;
  task.jobShown = run.jobShown;
  Entry job = StatusEntry(login, run.job, "NULL", "NULL", jobFailed);
  job.ofTask = run.task;
  job.ofTaskShows = AsKept(failed);
  const auto end = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.jobEnd && e.engine == EngineId() && e.OfLogin() == login && e.job == run.job;
  });
  // Its end stands while the job shows what the request left there.
  job.shown = task.jobShown;
  if (end != entries.end()) {
    job.shown = end->shown;
    if (task.jobShown.empty()) task.jobShown = end->shown;
    entries.erase(end);
  }
  Keep(entries, std::move(task));
  Keep(entries, std::move(job));
  Save(entries);
}

// Writes, in order, the kept statuses that `connectionOf` gives a connection
// for, up to the first the server does not take; the others stay. What the
// server no longer shows as it was is dropped. False when one did not reach
// the server.
template <class ConnectionOf>
bool WriteKeptStatuses(ConnectionOf connectionOf) {
  Entries entries = Load();
  bool changed = DropStale(entries);
  bool reached = true;
  // The tasks whose kept "Done" this pass wrote.
  std::set<std::string> doneWritten;
  // The tasks whose kept failure met a "Done" it cannot tell for its own,
  // with that failure: the job's line then says it alone, while the task
  // shows "Done" and the job what the request left there.
  std::map<std::string, std::string> doneStands;
  for (auto it = entries.begin(); it != entries.end();) {
    const std::shared_ptr<storekit::CConnection> connection = connectionOf(*it);
    if (!connection) {
      ++it;
      continue;
    }
    changed = true;
    if (it->run) {
      // An earlier engine's run: its end was never written.
      const Entry run = *it;
      it = entries.erase(it);
      if (run.shows != "failure" && run.shows != "done") it = EndedDuringRun(entries, it, run);
      continue;
    }
    std::string why;
    const std::string taskKey = it->OfLogin().Key() + "\t" + it->task;
    Verdict verdict = Verdict::Write;
    const auto stands = doneStands.find(it->OfLogin().Key() + "\t" + it->ofTask);
    if (IsJobLine(it->task) && !it->jobEnd && stands != doneStands.end() && it->ofTaskShows == stands->second) {
      Entry behind = *it;
      behind.ofTaskShows = "Done";
      if (behind.shown.empty()) {
        why = "what the job showed when it was kept is not known";
        verdict = Verdict::Unknown;
      } else {
        verdict = Check(behind, connection, why, false);
      }
    } else {
      verdict = Check(*it, connection, why, doneWritten.contains(taskKey));
    }
    if (verdict == Verdict::DoneStands) doneStands[taskKey] = AsKept(it->message);
    // A read the server refused is a try spent: it answers, and may refuse
    // for ever.
    bool notReached = verdict == Verdict::NotReached || verdict == Verdict::Refused;
    bool notTaken = false;
    if (verdict == Verdict::Write && it->jobEnd) {
      const JobEndDone done = EndKept(*it, connection);
      notReached = done == JobEndDone::NotReached;
      if (done == JobEndDone::NotEnded) Note("*Note: not written back (its tasks have not all ended): " + it->Described());
    } else if (verdict == Verdict::Write) {
      StatusSent sent = WriteKept(*it, connection);
      if (sent == StatusSent::Unconfirmed) {
        // The row tells what became of a write whose answer never came: still
        // what it was kept over, the server did not take it; else it is
        // looked at again on the next pass.
        std::string unused;
        const Verdict again = Check(*it, connection, unused, doneWritten.contains(taskKey));
        if (again == Verdict::Shown) {
          sent = StatusSent::Written;
          Saw(Seen(it->OfLogin(), it->job, it->task), it->message);
        }
        if (again == Verdict::Write) sent = StatusSent::NotTaken;
      }
      notTaken = sent == StatusSent::NotTaken;
      notReached = sent != StatusSent::Written && sent != StatusSent::Refused;
      if (sent == StatusSent::Written && !IsJobLine(it->task) && it->message == "Done") doneWritten.insert(taskKey);
    }
    if (notReached) {
      reached = false;
      // Only a write that may have been taken counts: a server that cannot
      // even be asked, or did not take it, keeps what waits for it (up to
      // kMaxAge).
      const bool spent = (verdict == Verdict::Write && !notTaken) || verdict == Verdict::Refused;
      const int64_t tries = it->tries + (spent ? 1 : 0);
      if (tries < kMaxTries) {
        it->tries = tries;
        break;
      }
      Note("*Note: status not written after " + std::to_string(tries) + " tries, dropped: " + it->Described());
    } else if (verdict != Verdict::Write) {
      Note("*Note: not written back (" + why + "): " + it->Described());
    }
    it = entries.erase(it);
  }
  if (changed) Save(entries);
  return reached;
}

}  // namespace

StatusSent ReadBackStatus(std::string_view jobId, std::string_view taskId, std::string_view message,
                          const std::shared_ptr<storekit::CConnection>& connection, std::string& shows) noexcept {
  StatusSent sent = StatusSent::Unconfirmed;
  shows.clear();
  Safely("ReadBackStatus", [&] {
    const bool jobLine = IsJobLine(taskId);
    // Before the read, which the engine's memory of the row follows: what
    // the row may show of the run's own (its last confirmed status and the
    // writes since, its macro's among them, whose answers may be lost too).
    std::vector<std::string> own = Seen(LoginOf(connection), jobId, taskId);
    std::erase(own, std::string(message));
    std::string current;
    const Read row = ReadMessage(jobLine ? jobId : taskId, jobLine ? IdIsJob : IdIsTask, connection, current);
    if (row == Read::NotReached || row == Read::Refused) return;
    if (row == Read::Found) shows = current;
    const auto same = [](const std::string& a, std::string_view b) {
      return a == b || AsKept(a) == AsKept(std::string(b));
    };
    const auto left = std::find_if(own.begin(), own.end(), [&](const std::string& s) { return same(current, s); });
    sent = row != Read::Found          ? StatusSent::OtherSince
           : same(current, message)    ? StatusSent::Written
           : left != own.end()         ? StatusSent::NotTaken
                                       : StatusSent::OtherSince;
    // Nobody wrote since: the row shows what the run left, and a status kept
    // now stands over that.
    if (sent == StatusSent::NotTaken) JournalRowReadBack(connection, jobId, taskId, *left);
  });
  return sent;
}

void JournalRunEnded(TaskRun& run) noexcept {
  Safely("JournalRunEnded", [&] {
    Entries entries = Load();
    const auto own = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return IsOwnRun(e, run.task); });
    if (own == entries.end()) return;
    const Entry entry = *own;
    const std::shared_ptr<storekit::CConnection> connection = Connections()[entry.OfLogin().Key()];
    const std::string& job = entry.job;
    const std::string& word = entry.word;
    // Quietly, the one way every status is written: the client hears of the
    // failure from the run's end; a status the server cannot take now is
    // kept.
    const auto write = [&](const std::string& taskId, const std::string& statusWord, const std::string& message) {
      if (!connection) return StatusSent::Refused;
      const StatusSent sent = WriteStatus(job, taskId, statusWord, message, connection, true);
      if (sent == StatusSent::Written && !IsJobLine(taskId)) run.statuses.emplace_back(statusWord, message);
      return sent;
    };
    if (run.mailFailed()) {
      std::string why = run.mail.substr(kMailFailed.size());
      if (why.starts_with(": ")) why.erase(0, 2);
      why = StatusReason(why);
      const std::string failed = why.empty() ? std::string("Mail failed") : "Mail failed: " + why;
      const std::string jobFailed = JobFailedLine("(" + failed + ")", run.jobRequest.get());
      // The job's mail is its last task's: the job did not finish as asked
      // either, though its job line may already read done.
      if (run.endKept) {
        KeepBehindDone(entry, failed, jobFailed);
      } else if (write(run.task, word, failed) != StatusSent::Refused) {
        write("NULL", "NULL", jobFailed);
      }
    } else if (run.outcome == kOutcomeFailed && (run.errorNumber != 0 || !run.result || !run.criticalError.empty()) &&
               entry.shows.empty()) {
      // The run itself failed, and the server shows neither its failure nor
      // its "Done".
      // The most telling why: the error the run raised, else the last thing
      // it said before it stopped, else how it ended.
      std::string why = run.criticalError;
      if (why.empty() && !run.result && run.errorNumber == 0 && !run.statuses.empty()) {
        why = run.statuses.back().second;
      }
      if (why.empty()) why = run.reason;
      why = StatusReason(why);
      const std::string reason = "(" + (why.empty() ? std::string("no reason given") : why) + ")";
      // The job's line follows the task's, kept behind it when need be.
      if (write(run.task, word, "Download failed " + reason) != StatusSent::Refused) {
        write("NULL", "NULL", JobFailedLine(reason, run.jobRequest.get()));
      }
    }
    entries = Load();
    std::erase_if(entries, [&](const Entry& e) { return IsOwnRun(e, run.task); });
    Save(entries);
  });
}

void RetryFailureStatuses() noexcept {
  Safely("RetryFailureStatuses", [] {
    // A server that did not take them is asked again a while later, not on
    // every tick.
    thread_local runtime::Clock::TimePoint nextTry{};
    const runtime::Clock::TimePoint now = runtime::EventLoop::Current().clock().Now();
    if (now < nextTry || !JournalExists()) return;
    const bool reached = WriteKeptStatuses([](const Entry& entry) -> std::shared_ptr<storekit::CConnection> {
      if (entry.run || entry.engine != EngineId()) return nullptr;
      const auto found = Connections().find(entry.OfLogin().Key());
      return found == Connections().end() ? nullptr : found->second;
    });
    if (!reached) nextTry = now + kRetryPause;
  });
}

std::chrono::seconds KeptStatusWait() {
  const std::chrono::seconds longest = kKeptStatusWait;
  const char* text = std::getenv("NERIMO_KEPT_STATUS_WAIT");
  if (text == nullptr) return longest;
  int64_t seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, seconds);
  if (error != std::errc() || last != end || seconds < 0 || seconds >= longest.count()) return longest;
  return std::chrono::seconds(seconds);
}

bool JournalKeepsStatuses() noexcept {
  bool keeps = false;
  Safely("JournalKeepsStatuses", [&] {
    if (!JournalExists()) return;
    const Entries entries = Load();
    keeps = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
      return !entry.run && entry.engine == EngineId() && Connections().contains(entry.OfLogin().Key());
    });
  });
  return keeps;
}

void RecoverOpenRuns(const std::shared_ptr<storekit::CConnection>& connection) noexcept {
  Safely("RecoverOpenRuns", [&] {
    if (!connection || !JournalExists()) return;
    const Login login = LoginOf(connection);
    // What this login cannot write now waits for the queue ticks.
    Connections()[login.Key()] = connection;
    WriteKeptStatuses([&](const Entry& entry) -> std::shared_ptr<storekit::CConnection> {
      if (entry.OfLogin() != login) return nullptr;
      // This engine's open runs are running.
      if (entry.run && entry.engine == EngineId()) return nullptr;
      return connection;
    });
  });
}

}  // namespace webfetchwork
