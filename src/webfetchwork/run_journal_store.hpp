// The pieces the journal's three files share (run_journal.hpp tells the
// whole): what it records (run_journal.cpp), how it is stored
// (run_journal_store.cpp), how it writes back (run_journal_writeback.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"

namespace webfetchwork::journal {

// A kept status whose write keeps failing may have been written each time
// (its answer lost, not its request): it is tried this often, then dropped,
// so that it neither fills the history nor holds the statuses behind it.
inline constexpr int64_t kMaxTries = 5;

void Note(const std::string& text);

// This engine (the thread's) among the engines that wrote the file.
const std::string& EngineId();

int64_t Now();

// Server and user of a connection, as the entries name them.
struct Login {
  std::string host;
  std::string port;
  std::string user;
  std::string Key() const { return host + "\t" + port + "\t" + user; }
  bool operator==(const Login&) const = default;
};

Login LoginOf(const std::shared_ptr<storekit::CConnection>& connection);

inline bool IsJobLine(std::string_view task) { return task == "NULL"; }

// One entry of the file: an open run, or a failure status still to write.
// `shown` holds the messages its row (a run's: its task's) may show while
// nobody else wrote to it; a run's `jobShown` is its job's.
struct Entry {
  bool run = false;
  // A job's end the engine could not work out (the server was gone): its
  // line is written once the server is back, as the tasks' rows and the
  // request's record (`leftOut`, `notDelivered`) tell it.
  bool jobEnd = false;
  std::string engine;
  std::string host;
  std::string port;
  std::string user;
  std::string job;
  std::string task;  // "NULL" in a job's status
  std::string word;
  std::string message;  // a status's
  int64_t tries = 0;    // a status's writes that did not reach the server
  std::string shows;    // a run's: "failure" or "done" once the server shows either
  // When it was entered, in seconds since 1970 (UTC); none in an older
  // engine's entry, which cannot be checked.
  std::optional<int64_t> time;
  std::vector<std::string> shown;
  std::vector<std::string> jobShown;
  std::string ofTask;  // a job's status kept during a run of this task
  // What that task's row shows while the entry stands: the run's own
  // failure (a job's failure line), or its "Done" (a job's end); any
  // failure in an older engine's entry.
  std::string ofTaskShows;
  // A failure of the run's own that follows its "Done" (a failed mail),
  // kept behind that "Done": it stands over "Done", as written right after.
  bool afterDone = false;
  std::vector<std::string> leftOut;
  std::vector<std::pair<std::string, std::string>> notDelivered;

  Login OfLogin() const { return {host, port, user}; }
  std::string Described() const {
    if (run) return "the open run of Task " + task + " (job " + job + ")";
    if (jobEnd) return "the end of Job " + job;
    return (IsJobLine(task) ? "Job " + job : "Task " + task) + " " + message;
  }
};
using Entries = std::vector<Entry>;

// The connections of this engine's entries (the file holds no password).
std::map<std::string, std::shared_ptr<storekit::CConnection>>& Connections();

// What the row may show, as this engine last read or wrote it.
std::vector<std::string>& Seen(const Login& login, std::string_view job, std::string_view task);

// The last status `shown` holds other than `message`: the run's own last
// one before a write of `message`; "" when none.
std::string LastBefore(const std::vector<std::string>& shown, std::string_view message);

// The row shows `message` now (a "NULL" message leaves it as it was).
void Saw(std::vector<std::string>& shown, std::string_view message);

bool IsOwnRun(const Entry& entry, std::string_view task);

Entries Load();

// The whole file, replaced at once: a reader sees the old entries or the
// new ones, never a part.
void Save(const Entries& entries);

// Why the journal could not be saved the last time; none once it was.
std::optional<JournalUnsaved>& LastSaveFailure();

// `text` as the file keeps it.
std::string AsKept(const std::string& text);

Entry StatusEntry(const Login& login, std::string_view job, std::string_view task, std::string_view word,
                  std::string_view message);

void Keep(Entries& entries, Entry entry);

// Entries that can no longer be checked go, each told: an older engine's,
// and those entered longer ago than kMaxAge (or dated as far ahead: a clock
// set back). This engine's open runs stay.
bool DropStale(Entries& entries);

bool JournalExists();

// Runs `body`; what escapes it is logged, never passed on: the journal must
// not fail a login, a run or a status.
template <class Body>
void Safely(std::string_view routine, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    try {
      const runtime::ComError error = ErrorInHand();
      Note("*Note: the journal of open runs failed in " + std::string(routine) + ": " + error.Description());
    } catch (...) {
      // Not even the log: the journal stays a help only.
    }
  }
}

}  // namespace webfetchwork::journal
