/*
 * Runs MapWindowsPath, LocalPath and ServerPath on paths under a temporary prefix and compares the
 * local path or the error that comes back. Drive mappings are written to the registry store before
 * the call that looks them up. Where the kind of refusal matters, the tests catch ComError and
 * check its number, and some also its source or text, since several refusals share a number. The
 * last test puts real folders and links on the drive, because the outcome there depends on what
 * the disk holds.
 */
#include "runtime/path_mapper.hpp"

#include <gtest/gtest.h>

#include "runtime/com_error.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

using namespace std::string_literals;

class PathMapperTest : public ::testing::Test {
protected:
  // Calling this several times in one test asks CreateKey for a key that is already there, so
  // CreateKey must accept an existing key.
  void MapDrive(std::string_view letter, std::string_view folder) {
    auto store = RegistryStore::Current();
    store->SetValue(store->CreateKey(kDrivesKey), letter, folder);
  }

  runtime::testing::TempPrefix prefix_;
};

TEST_F(PathMapperTest, MapsDrivesUnderThePrefixAndKeepsRelativeNamesRelative) {
  const std::filesystem::path& p = prefix_.Path();
  const struct {
    std::string windows;
    // Paths compare name by name, and a trailing slash counts as an empty last name, so
    // "D:\\Data\\" must come back without one. In "z:\\a\\.\\b\\..\\c\\\\d" the "." is dropped,
    // ".." undoes b and the doubled separator adds nothing, which leaves a/c/d.
    std::filesystem::path local;
  } cases[] = {
      {"C:\\Program Files\\Viz 2.1 Odivuro Zazivoz", p / "drive_c/Program Files/Viz 2.1 Odivuro Zazivoz"},
      {"c:/Temp/report.xlsx", p / "drive_c/Temp/report.xlsx"},
      {"D:\\Data\\", p / "drive_d/Data"},
      {"C:\\", p / "drive_c"},
      {"z:\\a\\.\\b\\..\\c\\\\d", p / "drive_z/a/c/d"},
      {"C:\\a\\b\\..\\..", p / "drive_c"},
      {"C:\\Ünïcödé\\名前.txt", p / "drive_c/Ünïcödé/名前.txt"},
      {"AppGraphics\\Splash.gif", "AppGraphics/Splash.gif"},
      {"Temp\\..\\Logs\\.\\app.log", "Logs/app.log"},
      {"a\\..", "."},
      {"report.xlsx", "report.xlsx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapWindowsPath(c.windows), c.local) << c.windows;
  }
}

TEST_F(PathMapperTest, RegistryMapsADriveElsewhere) {
  // The slash at the end must not survive: "X:\\" has to give "/srv/exchange". The test creates
  // none of the mapped folders, so mapping must not depend on their existence.
  MapDrive("X", "/srv/exchange/");
  MapDrive("d", "/mnt/data");
  MapDrive("E", "");
  EXPECT_EQ(MapWindowsPath("x:\\In\\job.txt"), "/srv/exchange/In/job.txt");
  EXPECT_EQ(MapWindowsPath("X:\\"), "/srv/exchange");
  EXPECT_EQ(MapWindowsPath("D:\\Reports"), "/mnt/data/Reports") << "the value name's case does not matter";
  EXPECT_EQ(MapWindowsPath("E:\\x"), prefix_.Path() / "drive_e/x") << "an empty mapping is no mapping";
  EXPECT_EQ(MapWindowsPath("C:\\x"), prefix_.Path() / "drive_c/x");
  try {
    // Simply joining the names to the mapped folder would give /srv/etc/passwd; the root that ".."
    // may not pass is /srv/exchange, not "/".
    MapWindowsPath("X:\\..\\etc\\passwd");
    ADD_FAILURE() << "a remapped drive was left";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errPathFileAccess);
  }
}

TEST_F(PathMapperTest, RefusesPathsThatLeaveTheirDriveAndMalformedOnes) {
  const struct {
    // A std::string, because the row with a NUL needs its full length: as a C string it would end
    // at "C:\\a", a valid path that raises nothing.
    std::string windows;
    int32_t number;
    const char* inDescription;
  } cases[] = {
      {"C:\\..\\etc\\passwd", errPathFileAccess, "\"C:\\..\\etc\\passwd\" leads out of its drive"},
      {"C:\\a\\..\\..\\b", errPathFileAccess, "leads out of its drive"},
      {"..\\secret", errPathFileAccess, "\"..\\secret\" leads out of its starting folder"},
      {"a\\..\\..\\b", errPathFileAccess, "leads out of its starting folder"},
      {"\\\\server\\share\\file.txt", errPathNotFound, "Network and device paths are not supported"},
      {"//server/share", errPathNotFound, "Network and device paths are not supported"},
      {"\\\\?\\C:\\x", errPathNotFound, "Network and device paths are not supported"},
      {"", errBadFileNameOrNumber, "it is empty"},
      {"C:", errBadFileNameOrNumber, "must be followed by"},
      {"C:foo.txt", errBadFileNameOrNumber, "must be followed by"},
      {"1:\\x", errBadFileNameOrNumber, "a letter from A to Z"},
      {"C:\\a:b", errBadFileNameOrNumber, "\":\" is allowed only after a drive letter"},
      {"ab:\\c", errBadFileNameOrNumber, "\":\" is allowed only after a drive letter"},
      {"\\Windows\\System", errBadFileNameOrNumber, "must begin with a drive letter"},
      {"/etc/passwd", errBadFileNameOrNumber, "must begin with a drive letter"},
      {"C:\\a\0b"s, errBadFileNameOrNumber, "NUL or other control character"},
      {"C:\\a\nb", errBadFileNameOrNumber, "NUL or other control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    try {
      MapWindowsPath(c.windows);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Source(), "runtime.MapWindowsPath");
      EXPECT_NE(e.Description().find(c.inDescription), std::string::npos) << e.Description();
    }
  }
}

TEST_F(PathMapperTest, DriveMappedToARelativeFolderIsRefused) {
  // Storing the bad mapping succeeds; the error is due when the drive is used.
  MapDrive("Q", "relative/folder");
  try {
    MapWindowsPath("Q:\\x");
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errPathNotFound);
    EXPECT_NE(e.Description().find("\"relative/folder\", which is not an absolute folder"), std::string::npos)
        << e.Description();
  }
}

TEST_F(PathMapperTest, LocalPathNeverLeavesAPathRelativeToTheWorkingFolder) {
  const std::filesystem::path& p = prefix_.Path();
  const struct {
    std::string given;
    std::filesystem::path local;
  } cases[] = {
      {"C:\\Program Files\\Viz 2.1 Odivuro Zazivoz", p / "drive_c/Program Files/Viz 2.1 Odivuro Zazivoz"},
      {"d:\\Reports\\x.txt", p / "drive_d/Reports/x.txt"},
      {"/srv/nerimo/Logs", "/srv/nerimo/Logs"},
      {"/srv/nerimo\\Logs\\StatusMonitor.log", "/srv/nerimo/Logs/StatusMonitor.log"},
      {"\\Logs", p / "drive_c/Logs"},
      {"/", "/"},
      {"Logs\\a.tmp", p / "drive_c/Logs/a.tmp"},
      {"report.xlsx", p / "drive_c/report.xlsx"},
      {"", p / "drive_c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalPath(c.given), c.local) << c.given;
  }
  // In "/srv/out/..\\..\\..\\escaped" the climb shows only when "\\" is split as a separator;
  // Linux itself would see one odd file name after "/srv/out/". "C:relative" must not fall back to
  // drive C as a plain relative name does.
  for (const char* refused : {"\\\\server\\share\\x", "..\\outside", "\\..\\x", "C:relative", "/a\nb",
                              "/srv/out/..\\..\\..\\escaped", "/tmp/../etc/x"}) {
    EXPECT_THROW(LocalPath(refused), ComError) << refused;
  }
}

// The server names Windows paths only: one that looks local would otherwise
// put a report anywhere the user may write.
TEST_F(PathMapperTest, AServerPathStaysOnTheDrives) {
  const std::filesystem::path& p = prefix_.Path();
  const struct {
    std::string given;
    std::filesystem::path local;
  } kept[] = {
      {"D:\\Reports", p / "drive_d/Reports"},
      {"\\Reports\\x.txt", p / "drive_c/Reports/x.txt"},
      {"Reports", p / "drive_c/Reports"},
  };
  for (const auto& c : kept) EXPECT_EQ(ServerPath(c.given), c.local) << c.given;
  // A leading "/" is refused even for the real folder of drive C, while "\\Reports\\x.txt" above
  // is taken on drive C: the two kinds of rooted path must stay distinct here, although both
  // characters separate names.
  const struct {
    std::string given;
    int32_t number;
  } refused[] = {
      {"/elsewhere", errBadFileNameOrNumber},
      {(p / "drive_c").string(), errBadFileNameOrNumber},
      {"/", errBadFileNameOrNumber},
      {"//server/share", errPathNotFound},
      {"C:\\..\\x", errPathFileAccess},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.given);
    try {
      ServerPath(c.given);
      ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Source(), "runtime.MapWindowsPath");
    }
  }
}

TEST_F(PathMapperTest, ALinkInsideTheDriveCannotLeadOutOfIt) {
  namespace fs = std::filesystem;
  const fs::path drive = prefix_.Path() / "drive_c";
  // Lies beside drive_c under the same prefix, so a check that the target is somewhere below the
  // prefix would not be enough.
  const fs::path outside = prefix_.Path() / "outside";
  fs::create_directories(drive / "Install");
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, drive / "Install" / "Logs");
  fs::create_directory_symlink(drive / "Install", drive / "Alias");
  // The last path passes two links: Alias leads to Install, which is still inside, and
  // Install/Logs then leads to the outside folder. The files named at the end do not exist, so
  // links must be resolved for the part that does.
  for (const char* refused : {"C:\\Install\\Logs", "C:\\Install\\Logs\\StatusMonitor.log", "C:\\Alias\\Logs\\x"}) {
    try {
      LocalPath(refused);
      ADD_FAILURE() << refused << ": no error";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errPathFileAccess) << refused;
    }
  }
  // The result keeps the name Alias instead of the resolved Install: links are followed for the
  // check, not for the answer.
  EXPECT_EQ(LocalPath("C:\\Alias\\a.txt"), drive / "Alias" / "a.txt") << "a link that stays inside is kept";
}

}  // namespace
}  // namespace runtime
