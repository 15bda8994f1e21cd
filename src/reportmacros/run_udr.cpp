/*
 * Turns the open report workbook into a saved file under a name and format taken from the report's
 * own settings block. RunUDR checks the argument count, then hands the whole job to
 * ReportTask::Run as one lambda and returns the task's answer. The steps inside depend on their
 * order: the settings come off the sheet before the save that needs them, printing and showing
 * follow the save, and the task gets the saved path before the workbook closes.
 */
#include "reportmacros/run_udr.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "bookkit/grpt_utilities.hpp"
#include "reportmacros/house_style.hpp"
#include "reportmacros/report_sheet.hpp"
#include "reportmacros/report_task.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSource = "Module1.RunUDR";
// Argument numbers here count from one, and `text` subtracts one for the vector. The bare
// `values.at(7)` and `values.at(8)` further down are therefore arguments 8 and 9.
constexpr size_t kArgumentCount = 11;
constexpr size_t kReportName = 7;
// The twelfth argument is optional: with only the 11 required ones the task gets an empty string
// for it.
constexpr size_t kEarlierReports = 12;

// The file format "ifileformat" asks for and its extension; a workbook for
// anything else.
std::pair<int32_t, std::string> SavedFormat(const std::string& fileFormat) {
  // The code is compared as text after trimming, so " 23 " still gives a CSV file, while an empty
  // setting gives a workbook.
  const std::string code = runtime::Trim(fileFormat);
  if (code == "20") return {spreadsheet::xlTextWindows, ".txt"};
  if (code == "23") return {spreadsheet::xlCSVWindows, ".csv"};
  if (code == "36") return {spreadsheet::xlTextPrinter, ".prn"};
  return {spreadsheet::xlOpenXMLWorkbook, ".xlsx"};
}

}  // namespace

runtime::Variant RunUDR(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& macroBook,
                        std::vector<runtime::Variant>& values) {
  if (values.size() < kArgumentCount) runtime::RaisePlatformError(449, std::string(kSource));
  const auto text = [&](size_t number) { return runtime::CStr(values.at(number - 1)); };
  ReportTask task("RunUDR", {text(1), text(2), text(3), text(4), text(5), text(6)});
  task.Run([&] {
    const std::string reportName = text(kReportName);
    const spreadsheet::WorkbookPtr book =
        ReportWorkbook(runtime::Deref(app, kSource), runtime::Deref(macroBook, kSource), kSource);
    // This comes before the other steps on the workbook, so an error in any of them still closes
    // it. Left open, it could be picked up as the report by a later run.
    task.CloseOnFailure(book);
    spreadsheet::Worksheet& report = runtime::Deref(runtime::Deref(book, kSource).ActiveSheet(), kSource);
    // The service object works on the active sheet.
    book->Activate();
    report.Activate();

    std::map<std::string, std::string> settings =
        HideBlockAndRead(report, {"sfilename", "sdirname", "toprint", "toscreen", "ifileformat"});
    KeepTextColumnsAsRead(report);
    report.Name(FreeSheetName(reportName, report, *book));
    // DumpSheet drops every sheet named "sheet...": the report itself when
    // its name begins so.
    if (!runtime::LCase(report.Name()).starts_with("sheet")) task.Rpt().DumpSheet();

    // A missing setting reads as an empty string, so a report without a block falls through to the
    // report name. "Weekly users.xls" loses its extension here and is saved as "Weekly
    // users.xlsx".
    std::string fileName = CleanFileName(WithoutExtension(settings["sfilename"]));
    if (fileName.empty()) fileName = CleanFileName(reportName);
    if (fileName.empty()) fileName = "Report";
    const auto [format, extension] = SavedFormat(settings["ifileformat"]);
    // Without a usable folder in the block, the file goes beside the report workbook itself.
    const fs::path folder = ExistingFolder(settings["sdirname"]).value_or(fs::path(book->Path()));
    // A report never silently replaces another: a taken name gets "-1", "-2", ...
    const std::string path = SaveAsNewFile(*book, folder.string(), fileName, extension, format);

    if (runtime::Trim(settings["toprint"]) == "1") report.UsedRange()->PrintOut();
    if (runtime::Trim(settings["toscreen"]) == "1") spreadsheet::Display(book->FullName());
    const std::string earlier = values.size() >= kEarlierReports ? text(kEarlierReports) : std::string();
    task.Saved(path, runtime::CBool(values.at(7)), runtime::CBool(values.at(8)), earlier);
    book->Close(false);
  });
  return task.Answer();
}

}  // namespace reportmacros
