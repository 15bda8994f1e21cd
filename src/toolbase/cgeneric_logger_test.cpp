/*
 * Checks the text logger against real files, comparing the log and its numbered backups byte for
 * byte after each series of writes. A virtual clock supplies the time stamps and the date put on
 * the file, so a test crosses midnight by advancing the clock. One write affects the next through
 * the file's date and the logger's memory of a failed rotation, which is why the order of writes
 * and clock moves matters.
 */
#include "toolbase/cgeneric_logger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using runtime::testing::InFreshThread;
using runtime::testing::ReadFile;
using runtime::testing::ScopedFileSizeLimit;
using runtime::testing::SetModified;
using runtime::testing::WriteFile;

// A logger writing GenericLog.log in a private folder, on a virtual clock
// standing at 5 March 2024 10:20:30 local time (UTC+1).
class GenericLoggerTest : public ::testing::Test {
protected:
  // The folder has to exist before the first write; in a missing one the logger would lose the
  // line silently.
  GenericLoggerTest() {
    fs::create_directories(dir_);
    logger_.LogFileName(Log().string());
  }

  fs::path Log() const { return dir_ / "GenericLog.log"; }
  fs::path Backup(int number) const { return dir_ / fmt::format("GenericLog.log{:02d}", number); }

  // The backups present, by number, with their contents.
  std::map<int, std::string> Backups() const {
    std::map<int, std::string> found;
    // The scan covers 0 and numbers above 99 because a test places a backup 00 and rotation can
    // move one to 101, where the name has three digits.
    for (int number = 0; number <= 120; ++number) {
      if (fs::exists(Backup(number))) found[number] = ReadFile(Backup(number));
    }
    return found;
  }

  // The date is set after the write, which would itself give the file the real time. With the
  // clock at its start it becomes 4 March 10:20:30 local time.
  void WrittenYesterday(std::string_view text) {
    WriteFile(Log(), text);
    SetModified(Log(), clock_.WallNow().Utc - 24h);
  }

  // The order of these members matters: dir_ is built from prefix_, and logger_ keeps a reference
  // to clock_, which must be built before it and destroyed after it.
  runtime::testing::TempPrefix prefix_;
  fs::path dir_ = prefix_.Path() / "logs";
  runtime::VirtualClock clock_{runtime::WallTime::FromLocal(local_days{2024y / March / 5} + 10h + 20min + 30s, 1h)};
  CGenericLogger logger_{clock_};
};

TEST_F(GenericLoggerTest, ANewLoggerWritesGenericLogInTheInstallFolderOfItsCreation) {
  InFreshThread([&] {
    // The fresh thread has no install path yet, so the name stands without a folder.
    const CGenericLogger beforeInstall;
    EXPECT_EQ(beforeInstall.LogFileName(), "GenericLog.log");
    EXPECT_TRUE(beforeInstall.Logging());
    EXPECT_EQ(beforeInstall.LogLevel(), elogSeverityInformation);
    EXPECT_EQ(beforeInstall.MaxLogs(), 5);

    MUtility::SetAppInstallPath("C:\\App\\");
    // The constructor builds the name from the path set at that moment, so the change on the next
    // line does not reach this logger.
    const CGenericLogger logger;
    MUtility::SetAppInstallPath("C:\\Other");
    EXPECT_EQ(logger.LogFileName(), (prefix_.Path() / "drive_c/App/GenericLog.log").string());
  });
}

TEST_F(GenericLoggerTest, LogWritesOneLineOfStampApplicationMessageSourceAndSeverity) {
  // The CR is dropped and the LF becomes a blank, which keeps the message on one line. The blanks
  // around "padded" further down survive because trimming works on the whole line, which begins
  // with the stamp and ends with a bracket.
  logger_.Log("Report mailed\r\nto 3 recipients", "Bookkit", "NotWritten", "CMailer", "Send", elogSeverityCritical);
  clock_.Advance(90s);
  logger_.Log("  padded  ", "", "", "", "", elogSeverityInformation);
  EXPECT_EQ(ReadFile(Log()),
            "2024-03-05 10:20:30 (Bookkit)Report mailed to 3 recipients(Source: CMailer.Send)(Critical)\r\n"
            "2024-03-05 10:22:00 ()  padded  (Source: .)(Information)\r\n");
}

TEST_F(GenericLoggerTest, LogWritesWhileLoggingIsOnAndTheSeverityIsAtMostLogLevel) {
  // A line is dropped when its severity number is above the level: 3 against 2 fails, while 0 and
  // -1 pass even level 1. Numbers without a word, such as 7, leave empty brackets.
  const struct {
    ESmLogSeverity level;
    int32_t severity;
    bool logging;
    const char* ending;  // of the line written; nullptr: none
  } cases[] = {
      {elogSeverityInformation, 3, true, nullptr},
      {elogSeverityInformation, 1, true, "(Critical)"},
      {elogSeverityInformation, 2, true, "(Information)"},
      {elogSeverityDiagnostic, 3, true, "(Diagnostic)"},
      {elogSeverityCritical, 0, true, "()"},
      {elogSeverityCritical, -1, true, "()"},
      {static_cast<ESmLogSeverity>(9), 7, true, "()"},
      {elogSeverityCritical, 1, false, nullptr},
  };
  for (const auto& c : cases) {
    fs::remove(Log());
    logger_.LogLevel(c.level);
    logger_.Logging(c.logging);
    logger_.Log("m", "a", "p", "mod", "fn", static_cast<ESmLogSeverity>(c.severity));
    // When no line is due the removed file is not created again, and reading it has to give an
    // empty text.
    const std::string expected =
        c.ending ? std::string("2024-03-05 10:20:30 (a)m(Source: mod.fn)") + c.ending + "\r\n" : "";
    EXPECT_EQ(ReadFile(Log()), expected) << c.level << " " << c.severity << " " << c.logging;
  }
}

TEST_F(GenericLoggerTest, LogUnformattedAppliesItsOptionsOnlyAndIgnoresLoggingAndLogLevel) {
  logger_.Logging(false);
  logger_.LogLevel(elogSeverityCritical);
  // Outer blanks are trimmed only together with a stamp. In the third case one blank separates the
  // stamp and two belong to the text; in the last the trimmed line is the stamp alone.
  const struct {
    bool suppress, stamp;
    const char* text;
    const char* written;
  } cases[] = {
      {false, false, " a\r\nb ", " a\r\nb \r\n"},
      {true, false, " a\r\nb\n", " a b \r\n"},
      {false, true, "  a\r\nb  ", "2024-03-05 10:20:30   a\r\nb\r\n"},
      {true, true, "a\r\n\r\nb\n", "2024-03-05 10:20:30 a  b\r\n"},
      {true, true, "   ", "2024-03-05 10:20:30\r\n"},
  };
  for (const auto& c : cases) {
    fs::remove(Log());
    logger_.LogUnformatted(c.text, c.suppress, c.stamp);
    EXPECT_EQ(ReadFile(Log()), c.written) << c.text;
  }
}

TEST_F(GenericLoggerTest, ALineOfAnyLengthIsWrittenWhole) {
  const std::string longMessage(100000, 'x');
  logger_.LogUnformatted(longMessage, true, true);
  logger_.Log(longMessage, "a", "p", "m", "f", elogSeverityCritical);
  EXPECT_EQ(ReadFile(Log()), "2024-03-05 10:20:30 " + longMessage + "\r\n" + "2024-03-05 10:20:30 (a)" + longMessage +
                                 "(Source: m.f)(Critical)\r\n");
}

TEST_F(GenericLoggerTest, AnEmptyTextWritesNothingAndDoesNotRotate) {
  // The file is a day old, so any other text would rotate it; the empty one returns before the
  // file is opened.
  WrittenYesterday("yesterday\r\n");
  logger_.LogUnformatted("", true, true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{}));
  EXPECT_EQ(ReadFile(Log()), "yesterday\r\n");
}

TEST_F(GenericLoggerTest, TheFirstLineOfADayRotatesTheFile) {
  logger_.LogUnformatted("day one", false, true);
  clock_.Advance(13h);  // 23:20:30
  logger_.LogUnformatted("late", false, true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{}));

  // The clock now stands at 00:20:30 on 6 March local time, still 5 March in UTC, so the rotation
  // follows the local day.
  clock_.Advance(1h);  // past midnight
  logger_.LogUnformatted("day two", false, true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{
                           {1, "2024-03-05 10:20:30 day one\r\n2024-03-05 23:20:30 late\r\n"}}));
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 00:20:30 day two\r\n");

  // Days without writes rotate once; so does a clock put back a day.
  clock_.Advance(24h * 5);
  logger_.LogUnformatted("day seven", false, true);
  // The file is dated 11 March and the clock goes back to 10 March: a different day is enough, in
  // either direction. Every rotation moves older backups up by one, so the first day ends at 03.
  clock_.Set(runtime::WallTime::FromLocal(local_days{2024y / March / 10} + 9h, 1h));
  logger_.LogUnformatted("back to day six", false, true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{
                           {1, "2024-03-11 00:20:30 day seven\r\n"},
                           {2, "2024-03-06 00:20:30 day two\r\n"},
                           {3, "2024-03-05 10:20:30 day one\r\n2024-03-05 23:20:30 late\r\n"}}));
  EXPECT_EQ(ReadFile(Log()), "2024-03-10 09:00:00 back to day six\r\n");
}

TEST_F(GenericLoggerTest, RotationKeepsMaxLogsBackups) {
  // The expected maps share a pattern: backups numbered MaxLogs to 99 go, the others move up by
  // one and the log becomes 01. With 3, backup 03 goes and 01 becomes 02.
  const struct {
    int16_t maxLogs;
    std::vector<int> present;               // backups before; each holds "old NN"
    std::map<int, std::string> afterwards;  // backups after
  } cases[] = {
      {5, {1, 2, 3, 4, 5, 6}, {{1, "yesterday"}, {2, "old 01"}, {3, "old 02"}, {4, "old 03"}, {5, "old 04"}}},
      {3, {1, 3}, {{1, "yesterday"}, {2, "old 01"}}},
      {1, {1, 2}, {{1, "yesterday"}}},
      {0, {0, 1, 2, 50, 99}, {{1, "yesterday"}}},
      {-4, {0, 1, 2}, {{1, "yesterday"}}},
      // Backups numbered above 99 are never deleted.
      {100, {99, 100}, {{1, "yesterday"}, {100, "old 99"}, {101, "old 100"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "MaxLogs " << c.maxLogs);
    // Removing the folder clears the backups of the previous case.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int n : c.present) WriteFile(Backup(n), fmt::format("old {:02d}", n));
    logger_.MaxLogs(c.maxLogs);
    WrittenYesterday("yesterday");

    logger_.LogUnformatted("today");
    EXPECT_EQ(Backups(), c.afterwards);
    EXPECT_EQ(ReadFile(Log()), "today\r\n");
  }
}

TEST_F(GenericLoggerTest, AFailedRotationKeepsTheLineAndIsTriedAgainAtTheNextWrite) {
  logger_.LogUnformatted("yesterday", false, true);
  clock_.Advance(24h);
  // A folder in the place of backup 01: the file cannot be renamed to it.
  fs::create_directories(Backup(1) / "blocker");

  // Rotation fails here but the line is appended, which gives the file today's date. Only the
  // remembered failure makes the next writes try again, since the day check would find nothing to
  // do.
  logger_.LogUnformatted("today 1", false, true);
  clock_.Advance(1h);
  logger_.LogUnformatted("today 2", false, true);
  EXPECT_EQ(ReadFile(Log()),
            "2024-03-05 10:20:30 yesterday\r\n2024-03-06 10:20:30 today 1\r\n2024-03-06 11:20:30 today 2\r\n");

  fs::remove_all(Backup(1));
  // With the obstacle gone the whole file moves to 01, including the lines added today while
  // rotation was failing.
  logger_.LogUnformatted("today 3", false, true);
  EXPECT_EQ(ReadFile(Backup(1)),
            "2024-03-05 10:20:30 yesterday\r\n2024-03-06 10:20:30 today 1\r\n2024-03-06 11:20:30 today 2\r\n");
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 11:20:30 today 3\r\n");

  logger_.LogUnformatted("today 4", false, true);  // rotated: no further rotation today
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 11:20:30 today 3\r\n2024-03-06 11:20:30 today 4\r\n");
}

TEST_F(GenericLoggerTest, FailuresNeverReachTheCaller) {
  // This line is lost with the missing folder. The file is opened anew for each write, so the same
  // logger succeeds once the folder exists.
  logger_.LogFileName((dir_ / "not yet" / "GenericLog.log").string());
  EXPECT_NO_THROW(logger_.LogUnformatted("lost"));
  fs::create_directories(dir_ / "not yet");
  logger_.Log("kept", "a", "p", "m", "f", elogSeverityCritical);
  EXPECT_EQ(ReadFile(dir_ / "not yet" / "GenericLog.log"), "2024-03-05 10:20:30 (a)kept(Source: m.f)(Critical)\r\n");

  // Both methods are noexcept, so an exception that got out would end the process before these
  // checks could report it.
  for (const char* name : {"", "\\\\server\\share\\x.log", "c:\\..\\..\\x.log", "bad\x01name.log"}) {
    logger_.LogFileName(name);
    EXPECT_NO_THROW(logger_.LogUnformatted("lost", true, true)) << name;
    EXPECT_NO_THROW(logger_.Log("lost", "a", "p", "m", "f", elogSeverityCritical)) << name;
  }
}

TEST_F(GenericLoggerTest, ALineTheDiskRefusesHalfWayIsTakenBack) {
  logger_.LogUnformatted("first");  // 7 bytes
  {
    // 7 bytes are used, so only 13 of the long line's 33 bytes fit. If that part stayed, the file
    // would be full at 20 bytes and the 6 bytes of "fits" with its line end could not follow.
    const ScopedFileSizeLimit limit(20);
    logger_.LogUnformatted("a line longer than what is left");
    logger_.LogUnformatted("fits");
  }
  EXPECT_EQ(ReadFile(Log()), "first\r\nfits\r\n");
}

TEST_F(GenericLoggerTest, AWindowsFileNameGoesThroughThePathMapper) {
  fs::create_directories(prefix_.Path() / "drive_c" / "Logs");
  // Drive C: leads to the drive_c folder below the prefix, so this name reaches the folder made
  // above.
  logger_.LogFileName("C:\\Logs\\Status.log");
  logger_.LogUnformatted("mapped");
  EXPECT_EQ(ReadFile(prefix_.Path() / "drive_c" / "Logs" / "Status.log"), "mapped\r\n");
}

}  // namespace
}  // namespace toolbase
