/*
 * Saves workbooks through the object model and checks the resulting .xlsx files from several
 * sides. XlsxFiles builds a rich workbook with ReportBook, saves it, and compares it with what
 * openpyxl reads or with a reopened model, both flattened to text by Describe. Other tests feed
 * the reader files made elsewhere, archives with one damaged part, and an archive that inflates
 * past its cap. XlsxWriting looks below the model at the zip bytes themselves: compression flags,
 * and sizes that lie. Files are written below the fixture's Folder(), and a workbook must be saved
 * before any reader is pointed at its path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/date.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/xlsx_write.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"

namespace spreadsheet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;
using testing::ErrorOf;
using testing::ErrorRaisedBy;

// Tests here share ReportBook as input and Describe as the yardstick, so a new feature to be kept
// by a save belongs in both: set in the first, printed by the second.
class XlsxFiles : public testing::ModelTest {
protected:
  // The longest text a cell holds, in two-byte characters: more bytes than
  // the writer library lets a text have.
  static std::string LongText() {
    // The limit counts characters, not bytes. Each "é" takes two bytes in UTF-8, so the text is 2
    // * kMaxCellChars bytes long while still being a legal cell value.
    std::string text;
    for (int i = 0; i < kMaxCellChars; ++i) text += "é";
    return text;
  }

  // A skip in SetUp keeps the test body from running, so without openpyxl the whole fixture is
  // skipped, including tests that only compare our own model with itself.
  void SetUp() override {
    if (!testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  }

  // A workbook holding what a saved report must keep.
  WorkbookPtr ReportBook() {
    // The order of steps matters below: window settings land on whichever sheet is active at that
    // moment, and the tests expect Data to come first and to be the active sheet at the end.
    const WorkbookPtr book = app_->Workbooks()->Add();
    const WorksheetPtr data = book->ActiveSheet();
    data->Name("Data");
    data->Range("A1")->Value(1.5);
    data->Range("B1")->Value(" leading blank");
    // XML cannot carry the bell character as it is, so the writer has to escape it and the reader
    // has to undo the escape.
    data->Range("C1")->Value(std::string("bell\x07here"));
    data->Range("D1")->Value("Приём 北京");
    data->Range("E1")->Value(true);
    data->Range("F1")->Value(runtime::DateSerial(2024, 2, 29));
    data->Range("G1")->Value("=\"0123\"");
    // Looks just like the escape the file format uses for a character (_x0041_ would be "A").
    // Written without care it would come back as "A stays", so the underscore itself needs
    // escaping.
    data->Range("H1")->Value("_x0041_ stays");
    // A formula whose text and result both hold a control character, so the escaping is exercised
    // for formulas and cached results as well as for plain text.
    data->Range("J1")->Value(std::string("=\"tab\tand\x01\""));
    data->Range("A2")->Value(-42.0);
    data->Range("F1")->NumberFormat("yyyy/mm/dd");
    data->Range("A3")->NumberFormat("yyyy/mm/dd hh:mm:ss");
    // Half a day added to the date's serial number makes it noon, read back later as 2003-07-01
    // 12:00:00.
    data->Range("A3")->Value(runtime::Date(runtime::DateSerial(2003, 7, 1).Serial() + 0.5));
    // The cell gives row 5 content, which brings the row within the RowCount that Describe walks;
    // a hidden row past the last stored one would not be printed.
    data->Range("A5")->Value("hidden row");
    data->Rows(5)->Hidden(true);
    // Hidden by a width of 0, in contrast to column E, which is hidden by its flag. The saved file
    // must show C as hidden too.
    data->Columns("C")->ColumnWidth(0);
    data->Columns("D")->ColumnWidth(20);
    data->Columns("E")->Hidden(true);
    data->PageSetup()->PrintArea("A1:B2,D1:E2");
    // Zoom False hands scaling over to the fit settings: one page wide, and with FitToPagesTall
    // False as many pages tall as needed.
    data->PageSetup()->Zoom(false);
    data->PageSetup()->FitToPagesWide(1);
    data->PageSetup()->FitToPagesTall(false);
    data->PageSetup()->CenterFooter("&A, page &P of &N");
    book->Names()->Add("Visible1", "=Data!$A$1:$B$2");
    // The same name is defined again on Summary with another target. Both are sheet names, hidden
    // by the last argument, and a save must keep them apart by their scope.
    data->Names()->Add("HyperLSum", "=Data!$A$2", false);
    // The second argument places the new sheet after Data, so Data stays at index 0 and Summary
    // gets index 1 in the file.
    const WorksheetPtr second = book->Worksheets()->Add(nullptr, data);
    second->Name("Summary");
    second->Names()->Add("HyperLSum", "=Summary!$B$3", false);
    second->Range("A1")->Value("to data");
    second->Hyperlinks()->Add(second->Range("A1"), "", "'Data'!$A$2", "Go to the data");
    second->PageSetup()->PrintTitleRows("$1:$2");
    second->PageSetup()->Orientation(xlLandscape);
    second->Range("B3")->Value(7.0);
    // Summary is the active sheet here, having just been added, so headings and grid lines go off
    // for Summary and not for Data.
    app_->ActiveWindow()->DisplayHeadings(false);
    app_->ActiveWindow()->DisplayGridlines(false);
    book->State().customProperties.emplace_back("MacroModules", "Report;Summary");
    // Must come before the split and the freeze, which would otherwise land on Summary. It also
    // makes Data the active sheet recorded in the file.
    data->Activate();
    app_->ActiveWindow()->SplitRow(2);
    app_->ActiveWindow()->FreezePanes(true);
    return book;
  }

  // What a saved report keeps, as one text to compare.
  static std::string Describe(const WorkbookPtr& book) {
    // Two books are equal for these tests when their texts are equal, so state that is not printed
    // here can be lost by a save without a round-trip test noticing.
    std::string out = "active " + book->ActiveSheet()->Name() + "\n";
    for (const auto& [name, value] : book->State().customProperties) out += "property " + name + "=" + value + "\n";
    for (const NamePtr& name : book->Names()->Items()) {
      out += "name " + name->NameLocal() + " " + name->RefersTo() + (name->Visible() ? "" : " hidden") + "\n";
    }
    for (const StylePtr& style : book->Styles()->Items()) out += "style " + style->Name() + "\n";
    for (const WorksheetPtr& sheet : book->Worksheets()->Items()) {
      const internal::SheetState& state = sheet->State();
      out += "sheet " + sheet->Name() + (state.displayGridlines ? "" : " nogrid") +
             (state.displayHeadings ? "" : " noheadings") + " titles " + sheet->PageSetup()->PrintTitleRows() +
             " orientation " + std::to_string(sheet->PageSetup()->Orientation()) + " area " +
             sheet->PageSetup()->PrintArea() + " zoom " + runtime::CStr(sheet->PageSetup()->Zoom()) + " fit " +
             runtime::CStr(sheet->PageSetup()->FitToPagesWide()) + "x" +
             runtime::CStr(sheet->PageSetup()->FitToPagesTall()) + " footer " + sheet->PageSetup()->CenterFooter() +
             " split " + std::to_string(state.splitRow) + (state.freezePanes ? " frozen" : "") + "\n";
      // Rows run to the last one in use, and columns likewise further down. ForEachStored visits
      // stored cells only, which keeps the walk short although the column limit is kMaxColumns.
      for (int32_t r = 1; r <= state.data.RowCount(); ++r) {
        if (sheet->Rows(r)->Hidden()) out += "hidden row " + std::to_string(r) + "\n";
        state.data.ForEachStored(r, 1, kMaxColumns, [&](int32_t column, const internal::Cell& stored) {
          const RangePtr cell = sheet->Cells(r, column);
          // The stored kind is printed as a number beside formula, text and format, so a value
          // that comes back looking the same but with another type still makes the texts differ.
          out += cell->Address() + " " + std::to_string(static_cast<int>(stored.kind)) + " [" +
                 runtime::CStr(cell->Formula()) + "] [" + cell->Text() + "] " + cell->NumberFormat() + " " +
                 cell->Style() + "\n";
        });
      }
      for (int32_t c = 1; c <= state.data.ColumnCount(); ++c) {
        out += "column " + std::to_string(c) + " " + std::to_string(sheet->Columns(c)->ColumnWidth()) +
               (sheet->Columns(c)->Hidden() ? " hidden" : "") + "\n";
      }
      for (const HyperlinkPtr& link : sheet->Hyperlinks()->Items()) {
        out += "link " + link->Address() + "|" + link->SubAddress() + "|" + link->ScreenTip() + "\n";
      }
    }
    return out;
  }

  // The file at `path` with one member replaced.
  static void ReplaceMember(const fs::path& path, const std::string& member, std::string bytes) {
    // Replace names the new bytes for the member and Commit finishes the change to the file at the
    // path, so callers pass a copy and keep the good archive for the next case.
    internal::ZipArchive archive(path.string(), "test");
    archive.Replace(member, std::move(bytes));
    archive.Commit();
  }
};

// openpyxl serves as an independent judge: an error made alike by our writer and our reader would
// cancel out in a round trip, but shows up here.
TEST_F(XlsxFiles, OpenpyxlReadsBackWhatWasWritten) {
  const WorkbookPtr book = ReportBook();
  // Texts longer in bytes than the writer library allows, and a date that
  // has no date format of its own.
  book->Worksheets()->Item("Data")->Range("B2")->Value(LongText());
  book->Worksheets()->Item("Data")->Range("I1")->Value(runtime::DateSerial(2001, 2, 3));
  const fs::path path = Folder() / "report.xlsx";
  book->SaveAs(path.string());
  EXPECT_EQ(book->Name(), "report.xlsx");
  EXPECT_EQ(book->FileFormat(), xlOpenXMLWorkbook);

  const json read = testing::ReadXlsxWithOracle(path);
  ASSERT_EQ(read["sheets"].size(), 2u);
  // Index 0 is Data, activated last by ReportBook although Summary was added after it.
  EXPECT_EQ(read["active"], 0);
  const json& data = read["sheets"][0];
  EXPECT_EQ(data["name"], "Data");
  const json& cells = data["cells"];
  EXPECT_EQ(cells["A1"]["v"], 1.5);
  EXPECT_EQ(cells["B1"]["v"], " leading blank");
  EXPECT_EQ(cells["C1"]["v"], "bell\x07here");
  EXPECT_EQ(cells["D1"]["v"], "Приём 北京");
  EXPECT_EQ(cells["E1"]["t"], "b");
  EXPECT_EQ(cells["E1"]["v"], true);
  // A file stores a date as a plain number, and openpyxl calls it a date because of the cell's
  // number format. Type "d" therefore proves that the format was saved with the cell.
  EXPECT_EQ(cells["F1"]["t"], "d");
  EXPECT_EQ(cells["F1"]["v"], "2024-02-29 00:00:00");
  EXPECT_EQ(cells["F1"]["format"], "yyyy/mm/dd");
  EXPECT_EQ(cells["G1"]["t"], "f");
  EXPECT_EQ(cells["G1"]["v"], "=\"0123\"");
  // The cached result must be the text 0123. Taken for a number it would lose its leading zero.
  EXPECT_EQ(cells["G1"]["cached"], "0123");
  EXPECT_EQ(cells["H1"]["v"], "_x0041_ stays");
  EXPECT_EQ(cells["J1"]["cached"], "tab\tand\x01");
  EXPECT_EQ(cells["A2"]["v"], -42.0);
  EXPECT_EQ(cells["B2"]["v"], LongText());
  EXPECT_EQ(cells["I1"]["v"], "2001-02-03 00:00:00");
  // No format was ever set on I1, so the date must have been given this one; without it the reader
  // would see a bare number.
  EXPECT_EQ(cells["I1"]["format"], "yyyy/mm/dd");
  EXPECT_EQ(cells["A3"]["v"], "2003-07-01 12:00:00");
  EXPECT_EQ(cells["A3"]["format"], "yyyy/mm/dd hh:mm:ss");
  EXPECT_EQ(data["hidden_rows"], json::array({5}));
  // The areas were given as A1:B2,D1:E2 and come back absolute, each as an entry of its own.
  EXPECT_EQ(data["print_area"], json::array({"$A$1:$B$2", "$D$1:$E$2"}));
  EXPECT_EQ(data["columns"]["C"]["hidden"], true);
  EXPECT_EQ(data["columns"]["C"]["width"], 0.0);
  // The file's width also counts the padding inside a cell, so it need not be exactly 20; anything
  // from 19.25 to 20.75 passes.
  EXPECT_NEAR(data["columns"]["D"]["width"].get<double>(), 20.0, 0.75);
  // The freeze is recorded by the first cell that still scrolls: with rows 1 and 2 frozen, that is
  // A3.
  EXPECT_EQ(data["freeze_panes"], "A3");
  EXPECT_EQ(data["footer"], "&A, page &P of &N");
  // A cell with a format of its own prints in the font of plain cells.
  EXPECT_EQ(cells["F1"]["font"], cells["A1"]["font"]);
  EXPECT_EQ(cells["F1"]["font"], read["normal_font"]);

  const json& summary = read["sheets"][1];
  ASSERT_EQ(summary["hyperlinks"].size(), 1u);
  EXPECT_EQ(summary["hyperlinks"][0]["ref"], "A1");
  EXPECT_EQ(summary["hyperlinks"][0]["location"], "'Data'!$A$2");
  EXPECT_EQ(summary["hyperlinks"][0]["tooltip"], "Go to the data");
  EXPECT_EQ(summary["cells"]["A1"]["v"], "to data");
  EXPECT_EQ(summary["print_title_rows"], "$1:$2");
  EXPECT_EQ(summary["orientation"], "landscape");
  EXPECT_EQ(summary["grid_lines"], false);
  EXPECT_EQ(summary["headings"], false);
  EXPECT_EQ(read["custom"]["MacroModules"], "Report;Summary");

  json names = json::array();
  // Each name is cut down to four fields so that one comparison covers them all. A null scope
  // means the whole workbook, and the target stands without the equals sign that the model puts
  // before it.
  for (const json& n : read["names"]) names.push_back({n["name"], n["scope"], n["hidden"], n["refers_to"]});
  EXPECT_EQ(names, json::parse(
                       R"([["HyperLSum","Data",true,"Data!$A$2"],["HyperLSum","Summary",true,"Summary!$B$3"],
                                   ["Visible1",null,false,"Data!$A$1:$B$2"]])"))
      << read["names"].dump();
}

TEST_F(XlsxFiles, SaveWritesAnOpenedWorkbookFileAgain) {
  const WorkbookPtr book = ReportBook();
  const fs::path path = Folder() / "TrafTemplWC.xls";
  book->SaveAs(path.string(), xlExcel8);
  book->Close();
  const WorkbookPtr opened = app_->Workbooks()->Open(path.string());
  // The added cell makes the second save differ from the first. If Save wrote nothing, the
  // reopened book would lack C3 and the two texts would differ.
  opened->Worksheets()->Item("Summary")->Range("C3")->Value("added");
  opened->Save();
  // Described while the book is still open, after the save, so the text is what the file should
  // hold.
  const std::string saved = Describe(opened);
  opened->Close();
  EXPECT_EQ(Describe(app_->Workbooks()->Open(path.string())), saved);
  // No temporary file of the writer or of the post-pass stays behind.
  for (const auto& entry : fs::directory_iterator(Folder())) {
    // The saved file itself carries the name that is searched for, so it is left out; any other
    // entry with that name in it is a leftover.
    if (entry.path() != path) {
      EXPECT_EQ(entry.path().filename().string().find("TrafTemplWC"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(XlsxFiles, ASaveThatFailsLeavesTheEarlierFile) {
  const fs::path path = Folder() / "kept.xlsx";
  WriteFile(path, "earlier");
  // A name longer than the file's defined-name record holds, and a sheet
  // name XML cannot carry.
  const std::string longName(200, 'N');
  const std::string badSheet = std::string("Tab\x01");
  // Each text is both the offending input and the words the error message must contain, so the
  // user learns which name was refused.
  for (const std::string& says : {longName, badSheet}) {
    const WorkbookPtr book = app_->Workbooks()->Add();
    book->ActiveSheet()->Range("A1")->Value("x");
    if (says == longName) book->Names()->Add(longName, "=Sheet1!$A$1");
    if (says == badSheet) book->ActiveSheet()->Name(badSheet);
    // The target path already exists with other content. The save must raise the error and leave
    // that content untouched, with no half-written neighbour beside it.
    const runtime::ComError error = ErrorRaisedBy([&] { book->SaveAs(path.string()); });
    EXPECT_EQ(error.Number(), kErrApplication);
    EXPECT_NE(error.Description().find(says), std::string::npos) << error.Description();
    EXPECT_EQ(ReadFile(path), "earlier");
    for (const auto& entry : fs::directory_iterator(Folder())) {
      if (entry.path() != path) {
        EXPECT_EQ(entry.path().filename().string().find("kept"), std::string::npos) << entry.path();
      }
    }
  }
}

TEST_F(XlsxFiles, OurReaderReadsBackAnEqualModel) {
  const WorkbookPtr book = ReportBook();
  const fs::path path = Folder() / "report.xlsx";
  book->SaveAs(path.string());
  const std::string written = Describe(book);
  book->Close();
  // Makes sure the fit settings really are in the text being compared; if both books lost them,
  // the equality below would still hold and prove nothing.
  ASSERT_NE(written.find("zoom False fit 1xFalse"), std::string::npos) << written.substr(0, 400);

  const WorkbookPtr read = app_->Workbooks()->Open(path.string());
  EXPECT_EQ(read->Name(), "report.xlsx");
  EXPECT_EQ(Describe(read), written);
  // Describe compares formula and shown text, so the raw value with its control character is
  // checked separately.
  EXPECT_EQ(read->Worksheets()->Item("Data")->Range("C1")->Value(), runtime::Variant("bell\x07here"));
}

TEST_F(XlsxFiles, NamedStylesSurviveSaveAndReopen) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  // Colours are held with red in the lowest byte, then green, then blue. The second one, 0xFF9900,
  // is thus red 00, green 99, blue FF.
  const int32_t fills[] = {0x00FFFF, 0xFF9900, 0x99CC00, 0xCCCCFF, 0x3366FF};
  for (int i = 0; i < 5; ++i) {
    const StylePtr style = book->Styles()->Add("Highlight " + std::to_string(i + 1));
    style->Interior()->Color(fills[i]);
    // Styles 1, 3 and 5 are bold, 2 and 4 are not, so a mix-up between neighbouring styles shows
    // in the font as well as in the fill.
    style->Font()->Bold(i % 2 == 0);
  }
  const RangePtr cell = book->ActiveSheet()->Range("B2");
  cell->Value("marked");
  cell->Style("Highlight 2");
  const fs::path path = Folder() / "template.xlsx";
  book->SaveAs(path.string());
  book->Close();

  const json oracle = testing::ReadXlsxWithOracle(path);
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "Highlight " + std::to_string(i);
    EXPECT_NE(std::find(oracle["styles"].begin(), oracle["styles"].end(), name), oracle["styles"].end()) << name;
  }
  EXPECT_EQ(oracle["sheets"][0]["cells"]["B2"]["style"], "Highlight 2");
  // The file writes opaque alpha first, then red, green, blue: 0xFF9900 from the model becomes FF,
  // 00, 99, FF. Swapped bytes would give FFFF9900.
  EXPECT_EQ(oracle["sheets"][0]["cells"]["B2"]["fill"], "FF0099FF");

  const WorkbookPtr read = app_->Workbooks()->Open(path.string());
  for (int i = 0; i < 5; ++i) {
    const StylePtr style = read->Styles()->Item("Highlight " + std::to_string(i + 1));
    EXPECT_EQ(style->Interior()->Color(), fills[i]);
    EXPECT_EQ(style->Font()->Bold(), i % 2 == 0);
  }
  const RangePtr again = read->ActiveSheet()->Range("B2");
  EXPECT_EQ(again->Style(), "Highlight 2");
  // The cell had no fill set directly, so its colour can only have come through the named style.
  EXPECT_EQ(again->Interior()->Color(), fills[1]);
}

TEST_F(XlsxFiles, NamedStylesOfATemplateSavedByLibreOfficeOpen) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  // Multiplying gives each style a colour of its own: 0x00FF00 for the first, 0x01FE00 for the
  // second, up to 0x04FB00 for the fifth, all within three bytes.
  for (int i = 1; i <= 5; ++i) book->Styles()->Add("Highlight " + std::to_string(i))->Interior()->Color(0x00FF00 * i);
  book->ActiveSheet()->Range("B2")->Value("marked");
  book->ActiveSheet()->Range("B2")->Style("Highlight 2");
  book->SaveAs((Folder() / "ours.xlsx").string());
  book->Close();
  // A folder of its own keeps the converted file apart from the one we wrote.
  fs::create_directories(Folder() / "lo");
  const std::optional<fs::path> saved = testing::SaveWithLibreOffice(Folder() / "ours.xlsx", Folder() / "lo");
  // No path back means no conversion took place, so there is nothing to read and the test is
  // skipped, not failed.
  if (!saved) GTEST_SKIP() << "LibreOffice is not installed";

  const WorkbookPtr read = app_->Workbooks()->Open(saved->string());
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(read->Styles()->Item("Highlight " + std::to_string(i))->Interior()->Color(), 0x00FF00 * i) << i;
  }
  EXPECT_EQ(read->ActiveSheet()->Range("B2")->Style(), "Highlight 2");
  EXPECT_EQ(read->ActiveSheet()->Range("B2")->Interior()->Color(), 0x00FF00 * 2);
}

TEST_F(XlsxFiles, FilesOfOtherWritersRead) {
  // Laid out by hand: 1904 dates, an error value, a cell of one blank, a
  // named style, a shared formula, hidden headings, a print area and a scale.
  const fs::path path = Folder() / "inline.xlsx";
  // Works on a copy in the test's folder, so opening it cannot disturb the corpus file.
  fs::copy_file(NERIMO_SOURCE_DIR "/src/spreadsheet/fuzz_corpus/xlsx_read/inline.xlsx", path);
  const WorkbookPtr book = app_->Workbooks()->Open(path.string());
  const WorksheetPtr sheet = book->ActiveSheet();
  // A single blank is content; a reader that trims white space would return an empty cell.
  EXPECT_EQ(sheet->Range("A1")->Value(), runtime::Variant(" "));
  // This date lies 1000 days after 1904-01-01 (731 for the years 1904 and 1905, then 269). The
  // same count in the 1900 system would be 1902/09/26, so the check fails if the workbook's date
  // base is ignored.
  EXPECT_EQ(sheet->Range("B1")->Text(), "1906/09/27");
  EXPECT_EQ(sheet->Range("C1")->Text(), "#N/A");
  EXPECT_EQ(sheet->Range("A2")->Value(), runtime::Variant(4.0));
  EXPECT_EQ(sheet->Range("B2")->Value(), runtime::Variant(6.0));
  // Formula answers with a bare 4 and no equals sign, so the model holds A2 as a value and not as
  // a formula.
  EXPECT_EQ(runtime::CStr(sheet->Range("A2")->Formula()), "4");
  EXPECT_EQ(sheet->Range("D1")->Style(), "Highlight 2");
  EXPECT_EQ(sheet->Range("D1")->Interior()->Color(), 0x0000FF);
  EXPECT_EQ(book->Styles()->Item("Highlight 2")->Interior()->Color(), 0x0000FF);
  EXPECT_TRUE(sheet->Rows(1)->Hidden());
  EXPECT_EQ(sheet->Columns("C")->ColumnWidth(), 0);
  EXPECT_FALSE(sheet->State().displayHeadings);
  EXPECT_FALSE(sheet->State().displayGridlines);
  EXPECT_EQ(sheet->PageSetup()->PrintArea(), "$A$1:$B$2");
  EXPECT_EQ(sheet->PageSetup()->Orientation(), xlLandscape);
  EXPECT_EQ(sheet->PageSetup()->Zoom(), runtime::Variant(80));
  // Asserted, not merely expected, because the next lines take item 1.
  ASSERT_EQ(sheet->Names()->Count(), 1);
  EXPECT_FALSE(sheet->Names()->Item(1)->Visible());
  EXPECT_EQ(sheet->Names()->Item(1)->RefersTo(), "=S!$A$1");
}

TEST_F(XlsxFiles, TheContentDecidesHowAFileOpens) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  book->ActiveSheet()->Range("A1")->Value("template");
  book->SaveAs((Folder() / "saved.xlsx").string());
  book->Close();
  // The same bytes under two misleading extensions must open alike, with the sheet name coming
  // from the file and not from the file's name.
  for (const char* name : {"TrafTemplWC.xls", "copy.tmp"}) {
    fs::copy_file(Folder() / "saved.xlsx", Folder() / name);
    const WorkbookPtr opened = app_->Workbooks()->Open((Folder() / name).string());
    EXPECT_EQ(opened->FileFormat(), xlOpenXMLWorkbook) << name;
    EXPECT_EQ(opened->ActiveSheet()->Name(), "Sheet1") << name;
    EXPECT_EQ(opened->ActiveSheet()->Range("A1")->Text(), "template") << name;
  }
  // The reverse case: an .xls name over plain text opens as text, with the tab parting A1 from B1
  // and the line end kept out of the cell.
  const WorkbookPtr text = OpenText("plain\ttext\r\n", "UDReport.xls");
  EXPECT_EQ(text->FileFormat(), xlCurrentPlatformText);
  EXPECT_EQ(text->ActiveSheet()->Range("B1")->Text(), "text");
}

TEST_F(XlsxFiles, BrokenArchivesAreRefusedNamingThePart) {
  const WorkbookPtr book = ReportBook();
  const fs::path good = Folder() / "good.xlsx";
  book->SaveAs(good.string());
  book->Close();
  // Each case swaps one part of a good archive and gives words the error must contain. XFE is one
  // column past the last, XFD (16384), and row 1048577 is one past the last row. The other cases
  // are XML cut off in a tag, a sheet whose relationship id is not defined, and a relationship to
  // a part the archive does not hold.
  struct Case {
    const char* member;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"xl/workbook.xml", "<workbook><sheets><sheet", "xl/workbook.xml"},
      {"xl/workbook.xml",
       R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId99"/></sheets></workbook>)",
       "relationship"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet><sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData></worksheet>)",
       "xl/worksheets/sheet1.xml"},
      {"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1048577"/></sheetData></worksheet>)",
       "xl/worksheets/sheet1.xml"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Target="worksheets/none.xml"/></Relationships>)",
       "worksheets/none.xml"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path path = Folder() / ("bad" + std::to_string(++n) + ".xlsx");
    fs::copy_file(good, path);
    ReplaceMember(path, c.member, c.bytes);
    const runtime::ComError error = ErrorRaisedBy([&] { app_->Workbooks()->Open(path.string()); });
    EXPECT_EQ(error.Number(), kErrApplication) << c.says;
    EXPECT_NE(error.Description().find(c.says), std::string::npos) << error.Description();
  }
  // The good book was closed before the loop, so a count of 0 shows that a refused open leaves no
  // half-loaded workbook behind.
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
}

TEST_F(XlsxFiles, InflatingBeyondTheCapIsRefused) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  // One repeated letter compresses to very little, yet the 30000 characters alone are well above
  // the 16384 bytes allowed below.
  book->ActiveSheet()->Range("A1")->Value(std::string(30000, 'z'));
  const fs::path path = Folder() / "big.xlsx";
  book->SaveAs(path.string());
  // The sheet's few hundred bytes inflate to more than a 16 KiB cap allows.
  internal::ZipArchive archive(path.string(), "test", 16 * 1024);
  // The archive is opened outside the lambda: the cap must not stop it from opening, only from
  // inflating the member.
  const runtime::ComError error = ErrorRaisedBy([&] { archive.Read("xl/worksheets/sheet1.xml"); });
  EXPECT_EQ(error.Number(), kErrApplication);
  EXPECT_NE(error.Description().find("xl/worksheets/sheet1.xml"), std::string::npos) << error.Description();
}

// Has no skip of its own, so these tests run without openpyxl. The helpers read and patch a zip's
// little-endian fields directly, because the model does not expose flags or sizes.
class XlsxWriting : public testing::ModelTest {
protected:
  // Where each member's entry of a zip's central directory starts, by name.
  static std::map<std::string, size_t> CentralEntries(const std::string& zip) {
    std::map<std::string, size_t> entries;
    // The end record sits at the tail of a zip, hence the search from the back. It gives the
    // number of entries and where the directory starts; without it the map stays empty.
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return entries;
    size_t entry = Get32(zip, end + 16);
    for (uint32_t i = 0; i < Get16(zip, end + 10) && entry + 46 <= zip.size(); ++i) {
      if (zip.compare(entry, 4, std::string("PK\x01\x02", 4)) != 0) break;
      entries[zip.substr(entry + 46, Get16(zip, entry + 28))] = entry;
      // An entry is 46 fixed bytes followed by its name, extra field and comment, each of variable
      // length. All three lengths must be added, or the next signature check would fail and end
      // the walk early.
      entry += 46 + Get16(zip, entry + 28) + Get16(zip, entry + 30) + Get16(zip, entry + 32);
    }
    return entries;
  }
  static uint32_t Get16(const std::string& b, size_t at) {
    // Low byte first: 0x34 0x12 reads as 0x1234. The cast to uint8_t comes first because a char
    // above 0x7F may be negative and would spread its sign over the upper bits. Both bytes must
    // lie inside the string.
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
  }
  static uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
  static void Put32(std::string& b, size_t at, uint32_t value) {
    // Overwrites four bytes in place, low byte first, so the string keeps its length and every
    // offset taken from it earlier stays valid. 65536 is written as 00 00 01 00.
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
};

// Saving spends most of its time deflating: every part must be deflated at
// the fastest level, which the zip's central directory records in each
// entry's flags (bits 1 and 2 both set).
TEST_F(XlsxWriting, EveryPartIsDeflatedAtTheFastestLevel) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  book->ActiveSheet()->Range("A1")->Value("deflated");
  const fs::path path = Folder() / "fast.xlsx";
  book->SaveAs(path.string());
  const std::string zip = ReadFile(path);
  const std::map<std::string, size_t> entries = CentralEntries(zip);
  // Guards the loop below, which would pass without checking anything if no entries were found.
  EXPECT_TRUE(entries.contains("xl/worksheets/sheet1.xml"));
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(Get16(zip, entry + 10), 8u) << name;  // deflated
    EXPECT_EQ(Get16(zip, entry + 8) & 6, 6u) << name;
  }
}

// Where the zip library's entry is not the next definition after ours, a
// save takes the library's own entry at its own level, and the file is whole.
TEST_F(XlsxWriting, ASaveWithoutTheUsualZipEntryTakesTheLibrarysOwn) {
  // The switch outlives the test, so a destructor turns it back off however the test ends, even by
  // an exception. Otherwise later saves in the same process would also run without the usual
  // entry.
  struct Unhide {
    ~Unhide() { internal::HideNextZipEntryForTesting(false); }
  } unhide;
  internal::HideNextZipEntryForTesting(true);
  const WorkbookPtr book = app_->Workbooks()->Add();
  for (int row = 1; row <= 200; ++row) book->ActiveSheet()->Range("A" + std::to_string(row))->Value(row * 0.5);
  book->ActiveSheet()->Range("B1")->Value("Приём 北京");
  const fs::path path = Folder() / "own level.xlsx";
  book->SaveAs(path.string());
  book->Close();

  const std::string zip = ReadFile(path);
  const std::map<std::string, size_t> entries = CentralEntries(zip);
  EXPECT_TRUE(entries.contains("xl/worksheets/sheet1.xml"));
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(Get16(zip, entry + 10), 8u) << name;
    EXPECT_EQ(Get16(zip, entry + 8) & 6, 0u) << name;  // zlib's default level
  }
  const WorkbookPtr read = app_->Workbooks()->Open(path.string());
  // Row 200 holds 200 * 0.5 = 100, so the last row shows that the file was written to its end.
  EXPECT_EQ(read->ActiveSheet()->Range("A200")->Value(), runtime::Variant(100.0));
  EXPECT_EQ(read->ActiveSheet()->Range("B1")->Value(), runtime::Variant("Приём 北京"));
  // This fixture does not require openpyxl, so the second opinion is asked only where it is
  // installed.
  if (testing::OracleAvailable()) {
    const json oracle = testing::ReadXlsxWithOracle(path);
    EXPECT_EQ(oracle["sheets"][0]["cells"]["A200"]["v"], 100.0);
    EXPECT_EQ(oracle["sheets"][0]["cells"]["B1"]["v"], "Приём 北京");
  }
}

// A member's announced size only sizes the first buffer: a size below the
// truth, or far above it, still reads the member whole or refuses it.
TEST_F(XlsxWriting, AMemberReadsWhateverSizeItAnnounces) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  for (int row = 1; row <= 2000; ++row) book->ActiveSheet()->Range("A" + std::to_string(row))->Value(row * 1.5);
  const fs::path path = Folder() / "sized.xlsx";
  book->SaveAs(path.string());
  book->Close();
  const std::string member = "xl/worksheets/sheet1.xml";
  // The honest file is read first; its bytes are the truth that every altered copy is held
  // against.
  const std::string bytes = internal::ZipArchive(path.string(), "test").Read(member);
  ASSERT_GT(bytes.size(), 65536u);  // more than a first chunk
  const std::string zip = ReadFile(path);
  const size_t entry = CentralEntries(zip).at(member);
  // The directory entry holds the offset of the member's local header, where the size is announced
  // a second time. Both places are changed, so that they agree on the wrong value.
  const size_t local = Get32(zip, entry + 42);
  // Nothing, far too little, exactly one first chunk, one byte short, and nearly 2 GiB: the sizes
  // where a buffer that trusts the announcement would cut the text or ask for far too much memory.
  for (const uint32_t announced : {0u, 10u, 65536u, static_cast<uint32_t>(bytes.size() - 1), 0x7FFFFFFFu}) {
    std::string lying = zip;
    Put32(lying, entry + 24, announced);
    Put32(lying, local + 22, announced);
    const fs::path copy = Folder() / "lying.xlsx";
    WriteFile(copy, lying);
    try {
      EXPECT_EQ(internal::ZipArchive(copy.string(), "test").Read(member), bytes) << announced;
    } catch (const runtime::ComError& error) {
      // Refusing is allowed as long as the error names the member; returning a shortened text is
      // not, since the comparison above would fail.
      EXPECT_NE(error.Description().find(member), std::string::npos) << announced << error.Description();
    }
  }
}

}  // namespace
}  // namespace spreadsheet
