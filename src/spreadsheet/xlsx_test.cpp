#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/date.hpp"
#include "spreadsheet/hyperlinks.hpp"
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
using runtime::testing::ReadFile;
using runtime::testing::WriteFile;
using testing::ErrorOf;
using testing::ErrorRaisedBy;

class XlsxFiles : public testing::ModelTest {
protected:
  // The longest text a cell holds, in two-byte characters: more bytes than
  // the writer library lets a text have.
  static std::string LongText() {
    std::string text;
    for (int i = 0; i < kMaxCellChars; ++i) text += "é";
    return text;
  }

  void SetUp() override {
    if (!testing::OracleAvailable()) GTEST_SKIP() << "openpyxl is not installed";
  }

  // A workbook holding what a saved report must keep.
  WorkbookPtr ReportBook() {
    const WorkbookPtr book = app_->Workbooks()->Add();
    const WorksheetPtr data = book->ActiveSheet();
    data->Name("Data");
    data->Range("A1")->Value(1.5);
    data->Range("B1")->Value(" leading blank");
    data->Range("C1")->Value(std::string("bell\x07here"));
    data->Range("D1")->Value("Приём 北京");
    data->Range("E1")->Value(true);
    data->Range("F1")->Value(runtime::DateSerial(2024, 2, 29));
    data->Range("G1")->Value("=\"0123\"");
    data->Range("H1")->Value("_x0041_ stays");
    data->Range("A2")->Value(-42.0);
    data->Range("B2")->Value(LongText());
    data->Range("A3")->Value(runtime::Date(runtime::DateSerial(2003, 7, 1).Serial() + 0.5));
    data->Range("A5")->Value("hidden row");
    data->Rows(5)->Hidden(true);
    data->Columns("C")->ColumnWidth(0);
    data->Columns("D")->ColumnWidth(20);
    book->Names()->Add("Visible1", "=Data!$A$1:$B$2");
    data->Names()->Add("HyperLSum", "=Data!$A$2", false);
    const WorksheetPtr second = book->Worksheets()->Add(nullptr, data);
    second->Name("Summary");
    second->Names()->Add("HyperLSum", "=Summary!$B$3", false);
    second->Range("A1")->Value("to data");
    second->Hyperlinks()->Add(second->Range("A1"), "", "'Data'!$A$2", "Go to the data");
    second->PageSetup()->PrintTitleRows("$1:$2");
    second->PageSetup()->Orientation(xlLandscape);
    data->Activate();
    return book;
  }
};

TEST_F(XlsxFiles, OpenpyxlReadsBackWhatWasWritten) {
  const WorkbookPtr book = ReportBook();
  const fs::path path = Folder() / "report.xlsx";
  book->SaveAs(path.string());
  EXPECT_EQ(book->Name(), "report.xlsx");
  EXPECT_EQ(book->FileFormat(), xlOpenXMLWorkbook);

  const json read = testing::ReadXlsxWithOracle(path);
  ASSERT_EQ(read["sheets"].size(), 2u);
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
  EXPECT_EQ(cells["F1"]["t"], "d");
  EXPECT_EQ(cells["F1"]["v"], "2024-02-29 00:00:00");
  EXPECT_EQ(cells["F1"]["format"], "yyyy/mm/dd");
  EXPECT_EQ(cells["G1"]["t"], "f");
  EXPECT_EQ(cells["G1"]["v"], "=\"0123\"");
  EXPECT_EQ(cells["G1"]["cached"], "0123");
  EXPECT_EQ(cells["H1"]["v"], "_x0041_ stays");
  EXPECT_EQ(cells["A2"]["v"], -42.0);
  EXPECT_EQ(cells["B2"]["v"], LongText());
  EXPECT_EQ(cells["A3"]["v"], "2003-07-01 12:00:00");
  EXPECT_EQ(cells["A3"]["format"], "yyyy/mm/dd hh:mm:ss");
  EXPECT_EQ(data["hidden_rows"], json::array({5}));
  EXPECT_EQ(data["columns"]["C"]["hidden"], true);
  EXPECT_EQ(data["columns"]["C"]["width"], 0.0);
  EXPECT_NEAR(data["columns"]["D"]["width"].get<double>(), 20.0, 0.75);

  const json& summary = read["sheets"][1];
  ASSERT_EQ(summary["hyperlinks"].size(), 1u);
  EXPECT_EQ(summary["hyperlinks"][0]["ref"], "A1");
  EXPECT_EQ(summary["hyperlinks"][0]["location"], "'Data'!$A$2");
  EXPECT_EQ(summary["hyperlinks"][0]["tooltip"], "Go to the data");
  EXPECT_EQ(summary["cells"]["A1"]["v"], "to data");
  EXPECT_EQ(summary["print_title_rows"], "$1:$2");
  EXPECT_EQ(summary["orientation"], "landscape");

  json names = json::array();
  for (const json& n : read["names"]) names.push_back({n["name"], n["scope"], n["hidden"], n["refers_to"]});
  EXPECT_EQ(names, json::parse(
                       R"([["HyperLSum","Data",true,"Data!$A$2"],["HyperLSum","Summary",true,"Summary!$B$3"],
                                   ["Visible1",null,false,"Data!$A$1:$B$2"]])"))
      << read["names"].dump();
}

TEST_F(XlsxFiles, ASaveThatFailsLeavesTheEarlierFile) {
  const WorkbookPtr book = app_->Workbooks()->Add();
  book->ActiveSheet()->Range("A1")->Value("x");
  const fs::path path = Folder() / "kept.xlsx";
  WriteFile(path, "earlier");
  // A name longer than the file's defined-name record holds cannot be written.
  book->Names()->Add(std::string(200, 'N'), "=Sheet1!$A$1");
  const runtime::ComError error = ErrorRaisedBy([&] { book->SaveAs(path.string()); });
  EXPECT_EQ(error.Number(), kErrApplication);
  EXPECT_NE(error.Description().find(std::string(200, 'N')), std::string::npos) << error.Description();
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace spreadsheet
