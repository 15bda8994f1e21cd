#include "reportmacros/main_proc.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {

namespace {

namespace fs = std::filesystem;
using spreadsheet::WorkbookPtr;
using spreadsheet::WorksheetPtr;

constexpr std::string_view kSource = "MainModule.MainProc";
constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";
constexpr size_t kArgumentCount = 20;

// The arguments by their 1-based numbers.
struct Arguments {
  std::vector<runtime::Variant>& values;
  std::string Text(size_t number) const { return runtime::CStr(values.at(number - 1)); }
  bool Flag(size_t number) const { return runtime::CBool(values.at(number - 1)); }
};

// A macro workbook lists its modules; BrinPM.XLS lists none but lies in the
// macro folder beside the workbook the macro runs in.
bool IsMacroWorkbook(const spreadsheet::Workbook& candidate, const spreadsheet::Workbook& macroBook) {
  if (!candidate.CustomProperty("MacroModules").empty()) return true;
  return !macroBook.Path().empty() && candidate.Path() == macroBook.Path();
}

WorkbookPtr ReportWorkbook(spreadsheet::Application& app, const spreadsheet::Workbook& macroBook) {
  if (WorkbookPtr active = app.ActiveWorkbook(); active && !IsMacroWorkbook(*active, macroBook)) return active;
  for (WorkbookPtr& book : app.ActivationOrder()) {
    if (!IsMacroWorkbook(*book, macroBook)) return std::move(book);
  }
  spreadsheet::RaiseAppError(kSource, "No report workbook is open");
}

// The last row of the sheet that holds anything.
int32_t LastRow(spreadsheet::Worksheet& sheet) {
  const auto used = sheet.UsedRange();
  return used->Row() + used->Rows()->Count() - 1;
}

// The block's opening and closing rows: the second-last and the last
// marker of column A; nothing without two.
std::optional<std::pair<int32_t, int32_t>> BlockRows(spreadsheet::Worksheet& sheet) {
  int32_t closing = 0;
  for (int32_t row = LastRow(sheet); row >= 1; --row) {
    if (sheet.Cells(row, 1)->Text() != kMarker) continue;
    if (closing == 0) {
      closing = row;
      continue;
    }
    return std::make_pair(row, closing);
  }
  return std::nullopt;
}

// Trimmed, with the 13 characters a file name cannot hold as "_".
std::string CleanFileName(std::string_view text) {
  std::string name = runtime::Trim(text);
  for (char& c : name) {
    if (std::string_view("\\/:*?\"'<>|;[]").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

// The name without its last extension.
std::string WithoutExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// A sheet name the workbook takes: characters a sheet name cannot hold as
// "_", no quote at either end, at most 31 characters; " (2)", " (3)", ...
// when another sheet has it.
std::string FreeSheetName(std::string_view wanted, const spreadsheet::Worksheet& self, spreadsheet::Workbook& book) {
  std::string base(wanted);
  for (char& c : base) {
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) c = '_';
  }
  while (!base.empty() && base.front() == '\'')
    base.erase(base.begin());
  while (!base.empty() && base.back() == '\'')
    base.pop_back();
  if (base.empty()) base = "Report";
  const auto taken = [&](const std::string& name) {
    for (const WorksheetPtr& sheet : book.Sheets()->Items()) {
      if (sheet.get() != &self && runtime::UCase(sheet->Name()) == runtime::UCase(name)) return true;
    }
    return false;
  };
  const auto fit = [](const std::string& text, int32_t room) { return runtime::Left(text, room); };
  std::string name = fit(base, spreadsheet::kMaxSheetNameChars);
  for (int32_t k = 2; taken(name); ++k) {
    const std::string suffix = " (" + std::to_string(k) + ")";
    name = fit(base, spreadsheet::kMaxSheetNameChars - runtime::Len(suffix)) + suffix;
  }
  return name;
}

// The folder a block's "Directory" names, when it is one; a refused path
// counts as none, so nothing lands beside the program's working folder.
std::optional<fs::path> ExistingFolder(const std::string& directory) {
  if (runtime::Trim(directory).empty()) return std::nullopt;
  try {
    fs::path folder = runtime::LocalPath(directory);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) return folder;
  } catch (const runtime::ComError&) {
  }
  return std::nullopt;
}

}  // namespace

runtime::Variant MainProc(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& macroBook,
                          std::vector<runtime::Variant>& values) {
  if (values.size() < kArgumentCount) runtime::RaisePlatformError(449, std::string(kSource));
  const Arguments args{values};
  const WorkbookPtr book = ReportWorkbook(runtime::Deref(app, kSource), runtime::Deref(macroBook, kSource));
  const WorksheetPtr sheet = runtime::Deref(book, kSource).ActiveSheet();
  spreadsheet::Worksheet& report = runtime::Deref(sheet, kSource);

  std::map<std::string, std::string> settings;
  if (const auto block = BlockRows(report)) {
    report.Rows(std::to_string(block->first) + ":" + std::to_string(block->second))->Hidden(true);
    for (int32_t row = block->first + 1; row < block->second; ++row) {
      const std::string name = runtime::LCase(report.Cells(row, 1)->Text());
      if (name == "filename" || name == "directory" || name == "toprinter" || name == "todisplay") {
        settings.emplace(name, report.Cells(row, 2)->Text());
      }
    }
  }

  const bool enterprise = !args.Text(10).empty();
  std::string sheetName = args.Text(7);
  if (enterprise) sheetName = args.Text(14) == "S" ? args.Text(12) : args.Text(7) + "-" + args.Text(6);
  report.Name(FreeSheetName(sheetName, report, *book));
  if (enterprise) {
    std::string serverId = args.Text(15);
    serverId = runtime::Replace(serverId, "\"", "\"\"");
    report.Names()->Add("ServerID", runtime::Variant("=\"" + serverId + "\""), false);
  }

  std::string fileName = CleanFileName(WithoutExtension(settings["filename"]));
  if (fileName.empty()) fileName = CleanFileName(args.Text(7));
  if (fileName.empty()) fileName = "Report";
  const fs::path folder = ExistingFolder(settings["directory"]).value_or(fs::path(book->Path()));
  const std::string path = (folder / (fileName + ".xlsx")).string();
  // A group's workbook is saved at each of its tasks, so a later task that
  // fails loses none of the sheets before it.
  if (enterprise && book->FileFormat() == spreadsheet::xlOpenXMLWorkbook && !book->Path().empty()) {
    book->Save();
  } else {
    book->SaveAs(path, spreadsheet::xlOpenXMLWorkbook);
  }

  if (runtime::Trim(settings["toprinter"]) == "1") report.UsedRange()->PrintOut();
  if (runtime::Trim(settings["todisplay"]) == "1") spreadsheet::Display(book->FullName());
  if (!enterprise || args.Flag(11)) book->Close(false);
  return runtime::Variant();
}

}  // namespace reportmacros
