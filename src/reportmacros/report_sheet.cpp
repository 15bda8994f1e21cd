/*
 * Locates the report workbook among the open ones, reads the settings kept between two marker rows
 * of its sheet, and settles the names and folder the result is kept under. The functions hold no
 * state between calls and work on the objects passed in. HideBlockAndRead gets its rows from
 * BlockRows, while SaveAsNewFile passes on the name it is given, so a caller runs CleanFileName
 * beforehand. A search that finds nothing answers with an empty value, except ReportWorkbook,
 * which raises.
 */
#include "reportmacros/report_sheet.hpp"

#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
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

constexpr std::string_view kMarker = "_PACE_CONTROL_INFORMATION_";

// A macro workbook lists its modules; BrinPM.XLS lists none but lies in the
// macro folder beside the workbook the macro runs in.
bool IsMacroWorkbook(const spreadsheet::Workbook& candidate, const spreadsheet::Workbook& macroBook) {
  if (!candidate.CustomProperty("MacroModules").empty()) return true;
  // The empty check matters: two workbooks that both have an empty path would otherwise compare
  // equal and the candidate would pass for a macro workbook.
  return !macroBook.Path().empty() && candidate.Path() == macroBook.Path();
}

// The last row of the sheet that holds anything.
int32_t LastRow(spreadsheet::Worksheet& sheet) {
  // The used range need not start at row 1: one that starts at row 3 and has 10 rows ends at 3 +
  // 10 - 1 = 12.
  const auto used = sheet.UsedRange();
  return used->Row() + used->Rows()->Count() - 1;
}

}  // namespace

WorkbookPtr ReportWorkbook(spreadsheet::Application& app, const spreadsheet::Workbook& macroBook,
                           std::string_view source) {
  if (WorkbookPtr active = app.ActiveWorkbook(); active && !IsMacroWorkbook(*active, macroBook)) return active;
  for (WorkbookPtr& book : app.ActivationOrder()) {
    if (!IsMacroWorkbook(*book, macroBook)) return std::move(book);
  }
  spreadsheet::RaiseAppError(source, "No report workbook is open");
}

std::optional<std::pair<int32_t, int32_t>> BlockRows(spreadsheet::Worksheet& sheet) {
  int32_t closing = 0;
  // Walking upward meets the closing marker first and the opening one second. Markers in rows 5,
  // 40 and 52 give (40, 52); the one in row 5 is never reached.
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

std::map<std::string, std::string> HideBlockAndRead(spreadsheet::Worksheet& sheet,
                                                    const std::vector<std::string_view>& names) {
  std::map<std::string, std::string> settings;
  const auto block = BlockRows(sheet);
  if (!block) return settings;
  // Both marker rows are hidden too, while the loop below reads only the rows between them: for
  // (40, 52) rows 40 to 52 are hidden and 41 to 51 read.
  sheet.Rows(std::to_string(block->first) + ":" + std::to_string(block->second))->Hidden(true);
  for (int32_t row = block->first + 1; row < block->second; ++row) {
    const std::string name = runtime::LCase(sheet.Cells(row, 1)->Text());
    for (const std::string_view wanted : names) {
      // emplace keeps the first value, so the upper of two rows with the same name wins. A name
      // the block lacks has no entry, unlike one whose column B is empty.
      if (name == wanted) settings.emplace(name, sheet.Cells(row, 2)->Text());
    }
  }
  return settings;
}

std::string SaveAsNewFile(spreadsheet::Workbook& book, const std::string& folder, std::string_view name,
                          std::string_view extension, int32_t format) {
  runtime::NewFile kept = runtime::CreateNewFile(folder, name, extension);
  // The handle is closed before SaveAs writes to the same path; the file itself stays and keeps
  // the name taken.
  kept.file.Close();
  const std::string path = kept.path.string();
  // Told before the save: a caller that ends the macro meanwhile removes
  // the empty file that holds the name.
  spreadsheet::Saving(path, false);
  try {
    book.SaveAs(path, format);
  } catch (...) {
    // The error code keeps a failed removal from throwing, so the caller gets the error of the
    // save.
    std::error_code ignored;
    std::filesystem::remove(kept.path, ignored);
    throw;
  }
  spreadsheet::Saving(path, true);
  return path;
}

std::string CleanFileName(std::string_view text) {
  if (runtime::Trim(text).empty()) return {};
  // One name in its folder, as every name from outside; then what a workbook
  // file name avoids.
  std::string name = runtime::PlainName(runtime::Trim(text));
  for (char& c : name) {
    if (std::string_view("*?\"'<>|;[]").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

std::string WithoutExtension(std::string_view name) {
  // Only the last dot counts: "pace.v2.xls" becomes "pace.v2", and a name without a dot comes back
  // whole.
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string FreeSheetName(std::string_view wanted, const spreadsheet::Worksheet& self, spreadsheet::Workbook& book) {
  std::string base(wanted);
  for (char& c : base) {
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) c = '_';
  }
  // Quotes inside the name stay. Text made of quotes alone ends up empty here and takes the
  // fallback name below.
  while (!base.empty() && base.front() == '\'')
    base.erase(base.begin());
  while (!base.empty() && base.back() == '\'')
    base.pop_back();
  if (base.empty()) base = "Report";
  // The sheet being named is skipped so that it can keep a name it already has. Case is ignored:
  // "pace" clashes with "PACE".
  const auto taken = [&](const std::string& name) {
    for (const WorksheetPtr& sheet : book.Sheets()->Items()) {
      if (sheet.get() != &self && runtime::UCase(sheet->Name()) == runtime::UCase(name)) return true;
    }
    return false;
  };
  const auto fit = [](const std::string& text, int32_t room) { return runtime::Left(text, room); };
  std::string name = fit(base, spreadsheet::kMaxSheetNameChars);
  // Each try cuts the base afresh to make room for its suffix. With 31 characters allowed, " (2)"
  // leaves 27 for the base and " (10)" leaves 26.
  for (int32_t k = 2; taken(name); ++k) {
    const std::string suffix = " (" + std::to_string(k) + ")";
    name = fit(base, spreadsheet::kMaxSheetNameChars - runtime::Len(suffix)) + suffix;
  }
  return name;
}

std::optional<fs::path> ExistingFolder(const std::string& directory) {
  if (runtime::Trim(directory).empty()) return std::nullopt;
  try {
    fs::path folder = runtime::ServerPath(directory);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) return folder;
  } catch (const runtime::ComError&) {
  }
  return std::nullopt;
}

}  // namespace reportmacros
