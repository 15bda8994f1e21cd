/*
 * Answers questions about the machine and its processes from the kernel's name calls and /proc,
 * and offers random draws, a stopwatch, a pause and GUID texts. What must last between calls (the
 * names, the seeding flag, the stopwatch's start) sits in one thread_local record reached through
 * State(), so it needs no lock. The process queries keep nothing: each takes a new list through
 * Processes() and filters it, so two calls in a row may see different processes.
 */
#include "toolbase/mutility_processes.hpp"

#include <limits.h>
#include <sys/types.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "runtime/clock.hpp"
#include "runtime/random.hpp"
#include "runtime/text.hpp"

namespace toolbase::MUtility {

namespace {

namespace fs = std::filesystem;
using runtime::Clock;

constexpr std::string_view kUnknown = "UNKNOWN";
// What the kernel reports for a domain name nobody set.
constexpr std::string_view kNoDomain = "(none)";
// The module list had room for 50 handles, the first being the program's.
constexpr size_t kMostModules = 49;
// Longer pauses are cut to this, which no caller will outlive.
constexpr double kLongestPauseSeconds = 100.0 * 365 * 24 * 3600;

struct ThreadState {
  // Empty until LoadIdentity has run; afterwards neither name is empty, so emptiness serves as the
  // sign that loading is due.
  std::string machineName;
  std::string domainName;
  bool randomSeeded = false;
  std::optional<Clock::TimePoint> stopwatchStart;
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

std::string KernelName(int (*query)(char*, size_t)) {
  char name[HOST_NAME_MAX + 1] = {};
  // The size passed is one less than the zero-filled buffer, so the last byte stays zero and even
  // a cut name ends properly.
  if (query(name, sizeof name - 1) != 0) return {};
  return name;
}

void LoadIdentity(ThreadState& state) {
  state.machineName = kUnknown;
  state.domainName = kUnknown;
  const std::string host = KernelName(&::gethostname);
  if (!host.empty()) state.machineName = host;
  const std::string domain = KernelName(&::getdomainname);
  if (!domain.empty() && domain != kNoDomain) state.domainName = domain;
}

double SecondsSinceMidnight(const runtime::WallTime& wall) {
  const auto local = wall.Local();
  // floor goes back to the local midnight, so a wall time of 10:00:00.25 gives 36000.25.
  return std::chrono::duration<double>(local - std::chrono::floor<std::chrono::days>(local)).count();
}

struct Process {
  pid_t pid;
  std::string imagePath;
};

// Readable processes in the order of their ids.
std::vector<Process> Processes() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    const auto [last, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The number must use up the whole name: "123" is taken, while "self" fails to parse and
    // "12ab" would stop early.
    if (failure == std::errc() && last == name.data() + name.size()) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());

  std::vector<Process> processes;
  for (const pid_t pid : pids) {
    std::error_code unreadable;
    // The link cannot be read for a process that ended after the directory was listed, so such an
    // id drops out here without an error.
    fs::path image = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unreadable);
    if (!unreadable) processes.push_back({pid, image.string()});
  }
  return processes;
}

bool Contains(std::string_view imagePath, std::string_view sArg) {
  return sArg.empty() || runtime::InStr(imagePath, sArg, runtime::vbTextCompare) > 0;
}

// Files mapped with execute rights, in address order, each once.
std::vector<std::string> LoadedModules(const Process& process) {
  std::ifstream maps("/proc/" + std::to_string(process.pid) + "/maps");
  std::vector<std::string> seen;
  std::vector<std::string> modules;
  std::string line;
  while (std::getline(maps, line) && modules.size() < kMostModules) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
    std::string path;
    // The path is the rest of the line, so a path with spaces stays whole; an anonymous mapping
    // leaves it empty.
    std::getline(fields >> std::ws, path);
    // Names such as [heap] or [vdso] do not begin with '/', and a library's data segments lack the
    // x; both are passed over.
    if (path.empty() || path.front() != '/' || perms.find('x') == std::string::npos) continue;
    // A library can have several executable mappings; the first one fixes its place in the list.
    if (path == process.imagePath || std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    modules.push_back(path);
  }
  return modules;
}

}  // namespace

std::string MachineName() {
  ThreadState& state = State();
  if (state.machineName.empty()) LoadIdentity(state);
  return state.machineName;
}

std::string DomainName() {
  ThreadState& state = State();
  if (state.domainName.empty()) LoadIdentity(state);
  return state.domainName;
}

float RandomNumber() {
  ThreadState& state = State();
  runtime::Random& generator = runtime::ThreadRandom();
  if (!state.randomSeeded) {
    generator.Seed(SecondsSinceMidnight(runtime::DefaultClock().WallNow()));
    state.randomSeeded = true;
  }
  // Draws are multiples of 2^-24 below 1, exact in a float.
  return static_cast<float>(generator.Draw());
}

double ElapsedTime(bool Reset) {
  Clock& clock = runtime::DefaultClock();
  std::optional<Clock::TimePoint>& start = State().stopwatchStart;
  if (Reset) {
    start = clock.Now();
    return 0;
  }
  if (!start) return SecondsSinceMidnight(clock.WallNow());
  return std::chrono::duration<double>(clock.Now() - *start).count();
}

void Wait(double Seconds) {
  // Written as a negation so that NaN, which is not above 0 either, returns here too.
  if (!(Seconds > 0)) return;
  Clock& clock = runtime::DefaultClock();
  // The cut also turns infinity into a finite number before it is converted to the clock's ticks.
  const auto pause = std::chrono::duration<double>(std::min(Seconds, kLongestPauseSeconds));
  // Rounded up to whole ticks, so that the pause cannot end early.
  const Clock::TimePoint deadline = clock.Now() + std::chrono::ceil<Clock::Duration>(pause);
  // The clock is asked again after each step, so a sleep that ended before the deadline is
  // followed by another for the rest; a virtual clock is at the deadline after one step.
  for (Clock::TimePoint now = clock.Now(); now < deadline; now = clock.Now()) {
    if (clock.IsVirtual()) clock.AdvanceTo(deadline);
    else std::this_thread::sleep_for(deadline - now);
  }
}

std::string CreateGUIDString() {
  uuid_t guid;
  uuid_generate_random(guid);
  // 36 characters and the ending zero that uuid_unparse_upper writes.
  char text[37];
  uuid_unparse_upper(guid, text);
  return text;
}

std::vector<std::string> RunningProcesses(std::string_view sArg) {
  std::vector<std::string> paths;
  for (Process& process : Processes()) {
    if (Contains(process.imagePath, sArg)) paths.push_back(std::move(process.imagePath));
  }
  return paths;
}

std::string RunningProcess(std::string_view sArg) {
  for (Process& process : Processes()) {
    if (Contains(process.imagePath, sArg)) return std::move(process.imagePath);
  }
  return {};
}

int32_t RunningProcessCount(std::string_view sArg) { return static_cast<int32_t>(RunningProcesses(sArg).size()); }

std::vector<std::string> ChildProcesses(std::string_view sProcess) {
  for (const Process& process : Processes()) {
    // The whole path must match here, so "" finds nothing, unlike in RunningProcess.
    if (runtime::StrComp(process.imagePath, sProcess, runtime::vbTextCompare) != 0) continue;
    // A copy that ended since the list was taken has no modules left to read:
    // the next copy of the program answers instead.
    std::vector<std::string> modules = LoadedModules(process);
    if (!modules.empty()) return modules;
  }
  return {};
}

}  // namespace toolbase::MUtility
