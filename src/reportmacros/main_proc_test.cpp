// The traffic report's main macro run in this process's own application on
// real report texts, with the stand-in data server for its status and mail
// templates, an SMTP sink on loopback and the status monitor log; the saved
// workbooks are read back by openpyxl.
#include "reportmacros/main_proc.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "postwire/pending_sends.hpp"
#include "reportmacros/test_support.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "runtime/window_system.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {
namespace {

namespace fs = std::filesystem;
using runtime::Variant;
using runtime::testing::InFreshThread;
using testing::MacroWorld;

// Encloses the block: ReportText writes this marker once before the block rows and once after
// them, each time alone in column A, so a block without both lines is not what the tests feed the
// macro.
constexpr const char* kMarker = "_PACE_CONTROL_INFORMATION_";
// Registry key under which the mail tests store the SMTP server, its port, the reply address and
// the size limit. They set it up before running the macro, because the macro has no argument for
// these settings.
constexpr const char* kOptionsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions";

// The summary's rows (entity, calls, rate) in the report's order: the two
// individual blocks' entities first, the others out of order; the rates
// fall into all five bands of mean and deviation.
const std::vector<std::tuple<std::string, int, int>> kSummary = {
    {"Cell A", 10, 60},  {"Cell B", 11, 50},  {"Cell N", 12, -300}, {"Cell M", 13, -150}, {"Cell L", 14, -60},
    {"Cell K", 15, 50},  {"Cell J", 16, 50},  {"Cell I", 17, 50},   {"Cell H", 18, 50},   {"Cell G", 19, 50},
    {"Cell F", 20, 50},  {"Cell E", 21, 50},  {"Cell D", 22, 200},  {"Cell C", 23, 400},
};
// The style each entity's summary row gets with ReportCompSummary 3.
const std::map<std::string, std::string> kBands = {
    {"Cell C", "Highlight 1"}, {"Cell D", "Highlight 2"}, {"Cell M", "Highlight 4"}, {"Cell N", "Highlight 5"}};

// The block rows of the report, with `changes` replacing rows by their name.
std::vector<std::string> Block(const std::map<std::string, std::string>& changes = {}) {
  // Tab-separated rows, a name first and its values after it. The numbers of an entity row are
  // sheet rows and follow ReportText's layout: "Cell A" spans 1 to 8, each number of "Cell B" is 8
  // higher, and "SummaryReport" spans 17 to 34. A line added to ReportText moves the numbers below
  // it, so both must change together.
  std::vector<std::string> rows = {
      "NumIndCols\t3", "NumSumCols\t3", "NumNHighCols\t2", "SaveAsType\t1", "UserDefinedMacro\tNone",
      "LowRank\t1", "HighRank\t10", "Orientation\tLandscape", "IndGraphType\tNone", "SumGraphType\tBar",
      "ReportCompInd\tNone", "ReportCompSummary\t3", "Reduction\tAuto", "ManRedRatio\t100", "PagesWide\t0",
      "PagesTall\t0", "StyleSheet\tDefault", "HideFields\t3", "SumSortInfo\t1\t0", "IndSortInfo\t1\t1",
      "SummColLabels\tEntity\tCalls\tRate", "IndColLabels\tCalls\tDrops\tRate", "NHighColLabels\tNone",
      "ReportType\t1", "SplitColumns\t0", "EntityListStart", "Cell A\t1\t8\t4\t2\t3\t3\t2",
      "Cell B\t9\t16\t12\t10\t11\t11\t10", "EntityListEnd", "SummaryReport\t17\t34\t20\t18\t19\t19\t18",
      "NHighReport\tNone", "ErrorReport\tNone", "MissingReport\tNone", "directory\tC:\\Reports",
      "filename\t=\"Traffic\"", "todisplay\t0", "toprinter\t0", "tofile\t1"};
  // Precondition: each key names a row of the list above. The key must match the whole row or the
  // part before the first tab; the whole-row case is what finds rows without values, such as
  // "EntityListEnd".
  for (const auto& [name, row] : changes) {
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
      return r == name || r.starts_with(name + "\t");
    });
    // An empty replacement removes the row instead of leaving a blank one: {"Cell B", ""} leaves a
    // report with one entity, and {"EntityListEnd", ""} leaves a list with no end.
    if (row.empty()) {
      rows.erase(at);
    } else {
      *at = row;
    }
  }
  return rows;
}

// Two individual blocks (rows 1-8 and 9-16: title, header in row 3, totals
// in row 4, four data rows), the summary block (rows 17-34), an empty row,
// then the block.
std::string ReportText(const std::vector<std::string>& blockRows) {
  // Lines end in CR LF, and a leading tab leaves column A empty, so the first field of a data row
  // lands in column B. Each individual block takes 8 lines and the summary 4 plus its 14 entities,
  // which puts the last data row at 2 * 8 + 18 = 34.
  std::string text;
  for (const char* entity : {"Cell A", "Cell B"}) {
    text += std::string("Title of ") + entity + "\r\n\r\n\tCalls\tDrops\tRate\r\n\t100\t10\t1\r\n";
    // The calls come as 3, 9, 1, 5, in neither ascending nor descending order, so a sort that did
    // nothing would show up in the saved sheet.
    for (const char* row : {"\t3\t1\t7\r\n", "\t9\t2\t8\r\n", "\t1\t3\t9\r\n", "\t5\t4\t6\r\n"}) text += row;
  }
  text += "Summary title\r\n\r\n\tEntity\tCalls\tRate\r\n\tTotal\t0\t0\r\n";
  for (const auto& [entity, calls, rate] : kSummary) {
    text += "\t" + entity + "\t" + std::to_string(calls) + "\t" + std::to_string(rate) + "\r\n";
  }
  // The blank line is row 35 and the opening marker row 36, so block row i (from 0) stands in row
  // 37 + i. The first test computes the hidden rows from this.
  text += "\r\n" + std::string(kMarker) + "\r\n";
  for (const std::string& row : blockRows) text += row + "\r\n";
  return text + kMarker + "\r\n";
}

// The 20 arguments as the engine passes them.
struct Call {
  // Left empty by the tests: RunMainProc overwrites it with the port of the world it runs in. The
  // tests fill the struct with designated initializers, which must follow the order of
  // declaration, so moving a field here stops those calls from compiling.
  std::string port{};
  std::string jobId = "17";
  std::string taskId = "1701";
  std::string reportName = "Cells";
  bool lastInJob = true;
  // Mail needs both flags: with lastInJob true and this one false, as in a default Call, the job
  // ends without mail, and with this one true but lastInJob false the macro saves the report and
  // leaves the mailing to a later task.
  bool jobMailed = false;
  // Empty for an ordinary report. A group's tasks pass the same value here, and the macro then
  // keeps the workbook open between them until a task arrives with isLastEnterprise set.
  std::string guid{};
  bool isLastEnterprise = false;
  std::string serverName{};
  std::string serverId{};
  std::string earlierReports{};  // the engine's list for the job

  std::vector<Variant> Arguments() const {
    // MainProc reads its arguments by position, so the order is fixed. The list holds 21 values:
    // the 20 that the macro insists on, then the job's earlier reports as one more at the end.
    return {Variant("127.0.0.1"), Variant(port),      Variant("demo"),  Variant("demo"),   Variant(jobId),
            Variant(taskId),      Variant(reportName), Variant("X"),    Variant(false),    Variant(guid),
            Variant(isLastEnterprise), Variant(serverName), Variant("Group"), Variant("S"), Variant(serverId),
            Variant(""),          Variant(lastInJob), Variant(jobMailed), Variant(int16_t{1}), Variant("TRAFFIC"),
            Variant(earlierReports)};
  }
};

// Opens the report text as the engine does (its workbook carrying the
// template's highlight styles), then the macro workbooks.
spreadsheet::WorkbookPtr OpenReport(MacroWorld& world, const std::string& text,
                                    const std::string& fileName = "Cells.tmp") {
  // The text goes into the world's report folder, which matters later: a report whose directory
  // row names no usable folder is saved beside this file.
  runtime::testing::WriteFile(world.Reports() / fileName, text);
  const auto book = world.App()->Workbooks()->Open((world.Reports() / fileName).string());
  // The template's fills: red, amber, none, light green, green.
  constexpr int32_t kFills[] = {0xCEC7FF, 0x9CEBFF, 0, 0xDAEFE2, 0xCEEFC6};
  // Band i takes kFills[i - 1]. The colours are in blue-green-red order, as a spreadsheet's Color
  // property holds them: 0xCEC7FF is red FF, green C7, blue CE, a light red. The 0 of band 3 means
  // that no colour is set, which differs from setting black.
  for (int i = 1; i <= 5; ++i) {
    const auto style = book->Styles()->Add("Highlight " + std::to_string(i));
    if (kFills[i - 1] != 0) style->Interior()->Color(kFills[i - 1]);
  }
  for (const char* name : {"BrinPM.XLS", "BrinMain.XLS"}) {
    // The macro workbooks are opened once per world; a second report in the same test finds them
    // by name and leaves them alone. On the first call they are opened after the report and so are
    // active when the macro starts, which it must cope with by passing over them.
    bool open = false;
    for (const auto& other : world.App()->Workbooks()->Items()) open = open || other->Name() == name;
    if (!open) world.App()->Workbooks()->Open(world.MacroFile(name).string());
  }
  return book;
}

Variant RunMainProc(MacroWorld& world, Call call) {
  // `call` is taken by value, so filling in the port changes this copy and a test may use the same
  // Call again.
  call.port = world.PortText();
  return world.App()->Run("BrinMain.xls!MainModule.MainProc", call.Arguments());
}

// A demo report text with the template's styles, as the engine opens a
// report of kind T.
void OpenDemoWithTemplate(MacroWorld& world, const char* file, const std::string& name) {
  // The report passes through OpenReport first and so already has the five Highlight styles; the
  // merge below then brings in the template's own, with its title and header styles among them.
  const std::string text =
      runtime::testing::ReadFile(fs::path(NERIMO_SOURCE_DIR) / "tools/dataserver/demo_spool" / file);
  const auto report = OpenReport(world, text, name + ".tmp");
  const auto templ = world.App()->Workbooks()->Open(world.MacroFile("TrafTemplWC.xls").string());
  // The merge has to come before the template is closed, and the template is closed without saving
  // so that it stays as it was. The report is activated last, which makes it the workbook MainProc
  // picks.
  report->Styles()->Merge(templ);
  templ->Close(false);
  report->Activate();
}

// The saved workbook printed by LibreOffice; nothing (the test skipped) when
// LibreOffice or poppler is missing. A copy and the first page as an image
// stay in the build folder for a person to look at.
std::optional<fs::path> Printed(MacroWorld& world, const fs::path& saved, const std::string& picture) {
  // Checked before anything is converted. A conversion that yields no PDF also returns nothing, so
  // the callers treat both cases alike and skip their print checks.
  if (!spreadsheet::testing::LibreOfficeAvailable() || !spreadsheet::testing::PdfToolsAvailable()) return std::nullopt;
  const fs::path images = fs::path(NERIMO_BINARY_DIR) / "test-images" / "reportmacros";
  fs::create_directories(images);
  const auto pdf = spreadsheet::testing::ConvertWithLibreOffice(saved, world.Folder(), "pdf");
  if (!pdf) return std::nullopt;
  fs::copy_file(*pdf, images / (picture + ".pdf"), fs::copy_options::overwrite_existing);
  // A picture of zero bytes fails the test here, although the picture itself is for a person and
  // no later check reads it.
  EXPECT_GT(fs::file_size(spreadsheet::testing::PdfFirstPageToPng(*pdf, images / picture)), 0u);
  return pdf;
}

// The child action takes no arguments, so the path of the PDF travels to it in the environment.
constexpr const char* kPdfVariable = "NERIMO_TEST_PDF";

// The word boxes of the PDF that NERIMO_TEST_PDF names, as pdftotext -bbox
// prints them.
NERIMO_CHILD_ACTION(PrintPdfWordBoxes) {
  // Exit code 2 means that the variable is not set. Otherwise execlp replaces the child with
  // pdftotext, whose exit code and output become the child's own.
  const char* pdf = std::getenv(kPdfVariable);
  if (pdf == nullptr) return 2;
  ::execlp("pdftotext", "pdftotext", "-bbox", pdf, "-", static_cast<char*>(nullptr));
  // Reached only when execlp returns, that is, when pdftotext could not be started; 127 is what a
  // shell reports for a command it cannot find.
  return 127;
}

// The top of each printed word, by the word (the last one's when it repeats).
std::map<std::string, double> WordTops(const fs::path& pdf) {
  // Must stay alive until RunChild has returned, because the child inherits the environment as it
  // is when started.
  const runtime::testing::ScopedEnv variable(kPdfVariable, pdf.string());
  const runtime::testing::ChildResult result =
      runtime::testing::RunChild("PrintPdfWordBoxes", std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::map<std::string, double> tops;
  // Group 1 is the top edge of the box and group 2 the word. pdftotext breaks text at blanks, so a
  // caller can look up "NRM004" but not a title of several words.
  const std::regex word(
      R"re(<word xMin="[-0-9.]+" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), word); it != std::sregex_iterator();
       ++it) {
    // Assignment replaces an earlier entry, which is how the last occurrence of a repeated word
    // wins.
    tops[(*it)[2]] = std::stod((*it)[1]);
  }
  return tops;
}

// The printed scale: how far apart LibreOffice put two data rows `rows`
// apart, against the 15 points of a plain row at full size.
double PrintedScale(const fs::path& pdf, const std::string& upper, const std::string& lower, int rows) {
  // With rows = 4 the full-size distance is 4 * 15 = 60 points, so two words 54 points apart give
  // a scale of 0.9. `lower` must be printed below `upper` on the same page, or the difference says
  // nothing about the scale.
  const auto tops = WordTops(pdf);
  if (!tops.contains(upper) || !tops.contains(lower)) {
    // Records the failure with the names of both words, then returns 0, a scale below the limits
    // the tests set. Without the check, tops.at would throw and hide which word was missing.
    ADD_FAILURE() << upper << " or " << lower << " is not printed";
    return 0;
  }
  return (tops.at(lower) - tops.at(upper)) / (15.0 * rows);
}

// The kind of a fill as openpyxl gives it ("FFRRGGBB"): a reader sees red,
// amber or green, or none.
std::string FillKind(const nlohmann::json& cell) {
  // A cell without a "fill" entry has no fill. Otherwise the first two digits are the alpha part
  // and are passed over: "FFFFEB9C" gives r = 255, g = 235 and b = 156.
  if (!cell.contains("fill")) return "none";
  const std::string argb = cell["fill"];
  const int r = std::stoi(argb.substr(2, 2), nullptr, 16);
  const int g = std::stoi(argb.substr(4, 2), nullptr, 16);
  const int b = std::stoi(argb.substr(6, 2), nullptr, 16);
  if (g > r && g > b) return "green";
  // Must come before the test for red, since amber also has r above g and b. What tells them apart
  // is how far green stands above blue: FFEB9C has 235 > 156 + 60 and is amber, while FFC7CE has
  // 199 against 206 + 60 and falls through to red.
  if (r > g && g > b + 60) return "amber";
  if (r > g && r > b) return "red";
  return "other " + argb;
}

// Runs the unchanged block through the macro in a world of its own. What needs no openpyxl (the
// file, the closed workbook, the status, the log) is checked first; the layout of the sheet is
// then read from the saved file, so the test sees what a reader of the report would get.
TEST(MainProc, FinishesATrafficReportNamesLinksHidesSortsHighlightsAndReportsItsStatus) {
  InFreshThread([] {
    MacroWorld world;
    // This is where the world keeps C:\Reports, the folder of the directory row. It has to exist
    // before the run, or the macro would save beside the report's data instead.
    const fs::path out = world.Folder() / "drive_c" / "Reports";
    fs::create_directories(out);
    OpenReport(world, ReportText(Block()));
    RunMainProc(world, Call{});

    const fs::path saved = out / "Traffic.xlsx";
    ASSERT_TRUE(fs::exists(saved));
    // The two that remain are the macro workbooks. A default Call belongs to no enterprise group,
    // so nothing keeps the report open after its task.
    EXPECT_EQ(world.App()->Workbooks()->Count(), 2) << "the report workbook is closed";
    // The filename row holds the formula ="Traffic", so the name in the message is its result and
    // not the text of the row. SaveAsType 1 gives the .xlsx ending.
    EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel report saved: Traffic.xlsx"});
    const auto lines = world.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("(Excel) Workbook: ") && line.ends_with("MainProc begin. Task 1701 (Informational)");
    })) << ::testing::PrintToString(lines);

    // GTEST_SKIP returns from the lambda, so the expectations above still count on a machine
    // without openpyxl.
    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
    ASSERT_EQ(book["sheets"].size(), 1u);
    const auto& sheet = book["sheets"][0];
    EXPECT_EQ(sheet["name"], "Cells");
    EXPECT_EQ(sheet["orientation"], "landscape");
    // Field numbers count from column B, as column A is empty in the data rows: HideFields 3 is
    // column D. openpyxl shows the hidden column with width 0.
    EXPECT_EQ(sheet["columns"]["D"]["width"], 0.0);
    std::vector<int> blockRows;
    // Covers both marker rows as well: with the 38 rows of the default block, the opening marker
    // is row 36, the block rows are 37 to 74 and the closing marker is row 75.
    for (int row = 36; row <= 36 + static_cast<int>(Block().size()) + 1; ++row) blockRows.push_back(row);
    for (const int row : blockRows) {
      EXPECT_NE(std::find(sheet["hidden_rows"].begin(), sheet["hidden_rows"].end(), row), sheet["hidden_rows"].end())
          << "block row " << row;
    }

    // The individual blocks by calls, descending; the summary by entity.
    const auto number = [&](const std::string& cell) { return sheet["cells"][cell]["v"].get<double>(); };
    for (const int first : {5, 13}) {
      // Data starts four rows into a block, at rows 5 and 13, below the title, blank, header and
      // totals rows. IndSortInfo "1 1" sorts on field 1, the calls, in descending order, and the
      // totals row must stay out of the sort.
      const std::vector<double> calls = {number("B" + std::to_string(first)), number("B" + std::to_string(first + 1)),
                                         number("B" + std::to_string(first + 2)), number("B" + std::to_string(first + 3))};
      EXPECT_EQ(calls, (std::vector<double>{9, 5, 3, 1})) << "block from row " << first;
    }
    std::vector<std::string> entities;
    for (int row = 21; row <= 34; ++row) {
      const std::string entity = sheet["cells"]["B" + std::to_string(row)]["v"];
      entities.push_back(entity);
      // The 14 rates average about 39 with a deviation of roughly 150. So 200 lies more than one
      // deviation above the mean and 400 more than two; -150 and -300 lie as far below. The rest,
      // -60 included, stay within one deviation and get "Highlight 3".
      const auto band = kBands.find(entity);
      // The style is read from column B although the rates stand in D: the highlight covers the
      // entity's name too, and it has to move with its row when the summary is sorted.
      const std::string style = sheet["cells"]["B" + std::to_string(row)].value("style", "");
      EXPECT_EQ(style, band == kBands.end() ? "Highlight 3" : band->second) << entity;
    }
    EXPECT_TRUE(std::is_sorted(entities.begin(), entities.end())) << ::testing::PrintToString(entities);

    std::vector<std::string> links;
    for (const auto& link : sheet["hyperlinks"]) links.push_back(link["ref"].get<std::string>() + " " + link["location"].get<std::string>());
    // The order is that of text, so "B12" comes before "B4". B4 and B12 are the totals rows of the
    // two individual blocks and lead to the summary; B21 and B22 are Cell A and Cell B, which lead
    // back to their blocks. These two head the summary both before and after its sort.
    std::sort(links.begin(), links.end());
    // The links' sheet-level names are qualified with their sheet, as the file looks them up.
    EXPECT_EQ(links, (std::vector<std::string>{"B12 Cells!HyperLSum", "B21 Cells!HyperLIndiv1", "B22 Cells!HyperLIndiv2",
                                               "B4 Cells!HyperLSum"}));

    std::map<std::string, bool> hidden;
    int rowNames = 0;
    for (const auto& name : book["names"]) {
      // Each name must be scoped to the report sheet and not to the workbook.
      EXPECT_EQ(name["scope"], "Cells") << name["name"];
      hidden[name["name"].get<std::string>()] = name["hidden"].get<bool>();
      rowNames += !name["hidden"].get<bool>();
    }
    for (const char* name : {"ControlEnd", "HyperLSum", "HyperLIndiv1", "HyperLIndiv2"}) {
      // operator[] gives false for a name that is not in the map, so a missing name fails here
      // just as a visible one does.
      EXPECT_TRUE(hidden[name]) << name;
    }
    EXPECT_TRUE(hidden.contains("ControlStart"));
    EXPECT_GT(rowNames, 20) << "one visible name per block row";
  });
}

// Checks that the style steps leave the results of the others intact: the sort, the highlight, the
// hidden column and the number formats must all be present together in the saved sheet, though
// several of them work on the same cells.
TEST(MainProc, TheReportGetsTheTemplatesHouseStyleAfterItsSortAndHighlight) {
  InFreshThread([] {
    MacroWorld world;
    const fs::path out = world.Folder() / "drive_c" / "Reports";
    fs::create_directories(out);
    // One block: a title row, the header in row 3, totals in row 4, five
    // cells; sorted by rate, highlighted by rate, the drops hidden.
    std::vector<std::string> rows = Block({{"NumIndCols", "NumIndCols\t4"},
                                           {"IndColLabels", "IndColLabels\tCell\tCalls\tDrops\tRate"},
                                           {"HideFields", "HideFields\t3"},
                                           {"IndSortInfo", "IndSortInfo\t4\t1"},
                                           {"SumSortInfo", "SumSortInfo\tNone"},
                                           {"ReportCompInd", "ReportCompInd\t4"},
                                           {"ReportCompSummary", "ReportCompSummary\tNone"},
                                           {"Cell A", "All cells\t1\t9\t4\t2\t3\t3\t2"},
                                           {"Cell B", ""},
                                           {"SummaryReport", "SummaryReport\tNone"}});
    // Layout row of the block: its name, first row 1, last row 9, then pairs of label and type.
    // The labels repeat those of IndColLabels, and the types are what the number formats checked
    // below depend on.
    rows.insert(std::find(rows.begin(), rows.end(), "EntityListStart"),
                "DataBlock1\tCells\t1\t9\tCell\tText\tCalls\tNumber\tDrops\tInteger\tRate\tNumber\t");
    std::string text = "Dropped calls in the busy hour\tDaily traffic\r\n\r\n\tCell\tCalls\tDrops\tRate\r\n"
                       "\tAll cells\t6164\t48\t0.78\r\n\tNRM001\t1520\t12\t0.79\r\n\tNRM002\t1311\t9\t0.69\r\n"
                       "\tNRM003\t987\t4\t0.41\r\n\tNRM004\t1704\t21\t1.23\r\n\tNRM005\t642\t2\t0.31\r\n\r\n" +
                       std::string(kMarker) + "\r\n";
    for (const std::string& row : rows) text += row + "\r\n";
    text += std::string(kMarker) + "\r\n";
    const auto report = OpenReport(world, text);
    const auto templ = world.App()->Workbooks()->Open(world.MacroFile("TrafTemplWC.xls").string());
    // Brings in the real title, header and highlight styles, as this test is about how the
    // template looks on a finished report. It has to happen while the template is still open.
    report->Styles()->Merge(templ);
    templ->Close(false);
    report->Activate();
    RunMainProc(world, Call{});

    const fs::path saved = out / "Traffic.xlsx";
    ASSERT_TRUE(fs::exists(saved));
    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
    const auto& sheet = book["sheets"][0];
    const auto& cells = sheet["cells"];
    EXPECT_EQ(cells["A1"]["style"], "Report Title");
    for (const char* cell : {"B3", "C3", "D3", "E3"}) EXPECT_EQ(cells[cell]["style"], "Report Header") << cell;
    // Sorted by rate, names with their numbers; the numbers keep their
    // formats under the highlight styles.
    EXPECT_EQ(cells["B5"]["v"], "NRM004");
    EXPECT_EQ(cells["E5"]["v"], 1.23);
    // Row 4, the totals, is included. Calls and Rate are both of type Number yet end with
    // different formats: the calls are whole and get no decimals, the rates get two. A style may
    // carry a number format of its own, so applying one must not replace these.
    for (int row = 4; row <= 9; ++row) {
      const std::string r = std::to_string(row);
      EXPECT_EQ(cells["C" + r]["format"], "#,##0") << row;
      EXPECT_EQ(cells["D" + r]["format"], "#,##0") << row;
      EXPECT_EQ(cells["E" + r]["format"], "#,##0.00") << row;
    }
    // The rates average 0.686 with a deviation of about 0.33 to 0.36, depending on the formula.
    // 1.23 is above one deviation (about 1.05) and below two (at least 1.33), hence the second
    // band.
    EXPECT_EQ(cells["E5"]["style"], "Highlight 2");
    EXPECT_EQ(cells["B1"]["format"], "General") << "a title cell keeps its value as it is";
    EXPECT_EQ(sheet["columns"]["D"]["width"], 0.0) << "the hidden field stays hidden";
    // The title is not cut by its neighbour; the cell names fit.
    EXPECT_GE(sheet["columns"]["A"]["width"].get<double>(), 30 * 1.3);
    EXPECT_GE(sheet["columns"]["B"]["width"].get<double>(), 10.0);
    // Column B is as wide as its cells' names: its subtitle "Daily traffic"
    // overflows into C rather than widening it.
    EXPECT_LT(sheet["columns"]["B"]["width"].get<double>(), 13.0);
    // Rows 1 to 3, down to the header, stay in view when scrolling, and the same rows repeat at
    // the top of each printed page.
    EXPECT_EQ(sheet["freeze_panes"], "A4");
    EXPECT_EQ(sheet["print_title_rows"], "$1:$3");
    EXPECT_EQ(sheet["footer"], "&A, page &P of &N");

    // The totals row is bold and ruled off; the data rows are not.
    const auto reopened = world.App()->Workbooks()->Open(saved.string());
    // Bold and borders are read through the application from the saved file, which also shows that
    // they survive saving and opening again.
    const auto styled = reopened->Sheets()->Item(1);
    for (const char* cell : {"B4", "E4"}) {
      EXPECT_TRUE(styled->Range(cell)->Font()->Bold()) << cell;
      EXPECT_EQ(styled->Range(cell)->Borders()->LineStyle(), spreadsheet::xlContinuous) << cell;
    }
    EXPECT_FALSE(styled->Range("B5")->Font()->Bold());
    EXPECT_NE(styled->Range("B5")->Borders()->LineStyle(), spreadsheet::xlContinuous);
    reopened->Close(false);
  });
}

// The codes look like other kinds of value on purpose. If "10:15" or "000123" were stored as a
// time or a number, the sheet would show something else than the report's text, and the sort would
// place it by its value and not by its characters.
TEST(MainProc, ATextColumnKeepsItsCodesAsTextAndSortsThemAsText) {
  InFreshThread([] {
    MacroWorld world;
    const fs::path out = world.Folder() / "drive_c" / "Reports";
    fs::create_directories(out);
    // One block sorted by its Text column of codes that read as a time, a
    // date and a number; "24:00" is no time and stays text.
    std::vector<std::string> rows = Block({{"NumIndCols", "NumIndCols\t4"},
                                           {"IndColLabels", "IndColLabels\tCode\tStart\tDay\tCalls"},
                                           {"HideFields", "HideFields\tNone"},
                                           {"IndSortInfo", "IndSortInfo\t1\t0"},
                                           {"SumSortInfo", "SumSortInfo\tNone"},
                                           {"ReportCompInd", "ReportCompInd\tNone"},
                                           {"ReportCompSummary", "ReportCompSummary\tNone"},
                                           {"Cell A", "All codes\t1\t9\t4\t2\t3\t3\t2"},
                                           {"Cell B", ""},
                                           {"SummaryReport", "SummaryReport\tNone"}});
    // Code is declared as Text, and that declaration has to win over how a code reads. Start, Day
    // and Calls hold similar-looking values but are declared as Time, Date and Integer, so they
    // must be converted.
    rows.insert(std::find(rows.begin(), rows.end(), "EntityListStart"),
                "DataBlock1\tCodes\t1\t9\tCode\tText\tStart\tTime\tDay\tDate\tCalls\tInteger\t");
    std::string text = "Calls by code\r\n\r\n\tCode\tStart\tDay\tCalls\r\n\tAll\t00:00\t2026-03-01\t6164\r\n"
                       "\t10:15\t08:00\t2026-03-02\t1520\r\n\t2026-03-04\t09:30\t2026-03-03\t1311\r\n"
                       "\t000123\t10:45\t2026-03-04\t987\r\n\t24:00\t11:00\t2026-03-05\t1704\r\n"
                       "\tB7\t12:15\t2026-03-06\t642\r\n\r\n" +
                       std::string(kMarker) + "\r\n";
    for (const std::string& row : rows) text += row + "\r\n";
    text += std::string(kMarker) + "\r\n";
    OpenReport(world, text);
    RunMainProc(world, Call{});

    const fs::path saved = out / "Traffic.xlsx";
    ASSERT_TRUE(fs::exists(saved));
    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
    const auto& cells = book["sheets"][0]["cells"];
    // In text order, each code as it was read; the other columns keep
    // their times, dates and numbers, moved with their codes.
    const struct {
      const char* code;
      const char* start;
      const char* day;
      double calls;
    } expected[] = {{"000123", "10:45", "2026-03-04", 987},
                    {"10:15", "08:00", "2026-03-02", 1520},
                    {"2026-03-04", "09:30", "2026-03-03", 1311},
                    {"24:00", "11:00", "2026-03-05", 1704},
                    {"B7", "12:15", "2026-03-06", 642}};
    // Rows 1 to 4 are the title, blank, header and totals rows. The expected list is in ascending
    // order of text: "2026-03-04" stands before "24:00" because 0 sorts before 4, and letters come
    // after digits.
    int row = 5;
    for (const auto& e : expected) {
      const std::string r = std::to_string(row++);
      SCOPED_TRACE(e.code);
      // "s" marks a string cell. The value must equal the code exactly, so "000123" keeps its
      // leading zeros.
      EXPECT_EQ(cells["B" + r]["t"], "s");
      EXPECT_EQ(cells["B" + r]["v"], e.code);
      EXPECT_EQ(cells["B" + r]["format"], "General");
      // The oracle writes a time of day as its text with seconds.
      EXPECT_EQ(cells["C" + r]["v"], std::string(e.start) + ":00");
      EXPECT_EQ(cells["C" + r]["format"], "hh:mm");
      EXPECT_EQ(cells["D" + r]["t"], "d");
      // Cut to ten characters because the value of a date cell may carry a time of day after the
      // date.
      EXPECT_EQ(cells["D" + r]["v"].get<std::string>().substr(0, 10), e.day);
      EXPECT_EQ(cells["E" + r]["v"], e.calls);
    }
  });
}

// Guards the edge of the sheet: a step that looks one column past the last filled one of a layout
// row would leave the sheet here and make the macro fail.
TEST(MainProc, AReportWhoseLayoutRowReachesTheLastColumnFinishes) {
  InFreshThread([] {
    MacroWorld world;
    // Labels and types in pairs from column E to XFD.
    std::string wide = "DataBlock1\tWide\t1\t8";
    // The row's name, title and two row numbers fill columns A to D. Each step writes two cells,
    // at `column` and `column + 1`, so with 16384 columns the last pair lands in 16383 and 16384
    // and the row ends exactly at the edge.
    for (int32_t column = 5; column <= spreadsheet::kMaxColumns; column += 2) {
      wide += "\tL" + std::to_string(column) + "\tText";
    }
    std::vector<std::string> rows = Block();
    rows.insert(std::find(rows.begin(), rows.end(), "EntityListStart"), wide);
    OpenReport(world, ReportText(rows));
    RunMainProc(world, Call{});
    // The success message is the proof that the macro got through: a failed run leaves "Excel
    // processing failed: " and a description in its place.
    EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel report saved: Traffic.xlsx"});
  });
}

// Uses whole report texts from the demo in place of built ones. The saved names come from the
// files themselves, so the test asks just for one status message and its beginning.
TEST(MainProc, TheDemosPlainTrafficReportsFinish) {
  for (const char* file : {"job1/r102.lis", "job7/r108.lis"}) {
    SCOPED_TRACE(file);
    // Each file gets a thread and a world of its own, so the second starts without the workbooks,
    // status messages or log of the first.
    InFreshThread([&] {
      MacroWorld world;
      const std::string text =
          runtime::testing::ReadFile(fs::path(NERIMO_SOURCE_DIR) / "tools/dataserver/demo_spool" / file);
      OpenReport(world, text, "Demo.tmp");
      RunMainProc(world, Call{});
      const auto messages = world.StatusMessages();
      ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
      EXPECT_TRUE(messages[0].starts_with("Excel report saved: ")) << messages[0];
    });
  }
}

// Follows one report all the way to paper. The saved file is checked first, then LibreOffice
// prints it and the page is read back as text, which shows what cell values cannot: cut titles,
// "###" in narrow columns and too small a scale.
TEST(MainProc, TheDemosSortedReportPrintsWholeWithItsFormats) {
  InFreshThread([] {
    MacroWorld world;
    OpenDemoWithTemplate(world, "job7/r108.lis", "Drop rates");
    Call call;
    call.reportName = "Drop rates";
    RunMainProc(world, call);
    const fs::path saved = world.Reports() / "Drop rates.xlsx";
    ASSERT_TRUE(fs::exists(saved));

    if (spreadsheet::testing::OracleAvailable()) {
      const auto sheet = spreadsheet::testing::ReadXlsxWithOracle(saved)["sheets"][0];
      // The title rows to the last data row, the label columns and the
      // title's: not the hidden layout rows nor what they hold to the right.
      EXPECT_EQ(sheet["print_area"], nlohmann::json::array({"$A$1:$E$9"}));
      // "d" is a date cell: the title's date was read as a date and not kept as text, so it needs
      // a format that prints it in the form it had.
      EXPECT_EQ(sheet["cells"]["C1"]["t"], "d");
      EXPECT_EQ(sheet["cells"]["C1"]["format"], "yyyy-mm-dd") << "the title's date keeps its form";
    }

    // Placed after the openpyxl checks so that these still run on a machine without LibreOffice;
    // either tool may be missing without the other.
    const auto pdf = Printed(world, saved, "drop-rates");
    if (!pdf) {
      GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils (pdftotext, pdftoppm) is not installed: "
                      "scripts/setup installs them";
    }
    const std::string page = spreadsheet::testing::PdfLayoutText(*pdf);
    SCOPED_TRACE(page);
    EXPECT_NE(page.find("Drop rates of the busy hour"), std::string::npos) << "the title is whole";
    for (const char* label : {"Cell", "Calls", "Rate"}) EXPECT_NE(page.find(label), std::string::npos) << label;
    EXPECT_EQ(page.find("Dropped"), std::string::npos) << "the hidden field is not printed";
    // The thousands comma and the two decimals come from the number formats, so finding "6,164"
    // and "0.31" shows that these reached the page and not just the file.
    for (const char* number : {"6,164", "1,520", "1,704", "1.23", "0.31"}) {
      EXPECT_NE(page.find(number), std::string::npos) << number;
    }
    EXPECT_LT(page.find("NRM004"), page.find("NRM001")) << "sorted by rate, highest first";
    EXPECT_NE(page.find("page 1 of 1"), std::string::npos) << "the footer";
    // The date beside a hidden column has room of its own.
    EXPECT_EQ(page.find("###"), std::string::npos);
    EXPECT_NE(page.find("2024-03-04"), std::string::npos);
    // Fitted to one page wide, the blocks alone print at full size or near
    // (a stand-in for the Normal font may print wider): NRM004 (row 5) and
    // NRM005 (row 9) lie four plain rows apart.
    EXPECT_GT(PrintedScale(*pdf, "NRM004", "NRM005", 4), 0.85);
  });
}

// Looks at the colours that a reader sees and not at style names, since a rightly named style with
// a wrong fill would still mislead. The fills are those of the merged template.
TEST(MainProc, TheDemosDropRatesAreColouredFromGoodToBad) {
  InFreshThread([] {
    MacroWorld world;
    OpenDemoWithTemplate(world, "job7/r108.lis", "Drop rates");
    Call call;
    call.reportName = "Drop rates";
    RunMainProc(world, call);
    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto book = spreadsheet::testing::ReadXlsxWithOracle(world.Reports() / "Drop rates.xlsx");
    const auto& cells = book["sheets"][0]["cells"];
    // Rates 1.23 (above mean + 1 deviation) to 0.31 (below mean - 1).
    const std::map<std::string, std::string> expected = {
        {"NRM004", "amber"}, {"NRM001", "none"}, {"NRM002", "none"}, {"NRM003", "none"}, {"NRM005", "green"}};
    // Rows are matched by the cell name in column B, so the test does not depend on the order the
    // report was sorted in. A name outside the list makes expected.at throw and fails the test.
    for (int row = 5; row <= 9; ++row) {
      const std::string r = std::to_string(row);
      const std::string cell = cells["B" + r]["v"];
      EXPECT_EQ(FillKind(cells["E" + r]), expected.at(cell)) << cell;
    }
  });
}

// Checks the template by itself, without running the macro. It is saved as .xlsx because that is
// the form openpyxl reads, and the changes are made to this copy, so the template file stays as it
// is.
TEST(MainProc, TheTemplatesHighlightFillsRunFromBadToGood) {
  InFreshThread([] {
    MacroWorld world;
    const auto templ = world.App()->Workbooks()->Open(world.MacroFile("TrafTemplWC.xls").string());
    const fs::path copy = world.Reports() / "Template.xlsx";
    templ->SaveAs(copy.string(), spreadsheet::xlOpenXMLWorkbook);
    templ->Close(false);
    const auto book = world.App()->Workbooks()->Open(copy.string());
    const auto sheet = book->Sheets()->Item(1);
    // Puts Highlight 1 to 5 on A1 to A5, so that the row number equals the band when the fills are
    // read back.
    for (int band = 1; band <= 5; ++band) sheet->Cells(band, 1)->Style("Highlight " + std::to_string(band));
    for (int band = 1; band <= 5; ++band) sheet->Cells(band, 1)->Value(Variant(band));
    book->Save();
    book->Close(false);
    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto cells = spreadsheet::testing::ReadXlsxWithOracle(copy)["sheets"][0]["cells"];
    // Band 1 is the highest values': for a measure where more is worse.
    const char* expected[] = {"red", "amber", "none", "green", "green"};
    // Bands 4 and 5 both count as "green", because FillKind does not tell the light green from the
    // full one.
    for (int band = 1; band <= 5; ++band) {
      EXPECT_EQ(FillKind(cells["A" + std::to_string(band)]), expected[band - 1]) << "Highlight " << band;
    }
  });
}

// OpenReport adds just the Highlight styles and no template is merged here, so "Report Title" and
// "Report Header" can only come from the macro itself. The test pins down the look it must give
// them when it finds none.
TEST(MainProc, AReportWithoutTheTemplateGetsTheTitleAndHeaderStylesAsTheTemplateHasThem) {
  InFreshThread([] {
    MacroWorld world;
    // The demo's report 101 as the engine hands it over: the text after its
    // XML header, the header's settings and data blocks as layout rows.
    const std::string file =
        runtime::testing::ReadFile(fs::path(NERIMO_SOURCE_DIR) / "tools/dataserver/demo_spool/job1/r101.lis");
    const std::string end = "</REPORT>";
    std::string text = file.substr(file.find(end) + end.size());
    // The line breaks after the header are dropped, since each one left would push the title below
    // row 1 and put the rows named by the data blocks out of step with the sheet.
    text = text.substr(text.find_first_not_of("\r\n")) + std::string(kMarker) + "\r\n";
    std::vector<std::string> rows = Block({{"Cell A", ""},
                                           {"Cell B", ""},
                                           {"SummaryReport", "SummaryReport\tNone"},
                                           {"HideFields", "HideFields\tNone"},
                                           {"ReportCompSummary", "ReportCompSummary\tNone"},
                                           {"SumSortInfo", "SumSortInfo\tNone"},
                                           {"IndSortInfo", "IndSortInfo\tNone"},
                                           {"directory", "directory\t"},
                                           {"filename", "filename\tCell traffic"}});
    // The two blocks cover rows 1 to 7 and 9 to 10. Entities and summary are switched off above,
    // so these rows are what tells the macro where the report's data lies.
    rows.push_back("DataBlock1\tBusy hour\t1\t7\tCell\tText\tCalls\tNumber\tDropped\tNumber\tBusy hour\tTime\t");
    rows.push_back("DataBlock2\tSummary\t9\t10\tTotal calls\tNumber\tDropped\tNumber\t");
    for (const std::string& row : rows) text += row + "\r\n";
    text += std::string(kMarker) + "\r\n";
    OpenReport(world, text, "Cell traffic.tmp");
    RunMainProc(world, Call{.reportName = "Cell traffic"});
    const fs::path saved = world.Reports() / "Cell traffic.xlsx";
    ASSERT_TRUE(fs::exists(saved));

    {
      const auto book = world.App()->Workbooks()->Open(saved.string());
      const auto sheet = book->Sheets()->Item(1);
      const auto title = book->Styles()->Item("Report Title");
      EXPECT_TRUE(title->Font()->Bold());
      EXPECT_EQ(title->Font()->Size(), 14);
      const auto header = book->Styles()->Item("Report Header");
      EXPECT_TRUE(header->Font()->Bold());
      EXPECT_EQ(header->HorizontalAlignment(), spreadsheet::xlHAlignCenter);
      EXPECT_EQ(header->Borders()->LineStyle(), spreadsheet::xlContinuous);
      EXPECT_EQ(sheet->Range("A1")->Style(), "Report Title");
      EXPECT_EQ(sheet->Range("B1")->Style(), "Report Title");
      // Row 2 is the header of the first block with its four labels, row 9 that of the second with
      // two. This report starts in column A, unlike the built ones, whose data starts in B.
      for (const char* cell : {"A2", "B2", "C2", "D2", "A9", "B9"}) {
        EXPECT_EQ(sheet->Range(cell)->Style(), "Report Header") << cell;
      }
      // The area is the rectangle around both blocks: four columns from the wider one, and row 10
      // from the lower one. The layout rows further down stay out of it.
      EXPECT_EQ(sheet->PageSetup()->PrintArea(), "$A$1:$D$10");
      // Closed, with the scope ended, before LibreOffice opens the same file for printing.
      book->Close(false);
    }

    const auto pdf = Printed(world, saved, "cell-traffic");
    if (!pdf) GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils (pdftotext, pdftoppm) is not installed";
    const std::string page = spreadsheet::testing::PdfLayoutText(*pdf);
    SCOPED_TRACE(page);
    EXPECT_NE(page.find("Cell traffic|busy hour"), std::string::npos);
    // The same date prints as in the template's reports.
    EXPECT_NE(page.find("2024-03-04"), std::string::npos);
    EXPECT_EQ(page.find("###"), std::string::npos);
    EXPECT_GT(PrintedScale(*pdf, "NRM001", "NRM005", 4), 0.85);
  });
}

// With no end to the entity list the block cannot be read. The error must reach the caller, but
// not before the macro has closed the report without saving it, set the task's status and written
// the log.
TEST(MainProc, ABlockTheRecordCannotReadFailsTheMacroWithItsStatusAndLog) {
  InFreshThread([] {
    MacroWorld world;
    OpenReport(world, ReportText(Block({{"EntityListEnd", ""}})));
    // Keeps the raised error, because the status and the log below must carry its description word
    // for word; the test does not fix the wording itself.
    const runtime::ComError error = runtime::testing::ErrorRaisedBy([&] { RunMainProc(world, Call{}); });
    EXPECT_FALSE(fs::exists(world.Reports() / "Traffic.xlsx"));
    std::vector<std::string> open;
    for (const auto& book : world.App()->Workbooks()->Items()) open.push_back(book->Name());
    EXPECT_EQ(open, (std::vector<std::string>{"BrinPM.XLS", "BrinMain.XLS"})) << "the report is closed";
    EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel processing failed: " + error.Description()});
    const auto lines = world.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(error.Description()) != std::string::npos && line.ends_with("(Critical)");
    })) << ::testing::PrintToString(lines);
  });
}

// Values the macro cannot use must cost the report no more than a log line each. The test also
// checks a text format, with SaveAsType 23 giving the .csv ending, and a folder that does not
// exist.
TEST(MainProc, OddCarriedValuesAreIgnoredAndTextFormatsSaveAsText) {
  InFreshThread([] {
    MacroWorld world;
    OpenReport(world, ReportText(Block({{"Orientation", "Orientation\tx"},
                                        {"ManRedRatio", "ManRedRatio\t5"},
                                        {"ReportCompSummary", "ReportCompSummary\t-2"},
                                        {"SaveAsType", "SaveAsType\t23"},
                                        {"directory", "directory\tC:\\Missing"}})));
    RunMainProc(world, Call{.reportName = "Sheet of cells"});
    // The folder the record names is missing: the report's own folder.
    EXPECT_TRUE(fs::exists(world.Reports() / "Traffic.csv"));
    // Nine characters are the length of "Title of ", the beginning of the report's first line.
    // They show that the file holds the report sheet itself and not another or an empty one.
    EXPECT_EQ(runtime::testing::ReadFile(world.Reports() / "Traffic.csv").substr(0, 9), "Title of ")
        << "a report sheet named \"Sheet...\" is not dropped as a spare sheet";
    EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel report saved: Traffic.csv"});
    const auto lines = world.LogLines();
    for (const char* ignored : {"Orientation x is ignored.", "ManRedRatio 5 is ignored.", "ReportCompSummary -2"}) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(ignored) != std::string::npos;
      })) << ignored;
    }
  });
}

// The server names folders on the drives only: a local one, though it exists,
// is none, and the report stays beside its data.
TEST(MainProc, ADirectoryRowOutsideTheDrivesIsNoFolder) {
  // The first name is a folder outside the world's drives. The second is the very folder that
  // C:\Reports stands for, but written as a local path, and it must be refused just the same.
  for (const char* name : {"elsewhere", "drive_c/Reports"}) {
    SCOPED_TRACE(name);
    InFreshThread([&] {
      MacroWorld world;
      const fs::path local = world.Folder() / name;
      fs::create_directories(local);
      OpenReport(world, ReportText(Block({{"directory", "directory\t" + local.string()}})));
      RunMainProc(world, Call{});
      EXPECT_TRUE(fs::exists(world.Reports() / "Traffic.xlsx"));
      // Checks that nothing was written there, which a check of the report folder alone would miss
      // if the macro saved in both places.
      EXPECT_TRUE(fs::is_empty(local));
      EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel report saved: Traffic.xlsx"});
    });
  }
}

// Runs a job of two tasks twice, with a large size limit and then a tiny one. The first task only
// saves; the last one sends one message for both reports, attaching them or, beyond the limit,
// naming where they are.
TEST(MainProc, AJobsMailedReportsGoInOneMessageAtItsLastTask) {
  InFreshThread([] {
    MacroWorld world;
    runtime::testing::SmtpSink sink;
    // Names the default mail client of the machine. It is set before the runs, like the SMTP
    // settings below, so that the macro finds them when the last task mails.
    bookkit::testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    bookkit::testing::SetValue(kOptionsKey, "SMTP Server", "127.0.0.1");
    bookkit::testing::SetValue(kOptionsKey, "SMTP Port Number", std::to_string(sink.Port()));
    bookkit::testing::SetValue(kOptionsKey, "Reply Email Address", "reports@example.test");

    // "Max Email Size" in KB: both workbooks fit, then neither does.
    for (const char* size : {"1000", "1"}) {
      SCOPED_TRACE(size);
      bookkit::testing::SetValue(kOptionsKey, "Max Email Size", size);
      // The sink keeps the messages of both rounds, so the checks compare against the count at the
      // start of a round and not against zero.
      const size_t before = sink.Messages().size();
      OpenReport(world, ReportText(Block({{"filename", "filename\t=\"First\""}})), "First.tmp");
      const Variant first =
          RunMainProc(world, Call{.taskId = "1701", .reportName = "First", .lastInJob = false, .jobMailed = true});
      EXPECT_EQ(sink.Messages().size(), before) << "nothing is mailed before the job's last task";
      // The first round's reports stay: the second round's are saved beside them.
      const std::string repeat = std::string(size) == "1000" ? "" : "-1";
      const std::string firstPath = (world.Reports() / ("First" + repeat + ".xlsx")).string();
      // The macro answers with two values: the path it saved to and the outcome of the mailing.
      // The second is empty here because this task is not the job's last. The path goes back in as
      // `earlierReports` of the next call.
      EXPECT_EQ(first, Variant(runtime::VariantArray::Of({Variant(firstPath), Variant("")})));
      OpenReport(world, ReportText(Block({{"filename", "filename\t=\"Second\""}})), "Second.tmp");
      // The job's earlier reports come from the engine, not from this process.
      const Variant second = RunMainProc(world, Call{.taskId = "1702",
                                                     .reportName = "Second",
                                                     .lastInJob = true,
                                                     .jobMailed = true,
                                                     .earlierReports = firstPath});
      EXPECT_EQ(second, Variant(runtime::VariantArray::Of(
                            {Variant((world.Reports() / ("Second" + repeat + ".xlsx")).string()),
                             Variant("Mailed: noc@example.test, planning@example.test")})));
      // The message may still be on its way when the macro returns, so the sink must not be read
      // before the pending sends are done. A minute without an end to them stops the test here.
      ASSERT_TRUE(postwire::WaitForPendingSends(std::chrono::seconds(60)));

      const auto messages = sink.Messages();
      ASSERT_EQ(messages.size(), before + 1);
      const auto& message = messages.back();
      // The recipients belong to the job and are the same in both rounds; the size of the reports
      // changes what the message holds and not who gets it.
      EXPECT_EQ(message.recipients, (std::vector<std::string>{"noc@example.test", "planning@example.test"}));
      std::vector<std::string> attached;
      for (const auto& attachment : message.attachments) attached.push_back(attachment.filename);
      if (std::string(size) == "1000") {
        // The earlier report comes first and the one just saved last. The bytes of the first
        // attachment are compared with the file, so a damaged attachment would fail too.
        EXPECT_EQ(attached, (std::vector<std::string>{"First.xlsx", "Second.xlsx"}));
        EXPECT_EQ(message.attachments[0].data, runtime::testing::ReadFile(world.Reports() / "First.xlsx"));
      } else {
        EXPECT_TRUE(attached.empty());
        EXPECT_NE(message.body.find("exceed max email size"), std::string::npos) << message.body;
        // The name carries the "-1" of this round, so the message points to the file just saved
        // and not to the older Second.xlsx beside it, which must still be there.
        EXPECT_NE(message.body.find("Second-1.xlsx"), std::string::npos) << message.body;
        EXPECT_TRUE(fs::is_regular_file(world.Reports() / "Second.xlsx"));
      }
    }
  });
}

// By the time mail is sent the report is already saved and its status written, so a failed mailing
// must not raise an error or turn the status into a failure. It shows in the second value of the
// answer and in the log.
TEST(MainProc, AMailServerThatIsDownIsAnsweredAndLoggedAndTheReportStaysSaved) {
  InFreshThread([] {
    MacroWorld world;
    bookkit::testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    bookkit::testing::SetValue(kOptionsKey, "SMTP Server", "127.0.0.1");
    bookkit::testing::SetValue(kOptionsKey, "SMTP Port Number", "1");  // nobody listens
    bookkit::testing::SetValue(kOptionsKey, "Reply Email Address", "reports@example.test");
    bookkit::testing::SetValue(kOptionsKey, "Max Email Size", "1000");
    OpenReport(world, ReportText(Block({{"filename", "filename\t=\"Lost\""}})), "Lost.tmp");
    const Variant answer =
        RunMainProc(world, Call{.taskId = "1702", .reportName = "Lost", .lastInJob = true, .jobMailed = true});
    // VarType adds vbArray to the type of the elements, so this tests for an array of whatever
    // element type before AsArray is used; a plain value would make the lines below meaningless.
    ASSERT_EQ(runtime::VarType(answer) & runtime::vbArray, runtime::vbArray);
    const auto& parts = answer.AsArray().Items();
    EXPECT_EQ(runtime::CStr(parts[0]), (world.Reports() / "Lost.xlsx").string());
    // Only the beginning is compared, as the rest is the reason for the failure and depends on the
    // system.
    EXPECT_TRUE(runtime::CStr(parts[1]).starts_with("Mail failed: ")) << runtime::CStr(parts[1]);
    EXPECT_TRUE(fs::exists(world.Reports() / "Lost.xlsx"));
    EXPECT_EQ(world.StatusMessages(), std::vector<std::string>{"Excel report saved: Lost.xlsx"});
    const auto lines = world.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Mailing the job's reports failed: ") != std::string::npos && line.ends_with("(Critical)");
    })) << ::testing::PrintToString(lines);
  });
}

// Two servers' reports share one workbook under the group's guid. The first task saves it and
// leaves it open, the test adds the second server's sheet, and the last task builds the summary in
// front, saves again and closes.
TEST(MainProc, AnEnterpriseGroupGetsItsSummarySheetAtItsLastTask) {
  InFreshThread([] {
    MacroWorld world;
    // Describes one server's sheet with six columns: three of data and three of weights, which is
    // why numWgtFactors is 3. The two headings, the flags and each row must have six entries each
    // to stay in line.
    const auto server = [](std::string name, std::vector<std::vector<std::string>> rows) {
      bookforge::testing::ServerSheet s;
      s.name = std::move(name);
      s.rows = std::move(rows);
      s.heading1 = {"Entity", "Calls", "Drops", "Weight", "Weight", "Weight"};
      s.heading2 = {"or Time", "per day", "per hour", "Factors", "Factors", "Factors"};
      s.weightFlags = {"0", "0", "0", "0", "0", "0"};
      s.types = {"NA", "Sum", "Count", "Max"};
      s.numWgtFactors = 3;
      return s;
    };
    const auto group =
        OpenReport(world, bookforge::testing::ServerText(server("North", {{"1", "10", "100", "1", "1", "1"}, {"2", "20", "200", "1", "1", "1"}})), "LOCAL-Group.tmp");
    RunMainProc(world, Call{.lastInJob = false, .guid = "{G1}", .serverName = "North", .serverId = "1"});
    const fs::path saved = world.Reports() / "Daily Traffic.xlsx";
    ASSERT_TRUE(fs::exists(saved)) << "saved at the group's first task already";

    // The next task moves its sheet into the group's workbook, as the engine does.
    OpenReport(world, bookforge::testing::ServerText(server("South", {{"3", "30", "300", "1", "1", "1"}})), "South.tmp")
        ->ActiveSheet()
        ->Move(nullptr, group->Sheets()->Item(group->Sheets()->Count()));
    // Same guid and server id as the first call, with isLastEnterprise set. The report meant here
    // is the group's workbook with both sheets, since the South sheet has left its own.
    RunMainProc(world, Call{.taskId = "1702", .guid = "{G1}", .isLastEnterprise = true, .serverName = "South",
                            .serverId = "1"});
    EXPECT_EQ(world.App()->Workbooks()->Count(), 2) << "the last task closes the group's workbook";
    // One message per task. Both name the same file, because the second save replaces the first
    // and does not get a "-1" name.
    EXPECT_EQ(world.StatusMessages(),
              std::vector<std::string>(2, "Excel report saved: Daily Traffic.xlsx"));

    if (!spreadsheet::testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
    const auto book = spreadsheet::testing::ReadXlsxWithOracle(saved);
    std::vector<std::string> sheets;
    for (const auto& sheet : book["sheets"]) sheets.push_back(sheet["name"]);
    // The summary stands first although it is built last, and the servers keep the order in which
    // their tasks ran.
    EXPECT_EQ(sheets, (std::vector<std::string>{"Summary", "North", "South"}));
    std::vector<std::string> targets;
    for (const auto& link : book["sheets"][0]["hyperlinks"]) {
      const std::string location = link["location"].is_string() ? link["location"].get<std::string>() : "";
      // Cuts the target at the first $, so "'North'!$A$1" becomes "'North'!". The test fixes which
      // sheet a link leads to and leaves the cell open. A link without a location counts as an
      // empty target and fails the comparison.
      targets.push_back(location.substr(0, location.find('$')));
    }
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"'North'!", "'South'!"})) << ::testing::PrintToString(world.LogLines());
  });
}

// Takes the reports away one by one: each run closes the report it finished, so the next run has
// to choose among the workbooks that are left.
TEST(MainProc, TheReportIsTheLastActivatedWorkbookThatIsNoMacroWorkbook) {
  InFreshThread([] {
    MacroWorld world;
    OpenReport(world, ReportText(Block({{"filename", "filename\t=\"Picked\""}})));
    // A report opened after the macro workbooks is the active one.
    runtime::testing::WriteFile(world.Reports() / "Other.tmp", ReportText(Block({{"filename", "filename\t=\"Active\""}})));
    world.App()->Workbooks()->Open((world.Reports() / "Other.tmp").string());
    // Four workbooks are open here, and the macro must take the one opened last. Had it taken the
    // first report, "Active.xlsx" would be missing below.
    RunMainProc(world, Call{});
    EXPECT_TRUE(fs::exists(world.Reports() / "Active.xlsx"));
    // Now the macro workbook is active: the report opened before it is taken.
    world.App()->Workbooks()->Item("BrinMain.XLS")->Activate();
    RunMainProc(world, Call{});
    EXPECT_TRUE(fs::exists(world.Reports() / "Picked.xlsx"));
    // With only macro workbooks left there is none.
    EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { RunMainProc(world, Call{}); }).Number(), 1004);
    // One argument short of the required 20. No report is open at this point either, so getting
    // 449 and not 1004 shows that the arguments are counted before a report is looked for.
    std::vector<Variant> few(19);
    // Calls Run directly, because RunMainProc would pass the full list that Call builds.
    EXPECT_EQ(
        runtime::testing::ErrorRaisedBy([&] { world.App()->Run("BrinMain.xls!MainModule.MainProc", few); }).Number(),
        449);
  });
}

}  // namespace
}  // namespace reportmacros
