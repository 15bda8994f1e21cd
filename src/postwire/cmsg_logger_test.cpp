/*
 * Checks which messages CMsgLogger lets into the status monitor log and how the lines look, then
 * the install path lookup and the class registration. Message returns nothing and never throws, so
 * the tests judge it by the log file alone. MailWorld provides the settings and folders, and a
 * virtual clock fixes the time where stamps or the change of day matter.
 */
#include "postwire/cmsg_logger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "postwire/cemail_client.hpp"
#include "postwire/class_registration.hpp"
#include "postwire/registry_api.hpp"
#include "postwire/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/clock.hpp"
#include "runtime/testing/files.hpp"

namespace postwire {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ReadFile;
using testing::kStatusSettingsKey;
using testing::MailWorld;

// The minutes and seconds are fixed: March5At(10h) is 2024-03-05 10:20:30 local time, as the log
// prints it.
runtime::WallTime March5At(std::chrono::hours hour) {
  return runtime::WallTime::FromLocal(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + hour + 20min + 30s);
}

TEST(MsgLogger, TheStatusMonitorSwitchesDecideWhichLevelsAreWritten) {
  struct Case {
    std::optional<std::string> logging;  // nothing: the value is missing
    std::optional<std::string> logLevel;
    std::vector<std::string> written;
  };
  // A level admits itself and the graver ones, so 2 writes critical and information; 0 and 4 write
  // nothing. "-1" converts to True. A missing value, "maybe" and "high" do not convert, and
  // Message swallows that error.
  const std::vector<Case> cases = {
      {"True", "2", {"one (Critical)", "two (Information)"}},
      {"True", "3", {"one (Critical)", "two (Information)", "three (Diagnostic)"}},
      {"True", "1", {"one (Critical)"}},
      {"True", "0", {}},
      {"True", "4", {}},
      {"-1", "2", {"one (Critical)", "two (Information)"}},
      {"False", "3", {}},
      {std::nullopt, "3", {}},
      {"True", std::nullopt, {}},
      {"maybe", "3", {}},
      {"True", "high", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Logging " + c.logging.value_or("(missing)") + ", LogLevel " + c.logLevel.value_or("(missing)"));
    // A new world for each case starts with an empty log, so only this case's lines are compared.
    const MailWorld world;
    if (c.logging) testing::SetValue(kStatusSettingsKey, "Logging", *c.logging);
    else testing::RemoveValue(kStatusSettingsKey, "Logging");
    if (c.logLevel) testing::SetValue(kStatusSettingsKey, "LogLevel", *c.logLevel);
    else testing::RemoveValue(kStatusSettingsKey, "LogLevel");

    CMsgLogger logger;
    logger.Message(toolbase::elogSeverityCritical, "one");
    logger.Message(toolbase::elogSeverityInformation, "two");
    logger.Message(toolbase::elogSeverityDiagnostic, "three");

    std::vector<std::string> expected;
    for (const std::string& line : c.written) expected.push_back("(SMTPServr) " + line);
    EXPECT_EQ(world.LogLines(), expected);
  }
}

TEST(MsgLogger, ALineIsTheTimeStampTheSourceTagTheMessageAndTheLevelWord) {
  runtime::VirtualClock clock(March5At(10h));
  // Declared after the clock so that it is destroyed first and the default clock never refers to a
  // dead object.
  const runtime::ScopedDefaultClock useIt(clock);
  const MailWorld world;
  CMsgLogger logger;
  logger.Message(toolbase::elogSeverityInformation, "Email sent successfully via SMTP.");
  // The line break inside the message is written as it is: its second half gets no stamp, and the
  // level word comes only at the very end.
  logger.Message(toolbase::elogSeverityCritical, "first line\r\nsecond line");
  EXPECT_EQ(ReadFile(world.Log()),
            "2024-03-05 10:20:30 (SMTPServr) Email sent successfully via SMTP. (Information)\r\n"
            "2024-03-05 10:20:30 (SMTPServr) first line\r\nsecond line (Critical)\r\n");
}

TEST(MsgLogger, TheFirstLineOfANewDayRotatesTheLog) {
  runtime::VirtualClock clock(March5At(23h));
  const runtime::ScopedDefaultClock useIt(clock);
  const MailWorld world;
  CMsgLogger().Message(toolbase::elogSeverityCritical, "on Tuesday");
  // One hour after 23:20:30 is 00:20:30 on 6 March, so the next message is the first of a new day.
  clock.Advance(1h);
  CMsgLogger().Message(toolbase::elogSeverityCritical, "on Wednesday");

  // The previous day's text moves to the log's name with "01" appended, and the log itself starts
  // again with the new line alone.
  EXPECT_EQ(ReadFile(world.Log().string() + "01"), "2024-03-05 23:20:30 (SMTPServr) on Tuesday (Critical)\r\n");
  EXPECT_EQ(ReadFile(world.Log()), "2024-03-06 00:20:30 (SMTPServr) on Wednesday (Critical)\r\n");
}

TEST(MsgLogger, WithoutAnInstallFolderOrItsLogsFolderNothingIsWrittenAndNothingFails) {
  const MailWorld world;
  // The logger does not create the folder again; the line is simply lost.
  std::filesystem::remove_all(world.Install() / "Logs");
  CMsgLogger().Message(toolbase::elogSeverityCritical, "lost");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));

  // Without this value InstalledPath answers with empty text, and Message still returns quietly.
  testing::RemoveValue(testing::kSetupKey, "AppRootFolder");
  EXPECT_EQ(RegistryAPI::InstalledPath(), "");
  CMsgLogger().Message(toolbase::elogSeverityCritical, "lost too");
  EXPECT_FALSE(std::filesystem::exists(world.Log()));
}

TEST(MsgLogger, InstalledPathIsTheStoredFolder) {
  const MailWorld world;
  EXPECT_EQ(RegistryAPI::InstalledPath(), world.Install().string());
}

TEST(Registration, TheCreatableClassesAreFoundByProgId) {
  const MailWorld world;
  RegisterClasses();
  // The cast yields null for an object of another class, so this checks the type as well as the
  // lookup. The lower-case name below shows that the lookup ignores case.
  EXPECT_NE(std::dynamic_pointer_cast<CEmailClient>(runtime::CreateObject("Postwire.CEmailClient")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CMsgLogger>(runtime::CreateObject("postwire.cmsglogger")), nullptr);
}

}  // namespace
}  // namespace postwire
