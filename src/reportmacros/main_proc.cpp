/*
 * Turns an opened report text into a finished, saved report workbook. MainProc reads its numbered
 * arguments and the sheet's control information (CTrafficPCI), then works on the sheet in a fixed
 * order: text columns restored, links, sorting, highlighting, house style, totals, page setup,
 * naming. Then it saves, prints, displays and records the result through ReportTask, which
 * supplies the utilities and the answer. Where argument 10 is given, the workbook belongs to a
 * group and is shared by several tasks; argument 11 then decides whether this task closes it.
 */
#include "reportmacros/main_proc.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bookkit/grpt_utilities.hpp"
#include "reportmacros/house_style.hpp"
#include "reportmacros/page_fit.hpp"
#include "reportmacros/report_sheet.hpp"
#include "reportmacros/report_task.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "sheetplan/creport_range.hpp"
#include "sheetplan/creport_ranges.hpp"
#include "sheetplan/csort_infos.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {

namespace {

namespace fs = std::filesystem;
using spreadsheet::WorkbookPtr;
using spreadsheet::WorksheetPtr;

constexpr std::string_view kSource = "MainModule.MainProc";
// Arguments 1 to 20 must be there. Number 21, kEarlierReports, may be left out and is therefore
// read with Optional.
constexpr size_t kArgumentCount = 20;
constexpr size_t kEarlierReports = 21;

// The arguments by their 1-based numbers.
struct Arguments {
  // Refers to the caller's vector without copying it, so an Arguments must not outlive that
  // vector.
  std::vector<runtime::Variant>& values;
  // Numbers start at 1, so Text(7) reads values[6]. A number past the end throws from at();
  // MainProc's count check rules that out up to 20.
  std::string Text(size_t number) const { return runtime::CStr(values.at(number - 1)); }
  // An argument the engine may leave out.
  std::string Optional(size_t number) const { return number <= values.size() ? Text(number) : std::string(); }
  bool Flag(size_t number) const { return runtime::CBool(values.at(number - 1)); }
};

// A highlight column: a whole number above 0, else nothing (logged unless the
// row says "None" or nothing).
std::optional<int16_t> HighlightColumn(bookkit::GRptUtilities& rpt, std::string_view row, const std::string& value) {
  const std::string text = runtime::Trim(value);
  // At most four digits keep stoi from overflowing and the result within int16_t, since 9999 is
  // below 32767. "12" gives 12, while "0", "-3" and "12345" give nothing and are logged.
  if (!text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int column = std::stoi(text);
    if (column > 0) return static_cast<int16_t>(column);
  }
  if (!text.empty() && runtime::UCase(text) != "NONE") {
    rpt.LogMessage("Informational", std::string(row) + " " + text + " is no column: nothing is highlighted.");
  }
  return std::nullopt;
}

// A report without the template's styles keeps its rows as they are: the
// colours are not worth the report.
void Highlight(bookkit::GRptUtilities& rpt, const std::shared_ptr<sheetplan::CReportRanges>& ranges, int16_t column) {
  if (!ranges) return;
  // Four limits part the rows into five bands, one for each of the template's styles "Highlight 1"
  // to "Highlight 5".
  const runtime::Variant bands(runtime::VariantArray::Of(
      {runtime::Variant(int32_t{2}), runtime::Variant(int32_t{1}), runtime::Variant(int32_t{-1}),
       runtime::Variant(int32_t{-2})},
      1));
  try {
    // The try encloses the whole loop, so the first range that fails also ends the highlighting of
    // those after it; ranges already done keep their colours.
    for (const auto& range : ranges->NewEnum()) range->Highlight(column, false, bands);
  } catch (const runtime::ComError& error) {
    rpt.LogMessage("Informational", "Highlighting skipped: " + error.Description());
  }
}

// A block's totals row reads as totals: bold and ruled off from the rows above.
void MarkTotals(const std::shared_ptr<sheetplan::CReportRanges>& ranges) {
  if (!ranges) return;
  for (const auto& range : ranges->NewEnum()) {
    // A block without a totals row gives a null pointer here and is passed over.
    if (const spreadsheet::RangePtr& totals = range->Totals()) {
      totals->Font()->Bold(true);
      totals->Borders()->LineStyle(spreadsheet::xlContinuous);
    }
  }
}

void Sort(const std::shared_ptr<sheetplan::CReportRanges>& ranges, const std::shared_ptr<sheetplan::CSortInfos>& keys) {
  // Without sort keys the rows keep the order in which they were read.
  if (!ranges || !keys || keys->Count() == 0) return;
  for (const auto& range : ranges->NewEnum()) range->SortReport(keys);
}

// Landscape for an orientation beginning "L"; fitted to pages when either
// count is above 0, else the reduction ratio as zoom when it fits.
void SetUpPage(bookkit::GRptUtilities& rpt, const sheetplan::CTrafficPCI& pci, spreadsheet::Worksheet& sheet) {
  const spreadsheet::PageSetupPtr page = sheet.PageSetup();
  // Only the first letter counts once blanks and case are evened out, so " landscape" and "L" do
  // the same. An empty value leaves the sheet's orientation alone and logs nothing.
  const std::string orientation = runtime::UCase(runtime::Trim(pci.Orientation()));
  if (orientation.starts_with('L')) {
    page->Orientation(spreadsheet::xlLandscape);
  } else if (orientation.starts_with('P')) {
    page->Orientation(spreadsheet::xlPortrait);
  } else if (!orientation.empty()) {
    rpt.LogMessage("Informational", "Orientation " + pci.Orientation() + " is ignored.");
  }
  FitPage(rpt, *page, {.pagesWide = pci.PagesWide(), .pagesTall = pci.PagesTall(), .zoom = pci.ManRedRatio()},
          "ManRedRatio");
}

}  // namespace

runtime::Variant MainProc(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& macroBook,
                          std::vector<runtime::Variant>& values) {
  // Checked before anything is read, as the six arguments for the task are converted right below.
  if (values.size() < kArgumentCount) runtime::RaisePlatformError(449, std::string(kSource));
  const Arguments args{values};
  ReportTask task("MainProc", {args.Text(1), args.Text(2), args.Text(3), args.Text(4), args.Text(5), args.Text(6)});
  bookkit::GRptUtilities& rpt = task.Rpt();
  task.Run([&] {
    const WorkbookPtr book =
        ReportWorkbook(runtime::Deref(app, kSource), runtime::Deref(macroBook, kSource), kSource);
    const WorksheetPtr sheet = runtime::Deref(book, kSource).ActiveSheet();
    spreadsheet::Worksheet& report = runtime::Deref(sheet, kSource);
    // A group's workbook stays open for the group's next task.
    const bool enterprise = !args.Text(10).empty();
    // A report of its own, or a group's workbook that this task would close anyway, is closed if
    // the work fails. Otherwise it has to survive for the group's other tasks.
    if (!enterprise || args.Flag(11)) task.CloseOnFailure(book);
    // The service object works on the active sheet.
    book->Activate();
    report.Activate();

    auto pci = std::make_shared<sheetplan::CTrafficPCI>();
    pci->Init(sheet);
    // Has to come before the sorting: an id read as "000123" but held as the number 123 would
    // otherwise be sorted as a number.
    KeepTextColumnsAsRead(report);
    LogUserMacro(rpt, "UserDefinedMacro", pci->UserDefinedMacro());

    if (pci->HideFields() && pci->HideFields()->Count() > 0) rpt.HideFields(1);
    rpt.MakeHyperLinks();
    Sort(pci->GetReportRangesByType(sheetplan::eIndividual), pci->IndSortInfo());
    Sort(pci->GetReportRangesByType(sheetplan::eSummary), pci->SumSortInfo());

    if (const auto column = HighlightColumn(rpt, "ReportCompSummary", pci->ReportCompSummary())) {
      Highlight(rpt, pci->GetReportRangesByType(sheetplan::eSummary), *column);
    }
    if (const auto column = HighlightColumn(rpt, "ReportCompInd", pci->ReportCompInd())) {
      Highlight(rpt, pci->GetReportRangesByType(sheetplan::eIndividual), *column);
    }
    ApplyHouseStyle(*book, report);
    // Comes after the house style, so the bold font and the borders are the last formatting the
    // totals rows get.
    MarkTotals(pci->GetReportRangesByType(sheetplan::eAll));
    SetUpPage(rpt, *pci, report);

    std::string sheetName = args.Text(7);
    // In a group, "S" in argument 14 takes argument 12 as the sheet's name. Otherwise arguments 7
    // and 6 are joined, so "Traffic" and "42" give "Traffic-42", which keeps the sheets of
    // different tasks apart.
    if (enterprise) sheetName = args.Text(14) == "S" ? args.Text(12) : args.Text(7) + "-" + args.Text(6);
    report.Name(FreeSheetName(sheetName, report, *book));
    if (enterprise) {
      std::string serverId = args.Text(15);
      // The id becomes a text constant inside a formula, where a single quote mark would end the
      // text. Doubling it turns A"1 into ="A""1".
      serverId = runtime::Replace(serverId, "\"", "\"\"");
      report.Names()->Add("ServerID", runtime::Variant("=\"" + serverId + "\""), false);
    }
    // DumpSheet drops every sheet named "sheet...": the report itself when
    // its name begins so.
    if (runtime::LCase(report.Name()).starts_with("sheet")) {
      rpt.LogMessage("Informational", "Spare sheets kept: the report sheet is named " + report.Name() + ".");
    } else {
      rpt.DumpSheet();
    }

    // Drops a given extension because the one that suits the file type is added below: "daily.xls"
    // becomes "daily". Without a name the report takes argument 7, and if that is blank, "Report".
    std::string fileName = WithoutExtension(runtime::Trim(pci->FileName()));
    if (fileName.empty()) fileName = args.Text(7);
    if (runtime::Trim(fileName).empty()) fileName = "Report";
    rpt.GetValidWkbkName(fileName);
    // Without a usable directory in the control information, the file goes to the folder of the
    // workbook itself.
    const fs::path folder =
        rpt.DirExists(pci->Directory()) ? runtime::ServerPath(pci->Directory()) : fs::path(book->Path());
    const int16_t type = pci->SaveAsType();
    // Only these three text types are saved as asked; every other type becomes an .xlsx workbook.
    const bool text = type == spreadsheet::xlTextWindows || type == spreadsheet::xlCSVWindows ||
                      type == spreadsheet::xlTextPrinter;
    // `name` must begin with `fileName`, because the extension is cut from it by length when the
    // file is saved: "daily.xlsx" without the 5 characters of "daily" leaves ".xlsx".
    const std::string name =
        text ? rpt.AddFileExtension(fileName, runtime::Variant(int32_t{type})) : fileName + ".xlsx";
    // A group's workbook is saved at each of its tasks, so a later task that
    // fails loses none of the sheets before it.
    if (enterprise && book->FileFormat() == spreadsheet::xlOpenXMLWorkbook && !book->Path().empty()) {
      book->Save();
    } else {
      // A report never silently replaces another: a taken name gets "-1", "-2", ...
      SaveAsNewFile(*book, folder.string(), fileName, name.substr(fileName.size()),
                    text ? int32_t{type} : int32_t{spreadsheet::xlOpenXMLWorkbook});
    }

    if (pci->ToPrinter()) {
      if (const auto blocks = pci->GetReportRangesByType(sheetplan::eAll)) {
        for (const auto& block : blocks->NewEnum()) block->PrintReport();
      }
    }
    // Stands after the saving because FullName must by then name the finished file.
    if (pci->ToDisplay()) spreadsheet::Display(book->FullName());

    // The call comes after the save above, so a second save is needed for the file to hold what it
    // changes in the workbook.
    if (enterprise && args.Flag(11)) {
      rpt.CallCXServerRpt();
      book->Save();
    }
    // Reported while the book is still open, since its full name is read from it, and after the
    // last save.
    task.Saved(book->FullName(), args.Flag(17), args.Flag(18), args.Optional(kEarlierReports));
    // Closed without saving, as everything has been written by now. A group's workbook stays open
    // unless argument 11 is set.
    if (!enterprise || args.Flag(11)) book->Close(false);
  });
  return task.Answer();
}

}  // namespace reportmacros
