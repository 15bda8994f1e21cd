#include "webfetchwork/run_journal_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "runtime/clock.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"
#include "webfetchwork/global_mod.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace journal {

namespace {

// Kept statuses beyond this many are dropped, the oldest first: a server
// that never comes back must not make the file grow without end.
constexpr size_t kMaxKept = 200;
// Far more than that many entries take: a larger file was written by no
// engine, and is not read into memory.
constexpr off_t kMaxJournalBytes = 8 << 20;
// A journal kept for weeks, or copied with a prefix, speaks of a server that
// has long moved on: what it holds is not written after this.
constexpr std::chrono::seconds kMaxAge = std::chrono::days{7};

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

}  // namespace

void Note(const std::string& text) {
  WriteLog(std::string(32, ' ') + text, "Fetchwork", "Global", "RunJournal", msghSeverityCritical);
}

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(runtime::DefaultClock().WallNow().Utc.time_since_epoch())
      .count();
}

std::optional<JournalUnsaved>& LastSaveFailure() {
  thread_local std::optional<JournalUnsaved> failure;
  return failure;
}

namespace {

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

// A reason from a server or a file name may hold bytes of no UTF-8
// character: they are written as U+FFFD rather than lose the update.
std::string Dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

namespace {

// Kept statuses beyond kMaxKept go, the oldest first, each told; true when
// any went.
bool Capped(Entries& entries) {
  size_t kept = static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.run; }));
  bool dropped = false;
  for (auto it = entries.begin(); kept > kMaxKept && it != entries.end();) {
    if (it->run) {
      ++it;
      continue;
    }
    Note("*Note: status not written, dropped: " + it->Described());
    it = entries.erase(it);
    --kept;
    dropped = true;
  }
  return dropped;
}

}  // namespace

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
  const std::string tooLarge = "larger than " + std::to_string(kMaxJournalBytes >> 20) + " MiB";
  if (opened.st_size > kMaxJournalBytes) {
    MoveAside(path, tooLarge);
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
    // Grown while it was read.
    if (text.size() > static_cast<size_t>(kMaxJournalBytes)) {
      MoveAside(path, tooLarge);
      return {};
    }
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
  }
  // A dead run's failures, entered as a login found it, count too.
  if (Capped(entries) || otherShape > 0) Save(entries);
  return entries;
}

std::string AsKept(const std::string& text) { return Json::parse(Dumped(Json(text))).get<std::string>(); }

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
  Capped(entries);
}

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

bool JournalExists() {
  std::error_code ec;
  return fs::symlink_status(RunJournalPath(), ec).type() != fs::file_type::not_found;
}

}  // namespace journal


std::optional<JournalUnsaved> JournalSaveFailure() { return journal::LastSaveFailure(); }

}  // namespace webfetchwork
