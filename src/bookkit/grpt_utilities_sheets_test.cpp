/*
 * Exercises the text, workbook, folder, printer and report helpers of GRptUtilities against an
 * application that each test sets up through a LogWorld. That object has to exist before a
 * GRptUtilities is built, because the constructor raises an error when no application is running.
 * The ReportSheet tests write a tab-separated report to disk, open it as a worksheet and let the
 * helpers read the control block at its end. DumpSheet and the report helpers take no workbook
 * argument and act on what is active, so the file opened last decides what they change. Checks on
 * saved xlsx files run only where the oracle is available.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bookforge/class_registration.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "bookkit/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace bookkit {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using testing::LogWorld;

TEST(WorkbookHelpers, NamesAndExtensions) {
  const LogWorld world;
  GRptUtilities rpt;
  // Square brackets become round ones and each other special character here becomes one
  // underscore, so the length stays the same. The argument must be a variable, since the helper
  // writes the cleaned text back into it.
  std::string book = "a[b]c/d\\e<f>g:h?i*j|k;l\"m";
  EXPECT_EQ(rpt.GetValidWkbkName(book), "a(b)c_d_e_f_g_h_i_j_k_l_m");
  EXPECT_EQ(book, "a(b)c_d_e_f_g_h_i_j_k_l_m") << "the caller's variable too";
  // Sheet names follow a different rule: the characters < > | ; and the double quote stay. The 13
  // leading characters and 30 z make 43, and the result is cut to 31, Excel's limit for a sheet
  // name, which leaves 18 z.
  std::string sheet = "[x]/\\:?*<>|;\"" + std::string(30, 'z');
  EXPECT_EQ(rpt.GetValidWkshtName(sheet), "(x)_____<>|;\"" + std::string(18, 'z'));
  EXPECT_EQ(sheet, rpt.GetValidWkshtName(sheet));

  EXPECT_EQ(rpt.get_wkbkname_from_full_name("C:\\a\\b\\Book.xls"), Variant("Book.xls"));
  EXPECT_EQ(rpt.get_wkbkname_from_full_name("Book.xls"), Variant("Book.xls"));

  // A name passes when a dot stands among its last five characters, whatever follows it. So
  // report.xlsx passes with the dot fifth from the end, while report.xlsxx has it sixth from the
  // end and fails.
  const std::vector<std::pair<std::string, bool>> extensions = {
      {"a.bcd", true}, {"ab.cd", true}, {"abcde", false}, {"abcdefgh", false}, {"report.xlsxx", false},
      {"report.xlsx", true}, {"report.x", true}, {"r.port", true},
  };
  for (const auto& [name, expected] : extensions) EXPECT_EQ(rpt.CheckFileExtension(name), expected) << name;

  // The file type may be a number or numeric text. An ending already present is not added twice,
  // but the comparison respects case, so .TXT does not count as .txt.
  EXPECT_EQ(rpt.AddFileExtension("report", Variant(int32_t{20})), "report.txt");
  EXPECT_EQ(rpt.AddFileExtension("report.txt", Variant("20")), "report.txt");
  EXPECT_EQ(rpt.AddFileExtension("report.TXT", Variant(int32_t{20})), "report.TXT.txt");
  EXPECT_EQ(rpt.AddFileExtension(".xls", Variant(int32_t{1})), ".xls.xls") << "four characters always get it";

  struct VersionCase {
    const char* version;
    std::string ext;
    int32_t type;
  };
  // Type 44 depends on the application version: 9.0 keeps it and gives .htm, while 8.0 falls back
  // to .xls and -4143, the same type that 1 yields below.
  for (const VersionCase& c : {VersionCase{"9.0", ".htm", 44}, VersionCase{"8.0", ".xls", -4143}}) {
    world.App()->Version(c.version);
    EXPECT_EQ(rpt.GetFileExt(Variant(int32_t{44})), c.ext) << c.version;
    EXPECT_EQ(rpt.GetFileType(Variant("44")), c.type) << c.version;
  }
  // The loop leaves the version at 8.0, so the checks up to the next version change run under it.
  // Text that is not a number raises no error and gives .xls.
  EXPECT_EQ(rpt.GetFileExt(Variant(int32_t{23})), ".csv");
  EXPECT_EQ(rpt.GetFileType(Variant(int32_t{1})), -4143);
  EXPECT_EQ(rpt.GetFileExt(Variant("no number")), ".xls");
  EXPECT_TRUE(rpt.IsXL32Bit());
  world.App()->Version("5.0");
  EXPECT_FALSE(rpt.IsXL32Bit());

  // This helper splits at the forward slash, whereas the full-name helper above splits at the
  // backslash. When nothing follows the last slash the path comes back whole, not as an empty
  // text.
  EXPECT_EQ(rpt.RemovePath("/a/b/Book.xlsx"), "Book.xlsx");
  EXPECT_EQ(rpt.RemovePath("Book.xlsx"), "Book.xlsx");
  EXPECT_EQ(rpt.RemovePath("/a/b/"), "/a/b/");

  std::string first = "one";
  std::string second = "two";
  rpt.swap(first, second);
  EXPECT_EQ(first + second, "twoone");
}

TEST(WorkbookHelpers, QuickSortOrdersByUpperCasedText) {
  const LogWorld world;
  GRptUtilities rpt;
  // "Apple" and "apple" are equal under the sort key, so their relative order is left open. That
  // is why the result is upper-cased before it is compared.
  const std::vector<std::string> texts = {"pear", "Apple", "fig", "apple", "Banana", "kiwi", "date", "Cherry", "b"};
  runtime::VariantArray items(1, static_cast<int32_t>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) items.At(static_cast<int32_t>(i + 1)) = Variant(texts[i]);
  // Both bounds are inclusive and match the array's own lower bound of 1; here they are 1 and 9.
  rpt.QuickSort(items, 1, static_cast<int16_t>(texts.size()));
  std::vector<std::string> upper;
  for (const Variant& item : items.Items()) upper.push_back(runtime::UCase(runtime::CStr(item)));
  EXPECT_EQ(upper, (std::vector<std::string>{"APPLE", "APPLE", "B", "BANANA", "CHERRY", "DATE", "FIG", "KIWI", "PEAR"}));
}

TEST(WorkbookHelpers, IsOpenDumpSheetAndNames) {
  const LogWorld world;
  GRptUtilities rpt;
  // The order of these two calls matters: Active.xlsx comes second and is therefore the active
  // workbook in the checks below.
  const auto report = bookforge::testing::SavedWorkbook(world.App(), world.Folder(), "Report.xlsx");
  bookforge::testing::SavedWorkbook(world.App(), world.Folder(), "Active.xlsx");
  // Case is ignored but the extension counts by default, so "Report" alone is not found. The
  // second argument says whether the active workbook is considered, the third whether extensions
  // are compared.
  EXPECT_TRUE(rpt.IsOpen("REPORT.XLSX"));
  EXPECT_FALSE(rpt.IsOpen("Report"));
  EXPECT_TRUE(rpt.IsOpen("report.xls", true, false)) << "extension off";
  EXPECT_TRUE(rpt.IsOpen("Active.xlsx", true));
  EXPECT_FALSE(rpt.IsOpen("Active.xlsx", false)) << "the active workbook excluded";

  const auto book = world.App()->ActiveWorkbook();
  EXPECT_EQ(rpt.DeleteAllNames(book), 0);
  const auto kept = book->Worksheets()->Item(1);
  kept->Name("Report");
  // This sheet keeps its default name and has to be deleted along with "SHEETS", which shows that
  // the match ignores case. "Sheep" shares only four letters with "Sheet" and stays. New sheets go
  // in front, hence "Sheep" before "Report".
  book->Worksheets()->Add();
  book->Worksheets()->Add()->Name("SHEETS");
  book->Worksheets()->Add()->Name("Sheep");
  rpt.DumpSheet();
  std::vector<std::string> left;
  for (const auto& sheet : book->Worksheets()->Items()) left.push_back(sheet->Name());
  EXPECT_EQ(left, (std::vector<std::string>{"Sheep", "Report"}));
  EXPECT_TRUE(world.App()->DisplayAlerts());

  // The last argument is the visibility. Only names that are both hidden and refer to another
  // workbook count as links, which makes two: Linked and LinkedX. Local points into its own book
  // and Shown is visible, so these two remain for DeleteAllNames.
  book->Names()->Add("Local", Variant(kept->Range("A1")), false);
  book->Names()->Add("Linked", Variant("=Other.xls!Total"), false);
  book->Names()->Add("LinkedX", Variant("=Other.xlsx!Total"), false);
  book->Names()->Add("Shown", Variant("=Other.xls!Count"), true);
  EXPECT_EQ(rpt.DeleteHiddenNameLinks(book), 2);
  EXPECT_EQ(rpt.DeleteAllNames(book), 2);
  EXPECT_EQ(book->Names()->Count(), 0);

  // The only sheet cannot go.
  const auto single = bookforge::testing::SavedWorkbook(world.App(), world.Folder(), "Single.xlsx");
  // Single.xlsx was saved last, so DumpSheet now works on it. The alerts must be on again even
  // when the deletion raises an error.
  EXPECT_NE(ErrorOf([&] { rpt.DumpSheet(); }), 0);
  EXPECT_TRUE(world.App()->DisplayAlerts());

  // After Init with a second application the members work on that one.
  const auto other = std::make_shared<spreadsheet::Application>();
  std::filesystem::create_directories(world.Folder() / "other");
  bookforge::testing::SavedWorkbook(other, world.Folder() / "other", "Elsewhere.xlsx");
  rpt.Init(other);
  EXPECT_TRUE(rpt.IsOpen("Elsewhere.xlsx"));
  EXPECT_FALSE(rpt.IsOpen("Report.xlsx"));
}

TEST(WorkbookHelpers, DirExistsLogsWhyNot) {
  const LogWorld world;
  GRptUtilities rpt;
  // The folder drive_c below the world's folder stands for drive C:, so C:\Reports resolves to the
  // directory created here.
  std::filesystem::create_directories(world.Folder() / "drive_c" / "Reports");
  EXPECT_TRUE(rpt.DirExists("C:\\Reports"));
  EXPECT_FALSE(rpt.DirExists(""));
  EXPECT_FALSE(rpt.DirExists("C:\\Missing"));
  EXPECT_FALSE(rpt.DirExists("C:\\..\\..\\etc"));
  // The server names the folder: a local path, even to an existing folder on
  // the drives, is not one.
  const std::string local = (world.Folder() / "drive_c" / "Reports").string();
  EXPECT_FALSE(rpt.DirExists(local));
  // Five calls leave four lines: the successful one logs nothing, and an empty path has its own
  // message. The path is logged as the caller gave it.
  EXPECT_EQ(world.LogLines(),
            (std::vector<std::string>{
                "(Excel) Workbook: Book1.xlsx.  GRptUtilities.DirExists, No download directory specified (Informational)",
                "(Excel) Workbook: Book1.xlsx.  GRptUtilities.DirExists, Download directory C:\\Missing not found. (Informational)",
                "(Excel) Workbook: Book1.xlsx.  GRptUtilities.DirExists, Download directory C:\\..\\..\\etc not found. (Informational)",
                "(Excel) Workbook: Book1.xlsx.  GRptUtilities.DirExists, Download directory " + local +
                    " not found. (Informational)",
            }));
}

TEST(WorkbookHelpers, IsPrinterAttachedAsksForTheDefaultPrintersName) {
  const LogWorld world;
  GRptUtilities rpt;
  // Replaces the window system for the rest of this scope, so the answer does not depend on
  // printers installed on the machine running the test.
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
  EXPECT_FALSE(rpt.IsPrinterAttached());
  system->InstallPrinter("Office");
  EXPECT_TRUE(rpt.IsPrinterAttached());
  testing::SetValue("\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions", "Max Email Size", "100");
  // The key is put together from the root and the subkey, which must give the path written above.
  // A missing value comes back as Empty rather than as an error.
  EXPECT_EQ(rpt.GetRegKey(rpt.Get_PRODUCT_USER_ROOT_KEY(), "EMailOptions", "Max Email Size"), Variant("100"));
  EXPECT_TRUE(runtime::IsEmpty(rpt.GetRegKey(rpt.Get_PRODUCT_USER_ROOT_KEY(), "EMailOptions", "Missing")));
}

// A report sheet: three individual blocks (rows 1, 9 and 17), a summary
// block from row 25 whose data rows (29 on) name the blocks in the order
// given, then the pace control block from row `kOpening`.
constexpr int32_t kOpening = 33;

// Builds the report as lines ending in CR LF. Index i of the vector is sheet row i + 1, and a
// leading tab puts the first text into column B. The vector has 32 lines and summary rows start at
// index 28, so at most four entries may be passed.
std::string ReportText(const std::vector<std::string>& summaryRows, bool withSummary = true) {
  std::vector<std::string> lines(32);
  for (int32_t n = 0; n < 3; ++n) {
    const int32_t base = n * 8;
    lines[base] = "Title of Cell " + std::to_string(n + 1);
    lines[base + 2] = "\tCalls\tDrops";
    lines[base + 4] = "\t" + std::to_string(n + 1) + "1\t5";
    lines[base + 5] = "\t" + std::to_string(n + 1) + "2\t6";
  }
  lines[24] = "Summary title";
  lines[26] = "\tEntity\tCalls";
  for (size_t i = 0; i < summaryRows.size(); ++i) lines[28 + i] = "\t" + summaryRows[i] + "\t" + std::to_string(i);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // The last summary data row, counted from 1: three entries occupy rows 29 to 31, so this is 31.
  const int32_t summaryEnd = 28 + static_cast<int32_t>(summaryRows.size());
  // Each entity row starts with the block's first and last sheet row, for example 9 and 14 for
  // Cell 2. The third number, 12, is the row that carries the link back to the summary. These
  // numbers must change together with the layout above.
  text += "_PACE_CONTROL_INFORMATION_\r\nNumIndCols\t2\r\nNumSumCols\t2\r\nNumNHighCols\t2\r\nSaveAsType\t1\r\n"
          "UserDefinedMacro\tNone\r\nLowRank\t1\r\nHighRank\t10\r\nOrientation\tLandscape\r\nIndGraphType\tNone\r\n"
          "SumGraphType\tBar\r\nReportCompInd\tNone\r\nReportCompSummary\tEntity\r\nReduction\tAuto\r\n"
          "ManRedRatio\t100\r\nPagesWide\t1\r\nPagesTall\t2\r\nStyleSheet\tDefault\r\nHideFields\t3\t5\r\n"
          "SumSortInfo\tNone\r\nIndSortInfo\tNone\r\nSummColLabels\tEntity\tCalls\r\nIndColLabels\tCalls\tDrops\r\n"
          "NHighColLabels\tNone\r\nReportType\t1\r\nSplitColumns\t0\r\nEntityListStart\r\n"
          "Cell 1\t1\t6\t4\t2\t3\t3\t2\r\nCell 2\t9\t14\t12\t10\t11\t11\t10\r\nCell 3\t17\t22\t20\t18\t19\t19\t18\r\n"
          "EntityListEnd\r\n";
  // Row 28, the third number, is where the target of the links to the summary lies. "None"
  // switches the summary off for the helpers, although its title and headings are still on the
  // sheet.
  text += withSummary ? "SummaryReport\t25\t" + std::to_string(summaryEnd) + "\t28\t26\t27\t27\t26\r\n"
                      : std::string("SummaryReport\tNone\r\n");
  text += "NHighReport\tNone\r\nErrorReport\tNone\r\nMissingReport\tNone\r\ndirectory\tC:\\Reports\r\n"
          "filename\t=\"Daily\"\r\ntodisplay\t1\r\ntoprinter\t0\r\ntofile\t0\r\n_PACE_CONTROL_INFORMATION_";
  return text;
}

class ReportSheet : public ::testing::Test {
protected:
  // Writes the text to a file and opens it, which makes its sheet the active one. A test that
  // opens two reports passes different names so that the files stay apart.
  spreadsheet::WorksheetPtr Open(const std::string& text, const std::string& name = "report.txt") {
    const auto path = world_.Folder() / name;
    runtime::testing::WriteFile(path, text);
    return world_.App()->Workbooks()->Open(path.string())->ActiveSheet();
  }
  LogWorld world_;
};

TEST_F(ReportSheet, FindControlInfoNamesTheBlockWorkbookWide) {
  const auto sheet = Open(ReportText({"Cell 1", "Cell 2", "Cell 3"}));
  GRptUtilities rpt;
  sheet->Range("A1")->Activate();
  rpt.FindControlInfo();
  const auto names = sheet->Parent()->Names();
  // The opening marker is in row 33, so the named block starts at row 34. Each name built from a
  // label refers to the value beside it, and the space in "Cell 1" becomes an underscore.
  EXPECT_EQ(names->Item("ControlStart")->RefersToRange()->Address(), "$A$" + std::to_string(kOpening + 1));
  EXPECT_TRUE(names->Item("ControlStart")->Visible());
  EXPECT_FALSE(names->Item("ControlEnd")->Visible());
  EXPECT_EQ(names->Item("NumSumCols")->RefersToRange()->Value(), Variant(2.0));
  EXPECT_EQ(runtime::CStr(names->Item("Cell_1")->RefersToRange()->Value()), "1") << "entity rows too";
  EXPECT_TRUE(world_.App()->DisplayAlerts());

  // The argument is an offset added to each listed field number: fields 3 and 5 become columns 4
  // and 6, and column 5 between them stays visible.
  rpt.HideFields(1);
  EXPECT_EQ(sheet->Columns(4)->ColumnWidth(), 0);
  EXPECT_EQ(sheet->Columns(6)->ColumnWidth(), 0);
  EXPECT_NE(sheet->Columns(5)->ColumnWidth(), 0);

  // Hiding starts at the first row after the opening marker; the marker row itself stays visible.
  rpt.HidePaceControlInfo(true);
  EXPECT_TRUE(sheet->Rows(kOpening + 1)->Hidden());
  EXPECT_FALSE(sheet->Rows(kOpening)->Hidden());
  rpt.HidePaceControlInfo(false);
  EXPECT_FALSE(sheet->Rows(kOpening + 1)->Hidden());

  const std::string firstRow = sheet->Cells(kOpening + 1, 1)->Text();
  // Moving by 5 takes the first row from 34 to 39, and the name ControlStart has to move along
  // with the cells. A negative distance moves the block back up.
  rpt.MovePaceBlock(5);
  EXPECT_EQ(sheet->Cells(kOpening + 6, 1)->Text(), firstRow);
  EXPECT_EQ(sheet->Cells(kOpening + 1, 1)->Text(), "") << "the old rows are empty";
  EXPECT_EQ(sheet->Range("ControlStart")->Row(), kOpening + 6);
  rpt.MovePaceBlock(-5);
  EXPECT_EQ(sheet->Range("ControlStart")->Row(), kOpening + 1);
  EXPECT_EQ(sheet->Cells(kOpening + 1, 1)->Text(), firstRow);

  const auto saved = world_.Folder() / "hidden.xlsx";
  sheet->Parent()->SaveAs(saved.string());
  if (spreadsheet::testing::OracleAvailable()) {
    const auto read = spreadsheet::testing::ReadXlsxWithOracle(saved);
    EXPECT_EQ(read["sheets"][0]["columns"]["D"]["hidden"], true);
    EXPECT_EQ(read["sheets"][0]["columns"]["F"]["hidden"], true);
  }
}

TEST_F(ReportSheet, FindControlInfoWithoutMarkersAndHideFieldsOnTextRaise) {
  GRptUtilities rpt;
  Open("no block here\r\n", "plain.txt");
  EXPECT_NE(ErrorOf([&] { rpt.FindControlInfo(); }), 0);
  EXPECT_TRUE(world_.App()->DisplayAlerts());
  const auto sheet = Open(ReportText({"Cell 1"}));
  rpt.FindControlInfo();
  // Overwrites the first field number through the name that FindControlInfo has just defined, so
  // HideFields meets text where it needs a number.
  sheet->Range("HideFields")->Value(Variant("x"));
  EXPECT_EQ(ErrorOf([&] { rpt.HideFields(1); }), runtime::errTypeMismatch);
}

TEST_F(ReportSheet, MakeHyperLinksSortsTheSummaryAndLinksBothWays) {
  // The summary order deliberately differs from the block order, so correct links require the rows
  // to be sorted first.
  const auto sheet = Open(ReportText({"Cell 3", "Cell 1", "Cell 2"}));
  GRptUtilities rpt;
  // Works directly on the freshly opened report; no call to FindControlInfo is needed beforehand.
  rpt.MakeHyperLinks();
  EXPECT_EQ(sheet->Range("B29")->Text(), "Cell 1");
  EXPECT_EQ(sheet->Range("B31")->Text(), "Cell 3");
  const auto links = sheet->Hyperlinks()->Items();
  std::vector<std::string> seen;
  for (const auto& link : links) {
    seen.push_back(link->Range()->Address(false, false) + " " + link->SubAddress() + " " + link->ScreenTip());
  }
  // Sorting makes the comparison independent of the order in which links are created. As text,
  // "B4" comes after "B31".
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "B12 =HyperLSum Go to the summary report.",
                      "B20 =HyperLSum Go to the summary report.",
                      "B29 =HyperLIndiv1 Go to the individual report.",
                      "B30 =HyperLIndiv2 Go to the individual report.",
                      "B31 =HyperLIndiv3 Go to the individual report.",
                      "B4 =HyperLSum Go to the summary report.",
                  }));
  // The link targets are names of the sheet, not of the workbook. The summary target is hidden and
  // lies in row 28, just above the data; an individual target is the title cell of its block, such
  // as A9 for the second.
  const auto name = sheet->Names()->Item("HyperLSum");
  EXPECT_FALSE(name->Visible());
  EXPECT_EQ(name->RefersToRange()->Address(), "$B$28");
  EXPECT_EQ(sheet->Names()->Item("HyperLIndiv2")->RefersToRange()->Address(), "$A$9");

  if (!spreadsheet::testing::OracleAvailable()) return;
  const auto saved = world_.Folder() / "links.xlsx";
  sheet->Parent()->SaveAs(saved.string());
  const auto read = spreadsheet::testing::ReadXlsxWithOracle(saved);
  // Three links lead from the summary to the blocks and three lead back.
  EXPECT_EQ(read["sheets"][0]["hyperlinks"].size(), 6u);
  bool hiddenSheetName = false;
  for (const auto& n : read["names"]) {
    if (n["name"] == "HyperLSum") hiddenSheetName = n["hidden"] == true && n["scope"] == sheet->Name();
  }
  EXPECT_TRUE(hiddenSheetName);
}

TEST_F(ReportSheet, MakeHyperLinksWithoutSummaryOrWithFewerSummaryRows) {
  GRptUtilities rpt;
  const auto none = Open(ReportText({}, false), "none.txt");
  rpt.MakeHyperLinks();
  EXPECT_EQ(none->Hyperlinks()->Count(), 0);

  const auto fewer = Open(ReportText({"Cell 2", "Cell 1"}), "fewer.txt");
  rpt.MakeHyperLinks();
  int32_t toIndividual = 0;
  // Adds one for each link that does not lead to the summary, leaving out the links back from the
  // blocks.
  for (const auto& link : fewer->Hyperlinks()->Items()) toIndividual += link->SubAddress() != "=HyperLSum";
  EXPECT_EQ(toIndividual, 2) << "only summary rows that exist are linked";
  EXPECT_EQ(fewer->Range("B29")->Text(), "Cell 2") << "not sorted: the rows do not match the blocks";
}

TEST(WorkbookHelpersSummary, CallCXServerRptBuildsTheSummaryOrIgnoresAMissingBookforge) {
  const LogWorld world;
  bookforge::testing::ServerSheet s;
  s.name = "S1";
  s.rows = {{"1", "2", "1"}};
  s.heading1 = {"Entity", "Calls", "Weight"};
  s.heading2 = {"", "", ""};
  s.weightFlags = {"0", "0", "0"};
  s.types = {"NA", "Sum"};
  s.numWgtFactors = 1;
  const auto book = bookforge::testing::CrossServerBook(world.App(), world.Folder(), {s});
  GRptUtilities rpt;
  // With the class unregistered the call must return without an error and leave the single sheet
  // alone.
  runtime::UnregisterClass("Bookforge.CXServerRpt");
  rpt.CallCXServerRpt();
  EXPECT_EQ(book->Worksheets()->Count(), 1);
  // Once the class is registered the same call adds the summary in front of the existing sheet.
  bookforge::RegisterClasses();
  rpt.CallCXServerRpt();
  EXPECT_EQ(book->Worksheets()->Item(1)->Name(), "Summary");
  rpt.CallCXServerRpt();  // a second time fails inside and is ignored
  EXPECT_EQ(book->Worksheets()->Count(), 2);
}

}  // namespace
}  // namespace bookkit
