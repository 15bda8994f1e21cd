/*
 * Exercises the file and folder routines on real files below a private prefix, and the folder
 * dialogs on a scripted presenter. BoxesShownBy runs calls on a thread with a presenter of its own
 * and hands back the message boxes, so an empty list means that no failure was reported.
 * FileUtilTest supplies the working folder, and TempFileTest adds a temporary folder named by
 * TMPDIR. The size-limit case runs in a child process, because its limit holds for the whole
 * process. Path splitting and slash stripping are checked from plain tables, without files.
 */
#include "toolbase/mfileutil.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/ui.hpp"
#include "toolbase/gfileutil.hpp"

namespace toolbase::MFileUtil {
namespace {

namespace fs = std::filesystem;
using runtime::ui::Dialog;
using runtime::ui::PathKind;
using runtime::ui::PathRequest;
using runtime::ui::ScopedPresenter;
using runtime::ui::ScriptedPresenter;

using runtime::testing::ScopedEnv;

// A file that cannot be opened also reads as "", so an empty result alone does not prove that the
// file exists.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it replaces the file and closes it at the end of the statement, so
// the bytes can be read back on the next line.
void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The folder's order is unspecified, so callers compare the number of names and not their
// sequence. Subfolders are listed but not entered.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A private prefix with a folder to work in. Message boxes are shown on a
// fresh thread (its message handler ends with it) to a scripted presenter.
class FileUtilTest : public ::testing::Test {
protected:
  // The members are initialized before this body runs, so the prefix exists and dir_ is set when
  // the folder is made.
  FileUtilTest() { fs::create_directories(dir_); }

  std::string At(std::string_view name) const { return (dir_ / name).string(); }

  // The message boxes `body` showed.
  static std::vector<Dialog> BoxesShownBy(const std::function<void()>& body) {
    // Declared outside the thread, because the presenter and its record end with the lambda; the
    // dialogs are copied out before that.
    std::vector<Dialog> shown;
    runtime::testing::InFreshThread([&] {
      const ScopedPresenter<ScriptedPresenter> presenter;
      body();
      shown = presenter->Dialogs();
    });
    return shown;
  }

  // Must stay declared before dir_, whose initializer asks it for the path.
  runtime::testing::TempPrefix prefix_;
  fs::path dir_ = prefix_.Path() / "files";
};

// Each case makes one routine fail and checks that it answers False and shows exactly one critical
// box. The cases share one set of files, which works because a refused call must leave them as
// they were; the checks after the loop confirm that.
TEST_F(FileUtilTest, FailuresAreShownWithTheLeadTextTheQuotedPathsAndTheReason) {
  fs::create_directory(dir_ / "exists");
  // The read-only file lies two levels down, so DeletePCFolder has to look through the subfolders
  // before it removes anything.
  fs::create_directories(dir_ / "locked/inner");
  Write(dir_ / "locked/inner/read-only.txt", "x");
  // On a POSIX system a read-only file can still be removed from a writable folder, so the refusal
  // expected below has to come from the routine's own check of the file.
  fs::permissions(dir_ / "locked/inner/read-only.txt", fs::perms::owner_read);
  Write(dir_ / "a.txt", "a");
  Write(dir_ / "b.txt", "b");
  // The table's lambdas hold this by reference, so it has to outlive the loop that calls them.
  const std::string missing = At("missing");
  // An empty path is shown as NULL without quotes, other paths stand in single quotes. The write
  // to /dev/full gets past opening and fails at the write itself, which gives a different lead
  // text from the two cases that fail to open.
  const struct {
    std::function<bool()> call;
    std::string text;
    std::string title;
  } cases[] = {
      {[&] { return CreatePCFolder(At("exists")); }, "Cannot create PC folder '" + At("exists") + "'. File already exists",
       "Folder Error"},
      {[&] { return CreatePCFolder(At("missing/new")); },
       "Cannot create PC folder '" + At("missing/new") + "'. Path not found", "Folder Error"},
      {[&] { return CreatePCFolder(""); }, "Cannot create PC folder NULL. Path not found", "Folder Error"},
      {[&] { return DeletePCFolder(missing); }, "Cannot delete PC folder '" + missing + "'. Path not found",
       "Folder Error"},
      {[&] { return DeletePCFolder(At("locked")); }, "Cannot delete PC folder '" + At("locked") + "'. Permission denied",
       "Folder Error"},
      {[&] { return CopyPCFolder(missing, At("copy")); },
       "Cannot copy PC folder from '" + missing + "' to '" + At("copy") + "'. Path not found", "Folder Error"},
      {[&] { return CopyPCFolder(At("exists"), At("exists/sub")); },
       "Cannot copy PC folder from '" + At("exists") + "' to '" + At("exists/sub") + "'. Permission denied",
       "Folder Error"},
      {[&] { return DeletePCFile(missing); }, "Cannot delete file '" + missing + "'. File not found", "File Error"},
      {[&] { return DeletePCFile(At("exists")); }, "Cannot delete file '" + At("exists") + "'. File not found",
       "File Error"},
      {[&] { return CopyPCFile(missing, At("b.txt")); },
       "Cannot copy PC file from '" + missing + "' to '" + At("b.txt") + "'. File not found", "File Error"},
      {[&] { return CopyPCFile(At("a.txt"), At("exists")); },
       "Cannot copy PC file from '" + At("a.txt") + "' to '" + At("exists") + "'. Permission denied", "File Error"},
      {[&] { return MovePCFile(At("a.txt"), At("b.txt")); },
       "Cannot move PC file from '" + At("a.txt") + "' to '" + At("b.txt") + "'. File already exists", "File Error"},
      {[&] { return MovePCFile(missing, At("c.txt")); },
       "Cannot move PC file from '" + missing + "' to '" + At("c.txt") + "'. File not found", "File Error"},
      {[&] { return PCTextFileFromString("x", At("missing/x.txt")); },
       "Cannot open file '" + At("missing/x.txt") + "' for writing. Path not found", "File Error"},
      {[&] { return PCBinFileFromHexString("00", At("exists")); },
       "Cannot open file '" + At("exists") + "' for writing. Permission denied", "File Error"},
      {[&] { return PCTextFileFromString("x", "/dev/full"); }, "Cannot write file '/dev/full'. Disk full", "File Error"},
      {[&] {
         // LoadPCFile takes its result by reference and so needs a variable, though nothing is
         // read here.
         std::string data;
         return LoadPCFile(missing, data);
       },
       "Cannot read file '" + missing + "'. File not found", "File Error"},
  };
  for (const auto& c : cases) {
    // Starts as true, so that a call that was not made cannot pass for one that answered False.
    bool result = true;
    const std::vector<Dialog> shown = BoxesShownBy([&] { result = c.call(); });
    EXPECT_FALSE(result) << c.text;
    // An assertion and not an expectation: the lines below index the first box, which must exist.
    ASSERT_EQ(shown.size(), 1u) << c.text;
    EXPECT_EQ(shown[0].Text, c.text);
    EXPECT_EQ(shown[0].Title, c.title);
    EXPECT_EQ(shown[0].Icon, noticedesk::msghCritical);
    EXPECT_EQ(shown[0].HelpFile, "");
  }
  EXPECT_TRUE(fs::exists(dir_ / "locked/inner/read-only.txt")) << "nothing deleted";
  EXPECT_EQ(Contents(dir_ / "a.txt"), "a");
  EXPECT_EQ(Contents(dir_ / "b.txt"), "b") << "a move never replaces";
  // Copying a folder into itself is refused before the destination is created.
  EXPECT_FALSE(fs::exists(dir_ / "exists/sub"));
}

// The same routines on their successful path, where the list of boxes has to stay empty. The steps
// build on each other, so their order matters.
TEST_F(FileUtilTest, FoldersAreCreatedCopiedAndDeletedQuietly) {
  const std::vector<Dialog> shown = BoxesShownBy([&] {
    EXPECT_FALSE(PCFolderExists(At("reports")));
    EXPECT_TRUE(CreatePCFolder(At("reports")));
    EXPECT_TRUE(PCFolderExists(At("reports")));
    // Works only after the parent has been created, as CreatePCFolder makes just the last folder
    // of the path.
    EXPECT_TRUE(CreatePCFolder(At("reports/2024")));
    Write(dir_ / "reports/2024/a.txt", "new");
    fs::create_directory(dir_ / "backup");
    Write(dir_ / "backup/a.txt", "old");
    Write(dir_ / "backup/keep.txt", "kept");

    // The contents go straight into the destination: reports/2024/a.txt arrives as
    // backup/2024/a.txt, with no "reports" level between. Files that exist only in the destination
    // stay.
    EXPECT_TRUE(CopyPCFolder(At("reports"), At("backup")));
    EXPECT_EQ(Contents(dir_ / "backup/2024/a.txt"), "new");
    EXPECT_EQ(Contents(dir_ / "backup/keep.txt"), "kept");
    // Here the destination is missing, so the copy has to create it first.
    EXPECT_TRUE(CopyPCFolder(At("reports"), At("fresh")));
    EXPECT_TRUE(fs::exists(dir_ / "fresh/2024/a.txt"));

    EXPECT_TRUE(DeletePCFolder(At("reports")));
    EXPECT_FALSE(PCFolderExists(At("reports")));
    EXPECT_FALSE(PCFileExists(At("backup"))) << "a folder is no file";
    EXPECT_FALSE(PCFolderExists(""));
    EXPECT_FALSE(PCFolderExists("C:\\..\\x")) << "a path the mapper refuses names nothing";
  });
  EXPECT_TRUE(shown.empty());
}

TEST_F(FileUtilTest, WindowsPathsGoThroughThePathMapper) {
  // The mapper places drive C here. It has to exist beforehand, since CreatePCFolder would answer
  // "Path not found" for a missing parent.
  fs::create_directories(prefix_.Path() / "drive_c");
  const std::vector<Dialog> shown = BoxesShownBy([&] {
    EXPECT_TRUE(CreatePCFolder("C:\\Data"));
    // A small drive letter leads to the same folder as the capital one above.
    EXPECT_TRUE(PCTextFileFromString("report", "c:\\Data\\report.txt"));
  });
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Contents(prefix_.Path() / "drive_c/Data/report.txt"), "report");
  // Forward slashes after the drive letter are mapped as well. No presenter is needed, as an
  // existence check shows nothing.
  EXPECT_TRUE(PCFileExists("C:/Data/report.txt"));
}

TEST_F(FileUtilTest, FilesAreCopiedMovedDeletedWrittenAndRead) {
  const std::vector<Dialog> shown = BoxesShownBy([&] {
    EXPECT_TRUE(PCTextFileFromString("Zürich\r\nline", At("a.txt")));
    EXPECT_EQ(Contents(dir_ / "a.txt"), "Zürich\r\nline") << "bytes as given, no mark, no line end added";
    EXPECT_TRUE(PCTextFileFromString("b", At("b.txt")));
    // b.txt already holds "b", so this copy has to replace it.
    EXPECT_TRUE(CopyPCFile(At("a.txt"), At("b.txt")));
    EXPECT_EQ(Contents(dir_ / "b.txt"), "Zürich\r\nline") << "overwritten";
    // c.txt does not exist yet; MovePCFile would refuse the move otherwise.
    EXPECT_TRUE(MovePCFile(At("b.txt"), At("c.txt")));
    EXPECT_FALSE(PCFileExists(At("b.txt")));

    // Filled beforehand, to show that loading replaces the text and does not append to it.
    std::string data = "before";
    EXPECT_TRUE(LoadPCFile(At("c.txt"), data));
    EXPECT_EQ(data, "Zürich\r\nline");
    EXPECT_TRUE(PCTextFileFromString("", At("empty.txt")));
    EXPECT_TRUE(LoadPCFile(At("empty.txt"), data));
    EXPECT_EQ(data, "Zürich\r\nline") << "an empty file leaves the text as it was";

    EXPECT_TRUE(DeletePCFile(At("c.txt")));
    EXPECT_FALSE(PCFileExists(At("c.txt")));
  });
  EXPECT_TRUE(shown.empty());
}

TEST_F(FileUtilTest, LastModifiedIsTheLocalTimeOrTheZeroDate) {
  Write(dir_ / "a.txt", "a");
  // utimensat takes the access time first and the modification time second; both are set to the
  // same second.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, At("a.txt").c_str(), times, 0), 0);
  // The expected date is built from the same count of seconds, so the test names no time zone.
  EXPECT_EQ(PCFileLastModified(At("a.txt")), runtime::Now(1700000000));
  EXPECT_EQ(PCFileLastModified(At("missing.txt")), runtime::Date());
  EXPECT_EQ(PCFileLastModified(dir_.string()), runtime::Date()) << "a folder";
}

// One trailing separator does not count as an empty name: "/x/y/" gives the name "y" and the
// parent "/x". A parent that is a root keeps its separator ("/x" gives "/"), while a root itself
// has no parts at all. The last dot decides the extension, even as the first character: ".profile"
// has an empty base and the extension "profile".
TEST(PathParts, NamesExtensionsAndParents) {
  const struct {
    const char* path;
    const char* name;
    const char* base;
    const char* extension;
    const char* parent;
  } cases[] = {
      {"C:\\a\\b.txt", "b.txt", "b", "txt", "C:\\a"},
      {"/x/y/report.tar.gz", "report.tar.gz", "report.tar", "gz", "/x/y"},
      {"/x/y/", "y", "y", "", "/x"},
      {"/x", "x", "x", "", "/"},
      {"C:\\a", "a", "a", "", "C:\\"},
      {"C:\\", "", "", "", ""},
      {"b.txt", "b.txt", "b", "txt", ""},
      {"a/.profile", ".profile", "", "profile", "a"},
      {"mixed\\dir/file", "file", "file", "", "mixed\\dir"},
      {"a//b", "b", "b", "", "a"},
      {"/", "", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PCFileName(c.path), c.name) << c.path;
    EXPECT_EQ(PCFileBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(PCFileExtensionName(c.path), c.extension) << c.path;
    EXPECT_EQ(PCParentFolderName(c.path), c.parent) << c.path;
  }
}

// Blanks and separators are removed in turns: "/tmp/ /" loses the last slash, then the blank, then
// the other slash. A single separator stays, but a pair of backslashes is stripped down to "".
TEST(StripOffTrailingSlash, TrimsBlanksAndEveryTrailingSeparator) {
  const struct {
    const char* path;
    const char* stripped;
  } cases[] = {
      {"  C:\\data\\\\  ", "C:\\data"}, {"\\", "\\"},    {"/", "/"},          {"\\\\", ""},
      {"", ""},                       {"/tmp/ /", "/tmp"}, {" / ", "/"}, {"a", "a"},
  };
  for (const auto& c : cases) {
    // A fresh variable for each case, since the routine changes the text it is given.
    std::string path = c.path;
    EXPECT_EQ(StripOffTrailingSlash(path), c.stripped) << '"' << c.path << '"';
    EXPECT_EQ(path, c.stripped) << "the caller's text holds the result too";
  }
}

TEST_F(FileUtilTest, HexadecimalTextIsWrittenAsItsBytesOrRefusedBeforeTheFileIsTouched) {
  // Longer than the single byte written later, so that leftover bytes would show if the file were
  // not replaced.
  Write(dir_ / "old.bin", "longer contents");
  const std::vector<Dialog> shown = BoxesShownBy([&] {
    // Six digits make three bytes. Both letter cases and a zero byte are included.
    EXPECT_TRUE(PCBinFileFromHexString("4F6b00", At("new.bin")));
    EXPECT_TRUE(PCBinFileFromHexString("41", At("old.bin")));
    runtime::testing::ExpectError(runtime::errTypeMismatch, [&] { PCBinFileFromHexString("4G", At("bad.bin")); });
    // Three digits leave half a byte over. old.bin holds "A" by now and has to keep it.
    runtime::testing::ExpectError(runtime::errInvalidProcedureCall, [&] { PCBinFileFromHexString("414", At("old.bin")); });
  });
  EXPECT_TRUE(shown.empty());
  // The length is given because a string built from the bare literal would end at the zero byte.
  EXPECT_EQ(Contents(dir_ / "new.bin"), std::string("\x4F\x6B\x00", 3));
  EXPECT_EQ(Contents(dir_ / "old.bin"), "A") << "an odd-length text leaves the file alone";
  EXPECT_FALSE(fs::exists(dir_ / "bad.bin"));
}

// Temporary files go to $TMPDIR, here a folder of the test's own.
class TempFileTest : public FileUtilTest {
protected:
  // The folder has to exist before a test body runs, as TMPDIR counts only when it names a folder.
  TempFileTest() { fs::create_directories(temp_); }
  fs::path temp_ = prefix_.Path() / "temp";
  // Initialized after temp_, which it reads. The slash at the end is there on purpose:
  // WindowsTempFolder has to take it off.
  ScopedEnv tmpdir_{"TMPDIR", temp_.string() + "/"};
};

// Covers the names, places and contents of new temporary files, then input that has to raise an
// error before any file is made.
TEST_F(TempFileTest, ANewFileOfItsOwnWithTheExtensionAfterTheGeneratedName) {
  EXPECT_EQ(WindowsTempFolder(), temp_.string());
  const std::regex named(R"(rad[A-Za-z0-9]{6}\.tmp)");
  EXPECT_TRUE(std::regex_match(TempFileName(), named));

  const std::string withExtension = CreateTempFile("a;b", "xls");
  const std::string plain = CreateTempFile("");
  // Called through the GFileUtil object, so that its forwarding is covered too.
  const std::string binary = GFileUtil.CreateTempBinFileFromHexString("414243", "bin");
  EXPECT_EQ(fs::path(withExtension).parent_path(), temp_);
  EXPECT_TRUE(std::regex_match(PCFileName(withExtension), std::regex(R"(rad[A-Za-z0-9]{6}\.tmp\.xls)")))
      << withExtension;
  EXPECT_TRUE(std::regex_match(PCFileName(plain), named)) << plain;
  EXPECT_EQ(Contents(withExtension), "a;b");
  EXPECT_EQ(Contents(plain), "");
  EXPECT_EQ(Contents(binary), "ABC");
  // Three creations, three files: TempFileName above made none, and the empty file really exists,
  // which reading it as "" does not show.
  EXPECT_EQ(NamesIn(temp_).size(), 3u);

  runtime::testing::ExpectError(runtime::errTypeMismatch, [] { CreateTempBinFileFromHexString("ZZ"); });
  runtime::testing::ExpectError(runtime::errInvalidProcedureCall, [] { CreateTempBinFileFromHexString("414"); });
  // With its slashes, such an extension could lead out of the temporary folder; it raises an error
  // instead.
  runtime::testing::ExpectError(runtime::errBadFileNameOrNumber, [] { CreateTempFile("x", "/../../x"); });
  EXPECT_EQ(NamesIn(temp_).size(), 3u) << "no file for refused input";
}

TEST_F(TempFileTest, TheTemporaryFolderFallsBackToTmp) {
  const ScopedEnv missing("TMPDIR", At("missing"));
  EXPECT_EQ(WindowsTempFolder(), "/tmp");
  // Replaces the value set above by no variable at all, the other way to reach the fallback.
  const ScopedEnv unset("TMPDIR", std::nullopt);
  EXPECT_EQ(WindowsTempFolder(), "/tmp");
}

// Writes a temporary file in a process that may write 2 bytes a file.
NERIMO_CHILD_ACTION(TempFileOverTheSizeLimit) {
  std::string report;
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  noticedesk::GMsgHandler.IsLoggingDiagnostic();  // the writer program starts before the limit
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the routine can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // The soft and the hard limit, in bytes. "hello" needs five, so the file can be created but not
  // fully written.
  const rlimit limit{2, 2};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The brackets make an empty answer visible in the output as "[]".
  report += "[" + CreateTempFile("hello", "txt") + "]\n";
  for (const auto& dialog : presenter->Dialogs()) report += dialog.Title + ": " + dialog.Text + "\n";
  std::printf("%s", report.c_str());
  return 0;
}

TEST_F(TempFileTest, ATemporaryFileThatCouldNotBeWrittenIsNeitherReturnedNorLeft) {
  // The limit would hamper everything else in the test process, so a child takes it on and reports
  // through its output.
  const runtime::testing::ChildResult result = runtime::testing::RunChild("TempFileOverTheSizeLimit");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // An empty answer comes first, then exactly one box, which names the file that was being
  // written.
  const std::regex expected("\\[\\]\nFile Error: Cannot write file '" + temp_.string() +
                            R"(/rad[A-Za-z0-9]{6}\.tmp\.txt'\. Disk full)" + "\n");
  EXPECT_TRUE(std::regex_match(result.output, expected)) << result.output;
  // The partly written file has to be gone as well.
  EXPECT_TRUE(NamesIn(temp_).empty());
}

TEST_F(FileUtilTest, FolderDialogsAskThePresenter) {
  fs::create_directory(dir_ / "start");
  // This folder is not created: MyDocumentsPath needs only an absolute path, and the dialog is
  // expected to receive it as it is.
  const ScopedEnv documents("XDG_DOCUMENTS_DIR", At("docs"));
  runtime::testing::InFreshThread([&] {
    const ScopedPresenter<ScriptedPresenter> presenter;
    // Two answers are queued for three calls; the third finds none and counts as cancelled.
    presenter->QueuePath("/data/reports/");
    presenter->QueuePath("/");
    EXPECT_EQ(SelectFolder(0), "/data/reports");
    EXPECT_EQ(SelectFolder(0), "/");
    EXPECT_EQ(SelectFolder(0), "") << "cancelled";
    presenter->QueuePath("/data/reports/");
    presenter->QueuePath("/");
    EXPECT_EQ(BrowseForFolder(0, "Pick", At("start")), "/data/reports/") << "as the dialog gives it";
    // The start folder does not exist, so the request has to carry the documents folder instead,
    // as does the one with an empty start.
    EXPECT_EQ(BrowseForFolder(0, "Pick", At("nowhere")), "/");
    EXPECT_EQ(BrowseForFolder(0, "Pick", ""), "") << "cancelled";

    // One request for each of the six calls, in order, the cancelled ones included.
    const std::vector<ScriptedPresenter::Shown> expected = {
        PathRequest{"Select Folder", "", PathKind::Folder},       PathRequest{"Select Folder", "", PathKind::Folder},
        PathRequest{"Select Folder", "", PathKind::Folder},       PathRequest{"Pick", At("start"), PathKind::Folder},
        PathRequest{"Pick", At("docs"), PathKind::Folder},        PathRequest{"Pick", At("docs"), PathKind::Folder},
    };
    EXPECT_EQ(presenter->Record(), expected);
  });
}

TEST(MyDocumentsPath, TheDocumentsFolderOfTheUser) {
  {
    const ScopedEnv documents("XDG_DOCUMENTS_DIR", "/srv/documents");
    EXPECT_EQ(MyDocumentsPath(), "/srv/documents");
  }
  // A relative path is not accepted, so the result is built from HOME.
  const ScopedEnv relative("XDG_DOCUMENTS_DIR", "documents");
  const ScopedEnv home("HOME", "/home/tester");
  EXPECT_EQ(MyDocumentsPath(), "/home/tester/Documents");
}

}  // namespace
}  // namespace toolbase::MFileUtil
