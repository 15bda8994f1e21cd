#include "webfetchwork/run_journal.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kEngineEnded = "(the engine ended during the run)";
// Kept statuses beyond this many are dropped, the oldest first: a server
// that never comes back must not make the file grow without end.
constexpr size_t kMaxKept = 200;
// A kept status whose write keeps failing may have been written each time
// (its answer lost, not its request): it is tried this often, then dropped,
// so that it neither fills the history nor holds the statuses behind it.
constexpr int kMaxTries = 5;
constexpr std::chrono::seconds kRetryPause{30};

// This engine (the thread's) among the engines that wrote the file.
const std::string& EngineId() {
  static std::atomic<int> made{0};
  // The time tells a later process with the same id from this one.
  thread_local const std::string id =
      std::to_string(::getpid()) + "-" + std::to_string(++made) + "-" +
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  return id;
}

// Server and user of a connection, as the entries name them.
struct Login {
  std::string host;
  std::string port;
  std::string user;
  std::string Key() const { return host + "\t" + port + "\t" + user; }
};

Login LoginOf(const std::shared_ptr<storekit::CConnection>& connection) {
  if (!connection || !connection->Profile()) return {};
  const toolbase::CProfile& profile = *connection->Profile();
  return {profile.RemoteHost(), profile.RemotePort(), profile.uId()};
}

bool Matches(const Json& entry, const Login& login) {
  return entry.value("host", "") == login.host && entry.value("port", "") == login.port &&
         entry.value("user", "") == login.user;
}

// The connections of this engine's entries (the file holds no password).
std::map<std::string, std::shared_ptr<storekit::CConnection>>& Connections() {
  thread_local std::map<std::string, std::shared_ptr<storekit::CConnection>> connections;
  return connections;
}

Json NewEntry(std::string_view kind, const Login& login) {
  return Json{{"kind", std::string(kind)}, {"engine", EngineId()}, {"host", login.host},
              {"port", login.port}, {"user", login.user}};
}

Json Load() {
  try {
    std::error_code ec;
    if (!fs::exists(RunJournalPath(), ec)) return Json::array();
    std::ifstream in(RunJournalPath());
    Json entries = Json::parse(in);
    if (entries.is_array()) return entries;
  } catch (...) {
    // An unreadable journal is started again.
  }
  return Json::array();
}

// The whole file, replaced at once: a reader sees the old entries or the
// new ones, never a part.
void Save(const Json& entries) {
  try {
    const fs::path path = RunJournalPath();
    std::error_code ec;
    if (entries.empty()) {
      fs::remove(path, ec);
      return;
    }
    const fs::path staging = path.string() + ".new";
    const int fd = runtime::OpenPrivateForWriting(staging);
    if (fd < 0) return;
    const std::string text = entries.dump();
    bool whole = true;
    for (size_t done = 0; whole && done < text.size();) {
      const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
      whole = wrote > 0;
      if (whole) done += static_cast<size_t>(wrote);
    }
    whole = ::fsync(fd) == 0 && whole;
    ::close(fd);
    if (!whole) {
      fs::remove(staging, ec);
      return;
    }
    fs::rename(staging, path, ec);
  } catch (...) {
    // The journal is a help for later: a run never fails on it.
  }
}

bool IsOwnRun(const Json& entry, std::string_view task) {
  return entry.value("kind", "") == "run" && entry.value("engine", "") == EngineId() &&
         entry.value("task", "") == task;
}

Json StatusEntry(const Login& login, std::string_view job, std::string_view task, std::string_view word,
                 std::string_view message) {
  Json entry = NewEntry("status", login);
  entry["job"] = std::string(job);
  entry["task"] = std::string(task);
  entry["word"] = std::string(word);
  entry["message"] = std::string(message);
  return entry;
}

void Keep(Json& entries, Json entry) {
  entries.push_back(std::move(entry));
  size_t kept = 0;
  for (const Json& e : entries) kept += e.value("kind", "") == "status";
  for (auto it = entries.begin(); kept > kMaxKept && it != entries.end();) {
    if (it->value("kind", "") != "status") {
      ++it;
      continue;
    }
    WriteLog(std::string(32, ' ') + "*Note: status not written, dropped: Task " + it->value("task", "") + " " +
                 it->value("message", ""),
             "Fetchwork", "Global", "RunJournal", msghSeverityCritical);
    it = entries.erase(it);
    --kept;
  }
}

// Writes one kept status; nothing is reported. A connection whose server the
// transport is not logged in to logs in first (SetConnection reports a
// refused login itself).
StatusSent WriteKept(const Json& entry, const std::shared_ptr<storekit::CConnection>& connection) {
  const StatusSent sent = SendStatusQuietly(entry.value("job", ""), entry.value("task", ""), entry.value("word", ""),
                                            entry.value("message", ""), connection);
  if (sent == StatusSent::Refused) {
    WriteLog(std::string(32, ' ') + "*Note: the server refused a kept status: Task " + entry.value("task", "") + " " +
                 entry.value("message", ""),
             "Fetchwork", "Global", "RunJournal", msghSeverityCritical);
  }
  return sent;
}

// Writes, in order, the kept statuses that `connectionOf` gives a connection
// for, up to the first the server does not take; the others stay. False when
// one did not reach the server.
template <class ConnectionOf>
bool WriteKeptStatuses(ConnectionOf connectionOf) {
  Json entries = Load();
  bool changed = false;
  bool reached = true;
  for (auto it = entries.begin(); it != entries.end();) {
    const std::shared_ptr<storekit::CConnection> connection = connectionOf(*it);
    if (!connection) {
      ++it;
      continue;
    }
    if (it->value("kind", "") == "run") {
      // An earlier engine's run: its end was never written.
      const std::string shown = it->value("shows", "");
      Json run = *it;
      it = entries.erase(it);
      changed = true;
      if (shown == "failure" || shown == "done") continue;
      const Login login{run.value("host", ""), run.value("port", ""), run.value("user", "")};
      const std::string job = run.value("job", "");
      it = entries.insert(it, StatusEntry(login, job, "NULL", "NULL",
                                          "Job Group download failed " + std::string(kEngineEnded)));
      it = entries.insert(it, StatusEntry(login, job, run.value("task", ""), run.value("word", ""),
                                          "Download failed " + std::string(kEngineEnded)));
      continue;
    }
    if (WriteKept(*it, connection) == StatusSent::NotReached) {
      reached = false;
      changed = true;
      const int tries = it->value("tries", 0) + 1;
      if (tries < kMaxTries) {
        (*it)["tries"] = tries;
        break;
      }
      WriteLog(std::string(32, ' ') + "*Note: status not written after " + std::to_string(tries) +
                   " tries, dropped: Task " + it->value("task", "") + " " + it->value("message", ""),
               "Fetchwork", "Global", "RunJournal", msghSeverityCritical);
    }
    it = entries.erase(it);
    changed = true;
  }
  if (changed) Save(entries);
  return reached;
}

bool JournalExists() {
  try {
    std::error_code ec;
    return fs::exists(RunJournalPath(), ec);
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string StatusReason(std::string_view why, size_t maxBytes) {
  std::string reason;
  for (size_t at = 0; at < why.size();) {
    if (why[at] == '\r' || why[at] == '\n' || why[at] == '\t') {
      while (at < why.size() && (why[at] == '\r' || why[at] == '\n' || why[at] == '\t')) ++at;
      if (!reason.empty() && reason.back() != ' ' && at < why.size()) reason += ' ';
      continue;
    }
    // A byte that starts no well-formed character is taken alone.
    const size_t length = std::max<size_t>(runtime::Utf8SequenceLength(why, at), 1);
    if (reason.size() + length > maxBytes) break;
    reason.append(why.substr(at, length));
    at += length;
  }
  return reason;
}

bool IsFailureStatus(std::string_view message) { return runtime::LCase(message).find("failed") != std::string::npos; }

fs::path RunJournalPath() { return runtime::Prefix() / "webfetchwork-open-runs.json"; }

void JournalRunStarted(const ITaskType& task) {
  // A task with no server has nothing to tell one.
  if (!task.Connection()) return;
  const Login login = LoginOf(task.Connection());
  Connections()[login.Key()] = task.Connection();
  Json entries = Load();
  for (auto it = entries.begin(); it != entries.end();) {
    it = IsOwnRun(*it, task.Key()) ? entries.erase(it) : it + 1;
  }
  Json entry = NewEntry("run", login);
  entry["task"] = task.Key();
  entry["job"] = task.JobId();
  entry["word"] = task.OrigStatusWord();
  entry["shows"] = "";
  entries.push_back(std::move(entry));
  Save(entries);
}

void JournalStatus(std::string_view jobId, std::string_view taskId, std::string_view word, std::string_view message,
                   const std::shared_ptr<storekit::CConnection>& connection, bool written) {
  const bool failure = IsFailureStatus(message);
  if (written && !failure && taskId == "NULL") return;
  Json entries = Load();
  bool changed = false;
  if (!written && failure) {
    const Login login = LoginOf(connection);
    Connections()[login.Key()] = connection;
    Keep(entries, StatusEntry(login, jobId, taskId, word, message));
    changed = true;
  }
  for (Json& entry : entries) {
    if (!IsOwnRun(entry, taskId)) continue;
    const std::string before = entry.value("shows", "");
    if (failure) {
      entry["shows"] = "failure";
    } else if (written) {
      entry["shows"] = message == "Done" ? "done" : "";
    }
    if (written || failure) entry["word"] = std::string(word);
    changed = changed || entry.value("shows", "") != before || written;
  }
  if (changed) Save(entries);
}

void JournalRunEnded(TaskRun& run) {
  Json entries = Load();
  const auto own = std::find_if(entries.begin(), entries.end(), [&](const Json& e) { return IsOwnRun(e, run.task); });
  if (own == entries.end()) return;
  const Json entry = *own;
  const std::shared_ptr<storekit::CConnection> connection =
      Connections()[Login{entry.value("host", ""), entry.value("port", ""), entry.value("user", "")}.Key()];
  const std::string job = entry.value("job", "");
  const std::string word = entry.value("word", "");
  // Quietly: the client hears of the failure from the run's end; a status
  // the server cannot take now is kept.
  const auto write = [&](const std::string& taskId, const std::string& statusWord, const std::string& message) {
    const StatusSent sent = connection ? SendStatusQuietly(job, taskId, statusWord, message, connection)
                                       : StatusSent::Refused;
    if (sent == StatusSent::Written && taskId != "NULL") run.statuses.emplace_back(statusWord, message);
    if (sent == StatusSent::NotReached) JournalStatus(job, taskId, statusWord, message, connection, false);
    return sent;
  };
  if (run.mailFailed()) {
    std::string why = run.mail.substr(kMailFailed.size());
    if (why.starts_with(": ")) why.erase(0, 2);
    why = StatusReason(why);
    const std::string failed = why.empty() ? std::string("Mail failed") : "Mail failed: " + why;
    // The job's mail is its last task's: the job did not finish as asked
    // either, though its job line may already read done.
    if (write(run.task, word, failed) != StatusSent::Refused) {
      write("NULL", "NULL", "Job Group download failed (" + failed + ")");
    }
  } else if (run.outcome == kOutcomeFailed && (run.errorNumber != 0 || !run.result || !run.criticalError.empty()) &&
             entry.value("shows", "").empty()) {
    // The run itself failed, and the server shows neither its failure nor
    // its "Done".
    // The most telling why: the error the run raised, else the last thing
    // it said before it stopped, else how it ended.
    std::string why = run.criticalError;
    if (why.empty() && !run.result && run.errorNumber == 0 && !run.statuses.empty()) why = run.statuses.back().second;
    if (why.empty()) why = run.reason;
    why = StatusReason(why);
    const std::string reason = "(" + (why.empty() ? std::string("no reason given") : why) + ")";
    // The job's line follows the task's, kept behind it when need be.
    if (write(run.task, word, "Download failed " + reason) != StatusSent::Refused) {
      write("NULL", "NULL", "Job Group download failed " + reason);
    }
  }
  entries = Load();
  for (auto it = entries.begin(); it != entries.end();) {
    it = IsOwnRun(*it, run.task) ? entries.erase(it) : it + 1;
  }
  Save(entries);
}

void RetryFailureStatuses() {
  // A server that did not take them is asked again a while later, not on
  // every tick.
  thread_local std::chrono::steady_clock::time_point nextTry{};
  const auto now = std::chrono::steady_clock::now();
  if (now < nextTry || !JournalExists()) return;
  const bool reached = WriteKeptStatuses([](const Json& entry) -> std::shared_ptr<storekit::CConnection> {
    if (entry.value("kind", "") != "status" || entry.value("engine", "") != EngineId()) return nullptr;
    const auto found = Connections().find(
        Login{entry.value("host", ""), entry.value("port", ""), entry.value("user", "")}.Key());
    return found == Connections().end() ? nullptr : found->second;
  });
  if (!reached) nextTry = now + kRetryPause;
}

void RecoverOpenRuns(const std::shared_ptr<storekit::CConnection>& connection) {
  if (!connection || !JournalExists()) return;
  const Login login = LoginOf(connection);
  // What this login cannot write now waits for the queue ticks.
  Connections()[login.Key()] = connection;
  WriteKeptStatuses([&](const Json& entry) -> std::shared_ptr<storekit::CConnection> {
    if (!Matches(entry, login)) return nullptr;
    // This engine's open runs are running.
    if (entry.value("kind", "") == "run" && entry.value("engine", "") == EngineId()) return nullptr;
    return connection;
  });
}

}  // namespace webfetchwork
