/*
 * Installs the macro folder under a temporary prefix, then opens the written files through a
 * separate Application, so the checks see what reached the disk. The first test compares names,
 * modules, defined names and styles in both folders and ends by opening the template under a
 * differently cased name. The second changes one file, deletes another and installs again,
 * expecting only the deleted one to be written.
 */
#include "reportmacros/macro_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;

// prefix_ must stay declared ahead of install_, whose initial value is made from it.
class MacroFolderTest : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
  fs::path install_ = prefix_.Path() / "install";
  std::shared_ptr<spreadsheet::Application> app_ = std::make_shared<spreadsheet::Application>();
};

TEST_F(MacroFolderTest, WritesTheFiveWorkbooksInBothFoldersAsRealWorkbooks) {
  // Five files in each of two folders.
  EXPECT_EQ(InstallMacroFolder(install_).size(), 10u);
  struct Expected {
    const char* name;
    const char* modules;
  };
  const Expected files[] = {
      {"BrinPM.XLS", ""},
      {"BrinMain.XLS", "MainModule"},
      {"UDReport.XLS", "Module1"},
      {"cfgrpt.xls", "CfgGeneral;Entity;Scenario;NAScenario;S2Entity;BrinEntity;GenericEntity"},
      {"TrafTemplWC.xls", ""},
  };
  for (const fs::path& folder : {install_ / "SystemMacros", install_ / "SystemMacros" / "Apmacro"}) {
    for (const Expected& file : files) {
      SCOPED_TRACE(folder / file.name);
      // Opened books stay open through the inner loop, because the checks after it fetch
      // cfgrpt.xls and the template by name with Item.
      const auto book = app_->Workbooks()->Open((folder / file.name).string());
      EXPECT_EQ(book->Name(), file.name);
      EXPECT_EQ(book->CustomProperty("MacroModules"), file.modules);
    }
    const auto cfg = app_->Workbooks()->Item("cfgrpt.xls");
    const auto arguments = cfg->Sheets()->Item("Arguments");
    ASSERT_EQ(cfg->Names()->Count(), 58);
    int32_t row = 1;
    for (const std::string_view name : ArgumentNames()) {
      // The defined name is resolved to its cell, so this checks where the name points: the first
      // one must give $B$1 and the last $B$58.
      EXPECT_EQ(arguments->Range(name)->Address(), "$B$" + std::to_string(row)) << name;
      EXPECT_EQ(arguments->Cells(row, 1)->Value(), runtime::Variant(name));
      ++row;
    }
    const auto templ = app_->Workbooks()->Item("TrafTemplWC.xls");
    EXPECT_GE(templ->Sheets()->Count(), 2) << "a first sheet for the data sheet to replace, and more";
    // Styled cells print in the font of plain ones.
    const auto normal = templ->Styles()->Item("Normal")->Font();
    // "Report Title" is left out because its size differs on purpose; it is checked on its own
    // below. "Highlight 3" has no fill, yet it must exist like the others.
    for (const std::string name : {"Highlight 1", "Highlight 2", "Highlight 3", "Highlight 4", "Highlight 5",
                                   "Report Header"}) {
      SCOPED_TRACE(name);
      const auto font = templ->Styles()->Item(name)->Font();
      EXPECT_EQ(font->Name(), normal->Name());
      EXPECT_EQ(font->Size(), normal->Size());
    }
    EXPECT_TRUE(templ->Styles()->Item("Report Header")->Font()->Bold());
    EXPECT_GT(templ->Styles()->Item("Report Title")->Font()->Size(), normal->Size());
    // Both folders hold the same file names and Item looks books up by name, so everything is
    // closed before the next folder's files are opened.
    app_->Workbooks()->Close();
  }
  // Opened by the name the existence test uses, the installed file is found.
  EXPECT_EQ(app_->Workbooks()->Open((install_ / "SystemMacros" / "trafTemplWC.xls").string())->Name(),
            "TrafTemplWC.xls");
}

TEST_F(MacroFolderTest, NeverWritesOverAFileThatIsThere) {
  // The edited file and the deleted one lie in different folders, so the second run has to decide
  // file by file, not by folder.
  const fs::path edited = install_ / "SystemMacros" / "Apmacro" / "TrafTemplWC.xls";
  InstallMacroFolder(install_);
  {
    const auto book = app_->Workbooks()->Open(edited.string());
    // The added style makes the saved file differ from a freshly built template, so writing it
    // again could not go unnoticed.
    book->Styles()->Add("User's own");
    book->Save();
    book->Close();
  }
  fs::remove(install_ / "SystemMacros" / "BrinPM.XLS");
  // Read after the edit is saved and before the second install, as the bytes to compare with.
  const std::string before = runtime::testing::ReadFile(edited);

  // Comparing the whole vector also proves that none of the other nine files was written again.
  EXPECT_EQ(InstallMacroFolder(install_), std::vector<fs::path>{install_ / "SystemMacros" / "BrinPM.XLS"});
  EXPECT_EQ(runtime::testing::ReadFile(edited), before);
  EXPECT_NO_THROW(app_->Workbooks()->Open(edited.string())->Styles()->Item("User's own"));
}

}  // namespace
}  // namespace reportmacros
