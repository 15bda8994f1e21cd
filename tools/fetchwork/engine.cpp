#include "fetchwork/engine.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stop_token>
#include <string_view>
#include <thread>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "spreadsheet/remote.hpp"
#include "webfetchwork/kept_statuses.hpp"

namespace fetchwork {

namespace {

using Clock = std::chrono::steady_clock;

// A job request may take minutes before the engine answers.
constexpr std::chrono::minutes kCallDeadline{30};
// The transport's busy error as it reaches a client of the engine.
constexpr int32_t kTransportBusy =
    runtime::ComNumber(markupworks::kTransportErrorBase + markupworks::XMLProcReentrantError);
constexpr std::chrono::milliseconds kBusyPause{200};
// A wait for the engine longer than this says why.
constexpr std::chrono::seconds kSilentWait{1};
// Off a terminal, a download's progress is a line at most this often.
constexpr std::chrono::seconds kPlainProgressEvery{5};
// How long the data server's port may take to accept.
constexpr std::chrono::seconds kPortCheckDeadline{10};
// The transport's time-out of an answer, as it reaches a client.
constexpr int32_t kTransportAnswerTimedOut =
    runtime::ComNumber(markupworks::kTransportErrorBase + markupworks::XMLProcQueryTimeout);
// The ipc's call error: the program went away during the call.
constexpr int32_t kIpcCallFailed = static_cast<int32_t>(0x800706BEu);

using markupworks::IsTransportError;

// How the engine's task types tell a download's failure besides the error.
constexpr std::string_view kTaskDownloadFailed = "Download failed, Task: ";

std::string DownloadingLine(const std::string& task) {
  return "waiting: the engine is downloading task " + OneLine(task);
}

// What holds the engine while it refuses calls as busy: its run of `running`,
// or ("") another client's request that waits on the data server.
std::string BusyWith(const std::string& running) {
  return running.empty() ? "busy with another command's request to the data server"
                         : "downloading task " + OneLine(running);
}

// The members that change nothing, in the engine or on the server; every
// other one is a request whose fate Ctrl-C tells.
bool ChangesNothing(const std::string& member) {
  static const std::set<std::string> kReadOnly{
      "GetDownloader", "WebInit",      "InitializeConnectionFeatures", "Advise",     "ClientQuery",
      "EngineState",   "FileVersion",  "CurrentInstallType",           "QueueCount", "TaskIds",
      "ServerProcessId", "DownloadLogFile"};
  return kReadOnly.count(member) > 0;
}

// `line` on standard error once one attempt of a call (its start in
// `since`, 0 between attempts) has lasted kSilentWait, unless the waiter has
// ended before: a refused attempt, which the busy line explains, is no wait
// of the call's own.
class SlowAttemptLine {
public:
  SlowAttemptLine(std::string line, const std::atomic<Clock::rep>& since)
      : thread_([this, &since, line = std::move(line)](const std::stop_token& stop) {
          std::unique_lock lock(mutex_);
          for (;;) {
            const Clock::rep began = since.load();
            const Clock::time_point from = began == 0 ? Clock::now() : Clock::time_point(Clock::duration(began));
            ended_.wait_until(lock, stop, from + kSilentWait, [] { return false; });
            if (stop.stop_requested()) return;
            if (began != 0 && since.load() == began) break;
          }
          std::fprintf(stderr, "%s\n", line.c_str());
          std::fflush(stderr);
        }) {}

private:
  std::mutex mutex_;
  std::condition_variable_any ended_;
  std::jthread thread_;
};

std::filesystem::path EngineProgram() {
  const char* named = std::getenv("FETCHWORK_PROGRAM");
  if (named == nullptr || *named == '\0') return runtime::ProgramPath("webfetchwork");
  const std::string program(named);
  if (program.find('/') != std::string::npos) return program;
  return runtime::ProgramPath(program);
}

// ClientQuery's answer, a list of texts, handed to `take` one by one as the
// parser meets them. A value that is no text goes as its JSON text.
class RowReader final : public nlohmann::json_sax<Json> {
public:
  // The first `skip` rows were handed over already.
  RowReader(const std::function<void(std::string_view row)>& take, size_t skip) : take_(take), skip_(skip) {}

  bool null() override { return Scalar(Json()); }
  bool boolean(bool value) override { return Scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return Scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Scalar(Json(value)); }
  bool string(string_t& value) override {
    if (!InList()) return Nested();
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    take_(value);
    return true;
  }
  bool binary(binary_t&) override { return Nested(); }
  bool start_object(std::size_t) override { return Nested(); }
  bool key(string_t&) override { return Nested(); }
  bool end_object() override { return Nested(); }
  bool start_array(std::size_t) override {
    if (opened_) return Nested();
    opened_ = true;
    return true;
  }
  bool end_array() override {
    closed_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // The engine sends a list; anything else it never sends.
  bool nested = false;

private:
  bool InList() const { return opened_ && !closed_; }
  bool Nested() {
    nested = true;
    return false;
  }
  bool Scalar(const Json& value) {
    // Null alone is no rows, as an empty list.
    if (!opened_ && value.is_null()) return true;
    if (!InList()) return Nested();
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    take_(value.dump());
    return true;
  }

  const std::function<void(std::string_view row)>& take_;
  size_t skip_ = 0;
  bool opened_ = false;
  bool closed_ = false;
};

void ReadParsed(std::string_view text, const std::function<void(std::string_view row)>& take, size_t skip) {
  RowReader reader(take, skip);
  if (Json::sax_parse(text, &reader)) return;
  throw Failure(kExitFailed, reader.nested ? "the engine answered the query with something other than rows"
                                           : "the engine's answer to the query could not be read");
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// The length of the text of printable ASCII, no escape in it, that starts
// the string whose opening quote is at `at`, up to its closing quote; npos
// when the string holds anything else or does not end.
size_t PlainTextLength(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"') return i - at - 1;
    if (byte < 0x20 || byte >= 0x80 || byte == '\\') return std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

// The rows come mostly as plain texts, handed over from the answer's own
// bytes. At the first thing that is not one, the parser reads the whole
// answer, past the rows handed over already: rows and failures are the
// parser's own.
void ReadRows(std::string_view text, const std::function<void(std::string_view row)>& take) {
  size_t taken = 0;
  size_t at = SkipBlanks(text, 0);
  if (at < text.size() && text[at] == '[') {
    at = SkipBlanks(text, at + 1);
    if (at < text.size() && text[at] == ']') return ReadParsed(text, take, 0);
    while (at < text.size() && text[at] == '"') {
      const size_t length = PlainTextLength(text, at);
      if (length == std::string_view::npos) break;
      const size_t next = SkipBlanks(text, at + length + 2);
      if (next == text.size() || (text[next] != ',' && text[next] != ']')) break;
      take(text.substr(at + 1, length));
      ++taken;
      at = next;
      if (text[at] == ']') {
        if (SkipBlanks(text, at + 1) == text.size()) return;
        break;
      }
      at = SkipBlanks(text, at + 1);
    }
  }
  ReadParsed(text, take, taken);
}

std::chrono::seconds BusyWait() {
  const char* text = std::getenv("NERIMO_FETCHWORK_BUSY_WAIT");
  if (text == nullptr) return kBusyWait;
  int seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, seconds);
  if (error != std::errc() || last != end || seconds <= 0 || seconds >= kBusyWait.count()) return kBusyWait;
  return std::chrono::seconds(seconds);
}

std::string BusyWaitLine(const std::string& running, std::chrono::seconds bound) {
  return (running.empty() ? std::string("waiting: the engine is serving another request to the data server")
                          : DownloadingLine(running)) +
         "; this command waits up to " + std::to_string(bound.count()) + " s for its turn";
}

Failure StillBusy(const std::string& running, std::chrono::seconds bound, bool partlyDone) {
  return Failure(kExitUnreachable, "the engine is still " + BusyWith(running) + " after " +
                                       std::to_string(bound.count()) + " s; " +
                                       (partlyDone ? "the request was carried out in part; the rest was not sent"
                                                   : "the request was not sent") +
                                       "; try again later");
}

std::string DataServerUnreachable(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) return ::gai_strerror(rc);
  std::string why = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    int error = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd waiter{fd, POLLOUT, 0};
        const int ready =
            ::poll(&waiter, 1, static_cast<int>(std::chrono::milliseconds(kPortCheckDeadline).count()));
        socklen_t length = sizeof error;
        error = ready <= 0 ? ETIMEDOUT : 0;
        if (ready > 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
    }
    ::close(fd);
    if (error == 0) {
      ::freeaddrinfo(found);
      return "";
    }
    why = std::strerror(error);
  }
  ::freeaddrinfo(found);
  return why;
}

void CheckDataServer(const std::string& host, const std::string& port) {
  const std::string why = DataServerUnreachable(host, port);
  if (why.empty()) return;
  throw Failure(kExitUnreachable, "the data server " + host + ":" + port + " cannot be reached: " + why +
                                      "; check that it runs and the host and port ('fetchwork profile list')");
}

std::filesystem::path ProgramErrorLog() {
  return runtime::ipc::SocketPath("webfetchwork").parent_path() / "webfetchwork.err";
}

// The link's own errors (the program cannot be started or reached, or it
// went away) end in 3; a member's error is the request's failure.
void Engine::Rethrow(const runtime::ComError& error) const {
  if (error.Source() == "runtime.ipc") {
    const bool died = error.Number() == kIpcCallFailed || error.Number() == runtime::errRemoteServerUnavailable;
    if (died) {
      throw Failure(kExitUnreachable, "the engine (the WebFetchwork program) ended during the command; its errors "
                                      "are in " + ProgramErrorLog().string() +
                                      "; the next command starts a new one" +
                                      (verbose_ ? " (" + OneLine(error.Description()) + ")" : ""));
    }
    // The engine answered, but its answer could not cross (one too long).
    if (error.Number() == runtime::errInvalidProcedureCall) {
      throw Failure(kExitFailed, "the engine could not hand over its answer: " + PlainText(error.Description()));
    }
    throw Failure(kExitUnreachable, "the WebFetchwork program cannot be reached: " + PlainText(error.Description()) +
                                        "; its errors are in " + ProgramErrorLog().string());
  }
  // The transport's error of a data server that went away (during a login's
  // write-back, say) is the server's, told as everywhere else.
  if (IsTransportError(error.Number()) && !server_.host.empty()) {
    CheckDataServer(server_.host, server_.port);
  }
  if (!verbose_) throw Failure(kExitFailed, PlainText(error.Description()));
  throw Failure(kExitFailed, "error " + std::to_string(error.Number()) + " (" + error.Source() +
                                 "): " + LinesIndented(error.Description()));
}

Engine::Engine(bool verbose) : verbose_(verbose) {
  runtime::ipc::ClientOptions options;
  options.service = "webfetchwork";
  options.program = EngineProgram();
  options.largePageHeap = true;
  options.callDeadline = kCallDeadline;
  // A program that dies ends the command: a new one would not know its handles.
  options.restartServer = false;
  try {
    client_ = std::make_shared<runtime::ipc::Client>(options);
  } catch (const runtime::ComError& error) {
    throw Failure(kExitUnreachable, "the WebFetchwork program cannot be reached: " + PlainText(error.Description()) +
                                        "; its errors are in " + ProgramErrorLog().string());
  }
  client_->OnEvent([this](const std::string& event, const Json& given) { OnEvent(event, given); });
}

Engine::~Engine() = default;

void Engine::OnEvent(const std::string& event, const Json& given) {
  Json args = given.is_array() ? given : Json::array();
  // The engine marks what it tells every client; the rest is this command's.
  const bool forEveryone = !args.empty() && args.back().is_object() && args.back().value("to", "") == "all";
  if (forEveryone) args.erase(args.size() - 1);
  const auto text = [&](size_t i) { return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : ""; };
  if (event == "TaskProgress") {
    if (forEveryone) return;
    const bool counted = args.size() > 2 && args[2].is_number_unsigned();
    Progress(text(0), counted ? args[2].get<uint64_t>() : 0, args.size() > 3 && args[3] == true);
    std::fflush(stderr);
    return;
  }
  EndProgressLine();
  if (event == "TaskStarted") {
    if (!forEveryone) {
      running_ = text(0);
      Step(text(0), "started");
    }
  } else if (event == "TaskStatus") {
    if (forEveryone) return;
    statuses_[text(0)].emplace_back(text(2), text(3));
    Step(text(0), text(3).empty() ? text(2) : text(3));
  } else if (event == "TaskEnded") {
    if (forEveryone) return;
    if (running_ == text(0)) running_.clear();
    TaskEnd end{text(0), text(1), text(2), text(3), text(4), text(5), {}, text(7)};
    if (args.size() > 6 && args[6].is_array()) {
      for (const Json& file : args[6]) {
        if (file.is_string()) end.files.push_back(file.get<std::string>());
      }
    }
    if (args.size() > 8 && args[8].is_array()) {
      for (const Json& u : args[8]) {
        if (!u.is_array() || u.size() < 4 || !u[0].is_string() || !u[1].is_string() || !u[2].is_string()) continue;
        end.unanswered.push_back({u[0].get<std::string>(), u[1].get<std::string>(), u[2].get<std::string>(),
                                  u[3] != false,
                                  u.size() > 4 && u[4].is_string() ? u[4].get<std::string>() : std::string()});
      }
    }
    ended_.push_back(std::move(end));
  } else {
    // An error without a task, raised while this command's task runs, is
    // the run's (a status write that failed, a macro that did not end).
    if (event == "CriticalError" && !forEveryone && text(2).empty() && !running_.empty() && args.size() > 2) {
      args[2] = running_;
    }
    const std::string line = EventLine(event, args, verbose_);
    // A followed task's failure as its result line will tell it: (task, text).
    std::pair<std::string, std::string> failure;
    if (event == "CriticalError") {
      failure = {text(2), ErrorText(text(1), text(2))};
    } else if (event == "InformationalMsg" && text(0).starts_with(kTaskDownloadFailed)) {
      const std::string rest = text(0).substr(kTaskDownloadFailed.size());
      const size_t blank = rest.find(' ');
      failure = {rest.substr(0, blank), blank == std::string::npos ? "" : PlainText(rest.substr(blank + 1))};
    }
    if (holdErrors_ && !forEveryone && event == "CriticalError") {
      heldErrors_.push_back(line);
    } else if (!forEveryone && event == "InformationalMsg" && !noticePrefix_.empty() &&
               text(0).starts_with(noticePrefix_)) {
      heldNotices_.push_back(text(0));
    } else if (!verbose_ && !forEveryone && !failure.first.empty() && Followed(failure.first)) {
      taskLines_[failure.first].emplace_back(failure.second, line);
    } else if (!line.empty()) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!forEveryone && event == "CriticalError") {
      ++criticalErrors_;
      if (!args.empty() && args[0].is_number_integer() && args[0].get<int64_t>() == kTransportAnswerTimedOut) {
        answerTimedOut_ = true;
      }
    }
    if (!forEveryone && event == "DisplayFile" && !args.empty() && args[0].is_string()) {
      displayed_.push_back(args[0].get<std::string>());
    }
  }
  std::fflush(stderr);
}

void Engine::FollowProgress(const std::vector<std::string>& ids, bool terminal) {
  followed_ = ids;
  terminal_ = terminal;
  followedSince_ = Clock::now();
  lastStep_ = followedSince_;
}

bool Engine::Followed(const std::string& task) const {
  return std::find(followed_.begin(), followed_.end(), task) != followed_.end();
}

void Engine::TellJournalUnsaved(const Json& state) {
  if (journalTold_ || !state.is_object()) return;
  const Json unsaved = state.value("journalUnsaved", Json());
  if (!unsaved.is_object() || !unsaved.value("path", Json()).is_string() || !unsaved.value("why", Json()).is_string()) {
    return;
  }
  journalTold_ = true;
  EndProgressLine();
  std::error_code error;
  std::fprintf(stderr, "%s\n",
               JournalUnsavedLine(unsaved["path"].get<std::string>(), unsaved["why"].get<std::string>(),
                                  std::filesystem::symlink_status(unsaved["path"].get<std::string>(), error).type() !=
                                      std::filesystem::file_type::not_found)
                   .c_str());
  std::fflush(stderr);
}

void Engine::TellQueuedWait(const Json& state) {
  TellJournalUnsaved(state);
  if (waitTold_ || Clock::now() - lastStep_ < kSilentWait) return;
  if (!state.is_object() || !state.value("running", Json()).is_string()) return;
  const std::string running = state["running"].get<std::string>();
  if (Followed(running)) return;
  TellWaiting(DownloadingLine(running));
}

void Engine::TellWaiting(const std::string& line) {
  if (waitTold_) return;
  waitTold_ = true;
  EndProgressLine();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string Engine::StepLine(const std::string& task, const std::string& step) const {
  const auto at = std::find(followed_.begin(), followed_.end(), task);
  if (!terminal_ || at == followed_.end()) return {};
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - followedSince_).count();
  char line[160];
  std::snprintf(line, sizeof line, "task %zu of %zu (", static_cast<size_t>(at - followed_.begin()) + 1,
                followed_.size());
  return line + OneLine(task) + "): " + step + ", " + std::to_string(elapsed) + " s";
}

void Engine::Step(const std::string& task, const std::string& step) {
  if (Followed(task)) lastStep_ = Clock::now();
  const std::string line = StepLine(task, PlainText(step));
  if (line.empty()) {
    if (step == "started") std::fprintf(stderr, "Task %s started\n", OneLine(task).c_str());
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// On a terminal one line that changes in place; otherwise a line now and
// then, and the total.
void Engine::Progress(const std::string& task, uint64_t bytes, bool done) {
  if (Followed(task)) lastStep_ = Clock::now();
  const std::string count = std::to_string(bytes);
  const std::string step = done ? "downloaded " + count + " bytes" : "downloading, " + count + " bytes received";
  if (const std::string line = StepLine(task, step); !line.empty()) {
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    progressOpen_ = true;
    return;
  }
  const auto now = Clock::now();
  if (!done && lastProgress_ != Clock::time_point{} && now - lastProgress_ < kPlainProgressEvery) return;
  lastProgress_ = done ? Clock::time_point{} : now;
  std::fprintf(stderr, "Task %s: %s\n", OneLine(task).c_str(), step.c_str());
}

void Engine::EndProgressLine() {
  if (!progressOpen_) return;
  progressOpen_ = false;
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

void Engine::TellTaskLines(const std::string& task, const std::string& told, bool allSaid) {
  const auto held = taskLines_.find(task);
  if (held == taskLines_.end()) return;
  for (const auto& [text, line] : held->second) {
    if (allSaid) continue;
    if (text.empty() || told.find(text) == std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
  }
  taskLines_.erase(held);
  std::fflush(stderr);
}

std::vector<std::pair<std::string, std::string>> Engine::StatusesOf(const std::string& task) const {
  const auto found = statuses_.find(task);
  return found == statuses_.end() ? std::vector<std::pair<std::string, std::string>>{} : found->second;
}

std::optional<std::string> Engine::RunningVersion() {
  // Looked for without RunDir(), which would make the folder.
  if (!std::filesystem::exists(runtime::Prefix() / "run" / "webfetchwork.sock")) return std::nullopt;
  try {
    runtime::ipc::ClientOptions options;
    options.service = "webfetchwork";
    options.restartServer = false;
    options.callDeadline = std::chrono::seconds(10);
    options.startDeadline = std::chrono::seconds(2);
    runtime::ipc::Client client(options);
    const Json downloader = client.Call("CGetDownloader", "GetDownloader", Json::array());
    if (!downloader.is_object() || !downloader.value("$ref", Json()).is_string()) return std::nullopt;
    const Json version = client.Call(downloader["$ref"].get<std::string>(), "FileVersion", Json::array());
    return version.is_string() ? std::optional<std::string>(version.get<std::string>()) : std::nullopt;
  } catch (const runtime::ComError&) {
    return std::nullopt;
  }
}

Json Engine::Call(const std::string& object, const std::string& member, const Json& args) {
  return Call(object, member, args, nullptr);
}

Json Engine::Call(const std::string& object, const std::string& member, const Json& args,
                  const std::function<void(std::string_view valueText)>* read) {
  const bool request = !ChangesNothing(member);
  const auto since = Clock::now();
  const std::chrono::seconds bound = BusyWait();
  const auto deadline = since + bound;
  for (;;) {
    try {
      if (request) {
        InterruptTells("the request was sent; the engine carries it out without this command");
      } else if (!requestDone_) {
        InterruptTells(loginWritesBack_ ? "the login may have written back statuses kept from earlier runs; "
                                          "nothing else was changed"
                                        : "nothing was changed");
      }
      Json answer;
      struct Attempt {
        std::atomic<Clock::rep>& since;
        ~Attempt() { since.store(0); }
      } attempt{attemptSince_};
      attemptSince_.store(Clock::now().time_since_epoch().count());
      if (read) {
        client_->CallReading(object, member, args, *read);
      } else {
        answer = client_->Call(object, member, args);
      }
      if (request) {
        requestDone_ = true;
        InterruptTells("the request was carried out");
      }
      return answer;
    } catch (const runtime::ComError& error) {
      if (error.Number() != kTransportBusy) Rethrow(error);
      // The busy error is the engine's state, not this call's failure.
      if (Clock::now() >= deadline) throw StillBusy(RunningTask(), bound, requestDone_);
    }
    // Refused before anything was done: nothing of this call reached the engine.
    InterruptTells(requestDone_ ? "the request was carried out in part; the rest was not sent"
                                : "the request was not sent (the engine was busy)");
    if (!waitTold_ && Clock::now() - since >= kSilentWait) TellWaiting(BusyWaitLine(RunningTask(), bound));
    std::this_thread::sleep_for(kBusyPause);
  }
}

// Why a call is refused: the engine's run, or ("") another client's request
// that waits on the data server (EngineState is answered without the server).
std::string Engine::RunningTask() {
  try {
    const Json state = client_->Call("", "EngineState", Json::array());
    if (state.is_object() && state.value("running", Json()).is_string()) return state["running"].get<std::string>();
  } catch (const runtime::ComError&) {
  }
  return "";
}

Json Engine::Downloader(const std::string& member, const Json& args) { return Call(downloader_, member, args); }

Failure LoginFailure(const LoginSettings& settings, LoginEnd how) {
  const std::string where = settings.host + ":" + settings.port;
  if (how == LoginEnd::kAnswerLost) {
    return Failure(kExitUnreachable, "the answer of the data server " + where + " to the login was lost; try again");
  }
  if (how == LoginEnd::kTimedOut) {
    return Failure(kExitUnreachable, "the data server did not answer the login within " +
                                         std::to_string(kLoginAnswerWait.count()) + " s; " + where +
                                         " takes connections but answers late: try again later");
  }
  return Failure(kExitFailed, std::string(kLoginRefused) + where + "; check the user name and password" +
                                  (settings.saved ? " ('fetchwork profile add' saves a profile again with new ones)"
                                                  : ""));
}

void Engine::LogIn(const LoginSettings& settings) {
  server_ = {settings.host, settings.port};
  const Json downloader = Call("CGetDownloader", "GetDownloader");
  if (!downloader.is_object() || !downloader.value("$ref", Json()).is_string()) {
    throw Failure(kExitFailed, "the WebFetchwork program made no downloader");
  }
  downloader_ = downloader["$ref"].get<std::string>();
  // Advised first, so that the login's own errors come too: a refused login
  // raises none, one whose answer did not come in time the transport's.
  Downloader("Advise");
  answerTimedOut_ = false;
  const int errorsBefore = criticalErrors_;
  HoldErrors(true);
  // They tell why the login failed; they fail no request of the command.
  const auto tellHeld = [this, errorsBefore](bool print) {
    HoldErrors(false);
    criticalErrors_ = errorsBefore;
    for (const std::string& line : TakeHeldErrors()) {
      if (print) std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
  };
  std::error_code noJournal;
  loginWritesBack_ = loginWritesBack_ || std::filesystem::exists(webfetchwork::RunJournalPath(), noJournal);
  Json connection;
  try {
    // The login's answer, or the statuses an earlier run left unwritten,
    // which the engine writes back during the login.
    const SlowAttemptLine waiting("waiting: the login at the data server " + settings.host + ":" + settings.port +
                                      " has not ended yet; the engine waits up to " +
                                      std::to_string(kLoginAnswerWait.count()) + " s for each of the server's answers",
                                  attemptSince_);
    connection = Downloader("WebInit", Json{settings.name, settings.user, settings.password, settings.host,
                                            settings.port, settings.connectionTimeout, settings.receiveTimeout,
                                            settings.sendTimeout, settings.isCurrent ? "True" : "False",
                                            settings.machine});
  } catch (...) {
    tellHeld(true);
    throw;
  }
  const bool connected = connection.is_object() && connection.value("$ref", Json()).is_string();
  const bool timedOut = !connected && answerTimedOut_;
  const bool transportFailed = criticalErrors_ > errorsBefore;
  tellHeld(!timedOut || verbose_);
  if (!connected) {
    throw LoginFailure(settings, timedOut          ? LoginEnd::kTimedOut
                                 : transportFailed ? LoginEnd::kAnswerLost
                                                   : LoginEnd::kRefused);
  }
  connection_ = connection["$ref"].get<std::string>();
  // The web client did this after its login, so enterprise grouping is reached.
  Call(connection_, "InitializeConnectionFeatures");
}

std::optional<std::optional<std::string>> Engine::MacroDeadlineSetting() {
  const Json state = Call("", "EngineState");
  TellJournalUnsaved(state);
  if (!state.is_object() || !state.contains("macroDeadlineSetting")) return std::nullopt;
  const Json& setting = state["macroDeadlineSetting"];
  return setting.is_string() ? std::optional<std::string>(setting.get<std::string>()) : std::nullopt;
}

void Engine::TellDeadlineKept() {
  std::optional<std::optional<std::string>> engine;
  try {
    engine = MacroDeadlineSetting();
  } catch (const Failure&) {
    // Nothing to tell: the command's own next call says what went wrong.
  }
  if (!engine) return;
  if (const std::string line = DeadlineKeptLine(*engine, spreadsheet::remote::MacroDeadlineText()); !line.empty()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

std::vector<std::string> Engine::Query(const std::string& sql) {
  std::vector<std::string> out;
  EachRow(sql, [&out](std::string_view row) { out.emplace_back(row); });
  return out;
}

void Engine::EachRow(const std::string& sql, const std::function<void(std::string_view row)>& take,
                     bool fieldsApart) {
  // A long answer is read as it is parsed: its rows are never all held.
  const std::function<void(std::string_view)> read = [&take](std::string_view text) { ReadRows(text, take); };
  Call(downloader_, "ClientQuery", fieldsApart ? Json{ConnectionRef(), sql, true} : Json{ConnectionRef(), sql}, &read);
}

void Engine::WaitForEvents(std::chrono::milliseconds limit) {
  try {
    client_->PumpEvents();
    const int fd = client_->Fd();
    if (fd < 0) return;
    pollfd waiter{fd, POLLIN, 0};
    if (::poll(&waiter, 1, static_cast<int>(limit.count())) > 0) client_->PumpEvents();
  } catch (const runtime::ComError& error) {
    Rethrow(error);
  }
}

}  // namespace fetchwork
