/*
 * Runs the logger against a LogWorld and compares what reaches its log file. The cases cover the
 * two status monitor settings that filter lines, the exact bytes of one line under a fixed clock,
 * and the two ways a line is lost: silently without the Logs folder, with an error without an
 * application.
 */
#include "bookkit/cexcel_logger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bookkit/test_support.hpp"
#include "runtime/clock.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"

namespace bookkit {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ErrorOf;
using runtime::testing::ReadFile;
using testing::kStatusSettingsKey;
using testing::LogWorld;

TEST(ExcelLogger, TheStatusMonitorSwitchesDecideWhichLevelWordsAreWritten) {
  struct Case {
    std::optional<std::string> logging;  // nothing: the value is missing
    std::optional<std::string> logLevel;
    std::vector<std::string> written;
  };
  // LogLevel n lets the first n words through: with "2", "one" and "two" are written and "three"
  // is not. A missing value, a Logging of "False" or "no", or a LogLevel of "4" leaves the log
  // empty.
  const std::vector<Case> cases = {
      {std::nullopt, "3", {}},
      {"False", "3", {}},
      {"True", std::nullopt, {}},
      {"True", "1", {"one (Critical)"}},
      {"True", "2", {"one (Critical)", "two (Informational)"}},
      {"True", "3", {"one (Critical)", "two (Informational)", "three (Diagnostic)"}},
      {"True", "4", {}},
      {"no", "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Logging " + c.logging.value_or("(missing)") + ", LogLevel " + c.logLevel.value_or("(missing)"));
    // Made anew for each case, so the lines compared at the end are this case's own.
    const LogWorld world;
    if (c.logging) testing::SetValue(kStatusSettingsKey, "Logging", *c.logging);
    else testing::RemoveValue(kStatusSettingsKey, "Logging");
    if (c.logLevel) testing::SetValue(kStatusSettingsKey, "LogLevel", *c.logLevel);
    else testing::RemoveValue(kStatusSettingsKey, "LogLevel");

    CExcelLogger logger;
    logger.Message("Critical", "one");
    logger.Message("Informational", "two");
    logger.Message("Diagnostic", "three");
    // Only the exact words are levels.
    logger.Message("CRITICAL", "upper case");
    logger.Message("critical", "lower case");
    logger.Message("Information", "the other library's word");
    logger.Message("", "no word");

    std::vector<std::string> expected;
    // The prefix is added without a time stamp; the next test checks the stamp, under a clock it
    // controls.
    for (const std::string& line : c.written) expected.push_back("(Excel) Workbook: Book1.xlsx.  " + line);
    EXPECT_EQ(world.LogLines(), expected);
  }
}

TEST(ExcelLogger, ALineIsTheTimeStampTheActiveWorkbookTheMessageAndTheLevelWord) {
  runtime::VirtualClock clock(runtime::WallTime::FromLocal(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} +
                                                           10h + 20min + 30s));
  // Declared after the clock it refers to, so it is destroyed first and the default never points
  // to a dead clock.
  const runtime::ScopedDefaultClock useIt(clock);
  const LogWorld world;
  CExcelLogger().Message("Critical", "Saved");
  EXPECT_EQ(ReadFile(world.Log()), "2024-03-05 10:20:30 (Excel) Workbook: Book1.xlsx.  Saved (Critical)\r\n");
}

TEST(ExcelLogger, WithoutLogsFolderNothingIsWrittenAndWithoutApplicationMessageRaises429) {
  const LogWorld world;
  std::filesystem::remove_all(world.Install() / "Logs");
  CExcelLogger().Message("Critical", "no folder");
  EXPECT_FALSE(std::filesystem::exists(world.Install() / "Logs"));

  // With the folder back, a log file still missing at the end is owed to the missing application
  // and not to the folder.
  std::filesystem::create_directories(world.Install() / "Logs");
  spreadsheet::SetRunningApplication(nullptr);
  EXPECT_EQ(ErrorOf([] { CExcelLogger().Message("Critical", "no application"); }), runtime::errCannotCreateObject);
  EXPECT_FALSE(std::filesystem::exists(world.Log()));
}

}  // namespace
}  // namespace bookkit
