#include "fetchwork/command_line.hpp"

#include <CLI/CLI.hpp>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fetchwork/engine.hpp"
#include "fetchwork/output.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/prefix.hpp"
#include "runtime/process.hpp"
#include "runtime/registry.hpp"
#include "toolbase/cemail_options.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/cprofiles.hpp"

namespace fetchwork {

namespace {

// The published values of the download requests.
const std::map<std::string, int> kOutputs{{"excel", 1}, {"log", 2}, {"map", 3}, {"raw", 4}};
const std::map<std::string, int> kGroupings{{"default", 1}, {"individual", 2}, {"server", 3}, {"report", 4}};
constexpr int kIdIsTask = 1;
constexpr int kIdIsJob = 2;
constexpr const char* kDefaultPort = "6444";
constexpr std::chrono::milliseconds kPollInterval{250};

[[noreturn]] void Usage(const std::string& what) { throw Failure(kExitUsage, what); }

// Ctrl-C ends a command at once, but only stops the waiting of a download.
std::atomic<bool> g_waiting{false};
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  if (!g_waiting.load()) ::_exit(kExitInterrupted);
  g_interrupted.store(true);
}

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

std::optional<std::string>& EnvironmentPassword() {
  static std::optional<std::string> password;
  return password;
}

// FETCHWORK_PASSWORD leaves the environment as the program starts, so that
// the programs it starts (the engine, and those the engine starts) never
// inherit it; its text is wiped in place too, which /proc shows otherwise.
void TakePasswordFromEnvironment() {
  char* given = std::getenv("FETCHWORK_PASSWORD");
  if (given == nullptr) return;
  EnvironmentPassword() = std::string(given);
  std::fill(given, given + std::strlen(given), '\0');
  ::unsetenv("FETCHWORK_PASSWORD");
}

// The password from FETCHWORK_PASSWORD or one line of standard input (not
// echoed on a terminal); never from the command line.
std::string ReadPassword() {
  if (EnvironmentPassword()) return *EnvironmentPassword();
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!read) Usage("no password: give it on standard input or in FETCHWORK_PASSWORD");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// SQL text literal.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::shared_ptr<toolbase::CProfiles> StoredProfiles() {
  auto profiles = std::make_shared<toolbase::CProfiles>();
  profiles->LoadFromRegistry();
  return profiles;
}

// The options every command that logs in takes.
struct LoginOptions {
  std::string profile;
  std::string host;
  std::string port;
  std::string user;
  std::string machine;
  bool tsv = false;
};

// Where to log in, checked before anything is sent.
LoginSettings ResolveLogin(const LoginOptions& o) {
  LoginSettings settings;
  if (!o.host.empty()) {
    if (!o.profile.empty()) Usage("--profile and --host exclude each other");
    if (o.user.empty()) Usage("--host needs --user");
    settings.name = "fetchwork";
    settings.host = o.host;
    settings.port = o.port.empty() ? kDefaultPort : o.port;
    settings.user = o.user;
    settings.password = ReadPassword();
  } else {
    if (!o.port.empty() || !o.user.empty()) Usage("--port and --user go with --host");
    const auto profiles = StoredProfiles();
    const std::shared_ptr<toolbase::CProfile> profile =
        o.profile.empty() ? profiles->CurrentProfile() : profiles->Item(runtime::Variant(o.profile));
    if (!profile) {
      Usage(o.profile.empty() ? "no current profile: give --profile NAME or --host, --port and --user"
                              : "no profile named \"" + o.profile + "\"");
    }
    settings.name = profile->Name();
    settings.host = profile->RemoteHost();
    settings.port = profile->RemotePort().empty() ? kDefaultPort : profile->RemotePort();
    settings.user = profile->uId();
    settings.password = profile->PWD();
    settings.connectionTimeout = profile->ConnectionTimeout();
    settings.receiveTimeout = profile->ReceiveTimeout();
    settings.sendTimeout = profile->SendTimeout();
    settings.isCurrent = profile->IsCurrent();
  }
  settings.machine = o.machine.empty() ? HostName() : o.machine;
  return settings;
}

// One command's run: the login, then its calls; its events count.
class Command {
public:
  explicit Command(const LoginOptions& options) : settings_(ResolveLogin(options)) {}

  Engine& LogIn() {
    CheckDataServer(settings_.host, settings_.port);
    engine_ = std::make_unique<Engine>();
    engine_->LogIn(settings_);
    return *engine_;
  }
  const LoginSettings& Settings() const { return settings_; }
  // 1 when a CriticalError came during the command.
  int Outcome(bool failed = false) const {
    return failed || (engine_ && engine_->CriticalErrors() > 0) ? kExitFailed : kExitOk;
  }

private:
  LoginSettings settings_;
  std::unique_ptr<Engine> engine_;
};

void PrintRows(const std::vector<std::string>& header, const std::vector<std::string>& rows, bool tsv) {
  std::vector<std::vector<std::string>> split;
  for (const std::string& row : rows) split.push_back(SplitRow(row));
  PrintTable(stdout, header, split, tsv);
}

std::string StatusFilter(const std::string& word) {
  return "LOWER(STATUS_WORD) = LOWER(" + Quoted(word) + ")";
}

int Jobs(const LoginOptions& o, const std::string& status) {
  Command command(o);
  Engine& engine = command.LogIn();
  std::string sql = "SELECT JOB_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("GROUP_NAME") + ", " +
                    EscapedColumn("OWNER") + ", " + EscapedColumn("SCHEDULE_NAME") + ", JOB_SCHEDULED_START, " +
                    EscapedColumn("STATUS_MESSAGE") + " FROM REPORT_GROUP_STATUS_V";
  if (!status.empty()) sql += " WHERE " + StatusFilter(status);
  sql += " ORDER BY JOB_ID";
  PrintRows({"JOB", "STATUS", "GROUP", "OWNER", "SCHEDULE", "START", "MESSAGE"}, engine.Query(sql), o.tsv);
  return command.Outcome();
}

int Tasks(const LoginOptions& o, std::optional<int32_t> job, const std::string& status) {
  Command command(o);
  Engine& engine = command.LogIn();
  std::string sql = "SELECT TASK_ID, JOB_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("REPORT_TYPE") +
                    ", " + EscapedColumn("REPORT_NAME") + ", TASK_STARTED, TASK_ENDED, " +
                    EscapedColumn("STATUS_MESSAGE") + " FROM REPORT_STATUS_V";
  std::vector<std::string> conditions;
  if (job) conditions.push_back("JOB_ID = " + std::to_string(*job));
  if (!status.empty()) conditions.push_back(StatusFilter(status));
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  sql += " ORDER BY TASK_ID";
  PrintRows({"TASK", "JOB", "STATUS", "TYPE", "REPORT", "STARTED", "ENDED", "MESSAGE"}, engine.Query(sql), o.tsv);
  return command.Outcome();
}

// One line a task: its outcome, its last status, why it failed, its files
// and its mail.
void PrintTaskEnd(Engine& engine, const TaskEnd& end) {
  std::string word = end.word;
  std::string message = end.message;
  if (word.empty() && end.outcome != "NotQueued") {
    // A task type that wrote no status of its own: the server's row, when
    // the server still answers.
    try {
      const std::vector<std::string> rows =
          engine.Query("SELECT TASK_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("STATUS_MESSAGE") +
                       " FROM REPORT_STATUS_V WHERE TASK_ID = " + std::to_string(std::atoll(end.task.c_str())));
      if (!rows.empty()) {
        const std::vector<std::string> fields = SplitRow(rows.front());
        word = fields.size() > 1 ? fields[1] : "";
        message = fields.size() > 2 ? fields[2] : "";
      }
    } catch (const Failure& failure) {
      if (failure.Code() != kExitFailed) throw;
    }
  }
  std::string line = "Task " + end.task + ": " + end.outcome;
  if (!word.empty() || !message.empty()) line += ": " + EscapeValue(word) + ": " + EscapeValue(message);
  if (!end.reason.empty()) line += " (" + OneLine(end.reason) + ")";
  std::string files;
  for (const std::string& file : end.files) files += (files.empty() ? "" : ", ") + EscapeValue(file);
  line += "; output: " + (files.empty() ? std::string("none") : files);
  constexpr std::string_view kFailed = "Failed";
  if (end.mail.empty()) {
    line += "; mail: not mailed";
  } else if (end.mail == "Sent") {
    line += "; mail: sent";
  } else {
    line += "; mail: failed" + OneLine(end.mail.substr(std::min(end.mail.size(), kFailed.size())));
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// How often a download that waits for its tasks' ends asks whether they are
// still queued or running (a task the engine let go of without an end).
constexpr int kPollsPerCheck = 4;

// Waits for the end of every task in `ids` (TaskEnded), printing each as it
// comes; a task that leaves the engine without one ends as failed.
std::vector<TaskEnd> WaitForTasks(Engine& engine, const std::vector<std::string>& ids) {
  std::vector<TaskEnd> ends;
  std::set<std::string> open(ids.begin(), ids.end());
  size_t told = 0;
  const auto interrupted = [] {
    if (!g_interrupted.load()) return;
    g_waiting.store(false);
    throw Failure(kExitInterrupted, "interrupted: the tasks go on in the engine");
  };
  g_waiting.store(true);
  for (int polls = 0;; ++polls) {
    for (; told < engine.EndedTasks().size(); ++told) {
      const TaskEnd& end = engine.EndedTasks()[told];
      if (open.erase(end.task) == 0) continue;
      ends.push_back(end);
      PrintTaskEnd(engine, end);
    }
    if (open.empty()) break;
    interrupted();
    if (polls % kPollsPerCheck == kPollsPerCheck - 1) {
      // Events come before the reply that follows them: a task neither
      // queued nor running now has ended without telling.
      const Json state = engine.Call("", "EngineState");
      std::set<std::string> present;
      if (state["running"].is_string()) present.insert(state["running"].get<std::string>());
      for (const Json& key : state["queued"]) {
        if (key.is_string()) present.insert(key.get<std::string>());
      }
      for (; told < engine.EndedTasks().size(); ++told) {
        const TaskEnd& end = engine.EndedTasks()[told];
        if (open.erase(end.task) == 0) continue;
        ends.push_back(end);
        PrintTaskEnd(engine, end);
      }
      for (auto it = open.begin(); it != open.end();) {
        if (present.count(*it)) {
          ++it;
          continue;
        }
        TaskEnd lost{*it, "", "Failed", "the engine let go of the task without an end", "", "", {}, ""};
        ends.push_back(lost);
        PrintTaskEnd(engine, lost);
        it = open.erase(it);
      }
      if (open.empty()) break;
    }
    engine.WaitForEvents(kPollInterval);
    interrupted();
  }
  g_waiting.store(false);
  return ends;
}

struct Target {
  std::optional<int32_t> task;
  std::optional<int32_t> job;

  void Check() const {
    if (task.has_value() == job.has_value()) Usage("give either --task N or --job N");
  }
  std::string Id() const { return std::to_string(task ? *task : *job); }
};

int Download(const LoginOptions& o, const Target& target, const std::string& output, const std::string& grouping,
             bool noWait) {
  target.Check();
  Command command(o);
  Engine& engine = command.LogIn();
  const Json args{target.Id(), engine.ConnectionRef(), kOutputs.at(output), kGroupings.at(grouping)};
  const Json handedOn = engine.Downloader(target.task ? "DownloadReport" : "DownloadReportGroup", args);
  std::vector<std::string> ids;
  if (handedOn.is_array()) {
    for (const Json& id : handedOn) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
  }
  // The tasks the request could not queue, each with why.
  bool failed = false;
  for (const TaskEnd& end : engine.EndedTasks()) {
    if (end.outcome != "NotQueued") continue;
    std::fprintf(stderr, "Task %s was not queued: %s\n", end.task.c_str(), OneLine(end.reason).c_str());
    failed = true;
  }
  std::fflush(stderr);
  if (ids.empty()) throw Failure(kExitFailed, "nothing was handed on");
  for (const std::string& id : ids) std::printf("%s\n", id.c_str());
  std::fflush(stdout);
  if (noWait) return command.Outcome(failed);
  for (const TaskEnd& end : WaitForTasks(engine, ids)) failed = failed || end.Failed();
  // A task that failed because the data server went away: that is the
  // server's, not the request's.
  if (command.Outcome(failed) != kExitOk) CheckDataServer(command.Settings().host, command.Settings().port);
  return command.Outcome(failed);
}

int Log(const LoginOptions& o, const Target& target, bool pathOnly) {
  target.Check();
  Command command(o);
  Engine& engine = command.LogIn();
  const int kind = target.task ? kIdIsTask : kIdIsJob;
  const Json shown = engine.Downloader("DownloadLogFile", Json{target.Id(), kind, engine.ConnectionRef()});
  if (shown != true || engine.DisplayedFiles().empty()) throw Failure(kExitFailed, "no log file was shown");
  const std::string& path = engine.DisplayedFiles().back();
  if (pathOnly) {
    std::printf("%s\n", path.c_str());
    return command.Outcome();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(kExitFailed, "cannot read " + path);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::fwrite(text.data(), 1, text.size(), stdout);
  return command.Outcome();
}

// (task, job) pairs as the engine takes them: first index fastest.
Json Pairs(const std::vector<int32_t>& tasks, const std::vector<int32_t>& jobs) {
  if (tasks.size() != jobs.size()) Usage("every --task needs its --job, in the same order");
  if (tasks.empty()) Usage("give at least one --task T --job J pair");
  Json items = Json::array();
  for (size_t i = 0; i < tasks.size(); ++i) {
    items.push_back(tasks[i]);
    items.push_back(jobs[i]);
  }
  return Json{{"array", {{"lbound", {1, 1}}, {"ubound", {2, tasks.size()}}, {"items", items}}}};
}

int StopOrDelete(const LoginOptions& o, bool stop, const std::vector<int32_t>& tasks,
                 const std::vector<int32_t>& jobs) {
  const Json pairs = Pairs(tasks, jobs);
  Command command(o);
  Engine& engine = command.LogIn();
  // The engine takes pairs it does not know without a word.
  for (size_t i = 0; i < tasks.size(); ++i) {
    const std::vector<std::string> rows =
        engine.Query("SELECT TASK_ID FROM REPORT_STATUS_V WHERE TASK_ID = " + std::to_string(tasks[i]) +
                     " AND JOB_ID = " + std::to_string(jobs[i]));
    if (rows.empty()) {
      throw Failure(kExitFailed, "Task " + std::to_string(tasks[i]) + " of job " + std::to_string(jobs[i]) +
                                     " was not found; nothing was " + (stop ? "stopped" : "deleted"));
    }
  }
  if (stop) {
    engine.Downloader("StopTasks", Json{engine.ConnectionRef(), pairs});
  } else {
    engine.Downloader("DeleteTasks", Json{pairs, engine.ConnectionRef()});
  }
  return command.Outcome();
}

int Purge(const LoginOptions& o, int32_t job, double offset, std::string status) {
  Command command(o);
  Engine& engine = command.LogIn();
  if (status.empty()) {
    // The job keeps its status word unless another is given.
    const std::vector<std::string> rows = engine.Query("SELECT JOB_ID, " + EscapedColumn("STATUS_WORD") +
                                                       " FROM REPORT_GROUP_STATUS_V WHERE JOB_ID = " +
                                                       std::to_string(job));
    if (rows.empty()) throw Failure(kExitFailed, "Job " + std::to_string(job) + " was not found");
    const std::vector<std::string> fields = SplitRow(rows.front());
    status = fields.size() > 1 ? fields[1] : "";
  }
  engine.Downloader("PurgeJob", Json{job, offset, status, engine.ConnectionRef()});
  return command.Outcome();
}

int Rerun(const LoginOptions& o, int32_t job, const std::vector<int32_t>& tasks) {
  Command command(o);
  Engine& engine = command.LogIn();
  Json items = Json::array();
  if (tasks.empty()) {
    items = Json{"NULL", std::to_string(job)};
  } else {
    for (const int32_t task : tasks) {
      items.push_back(std::to_string(task));
      items.push_back(std::to_string(job));
    }
  }
  const size_t count = items.size() / 2;
  const Json array{{"array", {{"lbound", {1, 1}}, {"ubound", {2, count}}, {"items", items}}}};
  const Json done = engine.Downloader("ReRunTaskOrJob", Json{engine.ConnectionRef(), array});
  return command.Outcome(done != true);
}

struct ScheduleOptions {
  int32_t id = 0;
  int32_t type = 0;
  std::optional<int32_t> adminTask;
  std::string when = "SYSDATE";
  std::string suspend = "N";
};

// The engine puts the time into its SQL as it stands: only the two forms.
void CheckWhen(const std::string& when) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  if (upper(when) == "SYSDATE") return;
  const bool dateCall = upper(when).rfind("TO_DATE(", 0) == 0 && when.back() == ')';
  if (!dateCall || when.find(';') != std::string::npos || when.find("--") != std::string::npos) {
    Usage("--when takes SYSDATE or TO_DATE(...)");
  }
}

int Schedule(const LoginOptions& o, const ScheduleOptions& s) {
  CheckWhen(s.when);
  Command command(o);
  Engine& engine = command.LogIn();
  engine.Downloader("JTKill", Json{std::to_string(s.id), std::to_string(s.type), engine.ConnectionRef(),
                                   s.adminTask ? std::to_string(*s.adminTask) : "NULL", s.when, s.suspend});
  return command.Outcome();
}

int Query(const LoginOptions& o, const std::string& sql) {
  Command command(o);
  Engine& engine = command.LogIn();
  for (const std::string& row : engine.Query(sql)) std::printf("%s\n", EscapeValue(row).c_str());
  return command.Outcome();
}

int Queue(const LoginOptions& o, bool clear) {
  Command command(o);
  Engine& engine = command.LogIn();
  const Json count = engine.Downloader("QueueCount");
  for (const Json& id : engine.Downloader("TaskIds")) {
    std::printf("%s\n", id.is_string() ? id.get<std::string>().c_str() : id.dump().c_str());
  }
  std::fprintf(stderr, "%s task(s) queued\n", count.dump().c_str());
  if (clear) {
    engine.Downloader("ClearQueue");
    std::fprintf(stderr, "The queue was cleared.\n");
  }
  return command.Outcome();
}

int EngineSwitch(const LoginOptions& o, const std::string& what) {
  Command command(o);
  Engine& engine = command.LogIn();
  engine.Downloader(what == "stop" ? "StopDownloader" : "StartDownloader");
  return command.Outcome();
}

int Version(const LoginOptions& o) {
  Command command(o);
  Engine& engine = command.LogIn();
  std::printf("FileVersion: %s\n", engine.Downloader("FileVersion").get<std::string>().c_str());
  std::printf("CurrentInstallType: %s\n", engine.Downloader("CurrentInstallType").get<std::string>().c_str());
  std::printf("ProcessId: %s\n", engine.Call("", "ServerProcessId").dump().c_str());
  return command.Outcome();
}

int LogInOnly(const LoginOptions& o) {
  Command command(o);
  command.LogIn();
  const LoginSettings& s = command.Settings();
  std::printf("Logged in to %s:%s as %s (profile %s, machine %s)\n", s.host.c_str(), s.port.c_str(), s.user.c_str(),
              s.name.c_str(), s.machine.c_str());
  return command.Outcome();
}

struct ProfileOptions {
  std::string name;
  std::string host;
  std::string port = kDefaultPort;
  std::string user;
  bool current = false;
};

int ProfileAdd(const ProfileOptions& p) {
  const std::string password = ReadPassword();
  const auto profiles = StoredProfiles();
  auto profile = std::make_shared<toolbase::CProfile>();
  profile->Name(p.name);
  profile->RemoteHost(p.host);
  profile->RemotePort(p.port);
  profile->uId(p.user);
  profile->PWD(password);
  profile->IsCurrent(p.current);
  if (profiles->Exists(runtime::Variant(p.name))) profiles->Remove(runtime::Variant(p.name));
  // One current profile: the new current one takes the mark from the others.
  if (p.current) {
    for (const auto& other : *profiles) other->IsCurrent(false);
  }
  profiles->Add(profile);
  try {
    profiles->SaveInRegistry();
  } catch (const runtime::ComError& error) {
    if (error.Number() == runtime::errInvalidProcedureCall) {
      Usage("the password cannot be stored: " + error.Description());
    }
    throw;
  }
  std::fprintf(stderr, "Profile \"%s\" saved%s.\n", p.name.c_str(), p.current ? " as the current profile" : "");
  return kExitOk;
}

int ProfileList(bool tsv) {
  const auto profiles = StoredProfiles();
  std::vector<std::vector<std::string>> rows;
  for (const auto& p : *profiles) {
    rows.push_back({p->Name(), p->RemoteHost(), p->RemotePort(), p->uId(), p->IsCurrent() ? "yes" : ""});
  }
  PrintTable(stdout, {"NAME", "HOST", "PORT", "USER", "CURRENT"}, rows, tsv);
  return kExitOk;
}

int ProfileRemove(const std::string& name) {
  const auto profiles = StoredProfiles();
  const std::shared_ptr<toolbase::CProfile> profile = profiles->Item(runtime::Variant(name));
  if (!profile) Usage("no profile named \"" + name + "\"");
  profiles->DeleteProfile(*profile);
  std::fprintf(stderr, "Profile \"%s\" removed.\n", name.c_str());
  return kExitOk;
}

struct SetupOptions {
  std::string smtpHost;
  std::string smtpPort;
  std::string sender;
};

// The web build's fixed install folder; the engine, the workbook loggers and
// the e-mail client then append to the one StatusMonitor.log below it.
constexpr std::string_view kInstallFolder = "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz";
constexpr std::string_view kSetupKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
constexpr std::string_view kStatusSettingsKey =
    "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";
constexpr std::string_view kMailClientKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail";
constexpr auto kMacroInstallDeadline = std::chrono::seconds(120);

// What an installer wrote on the machine: the install folder, logging of
// every level, a default mail application and the e-mail settings; then the
// macro folder, which sheetapp owns.
int Setup(const SetupOptions& o) {
  const auto store = runtime::RegistryStore::Current();
  store->Batch([&] {
    store->SetValue(store->CreateKey(kSetupKey), "AppRootFolder", kInstallFolder);
    const runtime::RegistryKey status = store->CreateKey(kStatusSettingsKey);
    store->SetValue(status, "Logging", "True");
    store->SetValue(status, "LogLevel", "3");
    store->SetValue(store->CreateKey(kMailClientKey), "", "Postwire");
    store->CreateKey(toolbase::MUtility::kUserRootKey);
  });
  toolbase::CEMailOptions mail;
  mail.LoadData();
  if (!o.smtpHost.empty()) mail.SMTPServer(o.smtpHost);
  if (!o.smtpPort.empty()) mail.SMTPPort(o.smtpPort);
  if (!o.sender.empty()) mail.ReplyEmailAddress(o.sender);
  mail.SaveData();

  const std::filesystem::path install = runtime::MapWindowsPath(kInstallFolder);
  const runtime::ToolRun run = runtime::RunToEnd(runtime::ProgramPath("sheetapp").string(),
                                                 {"--install-macros", install.string()}, "", kMacroInstallDeadline);
  if (run.exitCode != 0) {
    throw Failure(kExitFailed, "sheetapp could not install the macro folder: " + OneLine(run.output));
  }
  std::printf("Install folder: %s\n", install.c_str());
  std::printf("Mail server: %s:%s, sender %s\n", mail.SMTPServer().c_str(), mail.SMTPPort().c_str(),
              mail.ReplyEmailAddress().c_str());
  return kExitOk;
}

// An id: decimal digits, within a 32-bit number.
const CLI::Validator kId(
    [](std::string& text) -> std::string {
      const bool digits = !text.empty() && text.size() <= 10 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || std::stoll(text) > INT32_MAX) return "an id is a whole number, not \"" + text + "\"";
      return "";
    },
    "ID");

CLI::Option* IdOption(CLI::App* app, const std::string& name, std::optional<int32_t>& value, const std::string& what) {
  return app->add_option(name, value, what)->check(kId);
}

// Arguments nobody expected may be a password typed on the command line:
// only what reads as an option's name is repeated.
std::string UnexpectedArguments(const std::vector<std::string>& extras) {
  std::string names;
  size_t hidden = 0;
  for (const std::string& extra : extras) {
    const std::string name = extra.substr(0, extra.find('='));
    const bool optionName = name.size() > 2 && name.starts_with("--") &&
                            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2) == std::string::npos;
    if (optionName) {
      names += (names.empty() ? "" : " ") + name;
    } else {
      ++hidden;
    }
  }
  std::string text = "unexpected arguments";
  if (!names.empty()) text += ": " + names;
  if (hidden > 0) {
    text += (names.empty() ? ": " : " and ") + std::to_string(hidden) + " value(s), not repeated here";
  }
  return text + " (a password is read from FETCHWORK_PASSWORD or standard input only)";
}

int Dispatch(int argc, char** argv) {
  CLI::App app{"The command-line front end of the WebFetchwork program.", "fetchwork"};
  app.require_subcommand(1);
  LoginOptions login;
  app.add_option("--profile", login.profile, "Connection profile to log in with (default: the current one)");
  app.add_option("--host", login.host, "Data server host (with --port and --user, instead of a profile)");
  app.add_option("--port", login.port, "Data server port (default 6444)")->check(CLI::Range(1, 65535));
  app.add_option("--user", login.user, "User name on the data server");
  app.add_option("--machine", login.machine, "Machine name given at login (default: the host name)");
  app.add_flag("--tsv", login.tsv, "Rows as tab-separated values");

  std::function<int()> action;
  const auto command = [&](const std::string& name, const std::string& what) {
    CLI::App* sub = app.add_subcommand(name, what);
    sub->fallthrough();
    return sub;
  };

  // profile add|list|remove
  CLI::App* profile = command("profile", "Connection profiles in the registry");
  profile->require_subcommand(1);
  ProfileOptions profileOptions;
  CLI::App* add = profile->add_subcommand("add", "Save a profile (password from stdin or FETCHWORK_PASSWORD)");
  add->fallthrough();
  add->add_option("NAME", profileOptions.name, "Profile name")->required();
  add->add_option("--host", profileOptions.host, "Data server host")->required();
  add->add_option("--port", profileOptions.port, "Data server port")->required()->check(CLI::Range(1, 65535));
  add->add_option("--user", profileOptions.user, "User name")->required();
  add->add_flag("--current", profileOptions.current, "Make it the current profile");
  add->callback([&] { action = [&] { return ProfileAdd(profileOptions); }; });
  CLI::App* list = profile->add_subcommand("list", "List the profiles");
  list->fallthrough();
  list->callback([&] { action = [&] { return ProfileList(login.tsv); }; });
  std::string removeName;
  CLI::App* remove = profile->add_subcommand("remove", "Remove a profile");
  remove->fallthrough();
  remove->add_option("NAME", removeName, "Profile name")->required();
  remove->callback([&] { action = [&] { return ProfileRemove(removeName); }; });

  SetupOptions setupOptions;
  CLI::App* setup = command("setup", "Write the machine settings an installer would and install the macro folder");
  setup->add_option("--smtp-host", setupOptions.smtpHost, "SMTP server of the mailed reports");
  setup->add_option("--smtp-port", setupOptions.smtpPort, "Its port")->check(CLI::Range(1, 65535));
  setup->add_option("--sender", setupOptions.sender, "Reply address of the mailed reports");
  setup->callback([&] { action = [&] { return Setup(setupOptions); }; });

  command("login", "Log in and say where")->callback([&] { action = [&] { return LogInOnly(login); }; });

  std::string status;
  CLI::App* jobs = command("jobs", "Rows of the job status view");
  jobs->add_option("--status", status, "Only jobs with this status word");
  jobs->callback([&] { action = [&] { return Jobs(login, status); }; });

  Target target;
  CLI::App* tasks = command("tasks", "Rows of the task status view");
  IdOption(tasks, "--job", target.job, "Only the tasks of this job");
  tasks->add_option("--status", status, "Only tasks with this status word");
  tasks->callback([&] { action = [&] { return Tasks(login, target.job, status); }; });

  std::string output = "excel";
  std::string grouping = "default";
  bool noWait = false;
  CLI::App* download = command("download", "Hand a task or a job to the engine and wait for its tasks");
  IdOption(download, "--task", target.task, "Task id");
  IdOption(download, "--job", target.job, "Job id");
  download->add_option("--output", output, "excel, log, map or raw")
      ->check(CLI::IsMember({"excel", "log", "map", "raw"}));
  download->add_option("--grouping", grouping, "default, individual, server or report")
      ->check(CLI::IsMember({"default", "individual", "server", "report"}));
  download->add_flag("--no-wait", noWait, "Return once the tasks are handed on");
  download->callback([&] { action = [&] { return Download(login, target, output, grouping, noWait); }; });

  bool pathOnly = false;
  CLI::App* log = command("log", "Show the log file of a task or a job");
  IdOption(log, "--task", target.task, "Task id");
  IdOption(log, "--job", target.job, "Job id");
  log->add_flag("--path", pathOnly, "Print only the file's path");
  log->callback([&] { action = [&] { return Log(login, target, pathOnly); }; });

  std::vector<int32_t> pairTasks;
  std::vector<int32_t> pairJobs;
  for (const bool stop : {true, false}) {
    CLI::App* sub = command(stop ? "stop" : "delete", stop ? "Stop tasks" : "Delete tasks");
    sub->add_option("--task", pairTasks, "Task id (repeatable, each with its --job)")->check(kId);
    sub->add_option("--job", pairJobs, "Job id of the task before it")->check(kId);
    sub->callback([&, stop] { action = [&, stop] { return StopOrDelete(login, stop, pairTasks, pairJobs); }; });
  }

  int32_t job = 0;
  double offset = 0;
  CLI::App* purge = command("purge", "Mark a job for deletion after an offset in days");
  purge->add_option("--job", job, "Job id")->required()->check(kId);
  purge->add_option("--offset", offset, "Days until the deletion")->required();
  purge->add_option("--status", status, "Status word to write (default: the job's own)");
  purge->callback([&] { action = [&] { return Purge(login, job, offset, status); }; });

  CLI::App* rerun = command("rerun", "Ask an enterprise server to re-run a job or some of its tasks");
  rerun->add_option("--job", job, "Job id")->required()->check(kId);
  rerun->add_option("--task", pairTasks, "Task id (repeatable; none: the whole job)")->check(kId);
  rerun->callback([&] { action = [&] { return Rerun(login, job, pairTasks); }; });

  ScheduleOptions scheduleOptions;
  CLI::App* schedule = command("schedule", "Schedule an administrative job");
  schedule->add_option("--id", scheduleOptions.id, "Id of the scheduled object")->required()
      ->check(kId);
  schedule->add_option("--type", scheduleOptions.type, "Job type")->required()->check(kId);
  schedule->add_option("--admin-task", scheduleOptions.adminTask, "Administrative task")
      ->check(kId);
  schedule->add_option("--when", scheduleOptions.when, "SYSDATE or TO_DATE(...)");
  schedule->add_option("--suspend", scheduleOptions.suspend, "Y or N")->check(CLI::IsMember({"Y", "N"}));
  schedule->callback([&] { action = [&] { return Schedule(login, scheduleOptions); }; });

  std::string sql;
  CLI::App* query = command("query", "Run an SQL query; one row per line, fields joined with |");
  query->add_option("SQL", sql, "The query")->required();
  query->callback([&] { action = [&] { return Query(login, sql); }; });

  bool clear = false;
  CLI::App* queue = command("queue", "The engine's queued tasks");
  queue->add_flag("--clear", clear, "Cancel and remove every queued task");
  queue->callback([&] { action = [&] { return Queue(login, clear); }; });

  std::string engineWhat;
  CLI::App* engine = command("engine", "Stop or start the engine's queue timer");
  engine->add_option("WHAT", engineWhat, "stop or start")->required()->check(CLI::IsMember({"stop", "start"}));
  engine->callback([&] { action = [&] { return EngineSwitch(login, engineWhat); }; });

  command("version", "The program's version, install type and process id")->callback([&] {
    action = [&] { return Version(login); };
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ExtrasError&) {
    Usage(UnexpectedArguments(app.remaining(true)));
  } catch (const CLI::ParseError& error) {
    Usage(OneLine(error.what()));
  }
  if (!action) return kExitUsage;
  // An unusable prefix (another user's, not a folder) says so itself; the
  // registry's layers would report it only as a failure of their own.
  runtime::Prefix();
  return action();
}

}  // namespace

int Run(int argc, char** argv) {
  TakePasswordFromEnvironment();
  CatchInterrupt();
  try {
    return Dispatch(argc, argv);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "fetchwork: %s\n", failure.what());
    return failure.Code();
  } catch (const runtime::ComError& error) {
    std::fprintf(stderr, "fetchwork: error %d (%s): %s\n", error.Number(), OneLine(error.Source()).c_str(),
                 OneLine(error.Description()).c_str());
    return kExitFailed;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fetchwork: %s\n", OneLine(error.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace fetchwork
