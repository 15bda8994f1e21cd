// The entry macros of cfgrpt.xls run in process on the installed macro
// workbook, with real data files, templates and saved reports.
#include "reportmacros/cfgrpt_macros.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reportmacros/test_support.hpp"
#include "reportmacros/report_macros.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;
using runtime::testing::WriteFile;
using Names = std::vector<std::string>;

// The private world, its data folder "dest" and the application the macros run in. A test fills
// argument cells through Run, then looks at the answer, the files on disk, the status messages and
// the open workbooks.
class CfgrptMacros : public ::testing::Test {
protected:
  // Three tab-separated files of a header and one data row. Their texts differ, so a cell tells
  // which file a sheet came from: "S1" in A2 can only be b.tmp.
  CfgrptMacros() {
    fs::create_directories(data_);
    WriteFile(data_ / "a.tmp", "Cell\tCalls\r\nC1\t10\r\n");
    WriteFile(data_ / "b.tmp", "Site\tDrops\r\nS1\t2\r\n");
    WriteFile(data_ / "c.tmp", "Area\tCount\r\nA1\t3\r\n");
  }

  // Runs `macro` with the argument cells `cells` (the others empty).
  runtime::Variant Run(const std::string& macro, const std::map<std::string, runtime::Variant>& cells) {
    // Opened in app_ itself, because Run below finds the macro by the name of this open workbook.
    const auto book = app_->Workbooks()->Open((install_ / "SystemMacros" / "cfgrpt.xls").string());
    const auto sheet = book->Sheets()->Item("Arguments");
    for (const auto& [name, value] : cells) sheet->Range(name)->Value(value);
    // The macro counts these from 1: the sixth, "1902", is the task named in the log, and the
    // seventh, "Cell config", is the report's name when CRSaveSheetFile is empty. Eleven are
    // given, so the twelfth, the earlier reports, reads as Empty and becomes "".
    std::vector<runtime::Variant> args = {
        runtime::Variant("127.0.0.1"), runtime::Variant(world_.PortText()),    runtime::Variant("demo"),
        runtime::Variant("demo"),      runtime::Variant("19"),      runtime::Variant("1902"),
        runtime::Variant("Cell config"), runtime::Variant(true),    runtime::Variant(true),
        runtime::Variant(int16_t{0}),  runtime::Variant(false)};
    return app_->Run("cfgrpt.xls!" + macro, args);
  }

  // Names in sheet order, so a comparison checks the positions too.
  static Names SheetNames(const spreadsheet::WorkbookPtr& book) {
    Names names;
    for (const auto& sheet : book->Sheets()->Items()) names.push_back(sheet->Name());
    return names;
  }

  // Must stay the first member: the three below are initialized from it, and members are
  // initialized in the order of their declaration.
  testing::MacroWorld world_;
  fs::path install_ = world_.Install();
  fs::path data_ = world_.Folder() / "dest";
  const spreadsheet::ApplicationPtr& app_ = world_.App();
};

// Covers the full path: template, labels, NA files, save folder, page setup, display and log in
// one run.
TEST_F(CfgrptMacros, ATemplateGetsTheDataSheetsBeforeItsOwnAndIsSavedInTheSaveFolder) {
  {
    // An application of its own makes the template, so app_ does not have it open when the macro
    // starts. It is saved as "Apmacro/Tmpl.xls" but asked for as "apmacro/tmpl.xls", which is
    // found only because the case of names is ignored.
    const auto templ = std::make_shared<spreadsheet::Application>()->Workbooks()->Add();
    templ->Sheets()->Item(1)->Name("Summary");
    templ->SaveAs((install_ / "SystemMacros" / "Apmacro" / "Tmpl.xls").string(), spreadsheet::xlOpenXMLWorkbook);
  }
  // The folder must exist before the run, or the macro would take it as not given and save beside
  // the data.
  const fs::path reports = runtime::LocalPath("D:\\reports");
  fs::create_directories(reports);
  // Both labels become "North_East", since "/" and ":" each turn into "_"; the second is refused
  // and its sheet stays "c". NA_file3 names a missing file on purpose: with a count of 2 it must
  // not be opened, or the run would fail. The quoted "0123" must reach the file name with its
  // leading zero.
  const runtime::Variant saved =
      Run("BrinEntity.RunBrinEntity",
          {{"PFTemplateName", runtime::Variant((install_ / "SystemMacros" / "apmacro" / "tmpl.xls").string())},
           {"PFDataFileName", runtime::Variant((data_ / "a.tmp").string())},
           {"NA_numfiles", runtime::Variant(2)},
           {"NA_file1", runtime::Variant((data_ / "b.tmp").string())},
           {"NA_lab1", runtime::Variant("North/East")},
           {"NA_file2", runtime::Variant((data_ / "c.tmp").string())},
           {"NA_lab2", runtime::Variant("North:East")},
           {"NA_file3", runtime::Variant((data_ / "missing.tmp").string())},
           {"CRSaveSheetDir", runtime::Variant("D:\\reports")},
           {"CRSaveSheetFile", runtime::Variant("=\"0123\"")},
           {"CROrientation", runtime::Variant("Landscape")},
           {"CRPageZoom", runtime::Variant("80")},
           {"CRScreen", runtime::Variant("Y")},
           {"CRUserDefinedMacro", runtime::Variant("Tidy")}});
  // No CRSaveAsType is given, so the report is a workbook with the extension ".xlsx".
  const fs::path expected = reports / "0123.xlsx";
  EXPECT_EQ(world_.StatusMessages(), Names{"Excel report saved: 0123.xlsx"});
  const Names lines = world_.LogLines();
  for (const char* logged : {"RunBrinEntity begin. Task 1902 (Informational)",
                             "CRUserDefinedMacro Tidy is not run: no user macro can exist here. (Informational)"}) {
    // Only the end of a line is compared, so whatever stands before the message does not matter.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(logged); }))
        << logged;
  }
  EXPECT_EQ(saved, runtime::Variant(runtime::VariantArray::Of({runtime::Variant(expected.string()),
                                                               runtime::Variant("")})))
      << "the saved report, and nothing mailed: task 1902's destination mails nothing";
  // Shown because CRScreen is "Y".
  EXPECT_EQ(world_.Displayed(), Names{expected.string()});
  const auto report = app_->Workbooks()->Open(expected.string());
  // Data sheets are moved one after another to just before the template's first sheet, which keeps
  // them in file order: a, b, c, then "Summary".
  EXPECT_EQ(SheetNames(report), (Names{"a", "North_East", "c", "Summary"}))
      << "a label taken already leaves the file's name; NA files beyond NA_numfiles are not read";
  EXPECT_EQ(report->Sheets()->Item(2)->Range("A2")->Text(), "S1");
  EXPECT_EQ(report->Sheets()->Item(1)->PageSetup()->Orientation(), spreadsheet::xlLandscape);
  // Sheet 4 is the template's own "Summary": the page setup reaches it as well as the data sheets.
  EXPECT_EQ(runtime::CLng(report->Sheets()->Item(4)->PageSetup()->Zoom()), 80);
}

// The template named here does not exist, so the report starts from a new workbook whose own empty
// sheet is dropped.
TEST_F(CfgrptMacros, WithoutTemplateOrSaveFolderATextReportGoesBesideTheData) {
  // The server names folders on the drives only: a local one, though it
  // exists, is none.
  const fs::path elsewhere = world_.Folder() / "elsewhere";
  fs::create_directories(elsewhere);
  // The order matters: both cases fall back to the data folder, so the second finds "Cell
  // config.csv" taken and gets "-1".
  const struct {
    std::string folder;
    const char* saved;
  } cases[] = {{"D:\\nowhere", "Cell config.csv"}, {elsewhere.string(), "Cell config-1.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Run("Entity.RunEntity", {{"PFTemplateName", runtime::Variant((data_ / "none.xls").string())},
                             {"PFDataFileName", runtime::Variant((data_ / "a.tmp").string())},
                             {"CRSDataFile", runtime::Variant((data_ / "b.tmp").string())},
                             {"CRSaveSheetDir", runtime::Variant(c.folder)},
                             {"CRSaveAsType", runtime::Variant("23")}});
    // A text format saves the active sheet, which is the first one, from a.tmp. "Cell,Calls" is
    // its header's ten characters, now with a comma for the tab.
    EXPECT_EQ(runtime::testing::ReadFile(data_ / c.saved).substr(0, 10), "Cell,Calls");
    EXPECT_TRUE(world_.Displayed().empty());
    // A data workbook closes when its single sheet moves out, and the macro closes the report
    // after saving it.
    EXPECT_EQ(app_->Workbooks()->Count(), 1) << "only the macro workbook stays open";
  }
  // Shows that the local folder was really passed over, not written to in addition.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(CfgrptMacros, ADataFilesTextColumnIsSavedAsItWasRead) {
  // The row between the two marker rows describes the block: rows 1 to 3, then pairs of label and
  // type, "Code" as Text and "Calls" as Number. Without it the sheet has no text column to keep.
  WriteFile(data_ / "codes.tmp", "Code\tCalls\r\n000123\t12.50\r\n2026-03-04\t9\r\n_PACE_CONTROL_INFORMATION_\r\n"
                                 "DataBlock1\tCodes\t1\t3\tCode\tText\tCalls\tNumber\t\r\n"
                                 "_PACE_CONTROL_INFORMATION_\r\n");
  Run("Entity.RunEntity", {{"PFDataFileName", runtime::Variant((data_ / "codes.tmp").string())},
                           {"CRSaveAsType", runtime::Variant("23")}});
  // The layout rows are saved with the data, so the comparison below cuts the text at the first
  // marker.
  const std::string csv = runtime::testing::ReadFile(data_ / "Cell config.csv");
  // The rows without the empty fields that make them as wide as the block's.
  const std::string rows = std::regex_replace(csv.substr(0, csv.find("_PACE")), std::regex(",+\r\n"), "\r\n");
  // In the Text column "000123" keeps its zeros and "2026-03-04" its form; in the Number column
  // "12.50" is a number and is written as 12.5.
  EXPECT_EQ(rows, "Code,Calls\r\n000123,12.5\r\n2026-03-04,9\r\n");
}

// First a name that is taken, then names holding characters or paths that a file name must not
// carry.
TEST_F(CfgrptMacros, AReportTakesAFreeCleanNameInItsFolder) {
  WriteFile(data_ / "Cell config.xlsx", "kept");
  // The first item of the answer is the path really used, "-1" included.
  const runtime::Variant answer = Run("Entity.RunEntity", {{"PFDataFileName", runtime::Variant((data_ / "a.tmp").string())}});
  EXPECT_EQ(runtime::CStr(answer.AsArray().Items()[0]), (data_ / "Cell config-1.xlsx").string());
  EXPECT_TRUE(runtime::testing::ReadFile(data_ / "Cell config.xlsx") == "kept") << "a file of that name is not replaced";

  // Separators become "_", so a given name cannot lead out of the folder: "../up" is saved as
  // ".._up.xlsx" beside the data. A name of dots alone becomes "_", and outer spaces go. The
  // results differ from one another, so no case gets a number added.
  const struct {
    const char* given;
    const char* saved;
  } cases[] = {
      {"..\\..\\x:y*?", ".._.._x_y__.xlsx"},
      {"../up", ".._up.xlsx"},
      {"..", "_.xlsx"},
      {" <a|b> ", "_a_b_.xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const runtime::Variant saved = Run("Entity.RunEntity", {{"PFDataFileName", runtime::Variant((data_ / "a.tmp").string())},
                                                            {"CRSaveSheetFile", runtime::Variant(c.given)}});
    EXPECT_EQ(runtime::CStr(saved.AsArray().Items()[0]), (data_ / c.saved).string());
    EXPECT_TRUE(fs::is_regular_file(data_ / c.saved));
  }
}

TEST_F(CfgrptMacros, ADataFileIsReadAsTextThoughItHoldsAWorkbook) {
  {
    // Written by a separate application, so app_ never has this workbook open.
    const auto book = std::make_shared<spreadsheet::Application>()->Workbooks()->Add();
    book->Sheets()->Item(1)->Range("A1")->Value(runtime::Variant("from a workbook"));
    book->SaveAs((data_ / "zipped.xlsx").string(), spreadsheet::xlOpenXMLWorkbook);
  }
  // Saved under its natural extension first and then renamed, so that the data file has a
  // workbook's bytes under a text file's name.
  fs::rename(data_ / "zipped.xlsx", data_ / "zipped.tmp");
  Run("Entity.RunEntity", {{"PFDataFileName", runtime::Variant((data_ / "zipped.tmp").string())}});
  const auto report = app_->Workbooks()->Open((data_ / "Cell config.xlsx").string());
  // "PK" starts a ZIP archive, which an .xlsx file is. Had the file been opened as a workbook, A1
  // would read "from a workbook".
  EXPECT_TRUE(report->Sheets()->Item(1)->Range("A1")->Text().starts_with("PK"))
      << report->Sheets()->Item(1)->Range("A1")->Text();
}

TEST_F(CfgrptMacros, AMissingDataFileFailsTheMacro) {
  // The report workbook is added before the data files are opened, so this failure comes when
  // there is already something to close.
  const runtime::ComError error = runtime::testing::ErrorRaisedBy(
      [&] { Run("Scenario.RunScenario", {{"PFDataFileName", runtime::Variant((data_ / "gone.tmp").string())}}); });
  EXPECT_EQ(error.Number(), 1004);
  // The user's message carries the same description as the error that leaves the macro.
  EXPECT_EQ(world_.StatusMessages(), Names{"Excel processing failed: " + error.Description()});
  EXPECT_EQ(app_->Workbooks()->Count(), 1) << "the report begun is closed; the macro workbook stays";
}

// A count of 0 is no fit: the sheet keeps its zoom, as the traffic macro has it.
TEST_F(CfgrptMacros, PagesFitWhenACountIsAboveZeroElseTheZoomHolds) {
  // Three arguments, then the page setup expected after saving. A zoom of false means that fitting
  // is in force; a fit of false leaves that direction free, so "1" and "0" give one page wide and
  // as many tall as needed. A zoom of 5 is below the 10 percent a sheet accepts, and the default
  // 100 stays.
  const struct {
    const char* wide;
    const char* tall;
    const char* zoom;
    runtime::Variant fitWide;
    runtime::Variant fitTall;
    runtime::Variant savedZoom;
  } cases[] = {
      {"0", "0", "80", runtime::Variant(false), runtime::Variant(false), runtime::Variant(80)},
      {"1", "0", "80", runtime::Variant(1), runtime::Variant(false), runtime::Variant(false)},
      {"0", "2", "0", runtime::Variant(false), runtime::Variant(2), runtime::Variant(false)},
      {"", "", "5", runtime::Variant(false), runtime::Variant(false), runtime::Variant(100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wide) + "/" + c.tall + "/" + c.zoom);
    const runtime::Variant answer = Run("Entity.RunEntity", {{"PFDataFileName", runtime::Variant((data_ / "a.tmp").string())},
                                                             {"CRFitToPagesWide", runtime::Variant(c.wide)},
                                                             {"CRFitToPagesTall", runtime::Variant(c.tall)},
                                                             {"CRPageZoom", runtime::Variant(c.zoom)}});
    const fs::path saved = data_ / "Cell config.xlsx";
    // Stops the test here, since the steps below open and remove this file.
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(runtime::CStr(answer.AsArray().Items()[0]), saved.string());
    const auto page = app_->Workbooks()->Open(saved.string())->Sheets()->Item(1)->PageSetup();
    EXPECT_EQ(page->FitToPagesWide(), c.fitWide);
    EXPECT_EQ(page->FitToPagesTall(), c.fitTall);
    EXPECT_EQ(page->Zoom(), c.savedZoom);
    // The report just opened is the last in the list. It is closed and then removed, so that the
    // next case finds the name "Cell config.xlsx" free again.
    app_->Workbooks()->Item(app_->Workbooks()->Count())->Close(false);
    fs::remove(saved);
  }
}

}  // namespace
}  // namespace reportmacros
