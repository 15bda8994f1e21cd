/*
 * Checks the level filter, the path text and the lines that reach the log file. The file tests
 * work under a temporary prefix and create the Logs folder themselves, because appending writes
 * only into a folder that exists.
 */
#include "toolbase/status_monitor_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace toolbase {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StatusMonitorLog, TheSettingsLetALevelThroughUpToLogLevel) {
  struct Case {
    bool logging;
    int32_t logLevel;
    std::vector<int32_t> written;  // among levels 0 to 4
  };
  const std::vector<Case> cases = {
      {true, 1, {1}},    {true, 2, {1, 2}}, {true, 3, {1, 2, 3}}, {true, 0, {}},
      {true, 4, {}},     {true, -1, {}},    {false, 2, {}},       {false, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> written;
    // Runs one step past both ends of the valid levels, so 0 and 4 must be refused whatever the
    // settings are.
    for (int32_t level = 0; level <= 4; ++level) {
      if (StatusMonitorLogs(c.logging, c.logLevel, level)) written.push_back(level);
    }
    EXPECT_EQ(written, c.written) << "Logging " << c.logging << ", LogLevel " << c.logLevel;
  }
}

TEST(StatusMonitorLog, TheFileIsInTheLogsFolderOfTheInstallFolder) {
  EXPECT_EQ(StatusMonitorLogPath("C:\\Program Files\\Nerimo"), "C:\\Program Files\\Nerimo\\Logs\\StatusMonitor.log");
  EXPECT_EQ(StatusMonitorLogPath("C:\\Program Files\\Nerimo\\"), "C:\\Program Files\\Nerimo\\Logs\\StatusMonitor.log");
  // A closing slash counts as a separator and is kept; the part added after it still uses
  // backslashes.
  EXPECT_EQ(StatusMonitorLogPath("/opt/nerimo/"), "/opt/nerimo/Logs\\StatusMonitor.log");
  EXPECT_EQ(StatusMonitorLogPath(""), "\\Logs\\StatusMonitor.log");
}

TEST(StatusMonitorLog, ALineIsAppendedWithItsTimeStampAndItsBreaksKept) {
  const runtime::testing::TempPrefix prefix;
  // Fixes the local time that the expected stamp below repeats, 2024-03-05 10:20:30.
  runtime::VirtualClock clock(runtime::WallTime::FromLocal(
      std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + 10h + 20min + 30s));
  // Declared after the clock it refers to, so it is destroyed before that clock.
  const runtime::ScopedDefaultClock useIt(clock);
  const fs::path install = prefix.Path() / "install";
  fs::create_directories(install / "Logs");

  AppendStatusMonitorLine(install.string(), "(SMTPServr) first\r\nsecond (Critical)");
  // The folder does not exist: the call must return normally, and the last check shows that it was
  // not created either.
  AppendStatusMonitorLine((prefix.Path() / "nowhere").string(), "lost");

  EXPECT_EQ(runtime::testing::ReadFile(install / "Logs" / "StatusMonitor.log"),
            "2024-03-05 10:20:30 (SMTPServr) first\r\nsecond (Critical)\r\n");
  EXPECT_FALSE(fs::exists(prefix.Path() / "nowhere"));
}

TEST(StatusMonitorLog, WithoutInstallFolderTheLineGoesToLogsAtTheDrivesRoot) {
  const runtime::testing::TempPrefix prefix;
  // The path for an empty install folder starts with a backslash, and the test looks for it under
  // drive_c of the prefix.
  const fs::path logs = prefix.Path() / "drive_c" / "Logs";
  AppendStatusMonitorLine("", "not yet");
  EXPECT_FALSE(fs::exists(logs)) << "only into a Logs folder that exists";
  fs::create_directories(logs);
  AppendStatusMonitorLine("", "(SMTPServr) written");
  // No clock is fixed in this test, so only the text after the time stamp is compared.
  EXPECT_TRUE(runtime::testing::ReadFile(logs / "StatusMonitor.log").ends_with(" (SMTPServr) written\r\n"));
}

}  // namespace
}  // namespace toolbase
