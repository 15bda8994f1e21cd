/*
 * Checks the machine names, process lists, GUID texts, stopwatch, pause and random draws, partly
 * through GUtilityProcesses and partly through MUtility directly. Expected names and image paths
 * are read from the kernel by the tests themselves. Tests of state kept per thread run their
 * bodies in InFreshThread, so that names, stopwatch and seeding start out unset whatever ran
 * before. Time tests install a VirtualClock as the default clock and step it by hand, while one
 * Wait test uses the real clock.
 */
#include "toolbase/mutility_processes.hpp"

#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/random.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/text.hpp"
#include "toolbase/gutility_processes.hpp"

namespace toolbase {
namespace {

using namespace std::chrono_literals;
using runtime::testing::InFreshThread;

runtime::WallTime At(std::chrono::local_days day, std::chrono::milliseconds timeOfDay) {
  return runtime::WallTime::FromLocal(day + timeOfDay);
}

constexpr std::chrono::local_days kDay = std::chrono::local_days{std::chrono::year{2024} / 3 / 1};

std::string OwnImagePath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// CPU time of the calling thread alone: it stands still while the thread sleeps and grows while it
// spins.
double ThreadCpuSeconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

TEST(MachineIdentity, NamesComeFromTheKernel) {
  InFreshThread([] {
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    char domain[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(getdomainname(domain, sizeof domain - 1), 0);
    // The two cases LoadIdentity treats as no domain, empty and "(none)", turn into "UNKNOWN" here
    // as well.
    const std::string expectedDomain =
        std::string(domain).empty() || std::string(domain) == "(none)" ? "UNKNOWN" : domain;

    GUtilityProcesses utility;
    EXPECT_EQ(utility.MachineName(), host);
    EXPECT_EQ(utility.DomainName(), expectedDomain);
  });
}

// A private host name in a UTS namespace of the test's own thread.
TEST(MachineIdentity, UnsetNamesReadUnknownAndNamesAreKeptPerThread) {
  bool isolated = false;
  InFreshThread([&] {
    // Without the right to make a namespace the lambda ends before any name is set, so the
    // machine's real names stay untouched; the flag carries this out to the skip below.
    if (unshare(CLONE_NEWUTS) != 0) return;
    isolated = true;
    ASSERT_EQ(sethostname("probe-host", 10), 0);
    ASSERT_EQ(setdomainname("(none)", 6), 0);
    EXPECT_EQ(MUtility::MachineName(), "probe-host");
    EXPECT_EQ(MUtility::DomainName(), "UNKNOWN");
    // The kernel now says "renamed", yet this thread keeps its copy from the first call.
    ASSERT_EQ(sethostname("renamed", 7), 0);
    EXPECT_EQ(MUtility::MachineName(), "probe-host") << "loaded once per thread";

    InFreshThread([] {  // inherits the namespace
      ASSERT_EQ(setdomainname("corp", 4), 0);
      EXPECT_EQ(MUtility::MachineName(), "renamed");
      EXPECT_EQ(MUtility::DomainName(), "corp");
    });
    InFreshThread([] {
      // Set and read in another new thread, as the two before it have already loaded their names.
      ASSERT_EQ(sethostname("", 0), 0);
      ASSERT_EQ(setdomainname("", 0), 0);
      EXPECT_EQ(MUtility::MachineName(), "UNKNOWN");
      EXPECT_EQ(MUtility::DomainName(), "UNKNOWN");
    });
  });
  if (!isolated) GTEST_SKIP() << "no permission for a UTS namespace";
}

TEST(RunningProcesses, FindTheTestProgramByItsNameInAnyCase) {
  GUtilityProcesses utility;
  const std::string self = OwnImagePath();
  const std::string name = std::filesystem::path(self).filename().string();

  EXPECT_GE(utility.RunningProcessCount(name), 1);
  EXPECT_GE(utility.RunningProcessCount(runtime::UCase(name)), 1);
  // Other copies of this program may run at the same time (tests run in
  // parallel), so the first match need not be this one.
  const std::vector<std::string> copies = utility.RunningProcesses(runtime::UCase(name));
  EXPECT_NE(std::find(copies.begin(), copies.end(), self), copies.end());
  EXPECT_EQ(std::filesystem::path(utility.RunningProcess(runtime::UCase(name))).filename(), name);

  const std::vector<std::string> all = utility.RunningProcesses();
  EXPECT_NE(std::find(all.begin(), all.end(), self), all.end());
  // Other processes come and go meanwhile (tests run in parallel), so the
  // whole list is only compared loosely.
  EXPECT_GE(utility.RunningProcessCount(), 1);
  // An empty text matches every path, so this gives the readable process with the lowest id.
  EXPECT_FALSE(utility.RunningProcess("").empty());
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const std::string& path) { return path.empty(); }));

  EXPECT_EQ(utility.RunningProcessCount("no-such-program-\x01"), 0);
  EXPECT_TRUE(utility.RunningProcesses("no-such-program-\x01").empty());
  EXPECT_EQ(utility.RunningProcess("no-such-program-\x01"), "");
}

TEST(RunningProcesses, ChildProcessesListTheLoadedLibrariesOfAProgram) {
  GUtilityProcesses utility;
  const std::string self = OwnImagePath();
  // Upper-casing the whole path checks that letter case is ignored; another copy of this program
  // may answer, but its image path is the same.
  const std::vector<std::string> modules = utility.ChildProcesses(runtime::UCase(self));
  ASSERT_FALSE(modules.empty());
  EXPECT_LE(modules.size(), 49u);
  EXPECT_EQ(std::find(modules.begin(), modules.end(), self), modules.end()) << "not the program itself";
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                          [](const std::string& path) { return path.find("libc.so") != std::string::npos; }));
  for (const std::string& module : modules) {
    EXPECT_EQ(module.front(), '/') << module;
    EXPECT_EQ(std::count(modules.begin(), modules.end(), module), 1) << module;
  }
  EXPECT_TRUE(utility.ChildProcesses("/no/such/program").empty());
  // No image path equals "", so the empty text finds nothing here although it matches all in
  // RunningProcesses.
  EXPECT_TRUE(utility.ChildProcesses("").empty());
}

TEST(CreateGUIDString, GivesUpperCaseGroupsOf8_4_4_4_12) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  GUtilityProcesses utility;
  const std::string first = utility.CreateGUIDString();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_NE(utility.CreateGUIDString(), first);
}

TEST(ElapsedTime, CountsFromMidnightUntilTheFirstResetThenFromTheReset) {
  runtime::VirtualClock clock(At(kDay, 10h + 250ms));
  runtime::ScopedDefaultClock useIt(clock);
  InFreshThread([&] {
    GUtilityProcesses utility;
    // No reset yet in this thread: 10 hours of 3600 s and 250 ms since midnight make 36000.25.
    EXPECT_DOUBLE_EQ(utility.ElapsedTime(), 36000.25);
    EXPECT_EQ(utility.ElapsedTime(true), 0.0);
    clock.Advance(1500ms);
    EXPECT_DOUBLE_EQ(utility.ElapsedTime(), 1.5);
    EXPECT_DOUBLE_EQ(utility.ElapsedTime(false), 1.5);

    // The wall time jumps by almost 14 hours; the stopwatch reads Now(), which Set leaves alone.
    clock.Set(At(kDay, 23h + 59min + 30s));  // the system time is changed
    EXPECT_DOUBLE_EQ(utility.ElapsedTime(), 1.5);
    clock.Advance(60s);  // past midnight
    // 1.5 s before the change and 60 s after it.
    EXPECT_DOUBLE_EQ(utility.ElapsedTime(), 61.5);
  });
}

TEST(Wait, PausesInVirtualTimeAndEndsOnTimeAcrossMidnight) {
  runtime::VirtualClock clock(At(kDay, 23h + 59min + 59s));
  runtime::ScopedDefaultClock useIt(clock);
  const auto start = clock.Now();
  GUtilityProcesses utility;

  // Zero, a negative number and NaN are all not above 0, so the clock must not move.
  for (const double none : {0.0, -1.0, std::nan("")}) {
    utility.Wait(none);
    EXPECT_EQ(clock.Now(), start) << none;
  }
  utility.Wait(2);
  EXPECT_EQ(clock.Now() - start, 2s);
  // 23:59:59 plus 2 s is one second past midnight on the next day.
  EXPECT_EQ(clock.WallNow().Local(), kDay + std::chrono::days{1} + 1s);
  utility.Wait(0.25);
  EXPECT_EQ(clock.Now() - start, 2250ms);
  utility.Wait(std::numeric_limits<double>::infinity());
  // Wait cuts infinity to 100 years of 365 days; a bound of 99 such years leaves room.
  EXPECT_GT(clock.Now() - start, std::chrono::hours{24 * 365 * 99});
}

TEST(Wait, SleepsOnTheRealClockInsteadOfSpinning) {
  const auto started = std::chrono::steady_clock::now();
  const double cpuBefore = ThreadCpuSeconds();
  MUtility::Wait(0.05);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 10s);
  // Half of the 50 ms pause: a loop that spun for the whole pause would use about 0.05 s of CPU
  // time.
  EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.025);
}

TEST(RandomNumber, SeedsFromTheClockOnceAndDrawsFromThePlatformGenerator) {
  runtime::VirtualClock clock(At(kDay, 10h + 250ms));
  runtime::ScopedDefaultClock useIt(clock);
  InFreshThread([&] {
    runtime::Random replay;
    // The seed RandomNumber must take from the clock at 10:00:00.25, so that both generators run
    // through the same sequence.
    replay.Seed(36000.25);
    GUtilityProcesses utility;
    EXPECT_EQ(utility.RandomNumber(), static_cast<float>(replay.Draw()));
    // A new seed would now be 36001.25, and the next draw would leave the replayed sequence.
    clock.Advance(1s);
    EXPECT_EQ(utility.RandomNumber(), static_cast<float>(replay.Draw())) << "not seeded again";
    // Equal states show that each call took one draw, and from the thread's own generator.
    EXPECT_EQ(runtime::ThreadRandom().State(), replay.State());
    for (int i = 0; i < 1000; ++i) {
      const float draw = utility.RandomNumber();
      ASSERT_GE(draw, 0.0f);
      ASSERT_LT(draw, 1.0f);
    }
  });
}

}  // namespace
}  // namespace toolbase
