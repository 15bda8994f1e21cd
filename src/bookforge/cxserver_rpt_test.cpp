/*
 * Builds small workbooks of server sheets, runs the cross-server report over them and compares the
 * resulting Summary sheet cell by cell, mostly as displayed text. The helpers near the top
 * describe a server sheet as plain strings, and the fixture turns a list of them into an open
 * workbook and reads the status log back. Most cases go through CreateReport as a caller would and
 * then look at the sheet, the kept ranges, the log or the raised error. A second group lays out a
 * half-built sheet by hand and runs the two aggregation steps apart and together, demanding the
 * same cells down to the last bit. The remaining tests read a saved file back with openpyxl and
 * create the classes by ProgId.
 */
#include "bookforge/cxserver_rpt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookforge/class_registration.hpp"
#include "bookforge/cxsvr_rpt_ranges.hpp"
#include "bookforge/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/testing/errors.hpp"
#include "sheetplan/ccolumns.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/range.hpp"

namespace bookforge {
namespace {

using runtime::testing::ErrorRaisedBy;
using testing::ServerSheet;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// The parent of the two display settings. Each setting is a subkey below it, such as
// ShowGridLines, whose data sits under the value name "Value".
constexpr const char* kDisplayKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\MacroOptions\\ReportProcessing";

// Two servers, six summary columns of which the last three are weights.
ServerSheet Server(std::string name, Rows rows) {
  // The six strings of a row land in summary columns 2 to 7, because column 1 holds the server
  // name. Index i in rows, headings, flags and types therefore means column i + 2: heading1[1],
  // "Calls", ends up in column C.
  ServerSheet s;
  s.name = std::move(name);
  s.rows = std::move(rows);
  s.heading1 = {"Entity", "Calls", "Drops", "Weight", "Weight", "Weight"};
  s.heading2 = {"or Time", "per day", "per hour", "Factors", "Factors", "Factors"};
  // With all flags "0" no column is weighted, so Sum is a plain sum although weight columns are
  // present.
  s.weightFlags = {"0", "0", "0", "0", "0", "0"};
  s.types = {"NA", "Sum", "Count", "Max"};
  // Three of the seven summary columns are weights, which leaves columns 1 to 4 for the
  // aggregation types row, $A$17:$D$17 in the layout test.
  s.numWgtFactors = 3;
  return s;
}

// The figures make the Sum column easy to follow: 10 + 20 + 30 = 60 here, 40 + 50 = 90 for S2, and
// 150 for both. The differing row counts, three and two, show that a block's height follows its
// own server.
ServerSheet S1() { return Server("S1", {{"1", "10", "100", "1", "1", "1"}, {"2", "20", "200", "1", "1", "1"}, {"3", "30", "300", "1", "1", "1"}}); }
ServerSheet S2() { return Server("S2", {{"4", "40", "400", "1", "1", "1"}, {"5", "50", "500", "1", "1", "1"}}); }

// A sheet without the sheet-level name "ServerID", which the report must pass over and log as
// invalid.
ServerSheet Notes() {
  ServerSheet s;
  s.name = "Notes";
  s.serverId = false;
  return s;
}

// Each test gets its own LogWorld, which supplies the application, the folder for the workbooks
// and the log that the report writes to.
class XServerReport : public ::testing::Test {
protected:
  spreadsheet::WorkbookPtr Book(const std::vector<ServerSheet>& sheets) {
    return testing::CrossServerBook(world_.App(), world_.Folder(), sheets);
  }

  static std::string Text(const spreadsheet::WorksheetPtr& sheet, const char* cell) {
    return sheet->Range(cell)->Text();
  }

  // Reads columns 1 to the given count, so an expected list also states which cells are blank.
  static Texts RowTexts(const spreadsheet::WorksheetPtr& sheet, int32_t row, int32_t columns) {
    Texts texts;
    for (int32_t c = 1; c <= columns; ++c) texts.push_back(sheet->Cells(row, c)->Text());
    return texts;
  }

  // The log's messages, after the workbook's name.
  Texts Logged() const {
    Texts messages;
    for (const std::string& line : world_.LogLines()) {
      // The message starts after the first period followed by two spaces, hence the offset of 3. A
      // line without that mark is kept whole, so an unexpected format shows up in the comparison
      // instead of vanishing.
      const size_t at = line.find(".  ");
      messages.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return messages;
  }

  testing::LogWorld world_;
};

TEST_F(XServerReport, BuildsTheSummaryFirstFromTheServerSheetsOnly) {
  const auto book = Book({S1(), Notes(), S2()});
  // Notes is neither the first sheet nor a server sheet, so finding it active afterwards shows
  // that the user's own choice was restored and not just some default.
  book->Worksheets()->Item("Notes")->Activate();
  CXServerRpt report;
  EXPECT_EQ(report.CreateReport(book), "");

  const auto sheets = book->Worksheets()->Items();
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0]->Name(), "Summary");
  EXPECT_EQ(book->ActiveSheet()->Name(), "Notes") << "the user's sheet stays active";
  const auto summary = sheets[0];
  EXPECT_EQ(Text(summary, "A7"), "S1");
  // S1 takes rows 7 to 10, its name row and three data rows. Row 11 is the separator, so S2 starts
  // at 12.
  EXPECT_EQ(Text(summary, "A12"), "S2");
  const Texts logged = Logged();
  // The whole log is compared in order. Both server sheets are examined before the Summary sheet
  // is created, which is why a workbook that fails that examination gains no sheet.
  EXPECT_EQ(logged, (Texts{
                        "CXServerRpt.CreateReport, begin cross-server report processing. (Information)",
                        "CXServerRpt.GetPaceControlInfo, processing cross-server report worksheet: S1 (Diagnostic)",
                        "CXServerRpt.GetPaceControlInfo, the following worksheet is invalid: Notes (Information)",
                        "CXServerRpt.GetPaceControlInfo, processing cross-server report worksheet: S2 (Diagnostic)",
                        "CXServerRpt.WriteData, create new cross-server worksheet named: Summary. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing title information. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing column header information. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing report data. (Diagnostic)",
                        "CXServerRpt.WriteData, begin creating totals ranges. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing aggregation types. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing hyperlinks. (Diagnostic)",
                        "CXServerRpt.WriteData, begin reading UseWgtFactor data. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing more aggregation data. (Diagnostic)",
                        "CXServerRpt.WriteData, begin writing aggregation data. (Diagnostic)",
                        "CXServerRpt.WriteData, begin formatting report. (Diagnostic)",
                        "CXServerRpt.WriteData, remove temporary weight factor information. (Diagnostic)",
                        "CXServerRpt.WriteData, end cross-server report processing. (Information)",
                    }));
}

// The kept ranges follow their cells when the separator row is inserted. S2 is first written at
// rows 11 to 13 with the totals in row 15; after one inserted row they are 12 to 14 and 16. The
// addresses checked here are the final ones.
TEST_F(XServerReport, LayoutOfTwoServersBeforeAndAfterTheSeparatorRows) {
  const auto book = Book({S1(), S2()});
  CXServerRpt report;
  report.CreateReport(book);
  const auto summary = report.SummarySheet();
  const auto& ranges = *report.Ranges();

  EXPECT_EQ(ranges.Titles()->Address(), "$A$1:$A$3");
  EXPECT_EQ(ranges.ColumnHeads()->Address(), "$A$5:$G$6");
  ASSERT_EQ(ranges.Data().Count(), 2);
  EXPECT_EQ((*ranges.Data().Item("S1"))->Address(), "$A$7:$G$10");
  // The lower-case key finds the block of "S2", so the lookup by server name ignores case.
  EXPECT_EQ((*ranges.Data().Item("s2"))->Address(), "$A$12:$G$14") << "one row lower after the separator";
  EXPECT_EQ(ranges.Total()->Address(), "$A$16:$G$16");
  EXPECT_EQ(ranges.Aggregation()->Address(), "$A$17:$D$17");
  EXPECT_EQ(ranges.UseWgtFactors().Count(), 2);

  EXPECT_EQ(RowTexts(summary, 5, 8), (Texts{"Server", "Entity", "Calls", "Drops", "", "", "", ""}))
      << "weight headings cleared";
  EXPECT_EQ(RowTexts(summary, 6, 4), (Texts{"", "or Time", "per day", "per hour"}));
  // D7 stays blank because column 4 has the type Count, which is not aggregated. Columns E to G
  // are the cleared weight columns.
  EXPECT_EQ(RowTexts(summary, 7, 7), (Texts{"S1", "Totals", "60", "", "", "", ""}));
  EXPECT_EQ(RowTexts(summary, 8, 7), (Texts{"", "1", "10", "100", "", "", ""}));
  EXPECT_EQ(RowTexts(summary, 10, 7), (Texts{"", "3", "30", "300", "", "", ""}));
  EXPECT_EQ(RowTexts(summary, 11, 7), Texts(7, "")) << "the separator row";
  EXPECT_EQ(RowTexts(summary, 12, 7), (Texts{"S2", "Totals", "90", "", "", "", ""}));
  EXPECT_EQ(RowTexts(summary, 14, 4), (Texts{"", "5", "50", "500"}));
  EXPECT_EQ(RowTexts(summary, 16, 7), (Texts{"Totals", "", "150", "", "", "", ""}));
  // The "NA" label of column 2 is shown as a blank.
  EXPECT_EQ(RowTexts(summary, 17, 5), (Texts{"Aggr. Types", "", "Sum", "Count", ""}));
  EXPECT_EQ(Text(summary, "A20"), "");
  // Messages begin four rows below the aggregation types row, 17 + 4 = 21, with a heading line and
  // then the ignored types.
  EXPECT_EQ(Text(summary, "A21"), "The following aggregation type has been ignored: ");
  EXPECT_EQ(Text(summary, "A22"), "Count");
  // Data rows are values only, never the server sheet's formats or formulas.
  EXPECT_EQ(summary->Range("B8")->Formula(), runtime::Variant("1"));
}

// Texts starting with "=" must arrive as literal text. If they were entered as formulas, "=1+1"
// would turn into 2 and the sheet name in A7 would no longer name its sheet. The check reads
// Value, which would hold the result of a formula and not its source.
TEST_F(XServerReport, ServerHeadingsTypesAndSheetNamesStayText) {
  ServerSheet s1 = S1();
  s1.name = "=S1";
  s1.heading1[1] = "=HYPERLINK(\"http://x\",\"Calls\")";
  s1.heading2[1] = "=1+1";
  s1.types[1] = "=Sum";
  CXServerRpt report;
  EXPECT_EQ(report.CreateReport(Book({s1, S2()})), "");
  const auto summary = report.SummarySheet();
  for (const auto& [cell, text] : std::vector<std::pair<const char*, std::string>>{
           {"A7", "=S1"}, {"C5", s1.heading1[1]}, {"C6", "=1+1"}, {"C17", "=Sum"}}) {
    EXPECT_EQ(summary->Range(cell)->Value(), runtime::Variant(text)) << cell;
  }
}

TEST_F(XServerReport, TitleLinesKeepTheTextAfterTheLastBackslash) {
  struct Case {
    std::string reportLine;
    std::string templateLine;
    std::string a1;
    std::string a2;
  };
  // The first case is the normal one. In the second the report line has no backslash, so the whole
  // line is kept behind the prefix, giving "Report: Report: Weekly", while a template line without
  // its prefix gives an empty name. The third shows that the prefix must match in case and stand
  // at the very start: "report:" and a leading space both fail to match.
  const Case cases[] = {
      {"Report: C:\\reports\\Traffic Daily", "Template: C:\\tpl\\Std.xlt", "Report: Traffic Daily", "Template: Std.xlt"},
      {"Report: Weekly", "Nothing", "Report: Report: Weekly", "Template: "},
      {"report: C:\\x\\lower", " Template: C:\\a\\b", "Report: ", "Template: "},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportLine);
    ServerSheet s = S1();
    s.name = "T" + std::to_string(++run);
    s.reportLine = c.reportLine;
    s.templateLine = c.templateLine;
    CXServerRpt report;
    report.CreateReport(Book({s}));
    EXPECT_EQ(Text(report.SummarySheet(), "A1"), c.a1);
    EXPECT_EQ(Text(report.SummarySheet(), "A2"), c.a2);
  }
}

TEST_F(XServerReport, AnExistingSummarySheetOrNoServerSheetLeavesTheWorkbookAlone) {
  const auto book = Book({S1(), S2()});
  // The lower-case name must still count as an existing Summary sheet, and the build stops before
  // adding anything.
  book->Worksheets()->Item(2)->Name("summary");
  CXServerRpt report;
  EXPECT_EQ(report.CreateReport(book), "");
  EXPECT_EQ(book->Worksheets()->Count(), 2);
  // SummarySheet stays null when the build stops early, so callers have to test it before use.
  EXPECT_EQ(report.SummarySheet(), nullptr);
  // Stopping early is not an error: the closing message is still logged, right after the one
  // giving the reason.
  EXPECT_EQ(Logged().back(), "CXServerRpt.WriteData, end cross-server report processing. (Information)");
  EXPECT_EQ(Logged()[Logged().size() - 2],
            "CXServerRpt.WriteData, the following worksheet exists, processing terminated: Summary. (Diagnostic)");

  // The second half covers a workbook with no server sheet at all, which also returns "" and keeps
  // its single sheet.
  ServerSheet plain = Notes();
  plain.name = "Plain";
  const auto other = Book({plain});
  CXServerRpt none;
  EXPECT_EQ(none.CreateReport(other), "");
  EXPECT_EQ(other->Worksheets()->Count(), 1);
}

TEST_F(XServerReport, ServerNameCellsLinkToTheirSheetsSummaryTitles) {
  const auto book = Book({S1(), Server("O'Hare", S2().rows)});
  CXServerRpt report;
  report.CreateReport(book);
  const auto links = report.SummarySheet()->Hyperlinks()->Items();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->Range()->Address(), "$A$7");
  EXPECT_EQ(links[0]->SubAddress(), "'S1'!$A$10");
  // An empty Address marks a link inside the same workbook; the target is carried by SubAddress
  // alone.
  EXPECT_EQ(links[0]->Address(), "");
  EXPECT_EQ(links[1]->Range()->Address(), "$A$12") << "moved with its cell";
  // A sheet name in a reference is enclosed in apostrophes, so one within the name has to be
  // written twice.
  EXPECT_EQ(links[1]->SubAddress(), "'O''Hare'!$A$10") << "the apostrophe doubled, so the link leads somewhere";
}

TEST_F(XServerReport, DisplaySettingsComeFromTheRegistryAndTheUsersSheetComesBack) {
  struct Case {
    const char* gridLines;  // nullptr: no value
    const char* headings;
    bool expectedGrid;
    bool expectedHeadings;
  };
  // Nothing here removes a stored value between cases, so the case without values has to stay
  // first; placed later it would see what an earlier case stored. Missing values mean both
  // displays are off, and "-1" counts as True just as the word does.
  const Case cases[] = {
      {nullptr, nullptr, false, false},
      {"True", "False", true, false},
      {"False", "-1", false, true},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(run);
    if (c.gridLines) testing::SetValue(std::string(kDisplayKey) + "\\ShowGridLines", "Value", c.gridLines);
    if (c.headings) testing::SetValue(std::string(kDisplayKey) + "\\ShowRowColHeaders", "Value", c.headings);
    ServerSheet s = S1();
    s.name = "D" + std::to_string(++run);
    const auto book = Book({s});
    CXServerRpt report;
    report.CreateReport(book);
    EXPECT_EQ(book->ActiveSheet()->Name(), s.name);
    EXPECT_TRUE(world_.App()->ScreenUpdating());
    // The window's display settings belong to its active sheet, so Summary is activated before
    // they are read. The user's sheet has to be checked before this line, since activating Summary
    // changes it.
    report.SummarySheet()->Activate();
    EXPECT_EQ(world_.App()->ActiveWindow()->DisplayGridlines(), c.expectedGrid);
    EXPECT_EQ(world_.App()->ActiveWindow()->DisplayHeadings(), c.expectedHeadings);
  }
}

TEST_F(XServerReport, AFailedDisplaySettingRaisesAfterRestoringTheUsersSheet) {
  // "maybe" cannot be converted to a Boolean, so reading the setting raises a type mismatch, error
  // 13, at a point where the sheet is already built and screen updating may be off.
  testing::SetValue(std::string(kDisplayKey) + "\\ShowGridLines", "Value", "maybe");
  const auto book = Book({S1(), S2()});
  book->Worksheets()->Item("S2")->Activate();
  CXServerRpt report;
  const runtime::ComError error = ErrorRaisedBy([&] { report.CreateReport(book); });
  EXPECT_EQ(error.Number(), runtime::errTypeMismatch);
  EXPECT_EQ(error.Source(), "Bookforge.CXServerRpt.CreateReport");
  EXPECT_EQ(book->ActiveSheet()->Name(), "S2");
  // Screen updating must be on again even on the failing path, otherwise the user would be left
  // with a window that no longer repaints.
  EXPECT_TRUE(world_.App()->ScreenUpdating());
  const Texts logged = Logged();
  ASSERT_GE(logged.size(), 2u);
  // A failure leaves two critical lines: what was being attempted, then the error number with its
  // platform text.
  EXPECT_EQ(logged[logged.size() - 2],
            "Bookforge.CXServerRpt.CreateReport, Error creating cross-server report. (Critical)");
  EXPECT_EQ(logged.back(), "Bookforge.CXServerRpt.CreateReport, Err: 13, " +
                               std::string(runtime::PlatformErrorText(13)) + " (Critical)");
}

TEST_F(XServerReport, BadInputFailsWithTheCreateReportSourceAndLeavesServerSheetsUnchanged) {
  // summaryAdded tells whether the failure comes after the Summary sheet was created, and number 0
  // means that the error number is not checked.
  struct Case {
    std::string what;
    ServerSheet first;
    bool summaryAdded;
    int32_t number;
  };
  ServerSheet noBlock = Notes();
  noBlock.name = "NoBlock";
  // The sheet claims to be a server sheet but has no data block behind the name, so it fails while
  // the sheets are examined and no Summary sheet is added.
  noBlock.serverId = true;
  ServerSheet noHeadings = S1();
  noHeadings.name = "NoHead";
  noHeadings.crossServerRows = false;
  ServerSheet fewTypes = S1();
  fewTypes.name = "Few";
  fewTypes.numWgtFactors = 2;  // four aggregated columns, three labels
  ServerSheet badFlag = S1();
  badFlag.name = "Flag";
  badFlag.weightFlags = {"0", "x", "0", "0", "0", "0"};
  ServerSheet badValue = Server("Value", {{"1", "ten", "1", "1", "1", "1"}});
  // Flag index 1 marks summary column 3, the one holding "ten". The flag is what makes this an
  // error: a text in an unweighted Sum column is merely left out.
  badValue.weightFlags = {"0", "1", "0", "0", "0", "0"};
  const std::vector<Case> cases = {
      {"ServerID without a block", noBlock, false, 0},
      {"no GenericHeading1", noHeadings, true, runtime::errObjectNotSet},
      {"fewer AggregationTypes labels", fewTypes, true, runtime::errObjectNotSet},
      {"a weight flag that is no integer", badFlag, true, runtime::errTypeMismatch},
      {"a weighted value that is no number", badValue, true, runtime::errTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto book = Book({c.first});
    // B16 of the server sheet serves as a probe: its text is taken before the run and must be the
    // same after the failure.
    const std::string before = book->Worksheets()->Item(1)->Range("B16")->Text();
    CXServerRpt report;
    const runtime::ComError error = ErrorRaisedBy([&] { report.CreateReport(book); });
    EXPECT_EQ(error.Source(), "Bookforge.CXServerRpt.CreateReport");
    if (c.number != 0) {
      EXPECT_EQ(error.Number(), c.number);
    }
    EXPECT_EQ(book->Worksheets()->Count(), c.summaryAdded ? 2 : 1);
    // Summary is placed in front, so once it exists the server sheet has moved from position 1 to
    // position 2.
    EXPECT_EQ(book->Worksheets()->Item(c.summaryAdded ? 2 : 1)->Range("B16")->Text(), before);
  }
}

TEST_F(XServerReport, AFailureInTheAggregationTypesStepKeepsWhatWasBuilt) {
  ServerSheet s = S1();
  s.numWgtFactors = 2;  // four aggregated columns, three labels
  const auto book = Book({s, S2()});
  CXServerRpt report;
  EXPECT_EQ(ErrorRaisedBy([&] { report.CreateReport(book); }).Source(), "Bookforge.CXServerRpt.CreateReport");
  const auto summary = book->Worksheets()->Item("Summary");
  EXPECT_EQ(Text(summary, "A1"), "Report: Traffic Daily");
  EXPECT_EQ(Text(summary, "B5"), "Entity");
  EXPECT_EQ(Text(summary, "C8"), "10");
  EXPECT_EQ(Text(summary, "A11"), "S2") << "no separator rows";
  // Row 15 is the totals position without separators: S1 fills 7 to 10, S2 fills 11 to 13, and one
  // row is left blank.
  EXPECT_EQ(report.Ranges()->Total()->Address(), "$A$15:$G$15");
  // The aggregation range is still null although its row already holds a label, so code looking at
  // a failed report cannot rely on it.
  EXPECT_EQ(report.Ranges()->Aggregation(), nullptr);
  EXPECT_EQ(Text(summary, "A16"), "Aggr. Types") << "written before the missing label failed";
  EXPECT_EQ(Text(summary, "C7"), "") << "no totals";
}

TEST_F(XServerReport, ASecondReportOnOneObjectFailsOnTheDuplicateSheetName) {
  CXServerRpt report;
  const auto first = Book({S1()});
  report.CreateReport(first);
  // Closing the first workbook shows that the clash comes from the server name kept in the report
  // object, not from a sheet that is still open.
  first->Close();
  const auto other = Book({S1()});
  EXPECT_EQ(ErrorRaisedBy([&] { report.CreateReport(other); }).Number(), runtime::errDuplicateKey);
}

// The aggregation rules, each case a cross-server workbook of its own.
struct AggregationCase {
  std::string what;
  std::vector<ServerSheet> servers;
  Texts totals;                 // the grand totals row, columns 1 to C
  std::vector<Texts> nameRows;  // per server, columns 1 to C
  // The expected message lines from top to bottom. The "" after a group is the blank row that ends
  // it.
  Texts messages;
};

ServerSheet Wide(std::string name, Rows rows, Texts flags, Texts types, int w) {
  ServerSheet s;
  s.name = std::move(name);
  s.rows = std::move(rows);
  // The column count comes from the first row, so rows must not be empty, and the other rows are
  // expected to have the same length.
  const size_t n = s.rows.front().size();
  for (size_t i = 1; i <= n; ++i) {
    // Both heading rows carry the column's number, so a message that joins them can be recognized:
    // "H2h2" is summary column 3.
    s.heading1.push_back("H" + std::to_string(i));
    s.heading2.push_back("h" + std::to_string(i));
  }
  s.weightFlags = std::move(flags);
  s.types = std::move(types);
  s.numWgtFactors = w;
  return s;
}

TEST_F(XServerReport, AggregationRules) {
  const Texts nine(9, "0");
  const Texts nineTypes = {"NA", "Sum", "average", "Constant", "Count"};
  // The "1" at index 1 weights summary column 3. Its weights lie as many columns to the right as
  // there are weight columns, so with two of them column 3 is weighted by column 5.
  const Texts sumBoth = {"0", "1", "0", "0", "0"};
  const Texts sumFirstOnly = {"0", "1", "0", "0", "0"};
  const Texts noFlags = {"0", "0", "0", "0", "0"};
  // Weighted Sum: (10 * 1 + 20 * 3) / (1 + 3) = 17.5. When only C1 is weighted, C1 keeps its own
  // (10 * 1 + 30 * 3) / 4 = 25, while C2 and the grand total stay blank and C2 is named in a
  // message. Weighted Min and weights adding to 0 give blanks. Average divides by the numbers
  // found: (4 + 6) / 2 = 5, not 10 / 3. Constant gives the largest number, 4 in the first case,
  // and 0 when there is none.
  const std::vector<AggregationCase> cases = {
      {"nine columns, W = 4",
       {Wide("A1", {Texts(9, "1"), Texts(9, "2")}, nine, nineTypes, 4),
        Wide("A2", {Texts(9, "3"), Texts(9, "4")}, nine, nineTypes, 4)},
       {"Totals", "", "10", "2.5", "4", "", "", "", "", ""},
       {{"A1", "Totals", "3", "1.5", "2", "", "", "", "", ""}, {"A2", "Totals", "7", "3.5", "4", "", "", "", "", ""}},
       {"The following aggregation type has been ignored: ", "Count", ""}},
      {"weighted Sum is the weighted mean",
       {Wide("B1", {{"5", "10", "7", "1", "1"}}, sumBoth, {"NA", "Sum", "Sum"}, 2),
        Wide("B2", {{"6", "20", "8", "3", "1"}}, sumBoth, {"NA", "Sum", "Sum"}, 2)},
       {"Totals", "", "17.5", "15", "", ""},
       {{"B1", "Totals", "10", "7", "", ""}, {"B2", "Totals", "20", "8", "", ""}},
       {}},
      {"weighted on one server only",
       {Wide("C1", {{"5", "10", "7", "1", "1"}, {"5", "30", "7", "3", "1"}}, sumFirstOnly, {"NA", "Sum", "Sum"}, 2),
        Wide("C2", {{"6", "20", "8", "3", "1"}}, noFlags, {"NA", "Sum", "Sum"}, 2)},
       {"Totals", "", "", "22", "", ""},
       {{"C1", "Totals", "25", "14", "", ""}, {"C2", "Totals", "", "8", "", ""}},
       {"The following server/columns have not been included in aggregation: ", "Server: C2, Column: H2h2", ""}},
      {"weighted Min gets no totals",
       {Wide("D1", {{"5", "10", "7", "1", "1"}}, sumBoth, {"NA", "Min", "Sum"}, 2),
        Wide("D2", {{"6", "20", "8", "3", "1"}}, sumBoth, {"NA", "Min", "Sum"}, 2)},
       {"Totals", "", "", "15", "", ""},
       {{"D1", "Totals", "", "7", "", ""}, {"D2", "Totals", "", "8", "", ""}},
       {}},
      {"weights adding to 0",
       {Wide("E1", {{"5", "10", "7", "0", "1"}}, sumBoth, {"NA", "Average", "Min"}, 2),
        Wide("E2", {{"6", "20", "8", "0", "1"}}, sumBoth, {"NA", "Average", "Min"}, 2)},
       {"Totals", "", "", "7", "", ""},
       {{"E1", "Totals", "", "7", "", ""}, {"E2", "Totals", "", "8", "", ""}},
       {}},
      {"empty cells are left out of Average",
       {Wide("F1", {{"x", "4", "1"}, {"x", "", "1"}, {"x", "6", "1"}}, {"0", "0", "0"}, {"NA", "Average"}, 1)},
       {"Totals", "", "5", ""},
       {{"F1", "Totals", "5", ""}},
       {}},
      {"texts are values but no numbers; dates count by their serial",
       {Wide("G1", {{"x", "abc", "abc", "2024/03/05", "1", "1", "1"}}, Texts(7, "0"),
             {"NA", "Sum", "Constant", "Sum"}, 3)},
       {"Totals", "", "0", "0", "45356", "", "", ""},
       {{"G1", "Totals", "0", "0", "45356", "", "", ""}},
       {}},
  };
  for (const AggregationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, since the ranges kept from one report would mix with the next.
    CXServerRpt report;
    report.CreateReport(Book(c.servers));
    const auto summary = report.SummarySheet();
    const auto& ranges = *report.Ranges();
    const int32_t columns = static_cast<int32_t>(c.totals.size());
    EXPECT_EQ(RowTexts(summary, ranges.Total()->Row(), columns), c.totals);
    for (size_t i = 0; i < c.nameRows.size(); ++i) {
      // Blocks are looked up by position, counted from 1 in the order of the server sheets. The
      // block's first row is the one that carries the server's name and totals.
      const int32_t row = (*ranges.Data().Item(static_cast<int32_t>(i + 1)))->Row();
      EXPECT_EQ(RowTexts(summary, row, columns), c.nameRows[i]) << "server " << i + 1;
    }
    Texts messages;
    const int32_t first = ranges.Aggregation()->Row() + 4;
    // One row more than expected is read, so a surplus message fails the comparison. With no
    // expected messages this still checks that the first message row is blank.
    for (size_t i = 0; i < c.messages.size() + 1; ++i) {
      messages.push_back(summary->Cells(first + static_cast<int32_t>(i), 1)->Text());
    }
    Texts expected = c.messages;
    expected.push_back("");
    EXPECT_EQ(messages, expected);
  }
}

// Columns long enough to be read in several runs of rows, with what is no
// number placed inside a run: the totals are those of the numbers the cells
// hold, every total taking its rows in order.
TEST_F(XServerReport, LongColumnsTotalTheNumbersTheirCellsHold) {
  constexpr int kRows = 700;
  // Columns 2 to 10: NA, Sum weighted by column 7, Average, Constant, Min,
  // then the four weight columns.
  const Texts types = {"NA", "Sum", "Average", "Constant", "Min"};
  const Texts flags = {"0", "1", "0", "0", "0", "0", "0", "0", "0"};
  // The number is put together as text: row 0, column 3, server 1 gives 38, hence -39 and ".25",
  // so -39.25. Values run from -1.25 to -101.25. Quarters are exact in binary, so the sums carry
  // no rounding and can be compared for equality.
  const auto below = [](int server, int row, int column) {
    // Every figure below 0, so a largest that starts at 0 shows.
    return std::to_string(-((row * 37 + column * 11 + server * 5) % 101) - 1) + ".25";
  };
  // Weights cycle through 1 to 5 and are never 0, so the weighted mean always has a divisor.
  const auto weight = [](int row) { return std::to_string(row % 5 + 1); };
  using Cell = std::function<std::string(int server, int row, int column)>;
  const struct {
    const char* what;
    Cell cell;
    long error;
  } cases[] = {
      {"numbers only",
       [&](int server, int row, int column) { return column >= 7 ? weight(row) : below(server, row, column); },
       0},
      {"empty cells and texts among the numbers",
       [&](int server, int row, int column) -> std::string {
         // A missing weight takes its row out of the weighted mean even when the value is there.
         if (column == 7) return row % 13 == 5 ? "" : weight(row);
         if (column > 7) return weight(row);
         // Empty cells come before the texts: a row that matches both patterns, such as row 17, is
         // left empty.
         if (row % 7 == 3) return "";
         // Column 3 gets no "n/a" because it is weighted, and a text there raises a type mismatch
         // instead of being skipped.
         if (column != 3 && row % 11 == 4) return "n/a";
         return below(server, row, column);
       },
       0},
      {"a text in a weighted value after the first run",
       [&](int server, int row, int column) -> std::string {
         // Row 400 of the second server lies well inside the column, so the failure must also be
         // noticed after many good rows and a complete first server.
         if (server == 2 && row == 400 && column == 3) return "abc";
         return column >= 7 ? weight(row) : below(server, row, column);
       },
       runtime::errTypeMismatch},
      {"a text in a weight after the first run",
       [&](int server, int row, int column) -> std::string {
         if (server == 1 && row == 300 && column == 7) return "abc";
         return column >= 7 ? weight(row) : below(server, row, column);
       },
       runtime::errTypeMismatch},
  };
  // Each case names its sheets with its own letter: A1 and A2, then B1 and B2, and so on.
  char name = 'A';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ServerSheet> servers;
    for (int server = 1; server <= 2; ++server) {
      Rows rows(kRows);
      for (int row = 0; row < kRows; ++row) {
        Texts& cells = rows[static_cast<size_t>(row)];
        // Nine strings for columns 2 to 10, matching the nine flags. With four weight columns, 7
        // to 10 are weights and column 3 is weighted by column 7.
        for (int column = 2; column <= 10; ++column) cells.push_back(c.cell(server, row, column));
      }
      servers.push_back(Wide(std::string(1, name) + std::to_string(server), std::move(rows), flags, types, 4));
    }
    ++name;
    CXServerRpt report;
    const spreadsheet::WorkbookPtr book = Book(servers);
    if (c.error != 0) {
      EXPECT_EQ(ErrorRaisedBy([&] { report.CreateReport(book); }).Number(), c.error);
      continue;
    }
    report.CreateReport(book);
    // Columns 3 to 6 over the servers from..to, the rows in order.
    const auto expected = [&](int from, int to) {
      double weighted = 0, weights = 0, sum = 0, count = 0;
      std::optional<double> max, min;
      for (int server = from; server <= to; ++server) {
        for (int row = 0; row < kRows; ++row) {
          const auto number = [&](int column) -> std::optional<double> {
            const std::string text = c.cell(server, row, column);
            if (text.empty() || text == "n/a") return std::nullopt;
            return std::stod(text);
          };
          const auto value = number(3);
          const auto w = number(7);
          // A row counts only if both value and weight are numbers; adding the weight alone would
          // pull the mean towards 0.
          if (value && w) {
            weighted += *w * *value;
            weights += *w;
          }
          if (const auto x = number(4)) {
            sum += *x;
            ++count;
          }
          // Starting from the first number found, not from 0, matters here: all values are
          // negative, so a start at 0 would win as the largest.
          if (const auto x = number(5)) max = max ? std::max(*max, *x) : *x;
          if (const auto x = number(6)) min = min ? std::min(*min, *x) : *x;
        }
      }
      return std::vector<double>{weighted / weights, sum / count, max.value(), min.value()};
    };
    const auto summary = report.SummarySheet();
    const auto& ranges = *report.Ranges();
    const auto check = [&](int32_t row, const std::vector<double>& figures) {
      for (int32_t column = 3; column <= 6; ++column) {
        EXPECT_EQ(summary->Cells(row, column)->Value(), runtime::Variant(figures[static_cast<size_t>(column - 3)]))
            << "row " << row << ", column " << column;
      }
    };
    check(ranges.Total()->Row(), expected(1, 2));
    for (int server = 1; server <= 2; ++server) check((*ranges.Data().Item(server))->Row(), expected(server, server));
  }
}

// A Summary sheet as the steps before the totals leave it: column heads in
// rows 5 and 6, two server blocks of three rows each from row 7 (the server's
// row first), then the totals row and the aggregation types row. Columns 2
// to 4 are aggregated, 5 to 7 their weights.
struct StepSheet {
  Texts types;               // columns 2 to 4
  Texts flags;               // weight flags of the columns, both servers
  // A block always takes three rows on the sheet. Rows or trailing cells that are not given stay
  // unwritten.
  std::vector<Rows> blocks;  // each block's rows, columns 2 to 7
  // Any other value puts the totals row at that sheet row, even inside a block.
  int32_t totalRow = 0;      // 0: below the blocks
};

struct StepRun {
  Texts cells;  // rows 1 to 24, columns 1 to 7
  // Stays 0, with an empty source, when the steps run through.
  long error = 0;
  std::string source;
};

StepRun RunSteps(const StepSheet& layout, bool together) {
  // Each run starts its own application and workbook, so the two runs being compared cannot see
  // each other's writes.
  testing::RunningApplication running;
  const auto book = running.App()->Workbooks()->Add();
  const auto sheet = book->Worksheets()->Item(1);
  sheet->Name("Summary");
  CXServerRpt report;
  report.Workbook(book);
  report.Summary(sheet);
  // These two figures have to fit each other and the sheet: seven columns less three weight
  // columns leave columns 1 to 4, of which 2 to 4 are aggregated.
  report.WeightFactorCount(3);
  report.AggregatedCount(4);
  auto& ranges = *report.Ranges();
  for (int32_t c = 1; c <= 7; ++c) {
    sheet->Cells(5, c)->Value(runtime::Variant("H" + std::to_string(c)));
    sheet->Cells(6, c)->Value(runtime::Variant("h" + std::to_string(c)));
  }
  ranges.ColumnHeads(sheet->Range(sheet->Cells(5, 1), sheet->Cells(6, 7)));
  int32_t top = 7;
  for (size_t b = 0; b < layout.blocks.size(); ++b) {
    const std::string name = "S" + std::to_string(b + 1);
    sheet->Cells(top, 1)->Value(runtime::Variant(name));
    const Rows& rows = layout.blocks[b];
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& cell = rows[r][c];
        if (cell.empty()) continue;
        const int32_t row = top + static_cast<int32_t>(r);
        const int32_t column = 2 + static_cast<int32_t>(c);
        // A text beginning with a digit is stored as a double; anything else, such as "x" or "-3",
        // is passed on as a string.
        if (cell.front() >= '0' && cell.front() <= '9') sheet->Cells(row, column)->Value(std::stod(cell));
        else sheet->Cells(row, column)->Value(runtime::Variant(cell));
      }
    }
    // The range covers the full three rows and seven columns even if the layout gives fewer cells,
    // and its first row is the server's own row.
    ranges.AddData(sheet->Range(sheet->Cells(top, 1), sheet->Cells(top + 2, 7)), name);
    auto flags = std::make_shared<sheetplan::CColumns>();
    for (const std::string& flag : layout.flags) flags->Add(flag, "");
    // Flags are added once per block, in the same order as the blocks, so that position i of one
    // belongs to position i of the other.
    ranges.UseWgtFactors().Add(flags);
    top += 3;
  }
  // With two blocks in rows 7 to 12, top ends at 13, so the totals row is 14 and the aggregation
  // types row is 15.
  const int32_t totalRow = layout.totalRow != 0 ? layout.totalRow : top + 1;
  ranges.Total(sheet->Range(sheet->Cells(totalRow, 1), sheet->Cells(totalRow, 7)));
  ranges.Aggregation(sheet->Range(sheet->Cells(top + 2, 1), sheet->Cells(top + 2, 4)));
  for (size_t c = 0; c < layout.types.size(); ++c) {
    ranges.Aggregation()->Cells(1, 2 + static_cast<int32_t>(c))->Value(runtime::Variant(layout.types[c]));
  }
  StepRun run;
  try {
    if (together) {
      report.AggregateTotalsAndData();
    } else {
      // The grand totals come first, as in CreateReport. AggregateData writes into the first row
      // of each block, so running it earlier would change the cells the grand totals are taken
      // from.
      report.AggregateTotals();
      report.AggregateData();
    }
  } catch (const runtime::ComError& error) {
    // The error is kept rather than passed on, and the cells are read afterwards in either case.
    // Two failing runs must therefore also agree on what they had written before the error.
    run.error = error.Number();
    run.source = error.Source();
  }
  for (int32_t r = 1; r <= 24; ++r) {
    for (int32_t c = 1; c <= 7; ++c) {
      // A number's bits too: totals of the same text can differ in the last bit.
      const runtime::Variant value = sheet->Cells(r, c)->Value();
      std::string cell = sheet->Cells(r, c)->Text();
      if (value.Type() == runtime::vbDouble) cell += "|" + std::to_string(std::bit_cast<uint64_t>(runtime::CDbl(value)));
      run.cells.push_back(std::move(cell));
    }
  }
  return run;
}

// Run together, each server's totals come out of the grand totals' walk; they
// must be what the server's own walk after the "Totals" label gives.
TEST(XServerSteps, TogetherTheyLeaveWhatTheyLeaveOneByOne) {
  // Flag k is column k + 1's; column c's weights are in column c + 3.
  const Texts noFlags(6, "0");
  const Texts column2Weighted = {"1", "0", "0", "0", "0", "0"};
  const Texts column3Weighted = {"0", "1", "0", "0", "0", "0"};
  // Some layouts make a write hit a cell that a later walk reads. With column 2 summed, the label
  // "Totals" replaces the 5 in B7, leaving 2 + 1 for S1's own walk. With column 2 weighted, that
  // label is a text beside a weight and raises error 13. With the totals row at 11, the grand
  // total 2 + 6 = 8 replaces the 6 in C11 before S2 is read. The rounding layout relies on 0.3 +
  // 0.2 + 0.1 and the reverse order differing in the last bit.
  const struct {
    const char* what;
    StepSheet layout;
    long error;  // of the one-by-one run
  } cases[] = {
      {"numbers in each server's row",
       {{"Sum", "Average", "Min"},
        column3Weighted,
        {{{"1.5", "2", "7", "", "3", ""}, {"2", "4", "1", "", "1", ""}, {"4", "2", "x", "", "2", ""}},
         {{"8", "1", "-3", "", "5", ""}, {"", "6", "9", "", "", ""}, {"0.1", "0.2", "0.3", "", "1", ""}}},
        0},
       0},
      {"sums whose last bit follows the rows' order",
       {{"Sum", "Average", "Min"},
        column3Weighted,
        {{{"0.3", "0.3", "1", "", "0.3"}, {"0.2", "0.2", "2", "", "0.2"}, {"0.1", "0.1", "3", "", "0.1"}},
         {{"0.3", "0.3", "1", "", "0.3"}, {"0.2", "0.2", "2", "", "0.2"}, {"0.1", "0.1", "3", "", "0.1"}}},
        0},
       0},
      {"the label lands in a summed column", {{"Sum", "Sum", "Max"}, noFlags, {{{"5", "1"}, {"2", "3"}, {"1"}}, {{}, {"7"}}}, 0}, 0},
      {"the label lands in a weighted column", {{"Sum", "Sum", ""}, column2Weighted, {{{"", "", "", "2"}, {"2", "", "", "1"}}, {{"", "", "", ""}, {"3", "", "", "4"}}}, 0}, 13},
      {"the totals row inside the second block",
       {{"Sum", "Sum", "Sum"}, noFlags, {{{"1", "2", "3"}, {"4"}}, {{}, {"5", "6"}, {"7"}}}, 11},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StepRun apart = RunSteps(c.layout, false);
    const StepRun together = RunSteps(c.layout, true);
    // The error is pinned for the separate run and the joint run is measured against it, so both
    // failing in the same wrong way would still be caught.
    EXPECT_EQ(apart.error, c.error);
    EXPECT_EQ(together.error, apart.error);
    EXPECT_EQ(together.source, apart.source);
    EXPECT_EQ(together.cells, apart.cells);
  }
}

TEST_F(XServerReport, WeightColumnsAreEmptyFromTheHeaderToTheLastBlock) {
  const Texts types = {"NA", "Sum", "average", "Constant", "Count"};
  CXServerRpt report;
  report.CreateReport(Book({Wide("W1", {Texts(9, "1"), Texts(9, "2")}, Texts(9, "0"), types, 4),
                            Wide("W2", {Texts(9, "3"), Texts(9, "4")}, Texts(9, "0"), types, 4)}));
  const auto summary = report.SummarySheet();
  // The second block ends at row 13: W1 takes 7 to 9, the separator is 10 and W2 takes 11 to 13.
  // Starting at row 5 includes the weight headings, and the separator row in between must be blank
  // as well.
  const int32_t last = (*report.Ranges()->Data().Item(2))->FirstArea().bottom;
  for (int32_t row = 5; row <= last; ++row) {
    for (int32_t column = 7; column <= 10; ++column) {
      EXPECT_EQ(summary->Cells(row, column)->Text(), "") << "row " << row << ", column " << column;
    }
  }
}

TEST_F(XServerReport, TheSavedWorkbookReadsBackWithOpenpyxl) {
  // Without openpyxl the test is skipped, not failed, so a passing run does not by itself prove
  // the file check took place.
  if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  const auto book = Book({S1(), S2()});
  const auto s1 = book->Worksheets()->Item("S1");
  s1->Range("A10")->Font()->Bold(true);
  // The formats are set on the server sheet before the report is built, because the Summary takes
  // its header format from B12 and its totals format from B15.
  s1->Range("B12")->NumberFormat("@");
  s1->Range("B15")->NumberFormat("0.00");
  CXServerRpt report;
  report.CreateReport(book);
  const auto path = world_.Folder() / "cross.xlsx";
  book->SaveAs(path.string());

  const nlohmann::json read = spreadsheet::testing::ReadXlsxWithOracle(path);
  const nlohmann::json& summary = read["sheets"][0];
  ASSERT_EQ(summary["name"], "Summary");
  const nlohmann::json& cells = summary["cells"];
  EXPECT_EQ(cells["A1"]["v"], "Report: Traffic Daily");
  EXPECT_EQ(cells["C7"]["v"], 60.0);
  EXPECT_EQ(cells["C16"]["v"], 150.0);
  EXPECT_EQ(cells["C16"]["format"], "0.00") << "the totals format";
  EXPECT_EQ(cells["C7"]["format"], "0.00") << "the server's totals row";
  EXPECT_EQ(cells["B5"]["format"], "@") << "the header format";
  // A cleared cell must be missing from the saved file altogether, not just be empty.
  EXPECT_FALSE(cells.contains("E5")) << "weight headings cleared";
  EXPECT_FALSE(cells.contains("E8")) << "weight values cleared";
  EXPECT_EQ(summary["hyperlinks"][0]["location"], "'S1'!$A$10");
  // The reference is A12, not A11 where the link was first placed, so the move caused by the
  // separator row must reach the saved file too.
  EXPECT_EQ(summary["hyperlinks"][1]["ref"], "A12");
  EXPECT_EQ(summary["grid_lines"], false);
  EXPECT_EQ(summary["headings"], false);
  EXPECT_EQ(read["sheets"][1]["name"], "S1");
}

TEST(XServerRegistration, TheClassesAreFoundByProgId) {
  // Registration has to come first, since CreateObject finds a class by its registered ProgId. The
  // casts then check that each name yields the right class and not merely some object.
  RegisterClasses();
  EXPECT_NE(std::dynamic_pointer_cast<CXServerRpt>(runtime::CreateObject("Bookforge.CXServerRpt")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CXSvrRptRanges>(runtime::CreateObject("Bookforge.CXSvrRptRanges")), nullptr);
}

}  // namespace
}  // namespace bookforge
