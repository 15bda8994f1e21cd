// GRptUtilities' workbook and worksheet helpers: links between report
// blocks, the pace control block's names and rows, columns to hide, sheet
// and name clean-up, file and sheet names, file formats and a few checks.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "bookforge/cxserver_rpt.hpp"
#include "bookforge/registry.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/random.hpp"
#include "runtime/text.hpp"
#include "runtime/window_system.hpp"
#include "sheetplan/centitys.hpp"
#include "sheetplan/creport_range.hpp"
#include "sheetplan/creport_ranges.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"

namespace bookkit {

namespace {

// The same text opens and closes the block, so FindControlInfo searches for it twice, and a cell
// must hold exactly this text to match.
constexpr std::string_view kPaceMarker = "_PACE_CONTROL_INFORMATION_";

// Positions and counts are 16-bit; beyond, the platform's overflow.
int16_t Count16(int64_t value) {
  // The wide parameter lets callers add first and check afterwards: 32767 + 1 arrives as 32768 and
  // raises the overflow instead of wrapping to -32768.
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    runtime::RaisePlatformError(runtime::errOverflow, "Bookkit");
  }
  return static_cast<int16_t>(value);
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would find a match at
  // every step and not end.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The number at the start of the version text: "9.0" gives 9.
double VersionNumber(const std::string& version) {
  // Takes digits and dots up to the first other character, so "16.0b" gives 16.
  size_t end = 0;
  while (end < version.size() && (std::isdigit(static_cast<unsigned char>(version[end])) || version[end] == '.')) ++end;
  // std::stod throws on an empty text, so a version without a leading number counts as 0, which is
  // below every version test here.
  if (end == 0) return 0;
  return std::stod(version.substr(0, end));
}

// The code as a number; a text that is no number matches no code.
double CodeOf(const runtime::Variant& code) {
  // NaN is unequal to every number, so each comparison in GetFileExt and GetFileType fails and
  // they end at their defaults without raising an error.
  if (!runtime::IsNumeric(code)) return std::numeric_limits<double>::quiet_NaN();
  return runtime::CDbl(code);
}

// The sort key of QuickSort: texts that differ only in case rank as equal.
std::string UpperText(const runtime::Variant& value) { return runtime::UCase(runtime::CStr(value)); }

}  // namespace

// Links each row of the first summary block to the individual block with the same position, and
// each individual block back to the summary. Nothing is matched by content, so the order of rows
// and blocks decides where a link leads.
void GRptUtilities::MakeHyperLinks() noexcept {
  try {
    pci_ = std::make_shared<sheetplan::CTrafficPCI>();
    pci_->Init(runtime::Deref(app_, "GRptUtilities").ActiveSheet());
    const auto individual = pci_->GetReportsByType(sheetplan::eIndividual);
    const auto summaries = pci_->GetReportsByType(sheetplan::eSummary);
    // A missing collection counts as no reports, and the product below is 0 as soon as either kind
    // is absent.
    const int32_t nInd = individual ? individual->Count() : 0;
    const int32_t nSum = summaries ? summaries->Count() : 0;
    if (nInd * nSum == 0) {
      pci_.reset();
      return;
    }
    const auto summaryRanges = pci_->GetReportRangesByType(sheetplan::eSummary);
    const spreadsheet::RangePtr data = summaryRanges->Item(runtime::Variant(int32_t{1}))->Data();
    const int32_t summaryRows = data->FirstArea().Rows();
    // Sorted by the first column only if a single summary has exactly one row per individual
    // block, say 3 rows and 3 blocks. In other cases the rows keep their order.
    if (summaryRows == nInd && nSum == 1 && nInd > 1) data->Sort(runtime::Variant(data->Cells(1, 1)));
    const spreadsheet::WorksheetPtr sheet = pci_->Worksheet();
    const spreadsheet::RangePtr column = data->Columns(1);
    // Cell indexes are relative and start at 1, so row 0 is the cell just above the data. This
    // name is the target of all the links back.
    sheet->Names()->Add("HyperLSum", runtime::Variant(column->Cells(0, 1)), false);
    const auto allRanges = pci_->GetReportRangesByType(sheetplan::eIndividual);
    for (int32_t n = 1; n <= nInd; ++n) {
      const auto block = allRanges->Item(runtime::Variant(n));
      const std::string name = "HyperLIndiv" + std::to_string(n);
      // Every block gets its name, even one without a summary row. With 5 blocks and 3 summary
      // rows, blocks 4 and 5 are named and link back, but no summary row leads to them.
      sheet->Names()->Add(name, runtime::Variant(block->Titles()->Cells(1, 1)), false);
      // Row n of the summary exists only for the first summaryRows blocks.
      if (n <= summaryRows) {
        // The empty address keeps the link inside the workbook; the target is the name just added.
        sheet->Hyperlinks()->Add(column->Cells(n, 1), "", "=" + name, "Go to the individual report.");
      }
      sheet->Hyperlinks()->Add(block->Data()->Cells(0, 1), "", "=HyperLSum", "Go to the summary report.");
    }
  } catch (...) {
    // The report stays without links; the macro goes on.
  }
  // Reached after success and after a failure alike; the early return above resets pci_ itself, so
  // the member does not outlive the call.
  pci_.reset();
}

void GRptUtilities::CallCXServerRpt() noexcept {
  try {
    // The cast gives null if the registered class is of another type, and then no Summary sheet is
    // made.
    const auto report = std::dynamic_pointer_cast<bookforge::CXServerRpt>(runtime::CreateObject("Bookforge.CXServerRpt"));
    if (report) report->CreateReport(runtime::Deref(app_, "GRptUtilities").ActiveWorkbook());
  } catch (...) {
    // The Summary sheet is a bonus; its failures never reach the macro.
  }
}

bool GRptUtilities::DirExists(std::string_view Directory) noexcept {
  try {
    // An empty name is ruled out before it gets to the mapper. An empty name, a refused path and a
    // missing one all end in False, each with a log line.
    if (!Directory.empty() && std::filesystem::exists(runtime::ServerPath(Directory))) return true;
  } catch (...) {
    // A path the mapper refuses does not exist.
  }
  if (Directory.empty()) {
    LogMessage("Informational", "GRptUtilities.DirExists, No download directory specified");
  } else {
    LogMessage("Informational",
               "GRptUtilities.DirExists, Download directory " + std::string(Directory) + " not found.");
  }
  return false;
}

// Gives the cleaned name both as result and through the argument: "Q1/Q2 [north].xls" becomes
// "Q1_Q2 (north).xls". Each character is replaced by one other, so the length stays the same.
std::string GRptUtilities::GetValidWkbkName(std::string& sFileName) noexcept {
  try {
    std::string name = sFileName;
    ReplaceAll(name, "[", "(");
    ReplaceAll(name, "]", ")");
    for (const char* bad : {"/", "\\", "<", ">", ":", "?", "*", "|", ";", "\""}) ReplaceAll(name, bad, "_");
    // Assigned once all replacements are done, so after a failure the argument still holds the old
    // name while "Temporary Name" is returned.
    sFileName = name;
    return name;
  } catch (...) {
    LogMessage("Informational",
               "GRptUtilities.GetValidWkbkName, Err: Invalid Workbook name, renaming \"Temporary Name\"");
    return "Temporary Name";
  }
}

std::string GRptUtilities::GetValidWkshtName(std::string& sFileName) noexcept {
  try {
    std::string name = sFileName;
    ReplaceAll(name, "[", "(");
    ReplaceAll(name, "]", ")");
    // A shorter list than for workbook names: characters such as < > | and the semicolon are
    // allowed in a sheet name and stay.
    for (const char* bad : {"/", "\\", ":", "?", "*"}) ReplaceAll(name, bad, "_");
    // Excel takes at most 31 characters for a sheet name. Two long names with the same first 31
    // come out equal, so a caller who adds several sheets must see to it that they differ.
    if (runtime::Len(name) > 31) name = runtime::Left(name, 31);
    sFileName = name;
    return name;
  } catch (...) {
    LogMessage("Diagnostic",
               "GRptUtilities.GetValidWkshtName, Err: Invalid Worksheet name, renaming \"Temporary Name\"");
    return "Temporary Name";
  }
}

runtime::Variant GRptUtilities::get_wkbkname_from_full_name(std::string_view sFullName) const {
  // Just the backslash separates here. A name without one comes back whole, and one that ends in a
  // backslash gives an empty text.
  const size_t slash = sFullName.rfind('\\');
  return runtime::Variant(std::string(slash == std::string_view::npos ? sFullName : sFullName.substr(slash + 1)));
}

bool GRptUtilities::CheckFileExtension(std::string_view sFileFullName) const {
  const int32_t length = runtime::Len(sFileFullName);
  // Looks for a dot near the end, not for a known extension. Short names are searched whole;
  // longer ones in their last five characters, enough for ".xlsx". "v1.2 report" has its dot too
  // far left and gives False.
  if (length < 6) return sFileFullName.find('.') != std::string_view::npos;
  const std::string tail = runtime::Right(sFileFullName, 5);
  return tail.find('.') != std::string::npos;
}

// Sorts the part from Low to High in place, both ends included and without regard to case. An
// empty or single-element part returns at once, which also ends the recursion.
void GRptUtilities::QuickSort(runtime::VariantArray& SortArray, int16_t Low, int16_t High) {
  if (Low >= High) return;
  const auto exchange = [&](int32_t a, int32_t b) { std::swap(SortArray.At(a), SortArray.At(b)); };
  if (High - Low == 1) {
    if (UpperText(SortArray.At(Low)) > UpperText(SortArray.At(High))) exchange(Low, High);
    return;
  }
  // Picks a random pivot so that an already sorted array does not become the slow case. With Low
  // 2, High 6 and a draw of 0.4 the offset 1.6 rounds to 2, and element 4 is taken.
  const int32_t random =
      static_cast<int32_t>(std::nearbyint(runtime::ThreadRandom().Draw() * (High - Low))) + Low;
  // The pivot waits at High while the two scans run; the exchange after the loop relies on finding
  // it there.
  exchange(random, High);
  const std::string pivot = UpperText(SortArray.At(High));
  int32_t i = Low;
  int32_t j = High;
  do {
    while (i < j && UpperText(SortArray.At(i)) <= pivot) ++i;
    while (j > i && UpperText(SortArray.At(j)) >= pivot) --j;
    // i has stopped at a text above the pivot and j at one below it, so they change places. For D,
    // A, C with pivot C this gives A, D, C, and the scans then meet at D.
    if (i < j) exchange(i, j);
  } while (i < j);
  // The scans met at the first element not below the pivot, so the pivot belongs there: A, D, C
  // becomes A, C, D. It is final and left out of both recursions.
  exchange(i, High);
  // The shorter part goes first; the result is the same either way, since the parts do not
  // overlap.
  if (i - Low < High - i) {
    QuickSort(SortArray, Low, Count16(i - 1));
    QuickSort(SortArray, Count16(i + 1), High);
  } else {
    QuickSort(SortArray, Count16(i + 1), High);
    QuickSort(SortArray, Low, Count16(i - 1));
  }
}

void GRptUtilities::swap(std::string& first, std::string& second) const { first.swap(second); }

bool GRptUtilities::IsOpen(std::string_view WkbkName, bool bIncludeActiveWkbk, bool bIncludeFileExtension) {
  std::string name(WkbkName);
  // Drops the extension from the searched name, so "report.xlsx" is looked up as "report". Names
  // of five characters or fewer are left as they are.
  if (!bIncludeFileExtension && runtime::Len(name) > 5 && name.find('.') != std::string::npos) {
    name = name.substr(0, name.rfind('.'));
  }
  spreadsheet::Application& app = runtime::Deref(app_, "GRptUtilities.IsOpen");
  const spreadsheet::WorkbookPtr active = app.ActiveWorkbook();
  const std::string activeName = active ? active->Name() : std::string();
  const std::string upper = runtime::UCase(name);
  const int32_t length = runtime::Len(name);
  const spreadsheet::WorkbooksPtr books = app.Workbooks();
  for (int32_t i = 1; i <= books->Count(); ++i) {
    const std::string bookName = books->Item(i)->Name();
    // Skips the active workbook by its exact name when the caller wants to know about the others
    // only.
    if (!bIncludeActiveWkbk && bookName == activeName) continue;
    if (bIncludeFileExtension) {
      // Without the extension the open name must start with the searched one and go on with a dot:
      // "report" finds "REPORT.xls" but not "report2.xls". A workbook whose name has no dot is not
      // found this way.
      if (runtime::UCase(bookName) == upper) return true;
    } else if (runtime::UCase(runtime::Left(bookName, length)) == upper && runtime::Mid(bookName, length + 1, 1) == ".") {
      return true;
    }
  }
  return false;
}

bool GRptUtilities::IsXL32Bit() {
  // Judged by the first character of the version text alone: "5.0" gives False, "16.0" gives True.
  return runtime::Left(runtime::Deref(app_, "GRptUtilities.IsXL32Bit").Version(), 1) != "5";
}

std::string GRptUtilities::GetFileExt(const runtime::Variant& TypeNum) {
  const double code = CodeOf(TypeNum);
  if (code == 20) return ".txt";
  if (code == 23) return ".csv";
  if (code == 36) return ".prn";
  if (code == 38) return ".wk4";
  // The application is needed for this code alone, so the other codes work without one. The
  // version is compared as a number, because as text "16.0" would sort before "9".
  if (code == 44) return VersionNumber(runtime::Deref(app_, "GRptUtilities.GetFileExt").Version()) >= 9 ? ".htm" : ".xls";
  return ".xls";
}

int32_t GRptUtilities::GetFileType(const runtime::Variant& TypeNum) {
  const double code = CodeOf(TypeNum);
  // These codes pass through unchanged. GetFileType must stay in step with GetFileExt, which picks
  // the extension for the same code; 39 and 43 keep their number here but get ".xls" there.
  for (const int32_t same : {20, 23, 36, 38, 39, 43}) {
    if (code == same) return same;
  }
  // The same version test as in GetFileExt, so ".htm" goes with 44 and ".xls" with -4143.
  if (code == 44) return VersionNumber(runtime::Deref(app_, "GRptUtilities.GetFileType").Version()) >= 9 ? 44 : -4143;
  return -4143;
}

std::string GRptUtilities::AddFileExtension(std::string_view sFileFullName, const runtime::Variant& sFileType) noexcept {
  try {
    const std::string extension = GetFileExt(sFileType);
    // Every extension GetFileExt returns has four characters, which is why four are compared. The
    // comparison minds case, so "A.XLS" becomes "A.XLS.xls".
    if (runtime::Len(sFileFullName) > 4 && runtime::Right(sFileFullName, 4) == extension) {
      return std::string(sFileFullName);
    }
    return std::string(sFileFullName) + extension;
  } catch (...) {
    LogMessage("Informational", "GRptUtilities.AddFileExtension, Err: File may have been saved with incorrect extension.");
    return std::string(sFileFullName);
  }
}

runtime::Variant GRptUtilities::GetRegKey(std::string_view sRootKey, std::string_view sSubKey,
                                          std::string_view sItem) noexcept {
  // The mail members read their size limit through this call and treat an Empty result as 0.
  return bookforge::Registry::GetRegValue(sRootKey, sSubKey, sItem);
}

// Finds the control block between its two markers on the active sheet and names its corners
// ControlStart and ControlEnd, which HidePaceControlInfo and MovePaceBlock look up later. A
// missing marker raises an error, and the selection is moved along the way.
void GRptUtilities::FindControlInfo() {
  spreadsheet::Application& app = runtime::Deref(app_, "GRptUtilities.FindControlInfo");
  app.DisplayAlerts(false);
  // Alerts come back on however this ends.
  struct AlertsOn {
    spreadsheet::Application& app;
    ~AlertsOn() { app.DisplayAlerts(true); }
  } alertsOn{app};
  const spreadsheet::WorksheetPtr sheet = app.ActiveSheet();
  const spreadsheet::WorkbookPtr book = runtime::Deref(sheet, "GRptUtilities.FindControlInfo").Parent();
  const auto find = [&] {
    // The search starts behind the active cell, so each find depends on what was activated before
    // it. Activating the hit moves that point on.
    const spreadsheet::RangePtr found =
        sheet->Cells()->Find(runtime::Variant(kPaceMarker), app.ActiveCell(), spreadsheet::xlValues,
                             spreadsheet::xlWhole, spreadsheet::xlByColumns, spreadsheet::xlNext, false);
    runtime::Deref(found, "GRptUtilities.FindControlInfo").Activate();
    return found;
  };
  const spreadsheet::RangePtr opening = find();
  // With markers in A10 and A20 the block starts at A11, one row below the opening marker.
  const spreadsheet::RangePtr start = opening->Offset(1, 0);
  start->Select();
  book->Names()->Add("ControlStart", runtime::Variant(start));
  // Makes the second search begin inside the block, so that it comes to the closing marker next.
  start->Activate();
  const spreadsheet::RangePtr closing = find();
  // One row up and one column to the right of the closing marker: A20 leads to B19, so the block
  // is A11:B19, two columns wide without the marker rows.
  const spreadsheet::RangePtr end = closing->Offset(-1, 1);
  end->Select();
  book->Names()->Add("ControlEnd", runtime::Variant(end), false);
  const spreadsheet::RangePtr block = sheet->Range(start, end);
  block->Select();
  // The second argument picks the left column as the source of names: each label there names the
  // cell to its right.
  block->CreateNames(false, true, false, false);
}

// Reads column numbers from the HideFields cell to the right and sets those columns to width 0.
// Values 2 and 5 with an offset of 1 hide columns 3 and 6.
void GRptUtilities::HideFields(int16_t iRptColIDOffset) {
  spreadsheet::Application& app = runtime::Deref(app_, "GRptUtilities.HideFields");
  const spreadsheet::WorksheetPtr sheet = app.ActiveSheet();
  const spreadsheet::RangePtr first = runtime::Deref(sheet, "GRptUtilities.HideFields").Range("HideFields");
  first->Activate();
  for (int32_t i = 0;; ++i) {
    const runtime::Variant value = first->Offset(0, Count16(i))->Value();
    // The list has no stored length: an empty cell, an empty text or a zero ends it, and whatever
    // stands further right is not read.
    if (value.IsEmpty() || (value.Type() == runtime::vbString && runtime::CStr(value).empty())) break;
    if (runtime::IsNumeric(value) && runtime::CDbl(value) == 0) break;
    // Added in 32 bits and then checked, so a sum past the 16-bit range raises the overflow
    // instead of hiding a wrong column.
    const int16_t column = Count16(int32_t{runtime::CInt(value)} + iRptColIDOffset);
    sheet->Columns(column)->ColumnWidth(0);
  }
}

std::string GRptUtilities::RemovePath(std::string_view FullName) noexcept {
  try {
    const std::string separator = runtime::Deref(app_, "GRptUtilities.RemovePath").PathSeparator();
    const size_t at = FullName.rfind(separator);
    // A separator at the very end would leave an empty name, so the text comes back whole:
    // "C:\out\" stays as it is, where get_wkbkname_from_full_name gives an empty text.
    if (at == std::string_view::npos || at + separator.size() == FullName.size()) return std::string(FullName);
    return std::string(FullName.substr(at + separator.size()));
  } catch (...) {
    // The name as given.
    return std::string(FullName);
  }
}

void GRptUtilities::DumpSheet() {
  spreadsheet::Application& app = runtime::Deref(app_, "GRptUtilities.DumpSheet");
  // Excel asks before it deletes a sheet; with alerts off the deletion goes through without a
  // question.
  app.DisplayAlerts(false);
  struct AlertsOn {
    spreadsheet::Application& app;
    ~AlertsOn() { app.DisplayAlerts(true); }
  } alertsOn{app};
  const spreadsheet::WorkbookPtr book = app.ActiveWorkbook();
  for (const spreadsheet::WorksheetPtr& sheet : runtime::Deref(book, "GRptUtilities.DumpSheet").Worksheets()->Items()) {
    // Tests the first five letters in any case, so "Sheet1" goes, and so does any other sheet
    // whose name begins that way.
    if (runtime::UCase(runtime::Left(sheet->Name(), 5)) == "SHEET") sheet->Delete();
  }
}

bool GRptUtilities::IsPrinterAttached() noexcept {
  try {
    (void)runtime::ui::CurrentWindowSystem().DefaultPrinter().DeviceName();
    // The name itself is not used. Reading it without an exception is the proof that there is a
    // default printer.
    return true;
  } catch (...) {
    // No default printer.
    return false;
  }
}

int16_t GRptUtilities::DeleteHiddenNameLinks(const spreadsheet::WorkbookPtr& Wkbk) {
  const auto names = runtime::Deref(Wkbk, "GRptUtilities.DeleteHiddenNameLinks").Names()->Items();
  int16_t deleted = 0;
  // Runs over a copy of the list from back to front, so deleting a name does not disturb the ones
  // still to come.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const spreadsheet::NamePtr& name = *it;
    // Visible names stay, even if they point into another workbook.
    if (name->Visible()) continue;
    const std::string refersTo = name->RefersTo();
    // Reports are saved as .xlsx here, so links into them count too.
    if (refersTo.find(".xls!") == std::string::npos && refersTo.find(".xlsx!") == std::string::npos) continue;
    name->Delete();
    deleted = Count16(int32_t{deleted} + 1);
  }
  return deleted;
}

int16_t GRptUtilities::DeleteAllNames(const spreadsheet::WorkbookPtr& Wkbk) {
  const auto names = runtime::Deref(Wkbk, "GRptUtilities.DeleteAllNames").Names()->Items();
  // Takes hidden names and the ControlStart and ControlEnd names too; after this
  // HidePaceControlInfo and MovePaceBlock no longer find their block and do nothing.
  for (auto it = names.rbegin(); it != names.rend(); ++it) (*it)->Delete();
  // The copied list keeps its size after the deletions, so this is the number of names there were
  // at the start.
  return Count16(static_cast<int64_t>(names.size()));
}

void GRptUtilities::HidePaceControlInfo(bool HiddenValue) noexcept {
  try {
    const spreadsheet::WorksheetPtr sheet = runtime::Deref(app_, "GRptUtilities").ActiveSheet();
    const int32_t first = sheet->Range("ControlStart")->Row();
    const int32_t last = sheet->Range("ControlEnd")->Row();
    // Whole rows are addressed by text, such as "11:19". The marker rows lie outside the two names
    // and are not touched.
    sheet->Rows(std::to_string(first) + ":" + std::to_string(last))->Hidden(HiddenValue);
  } catch (...) {
    // The block stays as it was.
  }
}

void GRptUtilities::MovePaceBlock(int16_t MoveNumRows) noexcept {
  try {
    const spreadsheet::WorksheetPtr sheet = runtime::Deref(app_, "GRptUtilities").ActiveSheet();
    const spreadsheet::RangePtr block = sheet->Range(sheet->Range("ControlStart"), sheet->Range("ControlEnd"));
    const int32_t first = block->Row();
    const int32_t rows = block->FirstArea().Rows();
    // A positive count moves the block down, a negative one up. A block of 9 rows at row 11 moved
    // by 5 goes to rows 16 to 24, a target of the same height as the block.
    const int32_t target = first + MoveNumRows;
    block->EntireRow()->Cut(sheet->Rows(std::to_string(target) + ":" + std::to_string(target + rows - 1)));
  } catch (...) {
    // The block stays where it was.
  }
}

}  // namespace bookkit
