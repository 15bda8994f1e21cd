/*
 * Checks how outside names become files: PlainName makes the name harmless, and the functions that
 * create, open and move files then use it without replacing anything or following a link. The
 * NewFiles tests work on real files in a temporary prefix whose drive_c/Out is the folder the code
 * knows as C:\Out, and compare paths, contents and modes afterwards. Moves between file systems
 * need a second one, which OtherFileSystem looks for; without it those tests are skipped. The log
 * for cut names and the umask belong to the whole process, so a test that changes them must not
 * leave them changed.
 */
#include "runtime/server_names.hpp"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_umask.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;

TEST(PlainName, KeepsOneNameAndCleanNamesAsTheyAre) {
  // Separators are replaced one for one and dots stay, so "../../x" becomes ".._.._x": odd to look
  // at, but a single name that cannot climb out of a folder. Names left empty or with dots alone
  // become "_".
  const struct {
    std::string given;
    std::string plain;
  } cases[] = {
      {"Cells", "Cells"},
      {" Q1 [North].xls ", "Q1 [North].xls"},
      {"..\\..\\..\\escaped", ".._.._.._escaped"},
      {"../../x", ".._.._x"},
      {"C:\\Windows\\x", "C__Windows_x"},
      {"a\r\nb", "a__b"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"   ", "_"},
      {"O'Brien; it's", "O'Brien; it's"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainName(c.given), c.plain) << c.given;
}

// NameCutLog is a plain function pointer and cannot carry a capture, so what TellCut hears is kept
// in this static list.
std::vector<std::pair<std::string, std::string>>& Told() {
  static std::vector<std::pair<std::string, std::string>> told;
  return told;
}

// Copies both texts, since the views need not outlive the call.
void TellCut(std::string_view given, std::string_view made) { Told().emplace_back(given, made); }

TEST(PlainName, CutsALongNameBetweenCharactersAndTellsTheCut) {
  const size_t n = kPlainNameBytes;
  const std::string a(n, 'a');
  const std::string e = "\xC3\xA9";       // two bytes
  const std::string han = "\xE4\xB8\xAD";  // three bytes
  // The cut falls at byte n and steps back while the byte there continues a character. With n =
  // 230, 229 letters and a three-byte character put a continuation byte at 230, so the cut moves
  // to 229 and the whole character goes. With 227 letters the character ends exactly at 230 and
  // stays.
  const struct {
    std::string given;
    std::string plain;
  } cases[] = {
      {a, a},                                                       // fits exactly
      {a + "b", a},                                                 // one byte over
      {a.substr(2) + e, a.substr(2) + e},                           // fits, ending in two bytes
      {a.substr(1) + e + "b", a.substr(1)},                         // straddles by one byte
      {a.substr(1) + han, a.substr(1)},                             // straddles by two bytes
      {a.substr(2) + han + "b", a.substr(2)},                       // straddles by one byte
      {a.substr(3) + han + "b", a.substr(3) + han},                 // ends on the last byte
      {a.substr(1) + " tail", a.substr(1)},                         // no blank at the end
      {"../" + a, ".._" + a.substr(3)},                             // made plain, then cut
      {a.substr(4) + std::string(8, '\x80'), a.substr(4) + "\x80"},  // no UTF-8: three bytes back at most
  };
  SetNameCutLog(TellCut);
  for (const auto& c : cases) {
    Told().clear();
    const std::string plain = PlainName(c.given);
    EXPECT_EQ(plain, c.plain) << c.given.size();
    // The length given decides this only because no case here has blanks at its ends, which
    // PlainName would strip before measuring.
    const bool cut = c.given.size() > n;
    // The log gets the name as given, before any character was replaced. The outer parentheses
    // keep the commas between template arguments from splitting the macro's arguments.
    EXPECT_EQ(Told(), (cut ? std::vector<std::pair<std::string, std::string>>{{c.given, c.plain}}
                           : std::vector<std::pair<std::string, std::string>>{}))
        << c.given.size();
  }
  // The log is global: left set, it would also be called for the long name cut in a later test.
  SetNameCutLog(nullptr);
}

// Follows links, and masks off the file type so that the permission bits compare directly with an
// octal mode.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A folder on another file system than `than`, removed afterwards; empty
// where the machine has none.
class OtherFileSystem {
public:
  explicit OtherFileSystem(const fs::path& than) {
    std::string pattern = "/dev/shm/nerimo-test-XXXXXX";
    // mkdtemp writes the name it chose over the X's in the pattern itself.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    struct stat here {}, there {};
    // Equal device numbers mean a rename would succeed and the copying path would not run. The
    // exchange empties path_ as the folder is removed, so callers see that there is none.
    if (::stat(than.c_str(), &here) != 0 || ::stat(path_.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
      fs::remove_all(std::exchange(path_, {}));
    }
  }
  ~OtherFileSystem() {
    std::error_code ignored;
    // The overload with an error code does not throw for a failed removal, which matters in a
    // destructor.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time.
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;

  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

class NewFiles : public ::testing::Test {
protected:
  NewFiles() { fs::create_directories(out_); }
  // Must stay declared before out_, whose initializer uses it; both are ready when the
  // constructor's body creates the folder.
  runtime::testing::TempPrefix prefix_;
  fs::path out_ = prefix_.Path() / "drive_c" / "Out";
};

TEST_F(NewFiles, HostileNamesStayInTheFolderAndNeverReplaceEachOther) {
  std::vector<fs::path> made;
  // Both spellings turn into the same plain name, so the three files compete for it and get no
  // counter, "-1" and "-2".
  for (const char* name : {"..\\..\\..\\..\\x", "../../../../x", "..\\..\\..\\..\\x"}) {
    NewFile file = CreateNewFile("C:\\Out", name, ".xlsx");
    ASSERT_TRUE(file.file);
    EXPECT_EQ(::write(file.file.Fd(), name, 3), 3);
    made.push_back(file.path);
  }
  EXPECT_EQ(made, (std::vector<fs::path>{out_ / ".._.._.._.._x.xlsx", out_ / ".._.._.._.._x-1.xlsx",
                                         out_ / ".._.._.._.._x-2.xlsx"}));
  // The first file gets no mark at all; the repeat mark appears only with the counter.
  EXPECT_EQ(CreateNewFile("C:\\Out", "r", ".txt", "_").path, out_ / "r.txt");
  EXPECT_EQ(CreateNewFile("C:\\Out", "r", ".txt", "_").path, out_ / "r_1.txt");
}

// The longest plain name still takes the longest counter and extension.
TEST_F(NewFiles, ANameCutToFitTakesTheLongestCounterAndExtension) {
  const NewFile first = CreateNewFile("C:\\Out", std::string(300, 'n'), ".xlsx");
  ASSERT_TRUE(first.file);
  EXPECT_EQ(first.path, out_ / (std::string(kPlainNameBytes, 'n') + ".xlsx"));
  // 230 bytes of name, 20 of counter and 5 of extension make 255, exactly NAME_MAX.
  const fs::path longest = out_ / (std::string(kPlainNameBytes, 'n') + "-9223372036854775807.xlsx");
  const Descriptor taken(CreateOutputFile(longest));
  EXPECT_TRUE(taken) << std::strerror(errno);
  std::string temporary;
  // The name beside it would be too long, so it is first cut to 247 bytes; two dots and six random
  // characters bring it back to 255.
  const Descriptor beside(CreateOutputBeside(longest, temporary));
  EXPECT_TRUE(beside) << "a temporary beside it too: " << std::strerror(errno);
}

// What a writer ended before its rename left beside a file goes; nothing else does.
TEST_F(NewFiles, TheTemporariesBesideAFileGoAndNothingElse) {
  const fs::path target = out_ / "Drop rates.xlsx";
  const fs::path longest = out_ / (std::string(kPlainNameBytes, 'n') + "-9223372036854775807.xlsx");
  std::vector<std::string> temporaries;
  // The target comes twice so that two leftovers of one file must both go. The longest name checks
  // that creating and removing cut the stem alike.
  for (const fs::path& file : {target, target, longest}) {
    WriteFile(file, "whole");
    std::string temporary;
    ASSERT_TRUE(Descriptor(CreateOutputBeside(file, temporary))) << std::strerror(errno);
    temporaries.push_back(temporary);
  }
  // Each differs from a real temporary in one way: an ending too short, too long or with a
  // character outside the alphabet, another file's name, no leading dot, no ending.
  const std::vector<std::string> others = {".Drop rates.xlsx.ABCDE", ".Drop rates.xlsx.ABCDEFG",
                                           ".Drop rates.xlsx.ABC-EF", ".Drop rates-1.xlsx.ABCDEF",
                                           "Drop rates.xlsx.ABCDEF", ".Drop rates.xlsx"};
  for (const std::string& name : others) WriteFile(out_ / name, "another's");

  RemoveTemporariesBeside(target);
  RemoveTemporariesBeside(longest);
  for (const std::string& temporary : temporaries) EXPECT_FALSE(fs::exists(temporary)) << temporary;
  for (const std::string& name : others) EXPECT_EQ(ReadFile(out_ / name), "another's") << name;
  EXPECT_EQ(ReadFile(target), "whole");
  EXPECT_EQ(ReadFile(longest), "whole");
}

TEST_F(NewFiles, ALinkAtTheNameIsTakenAndItsTargetUntouched) {
  const fs::path target = prefix_.Path() / "secret";
  WriteFile(target, "keep");
  fs::create_symlink(target, out_ / "r.txt");
  // O_EXCL reports the link itself as an existing name, so the search moves on to "r-1.txt"
  // without looking at where it points.
  NewFile file = CreateNewFile(out_.string(), "r", ".txt");
  EXPECT_EQ(file.path, out_ / "r-1.txt");
  EXPECT_EQ(ReadFile(target), "keep");
  // O_NOFOLLOW makes this open fail; without it O_TRUNC would empty the file behind the link.
  const int fd = OpenPrivateForWriting(out_ / "r.txt");
  EXPECT_LT(fd, 0) << "never written through a link";
  if (fd >= 0) ::close(fd);
}

TEST_F(NewFiles, MovesWithoutReplacingAndRefusesAFolderOutsideItsDrive) {
  WriteFile(out_ / "a.tmp", "first");
  WriteFile(out_ / "b.tmp", "second");
  EXPECT_EQ(MoveToNewFile(out_ / "a.tmp", "C:\\Out", "r", ".txt"), out_ / "r.txt");
  // RENAME_NOREPLACE answers EEXIST for "r.txt", which sends the search on to the next counter.
  EXPECT_EQ(MoveToNewFile(out_ / "b.tmp", "C:\\Out", "r", ".txt"), out_ / "r-1.txt");
  EXPECT_EQ(ReadFile(out_ / "r.txt"), "first");
  EXPECT_EQ(ReadFile(out_ / "r-1.txt"), "second");

  fs::create_directories(prefix_.Path() / "outside");
  fs::create_directory_symlink(prefix_.Path() / "outside", out_ / "Link");
  WriteFile(out_ / "c.tmp", "third");
  // The folder is resolved before the source is opened, so a folder refused there leaves c.tmp
  // untouched.
  for (const char* folder : {"C:\\Out\\Link", "C:\\Missing", "/srv/out/..\\..\\x"}) {
    EXPECT_THROW(MoveToNewFile(out_ / "c.tmp", folder, "r", ".txt"), ComError) << folder;
  }
  EXPECT_EQ(ReadFile(out_ / "c.tmp"), "third") << "the file stays where it was";
  EXPECT_TRUE(fs::is_empty(prefix_.Path() / "outside"));
}

// Outputs are made as any program's: the mode the user's umask leaves of
// 0666, whichever way they are made; private state stays 0600 whatever the
// umask allows.
TEST_F(NewFiles, OutputsGetTheModeTheUmaskLeavesAndPrivateFilesStayPrivate) {
  // The mode is 0666 with the mask's bits removed: 022 leaves 0644, 077 leaves 0600, 002 leaves
  // 0664. None of the masks touches the owner's bits, so 0600 survives them all.
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const auto& c : cases) {
    // A fresh folder for each mask: O_CREAT applies a mode only to a file it creates, so a
    // leftover "w.txt" would keep its earlier mode.
    const fs::path folder = out_ / std::to_string(c.umask);
    fs::create_directories(folder);
    const runtime::testing::ScopedUmask mask(c.umask);
    const NewFile made = CreateNewFile(folder.string(), "r", ".txt");
    std::string temporary;
    const Descriptor beside(CreateOutputBeside(folder / "book.xlsx", temporary));
    ASSERT_TRUE(beside) << std::strerror(errno);
    // In the same folder, the later rename over the target stays within one file system.
    EXPECT_EQ(fs::path(temporary).parent_path(), folder);
    EXPECT_TRUE(fs::path(temporary).filename().string().starts_with(".book.xlsx.")) << temporary;
    const Descriptor written(OpenOutputForWriting(folder / "w.txt"));
    const Descriptor journal(OpenPrivateForWriting(folder / "journal"));
    EXPECT_EQ(ModeOf(made.path), c.mode) << std::oct << c.umask;
    EXPECT_EQ(ModeOf(temporary), c.mode) << std::oct << c.umask;
    EXPECT_EQ(ModeOf(folder / "w.txt"), c.mode) << std::oct << c.umask;
    EXPECT_EQ(ModeOf(folder / "journal"), 0600u) << std::oct << c.umask;
  }
}

// A renamed file keeps its mode; one that cannot move is left as it was.
TEST_F(NewFiles, AMovedFileKeepsItsModeAndOneThatStaysToo) {
  WriteFile(out_ / "a.tmp", "renamed");
  // A new file under the common umask 022 would get 0644, so 0640 shows that the mode came along
  // with the rename.
  fs::permissions(out_ / "a.tmp", fs::perms(0640));
  EXPECT_EQ(MoveToNewFile(out_ / "a.tmp", "C:\\Out", "r", ".txt"), out_ / "r.txt");
  EXPECT_EQ(ModeOf(out_ / "r.txt"), 0640u);
  EXPECT_EQ(ReadFile(out_ / "r.txt"), "renamed");

  // A folder that is a file takes no name.
  WriteFile(out_ / "b.tmp", "stays");
  fs::permissions(out_ / "b.tmp", fs::perms(0640));
  // The path resolves, but to a file, so the check for a directory raises the error before
  // anything is moved.
  EXPECT_THROW(MoveToNewFile(out_ / "b.tmp", "C:\\Out\\b.tmp", "r", ".txt"), ComError);
  EXPECT_EQ(ModeOf(out_ / "b.tmp"), 0640u);
  EXPECT_EQ(ReadFile(out_ / "b.tmp"), "stays");
}

// A copy from another file system is a new output.
TEST_F(NewFiles, AFileCopiedFromAnotherFileSystemGetsTheModeTheUmaskLeaves) {
  const OtherFileSystem other(out_);
  if (other.Path().empty()) GTEST_SKIP() << "no second file system to move from";
  const fs::path from = other.Path() / "spool.tmp";
  WriteFile(from, "copied");
  fs::permissions(from, fs::perms(0644));
  {
    // The source has 0644 and the mask leaves 0600, so the result tells a new output from a copied
    // mode.
    const runtime::testing::ScopedUmask mask(077);
    EXPECT_EQ(MoveToNewFile(from, "C:\\Out", "r", ".txt"), out_ / "r.txt");
  }
  EXPECT_EQ(ModeOf(out_ / "r.txt"), 0600u);
  EXPECT_EQ(ReadFile(out_ / "r.txt"), "copied");
  EXPECT_FALSE(fs::exists(from));
}

// The original must go once copied: left beside its copy, it would be moved
// again, or read as a report that never arrived.
TEST_F(NewFiles, ACopyWhoseOriginalCannotBeRemovedIsUndone) {
  const OtherFileSystem other(out_);
  if (other.Path().empty()) GTEST_SKIP() << "no second file system to move from";
  const fs::path from = other.Path() / "spool.tmp";
  WriteFile(from, "stays");
  fs::permissions(from, fs::perms(0644));
  // Root removes files from a read-only folder, not from an append-only one.
  const runtime::testing::ScopedFolderFlag appendOnly(other.Path(), FS_APPEND_FL);
  // Linux refuses to remove a file with EPERM in an append-only folder, but with EACCES in one the
  // user may not write to.
  int refusal = EPERM;
  if (!appendOnly.Set()) {
    // Root is not held back by the folder's permission bits, so the fallback below would not make
    // the removal fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root without a way to keep a file from being removed";
    fs::permissions(other.Path(), fs::perms(0500));
    refusal = EACCES;
  }
  const ComError error = runtime::testing::ErrorRaisedBy([&] { MoveToNewFile(from, "C:\\Out", "r", ".txt"); });
  // Restored before the checks, because `other` cannot empty a folder it may not write to.
  if (!appendOnly.Set()) fs::permissions(other.Path(), fs::perms(0700));
  EXPECT_EQ(error.Number(), errPathFileAccess);
  EXPECT_NE(error.Description().find(from.string() + "\": " + std::strerror(refusal)), std::string::npos)
      << error.Description();
  // The copy was complete when removing the original failed, so MoveToNewFile has to delete it
  // again.
  EXPECT_TRUE(fs::is_empty(out_)) << "the copy stayed";
  EXPECT_EQ(ReadFile(from), "stays");
  EXPECT_EQ(ModeOf(from), 0644u);
}

}  // namespace
}  // namespace runtime
