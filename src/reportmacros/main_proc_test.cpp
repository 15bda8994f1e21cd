// The traffic report's main macro run in this process's own application on
// real report texts and the installed macro folder; the saved workbooks are
// read back by openpyxl.
#include "reportmacros/main_proc.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reportmacros/macro_folder.hpp"
#include "reportmacros/report_macros.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;
using runtime::Variant;

constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";

// A report text: two data rows, then the block with the given rows.
std::string ReportText(const std::vector<std::string>& blockRows) {
  std::string text = "Cell\tCalls\tRate\r\nNRM001\t12\t0.79\r\nNRM002\t9\t0.69\r\n";
  text += std::string(kMarker) + "\r\nNumIndCols\t1\r\n";
  for (const std::string& row : blockRows)
    text += row + "\r\n";
  text += std::string(kMarker) + "\r\n";
  return text;
}

// The 20 arguments as the engine passes them.
struct Call {
  std::string reportName = "Cells";
  std::string taskId = "101";
  std::string guid{};
  bool isLastEnterprise = false;
  std::string serverName{};
  std::string groupBy{};
  std::string serverId{};

  std::vector<Variant> Arguments() const {
    return {Variant("127.0.0.1"), Variant("6444"),  Variant("demo"),           Variant("demo"),
            Variant("1"),         Variant(taskId),  Variant(reportName),       Variant("X"),
            Variant(false),       Variant(guid),    Variant(isLastEnterprise), Variant(serverName),
            Variant("Group"),     Variant(groupBy), Variant(serverId),         Variant("11"),
            Variant(false),       Variant(false),   Variant(int16_t{1}),       Variant("TRAFFIC")};
  }
};

class MainProcTest : public ::testing::Test {
protected:
  MainProcTest() {
    RegisterReportMacros();
    InstallMacroFolder(install_);
    fs::create_directories(reports_);
    spreadsheet::SetDisplaySink([this](const std::string& path) { displayed_.push_back(path); });
  }
  ~MainProcTest() override { spreadsheet::SetDisplaySink(nullptr); }

  // Opens the report text as the engine does, then the macro workbooks.
  spreadsheet::WorkbookPtr OpenReport(const std::string& text, const std::string& fileName = "Cells.tmp") {
    runtime::testing::WriteFile(reports_ / fileName, text);
    auto book = app_->Workbooks()->Open((reports_ / fileName).string());
    OpenMacroBooks();
    return book;
  }
  void OpenMacroBooks() {
    for (const char* name : {"BrinPM.XLS", "BrinMain.XLS"}) {
      if (!app_->Workbooks()->Items().empty()) {
        bool open = false;
        for (const auto& book : app_->Workbooks()->Items())
          open = open || book->Name() == name;
        if (open) continue;
      }
      app_->Workbooks()->Open((install_ / "SystemMacros" / name).string());
    }
  }
  Variant Run(const Call& call) { return app_->Run("BrinMain.xls!MainModule.MainProc", call.Arguments()); }

  runtime::testing::TempPrefix prefix_;
  fs::path install_ = prefix_.Path() / "install";
  fs::path reports_ = prefix_.Path() / "reports";
  std::shared_ptr<spreadsheet::Application> app_ = std::make_shared<spreadsheet::Application>();
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
  std::vector<std::string> displayed_;
};

TEST_F(MainProcTest, SavesTheReportWhereTheBlockSaysHidesTheBlockPrintsShowsAndCloses) {
  windows_->InstallPrinter("Office");
  const fs::path out = prefix_.Path() / "drive_c" / "Reports";
  fs::create_directories(out);
  OpenReport(ReportText({"FileName\t=\"Cells.xls\"", "DIRECTORY\tC:\\Reports", "toprinter\t1", "ToDisplay\t1"}));

  Run(Call{});

  const fs::path saved = out / "Cells.xlsx";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(displayed_, std::vector<std::string>{saved.string()});
  ASSERT_EQ(windows_->DefaultPrinter().Documents().size(), 1u);
  EXPECT_EQ(app_->Workbooks()->Count(), 2) << "the report workbook is closed";
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
  ASSERT_EQ(book["sheets"].size(), 1u);
  const auto& sheet = book["sheets"][0];
  EXPECT_EQ(sheet["name"], "Cells");
  EXPECT_EQ(sheet["cells"]["B2"]["t"], "n");
  EXPECT_EQ(sheet["cells"]["B2"]["v"], 12.0);
  EXPECT_EQ(sheet["hidden_rows"], nlohmann::json({4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(sheet["cells"]["B6"]["cached"], "Cells.xls");
}

TEST_F(MainProcTest, AFolderThatIsNotThereOrLeavesItsDriveSavesBesideTheReport) {
  const std::string cases[] = {"", "C:\\Missing", "..\\..\\..\\escape", "relative", "\\\\server\\share"};
  for (const std::string& directory : cases) {
    SCOPED_TRACE(directory);
    OpenReport(ReportText({"filename\t=\"Out\"", "directory\t" + directory}));
    Run(Call{});
    EXPECT_TRUE(fs::exists(reports_ / "Out.xlsx"));
    fs::remove(reports_ / "Out.xlsx");
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative" / "Out.xlsx"));
}

TEST_F(MainProcTest, ASheetWithoutBlockIsSavedAsItIsUnderTheCleanedReportName) {
  OpenReport("Cell\tCalls\r\nNRM001\t12\r\n");
  Run(Call{.reportName = "a:b/c"});
  ASSERT_TRUE(fs::exists(reports_ / "a_b_c.xlsx"));
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(reports_ / "a_b_c.xlsx");
  EXPECT_EQ(book["sheets"][0]["name"], "a_b_c");
  EXPECT_TRUE(book["sheets"][0]["hidden_rows"].empty());
}

TEST_F(MainProcTest, AnEnterpriseGroupFillsOneWorkbookSavedAtEachTask) {
  const auto first = OpenReport(ReportText({"filename\t=\"Group\""}), "LOCAL-Group.tmp");
  Call call{.guid = "{G1}", .serverName = "North", .groupBy = "S", .serverId = "7"};
  Run(call);
  ASSERT_TRUE(fs::exists(reports_ / "Group.xlsx"));
  EXPECT_EQ(first->Name(), "Group.xlsx");

  // The later tasks move their sheet into the group's workbook first, as the
  // engine does; a server named like an existing sheet gets " (2)".
  const std::vector<std::pair<std::string, std::string>> later = {{"South", "8"}, {"North", "9"}};
  for (size_t i = 0; i < later.size(); ++i) {
    const auto book = OpenReport(ReportText({"filename\t=\"Ignored\""}), "North-" + std::to_string(i) + ".tmp");
    book->ActiveSheet()->Move(nullptr, first->Sheets()->Item(first->Sheets()->Count()));
    call.serverName = later[i].first;
    call.serverId = later[i].second;
    call.isLastEnterprise = i + 1 == later.size();
    Run(call);
  }
  EXPECT_FALSE(fs::exists(reports_ / "Ignored.xlsx"));
  EXPECT_EQ(app_->Workbooks()->Count(), 2) << "the last task closes the group's workbook";
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = spreadsheet::testing::ReadXlsxWithOracle(reports_ / "Group.xlsx");
  std::vector<std::string> sheets;
  for (const auto& sheet : book["sheets"])
    sheets.push_back(sheet["name"]);
  EXPECT_EQ(sheets, (std::vector<std::string>{"North", "South", "North (2)"}));
  std::vector<std::string> ids;
  for (const auto& name : book["names"]) {
    if (name["name"] != "ServerID") continue;
    EXPECT_TRUE(name["hidden"].get<bool>());
    ids.push_back(name["scope"].get<std::string>() + "=" + name["refers_to"].get<std::string>());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"North (2)=\"9\"", "North=\"7\"", "South=\"8\""}));
}

TEST_F(MainProcTest, AnEnterpriseTaskNotGroupedByServerIsNamedAfterReportAndTask) {
  OpenReport(ReportText({}));
  Run(Call{.guid = "{G2}", .isLastEnterprise = true, .serverName = "North", .groupBy = "R", .serverId = "7"});
  ASSERT_TRUE(fs::exists(reports_ / "Cells.xlsx"));
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  EXPECT_EQ(spreadsheet::testing::ReadXlsxWithOracle(reports_ / "Cells.xlsx")["sheets"][0]["name"], "Cells-101");
}

TEST_F(MainProcTest, TheReportIsTheLastActivatedWorkbookThatIsNoMacroWorkbook) {
  OpenReport(ReportText({"filename\t=\"Picked\""}));
  // A report opened after the macro workbooks is the active one.
  runtime::testing::WriteFile(reports_ / "Other.tmp", ReportText({"filename\t=\"Active\""}));
  app_->Workbooks()->Open((reports_ / "Other.tmp").string());
  Run(Call{});
  EXPECT_TRUE(fs::exists(reports_ / "Active.xlsx"));
  // Now the macro workbook is active: the report opened before it is taken.
  app_->Workbooks()->Item("BrinMain.XLS")->Activate();
  Run(Call{});
  EXPECT_TRUE(fs::exists(reports_ / "Picked.xlsx"));
  // With only macro workbooks left there is none.
  EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { Run(Call{}); }).Number(), 1004);
  std::vector<Variant> few(19);
  EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { app_->Run("BrinMain.xls!MainModule.MainProc", few); }).Number(), 449);
}

}  // namespace
}  // namespace reportmacros
