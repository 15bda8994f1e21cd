/*
 * Checks the path of a document from the printer setting to a file or to the lp tool. A test sets
 * NERIMO_PRINTER or PATH, installs the system printer over the fixture's in-memory window system,
 * prints items and ends the document, and then reads what arrived or which error was raised. The
 * printer is chosen at the first DefaultPrinter call and kept, so the environment has to be in
 * place by then; lp is looked up on PATH only when a document ends. The last test runs RunToEnd
 * directly, since both spooler tools are started through it.
 */
#include "runtime/system_printer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/scoped_umask.hpp"
#include "runtime/testing/scratch_folder.hpp"

namespace runtime::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::ReadFile;
using runtime::testing::ScopedEnv;
using runtime::testing::ScratchFolder;

// Directory order is unspecified, so the names are sorted; with the time stamp first and then a
// zero-padded number, that puts one process's documents in the order they were written. The folder
// must exist, or the iterator throws.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Tries each folder of PATH in turn. The last one has no colon after it, so find gives npos and
// min cuts that to the length; an empty entry leaves the bare program name, which means the
// current folder.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((fs::path(folders.substr(start, end - start)) / program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Each test gets a window system of its own and no printer setting.
class SystemPrinter : public ::testing::Test {
protected:
  // Installing wraps this window system and does not replace it, so system_ still reaches the
  // pieces in use.
  ScopedWindowSystem<InMemoryWindowSystem> system_;
  // Removes a setting inherited from the shell that runs the tests, which would choose another
  // printer.
  ScopedEnv printer_{"NERIMO_PRINTER", std::nullopt};
  ScratchFolder scratch_{"nerimo_printer"};
};

TEST_F(SystemPrinter, AFolderSinkWritesEachEndedDocumentAsANewFile) {
  const fs::path folder = scratch_.Path() / "spool" / "made when missing";
  ScopedEnv setting("NERIMO_PRINTER", "folder:" + folder.string());
  InstallSystemPrinter();
  EXPECT_EQ(&CurrentWindowSystem().GetScreen(), &system_->GetScreen()) << "the other pieces stay";
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  EXPECT_EQ(printer.DeviceName(), "folder:" + folder.string());

  printer.Print("Title");
  // The escapes are the UTF-8 bytes of two accented letters, which must reach the file unchanged.
  printer.Print("\fsecond page, d\xC3\xA9j\xC3\xA0 vu");
  printer.EndDoc();
  printer.EndDoc();  // nothing printed since: no file
  printer.Orientation(vbPRORLandscape);
  EXPECT_EQ(printer.Width(), 15840);
  printer.Print("line one\r\nline two");
  printer.Print("");
  printer.EndDoc();

  const std::vector<fs::path> files = FilesIn(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(ReadFile(files[0]), "Title\n\fsecond page, d\xC3\xA9j\xC3\xA0 vu\n");
  // The CR is dropped, each item gets a line end, and the empty item becomes an empty line.
  EXPECT_EQ(ReadFile(files[1]), "line one\nline two\n\n");
  for (const fs::path& file : files) {
    EXPECT_TRUE(file.filename().string().starts_with("print-")) << file;
    EXPECT_EQ(file.extension(), ".txt");
  }
}

TEST_F(SystemPrinter, APrintedDocumentGetsTheModeTheUmaskLeaves) {
  ScopedEnv setting("NERIMO_PRINTER", "folder:" + scratch_.Path().string());
  InstallSystemPrinter();
  for (const mode_t umask : {mode_t{077}, mode_t{002}}) {
    // The file is created in EndDoc, so the mask must last until then. From a mode of 0666, mask
    // 077 leaves 0600 and 002 leaves 0664.
    const runtime::testing::ScopedUmask mask(umask);
    Printer& printer = CurrentWindowSystem().DefaultPrinter();
    printer.Print("page");
    printer.EndDoc();
  }
  const std::vector<fs::path> files = FilesIn(scratch_.Path());
  ASSERT_EQ(files.size(), 2u);
  struct stat first {}, second {};
  ASSERT_EQ(::stat(files[0].c_str(), &first), 0);
  ASSERT_EQ(::stat(files[1].c_str(), &second), 0);
  EXPECT_EQ(first.st_mode & 07777, 0600u);
  EXPECT_EQ(second.st_mode & 07777, 0664u);
}

TEST_F(SystemPrinter, AFolderSinkNeverOverwritesAFile) {
  ScopedEnv setting("NERIMO_PRINTER", "folder:" + scratch_.Path().string());
  InstallSystemPrinter();
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  printer.Print("one");
  printer.EndDoc();
  // The next name taken already, as by another process or an earlier run.
  const std::string first = FilesIn(scratch_.Path()).at(0).filename().string();
  // The counter runs on through all tests of the process, so the number is read from the first
  // file's name and not taken to be 0001. A name ending in -0003.txt gives 3 + 1 = 4, padded with
  // three zeros to 0004.
  const size_t number = first.rfind('-') + 1;
  const std::string next = std::to_string(std::stoi(first.substr(number, 4)) + 1);
  const std::string taken = first.substr(0, number) + std::string(4 - next.size(), '0') + next + ".txt";
  runtime::testing::WriteFile(scratch_.Path() / taken, "someone else's");
  printer.Print("two");
  printer.EndDoc();

  const std::vector<fs::path> files = FilesIn(scratch_.Path());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(ReadFile(scratch_.Path() / taken), "someone else's");
  EXPECT_EQ(ReadFile(files[2]), "two\n");
}

TEST_F(SystemPrinter, WithoutSettingOrSpoolerThereIsNoPrinter) {
  ScopedEnv path("PATH", scratch_.Path().string());  // no lpstat to ask
  EXPECT_EQ(OpenSystemPrinter(), nullptr);
  InstallSystemPrinter();
  // With no printer found, the call falls through to the in-memory window system's own default
  // printer, which raises this error.
  EXPECT_EQ(ErrorRaisedBy([] { CurrentWindowSystem().DefaultPrinter(); }).Number(), errPrinterInformation);
}

TEST_F(SystemPrinter, AFailingOrMissingLpRaisesAPrinterError) {
  ScopedEnv setting("NERIMO_PRINTER", "Office");
  ScopedEnv path("PATH", scratch_.Path().string());  // no lp
  InstallSystemPrinter();
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  EXPECT_EQ(printer.DeviceName(), "Office");
  printer.Print("text");
  // A named destination is taken without asking the spooler, so a missing lp shows only here, when
  // the document is sent.
  const ComError error = ErrorRaisedBy([&] { printer.EndDoc(); });
  EXPECT_EQ(error.Number(), errPrinterError);
  EXPECT_TRUE(error.Description().starts_with("lp -d Office: ")) << error.Description();
  EXPECT_TRUE(dynamic_cast<LetterPrinter&>(printer).OpenDocument().empty()) << "the failed document is not sent again";
}

// The print spooler's two tools as small scripts: what lp was given, and a
// default destination that lpstat names.
class StandInSpooler : public SystemPrinter {
protected:
  void SetUp() override {
    Script("lpstat", "#!/bin/sh\necho asked >> \"" + (scratch_.Path() / "asked").string() +
                         "\"\necho \"system default destination: Front Desk\"\n");
    // The destination is the second argument, after -d. printf repeats its format for each
    // argument, so the bars show where one ends and that a name with a space stays whole.
    Script("lp",
           "#!/bin/sh\n"
           "if [ \"$2\" = nosuch ]; then echo \"lp: The printer or class does not exist.\" >&2; exit 1; fi\n"
           "printf '%s|' \"$@\" > \"" + (scratch_.Path() / "args").string() + "\"\n"
           "cat > \"" + (scratch_.Path() / "document").string() + "\"\n");
  }
  void Script(const std::string& name, const std::string& text) {
    const fs::path file = scratch_.Path() / "bin" / name;
    fs::create_directories(file.parent_path());
    runtime::testing::WriteFile(file, text);
    // The scripts are started as programs, which needs the execute bit.
    fs::permissions(file, fs::perms::owner_all);
  }
  // The scripts' folder comes first so that they hide installed tools of the same name; the system
  // folders stay for cat.
  ScopedEnv path_{"PATH", (scratch_.Path() / "bin").string() + ":/usr/bin:/bin"};
};

TEST_F(StandInSpooler, TheSpoolersDefaultDestinationPrintsTheDocumentOnLpsInput) {
  InstallSystemPrinter();
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  EXPECT_EQ(printer.DeviceName(), "Front Desk");
  printer.Orientation(vbPRORLandscape);
  printer.Print("first\r\nsecond");
  printer.Print("\fpage two");
  printer.EndDoc();
  EXPECT_EQ(ReadFile(scratch_.Path() / "args"), "-d|Front Desk|-o|landscape|");
  EXPECT_EQ(ReadFile(scratch_.Path() / "document"), "first\nsecond\n\fpage two\n");
}

TEST_F(StandInSpooler, TheSpoolerIsAskedOnceAndOnlyWhenAPrinterIsWanted) {
  InstallSystemPrinter();
  EXPECT_FALSE(fs::exists(scratch_.Path() / "asked")) << "a program that never prints starts no spooler tool";
  EXPECT_EQ(CurrentWindowSystem().DefaultPrinter().DeviceName(), "Front Desk");
  EXPECT_EQ(CurrentWindowSystem().DefaultPrinter().DeviceName(), "Front Desk");
  // The script appends a line at each run, so a second lookup would leave two.
  EXPECT_EQ(ReadFile(scratch_.Path() / "asked"), "asked\n");
}

TEST_F(StandInSpooler, LpsOwnWordsNameTheFailure) {
  ScopedEnv setting("NERIMO_PRINTER", "nosuch");
  InstallSystemPrinter();
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  printer.Print("text");
  const ComError error = ErrorRaisedBy([&] { printer.EndDoc(); });
  EXPECT_EQ(error.Number(), errPrinterError);
  // The script writes to its error stream, which RunToEnd collects too; the line end is trimmed.
  EXPECT_EQ(error.Description(),
            "lp -d nosuch failed (exit status 1): lp: The printer or class does not exist.");
}

TEST_F(SystemPrinter, TheRealLpRefusesAnUnknownDestination) {
  if (!OnPath("lp")) GTEST_SKIP() << "lp is not installed";
  ScopedEnv setting("NERIMO_PRINTER", "nerimo-no-such-destination");
  InstallSystemPrinter();
  Printer& printer = CurrentWindowSystem().DefaultPrinter();
  printer.Print("text");
  // Only the number is checked, as the words are those of the installed lp.
  EXPECT_EQ(ErrorRaisedBy([&] { printer.EndDoc(); }).Number(), errPrinterError);
}

TEST(RunToEnd, GivesTheInputAndCollectsOutputAndExitCode) {
  const ToolRun run = RunToEnd("sh", {"-c", "cat; echo oops >&2; exit 3"}, "in\nput", 30s);
  EXPECT_EQ(run.exitCode, 3);
  // The input has no final line end, so the error stream's text follows directly.
  EXPECT_EQ(run.output, "in\nputoops\n");
  EXPECT_EQ(testing::ErrorOf([] { RunToEnd("nerimo-no-such-tool", {}, {}, 30s); }), errFileNotFound);
  // exec lets sleep take over the shell's process, so there is a single process to stop at the
  // deadline.
  const ComError late = ErrorRaisedBy([] { RunToEnd("sh", {"-c", "exec sleep 30"}, {}, 100ms); });
  EXPECT_EQ(late.Number(), errPathFileAccess);
  EXPECT_EQ(late.Description(), "sh did not end within 100 ms");
}

}  // namespace
}  // namespace runtime::ui
