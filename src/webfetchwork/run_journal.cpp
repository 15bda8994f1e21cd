#include "webfetchwork/run_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/status_lookup.hpp"
#include "webfetchwork/task_runs.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kEngineEnded = "(the engine ended during the run)";
constexpr std::string_view kJobDone = "Job Group download done";
// Kept statuses beyond this many are dropped, the oldest first: a server
// that never comes back must not make the file grow without end.
constexpr size_t kMaxKept = 200;
// A kept status whose write keeps failing may have been written each time
// (its answer lost, not its request): it is tried this often, then dropped,
// so that it neither fills the history nor holds the statuses behind it.
constexpr int64_t kMaxTries = 5;
constexpr std::chrono::seconds kRetryPause{30};
// A journal kept for weeks, or copied with a prefix, speaks of a server that
// has long moved on: what it holds is not written after this.
constexpr std::chrono::seconds kMaxAge = std::chrono::days{7};
// The messages a row may show while writes to it go unanswered; beyond this
// the oldest are forgotten, and the row then reads as changed by others.
constexpr size_t kMaxShown = 8;
// Rows whose status this engine remembers; beyond this it forgets them all,
// and what it keeps for them can no longer be checked.
constexpr size_t kMaxRowsSeen = 4096;

void Note(const std::string& text) {
  WriteLog(std::string(32, ' ') + text, "Fetchwork", "Global", "RunJournal", msghSeverityCritical);
}

// This engine (the thread's) among the engines that wrote the file.
const std::string& EngineId() {
  static std::atomic<int> made{0};
  // The time tells a later process with the same id from this one.
  thread_local const std::string id =
      std::to_string(::getpid()) + "-" + std::to_string(++made) + "-" +
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  return id;
}

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(runtime::DefaultClock().WallNow().Utc.time_since_epoch())
      .count();
}

// Server and user of a connection, as the entries name them.
struct Login {
  std::string host;
  std::string port;
  std::string user;
  std::string Key() const { return host + "\t" + port + "\t" + user; }
  bool operator==(const Login&) const = default;
};

Login LoginOf(const std::shared_ptr<storekit::CConnection>& connection) {
  if (!connection || !connection->Profile()) return {};
  const toolbase::CProfile& profile = *connection->Profile();
  return {profile.RemoteHost(), profile.RemotePort(), profile.uId()};
}

bool IsJobLine(std::string_view task) { return task == "NULL"; }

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

// The entry `json` holds; none when it has another shape.
std::optional<Entry> ReadEntry(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  Entry entry;
  bool fits = true;
  const auto text = [&](const char* name, std::string& into, bool required) {
    const auto found = json.find(name);
    if (found == json.end()) {
      fits = fits && !required;
    } else if (found->is_string()) {
      into = found->get<std::string>();
    } else {
      fits = false;
    }
  };
  const auto texts = [&](const char* name, std::vector<std::string>& into) {
    const auto found = json.find(name);
    if (found == json.end()) return;
    if (!found->is_array()) {
      fits = false;
      return;
    }
    for (const Json& item : *found) {
      if (item.is_string()) {
        into.push_back(item.get<std::string>());
      } else {
        fits = false;
      }
    }
  };
  const auto number = [&](const char* name) -> std::optional<int64_t> {
    const auto found = json.find(name);
    if (found == json.end()) return std::nullopt;
    if (found->is_number_unsigned() &&
        found->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(found->get<uint64_t>());
    }
    if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<int64_t>();
    fits = false;
    return std::nullopt;
  };
  std::string kind;
  text("kind", kind, true);
  entry.run = kind == "run";
  entry.jobEnd = kind == "jobEnd";
  fits = fits && (entry.run || entry.jobEnd || kind == "status");
  const std::pair<const char*, std::string*> required[] = {
      {"engine", &entry.engine}, {"host", &entry.host}, {"port", &entry.port}, {"user", &entry.user},
      {"job", &entry.job},       {"task", &entry.task}, {"word", &entry.word}};
  for (const auto& [name, into] : required) text(name, *into, true);
  text("message", entry.message, !entry.run && !entry.jobEnd);
  text("shows", entry.shows, false);
  text("ofTask", entry.ofTask, false);
  text("ofTaskShows", entry.ofTaskShows, false);
  texts("shown", entry.shown);
  texts("jobShown", entry.jobShown);
  texts("leftOut", entry.leftOut);
  if (const auto found = json.find("notDelivered"); found != json.end()) {
    if (!found->is_array()) fits = false;
    for (const Json& item : found->is_array() ? *found : Json::array()) {
      if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string()) {
        entry.notDelivered.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
      } else {
        fits = false;
      }
    }
  }
  if (const auto found = json.find("afterDone"); found != json.end()) {
    if (found->is_boolean()) {
      entry.afterDone = found->get<bool>();
    } else {
      fits = false;
    }
  }
  entry.time = number("time");
  entry.tries = std::clamp<int64_t>(number("tries").value_or(0), 0, kMaxTries);
  // Ids go into the server's SQL: one that is no whole number was written by
  // no engine, and would hold up the entries behind it.
  fits = fits && IsWholeNumberId(entry.job) && (IsJobLine(entry.task) || IsWholeNumberId(entry.task)) &&
         (entry.ofTask.empty() || IsWholeNumberId(entry.ofTask)) && (!entry.jobEnd || IsJobLine(entry.task)) &&
         std::all_of(entry.leftOut.begin(), entry.leftOut.end(), IsWholeNumberId) &&
         std::all_of(entry.notDelivered.begin(), entry.notDelivered.end(),
                     [](const auto& n) { return IsWholeNumberId(n.first); });
  if (!fits) return std::nullopt;
  return entry;
}

Json ToJson(const Entry& entry) {
  Json json{{"kind", entry.run ? "run" : entry.jobEnd ? "jobEnd" : "status"},
            {"engine", entry.engine},
            {"host", entry.host},
            {"port", entry.port},
            {"user", entry.user},
            {"job", entry.job},
            {"task", entry.task},
            {"word", entry.word},
            {"shown", entry.shown}};
  if (entry.time) json["time"] = *entry.time;
  if (entry.run) {
    json["shows"] = entry.shows;
    json["jobShown"] = entry.jobShown;
    return json;
  }
  if (!entry.ofTask.empty()) json["ofTask"] = entry.ofTask;
  if (!entry.ofTaskShows.empty()) json["ofTaskShows"] = entry.ofTaskShows;
  if (entry.jobEnd) {
    json["leftOut"] = entry.leftOut;
    Json notDelivered = Json::array();
    for (const auto& [task, why] : entry.notDelivered) notDelivered.push_back(Json::array({task, why}));
    json["notDelivered"] = std::move(notDelivered);
    if (entry.tries > 0) json["tries"] = entry.tries;
    return json;
  }
  json["message"] = entry.message;
  if (entry.tries > 0) json["tries"] = entry.tries;
  if (entry.afterDone) {
    json["afterDone"] = true;
    json["jobShown"] = entry.jobShown;
  }
  return json;
}

// The connections of this engine's entries (the file holds no password).
std::map<std::string, std::shared_ptr<storekit::CConnection>>& Connections() {
  thread_local std::map<std::string, std::shared_ptr<storekit::CConnection>> connections;
  return connections;
}

// What this engine last read or wrote of each task's and job's status, by
// server, user and row.
std::map<std::string, std::vector<std::string>>& SeenRows() {
  thread_local std::map<std::string, std::vector<std::string>> rows;
  return rows;
}

std::vector<std::string>& Seen(const Login& login, std::string_view job, std::string_view task) {
  auto& rows = SeenRows();
  const std::string key =
      login.Key() + "\t" + (IsJobLine(task) ? "job " + std::string(job) : "task " + std::string(task));
  if (rows.size() >= kMaxRowsSeen && !rows.contains(key)) rows.clear();
  return rows[key];
}

// The row shows `message` now (a "NULL" message leaves it as it was).
void Saw(std::vector<std::string>& shown, std::string_view message) {
  if (message != "NULL") shown.assign(1, std::string(message));
}

// A write of `message` is under way: the row shows it or what it showed (a
// row not known before stays unknown). The latest write is the last.
void MaySee(std::vector<std::string>& shown, std::string_view message) {
  if (shown.empty() || message == "NULL") return;
  std::erase(shown, message);
  shown.emplace_back(message);
  if (shown.size() > kMaxShown) shown.erase(shown.begin());
}

bool IsOwnRun(const Entry& entry, std::string_view task) {
  return entry.run && entry.engine == EngineId() && entry.task == task;
}

// This engine's open run whose task or job row `task` names.
bool IsOwnRunOf(const Entry& entry, const Login& login, std::string_view job, std::string_view task) {
  if (!entry.run || entry.engine != EngineId() || entry.OfLogin() != login) return false;
  return IsJobLine(task) ? entry.job == job : entry.task == task;
}

std::string TimeStamp() {
  const time_t seconds = static_cast<time_t>(Now());
  tm utc{};
  char stamp[32] = "";
  if (::gmtime_r(&seconds, &utc)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  return stamp;
}

// What became of a file PutAside was given.
struct Aside {
  std::optional<fs::path> movedTo;
  std::string whyNotMoved;
  bool removed = false;
  bool Gone() const { return movedTo || removed; }
};

// What is at `path` goes aside, to its name and ".bad-<UTC stamp>", for a
// person to look at; a link or a socket, which holds no entries, is removed
// when it cannot be moved, or every later look would find it again.
Aside PutAside(const fs::path& path) {
  Aside aside;
  try {
    aside.movedTo = runtime::MoveToNewFile(path, path.parent_path().string(),
                                           path.filename().string() + ".bad-" + TimeStamp(), "");
  } catch (const runtime::ComError& error) {
    aside.whyNotMoved = error.Description();
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    aside.removed = type != fs::file_type::regular && type != fs::file_type::directory &&
                    type != fs::file_type::not_found && fs::remove(path, ec);
  }
  return aside;
}

// A journal that cannot be read, or holds what no engine wrote, goes aside
// for a person to look at; the engine starts a new one.
void MoveAside(const fs::path& path, const std::string& why) {
  const Aside aside = PutAside(path);
  if (aside.movedTo) {
    Note("*Note: the journal of open runs " + path.string() + " cannot be read (" + why + "); moved aside to " +
         aside.movedTo->string());
    return;
  }
  Note("*Note: the journal of open runs " + path.string() + " cannot be read (" + why + ") nor moved aside (" +
       aside.whyNotMoved + "); " + (aside.removed ? "removed, " : "") + "a new one is started");
}

// Why the journal could not be saved the last time; none once it was.
std::optional<JournalUnsaved>& LastSaveFailure() {
  thread_local std::optional<JournalUnsaved> failure;
  return failure;
}

// How a save went (`failure`: none when it was saved). A failure is told in
// the log when it is new, not at each save that meets it again; `detail`
// goes with it there.
void SaveEnded(std::optional<JournalUnsaved> failure, const std::string& detail = {}) {
  std::optional<JournalUnsaved>& last = LastSaveFailure();
  if (failure && (!last || last->path != failure->path || last->why != failure->why)) {
    Note("*Note: the journal of open runs " + RunJournalPath().string() + " cannot be saved (" + failure->path +
         ": " + failure->why + (detail.empty() ? "" : ": " + detail) +
         "); a run the engine's end leaves open is not written back failed, nor is a failure status the server "
         "did not take written again");
  }
  last = std::move(failure);
}

// The staging file's name is the journal's as much as its own is: what is
// there and no plain file (a FIFO would hold the engine's open for ever, a
// link would be written through) goes aside as an unreadable journal does.
// False, the save's failure recorded, when it is still there.
bool ClearStaging(const fs::path& staging) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(staging, ec).type();
  // Anything else the open that follows finds, and says.
  if (type == fs::file_type::regular || type == fs::file_type::not_found || type == fs::file_type::none) return true;
  const Aside aside = PutAside(staging);
  const std::string what = "*Note: the staging file of the journal of open runs " + staging.string() +
                           " is not a plain file";
  if (aside.movedTo) {
    Note(what + "; moved aside to " + aside.movedTo->string());
  } else if (aside.removed) {
    Note(what + " nor moved aside (" + aside.whyNotMoved + "); removed");
  } else {
    SaveEnded(JournalUnsaved{staging.string(), "not a plain file, and it cannot be moved aside"}, aside.whyNotMoved);
  }
  return aside.Gone();
}

void Save(const Entries& entries);

Entries Load() {
  const fs::path path = RunJournalPath();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return {};
  if (!fs::is_regular_file(status)) {
    MoveAside(path, "not a plain file");
    return {};
  }
  // Never a blocking open: a FIFO put there would hold the engine for ever.
  const runtime::Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!file || ::fstat(file.Fd(), &opened) != 0) {
    const int error = errno;
    if (error == ENOENT) return {};
    // A link met at its last name, a socket.
    MoveAside(path, error == ELOOP || error == ENXIO ? "not a plain file" : std::generic_category().message(error));
    return {};
  }
  if (!S_ISREG(opened.st_mode)) {
    MoveAside(path, "not a plain file");
    return {};
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.Fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      MoveAside(path, "a read failed");
      return {};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    MoveAside(path, "not JSON");
    return {};
  }
  if (!json.is_array()) {
    MoveAside(path, "not a list of entries");
    return {};
  }
  Entries entries;
  size_t otherShape = 0;
  for (const Json& item : json) {
    if (std::optional<Entry> entry = ReadEntry(item)) {
      entries.push_back(std::move(*entry));
    } else {
      ++otherShape;
    }
  }
  if (otherShape > 0) {
    MoveAside(path, std::to_string(otherShape) + " of its " + std::to_string(json.size()) +
                        " entries have another shape");
    Save(entries);
  }
  return entries;
}

// A reason from a server or a file name may hold bytes of no UTF-8
// character: they are written as U+FFFD rather than lose the update.
std::string Dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `text` as the file keeps it.
std::string AsKept(const std::string& text) { return Json::parse(Dumped(Json(text))).get<std::string>(); }

// The whole file, replaced at once: a reader sees the old entries or the
// new ones, never a part.
void Save(const Entries& entries) {
  try {
    const fs::path path = RunJournalPath();
    std::error_code ec;
    if (entries.empty()) {
      if (!fs::remove(path, ec) && ec) return SaveEnded(JournalUnsaved{path.string(), ec.message()});
      return SaveEnded(std::nullopt);
    }
    const fs::path staging = path.string() + ".new";
    if (!ClearStaging(staging)) return;
    const runtime::Descriptor file(runtime::OpenPrivateForWriting(staging));
    struct stat opened {};
    if (!file || ::fstat(file.Fd(), &opened) != 0) {
      return SaveEnded(JournalUnsaved{staging.string(), std::generic_category().message(errno)});
    }
    // Put there since it was looked at: the next save moves it aside.
    if (!S_ISREG(opened.st_mode)) return SaveEnded(JournalUnsaved{staging.string(), "not a plain file"});
    Json json = Json::array();
    for (const Entry& entry : entries) json.push_back(ToJson(entry));
    const std::string text = Dumped(json);
    int error = 0;
    for (size_t done = 0; error == 0 && done < text.size();) {
      const ssize_t wrote = ::write(file.Fd(), text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) error = wrote < 0 ? errno : ENOSPC;
      if (wrote > 0) done += static_cast<size_t>(wrote);
    }
    if (error == 0 && ::fsync(file.Fd()) != 0) error = errno;
    if (error != 0) {
      fs::remove(staging, ec);
      return SaveEnded(JournalUnsaved{staging.string(), std::generic_category().message(error)});
    }
    fs::rename(staging, path, ec);
    if (ec) return SaveEnded(JournalUnsaved{path.string(), ec.message()});
    SaveEnded(std::nullopt);
  } catch (...) {
    // The journal is a help for later: a run never fails on it.
  }
}

Entry StatusEntry(const Login& login, std::string_view job, std::string_view task, std::string_view word,
                  std::string_view message) {
  Entry entry;
  entry.engine = EngineId();
  entry.host = login.host;
  entry.port = login.port;
  entry.user = login.user;
  entry.job = job;
  entry.task = task;
  entry.word = word;
  entry.message = message;
  entry.time = Now();
  return entry;
}

void Keep(Entries& entries, Entry entry) {
  entries.push_back(std::move(entry));
  size_t kept = static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.run; }));
  for (auto it = entries.begin(); kept > kMaxKept && it != entries.end();) {
    if (it->run) {
      ++it;
      continue;
    }
    Note("*Note: status not written, dropped: " + it->Described());
    it = entries.erase(it);
    --kept;
  }
}

// Entries that can no longer be checked go, each told: an older engine's,
// and those entered longer ago than kMaxAge (or dated as far ahead: a clock
// set back). This engine's open runs stay.
bool DropStale(Entries& entries) {
  const int64_t now = Now();
  const int64_t maxAge = kMaxAge.count();
  bool dropped = false;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->run && it->engine == EngineId()) {
      ++it;
      continue;
    }
    std::string why;
    if (!it->time) {
      why = "kept by an older engine, which did not note what the server showed";
    } else if (*it->time < now - maxAge) {
      why = "older than 7 days";
    } else if (*it->time > now + maxAge) {
      why = "dated more than 7 days ahead";
    }
    if (why.empty()) {
      ++it;
      continue;
    }
    Note("*Note: not written back (" + why + "): " + it->Described());
    it = entries.erase(it);
    dropped = true;
  }
  return dropped;
}

enum class Read { Found, Gone, NotReached };

// The row's status message (and word) now, read quietly.
Read ReadMessage(std::string_view id, EIdType type, const std::shared_ptr<storekit::CConnection>& connection,
                 std::string& message, std::string* word = nullptr) {
  try {
    IdInfo info;
    if (!ReadInfoByID(id, type, connection, info)) return Read::NotReached;
    message = info.StatusMessage;
    if (word) *word = info.StatusWord;
    return Read::Found;
  } catch (const runtime::ComError& error) {
    return IsNoStatusRow(error.Number()) ? Read::Gone : Read::NotReached;
  } catch (...) {
    return Read::NotReached;
  }
}

// `DoneStands`: a failure kept behind its run's "Done" meets a "Done" it
// cannot tell for its own.
enum class Verdict { Write, Shown, Changed, Gone, Unknown, NotReached, DoneStands };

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
  Entry job = StatusEntry(login, run.job, "NULL", "NULL", "Job Group download failed " + std::string(kEngineEnded));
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
    bool notReached = verdict == Verdict::NotReached;
    if (verdict == Verdict::Write && it->jobEnd) {
      const JobEndDone done = EndKept(*it, connection);
      notReached = done == JobEndDone::NotReached;
      if (done == JobEndDone::NotEnded) Note("*Note: not written back (its tasks have not all ended): " + it->Described());
    } else if (verdict == Verdict::Write) {
      // A write whose answer never came is looked at again on the next pass.
      const StatusSent sent = WriteKept(*it, connection);
      notReached = sent == StatusSent::NotReached || sent == StatusSent::Unconfirmed;
      if (sent == StatusSent::Written && !IsJobLine(it->task) && it->message == "Done") doneWritten.insert(taskKey);
    }
    if (notReached) {
      reached = false;
      // Only a write that went out counts: a server that cannot even be
      // asked keeps what waits for it (up to kMaxAge).
      const int64_t tries = it->tries + (verdict == Verdict::Write ? 1 : 0);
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

bool JournalExists() {
  std::error_code ec;
  return fs::symlink_status(RunJournalPath(), ec).type() != fs::file_type::not_found;
}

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

}  // namespace

std::string StatusReason(std::string_view why, size_t maxBytes) {
  // The run's own record puts "error N: " before a description, which may
  // be a whole error report.
  if (why.starts_with("error ")) {
    const size_t colon = why.find(": ");
    const std::string_view number = why.substr(6, colon == std::string_view::npos ? 0 : colon - 6);
    if (!number.empty() && number.find_first_not_of("-0123456789") == std::string_view::npos) {
      why.remove_prefix(colon + 2);
    }
  }
  const std::string description = runtime::ReportedDescription(why);
  // One line: a tab left inside a line reads as a blank.
  std::string reason;
  for (const char c : description) {
    if (c != '\t' || (!reason.empty() && reason.back() != ' ')) reason += c == '\t' ? ' ' : c;
  }
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  if (reason.size() <= maxBytes) return reason;
  static constexpr std::string_view kCut = "\u2026";
  const size_t room = maxBytes > kCut.size() ? maxBytes - kCut.size() : 0;
  // The longest whole characters that fit; a byte that starts no
  // well-formed character counts alone.
  size_t fits = 0;
  while (fits < reason.size()) {
    const size_t length = std::max<size_t>(runtime::Utf8SequenceLength(reason, fits), 1);
    if (fits + length > room) break;
    fits += length;
  }
  // Back to the end of the last whole word; a word that could not fit even
  // alone (a long path) is cut between its characters instead.
  size_t cut = fits;
  if (reason[fits] != ' ') {
    const size_t blank = reason.rfind(' ', fits);
    const size_t start = blank == std::string::npos ? 0 : blank + 1;
    const size_t end = std::min(reason.find(' ', fits), reason.size());
    if (end - start <= room && blank != std::string::npos) cut = blank;
  }
  while (cut > 0 && reason[cut - 1] == ' ') --cut;
  if (maxBytes < kCut.size()) return reason.substr(0, cut);
  return reason.substr(0, cut) + std::string(kCut);
}

namespace {

// The engine's and its macros' failure texts.
constexpr std::string_view kFailures[] = {
    "Download failed",          "Job Group download failed", "DL Excel failed",        "Map reports failed",
    "MapGraph function failed", "Failed to create task.",    "Excel processing failed", "Mail failed"};

// The failure text `message` begins with; empty when none.
std::string_view FailureText(std::string_view message) {
  for (const std::string_view failure : kFailures) {
    if (message.starts_with(failure)) return failure;
  }
  return {};
}

}  // namespace

bool IsFailureStatus(std::string_view message) {
  if (!FailureText(message).empty()) return true;
  // A raw data status reads "Failed" for each output that failed.
  return message.starts_with("Raw data: ") && message.find(": Failed") != std::string_view::npos;
}

bool FailureSaysWhy(std::string_view message) {
  if (!IsFailureStatus(message)) return false;
  const std::string_view rest = message.substr(FailureText(message).size());
  return rest.find_first_not_of(" \t\r\n.:") != std::string_view::npos;
}

std::optional<JournalUnsaved> JournalSaveFailure() { return LastSaveFailure(); }

void JournalStatusSeen(const std::shared_ptr<storekit::CConnection>& connection, std::string_view jobId,
                       std::string_view taskId, std::string_view message) noexcept {
  Safely("JournalStatusSeen", [&] { Saw(Seen(LoginOf(connection), jobId, taskId), message); });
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
    if (!JournalExists()) return;
    // An open run's row in the file too: a death during the write is found
    // with the row showing either.
    Entries entries = Load();
    bool changed = false;
    for (Entry& entry : entries) {
      if (!IsOwnRunOf(entry, login, jobId, taskId)) continue;
      std::vector<std::string>& shown = IsJobLine(taskId) ? entry.jobShown : entry.shown;
      const std::vector<std::string> before = shown;
      MaySee(shown, message);
      changed = changed || shown != before;
    }
    if (changed) Save(entries);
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
      if (own == entries.end()) {
        kept.shown = Seen(login, jobId, taskId);
        if (IsJobLine(taskId) && failure) {
          kept.ofTask = ofTask;
          kept.ofTaskShows = AsKept(std::string(ofTaskShows));
        }
      } else {
        kept.shown = IsJobLine(taskId) ? own->jobShown : own->shown;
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

StatusSent ReadBackStatus(std::string_view jobId, std::string_view taskId, std::string_view message,
                          const std::shared_ptr<storekit::CConnection>& connection, std::string& shows) noexcept {
  StatusSent sent = StatusSent::Unconfirmed;
  shows.clear();
  Safely("ReadBackStatus", [&] {
    std::string current;
    const bool jobLine = IsJobLine(taskId);
    const Read row = ReadMessage(jobLine ? jobId : taskId, jobLine ? IdIsJob : IdIsTask, connection, current);
    if (row == Read::NotReached) return;
    if (row == Read::Found) shows = current;
    sent = row == Read::Found && (current == message || AsKept(current) == AsKept(std::string(message)))
               ? StatusSent::Written
               : StatusSent::NotReached;
  });
  return sent;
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

void JournalRunEnded(TaskRun& run) noexcept {
  Safely("JournalRunEnded", [&] {
    Entries entries = Load();
    const auto own = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return IsOwnRun(e, run.task); });
    if (own == entries.end()) return;
    const Entry entry = *own;
    const std::shared_ptr<storekit::CConnection> connection = Connections()[entry.OfLogin().Key()];
    const std::string& job = entry.job;
    const std::string& word = entry.word;
    // Quietly: the client hears of the failure from the run's end; a status
    // the server cannot take now is kept.
    const auto write = [&](const std::string& taskId, const std::string& statusWord, const std::string& message) {
      if (!connection) return StatusSent::Refused;
      JournalStatusSending(job, taskId, message, connection);
      StatusSent sent = SendStatusQuietly(job, taskId, statusWord, message, connection);
      std::string shows;
      if (sent == StatusSent::Unconfirmed) sent = ReadBackStatus(job, taskId, message, connection, shows);
      if (sent == StatusSent::Written) {
        Saw(Seen(entry.OfLogin(), job, taskId), message);
        if (!IsJobLine(taskId)) run.statuses.emplace_back(statusWord, message);
      }
      if (sent == StatusSent::NotReached || sent == StatusSent::Unconfirmed) {
        JournalStatus(job, taskId, statusWord, message, connection, false);
      }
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
    thread_local std::chrono::steady_clock::time_point nextTry{};
    const auto now = std::chrono::steady_clock::now();
    if (now < nextTry || !JournalExists()) return;
    const bool reached = WriteKeptStatuses([](const Entry& entry) -> std::shared_ptr<storekit::CConnection> {
      if (entry.run || entry.engine != EngineId()) return nullptr;
      const auto found = Connections().find(entry.OfLogin().Key());
      return found == Connections().end() ? nullptr : found->second;
    });
    if (!reached) nextTry = now + kRetryPause;
  });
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
