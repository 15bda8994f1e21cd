// Report texts built from arbitrary bytes (markers, row names, TABs,
// numbers, ="..." forms and stray bytes, alone or spliced into a sound
// block), opened through the workbook model, then read and written back:
// only ComErrors may come out, and the application's switches are on again
// afterwards.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/testing/scratch_folder.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

// Order matters here: the sound block takes the first 24 names, up to SplitColumns, and the quoted
// token in Tokens can reach just the first 16.
constexpr std::array<std::string_view, 48> kRowNames = {
    "NumIndCols",     "NumSumCols",      "NumNHighCols",  "SaveAsType",     "UserDefinedMacro", "LowRank",
    "HighRank",       "Orientation",     "IndGraphType",  "SumGraphType",   "ReportCompInd",    "ReportCompSummary",
    "Reduction",      "ManRedRatio",     "PagesWide",     "PagesTall",      "StyleSheet",       "ToDisplay",
    "ToPrinter",      "ToFile",          "Directory",     "FileName",       "ReportType",       "SplitColumns",
    "NumWgtFactors",  "HideFields",      "SumSortInfo",   "IndSortInfo",    "SummColLabels",    "IndColLabels",
    "NHighColLabels", "AggregationTypes", "WeightFactors", "GenericHeading1", "GenericHeading2", "EntityListStart",
    "EntityListEnd",  "SummaryReport",   "NHighReport",   "ErrorReport",    "MissingReport",    "filename",
    "todisplay",      "tofile",          "Summary",       "ControlStart",   "ControlEnd",       "Cell 1",
};

// A sound block: the rows the reader needs, with one entity and a summary.
std::string SoundBlock() {
  std::string text = "Data\t1\r\n\r\n_PACE_CONTROL_INFORMATION_\r\n";
  // Gives each of these rows the value 1; the rows that need another shape are written out below.
  for (size_t i = 0; i < 24; ++i) text += std::string(kRowNames[i]) + "\t1\r\n";
  text +=
      "HideFields\t3\r\nSumSortInfo\t1\t1\r\nIndSortInfo\tNone\r\nEntityListStart\r\n"
      "Cell 1\t1\t9\t5\t2\t3\t4\t2\r\nEntityListEnd\r\nSummaryReport\t1\t9\t5\t2\t3\t4\t2\r\n"
      "NHighReport\tNone\r\nErrorReport\tNone\r\nMissingReport\tNone\r\nfilename\t=\"Daily\"\r\n"
      "_PACE_CONTROL_INFORMATION_";
  return text;
}

// Turns each byte into one token, picked by its low four bits; the high four bits vary the number,
// name or raw byte. A small mutation of the input thus changes whole fields of the report.
std::string Tokens(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    switch (b % 16) {
      case 0: text += "_PACE_CONTROL_INFORMATION_"; break;
      case 1: text += "\r\n"; break;
      case 2: text += '\t'; break;
      // b / 16 alone reaches 16 names, so the next byte is added to reach all 48. That byte is
      // only peeked at and still yields its own token: 0x23 followed by 50 gives (2 + 50) % 48 =
      // 4, UserDefinedMacro, and then 50 writes a TAB.
      case 3: text += kRowNames[(b / 16 + (i + 1 < size ? data[i + 1] : 0)) % kRowNames.size()]; break;
      case 4: text += std::to_string(b / 16); break;
      case 5: text += "=\"" + std::string(kRowNames[b / 16]) + "\""; break;
      case 6: text += "None"; break;
      case 7: text += "\t-1"; break;
      case 8: text += "\t70000"; break;
      case 9: text += "\t1e300"; break;
      case 10: text += "=\"a\"\"b\""; break;
      case 11: text += "=\""; break;
      case 12: text += '\r'; break;
      case 13: text += '\n'; break;
      case 14: text += "\t2026/12/01"; break;
      // Reached when the low four bits are 15, so the raw bytes run from 0x0F to 0xFF, and those
      // from 0x8F up are outside ASCII.
      default: text += static_cast<char>(b); break;
    }
  }
  return text;
}

std::filesystem::path Folder() {
  // Static, so one folder serves all inputs of the process and the report file is overwritten each
  // time.
  static const runtime::testing::ScratchFolder folder("sheetplan_fuzz");
  return folder.Path();
}

}  // namespace

NERIMO_FUZZ_TARGET(traffic_pci)(const uint8_t* data, size_t size) {
  std::string text;
  // An odd first byte selects splicing and the second gives the position; neither becomes a token
  // then. With an even first byte the whole input is tokens.
  if (size > 0 && data[0] % 2 == 1) {
    // Splice the tokens into a sound block, so the reader gets far.
    text = SoundBlock();
    // Scales the byte to the block's length: 128 lands at the middle, and 255 still falls short of
    // the end. An input of one byte uses the end.
    const size_t at = size > 1 ? (data[1] * text.size()) / 256 : text.size();
    // The min keeps the pointer and the length within the input when it has a single byte.
    text.insert(at, Tokens(data + std::min<size_t>(size, 2), size - std::min<size_t>(size, 2)));
  } else {
    text = Tokens(data, size);
  }
  const std::filesystem::path path = Folder() / "report.txt";
  {
    // Binary mode leaves the CR and LF bytes as built. The enclosing scope closes the stream, so
    // the text is written out before Open reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  const auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::WorkbookPtr book;
  try {
    book = app->Workbooks()->Open(path.string());
  } catch (const runtime::ComError&) {
    // A refused file is an accepted outcome.
    return 0;
  }
  const spreadsheet::WorksheetPtr sheet = book->ActiveSheet();
  for (int pass = 0; pass < 2; ++pass) {
    // A new reader for each pass, over the same sheet: the second pass meets whatever the first
    // left there, including a save that stopped halfway.
    sheetplan::CTrafficPCI pci;
    try {
      pci.Init(sheet);
      (void)pci.GetReportRangesByType(sheetplan::eAll);
      pci.SaveData();
    } catch (const runtime::ComError&) {
    }
    // Stands after the catch so that it runs whether the pass succeeded or raised. logic_error is
    // not caught here and so ends the run as a failure.
    if (!app->ScreenUpdating() || !app->DisplayAlerts()) throw std::logic_error("switches left off");
  }
  book->Close();
  return 0;
}
