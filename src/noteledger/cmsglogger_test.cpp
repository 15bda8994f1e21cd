/*
 * Runs CMsgLogger against real files in a private folder and compares what lands there byte for
 * byte. The fixture sets folder and name before any write, because the first write fixes them. The
 * virtual clock moves only when a test moves it, so the expected time stamps are exact and a
 * change of day is one call. Rotation is judged from outside, by listing the numbered backups and
 * reading the current log.
 */
#include "noteledger/cmsglogger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace noteledger {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using runtime::testing::ReadFile;
using runtime::testing::ScopedFileSizeLimit;
using runtime::testing::SetModified;
using runtime::testing::WriteFile;

// A writer in a private folder, on a virtual clock standing at 5 March 2024
// 10:20:30 local time (UTC+1).
class CMsgLoggerTest : public ::testing::Test {
protected:
  // The folder has to exist before a test writes, because a write into a missing folder loses its
  // record without an error.
  CMsgLoggerTest() {
    fs::create_directories(dir_);
    writer_.LogDir(dir_.string());
    writer_.LogBaseName("Test");
  }

  fs::path Log() const { return dir_ / "Test.log"; }
  fs::path Backup(int number) const { return dir_ / fmt::format("Test{:02d}.log", number); }

  void NextDay() { clock_.Advance(24h); }

  // The backups present, by number, with their contents.
  std::map<int, std::string> Backups() const {
    // The scan goes beyond the valid numbers 1 to 99 on both sides, so a leftover backup 00 or one
    // wrongly numbered 100 (Test100.log) shows up in the map and fails the comparison.
    std::map<int, std::string> found;
    for (int number = 0; number <= 150; ++number) {
      if (fs::exists(Backup(number))) found[number] = ReadFile(Backup(number));
    }
    return found;
  }

  // The order of these members matters: dir_ is built from prefix_, and writer_ keeps a reference
  // to clock_, so each must be declared after what it uses and is destroyed before it.
  runtime::testing::TempPrefix prefix_;
  runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  fs::path dir_ = prefix_.Path() / "logs";
  runtime::VirtualClock clock_{runtime::WallTime::FromLocal(local_days{2024y / March / 5} + 10h + 20min + 30s, 1h)};
  CMsgLogger writer_{clock_};
};

TEST_F(CMsgLoggerTest, AFreshWriterLogsToMsgLogInTheRootOfDriveC) {
  CMsgLogger fresh(clock_);
  EXPECT_EQ(fresh.LogDir(), "c:\\");
  EXPECT_EQ(fresh.LogBaseName(), "MsgLog");
  EXPECT_EQ(fresh.MaxLogs(), 3);
  EXPECT_EQ(fresh.LogFile(), "");

  // Drive C is the folder drive_c below the prefix, which is why the file named c:\MsgLog.log is
  // read from there. It must exist before the write or the record is lost.
  fs::create_directories(prefix_.Path() / "drive_c");
  fresh.WriteToLog("first", true);
  EXPECT_EQ(fresh.LogFile(), "c:\\MsgLog.log");
  EXPECT_EQ(ReadFile(prefix_.Path() / "drive_c" / "MsgLog.log"), "2024-03-05 10:20:30 first\r\n");
}

TEST(CMsgLoggerSettings, LogDirAlwaysEndsInABackslash) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\\"},
      {"c:\\Logs", "c:\\Logs\\"},
      {"c:\\Logs\\", "c:\\Logs\\"},
      {"/var/log/nerimo", "/var/log/nerimo\\"},
      {"/var/log/nerimo/", "/var/log/nerimo/\\"},
  };
  // Only a trailing backslash counts as the ending: a folder that ends in a slash still gains one,
  // and an empty folder becomes a lone backslash.
  for (const auto& [given, stored] : cases) {
    CMsgLogger writer;
    writer.LogDir(given);
    EXPECT_EQ(writer.LogDir(), stored) << given;
  }
}

TEST_F(CMsgLoggerTest, TheFirstWriteFixesFolderAndNameButNotMaxLogs) {
  writer_.WriteToLog("one");
  const std::string fixed = writer_.LogFile();
  EXPECT_EQ(fixed, dir_.string() + "\\Test.log");

  // From here the setters for folder and name and a second Initialize are ignored without an
  // error, while MaxLogs still takes effect.
  writer_.LogDir(prefix_.Path().string());
  writer_.LogBaseName("Other");
  writer_.Initialize();
  writer_.MaxLogs(7);
  EXPECT_EQ(writer_.LogDir(), dir_.string() + "\\");
  EXPECT_EQ(writer_.LogBaseName(), "Test");
  EXPECT_EQ(writer_.LogFile(), fixed);
  EXPECT_EQ(writer_.MaxLogs(), 7);

  writer_.WriteToLog("two");
  EXPECT_FALSE(fs::exists(prefix_.Path() / "Other.log"));
  // The 7 is "two" (3 bytes) plus the CR LF that ends the message and the CR LF of the empty line
  // (4 bytes), so the second record must be the last thing in the file.
  EXPECT_EQ(ReadFile(Log()).find("two"), ReadFile(Log()).size() - 7);
}

TEST_F(CMsgLoggerTest, InitializeAloneFixesTheFile) {
  writer_.Initialize();
  writer_.LogBaseName("Later");
  EXPECT_EQ(writer_.LogFile(), dir_.string() + "\\Test.log");
  // Fixing the path does not touch the disk; the file appears with the first write.
  EXPECT_FALSE(fs::exists(Log()));
}

struct RecordCase {
  std::string message;
  bool oneLine;
  std::string record;
};

// In the one-line form the CR is dropped before each LF becomes a blank, so "a\rb\n\nc" gives
// "ab", two blanks and "c". Trimming applies to the finished line, not to the message: leading
// blanks survive behind the time stamp, giving three before "indented", while a message of blanks
// leaves the bare stamp without a trailing blank.
TEST_F(CMsgLoggerTest, RecordsAreWrittenByteForByte) {
  const RecordCase cases[] = {
      {"Hello", false, "03/05/2024 10:20:30\r\nHello\r\n\r\n"},
      {"Title: T\r\nmod: line one\r\nline two", false,
       "03/05/2024 10:20:30\r\nTitle: T\r\nmod: line one\r\nline two\r\n\r\n"},
      {"Hello", true, "2024-03-05 10:20:30 Hello\r\n"},
      {"first\r\nsecond\r\n", true, "2024-03-05 10:20:30 first second\r\n"},
      {"   ", true, "2024-03-05 10:20:30\r\n"},
      {"  indented\ttab  ", true, "2024-03-05 10:20:30   indented\ttab\r\n"},
      {"a\rb\n\nc", true, "2024-03-05 10:20:30 ab  c\r\n"},
      {"Grüße €", true, "2024-03-05 10:20:30 Grüße €\r\n"},
  };
  std::string expected;
  // One writer takes all the cases and the expected text grows with it, so the test also shows
  // that each append leaves the earlier records as they were.
  for (const RecordCase& c : cases) {
    writer_.WriteToLog(c.message, c.oneLine);
    expected += c.record;
  }
  EXPECT_EQ(ReadFile(Log()), expected);
}

// The two forms follow the settings differently. The one-line form keeps its yyyy-mm-dd date and
// takes over only the time separator, while the full form uses the short date format too and
// leaves out the time at exactly midnight.
TEST_F(CMsgLoggerTest, RecordsFollowTheRegionalSeparatorsAndShowMidnightAsADate) {
  runtime::RegionalSettings settings;
  settings.TimeSeparator = ".";
  settings.ShortTimeFormat = "hh.mm.ss";
  settings.DateSeparator = "-";
  settings.ShortDateFormat = "dd-MM-yyyy";
  runtime::testing::ScopedRegional regional(settings);

  writer_.WriteToLog("one-line", true);
  writer_.WriteToLog("full");
  // Midnight already belongs to the new day, so the next write rotates first and the two records
  // of 5 March move to backup 01.
  clock_.Set(runtime::WallTime::FromLocal(local_days{2024y / March / 6}, 1h));
  writer_.WriteToLog("at midnight");
  writer_.WriteToLog("at midnight", true);
  EXPECT_EQ(ReadFile(Backup(1)), "2024-03-05 10.20.30 one-line\r\n05-03-2024 10.20.30\r\nfull\r\n\r\n");
  EXPECT_EQ(ReadFile(Log()), "06-03-2024\r\nat midnight\r\n\r\n2024-03-06 00.00.00 at midnight\r\n");
}

TEST_F(CMsgLoggerTest, AOneLineRecordOfAnyLengthIsWritten) {
  // The length is above 32767, the most a signed 16-bit number can hold.
  const std::string message(40000, 'x');
  writer_.WriteToLog(message, true);
  EXPECT_EQ(ReadFile(Log()), "2024-03-05 10:20:30 " + message + "\r\n");
}

TEST_F(CMsgLoggerTest, AnEmptyMessageOnlyCreatesTheFile) {
  writer_.WriteToLog("");
  ASSERT_TRUE(fs::exists(Log()));
  EXPECT_EQ(fs::file_size(Log()), 0u);

  writer_.WriteToLog("yesterday");
  NextDay();
  // The log is now a day old, so a message with text would rotate it. The empty one must neither
  // rotate nor append.
  writer_.WriteToLog("", true);
  EXPECT_TRUE(Backups().empty()) << "an empty message must not rotate";
  EXPECT_EQ(ReadFile(Log()), "03/05/2024 10:20:30\r\nyesterday\r\n\r\n");
}

TEST_F(CMsgLoggerTest, TheFirstWriteOfANewDayStartsAFreshLog) {
  writer_.WriteToLog("day one", true);
  clock_.Advance(13h);  // 23:20:30, the same day
  writer_.WriteToLog("late", true);
  EXPECT_TRUE(Backups().empty());

  clock_.Advance(1h);  // 00:20:30 the next day
  writer_.WriteToLog("day two", true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{
                           {1, "2024-03-05 10:20:30 day one\r\n2024-03-05 23:20:30 late\r\n"}}));
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 00:20:30 day two\r\n");

  // Days without writes rotate once; so does a clock put back a day.
  clock_.Advance(24h * 5);
  // The log was last written on 6 March and the clock shows 11 March. The gap of five days uses up
  // one backup number, not five.
  writer_.WriteToLog("day seven", true);
  // Any difference of day rotates, not just a later one: the log carries 11 March and the clock 10
  // March. This third rotation fills the default limit of 3 without dropping a backup.
  clock_.Set(runtime::WallTime::FromLocal(local_days{2024y / March / 10} + 9h, 1h));
  writer_.WriteToLog("back to day six", true);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{{1, "2024-03-11 00:20:30 day seven\r\n"},
                                                   {2, "2024-03-06 00:20:30 day two\r\n"},
                                                   {3, "2024-03-05 10:20:30 day one\r\n2024-03-05 23:20:30 late\r\n"}}));
  EXPECT_EQ(ReadFile(Log()), "2024-03-10 09:00:00 back to day six\r\n");
}

// One rotation, described by the folder before and after a single write on a new day.
struct RotationCase {
  int16_t maxLogs;
  std::vector<int> present;               // backups before; each holds "old NN"
  std::map<int, std::string> afterwards;  // backups after
};

// With a limit of 3 and backups 1 to 5, old 03 to 05 go, 02 becomes 03, 01 becomes 02 and the log
// becomes 01. A gap is not closed up: from 1 and 3 only old 01 remains, now as 02. Even a limit of
// 0 leaves yesterday's log as 01, and a backup numbered 0 is removed as well.
TEST_F(CMsgLoggerTest, RotationKeepsMaxLogsBackups) {
  std::map<int, std::string> upTo99;
  std::vector<int> all99;
  for (int n = 1; n <= 99; ++n) {
    all99.push_back(n);
    // Each backup moves up by one, so number 2 ends up with "old 01" and number 99 with "old 98".
    upTo99[n] = n == 1 ? "yesterday" : fmt::format("old {:02d}", n - 1);
  }
  const RotationCase cases[] = {
      {3, {1, 2, 3, 4, 5}, {{1, "yesterday"}, {2, "old 01"}, {3, "old 02"}}},
      {3, {1, 3}, {{1, "yesterday"}, {2, "old 01"}}},
      {1, {1, 2}, {{1, "yesterday"}}},
      {0, {0, 1, 2, 50, 99}, {{1, "yesterday"}}},
      {-4, {0, 1, 2}, {{1, "yesterday"}}},
      // Above 99 counts as 99: the oldest goes and nothing is numbered 100.
      {150, all99, upTo99},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "MaxLogs " << c.maxLogs);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int n : c.present) WriteFile(Backup(n), fmt::format("old {:02d}", n));
    CMsgLogger writer(clock_);
    writer.LogDir(dir_.string());
    writer.LogBaseName("Test");
    writer.MaxLogs(c.maxLogs);
    WriteFile(Log(), "yesterday");
    // The planted file needs a modification time on the day before the virtual clock's, so that
    // the write below finds a log of another day.
    SetModified(Log(), clock_.WallNow().Utc - 24h);

    writer.WriteToLog("today", true);
    EXPECT_EQ(Backups(), c.afterwards);
    EXPECT_EQ(ReadFile(Log()), "2024-03-05 10:20:30 today\r\n");
  }
}

TEST_F(CMsgLoggerTest, AFailedRotationKeepsTheRecordAndIsTriedAgainAtEachWrite) {
  writer_.WriteToLog("yesterday", true);
  NextDay();
  // A folder in the place of backup 01: the log cannot be renamed to it.
  fs::create_directories(Backup(1) / "blocker");

  writer_.WriteToLog("today 1", true);
  clock_.Advance(1h);
  writer_.WriteToLog("today 2", true);
  EXPECT_EQ(ReadFile(Log()),
            "2024-03-05 10:20:30 yesterday\r\n2024-03-06 10:20:30 today 1\r\n2024-03-06 11:20:30 today 2\r\n");

  // The log was written today by now, so its date alone no longer calls for a rotation. The writer
  // has to remember the one still due, and backup 01 then takes the first two records of today
  // along with yesterday's.
  fs::remove_all(Backup(1));
  writer_.WriteToLog("today 3", true);
  EXPECT_EQ(ReadFile(Backup(1)),
            "2024-03-05 10:20:30 yesterday\r\n2024-03-06 10:20:30 today 1\r\n2024-03-06 11:20:30 today 2\r\n");
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 11:20:30 today 3\r\n");

  writer_.WriteToLog("today 4", true);  // rotated: no further rotation today
  EXPECT_EQ(ReadFile(Log()), "2024-03-06 11:20:30 today 3\r\n2024-03-06 11:20:30 today 4\r\n");
}

// The long record needs 51 bytes (20 for stamp and blank, 29 of text, 2 for CR LF) and 27 + 51 is
// over the limit of 50. The short one needs 23 and ends at exactly 50, so it fits only if no byte
// of the refused record was left behind.
TEST_F(CMsgLoggerTest, ARecordTheDiskRefusesHalfWayIsTakenBackAndTheDayStays) {
  writer_.WriteToLog("first", true);  // 27 bytes
  {
    const ScopedFileSizeLimit limit(50);
    writer_.WriteToLog("a record that is far too long", true);
    writer_.WriteToLog("x", true);  // 23 bytes, up to the limit
  }
  // A backup here would mean that the refused write had left the log with a day other than the
  // clock's.
  EXPECT_TRUE(Backups().empty());
  EXPECT_EQ(ReadFile(Log()), "2024-03-05 10:20:30 first\r\n2024-03-05 10:20:30 x\r\n");
}

TEST_F(CMsgLoggerTest, FailuresNeverReachTheCaller) {
  CMsgLogger missingFolder(clock_);
  missingFolder.LogDir((dir_ / "not yet").string());
  EXPECT_NO_THROW(missingFolder.WriteToLog("lost"));
  // The same writer is used again once the folder exists: a failed write does not put it out of
  // action.
  fs::create_directories(dir_ / "not yet");
  missingFolder.WriteToLog("kept", true);
  EXPECT_EQ(ReadFile(dir_ / "not yet" / "MsgLog.log"), "2024-03-05 10:20:30 kept\r\n");

  // Each folder is tried twice, in both record forms, because the first write also fixes the file
  // and the second begins with that already done.
  for (const char* folder : {"\\\\server\\share", "\\", "c:\\..\\..", "bad\x01name"}) {
    CMsgLogger writer(clock_);
    writer.LogDir(folder);
    EXPECT_NO_THROW(writer.WriteToLog("lost", true)) << folder;
    EXPECT_NO_THROW(writer.WriteToLog("lost again")) << folder;
  }
}

}  // namespace
}  // namespace noteledger
