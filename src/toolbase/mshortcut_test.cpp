/*
 * Runs CreateShortCut against real folders under a test prefix and checks three results: the
 * answer, the messages logged and the bytes of the entry. Create makes the call on a fresh thread
 * with a handler set to log everything, and Messages then reads back what was logged.
 * MakeInstallFolder builds a valid install folder but not the tools folder, so a test that expects
 * a saved entry has to make that one first.
 */
#include "toolbase/mshortcut.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "noticedesk/test_support.hpp"
#include "toolbase/gutility_shared.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase::MShortCut {
namespace {

namespace fs = std::filesystem;
using noticedesk::GMsgHandler;
using noticedesk::testing::ReadFile;

class CreateShortCutTest : public noticedesk::testing::HandlerTest {
protected:
  // CreateShortCut on a thread of its own whose handler logs everything.
  bool Create(const std::string& installPath) {
    // Starts as True so that the tests expecting False fail if the call is never made. The lambda
    // writes it by reference, so the thread must be done before it is returned.
    bool saved = true;
    noticedesk::testing::InFreshThread([&] {
      auto handler = LoggingHandler();
      handler->WriteLogFlag(true);
      // Save failures are logged as diagnostics and not as errors; the handler must let that
      // severity through for them to show up in Messages.
      handler->LogSeverity(noticedesk::msghSeverityDiagnostic);
      saved = CreateShortCut(installPath);
    });
    return saved;
  }

  // The messages logged, without the closing records of the threads' handlers.
  std::vector<std::string> Messages() const {
    auto messages = Logged();
    std::erase(messages, "CMshgHandler Terminating");
    return messages;
  }

  // The program is a text file, which is enough because the code under test asks for a regular
  // file and does not run it.
  fs::path MakeInstallFolder(const std::string& name) const {
    const fs::path folder = prefix_.Path() / name;
    fs::create_directories(folder / "Program");
    std::ofstream(folder / "Program" / "QUDLoadSA.exe") << "loader";
    return folder;
  }

  fs::path ToolsFolder() const { return prefix_.Path() / "applications" / "Nerimo Tools"; }
  fs::path Entry() const { return ToolsFolder() / "QUD Loader.desktop"; }
};

TEST_F(CreateShortCutTest, LogsWhyItCannotStart) {
  const std::string missing = (prefix_.Path() / "missing").string();
  const std::string noProgram = (prefix_.Path() / "bare").string();
  fs::create_directories(noProgram);
  // The path exists but is a directory, so a mere test for existence would let it pass.
  fs::create_directories(noProgram + "/Program/QUDLoadSA.exe");  // a folder is no program
  fs::create_directories(ToolsFolder());

  EXPECT_FALSE(Create(""));
  EXPECT_FALSE(Create(missing));
  EXPECT_FALSE(Create(noProgram));
  // One message for each of the three calls, in call order, which also shows that a call stops at
  // its first failed check.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "CreateShortCut: no InstallPath arg",
                            "CreateShortCut: sInstallPath does not exist: " + missing,
                            "CreateShortCut: executable does not exist: " + noProgram + "/Program/QUDLoadSA.exe",
                        }));
  // The tools folder is there, so the entry is absent because of the checks and not because saving
  // was impossible.
  EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(CreateShortCutTest, WritesTheLoadersEntry) {
  const fs::path install = MakeInstallFolder("Nerimo");
  fs::create_directories(ToolsFolder());
  EXPECT_TRUE(Create(install.string()));
  const std::string program = install.string() + "/Program";
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=QUD Loader\n"
                               "Comment=QUD Loader\n"
                               "Exec=\"" + program + "/QUDLoadSA.exe\"\n"
                               "Path=" + program + "\n"
                               "Terminal=false\n");
  // The mode is 0644. The temporary file starts out private to its owner, so this fails if the
  // mode is not widened before the rename.
  EXPECT_EQ(fs::status(Entry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(Messages().empty());

  // A trailing separator gives no doubled one; the entry is replaced, and no
  // temporary file is left beside it.
  EXPECT_TRUE(Create(install.string() + "/"));
  EXPECT_NE(ReadFile(Entry()).find("Path=" + program + "\n"), std::string::npos);
  // The directory iterator also lists names that start with a dot, so a temporary file left behind
  // would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(ToolsFolder()), fs::directory_iterator()), 1);
}

TEST_F(CreateShortCutTest, QuotesAFolderWithReservedCharacters) {
  // The name ends in a backslash and the letter n, two characters and not a line break, to show
  // that a backslash is escaped before a reader could take it for "\n".
  const fs::path install = MakeInstallFolder("a \"$HOME\" `x` 50% \\n");
  fs::create_directories(ToolsFolder());
  EXPECT_TRUE(Create(install.string()));
  const std::string text = ReadFile(Entry());
  // Goes into the expected texts unescaped, so the test relies on a prefix path without reserved
  // characters.
  const std::string root = prefix_.Path().string();
  // Exec quotes the argument and escapes " ` $ \ inside it, doubles "%",
  // then the value escapes every "\" once more.
  EXPECT_NE(text.find("\nExec=\"" + root + "/a \\\\\"\\\\$HOME\\\\\" \\\\`x\\\\` 50%% \\\\\\\\n/Program/QUDLoadSA.exe\"\n"),
            std::string::npos)
      << text;
  // Path gets the value escapes alone: the quotes, "$" and "%" stay single and bare, and the one
  // backslash becomes two, where Exec has four.
  EXPECT_NE(text.find("\nPath=" + root + "/a \"$HOME\" `x` 50% \\\\n/Program\n"), std::string::npos) << text;
}

TEST_F(CreateShortCutTest, AMissingToolsFolderIsLoggedAsADiagnostic) {
  const fs::path install = MakeInstallFolder("Nerimo");
  EXPECT_FALSE(Create(install.string()));
  // Creating the temporary file fails with ENOENT, which becomes error 76. The message ends in the
  // path of the entry itself, not in the random temporary name.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"CreateShortcut ErrTrap, Error 76: Path not found: " +
                                                  Entry().string()}));
  // Guards against a save that quietly makes the folder, which is left to the installer.
  EXPECT_FALSE(fs::exists(ToolsFolder()));
}

// Goes in through the utility object, whose result is not looked at, so the saved file is the
// evidence. The install path is set with a trailing separator, and the entry must still show a
// single one before "Program".
TEST_F(CreateShortCutTest, TheUtilityObjectPassesTheInstallFolder) {
  const fs::path install = MakeInstallFolder("Nerimo");
  fs::create_directories(ToolsFolder());
  noticedesk::testing::InFreshThread([&] {
    MUtility::SetAppInstallPath(install.string() + "/");
    GUtilityShared{}.CreateShortCut();
  });
  EXPECT_NE(ReadFile(Entry()).find("\nPath=" + install.string() + "/Program\n"), std::string::npos);
}

}  // namespace
}  // namespace toolbase::MShortCut
