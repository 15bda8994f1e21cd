// Cross-server workbooks made from arbitrary bytes: one to three server
// sheets whose summaries hold numbers, texts and empty cells, with random
// aggregation type labels, weight flags and weight-column counts. Building
// the Summary sheet either succeeds or raises a ComError.
//
// Every input writes and opens up to three files and builds a whole report
// (some 90 ms under the sanitizers) over a small space of shapes: the tests
// take 80 inputs, not 2,000.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bookforge/cxserver_rpt.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/testing/scratch_folder.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

// A byte modulo 12 picks the label: byte 0 gives NA, which the report writes as a blank cell, and
// byte 6 gives a sum that differs from Sum only in case.
constexpr std::array<std::string_view, 12> kTypes = {"NA",  "Sum", "Average", "Constant", "Min", "Max",
                                                     "sum", "",    "Count",   "x@y",      "1",   "None"};
// The report converts these texts to integers and takes a non-zero one as set, so 1 and -1 are
// set, 0 is not, and x is no number at all.
constexpr std::array<std::string_view, 6> kFlags = {"0", "1", "", "x", "-1", "2.5"};

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Past the end it keeps returning 0, so an empty input still describes a complete workbook: one
  // server, one column, no weight columns and no data rows.
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The remainder picks the kind of cell and the same byte its content: byte 1 gives text1, 2 gives
// -98, 3 gives 3.5, 4 gives 1e4 and 5 gives 1.
std::string Cell(Bytes& bytes) {
  const uint8_t b = bytes.Next();
  switch (b % 6) {
    case 0: return {};
    case 1: return "text" + std::to_string(b);
    case 2: return std::to_string(static_cast<int>(b) - 100);
    case 3: return std::to_string(b) + ".5";
    case 4: return "1e" + std::to_string(b % 40);
    default: return std::to_string(b % 4);
  }
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "\t" + item;
  return text;
}

// The nine filler lines put the Report line on row 10, the headings on rows 12 and 13 and Summary
// on row 15. Data therefore ends on row 15 + rows, the figure written into the SummaryReport line
// below; adding a line above the data means changing those numbers too.
std::string ServerText(Bytes& bytes, int columns, int weights) {
  const int rows = bytes.Next() % 5;
  std::vector<std::string> heading1;
  std::vector<std::string> flags;
  for (int c = 1; c <= columns; ++c) {
    heading1.push_back("H" + std::to_string(c));
    flags.push_back(std::string(kFlags[bytes.Next() % kFlags.size()]));
  }
  std::vector<std::string> types;
  // The number of labels follows the weight columns, not the data columns. With 8 columns and 1
  // weight column the report asks for 7 labels and finds 2.
  for (int c = 0; c <= weights; ++c) types.push_back(std::string(kTypes[bytes.Next() % kTypes.size()]));
  std::string text;
  for (int row = 1; row <= 9; ++row) text += "Line\r\n";
  text += "Report: C:\\r\\Daily\r\nTemplate: Std\r\n" + Joined(heading1) + "\r\n" + Joined(heading1) +
          "\r\nHighlight\r\nSummary\r\n";
  for (int row = 0; row < rows; ++row) {
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) cells.push_back(Cell(bytes));
    text += "e" + Joined(cells) + "\r\n";
  }
  text += "\r\n_PACE_CONTROL_INFORMATION_\r\nNumIndCols\t2\r\nNumSumCols\t" + std::to_string(columns) +
          "\r\nNumNHighCols\t2\r\nSaveAsType\t1\r\nUserDefinedMacro\tNone\r\nLowRank\t1\r\nHighRank\t10\r\n"
          "Orientation\tLandscape\r\nIndGraphType\tNone\r\nSumGraphType\tBar\r\nReportCompInd\tNone\r\n"
          "ReportCompSummary\tEntity\r\nReduction\tAuto\r\nManRedRatio\t100\r\nPagesWide\t1\r\nPagesTall\t2\r\n"
          "StyleSheet\tDefault\r\nHideFields\tNone\r\nSumSortInfo\tNone\r\nIndSortInfo\tNone\r\nSummColLabels" +
          Joined(heading1) +
          "\r\nIndColLabels\tCalls\tDrops\r\nNHighColLabels\tNone\r\nReportType\t1\r\nSplitColumns\t0\r\n"
          "EntityListStart\r\nEntityListEnd\r\nSummaryReport\t10\t" +
          std::to_string(15 + rows) +
          "\t15\t11\t12\t13\t14\r\nNHighReport\tNone\r\nErrorReport\tNone\r\nMissingReport\tNone\r\n"
          "directory\tC:\\R\r\nfilename\tDaily\r\ntodisplay\t1\r\ntoprinter\t0\r\ntofile\t0\r\n"
          "AggregationTypes" +
          Joined(types) + "\r\nWeightFactors" + Joined(flags) + "\r\nGenericHeading1" + Joined(heading1) +
          "\r\nGenericHeading2" + Joined(heading1) + "\r\nNumWgtFactors\t" + std::to_string(weights) +
          "\r\n_PACE_CONTROL_INFORMATION_";
  return text;
}

const std::filesystem::path& Folder() {
  static const runtime::testing::ScratchFolder folder("bookforge_fuzz");
  return folder.Path();
}

}  // namespace

NERIMO_FUZZ_TARGET_RUNS(cross_server, 80)(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  // All servers of one input share the column and weight counts; rows, cells, labels and flags are
  // drawn anew for each.
  const int servers = 1 + bytes.Next() % 3;
  const int columns = 1 + bytes.Next() % 8;
  const int weights = bytes.Next() % 5;
  const auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::SetRunningApplication(app);
  spreadsheet::WorkbookPtr book;
  for (int s = 1; s <= servers; ++s) {
    const std::filesystem::path path = Folder() / ("S" + std::to_string(s) + ".txt");
    {
      // The inner scope closes the stream, and so flushes the text, before Open reads the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << ServerText(bytes, columns, weights);
    }
    const spreadsheet::WorkbookPtr opened = app->Workbooks()->Open(path.string());
    const spreadsheet::WorksheetPtr sheet = opened->Worksheets()->Item(1);
    // The first opened workbook collects the sheets of the later ones, each behind its last sheet,
    // so server order follows file order.
    if (book) sheet->Move(nullptr, book->Worksheets()->Item(book->Worksheets()->Count()));
    else book = opened;
    // Without this name GetPaceControlInfo passes over the sheet.
    sheet->Names()->Add("ServerID", runtime::Variant(sheet->Range("A1")));
  }
  // Only a ComError counts as an accepted refusal; an exception of another type leaves the target
  // and fails the run.
  try {
    bookforge::CXServerRpt report;
    report.CreateReport(book);
  } catch (const runtime::ComError&) {
  }
  // Checked after success and after an error alike, since the report switches updating off while
  // it sets the display options.
  if (!app->ScreenUpdating()) throw std::logic_error("screen updating left off");
  spreadsheet::SetRunningApplication(nullptr);
  return 0;
}
