// Profiles, the password prompt, Ctrl-C, logging in and the versions.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/program_args.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/cprofiles.hpp"

namespace fetchwork {

namespace {

constexpr const char* kDefaultPort = "6444";

std::atomic<bool> g_waiting{false};
// The signal that interrupted the wait; 0 while none did.
std::atomic<int> g_interrupted{0};
// What became of the command's request, as Ctrl-C tells it.
std::atomic<const char*> g_interruptTells{"the request was not sent"};
// The terminal's settings while the password prompt hides the echo.
termios g_promptSaved{};
std::atomic<bool> g_promptQuiet{false};

// The exit code of a command ended by `signalNumber`: 130 for Ctrl-C, 143 for
// SIGTERM, as a shell tells them.
int ExitCodeOf(int signalNumber) { return signalNumber == SIGTERM ? kExitTerminated : kExitInterrupted; }

void OnInterrupt(int signalNumber) {
  if (g_promptQuiet.load()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_promptSaved);
    static constexpr char kNewLine[] = "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNewLine, 1);
  }
  if (g_waiting.load()) {
    g_interrupted.store(signalNumber);
    return;
  }
  // Only what a signal handler may call: no stdio.
  static constexpr char kLead[] = "fetchwork: interrupted: ";
  const char* tells = g_interruptTells.load();
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kLead, sizeof kLead - 1);
  written = ::write(STDERR_FILENO, tells, std::strlen(tells));
  written = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(ExitCodeOf(signalNumber));
}

std::optional<std::string>& EnvironmentPassword() {
  static std::optional<std::string> password;
  return password;
}

// The password from FETCHWORK_PASSWORD or one line of standard input (not
// echoed on a terminal); never from the command line.
std::string ReadPassword() {
  if (EnvironmentPassword()) return *EnvironmentPassword();
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  if (terminal) {
    // Quiet before the prompt shows, so nothing typed after it is echoed.
    ::tcgetattr(STDIN_FILENO, &g_promptSaved);
    termios quiet = g_promptSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_promptQuiet.store(true);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_promptSaved);
    g_promptQuiet.store(false);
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

std::shared_ptr<toolbase::CProfiles> StoredProfiles() {
  auto profiles = std::make_shared<toolbase::CProfiles>();
  profiles->LoadFromRegistry();
  return profiles;
}

// Logging in with a stored profile, from this machine.
LoginSettings LoginOf(const toolbase::CProfile& profile) {
  LoginSettings settings;
  settings.name = profile.Name();
  settings.host = profile.RemoteHost();
  settings.port = profile.RemotePort().empty() ? kDefaultPort : profile.RemotePort();
  settings.user = profile.uId();
  settings.password = profile.PWD();
  settings.connectionTimeout = profile.ConnectionTimeout();
  settings.receiveTimeout = profile.ReceiveTimeout();
  settings.sendTimeout = profile.SendTimeout();
  settings.isCurrent = profile.IsCurrent();
  settings.machine = HostName();
  settings.saved = true;
  return settings;
}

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
    settings.machine = HostName();
  } else {
    if (!o.port.empty() || !o.user.empty()) Usage("--port and --user go with --host");
    const auto profiles = StoredProfiles();
    const std::shared_ptr<toolbase::CProfile> profile =
        o.profile.empty() ? profiles->CurrentProfile() : profiles->Item(runtime::Variant(o.profile));
    if (!profile) {
      Usage(o.profile.empty()
                ? "no current profile: save one with 'fetchwork profile add NAME --host H --port P --user U "
                  "--current', or give --host, --port and --user"
                : "no profile named \"" + o.profile + "\"; 'fetchwork profile list' shows the saved ones");
    }
    settings = LoginOf(*profile);
  }
  if (!o.machine.empty()) settings.machine = o.machine;
  return settings;
}

}  // namespace

void Usage(const std::string& what) { throw Failure(kExitUsage, what); }

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  // A command stopped from outside says what became of its request too.
  ::sigaction(SIGTERM, &action, nullptr);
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

void WaitingBegins() { g_waiting.store(true); }
void WaitingEnds() { g_waiting.store(false); }
bool Interrupted() { return g_interrupted.load() != 0; }
int InterruptedExitCode() { return ExitCodeOf(g_interrupted.load()); }
void InterruptTells(const char* what) { g_interruptTells.store(what); }

Command::Command(const LoginOptions& options) : settings_(ResolveLogin(options)), verbose_(options.verbose) {}
Command::~Command() = default;

Engine& Command::LogIn(bool tellDeadlineKept) {
  CheckDataServer(settings_.host, settings_.port);
  engine_ = std::make_unique<Engine>(verbose_);
  engine_->LogIn(settings_);
  if (tellDeadlineKept) engine_->TellDeadlineKept();
  return *engine_;
}

int Command::Outcome(bool failed) const {
  return failed || (engine_ && engine_->CriticalErrors() > 0) ? kExitFailed : kExitOk;
}

int LogInOnly(const LoginOptions& o) {
  Command command(o);
  command.LogIn();
  const LoginSettings& s = command.Settings();
  std::printf("Logged in to %s:%s as %s (profile %s, machine %s)\n", s.host.c_str(), s.port.c_str(), s.user.c_str(),
              s.name.c_str(), s.machine.c_str());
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

int VersionWithoutLogin() {
  std::printf("fetchwork %s\n", std::string(runtime::ProjectVersion()).c_str());
  std::fflush(stdout);
  if (const std::optional<std::string> running = Engine::RunningVersion()) {
    std::printf("engine %s (running)\n", running->c_str());
  } else {
    std::printf("engine not running\n");
  }
  return kExitOk;
}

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
  const std::string where = p.host + ":" + p.port;
  // A mistyped password is told now, not at the next command; a server out
  // of reach cannot tell, and the profile is kept all the same.
  std::string checked = "password checked by a login";
  if (const std::string why = DataServerUnreachable(p.host, p.port); !why.empty()) {
    checked = "password not checked: the data server cannot be reached (" + why + ")";
  } else {
    try {
      Engine engine(false);
      engine.LogIn(LoginOf(*profile));
      engine.TellDeadlineKept();
    } catch (const Failure& failure) {
      const std::string text = failure.what();
      if (text.starts_with(kLoginRefused)) {
        // Saved, it would stand in for a profile of the name that works.
        throw Failure(kExitFailed, "profile \"" + p.name + "\" was not saved: the login of " + p.user + " at " +
                                       where + " was refused (a wrong user name or password)" +
                                       "; check the user name and password, and add it again");
      }
      checked = "password not checked: " + text.substr(0, text.find("; "));
    }
  }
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
      Usage("the password cannot be stored: " + PlainText(error.Description()));
    }
    throw;
  }
  std::fprintf(stderr, "Profile \"%s\" saved%s: user %s at %s, %s.\n", p.name.c_str(),
               p.current ? " as the current profile" : "", p.user.c_str(), where.c_str(), checked.c_str());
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
  if (!profile) Usage("no profile named \"" + name + "\"; 'fetchwork profile list' shows the saved ones");
  profiles->DeleteProfile(*profile);
  std::fprintf(stderr, "Profile \"%s\" removed.\n", name.c_str());
  return kExitOk;
}

}  // namespace fetchwork
