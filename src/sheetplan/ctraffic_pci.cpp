/*
 * Finds the control block on a report worksheet, gives its rows sheet-level names, and loads the
 * values behind those names into one object. Init drives this: AssignNames makes sure the names
 * exist, calling NameBlock on the first visit, and GetPaceControlInfo then reads through them. The
 * two report queries work on the loaded block list in memory and do not read cells themselves.
 * Setters change only memory too; SaveData carries the scalar values back to the sheet and needs
 * the worksheet that Init stored.
 */
#include "sheetplan/ctraffic_pci.hpp"

#include <set>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "sheetplan/ctraffic_pcis.hpp"
#include "sheetplan/error_source.hpp"
#include "sheetplan/mutility.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/worksheet.hpp"

namespace sheetplan {

namespace {

constexpr std::string_view kClass = "CTrafficPCI";
constexpr std::string_view kNotFound = "Unable to find Pace Control Information.";

// Sets an application switch off for a scope and on again on every way out.
class SwitchOff {
public:
  using Setter = void (spreadsheet::Application::*)(bool);
  // The setter is a member function pointer, so one class serves both ScreenUpdating and
  // DisplayAlerts. The earlier setting is not remembered: the destructor sets true whatever it
  // was.
  SwitchOff(spreadsheet::Application& app, Setter setter) : app_(app), setter_(setter) { (app_.*setter_)(false); }
  ~SwitchOff() {
    try {
      (app_.*setter_)(true);
    } catch (...) {
      // Raising here while an error unwinds would end the process; the
      // switch of an application gone stays off.
    }
  }
  // A copy would have its own destructor and turn the switch on while the first object still needs
  // it off.
  SwitchOff(const SwitchOff&) = delete;
  SwitchOff& operator=(const SwitchOff&) = delete;

private:
  // Held by reference, so the application must outlive the guard; here the excelApp_ member keeps
  // it alive.
  spreadsheet::Application& app_;
  Setter setter_;
};

// The next cell after `after`, by columns and wrapping, whose whole shown
// text is `what` (case ignored). A find that wraps round to `after` or
// before it is no find: the block's rows follow each other downwards, and a
// block without its closing marker must not end at its opening one.
spreadsheet::RangePtr FindAfter(const spreadsheet::WorksheetPtr& sheet, std::string_view what,
                                const spreadsheet::RangePtr& after) {
  spreadsheet::RangePtr found = sheet->Cells()->Find(runtime::Variant(what), after, spreadsheet::xlValues,
                                                     spreadsheet::xlWhole, spreadsheet::xlByColumns,
                                                     spreadsheet::xlNext, false);
  if (!found) RaiseError(runtime::errObjectNotSet);
  // Column comes first in the pair, so comparing pairs follows the same order as the search by
  // columns. With `after` in column 1, row 50, a hit in column 1, row 10 has wrapped and raises,
  // while column 2, row 3 counts as later. An equal position means the only match was `after`
  // itself.
  const auto position = [](const spreadsheet::RangePtr& cell) {
    return std::pair(cell->Column(), cell->Row());
  };
  if (position(found) <= position(after)) RaiseError(runtime::errObjectNotSet);
  return found;
}

std::set<std::string> SheetNames(const spreadsheet::WorksheetPtr& sheet) {
  std::set<std::string> names;
  for (const spreadsheet::NamePtr& name : sheet->Names()->Items()) names.insert(name->NameLocal());
  return names;
}

}  // namespace

// The lists start empty rather than null, so their getters can be used before Init. Init fills
// hideFields_ and entitys_ in place but replaces the label and sort lists, which may then become
// null. The aggregation, weight and heading lists start null.
CTrafficPCI::CTrafficPCI()
    : hideFields_(std::make_shared<CHideFields>()),
      entitys_(std::make_shared<CEntitys>()),
      nHighColumns_(std::make_shared<CColumns>()),
      indColLabels_(std::make_shared<CColumns>()),
      summColLabels_(std::make_shared<CColumns>()),
      indSortInfo_(std::make_shared<CSortInfos>()),
      sumSortInfo_(std::make_shared<CSortInfos>()) {}

bool CTrafficPCI::Init(const spreadsheet::WorksheetPtr& oWksht) {
  return WithSource(kClass, "Init", [&] {
    // The worksheet and workbook are stored before the application is checked, so both getters
    // already answer when Init returns false.
    if (!oWksht) RaiseError(runtime::errObjectNotSet);
    worksheet_ = oWksht;
    workbook_ = oWksht->Parent();
    excelApp_ = oWksht->Application();
    if (!excelApp_) return false;
    // Left on after a failure too, so the user's application is never stuck
    // without redrawing.
    const SwitchOff screen(*excelApp_, &spreadsheet::Application::ScreenUpdating);
    // The names must exist first, because every read in GetPaceControlInfo goes through them.
    AssignNames();
    GetPaceControlInfo();
    return true;
  });
}

void CTrafficPCI::AssignNames() {
  // This snapshot lets the handler tell names added by this attempt from those the sheet already
  // had. It is taken outside the try, so an error here keeps its own text.
  const std::set<std::string> before = SheetNames(worksheet_);
  try {
    // The guard lives inside the try block, so alerts are on again before the handler starts
    // deleting names.
    const SwitchOff alerts(*excelApp_, &spreadsheet::Application::DisplayAlerts);
    // ControlStart is the first name NameBlock adds, so its presence stands for a block that is
    // already named.
    if (MUtility::NameExists(worksheet_, "ControlStart")) return;
    NameBlock();
  } catch (const runtime::ComError& error) {
    // A half-named block would make the next Init skip the search and fail
    // on the missing names, so the names of this attempt go again.
    try {
      for (const spreadsheet::NamePtr& name : worksheet_->Names()->Items()) {
        if (!before.contains(name->NameLocal())) name->Delete();
      }
    } catch (const runtime::ComError&) {
      // The first error is the one the caller needs to see.
    }
    // The number of the underlying error is kept; only its source and text are replaced.
    throw runtime::ComError(error.Number(), SourceOf(kClass, "AssignNames"), std::string(kNotFound));
  }
}

void CTrafficPCI::NameBlock() {
  const spreadsheet::WorksheetPtr& sheet = worksheet_;
  // A search in shown values passes over hidden rows, so all rows are made visible before the
  // first Find.
  sheet->Rows()->Hidden(false);
  // The search starts after A1, so a marker in A1 (a report without data)
  // would be found last, after the closing one; it is looked at first.
  const spreadsheet::RangePtr first = sheet->Cells(1, 1);
  // The text comparison ignores case, as FindAfter does, so A1 is judged by the same rule as the
  // other cells.
  const spreadsheet::RangePtr opening = runtime::StrComp(first->Text(), kPaceControlMarker, runtime::vbTextCompare) == 0
                                            ? first
                                            : FindAfter(sheet, kPaceControlMarker, first);
  // The block proper begins in the row below the marker. With the opening marker in A10 and the
  // closing one in A60, start is A11 and end, further down, is B59.
  const spreadsheet::RangePtr start = opening->Offset(1, 0);
  sheet->Names()->Add("ControlStart", runtime::Variant(start), false);

  // Each search starts from the previous hit, which forces the order start, list start, list end,
  // closing marker. A marker out of order in the same column raises instead of giving a reversed
  // range.
  const spreadsheet::RangePtr listStart = FindAfter(sheet, "EntityListStart", start);
  MUtility::AddNames(sheet, sheet->Range(start, listStart));

  // The rows between the two list markers get no names; ReadEntities reaches them by their
  // position between the markers.
  const spreadsheet::RangePtr listEnd = FindAfter(sheet, "EntityListEnd", listStart);
  const spreadsheet::RangePtr closing = FindAfter(sheet, kPaceControlMarker, listEnd);
  const spreadsheet::RangePtr end = closing->Offset(-1, 1);
  sheet->Names()->Add("ControlEnd", runtime::Variant(end), false);
  MUtility::AddNames(sheet, sheet->Range(listEnd, end));

  // One row is added at each end so that both marker rows are hidden as well: start in row 11 and
  // end in row 59 give A10:A60. Hiding comes last because the searches above need visible rows.
  const std::string rows =
      "A" + std::to_string(start->Row() - 1) + ":A" + std::to_string(AddInt32(end->Row(), 1));
  sheet->Range(rows)->EntireRow()->Hidden(true);
}

runtime::Variant CTrafficPCI::Named(std::string_view name) const { return worksheet_->Range(name)->Value(); }

void CTrafficPCI::GetPaceControlInfo() {
  WithSource(kClass, "GetPaceControlInfo", [&] {
    // The three helpers convert the cell value to the member's type, and a value that cannot be
    // converted raises. Members are assigned one at a time, so those read before a failure keep
    // their new values.
    const auto integer = [&](std::string_view name) { return runtime::CInt(Named(name)); };
    const auto text = [&](std::string_view name) { return runtime::CStr(Named(name)); };
    const auto flag = [&](std::string_view name) { return runtime::CBool(Named(name)); };
    numIndCols_ = integer("NumIndCols");
    numSumCols_ = integer("NumSumCols");
    numNHighCols_ = integer("NumNHighCols");
    saveAsType_ = integer("SaveAsType");
    userDefinedMacro_ = text("UserDefinedMacro");
    lowRank_ = integer("LowRank");
    highRank_ = integer("HighRank");
    orientation_ = text("Orientation");
    indGraphType_ = text("IndGraphType");
    sumGraphType_ = text("SumGraphType");
    reportCompInd_ = text("ReportCompInd");
    reportCompSummary_ = text("ReportCompSummary");
    reduction_ = text("Reduction");
    manRedRatio_ = integer("ManRedRatio");
    pagesWide_ = integer("PagesWide");
    pagesTall_ = integer("PagesTall");
    styleSheet_ = text("StyleSheet");
    toDisplay_ = flag("ToDisplay");
    toPrinter_ = flag("ToPrinter");
    toFile_ = flag("ToFile");
    directory_ = text("Directory");
    fileName_ = text("FileName");
    reportType_ = integer("ReportType");
    splitColumns_ = integer("SplitColumns");
    // This row is optional. Without it the member keeps its value, 0 on a new object, and the
    // weight lists below are sized from that.
    if (MUtility::NameExists(worksheet_, "NumWgtFactors")) numWgtFactors_ = integer("NumWgtFactors");

    const spreadsheet::RangePtr hidden = worksheet_->Range("HideFields");
    // The field names stand side by side from the named cell, and the first empty cell ends the
    // list. The word None stands for no fields and must not be added as one.
    if (hidden->Text() != "None") {
      for (int32_t offset = 0;; ++offset) {
        const std::string field = hidden->Offset(0, offset)->Text();
        if (field.empty()) break;
        // The property setter may have stored null before Init; that raises only once there is a
        // field to add.
        if (!hideFields_) RaiseError(runtime::errObjectNotSet);
        hideFields_->Add(field);
      }
    }

    // The column counts read above are the widths of the label rows below, so the scalars have to
    // be loaded first.
    sumSortInfo_ = ReadSortInfos("SumSortInfo");
    indSortInfo_ = ReadSortInfos("IndSortInfo");
    summColLabels_ = ReadColumnLabels("SummColLabels", numSumCols_);
    indColLabels_ = ReadColumnLabels("IndColLabels", numIndCols_);
    nHighColumns_ = ReadColumnLabels("NHighColLabels", numNHighCols_);
    if (MUtility::NameExists(worksheet_, "AggregationTypes")) {
      // This row is one cell wider than the number of weight factors: 2 factors read 3 cells, and
      // none still reads 1.
      aggregationTypes_ = ReadColumnLabels("AggregationTypes", AddInt16(numWgtFactors_, 1));
      weightFactors_ = ReadColumnLabels("WeightFactors", numSumCols_);
      genericHeading1_ = ReadColumnLabels("GenericHeading1", numSumCols_);
      genericHeading2_ = ReadColumnLabels("GenericHeading2", numSumCols_);
    }

    // The call order fixes the order of blocks in entitys_, which both report queries walk
    // through.
    ReadEntities(eIndividual, "EntityListStart", "EntityListEnd");
    ReadEntities(eSummary, "SummaryReport", {});
    ReadEntities(eNHigh, "NHighReport", {});
    ReadEntities(eError, "ErrorReport", {});
    ReadEntities(eMissing, "MissingReport", {});
  });
}

std::shared_ptr<CSortInfos> CTrafficPCI::ReadSortInfos(std::string_view row) {
  const spreadsheet::RangePtr first = worksheet_->Range(row);
  // Null means the row says None; a row whose first cell is empty gives an empty list instead.
  if (first->Text() == "None") return nullptr;
  auto keys = std::make_shared<CSortInfos>();
  // Keys are stored in pairs of cells, column number then order flag, hence the step of 2. The
  // cells 3, True, 5, False and an empty one give column 3 descending, then column 5 ascending.
  for (int32_t offset = 0;; offset += 2) {
    const spreadsheet::RangePtr column = first->Offset(0, offset);
    if (column->Text().empty()) break;
    keys->Add(runtime::CInt(column->Value()), runtime::CBool(first->Offset(0, offset + 1)->Value()));
  }
  return keys;
}

std::shared_ptr<CColumns> CTrafficPCI::ReadColumnLabels(std::string_view row, int16_t count) {
  // A missing row gives null like a None row does, so the name is tested before Range is asked for
  // it.
  if (!MUtility::NameExists(worksheet_, row)) return nullptr;
  // Only the first cell of the name matters; the width comes from count, however many cells the
  // name covers.
  const spreadsheet::RangePtr first = worksheet_->Range(row)->Cells(1, 1);
  if (first->Text() == "None" || count <= 0) return nullptr;
  auto labels = std::make_shared<CColumns>();
  const runtime::Variant values = first->Resize(1, count)->Value();
  // The value of a single cell is a plain value, not an array, so AsArray below would not fit a
  // width of 1.
  if (count == 1) {
    labels->Add(runtime::CStr(values), "");
    return labels;
  }
  // Several cells in one row arrive as a two-dimensional array; the loop takes its bounds from the
  // array and stays in the first row.
  const runtime::VariantArray& cells = values.AsArray();
  for (int32_t column = cells.LBound(2); column <= cells.UBound(2); ++column) {
    labels->Add(runtime::CStr(cells.At(cells.LBound(1), column)), "");
  }
  return labels;
}

// Loads either the whole table of individual blocks, one per row between the markers, or the one
// block of another type, whose seven numbers start at the named cell. Only the individual type
// uses endName.
void CTrafficPCI::ReadEntities(ERptType type, std::string_view startName, std::string_view endName) {
  const spreadsheet::RangePtr start = worksheet_->Range(startName);
  spreadsheet::RangePtr values = start->Resize(1, 7);
  int32_t count = 1;
  if (type == eIndividual) {
    // The range includes both marker rows, so 2 are taken off. Markers in rows 20 and 24 span 5
    // rows and leave 3 blocks, in rows 21 to 23.
    count = worksheet_->Range(startName, endName)->Rows()->Count() - 2;
    // An empty table holds no individual blocks, whatever its first row says.
    if (count <= 0) return;
    // The table is eight columns wide, from one column left of the named cell, where the block
    // name stands, to six columns right. With the start name on B20 and 3 blocks this is A21:H23.
    values = worksheet_->Range(start->Offset(1, -1), start->Offset(count, 6));
  }
  if (start->Text() == "None") return;
  if (!entitys_) RaiseError(runtime::errObjectNotSet);

  const runtime::Variant read = values->Value();
  const runtime::VariantArray& cells = read.AsArray();
  // Callers count rows and columns from 1; the lower bounds shift that to wherever the array
  // starts.
  const auto at = [&](int32_t row, int32_t column) {
    return cells.At(cells.LBound(1) + row - 1, cells.LBound(2) + column - 1);
  };
  if (type == eIndividual) {
    for (int32_t row = 1; row <= count; ++row) {
      // Column 4 is passed before column 3 because Add takes the first data row before the last,
      // as the call in GetReportsByType shows, while the table holds them the other way round.
      entitys_->Add(runtime::CStr(at(row, 1)), runtime::CLng(at(row, 2)), runtime::CLng(at(row, 4)),
                    runtime::CLng(at(row, 3)), runtime::CLng(at(row, 5)), runtime::CLng(at(row, 6)),
                    runtime::CLng(at(row, 7)), runtime::CLng(at(row, 8)), eIndividual, numIndCols_, worksheet_);
    }
    return;
  }
  // These rows have no name cell, so the type supplies the name and each number sits one column
  // further left than in the table: column 1 here matches column 2 there. The swap of the two data
  // rows is the same.
  const char* name = type == eSummary ? "Summary" : type == eNHigh ? "NHigh" : type == eError ? "Error" : "Missing";
  entitys_->Add(name, runtime::CLng(at(1, 1)), runtime::CLng(at(1, 3)), runtime::CLng(at(1, 2)),
                runtime::CLng(at(1, 4)), runtime::CLng(at(1, 5)), runtime::CLng(at(1, 6)), runtime::CLng(at(1, 7)),
                type, numIndCols_, worksheet_);
}

std::shared_ptr<CReportRanges> CTrafficPCI::GetReportRangesByType(ERptType RptType) {
  return WithSource(kClass, "GetReportRangesByType", [&]() -> std::shared_ptr<CReportRanges> {
    if (!entitys_) return nullptr;
    auto ranges = std::make_shared<CReportRanges>();
    for (const std::shared_ptr<CEntity>& block : entitys_->NewEnum()) {
      if (block->ReportType() != RptType && RptType != eAll) continue;
      const std::shared_ptr<CReportRange> own = block->ReportRange();
      // The new member points to the same range objects as the block. Add takes no worksheet, so
      // it is set on the member Add returns.
      ranges->Add(own->Titles(), own->HighLightSummary(), own->Header(), own->Totals(), own->Data(), own->PrintArea())
          ->Worksheet(own->Worksheet());
    }
    return ranges;
  });
}

std::shared_ptr<CEntitys> CTrafficPCI::GetReportsByType(ERptType RptType) {
  return WithSource(kClass, "GetReportsByType", [&]() -> std::shared_ptr<CEntitys> {
    if (!entitys_) return nullptr;
    // ReadEntities stores numIndCols_ in blocks of every type. The copies get the count for the
    // requested type instead, so Summary and NHigh blocks come out with their own widths.
    const int16_t columns = RptType == eSummary ? numSumCols_ : RptType == eNHigh ? numNHighCols_ : numIndCols_;
    auto copies = std::make_shared<CEntitys>();
    for (const std::shared_ptr<CEntity>& block : entitys_->NewEnum()) {
      if (block->ReportType() != RptType) continue;
      copies->Add(block->ReportName(), block->TitleBeginRow(), block->DataBeginRow(), block->DataEndRow(),
                  block->SummaryTitleRow(), block->BeginDataTitleRow(), block->EndDataTitleRow(),
                  block->HighlightRow(), block->ReportType(), columns, worksheet_);
    }
    return copies;
  });
}

// Needs an earlier Init, since both the worksheet and the names come from it. Cells are written
// one by one, so an error part way leaves the earlier ones changed; true is returned only after
// the last write.
bool CTrafficPCI::SaveData() {
  if (!worksheet_) RaiseError(runtime::errObjectNotSet);
  const auto write = [&](std::string_view name, const runtime::Variant& value) {
    worksheet_->Range(name)->DataValue(value);
  };
  write("ReportType", reportType_);
  write("FileName", fileName_);
  write("Directory", directory_);
  write("ToFile", toFile_);
  write("ToPrinter", toPrinter_);
  write("ToDisplay", toDisplay_);
  write("StyleSheet", styleSheet_);
  write("ManRedRatio", manRedRatio_);
  write("PagesWide", pagesWide_);
  write("PagesTall", pagesTall_);
  write("Reduction", reduction_);
  write("ReportCompSummary", reportCompSummary_);
  write("ReportCompInd", reportCompInd_);
  write("SumGraphType", sumGraphType_);
  write("IndGraphType", indGraphType_);
  write("Orientation", orientation_);
  write("HighRank", highRank_);
  write("LowRank", lowRank_);
  write("UserDefinedMacro", userDefinedMacro_);
  write("SaveAsType", saveAsType_);
  write("NumNHighCols", numNHighCols_);
  write("NumSumCols", numSumCols_);
  write("NumIndCols", numIndCols_);
  write("SplitColumns", splitColumns_);
  return true;
}

// Each factory makes a new object, so a CTrafficPCI created by name has no worksheet until Init is
// called on it.
void RegisterClasses() {
  runtime::RegisterClass("Sheetplan.CTrafficPCI", [] { return std::make_shared<CTrafficPCI>(); });
  runtime::RegisterClass("Sheetplan.CTrafficPCIs", [] { return std::make_shared<CTrafficPCIs>(); });
}

}  // namespace sheetplan
