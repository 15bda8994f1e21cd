/*
 * Tests the path lookup on a small folder tree with mixed-case names, made anew for each test. The
 * cases need a file system that tells letter case apart; otherwise every spelling would exist and
 * come back unchanged.
 */
#include "runtime/path_case.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// An installed macro folder, spelt as the installer spelt it.
class PathCase : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = prefix_.Path() / "App";
    fs::create_directories(root_ / "SystemMacros" / "Apmacro");
    testing::WriteFile(root_ / "SystemMacros" / "TrafTemplWC.xls", "t");
    testing::WriteFile(root_ / "SystemMacros" / "Apmacro" / "BrinMain.XLS", "m");
  }

  testing::TempPrefix prefix_;
  fs::path root_;
};

TEST_F(PathCase, FindsEachComponentIgnoringCase) {
  // The path with a trailing separator must keep it, and the one with \"..\" must keep that too
  // while the names after it are still corrected.
  struct Case {
    fs::path asked;
    fs::path found;
  } cases[] = {
      {"SystemMacros/TrafTemplWC.xls", "SystemMacros/TrafTemplWC.xls"},
      {"SystemMacros/trafTemplWC.xls", "SystemMacros/TrafTemplWC.xls"},
      {"systemmacros/APMACRO/brinmain.xls", "SystemMacros/Apmacro/BrinMain.XLS"},
      {"SYSTEMMACROS/Apmacro/", "SystemMacros/Apmacro/"},
      {"SystemMacros/../systemmacros/apmacro", "SystemMacros/../SystemMacros/Apmacro"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePathIgnoringCase(root_ / c.asked), root_ / c.found) << c.asked;
  }
}

TEST_F(PathCase, AMissingComponentLeavesTheRestAsSpelt) {
  // The last name is in the tree under Apmacro, but below a missing folder there is nothing to
  // search, so it keeps the caller's case.
  EXPECT_EQ(ResolvePathIgnoringCase(root_ / "systemmacros/Missing/brinmain.xls"),
            root_ / "SystemMacros/Missing/brinmain.xls");
  EXPECT_EQ(ResolvePathIgnoringCase(root_ / "systemmacros/nothing.xls"), root_ / "SystemMacros/nothing.xls");
}

TEST_F(PathCase, ExactSpellingWinsThenTheFirstInNameOrder) {
  const fs::path folder = root_ / "Twins";
  fs::create_directories(folder);
  // Three files whose names differ only in case. A request that matches one exactly gets that one;
  // \"report.txt\" matches none exactly and falls to the sorted order.
  testing::WriteFile(folder / "report.TXT", "1");
  testing::WriteFile(folder / "Report.txt", "2");
  testing::WriteFile(folder / "REPORT.txt", "3");
  EXPECT_EQ(ResolvePathIgnoringCase(folder / "report.TXT"), folder / "report.TXT");
  EXPECT_EQ(ResolvePathIgnoringCase(folder / "Report.txt"), folder / "Report.txt");
  // Byte order: upper-case letters sort before lower-case ones.
  EXPECT_EQ(ResolvePathIgnoringCase(folder / "report.txt"), folder / "REPORT.txt");
}

TEST_F(PathCase, RelativePathsStayRelative) {
  const fs::path previous = fs::current_path();
  // A relative path is looked up from the current directory, which belongs to the whole process,
  // so it is put back below. EXPECT_EQ does not leave the test on failure, so that line is still
  // reached.
  fs::current_path(root_);
  EXPECT_EQ(ResolvePathIgnoringCase("systemmacros/trafTEMPLwc.xls"), fs::path("SystemMacros/TrafTemplWC.xls"));
  fs::current_path(previous);
}

TEST_F(PathCase, NonLatinLettersFoldToo) {
  const fs::path folder = root_ / "Отчёты";
  fs::create_directories(folder);
  testing::WriteFile(folder / "Ünïcode.txt", "u");
  // Both the folder and the file need folding beyond ASCII. The capital and small forms used here
  // take equally many bytes in UTF-8, as the lookup's size test demands.
  EXPECT_EQ(ResolvePathIgnoringCase(root_ / "отчёты" / "üNÏCODE.TXT"), folder / "Ünïcode.txt");
}

}  // namespace
}  // namespace runtime
