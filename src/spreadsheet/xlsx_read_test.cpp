// Workbook files as a hostile sender or a careless server would make them
// (src/spreadsheet/testing/make_hostile_xlsx.py writes the fixtures), and
// what a saved report must survive.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include "runtime/date.hpp"
#include "spreadsheet/cell_reading.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/text_import.hpp"
#include "spreadsheet/internal/xlsx_read.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/test_support.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"

namespace spreadsheet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runtime::Variant;
using testing::ErrorRaisedBy;

class HostileFiles : public testing::ModelTest {
protected:
  // A fixture copied into the private folder under `name`.
  fs::path Fixture(const char* fixture, const std::string& name = "") {
    const fs::path path = Folder() / (name.empty() ? fixture : name);
    fs::copy_file(fs::path(NERIMO_SOURCE_DIR "/src/spreadsheet/fuzz_corpus/xlsx_read") / fixture, path);
    return path;
  }

  WorkbookPtr Open(const char* fixture) { return app_->Workbooks()->Open(Fixture(fixture).string()); }

  // A workbook whose one sheet part is `worksheet`, opened.
  WorkbookPtr OpenSheetPart(const std::string& worksheet, const std::string& name) {
    const fs::path path = Folder() / name;
    const WorkbookPtr made = app_->Workbooks()->Add();
    made->SaveAs(path.string());
    made->Close();
    internal::ZipArchive archive(path.string(), "test");
    archive.Replace("xl/worksheets/sheet1.xml", "<worksheet>" + worksheet + "</worksheet>");
    archive.Commit();
    return app_->Workbooks()->Open(path.string());
  }

  // Each of the first `count` columns as "width" or "hidden", then how many
  // columns the sheet stores.
  static std::string ColumnsOf(const WorksheetPtr& sheet, int32_t count) {
    const internal::SheetData& data = sheet->State().data;
    std::string out;
    for (int32_t c = 1; c <= count; ++c) {
      char width[32];
      std::snprintf(width, sizeof width, "%.2f", data.ColumnWidth(c));
      out += data.ColumnHidden(c) ? "hidden " : std::string(width) + " ";
    }
    return out + "of " + std::to_string(data.ColumnCount());
  }

  // The workbook saved and opened again by our reader.
  WorkbookPtr Reopened(const WorkbookPtr& book, const std::string& name) {
    const fs::path path = Folder() / name;
    book->SaveAs(path.string());
    book->Close();
    return app_->Workbooks()->Open(path.string());
  }
};

TEST_F(HostileFiles, DeepNestingIsRefusedWithoutRecursion) {
  const runtime::ComError error = ErrorRaisedBy([&] { Open("deep.xlsx"); });
  EXPECT_EQ(error.Number(), kErrApplication);
  EXPECT_EQ(error.Description(), "The part 'xl/sharedStrings.xml' nests elements deeper than 100 levels");
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
}

// Levels below the part's root element, a text counting as one.
TEST_F(HostileFiles, NestingIsRefusedOnlyPastTheLimit) {
  const struct {
    int elements;
    const char* text;
    bool refused;
  } cases[] = {
      {100, "", false},
      {101, "", true},
      {99, "x", false},
      {100, "x", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string nested;
    for (int i = 0; i < c.elements; ++i) nested += "<e>";
    nested += c.text;
    for (int i = 0; i < c.elements; ++i) nested += "</e>";
    const std::string name = "nested" + std::to_string(++n) + ".xlsx";
    if (c.refused) {
      EXPECT_EQ(ErrorRaisedBy([&] { OpenSheetPart(nested, name); }).Description(),
                "The part 'xl/worksheets/sheet1.xml' nests elements deeper than 100 levels")
          << c.elements << c.text;
    } else {
      OpenSheetPart(nested, name)->Close();
    }
  }
}

TEST_F(HostileFiles, SparseRowsCostTheirCellsAndSaveAsTheyWere) {
  const WorkbookPtr book = Open("sparse.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  // 4,000 cells and the columns' widths: far below the 512 MiB dense rows took.
  EXPECT_LT(book->MemoryUsage(), size_t{2} << 20);
  EXPECT_EQ(sheet->Range("A2000")->Value(), Variant(2000.0));
  EXPECT_EQ(sheet->Range("XFD2000")->Value(), Variant(-2000.0));
  EXPECT_EQ(sheet->Range("B2000")->Value(), Variant());
  EXPECT_EQ(sheet->Columns(16384)->ColumnWidth(), sheet->Columns(2)->ColumnWidth()) << "every column of the range";
  // A range over the gap walks only what the rows hold.
  const Variant values = sheet->Range("A1:XFD2")->Value();
  EXPECT_EQ(values.AsArray().At(2, 16384), Variant(-2.0));
  EXPECT_EQ(values.AsArray().At(2, 2), Variant());
  sheet->Range("C5")->Value(Variant("between"));
  const WorkbookPtr again = Reopened(book, "sparse_saved.xlsx");
  EXPECT_EQ(again->ActiveSheet()->Range("XFD1")->Value(), Variant(-1.0));
  EXPECT_EQ(again->ActiveSheet()->Range("C5")->Value(), Variant("between"));
  EXPECT_EQ(again->ActiveSheet()->UsedRange()->Address(), "$1:$2000");
}

TEST_F(HostileFiles, AFileOverTheMemoryBudgetIsRefusedWhole) {
  const WorkbookPtr book = internal::CreateBook(app_, "sparse.xlsx");
  internal::ZipArchive archive(Fixture("sparse.xlsx").string(), "test");
  const runtime::ComError error = ErrorRaisedBy([&] { internal::ReadXlsx(book, archive, "test", size_t{1} << 20); });
  EXPECT_EQ(error.Number(), kErrApplication);
  EXPECT_EQ(error.Description(),
            "The part 'xl/worksheets/sheet1.xml' needs more memory than a workbook may take (1 MiB)");
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
}

TEST_F(HostileFiles, FormulasKeepTheValuesTheFileGivesAndTextsStayText) {
  const WorkbookPtr book = Open("formulas.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  struct Case {
    const char* cell;
    Variant value;
    const char* text;
    const char* formula;
  } cases[] = {
      {"A1", Variant("=HYPERLINK(\"http://example.invalid\",\"x\")"), "=HYPERLINK(\"http://example.invalid\",\"x\")",
       "=HYPERLINK(\"http://example.invalid\",\"x\")"},
      {"B1", Variant("=1+1"), "=1+1", "=1+1"},
      {"C1", Variant(3.0), "3", "=SUM(1,2)"},
      {"D1", Variant(true), "TRUE", "=1=1"},
      {"E1", Variant("ab"), "ab", "=\"a\"&\"b\""},
      {"F1", Variant("#DIV/0!"), "#DIV/0!", "=1/0"},
      {"G1", Variant(), "", "=NOW()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheet->Range(c.cell)->Value(), c.value) << c.cell;
    EXPECT_EQ(sheet->Range(c.cell)->Text(), c.text) << c.cell;
    EXPECT_EQ(sheet->Range(c.cell)->Formula(), Variant(c.formula)) << c.cell;
  }
  // Totals read a formula's number as the value it is, as Value does.
  std::vector<CellReading> readings;
  ReadRows(*sheet, 1, 1, {3, 4, 7}, [&](int32_t, int32_t rows, const CellReading* got) {
    readings.assign(got, got + static_cast<size_t>(rows) * 3);
  });
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0].kind, CellReading::Kind::Number);
  EXPECT_EQ(readings[0].number, 3);
  EXPECT_EQ(readings[1].kind, CellReading::Kind::Other);
  EXPECT_EQ(readings[2].kind, CellReading::Kind::Empty);
  // A values-only paste takes the shown value, and a save keeps it.
  sheet->Range("C1")->Copy();
  sheet->Range("C2")->PasteSpecial(xlPasteValues);
  EXPECT_EQ(sheet->Range("C2")->Value(), Variant(3.0));
  const WorkbookPtr again = Reopened(book, "formulas_saved.xlsx");
  for (const Case& c : cases) {
    EXPECT_EQ(again->ActiveSheet()->Range(c.cell)->Text(), c.text) << c.cell;
    EXPECT_EQ(again->ActiveSheet()->Range(c.cell)->Formula(), Variant(c.formula)) << c.cell;
  }
  if (!testing::OracleAvailable()) return;
  const json cells = testing::ReadXlsxWithOracle(Folder() / "formulas_saved.xlsx")["sheets"][0]["cells"];
  EXPECT_EQ(cells["C1"]["cached"], 3) << cells.dump();
  EXPECT_EQ(cells["A1"]["t"], "s");
}

// A cell's parts are found by their local names whatever the prefix, the
// first of each, never by a name that merely ends like one; its text reads
// the same through each of the forms a file may give it.
TEST_F(HostileFiles, CellsReadWhateverTheirPrefixesAndTextForms) {
  const WorkbookPtr book = OpenSheetPart(
      "<x:sheetData><x:row r=\"1\">"
      "<x:c x:r=\"A1\" x:t=\"inlineStr\"><x:is><x:t>plain</x:t></x:is></x:c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><r><t>rich </t></r><r><t>runs</t></r><rPh><t>skip</t></rPh></is></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>bell_x0007_here</t></is></c>"
      "<c r=\"D1\" t=\"str\"><v>caf\xE9</v></c>"
      "<c r=\"E1\" t=\"inlineStr\"><is><t>caf\xC3\xA9</t></is></c>"
      "<c r=\"F1\"><xv>9</xv><v>2.5</v><v>7</v></c>"
      "<c r=\"G1\" tt=\"s\" t=\"inlineStr\" t=\"n\"><is><t>first type</t></is></c>"
      "<c r=\"H1\" t=\"str\"/>"
      "<c r=\"I1\" t=\"inlineStr\"><is><t>plain</t></is></c>"
      "</x:row></x:sheetData>",
      "forms.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  const struct {
    const char* cell;
    Variant value;
  } cases[] = {
      {"A1", Variant("plain")},
      {"B1", Variant("rich runs")},
      {"C1", Variant("bell\x07here")},
      {"D1", Variant("caf\xC3\xA9")},  // Windows-1252 made UTF-8
      {"E1", Variant("caf\xC3\xA9")},
      {"F1", Variant(2.5)},
      {"G1", Variant("first type")},
      {"H1", Variant()},
      {"I1", Variant("plain")},
  };
  for (const auto& c : cases) EXPECT_EQ(sheet->Range(c.cell)->Value(), c.value) << c.cell;
}

TEST_F(HostileFiles, NumbersNoIntegerHoldsReadAsAbsent) {
  // Under the sanitizers, a cast of any of them to an integer aborts.
  const WorkbookPtr book = Open("ranges.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  EXPECT_EQ(sheet->Range("A1")->Value(), Variant());
  EXPECT_EQ(sheet->Range("B1")->Value(), Variant());
  EXPECT_EQ(sheet->Range("E1")->Value(), Variant());
  EXPECT_EQ(sheet->Range("C1")->Value(), Variant(1.0));
  EXPECT_EQ(sheet->Range("D1")->Value(), Variant(2.0));
  EXPECT_EQ(sheet->Range("A1")->RowHeight(), 409);
}

TEST_F(HostileFiles, ATimeOfDayAloneReadsBackAsThatTime) {
  const WorkbookPtr book = Open("ranges.xlsx");
  EXPECT_EQ(book->ActiveSheet()->Range("F1")->Value(), Variant(runtime::Date(0.5)));
  book->ActiveSheet()->Range("G1")->Value(Variant(runtime::Date(0.25)));
  book->ActiveSheet()->Range("H1")->Value(Variant(runtime::DateSerial(1900, 1, 1)));
  const WorkbookPtr again = Reopened(book, "times.xlsx");
  EXPECT_EQ(again->ActiveSheet()->Range("F1")->Value(), Variant(runtime::Date(0.5)));
  EXPECT_EQ(again->ActiveSheet()->Range("G1")->Value(), Variant(runtime::Date(0.25)));
  EXPECT_EQ(again->ActiveSheet()->Range("H1")->Value(), Variant(runtime::DateSerial(1900, 1, 1)));
}

TEST_F(HostileFiles, ColumnRangesReachTheLastColumn) {
  const WorkbookPtr book = Open("sparse.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  for (const int32_t column : {1, 1025, 1026, 16384}) {
    EXPECT_NEAR(sheet->Columns(column)->ColumnWidth(), 4.29, 0.01) << column;
  }
}

TEST_F(HostileFiles, OverlappingColumnRangesLeaveTheLastRangesWord) {
  const struct {
    const char* cols;
    const char* columns;  // A to G
  } cases[] = {
      {R"(<col min="2" max="6" width="10"/><col min="4" max="5" hidden="1"/>)",
       "8.43 9.29 9.29 hidden hidden 9.29 8.43 of 6"},
      {R"(<col min="1" max="3" hidden="1" width="10"/><col min="2" max="2" width="5"/>)",
       "hidden 4.29 hidden 8.43 8.43 8.43 8.43 of 3"},
      // A range with neither width nor hidden changes nothing, not even the
      // columns stored.
      {R"(<col min="1" max="4" width="10"/><col min="2" max="9" style="1"/><col min="3" max="3" hidden="0"/>)",
       "9.29 9.29 9.29 9.29 8.43 8.43 8.43 of 4"},
      {R"(<col min="1" max="2" width="5"/><col min="1" max="2" width="10"/><col min="2" max="3" width="1"/>)",
       "9.29 0.29 0.29 8.43 8.43 8.43 8.43 of 3"},
      // A width that is no number is the standard width, over what was set.
      {R"(<col min="1" max="7" hidden="1"/><col min="3" max="5" width="x"/><col min="7" max="7" width="5"/>)",
       "hidden hidden 8.43 8.43 8.43 hidden 4.29 of 7"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const WorkbookPtr book =
        OpenSheetPart(std::string("<cols>") + c.cols + "</cols><sheetData/>", "cols" + std::to_string(++n) + ".xlsx");
    EXPECT_EQ(ColumnsOf(book->ActiveSheet(), 7), c.columns) << c.cols;
    book->Close();
  }
}

// A column number reads the same whether its digits come plain, padded, or
// in any other form a number may take.
TEST_F(HostileFiles, ColumnNumbersReadAlikeInEveryForm) {
  const struct {
    const char* min;
    const char* max;
    const char* columns;  // A to E
  } cases[] = {
      {"2", "3", "8.43 9.29 9.29 8.43 8.43 of 3"},
      {"000000002", "0000000004", "8.43 9.29 9.29 9.29 8.43 of 4"},
      {" 2", "+3", "8.43 9.29 9.29 8.43 8.43 of 3"},
      {"1.9", "3e0", "9.29 9.29 9.29 8.43 8.43 of 3"},
      {"12", "15", "8.43 8.43 8.43 8.43 8.43 of 15"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string cols = std::string(R"(<cols><col min=")") + c.min + R"(" max=")" + c.max +
                             R"(" width="10"/></cols><sheetData/>)";
    const WorkbookPtr book = OpenSheetPart(cols, "numbers" + std::to_string(++n) + ".xlsx");
    EXPECT_EQ(ColumnsOf(book->ActiveSheet(), 5), c.columns) << c.min << " " << c.max;
    EXPECT_NEAR(book->ActiveSheet()->State().data.ColumnWidth(std::atoi(c.max)), 9.29, 0.01) << c.max;
    book->Close();
  }
}

TEST_F(HostileFiles, ManyRangesOverEveryColumnCostTheirCountNotTheirWidth) {
  // 50,000 ranges of 16,384 columns each once took 800 million steps.
  std::string cols = "<cols>";
  for (int i = 0; i < 25000; ++i) {
    cols += R"(<col min="1" max="16384" hidden="1"/><col min="1" max="16384" width="10"/>)";
  }
  cols += R"(<col min="2" max="3" width="5"/></cols><sheetData/>)";
  const WorkbookPtr book = OpenSheetPart(cols, "cols.xlsx");
  EXPECT_EQ(ColumnsOf(book->ActiveSheet(), 4), "9.29 4.29 4.29 9.29 of 16384");
  EXPECT_EQ(book->ActiveSheet()->State().data.ColumnWidth(16384), 9.29);
}

TEST_F(HostileFiles, EscapedControlCharactersReadBackEverywhere) {
  const WorkbookPtr book = Open("controls.xlsx");
  const WorksheetPtr sheet = book->ActiveSheet();
  EXPECT_EQ(sheet->Range("A1")->Value(), Variant("bell\x07here"));
  EXPECT_EQ(sheet->Range("A1")->NumberFormat(), "0.0\x03");
  EXPECT_EQ(sheet->Range("A1")->Font()->Name(), "Fo\x04nt");
  EXPECT_EQ(sheet->Range("A1")->Style(), "St\x05yle");
  EXPECT_EQ(sheet->Hyperlinks()->Item(1)->ScreenTip(), "tip\x01here");
  ASSERT_EQ(book->State().customProperties.size(), 1u);
  EXPECT_EQ(book->State().customProperties[0].second, "a\x06" "b");
}

// Every text that goes into a part: openpyxl must read the file, and our
// reader must give back what was written.
TEST_F(HostileFiles, ControlCharactersInEveryTextOfAPartAreEscaped) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  const WorksheetPtr sheet = book->ActiveSheet();
  sheet->Range("A1")->Value(Variant(std::string("x\x01y")));
  sheet->Range("A1")->NumberFormat(std::string("0.0\x02"));
  sheet->Range("A1")->Font()->Name(std::string("Fo\x03nt"));
  const StylePtr style = book->Styles()->Add(std::string("St\x04yle"));
  style->NumberFormat("0.00");
  sheet->Range("B1")->Style(std::string("St\x04yle"));
  sheet->Hyperlinks()->Add(sheet->Range("C1"), "", "'Sheet1'!$A$1", std::string("tip\x05"),
                           std::string("shown\x06"));
  book->State().customProperties.emplace_back(std::string("Pro\x0Bp"), std::string("va\x0Clue"));
  const fs::path path = Folder() / "controls_saved.xlsx";
  book->SaveAs(path.string());
  if (testing::OracleAvailable()) {
    const json read = testing::ReadXlsxWithOracle(path);
    EXPECT_EQ(read["sheets"][0]["cells"]["A1"]["v"], "x\x01y");
  }
  book->Close();
  const WorkbookPtr again = app_->Workbooks()->Open(path.string());
  const WorksheetPtr read = again->ActiveSheet();
  EXPECT_EQ(read->Range("A1")->NumberFormat(), "0.0\x02");
  EXPECT_EQ(read->Range("A1")->Font()->Name(), "Fo\x03nt");
  EXPECT_EQ(read->Range("B1")->Style(), "St\x04yle");
  EXPECT_EQ(read->Range("C1")->Value(), Variant("shown\x06"));
  EXPECT_EQ(read->Hyperlinks()->Item(1)->ScreenTip(), "tip\x05");
  ASSERT_EQ(again->State().customProperties.size(), 1u);
  EXPECT_EQ(again->State().customProperties[0].first, "Pro\x0Bp");
  EXPECT_EQ(again->State().customProperties[0].second, "va\x0Clue");
}

TEST_F(HostileFiles, SheetNamesWithApostrophesSaveTheirNamesAndPrintAreas) {
  const WorkbookPtr opened = Open("apostrophe.xlsx");
  EXPECT_EQ(opened->ActiveSheet()->Name(), "O'Brien");
  EXPECT_EQ(opened->ActiveSheet()->PageSetup()->PrintArea(), "$A$1:$B$2,$D$1:$E$2");
  EXPECT_EQ(opened->ActiveSheet()->Names()->Item(1)->RefersTo(), "='O''Brien'!$A$1");
  const WorksheetPtr second = opened->Worksheets()->Add(nullptr, opened->ActiveSheet());
  second->Name("It's");
  second->Names()->Add("Total", "='It''s'!$B$2", false);
  second->PageSetup()->PrintArea("A1:A2,C3");
  second->Hyperlinks()->Add(second->Range("A1"), "", "=Total", "to the total");
  // The library looks a name's sheet up by the text before the first "!".
  const WorksheetPtr third = opened->Worksheets()->Add(nullptr, second);
  third->Name("Q1!Q2");
  third->Names()->Add("Total", "='Q1!Q2'!$C$3", false);
  third->PageSetup()->PrintArea("A1,B2");
  const fs::path path = Folder() / "apostrophes_saved.xlsx";
  opened->SaveAs(path.string());
  opened->Close();

  const WorkbookPtr again = app_->Workbooks()->Open(path.string());
  const WorksheetPtr its = again->Worksheets()->Item("It's");
  EXPECT_EQ(again->Worksheets()->Item("O'Brien")->PageSetup()->PrintArea(), "$A$1:$B$2,$D$1:$E$2");
  EXPECT_EQ(its->PageSetup()->PrintArea(), "$A$1:$A$2,$C$3");
  EXPECT_EQ(its->Names()->Item("Total")->RefersTo(), "='It''s'!$B$2");
  EXPECT_FALSE(its->Names()->Item("Total")->Visible());
  const WorksheetPtr bang = again->Worksheets()->Item("Q1!Q2");
  EXPECT_EQ(bang->Names()->Item("Total")->RefersTo(), "='Q1!Q2'!$C$3");
  EXPECT_EQ(bang->PageSetup()->PrintArea(), "$A$1,$B$2");
  if (!testing::OracleAvailable()) return;
  const json read = testing::ReadXlsxWithOracle(path);
  ASSERT_EQ(read["sheets"].size(), 3u);
  // A link to a sheet-level name names its sheet: the file looks names up
  // from the workbook.
  EXPECT_EQ(read["sheets"][1]["hyperlinks"][0]["location"], "'It''s'!Total");
  std::set<std::string> names;
  for (const json& n : read["names"]) names.insert(json::array({n["scope"], n["name"], n["refers_to"]}).dump());
  EXPECT_EQ(names, (std::set<std::string>{R"(["It's","Total","'It''s'!$B$2"])", R"(["O'Brien","Total","'O''Brien'!$A$1"])",
                                          R"(["Q1!Q2","Total","'Q1!Q2'!$C$3"])"}));
}

TEST_F(HostileFiles, DataReachesTheReaderOnlyWhenMeantAsAWorkbook) {
  // A zip under a text's name, or opened as text, is text: its bytes are
  // cells, never parts.
  for (const char* name : {"spool.txt", "SPOOL.CSV"}) {
    const WorkbookPtr book = app_->Workbooks()->Open(Fixture("deep.xlsx", name).string());
    EXPECT_EQ(book->FileFormat(), xlCurrentPlatformText) << name;
    EXPECT_EQ(book->ActiveSheet()->Range("A1")->Text().substr(0, 2), "PK") << name;
    book->Close();
  }
  const WorkbookPtr spool = app_->Workbooks()->OpenText(Fixture("deep.xlsx", "spool.tmp").string());
  EXPECT_EQ(spool->FileFormat(), xlCurrentPlatformText);
  spool->Close();
}

TEST_F(HostileFiles, APipeIsRefusedInsteadOfBlocking) {
  const fs::path fifo = Folder() / "report.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [&] {
    try {
      app_->Workbooks()->Open(fifo.string());
      return std::string("opened");
    } catch (const runtime::ComError& e) {
      return e.Description();
    }
  });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Unblock the reader so the test ends, then fail.
    std::ofstream(fifo) << "x";
    FAIL() << "Workbooks.Open blocked on a pipe";
  }
  EXPECT_EQ(opened.get(), "'" + fifo.string() + "' is no regular file");
}

TEST_F(HostileFiles, AnEndlessLineIsCutOrRefusedWhileItGrows) {
  internal::SheetData data;
  std::vector<std::string> notes;
  internal::TextImporter importer(data, notes);
  // 40 MiB of one field, fed in pieces: the line never ends, and the
  // importer keeps no more of it than a cell holds.
  const std::string piece(1 << 20, 'x');
  for (int i = 0; i < 40; ++i) importer.Feed(piece);
  importer.Feed("\tnext\r\n");
  importer.Finish();
  EXPECT_EQ(data.Find(1, 1)->kind, internal::CellKind::Text);
  EXPECT_EQ(data.Text(data.Find(1, 1)->id).size(), 32767u);
  EXPECT_EQ(data.Text(data.Find(1, 2)->id), "next");
  EXPECT_EQ(notes, std::vector<std::string>{"Row 1, column 1: 41943040 characters cut to 32767"});

  // Too many fields is refused before the line ends.
  internal::SheetData other;
  internal::TextImporter refusing(other, notes);
  const runtime::ComError error = ErrorRaisedBy([&] { refusing.Feed(std::string(16384, '\t')); });
  EXPECT_EQ(error.Description(),
            "Line 1 has more than 16,384 fields, more than a sheet holds; the text is not opened");
}

TEST_F(HostileFiles, ARowFilledRightToLeftHoldsEveryCell) {
  const WorksheetPtr sheet = NewSheet();
  for (int32_t column = 3000; column >= 1; --column) sheet->Cells(1, column)->Value(Variant(double(column)));
  // A lone cell in its column costs its band's entries there, about 500 bytes.
  EXPECT_LE(sheet->State().data.CellBytes(), 3000u * 640);
  for (const int32_t column : {1, 2, 1499, 3000}) {
    EXPECT_EQ(sheet->Cells(1, column)->Value(), Variant(double(column)));
  }
  EXPECT_EQ(sheet->UsedRange()->Address(), "$A$1:$DKJ$1");
}

}  // namespace
}  // namespace spreadsheet
