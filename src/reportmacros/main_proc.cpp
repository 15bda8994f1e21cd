#include "reportmacros/main_proc.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "reportmacros/report_sheet.hpp"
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
constexpr size_t kArgumentCount = 20;

// The arguments by their 1-based numbers.
struct Arguments {
  std::vector<runtime::Variant>& values;
  std::string Text(size_t number) const { return runtime::CStr(values.at(number - 1)); }
  bool Flag(size_t number) const { return runtime::CBool(values.at(number - 1)); }
};

}  // namespace

runtime::Variant MainProc(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& macroBook,
                          std::vector<runtime::Variant>& values) {
  if (values.size() < kArgumentCount) runtime::RaisePlatformError(449, std::string(kSource));
  const Arguments args{values};
  const WorkbookPtr book = ReportWorkbook(runtime::Deref(app, kSource), runtime::Deref(macroBook, kSource), kSource);
  const WorksheetPtr sheet = runtime::Deref(book, kSource).ActiveSheet();
  spreadsheet::Worksheet& report = runtime::Deref(sheet, kSource);

  std::map<std::string, std::string> settings =
      HideBlockAndRead(report, {"filename", "directory", "toprinter", "todisplay"});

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
