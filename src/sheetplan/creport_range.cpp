/*
 * Works on one report block whose ranges were set beforehand: sorting, statistics, band styling,
 * printing and conversion to arrays. Callers name a range by its ERange value, RangeByType looks
 * it up, and ColumnRange and RowRange cut a column or row out of it. Highlight builds on
 * StandardDev and Mean, so it refreshes their captions too. A caption is stored after the work it
 * describes has succeeded, and a failure leaves the previous text. Members wrapped in WithSource
 * name the outermost of them in an error.
 */
#include "sheetplan/creport_range.hpp"

#include <vector>

#include "runtime/com_error.hpp"
#include "sheetplan/csort_infos.hpp"
#include "sheetplan/error_source.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/worksheet.hpp"
#include "spreadsheet/worksheet_function.hpp"

namespace sheetplan {

namespace {

constexpr std::string_view kClass = "CReportRange";
constexpr int32_t kBands = 4;  // thresholds; the fifth band lies below them all

// The cells of a one-column range, top to bottom.
std::vector<runtime::Variant> ColumnValues(const spreadsheet::RangePtr& column) {
  runtime::Variant value = column->Value();
  // A single cell yields a plain value, several cells a two-dimensional array, so a one-row column
  // needs its own path.
  if (value.Type() != (runtime::vbArray | runtime::vbVariant)) return {std::move(value)};
  const runtime::VariantArray& cells = value.AsArray();
  std::vector<runtime::Variant> values;
  for (int32_t row = cells.LBound(1); row <= cells.UBound(1); ++row) values.push_back(cells.At(row, cells.LBound(2)));
  return values;
}

}  // namespace

spreadsheet::ApplicationPtr CReportRange::ExcelApp() const {
  if (!worksheet_) RaiseError(runtime::errObjectNotSet);
  return worksheet_->Application();
}

spreadsheet::RangePtr CReportRange::RangeByType(ERange RangeType) const {
  switch (RangeType) {
    case eTitle: return titles_;
    case eHighlightSummary: return highLightSummary_;
    case eHeader: return header_;
    case eTotals: return totals_;
    case eData: return data_;
    case ePrintArea: return printArea_;
  }
  return nullptr;
}

spreadsheet::RangePtr CReportRange::ColumnRange(ERange RangeType, int16_t ColNum) {
  return WithSource(kClass, "ColumnRange", [&] {
    const spreadsheet::RangePtr range = RangeByType(RangeType);
    // An unset range and a type outside the enum both arrive here as an empty pointer.
    if (!range) RaiseError(runtime::errObjectNotSet);
    return range->Columns(ColNum);
  });
}

spreadsheet::RangePtr CReportRange::RowRange(ERange RangeType, int32_t RowNum) {
  return WithSource(kClass, "RowRange", [&] {
    const spreadsheet::RangePtr range = RangeByType(RangeType);
    if (!range) RaiseError(runtime::errObjectNotSet);
    return range->Rows(RowNum);
  });
}

// Header rows "Call" and "Drops" give "Call Drops ", with the trailing blank kept, so captions
// built on it carry that blank too.
std::string CReportRange::HeaderLabel(int16_t ColNum) {
  std::string label;
  for (const runtime::Variant& value : ColumnValues(ColumnRange(eHeader, ColNum))) {
    label += runtime::CStr(value);
    label += ' ';
  }
  return label;
}

spreadsheet::RangePtr CReportRange::StatisticsColumn(int16_t ColNum, bool IgnoreLastRow) {
  const spreadsheet::RangePtr column = ColumnRange(eData, ColNum);
  if (!IgnoreLastRow) return column;
  const int32_t rows = column->Rows()->Count();
  // Cutting a one-row column would reach the totals cell above the data.
  if (rows <= 1) return column;
  // The sheet is needed just for the cut: 17 rows become cells 1 to 16.
  if (!worksheet_) RaiseError(runtime::errObjectNotSet);
  return worksheet_->Range(column->Cells(1, 1), column->Cells(rows - 1, 1));
}

std::string CReportRange::Caption(std::string_view prefix, double value) const {
  const double rounded = ExcelApp()->WorksheetFunction()->Round(value, 2);
  return std::string(prefix) + runtime::CStr(runtime::Variant(rounded));
}

double CReportRange::Mean(int16_t ColNum, bool IgnoreLastRow) {
  return WithSource(kClass, "Mean", [&] {
    const double mean = MUtility::Mean(StatisticsColumn(ColNum, IgnoreLastRow));
    meanTitle_ = Caption("Mean: ", mean);
    return mean;
  });
}

double CReportRange::StandardDev(int16_t ColNum, bool IgnoreLastRow) {
  return WithSource(kClass, "StandardDev", [&] {
    const double deviation = MUtility::StandardDev(StatisticsColumn(ColNum, IgnoreLastRow));
    stdDevTitle_ = Caption("Std Dev: ", deviation);
    return deviation;
  });
}

std::string CReportRange::SortReport(const std::shared_ptr<CSortInfos>& SortInfos) {
  return WithSource(kClass, "SortReport", [&] {
    if (!SortInfos) RaiseError(runtime::errObjectNotSet);
    for (int32_t i = SortInfos->Count(); i >= 1; --i) {
      const std::shared_ptr<CSortInfo> key = SortInfos->Item(i);
      if (!data_) RaiseError(runtime::errObjectNotSet);
      // True sorts descending. xlNo says that the range has no heading row, so its first row is
      // sorted with the rest.
      data_->Sort(runtime::Variant(key->SortColumn()), key->SortOrder() ? -1 : 0, spreadsheet::xlNo,
                  spreadsheet::xlTopToBottom);
    }
    // With no keys the loop does nothing and this item is empty, so the call raises 91 and the old
    // caption stays.
    const std::shared_ptr<CSortInfo> first = SortInfos->Item(1);
    if (!first) RaiseError(runtime::errObjectNotSet);
    sortTitle_ = "Sort by " + HeaderLabel(first->SortColumn());
    return sortTitle_;
  });
}

std::string CReportRange::Highlight(int16_t ColNum, bool IgnoreLastRow, const runtime::Variant& HighlightValues) {
  return WithSource(kClass, "Highlight", [&] {
    // Both calls replace their captions even if a later step here fails.
    const double deviation = StandardDev(ColNum, IgnoreLastRow);
    const double mean = Mean(ColNum, IgnoreLastRow);

    // Index 1 up: element 0 of a zero-based array is never read.
    const runtime::VariantArray& multipliers = HighlightValues.AsArray();
    std::vector<double> thresholds;
    for (int32_t i = 1; i <= multipliers.UBound(1); ++i) {
      // Mean 10 and deviation 2 with multipliers 2, 1, -1, -2 give the thresholds 14, 12, 8 and 6.
      thresholds.push_back(runtime::CDbl(multipliers.At(i)) * deviation + mean);
    }
    // This comes before any styling, so too few multipliers leave the rows as they were. Further
    // ones are computed but not compared.
    if (thresholds.size() < kBands) RaiseError(runtime::errSubscriptOutOfRange);

    int32_t row = 1;
    // All data rows are styled, the last one included, even if IgnoreLastRow kept it out of the
    // statistics.
    for (const runtime::Variant& cell : ColumnValues(ColumnRange(eData, ColNum))) {
      const double value = runtime::CDbl(cell);
      // The count stops at the first threshold the value reaches: 13.99 misses 14 but reaches 12,
      // giving "Highlight 2". Multipliers must therefore run from high to low. An empty cell
      // counts as 0.
      int32_t band = 0;
      while (band < kBands && value < thresholds[static_cast<size_t>(band)]) ++band;
      RowRange(eData, row)->Style("Highlight " + std::to_string(band + 1));
      ++row;
    }

    std::string title = "Highlight by " + HeaderLabel(ColNum) + " (";
    for (int32_t i = 1; i <= kBands; ++i) {
      if (i > 1) title += ',';
      title += runtime::CStr(multipliers.At(i));
    }
    highlightTitle_ = title + ")";
    return highlightTitle_;
  });
}

// Not wrapped in WithSource, so an error keeps the source that MUtility gave it.
void CReportRange::PrintReport() { MUtility::PrintRange(printArea_, titles_); }

Array2D<double> CReportRange::RangeToDoubles(ERange RangeType) const {
  return MUtility::RangeToDoubles(RangeByType(RangeType));
}

Array2D<int32_t> CReportRange::RangeToLongs(ERange RangeType) const {
  return MUtility::RangeToLongs(RangeByType(RangeType));
}

Array2D<std::string> CReportRange::RangeToStrings(ERange RangeType) const {
  return MUtility::RangeToStrings(RangeByType(RangeType));
}

}  // namespace sheetplan
