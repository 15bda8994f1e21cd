// Helpers of the workbook services' tests (included by *_test.cpp only): a
// private prefix whose registry names the install folder "C:\App" (on disk
// below the prefix's drive C) with its "Logs" folder and the status monitor
// switches, a running application whose active workbook is "Book1.xlsx",
// and the log's lines read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/registry_values.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/worksheet.hpp"

namespace bookforge::testing {

inline constexpr const char* kSetupKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup";
inline constexpr const char* kStatusSettingsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor\\Settings";

using runtime::testing::RemoveValue;
using runtime::testing::SetValue;

// The running application for the object's lifetime, withdrawn afterwards.
class RunningApplication {
public:
  explicit RunningApplication(spreadsheet::ApplicationPtr app = std::make_shared<spreadsheet::Application>())
      : app_(std::move(app)) {
    spreadsheet::SetRunningApplication(app_);
  }
  ~RunningApplication() { spreadsheet::SetRunningApplication(nullptr); }
  RunningApplication(const RunningApplication&) = delete;
  RunningApplication& operator=(const RunningApplication&) = delete;

  const spreadsheet::ApplicationPtr& App() const { return app_; }

private:
  spreadsheet::ApplicationPtr app_;
};

// A new workbook of `app` saved as `name` in `folder`, active.
inline spreadsheet::WorkbookPtr SavedWorkbook(const spreadsheet::ApplicationPtr& app,
                                              const std::filesystem::path& folder, std::string_view name) {
  auto book = app->Workbooks()->Add();
  book->SaveAs((folder / name).string());
  return book;
}

// A private world: install folder "C:\App" with "Logs", logging of every
// level, and a running application with "Book1.xlsx" active.
class LogWorld {
public:
  LogWorld() {
    std::filesystem::create_directories(Install() / "Logs");
    SetValue(kSetupKey, "AppRootFolder", "C:\\App");
    SetValue(kStatusSettingsKey, "Logging", "True");
    SetValue(kStatusSettingsKey, "LogLevel", "3");
    SavedWorkbook(running_.App(), prefix_.Path(), "Book1.xlsx");
  }

  std::filesystem::path Install() const { return prefix_.Path() / "drive_c" / "App"; }
  std::filesystem::path Log() const { return Install() / "Logs" / "StatusMonitor.log"; }
  std::filesystem::path Folder() const { return prefix_.Path(); }
  const spreadsheet::ApplicationPtr& App() const { return running_.App(); }

  // The log's lines without their time stamps ("yyyy-mm-dd hh:mm:ss ").
  std::vector<std::string> LogLines() const {
    const std::string text = runtime::testing::ReadFile(Log());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      lines.push_back(line.size() >= 20 ? line.substr(20) : line);
      start = end + 2;
    }
    return lines;
  }

private:
  runtime::testing::TempPrefix prefix_;
  RunningApplication running_;
};


// One server sheet of a cross-server report as the data server writes it:
// nine lines, the summary's title lines from row 10, its two header rows
// (12, 13), a totals row (15) and the summary rows from row 16, an empty
// line, then the pace control block with the cross-server rows.
struct ServerSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;  // the summary's values, one text per column
  std::vector<std::string> heading1;           // GenericHeading1; its size is NumSumCols
  std::vector<std::string> heading2;
  std::vector<std::string> weightFlags;        // WeightFactors
  std::vector<std::string> types;              // AggregationTypes
  int numWgtFactors = 0;
  std::string reportLine = "Report: C:\\reports\\Traffic Daily";
  std::string templateLine = "Template: C:\\tpl\\Std.xlt";
  bool serverId = true;
  bool crossServerRows = true;
};

inline std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += "\t" + item;
  return text;
}

inline std::string ServerText(const ServerSheet& s) {
  std::string text;
  for (int row = 1; row <= 9; ++row) text += "Line " + std::to_string(row) + "\r\n";
  text += s.reportLine + "\r\n" + s.templateLine + "\r\n";
  text += Joined(s.heading1) + "\r\n" + Joined(s.heading2) + "\r\nHighlight\r\nSummary\r\n";
  for (size_t i = 0; i < s.rows.size(); ++i) text += "e" + std::to_string(i + 1) + Joined(s.rows[i]) + "\r\n";
  const int n = static_cast<int>(s.heading1.size());
  const int dataEnd = 15 + static_cast<int>(s.rows.size());
  text += "\r\n_PACE_CONTROL_INFORMATION_\r\n";
  text += "NumIndCols\t2\r\nNumSumCols\t" + std::to_string(n) +
          "\r\nNumNHighCols\t2\r\nSaveAsType\t1\r\nUserDefinedMacro\tNone\r\nLowRank\t1\r\nHighRank\t10\r\n"
          "Orientation\tLandscape\r\nIndGraphType\tNone\r\nSumGraphType\tBar\r\nReportCompInd\tNone\r\n"
          "ReportCompSummary\tEntity\r\nReduction\tAuto\r\nManRedRatio\t100\r\nPagesWide\t1\r\nPagesTall\t2\r\n"
          "StyleSheet\tDefault\r\nHideFields\tNone\r\nSumSortInfo\tNone\r\nIndSortInfo\tNone\r\n"
          "SummColLabels" + Joined(s.heading1) + "\r\nIndColLabels\tCalls\tDrops\r\nNHighColLabels\tNone\r\n"
          "ReportType\t1\r\nSplitColumns\t0\r\nEntityListStart\r\nEntityListEnd\r\n"
          "SummaryReport\t10\t" + std::to_string(dataEnd) + "\t15\t11\t12\t13\t14\r\n"
          "NHighReport\tNone\r\nErrorReport\tNone\r\nMissingReport\tNone\r\ndirectory\tC:\\Reports\r\n"
          "filename\t=\"Daily Traffic\"\r\ntodisplay\t1\r\ntoprinter\t0\r\ntofile\t0\r\n";
  if (s.crossServerRows) {
    text += "AggregationTypes" + Joined(s.types) + "\r\nWeightFactors" + Joined(s.weightFlags) +
            "\r\nGenericHeading1" + Joined(s.heading1) + "\r\nGenericHeading2" + Joined(s.heading2) +
            "\r\nNumWgtFactors\t" + std::to_string(s.numWgtFactors) + "\r\n";
  }
  text += "_PACE_CONTROL_INFORMATION_";
  return text;
}

// A workbook of `app` holding one sheet per entry, in order: each opened
// from its text (a text of its own when `plain` is given instead), moved
// into the first one's workbook, and given the sheet-level name "ServerID"
// when it asks for it. The first sheet is active.
inline spreadsheet::WorkbookPtr CrossServerBook(const spreadsheet::ApplicationPtr& app,
                                                const std::filesystem::path& folder,
                                                const std::vector<ServerSheet>& sheets) {
  spreadsheet::WorkbookPtr book;
  for (const ServerSheet& s : sheets) {
    const std::filesystem::path path = folder / (s.name + ".txt");
    runtime::testing::WriteFile(path, s.heading1.empty() && s.rows.empty() ? std::string("Notes\r\n") : ServerText(s));
    const spreadsheet::WorkbookPtr opened = app->Workbooks()->Open(path.string());
    const spreadsheet::WorksheetPtr sheet = opened->Worksheets()->Item(1);
    if (!book) {
      book = opened;
    } else {
      sheet->Move(nullptr, book->Worksheets()->Item(book->Worksheets()->Count()));
    }
    if (s.serverId) sheet->Names()->Add("ServerID", runtime::Variant(sheet->Range("A1")));
  }
  book->Worksheets()->Item(1)->Activate();
  return book;
}

}  // namespace bookforge::testing
