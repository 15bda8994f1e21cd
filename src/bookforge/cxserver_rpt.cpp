/*
 * Builds a Summary sheet that stacks the summary data of several server sheets in one workbook and
 * totals it per server and overall. CreateReport first collects the sheets that carry a ServerID
 * name, then WriteData runs the layout, aggregation and formatting steps. Each layout step stores
 * its range in ranges_, and later steps find their rows and columns from it, so the order of the
 * steps is fixed. A server's position is the same in reports_, in the data blocks and in the
 * weight flags. Both aggregation steps go through AggregateColumns, and the first can hand
 * per-server sums to the second. A ComError that leaves a step keeps its number and description
 * but gets a new source.
 */
#include "bookforge/cxserver_rpt.hpp"

#include <optional>
#include <utility>

#include "bookforge/cexcel_logger.hpp"
#include "bookforge/cxsvr_rpt_ranges.hpp"
#include "bookforge/internal/summary_fold.hpp"
#include "bookforge/mexcel_rpt_xserver.hpp"
#include "bookforge/registry.hpp"
#include "runtime/com_error.hpp"
#include "sheetplan/ccolumns.hpp"
#include "sheetplan/creport_range.hpp"
#include "sheetplan/creport_ranges.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "sheetplan/ctraffic_pcis.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/cell_reading.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace bookforge {

using namespace summary_fold;

namespace {

using MExcelRptXServer::FirstColumn;
using MExcelRptXServer::LastColumn;
using MExcelRptXServer::LastRow;

constexpr std::string_view kSummaryName = "Summary";
constexpr std::string_view kDisplayKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\MacroOptions\\ReportProcessing";

std::string SourceOf(std::string_view member) { return "Bookforge.CXServerRpt." + std::string(member); }

// Runs one step; an error leaving it carries the step's source.
template <class F>
decltype(auto) Step(std::string_view member, F&& call) {
  // Where steps nest, each outer one replaces the source again: an error raised in
  // SetSheetDisplayProperties passes through FormatXServerRpt and WriteData and leaves
  // CreateReport with CreateReport's own source.
  try {
    return std::forward<F>(call)();
  } catch (const runtime::ComError& error) {
    throw runtime::ComError(error.Number(), SourceOf(member), error.Description());
  }
}

// The object itself; Nothing raises 91.
template <class T>
std::shared_ptr<T> Need(std::shared_ptr<T> object) {
  runtime::Deref(object, "Bookforge");
  return object;
}

// The label of item `position` of a list; Nothing raises 91.
std::string Label(const std::shared_ptr<sheetplan::CColumns>& list, int32_t position) {
  return Need(Need(list)->Item(runtime::Variant(position)))->Label();
}

// The bounds are inclusive, so an array running from 1 to 4 has 4 rows. An empty array is caught
// first because its bounds cannot be asked for.
int32_t RowCount(const runtime::Variant& column) {
  if (MExcelRptXServer::IsEmptyArray(column)) return 0;
  const runtime::VariantArray& array = column.AsArray();
  return array.UBound(1) - array.LBound(1) + 1;
}

// A sheet name inside a link's sub-address: quoted, inner apostrophes doubled.
std::string QuotedSheetName(std::string_view name) {
  // Bob's becomes 'Bob''s'; without the doubling the name would end at its own apostrophe.
  std::string quoted = "'";
  for (const char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// A missing value is False; "True", "False" or a number convert, anything
// else raises 13.
bool DisplaySetting(std::string_view subKey) {
  return runtime::CBool(Registry::GetRegValue(kDisplayKey, subKey, "Value"));
}

}  // namespace

CXServerRpt::CXServerRpt()
    : logger_(std::make_shared<CExcelLogger>()),
      ranges_(std::make_shared<CXSvrRptRanges>()),
      reports_(std::make_shared<sheetplan::CTrafficPCIs>()) {}

CXServerRpt::~CXServerRpt() {
  logger_.reset();
  ranges_.reset();
  reports_.reset();
  summary_.reset();
  workbook_.reset();
}

void CXServerRpt::Log(int32_t level, std::string_view message) {
  logger_->Message(static_cast<toolbase::ESmLogSeverity>(level), message);
}

// Positions start at 1. The reports are also keyed by sheet name, but an integer Variant asks for
// the position.
std::shared_ptr<sheetplan::CTrafficPCI> CXServerRpt::Report(int32_t position) const {
  auto report = reports_->Item(runtime::Variant(position));
  Need(report);
  return report;
}

// Takes the first range of the summary type; further ones of that type in the same report are not
// used.
std::shared_ptr<sheetplan::CReportRange> CXServerRpt::SummaryRange(int32_t position) const {
  auto ranges = Report(position)->GetReportRangesByType(sheetplan::eSummary);
  auto first = Need(ranges)->Item(runtime::Variant(int32_t{1}));
  Need(first);
  return first;
}

// Positions start at 1. Callers that ask for the last block by passing the count get the subscript
// error here when there are no blocks.
spreadsheet::RangePtr CXServerRpt::Block(int32_t position) const {
  const spreadsheet::RangePtr* block = ranges_->Data().Item(position);
  if (!block) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Bookforge");
  return *block;
}

namespace {

double NumberOfValue(const spreadsheet::WorksheetPtr& sheet, int32_t row, int32_t column) {
  return runtime::CDbl(sheet->Cells(row, column)->Value());
}

// Goes back to the sheet only when the reading is not a number, where CDbl converts the cell's
// value or raises.
inline double NumberOf(const spreadsheet::CellReading& reading, const spreadsheet::WorksheetPtr& sheet, int32_t row,
                       int32_t column) {
  if (reading.kind == spreadsheet::CellReading::Kind::Number) return reading.number;
  return NumberOfValue(sheet, row, column);
}

}  // namespace

// Sums per server, gathered while the grand totals are read, so that the per-server step need not
// read the blocks again. An empty entry means that nothing usable was gathered for that block and
// column, and the per-server step then reads the cells itself. Nothing is taken from here until
// ready is set.
struct CXServerRpt::Partials {
  bool ready = false;
  // [block - 1][column - 2]
  std::vector<std::vector<std::optional<Running>>> blocks;
};

// The workbook is held only for the length of the call and let go on success and on a ComError.
// The returned text is empty; failure shows only as the rethrown error. The workbook having no
// usable sheet is not an error: the call then ends without a Summary sheet.
std::string CXServerRpt::CreateReport(const spreadsheet::WorkbookPtr& oWkbk) {
  try {
    Log(toolbase::elogSeverityInformation, "CXServerRpt.CreateReport, begin cross-server report processing.");
    workbook_ = oWkbk;
    if (GetPaceControlInfo()) {
      WriteData();
      Log(toolbase::elogSeverityInformation, "CXServerRpt.WriteData, end cross-server report processing.");
    }
  } catch (const runtime::ComError& error) {
    workbook_.reset();
    const std::string source = SourceOf("CreateReport");
    try {
      Log(toolbase::elogSeverityCritical, source + ", Error creating cross-server report.");
      Log(toolbase::elogSeverityCritical,
          source + ", Err: " + std::to_string(error.Number()) + ", " + error.Description());
    } catch (const runtime::ComError&) {
      // The lines are lost; the caller still gets the error.
    }
    throw runtime::ComError(error.Number(), source, error.Description());
  }
  workbook_.reset();
  return {};
}

std::shared_ptr<sheetplan::CTrafficPCI> CXServerRpt::CreatePCIObj() {
  return Step("CreatePCIObj", [] { return std::make_shared<sheetplan::CTrafficPCI>(); });
}

// Returns true when at least one sheet was added. The order of the sheets in the workbook sets the
// server positions that the other methods count by.
bool CXServerRpt::GetPaceControlInfo() {
  return Step("GetPaceControlInfo", [&] {
    const spreadsheet::SheetsPtr sheets = Need(workbook_)->Worksheets();
    if (sheets->Count() == 0) {
      Log(toolbase::elogSeverityCritical,
          "CXServerRpt.GetPaceControlInfo, no worksheets exist in the this workbook.");
      return false;
    }
    bool found = false;
    for (const spreadsheet::WorksheetPtr& sheet : sheets->Items()) {
      if (!MExcelRptXServer::NameExists(sheet, "ServerID")) {
        Log(toolbase::elogSeverityInformation,
            "CXServerRpt.GetPaceControlInfo, the following worksheet is invalid: " + sheet->Name());
        continue;
      }
      Log(toolbase::elogSeverityDiagnostic,
          "CXServerRpt.GetPaceControlInfo, processing cross-server report worksheet: " + sheet->Name());
      const auto pci = CreatePCIObj();
      pci->Init(sheet);
      // Added only after Init has succeeded, under the sheet's name.
      reports_->Add(pci, sheet->Name());
      found = true;
    }
    return found;
  });
}

void CXServerRpt::WriteData() {
  Step("WriteData", [&] {
    const auto log = [&](std::string_view text) {
      Log(toolbase::elogSeverityDiagnostic, "CXServerRpt.WriteData, " + std::string(text) + ".");
    };
    // The first report sets the number of weight columns for all servers, as it does for the
    // headings and aggregation types.
    wgtFactorCount_ = Report(1)->NumWgtFactors();
    // Tested before anything is written, so an existing Summary sheet stays as it is.
    if (MExcelRptXServer::WorksheetExists(kSummaryName, workbook_)) {
      log("the following worksheet exists, processing terminated: " + std::string(kSummaryName));
      return;
    }
    log("create new cross-server worksheet named: " + std::string(kSummaryName));
    const spreadsheet::SheetsPtr sheets = Need(workbook_)->Worksheets();
    // Remembered first because adding a sheet makes the new one active; the user's sheet is
    // activated again right after.
    const spreadsheet::WorksheetPtr active = workbook_->ActiveSheet();
    Need(active);
    summary_ = sheets->Add(sheets->Item(1));
    active->Activate();
    summary_->Name(kSummaryName);

    log("begin writing title information");
    ranges_->Titles(Title());
    log("begin writing column header information");
    ranges_->ColumnHeads(ColumnHeaders());
    const int32_t columns = ranges_->ColumnHeads()->FirstArea().Columns();
    // Counts the server column too, so it is also the number of the last aggregated column. With 6
    // headings and 3 weight columns there are 7 columns and this is 4: columns 2 to 4 are
    // aggregated, and the weights of column c stand in column c + 3, that is 5 to 7.
    aggregatedCount_ = static_cast<int16_t>(columns - wgtFactorCount_);
    log("begin writing report data");
    OutputReportData();
    log("begin creating totals ranges");
    ranges_->Total(Totals());
    log("begin writing aggregation types");
    ranges_->Aggregation(AggregationTypes());
    log("begin writing hyperlinks");
    CreateDrillDownLinks();
    log("begin reading UseWgtFactor data");
    GetUseWgtFactorData();
    log("begin writing more aggregation data");
    // The grand totals come first because the per-server step writes its results into the first
    // row of each block, which is part of the range the grand totals read. In the other order the
    // subtotals would be added in again.
    Partials partials;
    TotalsStep(&partials);
    log("begin writing aggregation data");
    DataStep(&partials);
    log("begin formatting report");
    FormatXServerRpt();
    log("remove temporary weight factor information");
    // Comes after both aggregation steps, which read the weights from these columns, and before
    // the separator rows, which move the blocks.
    ClearWeightFactorColumns();
    InsertServerSeparatorRows();
  });
}

// The range takes in row 3, which is left unwritten here. ColumnHeaders starts two rows below it,
// so the headings land on rows 5 and 6 and the data begins on row 7.
spreadsheet::RangePtr CXServerRpt::Title() {
  return Step("Title", [&] {
    const spreadsheet::RangePtr titles = SummaryRange(1)->Titles();
    summary_->Range("A1")->Value(runtime::Variant("Report: " + MExcelRptXServer::GetReportName(titles)));
    summary_->Range("A2")->Value(runtime::Variant("Template: " + MExcelRptXServer::GetTemplateName(titles)));
    return summary_->Range("A1:A3");
  });
}

// Heading 1 belongs in column 2, since column 1 holds the server name; hence the i - 1. The cells
// written are counted by NumSumCols, whereas the width of the returned range, which later steps
// work with, comes from the length of GenericHeading1.
spreadsheet::RangePtr CXServerRpt::ColumnHeaders() {
  return Step("ColumnHeaders", [&] {
    const int32_t row = LastRow(ranges_->Titles()) + 2;
    summary_->Cells(row, 1)->Value(runtime::Variant("Server"));
    const auto first = Report(1);
    const int32_t count = first->NumSumCols() + 1;
    for (int32_t i = 2; i <= count; ++i) {
      summary_->Cells(row, i)->DataValue(runtime::Variant(Label(first->GenericHeading1(), i - 1)));
    }
    for (int32_t i = 2; i <= count; ++i) {
      summary_->Cells(row + 1, i)->DataValue(runtime::Variant(Label(first->GenericHeading2(), i - 1)));
    }
    return summary_->Range(summary_->Cells(row, 1),
                           summary_->Cells(row + 1, Need(first->GenericHeading1())->Count() + 1));
  });
}

// Each block is one row with the server's name followed by its data, shifted one column to the
// right. With the data starting on row 7, a first server of 3 rows fills rows 7 to 10; offset goes
// from 1 to 2 to 5, so the second server starts on row 11. The blocks touch until
// InsertServerSeparatorRows parts them.
void CXServerRpt::OutputReportData() {
  Step("OutputReportData", [&] {
    const int32_t columns = ranges_->ColumnHeads()->FirstArea().Columns();
    const spreadsheet::RangePtr start = summary_->Cells(LastRow(ranges_->ColumnHeads()) + 1, 1);
    int32_t offset = 1;
    for (int32_t i = 1; i <= reports_->Count(); ++i) {
      const spreadsheet::RangePtr data = Need(SummaryRange(i)->Data());
      const std::string sheetName = data->Worksheet()->Name();
      const spreadsheet::WorksheetPtr server = workbook_->Worksheets()->Item(sheetName);
      const spreadsheet::Area area = data->FirstArea();
      // Recut to the width of the headings, so all blocks are equally wide whatever the server's
      // own range spans. With 9 heading columns it takes 8, from area.left to area.left + 7.
      const spreadsheet::RangePtr source =
          server->Range(server->Cells(area.top, area.left), server->Cells(area.bottom, area.left + columns - 2));
      const spreadsheet::RangePtr first = start->Offset(offset - 1, 0);
      first->DataValue(runtime::Variant(sheetName));
      ++offset;
      source->Copy();
      // Values only: formulas would point at cells of the server sheet, and the formats are copied
      // later.
      first->Offset(1, 1)->PasteSpecial(spreadsheet::xlPasteValues);
      const spreadsheet::Area copied = source->FirstArea();
      offset += copied.Rows();
      const spreadsheet::Area at = first->FirstArea();
      // The name row belongs to the block. Other steps rely on it: Cells(1, 1) is the server's
      // name, and the first row receives its totals.
      const spreadsheet::RangePtr block =
          summary_->Range(first, summary_->Cells(at.top + copied.Rows(), copied.Columns() + 1));
      ranges_->AddData(block, sheetName);
    }
  });
}

// Links each server's name to the title on its own sheet. The address is empty because the target
// lies in the same workbook; the sub-address looks like 'S1'!$A$1. The try encloses the whole
// loop, so the first failure ends the linking.
void CXServerRpt::CreateDrillDownLinks() {
  try {
    for (int32_t i = 1; i <= ranges_->Data().Count(); ++i) {
      const spreadsheet::RangePtr title = Need(SummaryRange(i)->Titles())->Cells(1, 1);
      const std::string subAddress = QuotedSheetName(title->Worksheet()->Name()) + "!" + title->AddressLocal();
      const spreadsheet::RangePtr anchor = Block(i)->Cells(1, 1);
      summary_->Hyperlinks()->Add(anchor, "", subAddress);
    }
  } catch (const runtime::ComError& error) {
    // The links not yet made stay missing; the report goes on without them.
    Log(toolbase::elogSeverityInformation, SourceOf("CreateDrillDownLinks") + ", Err: " +
                                               std::to_string(error.Number()) + ", error creating hyperlinks.");
  }
}

// The first server's sheet supplies the look for the whole report. The name row of each block is
// formatted like a totals row from column 2 on, because it holds that server's totals.
void CXServerRpt::FormatXServerRpt() {
  Step("FormatXServerRpt", [&] {
    const auto first = SummaryRange(1);
    MExcelRptXServer::CopyFormats(first->Titles(), ranges_->Titles());
    MExcelRptXServer::CopyFormats(first->Header(), ranges_->ColumnHeads());
    MExcelRptXServer::CopyFormats(first->Totals(), ranges_->Total());
    for (const spreadsheet::RangePtr& block : ranges_->Data()) {
      const spreadsheet::Area area = block->FirstArea();
      MExcelRptXServer::CopyFormats(first->Totals(),
                                    summary_->Range(summary_->Cells(area.top, 2), summary_->Cells(area.top, area.right)));
    }
    // Fitting starts at the headings, so the long title lines above do not widen the first column,
    // and ends at the types row, which leaves out the weight columns.
    const spreadsheet::Area types = Need(ranges_->Aggregation())->FirstArea();
    summary_->Range(ranges_->ColumnHeads()->Cells(1, 1), summary_->Cells(types.bottom, types.right))
        ->Columns()
        ->AutoFit();
    SetSheetDisplayProperties();
  });
}

void CXServerRpt::SetSheetDisplayProperties() {
  Step("SetSheetDisplayProperties", [&] {
    // Both settings are read before anything is changed, so a registry value that cannot be
    // converted raises while there is still nothing to restore.
    const bool gridLines = DisplaySetting("ShowGridLines");
    const bool headings = DisplaySetting("ShowRowColHeaders");
    const spreadsheet::ApplicationPtr app = Need(workbook_)->Application();
    const spreadsheet::WorksheetPtr active = Need(app)->ActiveSheet();
    const bool updating = app->ScreenUpdating();
    app->ScreenUpdating(false);
    // The user's sheet and screen updating come back however this ends.
    struct Restore {
      const spreadsheet::ApplicationPtr& app;
      const spreadsheet::WorksheetPtr& active;
      bool updating;
      // Two separate tries, so that updating is switched back even when activating the sheet
      // fails. The sheet comes first, while the screen is still held, so the change back is not
      // drawn.
      ~Restore() {
        try {
          if (active) active->Activate();
        } catch (...) {
          // A sheet that went away cannot be active again.
        }
        try {
          app->ScreenUpdating(updating);
        } catch (...) {
          // Raising while an error unwinds would end the process.
        }
      }
    } restore{app, active, updating};
    // Gridlines and headings are properties of the window and apply to the sheet active in it, so
    // Summary has to be active while they are set.
    summary_->Activate();
    const spreadsheet::WindowPtr window = app->ActiveWindow();
    Need(window)->DisplayGridlines(gridLines);
    window->DisplayHeadings(headings);
  });
}

// With 9 heading columns and 2 weight columns it clears columns 8 and 9, from the first heading
// row to the bottom of the last block. Only contents go; formats stay.
void CXServerRpt::ClearWeightFactorColumns() {
  const spreadsheet::RangePtr& heads = Need(ranges_->ColumnHeads());
  const spreadsheet::Area headArea = heads->FirstArea();
  const spreadsheet::Area last = Block(ranges_->Data().Count())->FirstArea();
  summary_->Range(heads->Cells(1, headArea.Columns() - wgtFactorCount_ + 1), summary_->Cells(last.bottom, last.right))
      ->ClearContents();
}

// The first server needs no row above it. Cells are inserted only across the block's width, which
// pushes down what lies below in those columns, totals and messages included.
void CXServerRpt::InsertServerSeparatorRows() {
  const int32_t count = ranges_->Data().Count();
  if (count < 2) return;
  for (int32_t i = 2; i <= count; ++i) {
    // Read inside the loop, after the rows for the earlier servers have gone in.
    const spreadsheet::Area area = Block(i)->FirstArea();
    summary_->Range(summary_->Cells(area.top, area.left), summary_->Cells(area.top, area.right))
        ->Insert(spreadsheet::xlShiftDown);
  }
}

// The aggregation steps: the totals and aggregation types rows, the weight
// flags, the grand and per-server totals and the message list.

spreadsheet::RangePtr CXServerRpt::Totals() {
  // Leaves one blank row: with the last block ending on row 14, the totals stand on row 16 and the
  // aggregation types on row 17.
  return Step("Totals", [&] {
    const int32_t row = LastRow(Block(ranges_->Data().Count())) + 2;
    const int32_t column = LastColumn(Block(1));
    return summary_->Range(summary_->Cells(row, 1), summary_->Cells(row, column));
  });
}

// The row is more than display: both aggregation steps read the types back from these cells. It
// stops before the weight columns, which are not aggregated themselves.
spreadsheet::RangePtr CXServerRpt::AggregationTypes() {
  return Step("AggregationTypes", [&] {
    const spreadsheet::RangePtr& total = ranges_->Total();
    const int32_t row = LastRow(total) + 1;
    const spreadsheet::RangePtr types = summary_->Range(summary_->Cells(row, FirstColumn(total)),
                                                        summary_->Cells(row, LastColumn(total) - wgtFactorCount_));
    types->Cells(1, 1)->Value(runtime::Variant("Aggr. Types"));
    const auto first = Report(1);
    const int32_t columns = types->FirstArea().Columns();
    for (int32_t i = 2; i <= columns; ++i) {
      const std::string type = Label(first->AggregationTypes(), i - 1);
      // A blank cell instead of NA also keeps DataStep from reporting the column's type as
      // ignored, since it reports only non-empty texts.
      types->Cells(1, i)->DataValue(runtime::Variant(type == "NA" ? std::string() : type));
    }
    return types;
  });
}

// One entry per report, in report order, so that entry i holds the flags of block i. Until this
// has run, FindWeightFactorColumn raises for lack of an entry.
void CXServerRpt::GetUseWgtFactorData() {
  Step("GetUseWgtFactorData", [&] {
    for (int32_t i = 1; i <= reports_->Count(); ++i) ranges_->UseWgtFactors().Add(Report(i)->WeightFactors());
  });
}

// Server 0 asks whether at least one server weights the column; another number asks about that
// server alone. Flag 1 belongs to column 2, hence the column - 1. The search stops at the first
// non-zero flag, so the flags of later servers are then not converted.
bool CXServerRpt::FindWeightFactorColumn(int32_t column, int32_t server) {
  const int32_t first = server != 0 ? server : 1;
  const int32_t last = server != 0 ? server : ranges_->Data().Count();
  for (int32_t i = first; i <= last; ++i) {
    const std::shared_ptr<runtime::Object>* entry = ranges_->UseWgtFactors().Item(i);
    if (!entry) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Bookforge");
    const auto flags = std::dynamic_pointer_cast<sheetplan::CColumns>(*entry);
    // Separates an entry of the wrong class, which raises a type mismatch, from an entry that is
    // Nothing, which Label turns into error 91.
    if (!flags && *entry) runtime::RaisePlatformError(runtime::errTypeMismatch, "Bookforge");
    if (runtime::CInt(runtime::Variant(Label(flags, column - 1))) != 0) return true;
  }
  return false;
}

// Once one server weights the column, servers that do not are left out and named in skipped. With
// servers A, B and C of which only A sets the flag, the result holds A's cells and skipped becomes
// B@C. If no server weights it, all blocks are read. The cells include the block's first row.
runtime::Variant CXServerRpt::ReadColumnValues(int32_t column, std::string& skipped, int32_t server) {
  const int32_t blocks = ranges_->Data().Count();
  if (blocks == 0) return {};
  const bool weighted = FindWeightFactorColumn(column, 0);
  const int32_t first = server != 0 ? server : 1;
  const int32_t last = server != 0 ? server : blocks;
  std::vector<spreadsheet::RangePtr> collected;
  for (int32_t i = first; i <= last; ++i) {
    const spreadsheet::RangePtr block = Block(i);
    if (weighted && !FindWeightFactorColumn(column, i)) {
      if (!skipped.empty()) skipped += '@';
      skipped += runtime::CStr(block->Cells(1, 1)->Value());
      continue;
    }
    collected.push_back(block->Columns(column));
  }
  // With no block left the result is an empty Variant, which RowCount counts as no rows.
  if (collected.empty()) return {};
  if (collected.size() == 1) return MExcelRptXServer::RangeToColumnArray(collected.front());
  return MExcelRptXServer::RangeToColumnArray(Need(summary_->Application())->Union(collected));
}

// The general way to gather a column, used where AggregateColumns cannot walk the blocks. If there
// are no rows, or values and weights differ in row count, it returns with both outputs untouched,
// so callers pass in empty Variants. The row counts must agree even for an unweighted column.
std::string CXServerRpt::CollectColumnData(int32_t column, runtime::Variant& values, runtime::Variant& weights,
                                           int32_t server) {
  std::string skippedValues;
  std::string skippedWeights;
  runtime::Variant read = ReadColumnValues(column, skippedValues, server);
  runtime::Variant readWeights = ReadColumnValues(column + wgtFactorCount_, skippedWeights, server);
  const int32_t rows = RowCount(read);
  if (rows == 0 || RowCount(readWeights) != rows) return skippedValues;
  runtime::VariantArray& v = read.AsArray();
  std::vector<runtime::Variant> keptValues;
  std::vector<runtime::Variant> keptWeights;
  keptValues.reserve(static_cast<size_t>(rows));
  if (FindWeightFactorColumn(column, 0)) {
    runtime::VariantArray& w = readWeights.AsArray();
    for (int32_t k = 1; k <= rows; ++k) {
      runtime::Variant& value = v.At(k, 1);
      runtime::Variant& weight = w.At(k, 1);
      // A row counts only when both cells are filled, which keeps the two lists paired. Values 10,
      // empty, 30 with weights 2, 5, empty leave just 10 with 2.
      if (value.IsEmpty() || weight.IsEmpty()) continue;
      keptValues.push_back(std::move(value));
      keptWeights.push_back(std::move(weight));
    }
  } else {
    for (int32_t k = 1; k <= rows; ++k) {
      runtime::Variant& value = v.At(k, 1);
      if (!value.IsEmpty()) keptValues.push_back(std::move(value));
    }
  }
  if (keptValues.empty()) {
    values = runtime::Variant();
    weights = runtime::Variant();
    return skippedValues;
  }
  values = runtime::Variant(runtime::VariantArray::Of(std::move(keptValues)));
  weights = keptWeights.empty() ? runtime::Variant() : runtime::Variant(runtime::VariantArray::Of(std::move(keptWeights)));
  return skippedValues;
}

// The @ separates messages, so adding an empty text after others leaves an empty entry that sets
// the groups apart.
void CXServerRpt::AddMessage(std::string_view text) {
  if (!messages_.empty()) messages_ += '@';
  messages_ += text;
}

// Entry k of mapped and of the results belongs to column k + 2, and an empty type leaves its
// result at the default. Server 0 covers all blocks, another number just that one. It checks the
// blocks' shape, plans which sheet columns to read for each block, walks each block once for all
// its columns, and turns the sums into totals at the end. Nothing is written to the sheet here;
// the callers do that afterwards, so one column's result cannot enter another's sum.
std::vector<CXServerRpt::ColumnResult> CXServerRpt::AggregateColumns(int32_t server,
                                                                     const std::vector<std::string>& mapped,
                                                                     Partials* partials) {
  using Kind = spreadsheet::CellReading::Kind;
  const int32_t columns = static_cast<int32_t>(mapped.size());
  std::vector<ColumnResult> results(mapped.size());
  const int32_t blocks = ranges_->Data().Count();
  if (blocks == 0) return results;
  const int32_t first = server != 0 ? server : 1;
  const int32_t last = server != 0 ? server : blocks;

  // Blocks of one area each on one sheet, no two on the same rows, are read
  // row by row in one walk each; anything else takes the collecting way.
  std::vector<spreadsheet::Area> spans;
  bool walkable = true;
  for (int32_t i = first; i <= last && walkable; ++i) {
    const std::vector<spreadsheet::Area> areas = Block(i)->AreaList();
    walkable = areas.size() == 1 && Block(i)->Sheet() == Block(first)->Sheet();
    for (const spreadsheet::Area& span : spans) {
      if (walkable && span.top == areas.front().top && span.bottom == areas.front().bottom) walkable = false;
    }
    if (walkable) spans.push_back(areas.front());
  }

  // Each server's totals come out of the grand walk only when the blocks
  // share no row and the totals row, written between the two steps, lies
  // outside them: AggregateData's own walk would then read the same cells,
  // but for the "Totals" it writes in the block's first row first.
  bool gather = partials && server == 0 && walkable;
  // The sheet column, per block, in which DataStep will later write "Totals". The gathering has to
  // count that cell as filled although it is not written yet.
  std::vector<int32_t> totalsColumns;
  if (gather) {
    const spreadsheet::RangePtr& total = Need(ranges_->Total());
    const bool totalElsewhere = total->Sheet() != Block(first)->Sheet();
    const std::vector<spreadsheet::Area> totalAreas = total->AreaList();
    const auto apart = [](const spreadsheet::Area& x, const spreadsheet::Area& y) {
      return x.bottom < y.top || y.bottom < x.top;
    };
    for (size_t a = 0; a < spans.size() && gather; ++a) {
      for (size_t b = a + 1; b < spans.size() && gather; ++b) gather = apart(spans[a], spans[b]);
      for (const spreadsheet::Area& area : totalAreas) gather = gather && (totalElsewhere || apart(area, spans[a]));
    }
    if (gather) {
      partials->blocks.assign(static_cast<size_t>(blocks), std::vector<std::optional<Running>>(mapped.size()));
      for (int32_t i = first; i <= last; ++i) totalsColumns.push_back(Block(i)->Cells(1, 2)->Column());
    }
  }
  // The per-server call takes over gathered sums only after a grand walk that ran to its end.
  const bool taking = partials && server != 0 && partials->ready;

  // One aggregated column within one block. The indexes name places in that block's column list,
  // which gets a place per use. With 3 weight columns, a weighted column 2 takes places 0 and 1
  // (columns 2 and 5), and an unweighted column 3 then takes place 2.
  struct Read {
    size_t running;
    Keep keep;
    size_t value;         // index into the walk's columns
    size_t weight;        // the same, when weighted
    int32_t valueColumn;  // sheet columns, for a value that is no number
    int32_t weightColumn;
  };
  std::vector<Running> running(mapped.size());
  std::vector<std::vector<int32_t>> walkColumns(spans.size());
  std::vector<std::vector<Read>> walkReads(spans.size());
  auto sheetColumn = [&](int32_t block, int32_t column) {
    return Block(block)->Columns(column)->AreaList().front().left;
  };

  for (int32_t c = 2; c < columns + 2; ++c) {
    const size_t at = static_cast<size_t>(c - 2);
    if (mapped[at].empty()) continue;
    Running& total = running[at];
    total.mapped = mapped[at];
    total.weighted = FindWeightFactorColumn(c, 0);
    // Only Average and Sum multiply by the weights. For another type on a weighted column, the
    // walk notes just that a row with both cells filled exists.
    total.pairs = total.weighted && (total.mapped == "Average" || total.mapped == "Sum");
    // The blocks each of the column and its weights takes, as ReadColumnValues.
    std::vector<int32_t> valueBlocks;
    std::vector<int32_t> weightBlocks;
    std::string skippedWeights;
    const bool weightsFiltered = FindWeightFactorColumn(c + wgtFactorCount_, 0);
    int64_t valueRows = 0;
    int64_t weightRows = 0;
    // Makes the same choice of blocks as ReadColumnValues and joins the skipped names in the same
    // form, but counts rows without reading the values. A change to the rule there has to be made
    // here too.
    for (int32_t i = first; i <= last; ++i) {
      const spreadsheet::RangePtr block = Block(i);
      if (total.weighted && !FindWeightFactorColumn(c, i)) {
        if (!results[at].skipped.empty()) results[at].skipped += '@';
        results[at].skipped += runtime::CStr(block->Cells(1, 1)->Value());
      } else {
        valueBlocks.push_back(i);
        valueRows += block->Columns(c)->AreaList().front().Rows();
      }
      if (!weightsFiltered || FindWeightFactorColumn(c + wgtFactorCount_, i)) {
        weightBlocks.push_back(i);
        weightRows += block->Columns(c + wgtFactorCount_)->AreaList().front().Rows();
      }
    }
    // The value and weight columns can carry different flags, so their blocks may differ. The walk
    // pairs cells of one row in one block and cannot serve that case, which goes to the collecting
    // way for this column alone.
    if (!walkable || (total.weighted && valueBlocks != weightBlocks)) {
      runtime::Variant values;
      runtime::Variant weights;
      CollectColumnData(c, values, weights, server);
      if (MExcelRptXServer::IsEmptyArray(values)) continue;
      results[at].total = ColumnTotal(total.weighted, total.mapped, values, weights, results[at].write);
      // An empty type marks the column as finished, so the last loop does not replace the result
      // just stored.
      total.mapped.clear();
      continue;
    }
    // The same condition under which CollectColumnData hands back no values: the column gets no
    // total.
    if (valueRows == 0 || weightRows != valueRows) {
      total.mapped.clear();
      continue;
    }
    if (taking) {
      std::optional<Running>& gathered = partials->blocks[static_cast<size_t>(server - 1)][at];
      // Missing when the gathering gave up on this block; the column is then read like any other.
      if (gathered) {
        total = *gathered;
        continue;
      }
    }
    for (const int32_t i : valueBlocks) {
      const size_t walk = static_cast<size_t>(i - first);
      // Stores the type with sums still at zero. That the entry exists is what later turns
      // gathering on for this block and column; blocks left out for their flag stay empty.
      if (gather) partials->blocks[static_cast<size_t>(i - 1)][at] = total;
      std::vector<int32_t>& read = walkColumns[walk];
      Read entry{at, KeepOf(total), read.size(), 0, sheetColumn(i, c), 0};
      read.push_back(entry.valueColumn);
      if (total.weighted) {
        entry.weight = read.size();
        entry.weightColumn = sheetColumn(i, c + wgtFactorCount_);
        read.push_back(entry.weightColumn);
      }
      walkReads[walk].push_back(entry);
    }
  }

  const spreadsheet::WorksheetPtr sheet = Block(first)->Sheet();
  // False, the total untouched, where a number is needed from the "Totals"
  // that is not there yet: AggregateData reads that block itself.
  auto fold = [&](Sums& total, const Running& type, const Read& read, int32_t row,
                  const spreadsheet::CellReading* cells, int32_t totalsColumn) {
    // Stands in for the "Totals" still to be written: a filled cell that is no number. It replaces
    // the real reading only where the column equals totalsColumn, so passing -1 switches this off.
    const spreadsheet::CellReading totals{Kind::Other, 0};
    const bool valueIsTotals = read.valueColumn == totalsColumn;
    const spreadsheet::CellReading& value = valueIsTotals ? totals : cells[read.value];
    if (value.kind == Kind::Empty) return true;
    if (!type.weighted) {
      // A text also marks the column as having content, though only numbers enter the sums.
      total.kept = true;
      // Other values are texts, Booleans and errors: no numbers.
      if (value.kind == Kind::Number) total.Add(value.number);
      return true;
    }
    const bool weightIsTotals = read.weightColumn == totalsColumn;
    const spreadsheet::CellReading& weight = weightIsTotals ? totals : cells[read.weight];
    if (weight.kind == Kind::Empty) return true;
    // Tested before the sums change, so that a refused row leaves them as they were. Types that do
    // not multiply need no number and carry on.
    if (type.pairs && (valueIsTotals || weightIsTotals)) return false;
    total.kept = true;
    if (!type.pairs) return true;
    // Values 10 and 20 with weights 1 and 3 give a weight sum of 4 and a weighted sum of 70. A
    // filled cell that is not a number is converted from the sheet, which may raise.
    const double w = NumberOf(weight, sheet, row, read.weightColumn);
    total.weightSum += w;
    total.weightedSum += w * NumberOf(value, sheet, row, read.valueColumn);
    return true;
  };
  // Per read of a walk: the totals it folds into, in locals over the walk.
  struct Folding {
    Sums total;
    Sums own;
    bool gathering = false;
  };
  std::vector<Folding> foldings;
  std::vector<spreadsheet::CellReading> readings;
  std::vector<NumberRun> fastRuns[static_cast<size_t>(Keep::Pairs) + 1][2];
  std::vector<uint8_t> fast;
  for (size_t walk = 0; walk < spans.size(); ++walk) {
    const std::vector<Read>& reads = walkReads[walk];
    if (reads.empty()) continue;
    // Gathering happens only for server 0, where first is 1, so walk 0 fills the entry of block 1.
    std::vector<std::optional<Running>>* own = gather ? &partials->blocks[static_cast<size_t>(first) - 1 + walk] : nullptr;
    foldings.assign(reads.size(), Folding{});
    for (size_t j = 0; j < reads.size(); ++j) {
      // Starts from the sums so far, so the grand total carries on from block to block.
      foldings[j].total = running[reads[j].running];
      const std::optional<Running>* block = own ? &(*own)[reads[j].running] : nullptr;
      foldings[j].gathering = block && *block;
      if (foldings[j].gathering) foldings[j].own = **block;
    }
    const size_t width = walkColumns[walk].size();
    const auto readAll = [&](const spreadsheet::ColumnRun& run) {
      // Turns the run's columns into rows lying one after the other: place k of row i is at i *
      // width + k. With 3 columns, place 1 of row 2 is reading 7.
      readings.resize(width * static_cast<size_t>(run.Rows()));
      for (size_t k = 0; k < width; ++k) {
        spreadsheet::CellReading* reading = readings.data() + k;
        for (int32_t i = 0; i < run.Rows(); ++i, reading += width) *reading = run.At(k, i);
      }
    };
    // The block's first row, which may hold the "Totals" AggregateData
    // writes first: cell by cell.
    const auto visitFirst = [&](const spreadsheet::ColumnRun& run) {
      readAll(run);
      for (size_t j = 0; j < reads.size(); ++j) {
        Folding& f = foldings[j];
        // The grand total takes the cells as they are now, hence -1; the server's own sum below
        // takes them as DataStep will leave them. If that needs a number from "Totals", gathering
        // ends for this column and block.
        fold(f.total, running[reads[j].running], reads[j], run.First(), readings.data(), -1);
        if (f.gathering) {
          f.gathering =
              fold(f.own, running[reads[j].running], reads[j], run.First(), readings.data(), totalsColumns[walk]);
        }
      }
    };
    // Each read whose cells in a run are all numbers is folded with the
    // others of its kind; the rest read cell by cell.
    const auto visit = [&](const spreadsheet::ColumnRun& run) {
      const int32_t top = run.First();
      const int32_t rows = run.Rows();
      bool general = false;
      for (auto& byKind : fastRuns) {
        for (auto& runs : byKind) runs.clear();
      }
      fast.assign(reads.size(), 0);
      for (size_t j = 0; j < reads.size(); ++j) {
        const Read& read = reads[j];
        const bool weighted = running[read.running].weighted;
        fast[j] = run.Numbers(read.value) && (!weighted || run.Numbers(read.weight)) ? 1 : 0;
        general = general || !fast[j];
      }
      // Copying the cells is needed only when at least one column of the run holds something other
      // than numbers.
      if (general) readAll(run);
      for (size_t j = 0; j < reads.size(); ++j) {
        const Read& read = reads[j];
        const Running& type = running[read.running];
        Folding& f = foldings[j];
        if (fast[j]) {
          fastRuns[static_cast<size_t>(read.keep)][f.gathering ? 1 : 0].push_back(
              {read.value, read.weight, &f.total, &f.own});
          continue;
        }
        FoldRunFunction foldRun = kFoldRuns[static_cast<size_t>(read.keep)][f.gathering ? 1 : 0];
        const spreadsheet::CellReading* at = readings.data();
        // foldRun returns how many rows it managed and stops before one it cannot do. Of 10 rows
        // with a numeric text in the fifth, it folds 4, fold handles the fifth, and foldRun
        // resumes with 5 left.
        for (int32_t row = 0; row < rows;) {
          const int32_t folded = foldRun(at, width, rows - row, read.value, read.weight, f.total, f.own);
          row += folded;
          at += static_cast<size_t>(folded) * width;
          if (row == rows) break;
          // A weighted pair holding a value the sheet has to convert.
          fold(f.total, type, read, top + row, at, -1);
          if (f.gathering) {
            f.gathering = fold(f.own, type, read, top + row, at, -1);
            if (!f.gathering) foldRun = kFoldRuns[static_cast<size_t>(read.keep)][0];
          }
          ++row;
          at += width;
        }
      }
      for (size_t both = 0; both < 2; ++both) {
        // Nothing to fold for a pair kept but not totalled but that it was there.
        for (const NumberRun& r : fastRuns[static_cast<size_t>(Keep::Kept)][both]) {
          r.total->kept = true;
          if (both) r.own->kept = true;
        }
        const std::vector<NumberRun>& pairs = fastRuns[static_cast<size_t>(Keep::Pairs)][both];
        const std::vector<NumberRun>& sums = fastRuns[static_cast<size_t>(Keep::SumCount)][both];
        const std::vector<NumberRun>& largest = fastRuns[static_cast<size_t>(Keep::Max)][both];
        const std::vector<NumberRun>& smallest = fastRuns[static_cast<size_t>(Keep::Min)][both];
        // Each pass takes a limited batch of every kind, so several columns share one trip over
        // the rows. The batch sizes pick the function, and a kind that has run out counts 0. Two
        // Max columns and one Min column take two passes: one of each, then the second Max alone.
        for (size_t p = 0, n = 0, x = 0, m = 0;
             p < pairs.size() || n < sums.size() || x < largest.size() || m < smallest.size();) {
          const size_t np = std::min<size_t>(kPairsTogether, pairs.size() - p);
          const size_t ns = std::min<size_t>(kSumsTogether, sums.size() - n);
          const size_t nx = std::min<size_t>(1, largest.size() - x);
          const size_t nm = std::min<size_t>(1, smallest.size() - m);
          kFoldNumbers[np][ns][nx][nm][both](pairs.data() + p, sums.data() + n, largest.data() + x,
                                             smallest.data() + m, run);
          p += np;
          n += ns;
          x += nx;
          m += nm;
        }
      }
    };
    // The first row goes separately because only there does "Totals" matter; the rest can then use
    // the faster folding.
    spreadsheet::ReadColumns(*sheet, spans[walk].top, spans[walk].top, walkColumns[walk], visitFirst);
    spreadsheet::ReadColumns(*sheet, spans[walk].top + 1, spans[walk].bottom, walkColumns[walk], visit);
    for (size_t j = 0; j < reads.size(); ++j) {
      // Only the sums are copied back; type, weighting and pairing in the entry stay as planned.
      static_cast<Sums&>(running[reads[j].running]) = foldings[j].total;
      std::optional<Running>* block = own ? &(*own)[reads[j].running] : nullptr;
      if (!block || !*block) continue;
      if (foldings[j].gathering) static_cast<Sums&>(**block) = foldings[j].own;
      else block->reset();
    }
  }
  // Set after the last walk, so partly gathered sums cannot be taken.
  if (gather) partials->ready = true;
  for (size_t at = 0; at < running.size(); ++at) {
    if (!running[at].mapped.empty()) results[at].total = running[at].Total(results[at].write);
  }
  return results;
}

void CXServerRpt::AggregateTotals() { TotalsStep(nullptr); }

// Has to run after AggregateTotals and only once on the same blocks: its results go into rows that
// both steps read as data.
void CXServerRpt::AggregateData() { DataStep(nullptr); }

// The same results as the two calls in turn, but the second step can reuse what the first one
// read.
void CXServerRpt::AggregateTotalsAndData() {
  Partials partials;
  TotalsStep(&partials);
  DataStep(&partials);
}

void CXServerRpt::TotalsStep(Partials* partials) {
  Step("AggregateTotals", [&] {
    const spreadsheet::RangePtr& total = Need(ranges_->Total());
    const spreadsheet::RangePtr& types = Need(ranges_->Aggregation());
    total->Cells(1, 1)->Value(runtime::Variant("Totals"));
    // Taken from the cells' text rather than from the report. Column c sits at place c - 2, and
    // the results come back in that order.
    std::vector<std::string> mapped;
    for (int32_t c = 2; c <= aggregatedCount_; ++c) {
      mapped.push_back(MExcelRptXServer::MapAggregationType(types->Cells(1, c)->Text()));
    }
    const std::vector<ColumnResult> results = AggregateColumns(0, mapped, partials);
    for (int32_t c = 2; c <= aggregatedCount_; ++c) {
      const ColumnResult& result = results[static_cast<size_t>(c - 2)];
      if (result.write) total->Cells(1, c)->Value(result.total);
    }
  });
}

// Writes each server's totals into the first row of its block and collects messages about what was
// left out.
void CXServerRpt::DataStep(Partials* partials) {
  Step("AggregateData", [&] {
    const spreadsheet::RangePtr& types = Need(ranges_->Aggregation());
    const spreadsheet::RangePtr& heads = Need(ranges_->ColumnHeads());
    ClearMessages();
    std::vector<std::string> typeTexts;
    std::vector<std::string> mapped;
    for (int32_t c = 2; c <= aggregatedCount_; ++c) {
      typeTexts.push_back(types->Cells(1, c)->Text());
      mapped.push_back(MExcelRptXServer::MapAggregationType(typeTexts.back()));
    }
    for (int32_t i = 1; i <= ranges_->Data().Count(); ++i) {
      const spreadsheet::RangePtr block = Block(i);
      // Written before the aggregation, so column 2 has a filled first cell when it is read. A
      // total for column 2 then replaces the word.
      block->Cells(1, 2)->Value(runtime::Variant("Totals"));
      const std::vector<ColumnResult> results = AggregateColumns(i, mapped, partials);
      bool started = false;
      for (int32_t c = 2; c <= aggregatedCount_; ++c) {
        const size_t at = static_cast<size_t>(c - 2);
        const std::string& type = typeTexts[at];
        if (!mapped[at].empty()) {
          const ColumnResult& result = results[at];
          if (result.write) block->Cells(1, c)->Value(result.total);
          // For a single server the skipped text is that server's own name, present when others
          // weight the column and it does not.
          if (!result.skipped.empty()) {
            if (!started) {
              AddMessage("The following server/columns have not been included in aggregation: ");
              started = true;
            }
            AddMessage("Server: " + result.skipped + ", Column: " + heads->Cells(1, c)->Text() +
                       heads->Cells(2, c)->Text());
          }
        } else if (!type.empty() && i == 1) {
          if (!started) {
            AddMessage("The following aggregation type has been ignored: ");
            started = true;
          }
          // The types are the same for all servers, so an ignored one is named only in the round
          // of the first server.
          AddMessage(type);
        }
      }
      if (started) AddMessage("");
    }
    // Row 5 counted from the types row lies four rows below it: with the types on row 17, the
    // messages start on row 21.
    MExcelRptXServer::WriteMessageCells(types->Cells(5, 1), TakeMessages());
  });
}

}  // namespace bookforge
