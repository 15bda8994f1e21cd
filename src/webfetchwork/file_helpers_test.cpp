// The file and text helpers on local paths and, for drive paths, through the
// path mapper in a private prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/path_mapper.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_umask.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "webfetchwork/file_helpers.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;
using runtime::testing::WriteFile;

// The same text goes through all four side values, so each bit is seen working alone, together and
// not at all.
TEST(TextHelpers, TrimAndValidNames) {
  EXPECT_EQ(TrimWhiteSpace("\tx\r\n", 3), "x");
  EXPECT_EQ(TrimWhiteSpace("\tx\r\n", 1), "x\r\n");
  EXPECT_EQ(TrimWhiteSpace("\tx\r\n", 2), "\tx");
  EXPECT_EQ(TrimWhiteSpace("\tx\r\n", 0), "\tx\r\n");
  EXPECT_EQ(TrimWhiteSpace("   ", 3), "");
  // Vertical tab and form feed are white space to std::isspace but not to this helper.
  EXPECT_EQ(TrimWhiteSpace("\vx\f", 3), "\vx\f") << "only TAB, LF, CR and blank";
  EXPECT_EQ(MakeValidFilename(" a:b/c "), "a_b_c");
  // Thirteen forbidden characters give thirteen underscores; the final x shows that others pass
  // unchanged.
  EXPECT_EQ(MakeValidFilename("\\/:*?\"'<>|;[]x"), "_____________x");
}

// The rooted path starts with an empty piece, which is why its drive is "/". A trailing separator
// leaves the base name empty.
TEST(ParseFilename, CutsAtBothSeparators) {
  const struct {
    const char* path;
    const char* drive;
    const char* folder;
    const char* base;
    const char* extension;
  } cases[] = {
      {"C:\\a.b\\c.d.e", "C:/", "a.b/", "c", "d"},
      {"C:\\Reports\\Day\\a.txt", "C:/", "Reports/Day/", "a", "txt"},
      {"/srv/out/r.txt", "/", "srv/out/", "r", "txt"},
      {"C:\\Out\\", "C:/", "Out/", "", "kept"},
      {"C:/mixed\\sep/noext", "C:/", "mixed/sep/", "noext", "kept"},
  };
  for (const auto& c : cases) {
    // Fresh strings for each case, since ParseFilename appends to the folder. The preset "kept"
    // shows that a name without a dot leaves the extension untouched.
    std::string drive, folder, base, extension = "kept";
    EXPECT_TRUE(ParseFilename(c.path, &drive, &folder, &base, &extension));
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  // The preset text must survive in front, as the folder is appended and not replaced.
  std::string folder = "pre/";
  ParseFilename("C:\\a\\b.txt", nullptr, &folder);
  EXPECT_EQ(folder, "pre/C:/a/") << "without the drive the folder starts at the first piece";
}

class FileHelpers : public ::testing::Test {
protected:
  // Googletest builds a new fixture object for each test, so no test sees another's files.
  runtime::testing::TempPrefix prefix_;
  // Maps a path as the helpers do, so that a test looks at the very file they touched.
  fs::path Local(std::string_view path) { return runtime::LocalPath(path); }
};

TEST_F(FileHelpers, HaveReportDataReadsTheFirstNonEmptyLine) {
  const fs::path dir = prefix_.Path() / "r";
  fs::create_directories(dir);
  // The marker counts only as the first non-empty line and in the same letter case: blank lines
  // before it are skipped, data before it hides it, and a file with no text at all counts as data.
  const struct {
    const char* text;
    bool result;
  } cases[] = {
      {"\r\n\r\n_PACE_CONTROL_INFORMATION_\r\nx\r\n", false},
      {"_PACE_CONTROL_INFORMATION_\n", false},
      {"data\r\n_PACE_CONTROL_INFORMATION_\r\n", true},
      {"", true},
      {"\r\n\r\n", true},
      {"_pace_control_information_\r\n", true},
  };
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    for (const auto& c : cases) {
      WriteFile(dir / "f.txt", c.text);
      EXPECT_EQ(HaveReportData((dir / "f.txt").string(), "_PACE_CONTROL_INFORMATION_"), c.result) << c.text;
    }
    // Checked before the missing file is tried, so the one event counted afterwards can only be
    // its report.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(HaveReportData((dir / "missing.txt").string(), "_PACE_CONTROL_INFORMATION_"));
    EXPECT_EQ(events.size(), 1u);
  });
}

// The calls build on each other: each name handed out exists from then on and is taken for the
// later calls, so their order matters.
TEST_F(FileHelpers, CreateFilenameFindsAFreeName) {
  fs::create_directories(Local("C:\\Out"));
  WriteFile(Local("C:\\Out\\r.txt"), "1");
  WriteFile(Local("C:\\Out\\r_1.txt"), "1");
  WriteFile(Local("C:\\Out\\plain"), "1");
  // Clears group write and every right of others, turning 0666 into 0640, the permissions expected
  // of r_2.txt below.
  const runtime::testing::ScopedUmask mask(027);
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    // r.txt and r_1.txt are taken, so the count stops at 2.
    EXPECT_EQ(CreateFilename("C:\\Out\\r.txt", false, false, false), "C:/Out/r_2.txt");
    // A free name keeps its backslashes, while the numbered one above came back with "/".
    EXPECT_EQ(CreateFilename("C:\\Out\\new.txt", false, false, false), "C:\\Out\\new.txt");
    EXPECT_EQ(CreateFilename("C:\\Out\\plain", false, false, false), "C:/Out/plain_1.");
    // A missing folder, or asked: the install folder's Temp folder (no install
    // folder registered here: "Temp" on drive C).
    EXPECT_EQ(CreateFilename("C:\\Nowhere\\r.txt", false, false, false), "Temp\\r.txt");
    // The Temp folder was missing until now, so the call above returned its name without being
    // able to make a file.
    fs::create_directories(Local("Temp"));
    WriteFile(Local("Temp\\r.txt"), "1");
    EXPECT_EQ(CreateFilename("C:\\Nowhere\\r.txt", false, false, false), "Temp\\r_1.txt")
        << "numbered in the Temp folder";
    // Each name given is made at once, empty, as the output it will hold, so
    // that nobody takes it before it is written.
    EXPECT_EQ(CreateFilename("C:\\Out\\r.txt", false, false, true), "Temp\\r_2.txt");
    EXPECT_EQ(fs::file_size(Local("C:\\Out\\new.txt")), 0u);
    EXPECT_EQ(fs::status(Local("C:\\Out\\r_2.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Taken by the empty file that the earlier call made, though nothing was ever written to it.
    EXPECT_EQ(CreateFilename("C:\\Out\\new.txt", false, false, false), "C:/Out/new_1.txt");
    // Overwrite deletes the file in the way.
    EXPECT_EQ(CreateFilename("C:\\Out\\r.txt", true, false, false), "C:\\Out\\r.txt");
    // The file held one character before; size 0 shows that a new one took its place.
    EXPECT_EQ(fs::file_size(Local("C:\\Out\\r.txt")), 0u);
    // A link in the way is a taken name, never a way through.
    fs::create_symlink(Local("C:\\elsewhere"), Local("C:\\Out\\link.txt"));
    EXPECT_EQ(CreateFilename("C:\\Out\\link.txt", false, false, false), "C:/Out/link_1.txt");
    // The link's target was missing from the start; creating through the link would have made it.
    EXPECT_FALSE(fs::exists(Local("C:\\elsewhere")));
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(FileHelpers, CreateFolderTreeAndFileExists) {
  fs::create_directories(Local("C:\\x"));
  testing::WithEngineThread([&](std::vector<std::string>&) {
    // The trailing separator makes the file name empty, so z counts as a folder level and is
    // created too.
    EXPECT_EQ(CreateFolderTree("C:\\x\\y\\z\\"), "");
    EXPECT_TRUE(fs::is_directory(Local("C:\\x\\y\\z")));
    EXPECT_EQ(CreateFolderTree("Q:\\a\\b\\"), "Invalid drive specified in SuperFile");
    // The drive is checked before any level is made, so a bad one leaves nothing behind.
    EXPECT_FALSE(fs::exists(Local("Q:\\a")));
    WriteFile(Local("C:\\x\\file"), "1");
    // A regular file stands where a level is needed; the message names that level and not the full
    // path.
    EXPECT_EQ(CreateFolderTree("C:\\x\\file\\z\\"), "Unable to create folder structure: C:/x/file/");
    // The first ".." leads back to the drive's root, which exists; the second one is where it
    // fails, before "out" is reached.
    EXPECT_EQ(CreateFolderTree("C:\\x\\..\\..\\out\\"), "Unable to create folder structure: C:/x/../../")
        << "a level leaving its drive";

    EXPECT_TRUE(FileExists("C:\\x\\file"));
    EXPECT_FALSE(FileExists("C:\\x\\y")) << "a folder";
    EXPECT_FALSE(FileExists("C:\\x\\none"));
  });
}

TEST(PrintOut, PrintsOneDocumentOrReports) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
    // No printer is installed yet, so the call fails with a single report.
    EXPECT_FALSE(PrintOut("x"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("Error: 484 - ")) << events[0];
    system->InstallPrinter("Office");
    EXPECT_TRUE(PrintOut("line one\r\nline two"));
    ASSERT_EQ(system->DefaultPrinter().Documents().size(), 1u);
    EXPECT_EQ(system->DefaultPrinter().Documents()[0], std::vector<std::string>{"line one\r\nline two"}) << "one item; the line end is the printer's";
    // Still the one event from the first call, so the successful print reported nothing.
    EXPECT_EQ(events.size(), 1u);
  });
}

}  // namespace
}  // namespace webfetchwork
