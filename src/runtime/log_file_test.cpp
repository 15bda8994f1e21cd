/*
 * Checks the log file mechanics against real files in a temporary folder: path texts, opening,
 * refused writes, time stamps, the day check and rotation. The fixture supplies the log's path,
 * the backup names and a listing of the backups, so a rotation test can compare the whole outcome
 * with one map. Tests of stored times open the file again, because a new LogFile reads the time
 * from the disk. The day tests need no files and use a clock alone.
 */
#include "runtime/log_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_umask.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using runtime::testing::ErrorOf;
using runtime::testing::ReadFile;
using runtime::testing::ScopedFileSizeLimit;
using runtime::testing::SetModified;
using runtime::testing::WriteFile;

class LogFileTest : public ::testing::Test {
protected:
  // LogFile creates a missing file but not its folder, so the folder has to be there first.
  LogFileTest() { fs::create_directories(dir_); }

  fs::path Log() const { return dir_ / "x.log"; }
  // Two digits at least: 1 gives x01.log and 100 gives x100.log.
  fs::path Backup(int number) const { return dir_ / fmt::format("x{:02d}.log", number); }

  // The backups present, by number, with their contents ("<folder>" for a folder).
  std::map<int, std::string> Backups() const {
    std::map<int, std::string> found;
    // Runs from 0 to past 99, so that backups outside the usual range show up in the comparison
    // too.
    for (int number = 0; number <= 120; ++number) {
      // The folder test comes first because fs::exists is also true for a folder, which cannot be
      // read as a file.
      if (fs::is_directory(Backup(number))) found[number] = "<folder>";
      else if (fs::exists(Backup(number))) found[number] = ReadFile(Backup(number));
    }
    return found;
  }

  void Rotate(int keep) {
    RotateLogFile(Log(), keep, [this](int number) { return Backup(number); });
  }

  // Must stay ahead of `dir_`, whose initializer uses it; members are initialized in order of
  // declaration.
  runtime::testing::TempPrefix prefix_;
  fs::path dir_ = prefix_.Path() / "logs";
};

TEST_F(LogFileTest, LocalPathsAreKeptAndTheSystemsGoThroughThePathMapper) {
  const struct {
    std::string text;
    fs::path local;
  } cases[] = {
      {"/var/log/nerimo/\\Test.log", "/var/log/nerimo//Test.log"},
      {"/var/log/a\\b.log", "/var/log/a/b.log"},
      {"c:\\Logs\\Test.log", prefix_.Path() / "drive_c/Logs/Test.log"},
      {"Logs\\Test.log", "Logs/Test.log"},
      {"\\Logs\\StatusMonitor.log", prefix_.Path() / "drive_c/Logs/StatusMonitor.log"},
  };
  // Paths compare by component, so a doubled separator inside one counts the same as a single one.
  for (const auto& c : cases) EXPECT_EQ(LocalLogPath(c.text), c.local) << c.text;

  // The three refusals come from the path mapper: empty text, a network path, and a \"..\" that
  // climbs above the drive.
  EXPECT_EQ(ErrorOf([] { LocalLogPath(""); }), errBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([] { LocalLogPath("\\\\server\\share\\x.log"); }), errPathNotFound);
  EXPECT_EQ(ErrorOf([] { LocalLogPath("c:\\..\\x.log"); }), errPathFileAccess);
}

TEST_F(LogFileTest, OpeningCreatesAMissingFileAndReportsWhatItFound) {
  {
    LogFile created(Log());
    EXPECT_TRUE(created.Created());
    EXPECT_TRUE(created.IsOrdinary());
  }
  ASSERT_TRUE(fs::exists(Log()));

  // A time well before now shows that Modified() comes from the file and not from the moment of
  // opening.
  const auto yesterday = system_clock::now() - 24h;
  WriteFile(Log(), "old\r\n");
  SetModified(Log(), yesterday);
  LogFile existing(Log());
  EXPECT_FALSE(existing.Created());
  EXPECT_EQ(existing.Modified(), yesterday);
  existing.Append("new\r\n");
  existing.Close();
  EXPECT_EQ(ReadFile(Log()), "old\r\nnew\r\n");

  EXPECT_FALSE(LogFile("/dev/null").IsOrdinary());
  // With the folder missing, both the plain open and the creating one fail with ENOENT.
  EXPECT_EQ(ErrorOf([&] { LogFile(dir_ / "missing" / "x.log"); }), errPathFileAccess);
  // The braces matter: with parentheses this statement would declare a variable named `dir_`.
  EXPECT_EQ(ErrorOf([&] { LogFile{dir_}; }), errPathFileAccess);
}

// A log holds the server's addresses and the users' names: the user's
// alone, whatever the umask lets other programs' files be.
TEST_F(LogFileTest, ANewLogIsPrivateUnderAnyUmask) {
  // Under umask 0 the system strips no permission bits, so 0600 must come from the open call
  // itself.
  for (const mode_t umask : {mode_t{022}, mode_t{002}, mode_t{0}}) {
    // The mode counts only when a file is created, so the one from the previous turn has to go.
    fs::remove(Log());
    {
      const runtime::testing::ScopedUmask mask(umask);
      LogFile created(Log());
      ASSERT_TRUE(created.Created());
    }
    struct stat info {};
    ASSERT_EQ(::stat(Log().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "under umask 0" << std::oct << umask;
  }
}

TEST_F(LogFileTest, AssigningAnotherFileClosesTheFirst) {
  LogFile file(Log());
  file.Close();
  // The swap must leave the new descriptor in `file`; if the temporary closed it, the Append below
  // would fail.
  file = LogFile(dir_ / "y.log");
  file.Append("to y");
  EXPECT_EQ(ReadFile(dir_ / "y.log"), "to y");
  EXPECT_EQ(ReadFile(Log()), "");
}

TEST_F(LogFileTest, AWriteTheDiskRefusesIsTakenBackWhole) {
  WriteFile(Log(), "earlier\r\n");  // 9 bytes
  const auto yesterday = system_clock::now() - 24h;
  SetModified(Log(), yesterday);
  {
    // 16 is the 9 bytes present plus 7 more. The next write fails with an error other than ENOSPC,
    // so errDeviceIO is raised, and Append cuts the file from 16 back to 9.
    const ScopedFileSizeLimit limit(16);
    LogFile file(Log());
    // The first 7 bytes fit under the limit, the rest is refused.
    EXPECT_EQ(ErrorOf([&] { file.Append("a record too long\r\n"); }), errDeviceIO);
    // A second LogFile reads the time from the disk; `file` would only repeat what it remembers.
    EXPECT_EQ(LogFile(Log()).Modified(), yesterday) << "the change time goes back too";
    // These 7 bytes fill the file to exactly 16, which works only if the refused record was cut
    // off completely.
    file.Append("fits.\r\n");  // up to the limit
    // Refused from its first byte: nothing to take back.
    EXPECT_EQ(ErrorOf([&] { file.Append("past the limit\r\n"); }), errDeviceIO);
  }
  EXPECT_EQ(ReadFile(Log()), "earlier\r\nfits.\r\n");

  // This device answers a write with ENOSPC, the one error that becomes errDiskFull.
  LogFile full("/dev/full");
  EXPECT_EQ(ErrorOf([&] { full.Append("x"); }), errDiskFull);
}

TEST_F(LogFileTest, StampSetsTheChangeTimeToTheClocksTime) {
  // The odd fraction of a second shows that the nanoseconds reach the file along with the whole
  // seconds.
  const WallTime wall = WallTime::FromLocal(local_days{2024y / March / 5} + 10h + 20min + 30s + 123456789ns, 1h);
  LogFile file(Log());
  file.Append("x");
  file.Stamp(wall);
  file.Close();
  EXPECT_EQ(LogFile(Log()).Modified(), wall.Utc);
}

TEST(LogFileDay, AFileIsFromAnotherDayByTheLocalDateOfTheClock) {
  // 5 March 2024 10:20:30 local time, UTC+1: 09:20:30 UTC.
  const VirtualClock clock(WallTime::FromLocal(local_days{2024y / March / 5} + 10h + 20min + 30s, 1h));
  const auto at = [](sys_days day, system_clock::duration utc) { return system_clock::time_point(day + utc); };
  // At UTC+1 the local 5 March runs from 23:00 UTC on the 4th up to, but not including, 23:00 UTC
  // on the 5th; the cases sit on both sides of these two edges.
  const struct {
    const char* what;
    system_clock::time_point modified;
    bool otherDay;
  } cases[] = {
      {"now", clock.WallNow().Utc, false},
      {"local midnight, the day before in UTC", at(2024y / March / 4, 23h), false},
      {"one second before local midnight", at(2024y / March / 4, 22h + 59min + 59s), true},
      {"the last second of the local day", at(2024y / March / 5, 22h + 59min + 59s), false},
      {"the next local day (a clock put back)", at(2024y / March / 5, 23h), true},
      {"a week ago", clock.WallNow().Utc - 24h * 7, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFromOtherDay(c.modified, clock), c.otherDay) << c.what;
}

TEST(LogFileDay, UnderTheRealClockTodayIsTheSameDay) {
  const RealClock clock;
  const WallTime before = clock.WallNow();
  const bool otherDay = IsFromOtherDay(before.Utc, clock);
  const WallTime after = clock.WallNow();
  // Midnight may pass between the readings, so the result is checked only when both fall on the
  // same local day.
  if (floor<days>(before.Local()) == floor<days>(after.Local())) {
    EXPECT_FALSE(otherDay);
  }
  // 48 hours and not 24: on the 25-hour day when summer time ends, 24 hours back can still be
  // today.
  EXPECT_TRUE(IsFromOtherDay(before.Utc - 48h, clock));
}

TEST_F(LogFileTest, RotationDeletesFromKeepShiftsTheRestAndMakesTheFileBackupOne) {
  // With keep 2, the files 2, 50 and 99 are deleted and 100 stays, being past the deleted range.
  // With keep 100 nothing is deleted: 100 becomes 101, 99 becomes 100 and 1 becomes 2. A keep of 0
  // or less still leaves the log itself as backup 1.
  const struct {
    int keep;
    std::vector<int> present;  // backups before; each holds "old NN"
    std::map<int, std::string> afterwards;
  } cases[] = {
      {3, {1, 2, 3, 4}, {{1, "log"}, {2, "old 01"}, {3, "old 02"}}},
      {5, {1, 3}, {{1, "log"}, {2, "old 01"}, {4, "old 03"}}},  // a gap stays a gap
      {2, {2, 50, 99, 100}, {{1, "log"}, {100, "old 100"}}},
      {0, {0, 1}, {{1, "log"}}},
      {-3, {0, 1, 2}, {{1, "log"}}},
      {100, {1, 99, 100}, {{1, "log"}, {2, "old 01"}, {100, "old 99"}, {101, "old 100"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "keep " << c.keep);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int n : c.present) WriteFile(Backup(n), fmt::format("old {:02d}", n));
    WriteFile(Log(), "log");
    Rotate(c.keep);
    EXPECT_EQ(Backups(), c.afterwards);
    EXPECT_FALSE(fs::exists(Log()));
  }
}

TEST_F(LogFileTest, AFolderAmongTheBackupsIsLeftAloneAndBlocksTheRenameIntoIt) {
  fs::create_directories(Backup(5) / "inside");
  WriteFile(Backup(1), "old 01");
  WriteFile(Log(), "log");
  // Folder 5 lies in the range to delete, 3 to 99, but is no ordinary file and is passed over.
  Rotate(3);
  EXPECT_EQ(Backups(), (std::map<int, std::string>{{1, "log"}, {2, "old 01"}, {5, "<folder>"}}));

  fs::create_directories(Backup(3) / "inside");
  WriteFile(Log(), "log 2");
  // The shift starts at 4, which is absent, skips folder 3 and fails on renaming 2 to 3. Backup 1
  // and the log come later in the order, so they stay put.
  EXPECT_EQ(ErrorOf([&] { Rotate(4); }), errPathFileAccess);
  // 02 cannot move into the folder 03: nothing has moved, the file is still
  // there.
  EXPECT_EQ(Backups(), (std::map<int, std::string>{{1, "log"}, {2, "old 01"}, {3, "<folder>"}, {5, "<folder>"}}));
  EXPECT_EQ(ReadFile(Log()), "log 2");
}

}  // namespace
}  // namespace runtime
