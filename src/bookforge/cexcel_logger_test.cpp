/*
 * Checks which messages reach the status monitor log, what a written line looks like, and which
 * failures stay silent. The tests that log build a LogWorld first, which supplies the running
 * application, the settings and the install folder; they then change one condition, call Message
 * and look at the log. Failures inside AppendWorkbookLine cost only the line, while a missing
 * application raises before that function is entered.
 */
#include "bookforge/cexcel_logger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bookforge/class_registration.hpp"
#include "bookforge/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/clock.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"

namespace bookforge {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ErrorOf;
using runtime::testing::ReadFile;
using testing::kSetupKey;
using testing::kStatusSettingsKey;
using testing::LogWorld;

// Built from local time, so the stamp reads the same in any time zone: 10h gives 2024-03-05
// 10:20:30.
runtime::WallTime March5At(std::chrono::hours hour) {
  return runtime::WallTime::FromLocal(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + hour + 20min + 30s);
}

TEST(ExcelLogger, TheStatusMonitorSwitchesDecideWhichLevelsAreWritten) {
  struct Case {
    std::optional<std::string> logging;  // nothing: the value is missing
    std::optional<std::string> logLevel;
    std::vector<std::string> written;
  };
  // A missing LogLevel converts to 0 and lets nothing through, and 4 lies above the known levels
  // and also writes nothing rather than everything. "-1" converts to True, while "maybe" raises
  // inside the logger, which swallows the error and drops the line.
  const std::vector<Case> cases = {
      {std::nullopt, "3", {}},
      {"False", "3", {}},
      {"True", std::nullopt, {}},
      {"True", "1", {"one (Critical)"}},
      {"True", "2", {"one (Critical)", "two (Information)"}},
      {"True", "3", {"one (Critical)", "two (Information)", "three (Diagnostic)"}},
      {"True", "4", {}},
      {"-1", "2", {"one (Critical)", "two (Information)"}},
      {"maybe", "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Logging " + c.logging.value_or("(missing)") + ", LogLevel " + c.logLevel.value_or("(missing)"));
    // Made anew for each case, so the log read at the end holds this case's lines alone.
    const LogWorld world;
    if (c.logging) testing::SetValue(kStatusSettingsKey, "Logging", *c.logging);
    else testing::RemoveValue(kStatusSettingsKey, "Logging");
    if (c.logLevel) testing::SetValue(kStatusSettingsKey, "LogLevel", *c.logLevel);
    else testing::RemoveValue(kStatusSettingsKey, "LogLevel");

    CExcelLogger logger;
    logger.Message(toolbase::elogSeverityCritical, "one");
    logger.Message(toolbase::elogSeverityInformation, "two");
    logger.Message(toolbase::elogSeverityDiagnostic, "three");
    // Severities 0 and 4 lie outside 1 to 3 and must be dropped under every setting; with "True"
    // and "3", five calls leave three lines.
    logger.Message(static_cast<toolbase::ESmLogSeverity>(0), "none");
    logger.Message(static_cast<toolbase::ESmLogSeverity>(4), "four");

    std::vector<std::string> expected;
    for (const std::string& line : c.written) expected.push_back("(Excel) Workbook: Book1.xlsx.  " + line);
    EXPECT_EQ(world.LogLines(), expected);
  }
}

TEST(ExcelLogger, ALineIsTheTimeStampTheActiveWorkbookTheMessageAndTheLevelWord) {
  runtime::VirtualClock clock(March5At(10h));
  // Declared after the clock, so it is destroyed first and the default clock never refers to a
  // dead object.
  const runtime::ScopedDefaultClock useIt(clock);
  const LogWorld world;
  CExcelLogger logger;
  logger.Message(toolbase::elogSeverityCritical, "Saved");
  // The same logger object must now name Summary.xlsx, because Message asks for the active
  // workbook on each call.
  testing::SavedWorkbook(world.App(), world.Folder(), "Summary.xlsx");
  logger.Message(toolbase::elogSeverityInformation, "Summary built");
  EXPECT_EQ(ReadFile(world.Log()),
            "2024-03-05 10:20:30 (Excel) Workbook: Book1.xlsx.  Saved (Critical)\r\n"
            "2024-03-05 10:20:30 (Excel) Workbook: Summary.xlsx.  Summary built (Information)\r\n");
}

TEST(ExcelLogger, WithoutLogsFolderInstallFolderOrWorkbookNothingIsWrittenAndNothingRaised) {
  const LogWorld world;
  std::filesystem::remove_all(world.Install() / "Logs");
  CExcelLogger().Message(toolbase::elogSeverityCritical, "no folder");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));

  // Each missing piece is put back before the next is taken away, so only one cause can explain
  // the absent log.
  std::filesystem::create_directories(world.Install() / "Logs");
  testing::RemoveValue(kSetupKey, "AppRootFolder");
  CExcelLogger().Message(toolbase::elogSeverityCritical, "no install folder");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));

  testing::SetValue(kSetupKey, "AppRootFolder", "C:\\App");
  // With no workbook left the dereference in AppendWorkbookLine raises, and its catch-all keeps
  // that from the caller.
  world.App()->Workbooks()->Close();
  CExcelLogger().Message(toolbase::elogSeverityCritical, "no workbook");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));
}

TEST(ExcelLogger, WithoutARunningApplicationMessageRaises429AndWritesNothing) {
  const LogWorld world;
  // RunningApplication is called in Message itself, outside that catch-all, so this error does
  // reach the caller.
  spreadsheet::SetRunningApplication(nullptr);
  EXPECT_EQ(ErrorOf([] { CExcelLogger().Message(toolbase::elogSeverityCritical, "lost"); }),
            runtime::errCannotCreateObject);
  EXPECT_FALSE(std::filesystem::exists(world.Log()));
}

TEST(Registration, TheLoggerIsFoundByProgId) {
  // The classes must be registered before CreateObject can find one by name.
  RegisterClasses();
  EXPECT_NE(std::dynamic_pointer_cast<CExcelLogger>(runtime::CreateObject("bookforge.cexcellogger")), nullptr);
}

}  // namespace
}  // namespace bookforge
