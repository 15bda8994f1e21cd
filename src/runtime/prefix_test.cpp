/*
 * Checks which folders Prefix and RunDir create, tighten or refuse, judging by mode, owner and
 * file type. Each test lays out folders below a temporary one, points NERIMO_PREFIX at them with
 * Use and then makes the call, which works because Prefix reads the environment anew. Refusals
 * must name the folder at fault and the reason.
 */
#include "runtime/prefix.hpp"

#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// A user nobody logs in as, to own folders that are not ours.
constexpr uid_t kOtherUser = 65534;

// Follows links, so for a linked folder this is the mode of its target.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The chmod is needed because the umask trims the mode of a new folder: under 022, a wanted 0775
// would come out as 0755.
fs::path MakeFolder(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

// Each test points NERIMO_PREFIX somewhere inside a private folder; the
// TempPrefix brings the previous value back.
class PrefixTest : public ::testing::Test {
protected:
  void Use(const fs::path& prefix) { ::setenv("NERIMO_PREFIX", prefix.c_str(), 1); }

  testing::TempPrefix base_;
};

TEST_F(PrefixTest, ANewPrefixIsMadePrivateAndAnExistingOneKeepsItsMode) {
  const fs::path fresh = base_.Path() / "new" / "prefix";
  // If the slash were kept, parent_path() would be the prefix itself, and create_directories would
  // make it with the umask's mode, not 0700.
  Use(fresh.string() + "/");
  EXPECT_EQ(RunDir(), fresh / "run");
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_EQ(ModeOf(fresh / "run"), 0700u);

  const fs::path shared = MakeFolder(base_.Path() / "shared", 0755);
  const fs::path openRun = MakeFolder(shared / "run", 0775);
  Use(shared);
  EXPECT_EQ(Prefix(), shared);
  EXPECT_EQ(RunDir(), openRun);
  EXPECT_EQ(ModeOf(shared), 0755u) << "the user's own folder changed mode";
  EXPECT_EQ(ModeOf(openRun), 0700u) << "the sockets' folder was left open";
}

TEST_F(PrefixTest, AFolderThatIsNotADirectoryOfTheUserIsRefused) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;  // only root can give a folder to another user
    std::function<fs::path(const fs::path& prefix)> arrange;  // gives the folder to blame
    std::string reason;
  };
  const Case cases[] = {
      {"prefix is a file", false,
       [](const fs::path& prefix) {
         testing::WriteFile(prefix, "x");
         return prefix;
       },
       "it is not a directory"},
      {"run is a file", false,
       [](const fs::path& prefix) {
         MakeFolder(prefix, 0700);
         testing::WriteFile(prefix / "run", "x");
         return prefix / "run";
       },
       "it is not a directory"},
      {"run is a link to a folder of the user", false,
       [](const fs::path& prefix) {
         // The target is the user's own private folder, so a check that followed the link would
         // accept it.
         MakeFolder(prefix / "elsewhere", 0700);
         fs::create_directory_symlink(prefix / "elsewhere", prefix / "run");
         return prefix / "run";
       },
       "it is a symbolic link"},
      {"prefix of another user", true,
       [](const fs::path& prefix) {
         MakeFolder(prefix, 0777);
         EXPECT_EQ(::chown(prefix.c_str(), kOtherUser, kOtherUser), 0);
         return prefix;
       },
       "it belongs to user 65534"},
      {"run of another user", true,
       [](const fs::path& prefix) {
         // The prefix is created on the way and stays ours, so Prefix() passes and the refusal
         // comes from the run folder.
         MakeFolder(prefix / "run", 0755);
         EXPECT_EQ(::chown((prefix / "run").c_str(), kOtherUser, kOtherUser), 0);
         return prefix / "run";
       },
       "it belongs to user 65534"},
  };
  int number = 0;
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.what);
    const fs::path prefix = base_.Path() / ("case" + std::to_string(++number));
    const fs::path culprit = c.arrange(prefix);
    const mode_t modeBefore = ModeOf(culprit);
    Use(prefix);
    const ComError error = testing::ErrorRaisedBy([] { RunDir(); });
    EXPECT_EQ(error.Number(), errPathFileAccess);
    EXPECT_NE(error.Description().find(culprit.string()), std::string::npos) << error.Description();
    EXPECT_NE(error.Description().find(c.reason), std::string::npos) << error.Description();
    // A refused folder must be left untouched. Root could change the mode of another user's
    // folder, so this also holds PrivateFolder to checking the owner before its chmod.
    EXPECT_EQ(ModeOf(culprit), modeBefore);
  }
}

TEST_F(PrefixTest, ARunFolderThatCannotBeMadePrivateIsRefused) {
  const fs::path prefix = MakeFolder(base_.Path() / "prefix", 0700);
  // The mode must differ from 0700, or PrivateFolder would skip the chmod that the immutable flag
  // makes fail.
  const fs::path run = MakeFolder(prefix / "run", 0755);
  const testing::ScopedFolderFlag immutable(run, FS_IMMUTABLE_FL);
  if (!immutable.Set()) GTEST_SKIP() << "this file system or user cannot make a folder immutable";
  Use(prefix);
  const ComError error = testing::ErrorRaisedBy([] { RunDir(); });
  EXPECT_EQ(error.Number(), errPathFileAccess);
  EXPECT_NE(error.Description().find(run.string() + ": it cannot be made private"), std::string::npos)
      << error.Description();
}

}  // namespace
}  // namespace runtime
