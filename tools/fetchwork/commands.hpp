// The commands of the front end (command_line.cpp parses, these run), and
// what they share: the login options, the password prompt, the command's
// engine link and the waiting a Ctrl-C may stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fetchwork/engine.hpp"

namespace fetchwork {

[[noreturn]] void Usage(const std::string& what);

// The options every command that logs in takes.
struct LoginOptions {
  std::string profile;
  std::string host;
  std::string port;
  std::string user;
  std::string machine;
  bool tsv = false;
  bool verbose = false;
};

// Ctrl-C ends a command at once (the terminal's echo given back), but only
// stops the waiting of a download.
void CatchInterrupt();
void TakePasswordFromEnvironment();
// Between these, Ctrl-C sets Interrupted() instead of ending the command.
void WaitingBegins();
void WaitingEnds();
bool Interrupted();
// The exit code of the signal Interrupted() tells of (kExitInterrupted for
// Ctrl-C, kExitTerminated for SIGTERM).
int InterruptedExitCode();
// What Ctrl-C outside the waiting says became of the request ("interrupted:
// " and `what`, a text that lives as long as the program).
void InterruptTells(const char* what);

// One command's run: the login, then its calls; its events count.
class Command {
public:
  explicit Command(const LoginOptions& options);
  ~Command();

  // `tellDeadlineKept`: says when the running engine keeps a macro deadline
  // other than this command's setting would give.
  Engine& LogIn(bool tellDeadlineKept = true);
  const LoginSettings& Settings() const { return settings_; }
  // 1 when a CriticalError came during the command.
  int Outcome(bool failed = false) const;

private:
  LoginSettings settings_;
  bool verbose_ = false;
  std::unique_ptr<Engine> engine_;
};

struct Target {
  std::optional<int32_t> task;
  std::optional<int32_t> job;

  void Check() const;
  std::string Id() const { return std::to_string(task ? *task : *job); }
  // "task 101" or "job 1".
  std::string Name() const { return (task ? "task " : "job ") + Id(); }
};

// Fails with "<Target> was not found" and what to do when the status views
// hold no row of it.
void RequireKnown(Engine& engine, const Target& target);
[[noreturn]] void NotKnown(const Target& target);

void PrintRows(const std::vector<std::string>& header, const std::vector<std::string>& rows, bool tsv);

struct ProfileOptions {
  std::string name;
  std::string host;
  std::string port = "6444";
  std::string user;
  bool current = false;
};

struct ScheduleOptions {
  int32_t id = 0;
  int32_t type = 0;
  std::optional<int32_t> adminTask;
  std::string when = "SYSDATE";
  std::string suspend = "N";
};

struct SetupOptions {
  std::string smtpHost;
  std::string smtpPort;
  std::string sender;
};

// Session: profiles, logging in, the versions.
int ProfileAdd(const ProfileOptions& p);
int ProfileList(bool tsv);
int ProfileRemove(const std::string& name);
int LogInOnly(const LoginOptions& o);
int Version(const LoginOptions& o);
// The front end's own version, and the engine's when one is running; no login.
int VersionWithoutLogin();

// Listings.
int Jobs(const LoginOptions& o, const std::string& status);
int Tasks(const LoginOptions& o, std::optional<int32_t> job, const std::string& status);
int Query(const LoginOptions& o, const std::string& sql);
int Queue(const LoginOptions& o, bool clear);

// Task and job operations.
int StopOrDelete(const LoginOptions& o, bool stop, const std::vector<int32_t>& tasks,
                 const std::vector<int32_t>& jobs);
int Purge(const LoginOptions& o, int32_t job, double offset, std::string status);
int Rerun(const LoginOptions& o, int32_t job, const std::vector<int32_t>& tasks);
int Schedule(const LoginOptions& o, const ScheduleOptions& s);
int EngineSwitch(const LoginOptions& o, const std::string& what);

// Downloads and log files.
int Download(const LoginOptions& o, const Target& target, const std::string& output, const std::string& grouping,
             bool noWait);
int Log(const LoginOptions& o, const Target& target, bool pathOnly);

// The installer's writes.
int Setup(const SetupOptions& o);

}  // namespace fetchwork
