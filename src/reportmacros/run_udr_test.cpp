// The user-defined report's macro run in this process's own application on
// report texts with a user-defined block and the installed macro folder; the
// saved workbooks are read back by openpyxl.
#include "reportmacros/run_udr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "reportmacros/report_sheet.hpp"
#include "reportmacros/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;
using runtime::Variant;

// The same line opens and closes the block, so a report text holds it twice.
constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";

// Two data rows, then the block with the given rows.
std::string ReportText(const std::vector<std::string>& blockRows) {
  // The header and the two data rows fill rows 1 to 3, which puts the opening marker in row 4
  // whatever `blockRows` holds.
  std::string text = "Cell\tCalls\r\nNRM001\t12\r\nNRM002\t9\r\n";
  text += std::string(kMarker) + "\r\n";
  for (const std::string& row : blockRows) text += row + "\r\n";
  text += std::string(kMarker) + "\r\n";
  return text;
}

// The 11 arguments as the engine passes them.
std::vector<Variant> Arguments(const std::string& port, const std::string& reportName) {
  // The order is the contract: the report name is seventh, and the two flags passed on with the
  // saved path are eighth and ninth. "1801" is the task number that the log line is checked for.
  return {Variant("127.0.0.1"), Variant(port), Variant("demo"),  Variant("demo"),     Variant("18"),
          Variant("1801"),      Variant(reportName), Variant(true), Variant(false), Variant(int16_t{1}),
          Variant(false)};
}

class RunUDRTest : public ::testing::Test {
protected:
  // Opens the macro workbook, then the report text, as the engine does.
  void OpenReport(const std::string& text) {
    // A test that runs several reports opens the macro workbook once only, because a finished run
    // closes just the report. Users.tmp is rewritten for each report.
    if (app_->Workbooks()->Count() == 0) {
      app_->Workbooks()->Open((install_ / "SystemMacros" / "UDReport.XLS").string());
    }
    runtime::testing::WriteFile(reports_ / "Users.tmp", text);
    app_->Workbooks()->Open((reports_ / "Users.tmp").string());
  }
  // The macro is called by name through the application, so these tests also cover its
  // registration and the lookup of its workbook.
  Variant Run(const std::string& reportName = "Users") {
    return app_->Run("UDReport.xls!Module1.RunUDR", Arguments(world_.PortText(), reportName));
  }

  // Must stay the first member: `app_`, `install_` and `reports_` are initialized from it in
  // declaration order.
  testing::MacroWorld world_;
  const spreadsheet::ApplicationPtr& app_ = world_.App();
  fs::path install_ = world_.Install();
  fs::path reports_ = world_.Reports();
  // Printing goes to printers held in memory, so a test can count the documents.
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
};

TEST_F(RunUDRTest, SavesUnderTheBlocksNameInItsFolderHidesTheBlockPrintsShowsAndCloses) {
  // DefaultPrinter needs an installed printer, and this becomes the one that receives the sheet.
  windows_->InstallPrinter("Office");
  const fs::path out = world_.Folder() / "drive_c" / "UserReports";
  fs::create_directories(out);
  // The keys are in mixed case and the file name is written as a quoted formula, ="Weekly
  // users.xls". Both must be understood for the saved name and folder below to come out right.
  OpenReport(ReportText({"excelformat\t1", "SFILENAME\t=\"Weekly users.xls\"", "sDirName\tC:\\UserReports",
                         "toprint\t1", "ToScreen\t1"}));

  Run();

  const fs::path saved = out / "Weekly users.xlsx";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(world_.StatusMessages(), std::vector<std::string>{"Excel report saved: Weekly users.xlsx"});
  const auto lines = world_.LogLines();
  // The workbook's name in the middle of the line is left open; only its start and its end are
  // fixed.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("(Excel) Workbook: ") && line.ends_with("RunUDR begin. Task 1801 (Informational)");
  })) << ::testing::PrintToString(lines);
  // The displayed path is the saved workbook's, not Users.tmp, since showing comes after the save.
  EXPECT_EQ(world_.Displayed(), std::vector<std::string>{saved.string()});
  EXPECT_EQ(windows_->DefaultPrinter().Documents().size(), 1u);
  EXPECT_EQ(app_->Workbooks()->Count(), 1) << "the report workbook is closed, the macro workbook stays";
  // What needs no reader has been checked by now, so without openpyxl only the look inside the
  // file is skipped.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
  // One sheet, so DumpSheet has left the report sheet itself in place.
  ASSERT_EQ(book["sheets"].size(), 1u);
  EXPECT_EQ(book["sheets"][0]["name"], "Users");
  // Rows 1 to 3 are data, row 4 is the opening marker, rows 5 to 9 are the five settings and row
  // 10 is the closing marker. A setting added above moves the end of this list.
  EXPECT_EQ(book["sheets"][0]["hidden_rows"], nlohmann::json({4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(book["sheets"][0]["cells"]["B2"]["v"], 12.0);
}

TEST_F(RunUDRTest, TextFileFormatsAndFallbacks) {
  // The server names folders on the drives only: one outside them, though
  // it exists, is no folder for the report.
  const fs::path elsewhere = world_.Folder() / "elsewhere";
  fs::create_directories(elsewhere);
  // Each case gives block rows and the file expected in the report's own folder. The last three
  // have no usable "sdirname", because it is missing, climbs out with "..", or lies off the
  // drives, and so fall back to that folder. The empty "sfilename" falls back to the report name,
  // with ":" and "/" turned into "_".
  const struct {
    std::vector<std::string> rows;
    const char* reportName;
    const char* saved;  // in the report's folder
  } cases[] = {
      {{"sfilename\t=\"Out\"", "ifileformat\t20"}, "Users", "Out.txt"},
      {{"sfilename\t=\"Out\"", "ifileformat\t23"}, "Users", "Out.csv"},
      {{"sfilename\t=\"Out\"", "ifileformat\t36"}, "Users", "Out.prn"},
      {{"sfilename\t=\"Out\"", "ifileformat\t51"}, "Users", "Out.xlsx"},
      {{"sfilename\t=\"\"", "sdirname\tC:\\Missing"}, "a:b/c", "a_b_c.xlsx"},
      {{"sfilename\t=\"Esc\"", "sdirname\t..\\..\\..\\escape"}, "Users", "Esc.xlsx"},
      {{"sfilename\t=\"Far\"", "sdirname\t" + elsewhere.string()}, "Users", "Far.xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    OpenReport(ReportText(c.rows));
    Run(c.reportName);
    EXPECT_TRUE(fs::exists(reports_ / c.saved));
    // A later case with the same file name would otherwise be saved with "-1" added and miss its
    // expected name.
    fs::remove(reports_ / c.saved);
  }
  // The file turning up in the fallback folder does not rule out a second copy, so the refused
  // folder is checked too.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  const std::string csv = [&] {
    OpenReport(ReportText({"sfilename\t=\"Data\"", "ifileformat\t23"}));
    Run();
    return runtime::testing::ReadFile(reports_ / "Data.csv");
  }();
  // Cutting before the line feed leaves the carriage return in place, so the check also covers the
  // line ending.
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "Cell,Calls\r") << "the sheet's rows as CSV";
}

TEST_F(RunUDRTest, ATextColumnIsSavedAsItWasRead) {
  // The codes would read as a number, a time and a number; Calls is a Number
  // column and shows as any number does.
  OpenReport("Code\tCalls\r\n000123\t12.50\r\n10:15\t9\r\n1.50\t7\r\n" + std::string(kMarker) +
             "\r\nDataBlock1\tCodes\t1\t4\tCode\tText\tCalls\tNumber\t\r\nsfilename\t=\"Codes\"\r\n"
             "ifileformat\t23\r\n" + kMarker + "\r\n");
  Run();
  // The block is part of the CSV as well, since its rows are hidden and not deleted.
  const std::string csv = runtime::testing::ReadFile(reports_ / "Codes.csv");
  // The rows without the empty fields that make them as wide as the block's.
  const std::string rows = std::regex_replace(csv.substr(0, csv.find(kMarker)), std::regex(",+\r\n"), "\r\n");
  // Code keeps "000123", "10:15" and "1.50" letter for letter, while the number 12.50 in Calls
  // comes out as 12.5.
  EXPECT_EQ(rows, "Code,Calls\r\n000123,12.5\r\n10:15,9\r\n1.50,7\r\n");
}

TEST_F(RunUDRTest, AReportWithoutBlockIsSavedAsItIs) {
  // With no marker there are no settings, so the name comes from the report name, the format is a
  // workbook and nothing is printed or shown.
  OpenReport("Cell\tCalls\r\nNRM001\t12\r\n");
  Run();
  ASSERT_TRUE(fs::exists(reports_ / "Users.xlsx"));
  EXPECT_TRUE(world_.Displayed().empty());
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(reports_ / "Users.xlsx");
  EXPECT_EQ(book["sheets"][0]["name"], "Users");
  EXPECT_TRUE(book["sheets"][0]["hidden_rows"].empty());
}

TEST_F(RunUDRTest, AFailedRunLeavesOnlyTheMacroWorkbookOpen) {
  OpenReport(ReportText({"sfilename\t=\"Out\""}));
  std::vector<Variant> args = Arguments("1", "Users");  // no data server for the status
  // The application is called directly because the fixture's Run would pass the working port. Only
  // the fact of an error matters here, not its number.
  EXPECT_NE(runtime::testing::ErrorRaisedBy([&] { app_->Run("UDReport.xls!Module1.RunUDR", args); }).Number(), 0);
  ASSERT_EQ(app_->Workbooks()->Count(), 1) << "a later run would find the report by name";
  EXPECT_EQ(app_->Workbooks()->Item(1)->Name(), "UDReport.XLS");
}

// Calls SaveAsNewFile directly on a plain workbook, with no macro or block involved.
TEST_F(RunUDRTest, ASaveTakesAFreeNameAndAFailedOneLeavesNoEmptyFileBehind) {
  const spreadsheet::WorkbookPtr book = app_->Workbooks()->Add();
  const std::string folder = reports_.string();
  const auto save = [&](const char* name, int32_t format) {
    return SaveAsNewFile(*book, folder, name, ".xlsx", format);
  };
  EXPECT_EQ(save("Kept", spreadsheet::xlOpenXMLWorkbook), (reports_ / "Kept.xlsx").string());
  // The first save already holds "Kept.xlsx", so the second moves on to "-1" and returns the path
  // it really used.
  EXPECT_EQ(save("Kept", spreadsheet::xlOpenXMLWorkbook), (reports_ / "Kept-1.xlsx").string());
  // 9999 is not a format the workbook can be saved in, so the save fails after its name has been
  // chosen.
  EXPECT_NE(runtime::testing::ErrorRaisedBy([&] { save("Lost", 9999); }).Number(), 0);
  EXPECT_FALSE(fs::exists(reports_ / "Lost.xlsx")) << "a failed save left a file holding its name";
  // Getting "Lost" without a suffix shows that the failed attempt no longer occupies the name.
  EXPECT_EQ(save("Lost", spreadsheet::xlOpenXMLWorkbook), (reports_ / "Lost.xlsx").string());
  book->Close(false);
}

TEST_F(RunUDRTest, ArgumentsAndReportWorkbookAreRequired) {
  app_->Workbooks()->Open((install_ / "SystemMacros" / "UDReport.XLS").string());
  // Ten is one short of the required count. The check comes before any workbook is looked for, so
  // the missing report does not matter yet.
  std::vector<Variant> few(10);
  EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { app_->Run("UDReport.xls!Module1.RunUDR", few); }).Number(), 449);
  EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { Run(); }).Number(), 1004) << "only the macro workbook is open";
}

}  // namespace
}  // namespace reportmacros
