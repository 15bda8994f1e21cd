// The front end's link to the WebFetchwork program (doc/webfetchwork-calls.md):
// it reaches the program through runtime::ipc, starting it when nobody
// answers, logs in the way the web client did, and prints every event the
// downloader raises, one line each on standard error.
//
//   fetchwork::Engine engine;
//   engine.LogIn(settings);
//   const Json ids = engine.Downloader("DownloadReport", Json{"101", engine.ConnectionRef(), 1, 1});
//
// Failures come as fetchwork::Failure with the exit code they end in: 3 when
// the program or the data server cannot be reached (or the program dies
// during a call, or stays busy with another command's request), 1 when the
// request failed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runtime {
class ComError;
}
namespace runtime::ipc {
class Client;
}

namespace fetchwork {

using Json = nlohmann::json;

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C: 128 + SIGINT
inline constexpr int kExitTerminated = 143;   // 128 + SIGTERM

// Ends the command with `code`, after `what` on standard error.
class Failure : public std::runtime_error {
public:
  Failure(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int Code() const noexcept { return code_; }

private:
  int code_;
};

// A status of a task's run (`task` "NULL": of its job; an empty `message`
// there: the job's end) whose answer never came or that did not reach the
// data server, and what became of it: "shown" (the server shows it), "other"
// (another status since), "kept"
// (the engine writes it once the server is back), "unknown".
struct UnansweredStatus {
  std::string task;
  std::string message;
  std::string became;  // or "other": the server shows `shows` over it
  bool sent = true;
  std::string shows{};
};

// A task's end as the engine told it (TaskEnded).
struct TaskEnd {
  std::string task;
  std::string job;
  std::string outcome;  // "Done", "Failed", "NotQueued"
  std::string reason;
  std::string word;
  std::string message;
  std::vector<std::string> files;
  std::string mail;  // "", "Sent", "Failed: why"
  std::vector<UnansweredStatus> unanswered{};
  bool Failed() const { return outcome != "Done" || mail.rfind("Failed", 0) == 0; }
};

// How a login the data server refused is told (the engine's own words).
inline constexpr std::string_view kLoginRefused = "Unable to login to dataserver ";
// How long the engine waits for the data server's answer to a login: WebInit
// sets the transport's receive time-out to 120 s, whatever it is given.
inline constexpr std::chrono::seconds kLoginAnswerWait{120};

// What WebInit is given; the time-outs are the profile's texts.
struct LoginSettings {
  std::string name;
  std::string host;
  std::string port;
  std::string user;
  std::string password;
  std::string connectionTimeout = "60";
  std::string receiveTimeout = "120";
  std::string sendTimeout = "120";
  bool isCurrent = false;
  std::string machine;
  // A saved profile's, not --host's.
  bool saved = false;
};

// How a login failed, told by the transport's errors: a refusal raises none.
enum class LoginEnd { kRefused, kTimedOut, kAnswerLost };
// A login that failed, as the command tells it: the data server did not
// answer it within kLoginAnswerWait or its answer was lost (exit 3), or it
// refused it (exit 1, starting with kLoginRefused).
Failure LoginFailure(const LoginSettings& settings, LoginEnd how);

// Another client's request may hold the engine's one transport up to its
// receive time-out; a call the engine refuses meanwhile (the transport's busy
// error) is asked again for this long.
inline constexpr std::chrono::seconds kBusyWait{150};
// kBusyWait, or NERIMO_FETCHWORK_BUSY_WAIT whole seconds when shorter (a
// test's switch).
std::chrono::seconds BusyWait();
// What a command says once a refused call has been asked again for a second:
// the engine downloads `running`, or ("") serves another client's request.
//   waiting: the engine is downloading task 101; this command waits up to 150 s for its turn
std::string BusyWaitLine(const std::string& running, std::chrono::seconds bound);
// The command's end (exit 3) when the engine still refuses at `bound`;
// `partlyDone`: the command's request was carried out in part before.
Failure StillBusy(const std::string& running, std::chrono::seconds bound, bool partlyDone);

// Connects to the data server's port and lets go: a refused login and a
// closed port look alike to WebInit. Raises Failure 3 when nobody answers.
void CheckDataServer(const std::string& host, const std::string& port);
// The same, without raising: why nobody answers ("Connection refused"), or
// "" when the port takes the connection.
std::string DataServerUnreachable(const std::string& host, const std::string& port);

// ClientQuery's answer, the JSON text of a list of texts: each row handed to
// `take` in turn (a value that is no text as its JSON text). Raises Failure 1
// at the first value that is no row or cannot be read, after the rows before.
void ReadRows(std::string_view answer, const std::function<void(std::string_view row)>& take);

// Where the WebFetchwork program writes its errors (beside its socket).
std::filesystem::path ProgramErrorLog();

class Engine {
public:
  // Connects to the program (FETCHWORK_PROGRAM names another one to start).
  // Not `verbose`: errors without their numbers and where they were raised.
  explicit Engine(bool verbose = false);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // GetDownloader, Advise, WebInit and the connection's
  // InitializeConnectionFeatures. A login the data server has not answered
  // after a second says so on standard error; one that failed raises
  // LoginFailure.
  void LogIn(const LoginSettings& settings);

  // A call on the downloader, on the program itself ("") or on any handle.
  // A call the engine refuses with the transport's busy error (another
  // client's request waits on the data server) is asked again until it is
  // served, for BusyWait() at most; then StillBusy ends the command.
  Json Downloader(const std::string& member, const Json& args = Json::array());
  Json Call(const std::string& object, const std::string& member, const Json& args = Json::array());
  // The connection as an argument.
  Json ConnectionRef() const { return Json{{"$ref", connection_}}; }

  // ClientQuery's rows.
  std::vector<std::string> Query(const std::string& sql);
  // The same, each handed to `take` in turn, without a list of them all;
  // `fieldsApart`: a "|" or backslash inside a value escaped by a backslash.
  void EachRow(const std::string& sql, const std::function<void(std::string_view row)>& take,
               bool fieldsApart = false);

  // Reads the events that come within `limit` (returns at the first one).
  void WaitForEvents(std::chrono::milliseconds limit);

  // The NERIMO_MACRO_DEADLINE the program took as it started (an inner
  // nullopt: unset), from its EngineState; nullopt when it does not say.
  // What else the state tells is said as TellJournalUnsaved says it.
  std::optional<std::optional<std::string>> MacroDeadlineSetting();
  // Says, on standard error, when this command's NERIMO_MACRO_DEADLINE would
  // give the report macros another deadline than the running engine's.
  void TellDeadlineKept();

  // The version of the program running now, asked without starting one
  // (nullopt when none answers).
  static std::optional<std::string> RunningVersion();

  // From now on, each start and status of these tasks is a line "task N of
  // M (ID): STEP, S s" on standard error when `terminal`; otherwise a start
  // is "Task ID started".
  // A spool download's progress (TaskProgress) is one line that changes in
  // place on a terminal, else "Task ID: downloading, N bytes received" now
  // and then and "Task ID: downloaded N bytes" at its end.
  void FollowProgress(const std::vector<std::string>& ids, bool terminal);
  // Ends the terminal's progress line, when one is open, before other output.
  void EndProgressLine();
  // Given the engine's EngineState: says, once a command, that the engine
  // cannot save its journal of open runs, when the state tells so.
  void TellJournalUnsaved(const Json& state);
  // Given the engine's EngineState: when it runs a task that is not one of
  // the followed ones and none of those has made a step for a while, says
  // which task the command waits behind (once a command, as a refused call);
  // and what TellJournalUnsaved says.
  void TellQueuedWait(const Json& state);
  // Without --verbose an error of a followed task (or one without a task
  // raised while it runs), and the engine's "Download failed, Task: ..." of
  // it, wait for the task's end: printed then only when `told` (its result
  // line) does not already say them, and never when `allSaid` (the line
  // tells what they came of, a lost data server).
  void TellTaskLines(const std::string& task, const std::string& told, bool allSaid = false);
  // The (word, message) pairs a task of this command wrote while it ran.
  std::vector<std::pair<std::string, std::string>> StatusesOf(const std::string& task) const;

  // What the events of this command's own requests told (events meant for
  // every client are printed, but count for nothing here).
  int CriticalErrors() const noexcept { return criticalErrors_; }
  const std::vector<std::string>& DisplayedFiles() const noexcept { return displayed_; }
  // While held, the errors of this command's own requests are kept, not
  // printed, so that the command can say first what they mean.
  void HoldErrors(bool hold) noexcept { holdErrors_ = hold; }
  std::vector<std::string> TakeHeldErrors() { return std::exchange(heldErrors_, {}); }
  // The engine's notices of this command's requests that begin with
  // `prefix` (none when empty) are kept, not printed, so that the command
  // can say them once with what it knows besides.
  void HoldNotices(std::string prefix) { noticePrefix_ = std::move(prefix); }
  std::vector<std::string> TakeHeldNotices() { return std::exchange(heldNotices_, {}); }
  // The tasks of this command's requests that ended (or were not queued),
  // in the order told.
  const std::vector<TaskEnd>& EndedTasks() const noexcept { return ended_; }

private:
  // Call, the value read by `read` as its JSON text when given (see
  // runtime::ipc::Client::CallReading); the Json returned is then null.
  Json Call(const std::string& object, const std::string& member, const Json& args,
            const std::function<void(std::string_view valueText)>* read);
  void OnEvent(const std::string& event, const Json& args);
  bool Followed(const std::string& task) const;
  void Step(const std::string& task, const std::string& step);
  // "task N of M (ID): STEP, S s" for a followed task on a terminal, else "".
  std::string StepLine(const std::string& task, const std::string& step) const;
  void Progress(const std::string& task, uint64_t bytes, bool done);
  [[noreturn]] void Rethrow(const runtime::ComError& error) const;
  std::string RunningTask();
  // `line` on standard error, the first time only.
  void TellWaiting(const std::string& line);

  std::shared_ptr<runtime::ipc::Client> client_;
  std::string downloader_;
  std::string connection_;
  int criticalErrors_ = 0;
  std::vector<std::string> displayed_;
  std::vector<TaskEnd> ended_;
  bool verbose_ = false;
  bool holdErrors_ = false;
  std::vector<std::string> heldErrors_;
  std::string noticePrefix_;
  std::vector<std::string> heldNotices_;
  // A followed task's lines to tell at its end: (what a result line that
  // says the same holds, the line).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> taskLines_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> statuses_;
  std::vector<std::string> followed_;
  std::string running_;  // the task of this command's requests that runs now
  bool terminal_ = false;
  std::chrono::steady_clock::time_point followedSince_;
  std::chrono::steady_clock::time_point lastStep_;
  bool waitTold_ = false;
  bool journalTold_ = false;
  bool progressOpen_ = false;
  std::chrono::steady_clock::time_point lastProgress_;
  bool requestDone_ = false;
  // The login began with statuses of earlier runs kept in the prefix, which
  // it writes back: from then on something may have changed on the server.
  bool loginWritesBack_ = false;
  // Since the login began: the transport gave up waiting for an answer.
  bool answerTimedOut_ = false;
  // The data server of the login, once it began.
  struct {
    std::string host;
    std::string port;
  } server_;
  // When the call being made now was sent (its clock's count), 0 between calls.
  std::atomic<std::chrono::steady_clock::rep> attemptSince_{0};
};

}  // namespace fetchwork
