// The six entry macros of the configuration macro workbook "cfgrpt.xls"
// (Entity.RunEntity, Scenario.RunScenario, NAScenario.RunNAScenario,
// S2Entity.RunS2Entity, BrinEntity.RunBrinEntity,
// GenericEntity.RunGenericEntity), all one routine for now: the report is
// built from the cells of the macro workbook's own "Arguments" sheet, which
// the fetch engine has just filled.
#include "reportmacros/cfgrpt_macros.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bookkit/grpt_utilities.hpp"
#include "reportmacros/house_style.hpp"
#include "reportmacros/page_fit.hpp"
#include "reportmacros/report_sheet.hpp"
#include "reportmacros/report_task.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_case.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {

namespace {

namespace fs = std::filesystem;

constexpr size_t kReportNameArg = 6;
constexpr size_t kEarlierReports = 12;
constexpr int32_t kMaxNaFiles = 10;

// The value of an argument cell as text; an empty cell is "".
std::string Argument(const spreadsheet::WorkbookPtr& book, std::string_view name) {
  const runtime::Variant value = book->Names()->Item(name)->RefersToRange()->Value();
  if (value.IsNull() || runtime::VarType(value) == runtime::vbEmpty) return {};
  return runtime::CStr(value);
}

// A path of the system (a steering value) as an existing local path, found
// whatever the case of its names; empty when there is none.
fs::path ExistingLocal(std::string_view systemPath, bool folder) {
  if (systemPath.empty()) return {};
  try {
    // A save folder is the server's to name: it stays on the drives.
    const fs::path local =
        runtime::ResolvePathIgnoringCase(folder ? runtime::ServerPath(systemPath) : runtime::LocalPath(systemPath));
    std::error_code error;
    if (folder ? fs::is_directory(local, error) : fs::is_regular_file(local, error)) return local;
  } catch (const runtime::ComError&) {
    // A path that leaves its drive or cannot be mapped names nothing.
  }
  return {};
}

// A label as a sheet name: the characters a sheet name cannot hold become
// "_", at most 31 characters.
std::string SheetName(std::string_view label) {
  std::string name(label);
  for (char& c : name) {
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) c = '_';
  }
  return runtime::Left(name, 31);
}

struct DataFile {
  std::string path;
  std::string label;
};

std::vector<DataFile> DataFiles(const spreadsheet::WorkbookPtr& book) {
  std::vector<DataFile> files = {{Argument(book, "PFDataFileName"), ""}, {Argument(book, "CRSDataFile"), ""}};
  const std::string count = Argument(book, "NA_numfiles");
  const int32_t naFiles = count.empty() ? 0 : std::clamp(runtime::CLng(runtime::Variant(count)), 0, kMaxNaFiles);
  for (int32_t k = 1; k <= naFiles; ++k) {
    files.push_back({Argument(book, "NA_file" + std::to_string(k)), Argument(book, "NA_lab" + std::to_string(k))});
  }
  std::erase_if(files, [](const DataFile& file) { return file.path.empty(); });
  return files;
}

// A cell that is no number counts as 0: nothing asked.
int32_t WholeNumber(const std::string& text) {
  return runtime::IsNumeric(runtime::Variant(text)) ? runtime::CLng(runtime::Variant(text)) : 0;
}

void SetUpPages(bookkit::GRptUtilities& rpt, const spreadsheet::WorkbookPtr& book,
                const spreadsheet::WorkbookPtr& report) {
  const std::string orientation = Argument(book, "CROrientation");
  const PageFit fit{.pagesWide = WholeNumber(Argument(book, "CRFitToPagesWide")),
                    .pagesTall = WholeNumber(Argument(book, "CRFitToPagesTall")),
                    .zoom = WholeNumber(Argument(book, "CRPageZoom"))};
  for (const spreadsheet::WorksheetPtr& sheet : report->Sheets()->Items()) {
    const spreadsheet::PageSetupPtr page = sheet->PageSetup();
    page->Orientation(orientation.starts_with('L') || orientation.starts_with('l') ? spreadsheet::xlLandscape
                                                                                    : spreadsheet::xlPortrait);
    FitPage(rpt, *page, fit, "CRPageZoom");
  }
}

// The saved file's format and extension by CRSaveAsType: the three text
// formats by number, a workbook otherwise.
std::pair<int32_t, std::string_view> SaveFormat(std::string_view saveAsType) {
  if (saveAsType == "20") return {spreadsheet::xlTextWindows, ".txt"};
  if (saveAsType == "23") return {spreadsheet::xlCSVWindows, ".csv"};
  if (saveAsType == "36") return {spreadsheet::xlTextPrinter, ".prn"};
  return {spreadsheet::xlOpenXMLWorkbook, ".xlsx"};
}

// The argument by its 1-based number; an argument not given is Empty.
runtime::Variant At(const std::vector<runtime::Variant>& args, size_t number) {
  return number <= args.size() ? args[number - 1] : runtime::Variant();
}

void BuildConfigReport(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& book,
                                   std::vector<runtime::Variant>& args, ReportTask& task) {
  LogUserMacro(task.Rpt(), "CRUserDefinedMacro", Argument(book, "CRUserDefinedMacro"));
  const std::vector<DataFile> files = DataFiles(book);

  const fs::path templatePath = ExistingLocal(Argument(book, "PFTemplateName"), false);
  const bool fromTemplate = !templatePath.empty();
  const spreadsheet::WorkbookPtr report =
      fromTemplate ? app->Workbooks()->Open(templatePath.string()) : app->Workbooks()->Add();
  task.CloseOnFailure(report);
  const spreadsheet::WorksheetPtr first = report->Sheets()->Item(1);

  fs::path besideData;
  for (const DataFile& file : files) {
    const fs::path local = runtime::ResolvePathIgnoringCase(runtime::LocalPath(file.path));
    if (besideData.empty()) besideData = local.parent_path();
    const spreadsheet::WorkbookPtr data = app->Workbooks()->OpenText(local.string());
    task.CloseOnFailure(data);
    const spreadsheet::WorksheetPtr sheet = data->Sheets()->Item(1);
    KeepTextColumnsAsRead(*sheet);
    sheet->Move(first);  // the data workbook, left without sheets, closes
    const std::string name = SheetName(file.label);
    if (!name.empty()) {
      try {
        sheet->Name(name);
      } catch (const runtime::ComError&) {
        // A label taken twice keeps the file's own name on the second sheet.
      }
    }
  }
  // A new workbook's own empty sheet is no part of the report.
  if (!fromTemplate && !files.empty()) first->Delete();
  SetUpPages(task.Rpt(), book, report);
  // The report opens on its first sheet, and a text format saves that one.
  report->Sheets()->Item(1)->Activate();

  std::string saveName = CleanFileName(Argument(book, "CRSaveSheetFile"));
  if (saveName.empty() && args.size() > kReportNameArg) saveName = CleanFileName(runtime::CStr(args[kReportNameArg]));
  if (saveName.empty()) saveName = "Report";
  fs::path folder = ExistingLocal(Argument(book, "CRSaveSheetDir"), true);
  if (folder.empty()) folder = besideData.empty() ? fs::path(book->Path()) : besideData;
  const auto [format, extension] = SaveFormat(Argument(book, "CRSaveAsType"));
  const std::string saved = SaveAsNewFile(*report, folder.string(), saveName, extension, format);

  if (Argument(book, "CRPrint") == "Y") {
    for (const spreadsheet::WorksheetPtr& sheet : report->Sheets()->Items()) sheet->UsedRange()->PrintOut();
  }
  const runtime::Variant earlier = At(args, kEarlierReports);
  task.Saved(saved, runtime::CBool(At(args, 8)), runtime::CBool(At(args, 9)),
             earlier.IsEmpty() ? std::string() : runtime::CStr(earlier));
  report->Close(false);
  if (Argument(book, "CRScreen") == "Y") spreadsheet::Display(saved);
}

runtime::Variant RunConfigReport(std::string_view procedure, const spreadsheet::ApplicationPtr& app,
                                 const spreadsheet::WorkbookPtr& book, std::vector<runtime::Variant>& args) {
  const auto text = [&](size_t number) { return runtime::CStr(At(args, number)); };
  ReportTask task(procedure, {text(1), text(2), text(3), text(4), text(5), text(6)});
  task.Run([&] { BuildConfigReport(app, book, args, task); });
  return task.Answer();
}

}  // namespace

void RegisterCfgrptMacros() {
  constexpr std::pair<std::string_view, std::string_view> kEntries[] = {
      {"Entity", "RunEntity"},       {"Scenario", "RunScenario"},     {"NAScenario", "RunNAScenario"},
      {"S2Entity", "RunS2Entity"},   {"BrinEntity", "RunBrinEntity"}, {"GenericEntity", "RunGenericEntity"},
  };
  for (const auto& entry : kEntries) {
    const std::string_view procedure = entry.second;
    spreadsheet::RegisterMacro(entry.first, procedure,
                               [procedure](const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& book,
                                           std::vector<runtime::Variant>& args) {
                                 return RunConfigReport(procedure, app, book, args);
                               });
  }
}

}  // namespace reportmacros
