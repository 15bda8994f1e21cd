/*
 * Turns a report block's row numbers into worksheet ranges. The worksheet passes on to the held
 * CReportRange, and the first ReportRange call builds the ranges there with the block's own label
 * count, while GetReportRange rebuilds them on every call.
 */
#include "sheetplan/centity.hpp"

#include "runtime/com_error.hpp"
#include "sheetplan/error_source.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/worksheet.hpp"

namespace sheetplan {

void CEntity::Worksheet(const spreadsheet::WorksheetPtr& value) {
  worksheet_ = value;
  if (reportRange_) reportRange_->Worksheet(value);
}

std::shared_ptr<CReportRange> CEntity::ReportRange() {
  if (!reportRange_) RaiseError(runtime::errObjectNotSet);
  // Data is set after all the others but PrintArea, so a build that raised before reaching it is
  // tried again on the next get.
  if (!reportRange_->Data()) GetReportRange(numColLabels_, reportRange_->Worksheet());
  return reportRange_;
}

std::shared_ptr<CReportRange> CEntity::GetReportRange(int16_t numColLabels, const spreadsheet::WorksheetPtr& sheet) {
  return WithSource("CEntity", "GetReportRange", [&] {
    if (!reportRange_ || !sheet) RaiseError(runtime::errObjectNotSet);
    // With 3 label columns the last column is 4, so Header, Totals and Data span columns B to D.
    const int32_t lastColumn = AddInt16(numColLabels, 1);
    const auto span = [&](int32_t top, int32_t left, int32_t bottom, int32_t right) {
      return sheet->Range(sheet->Cells(top, left), sheet->Cells(bottom, right));
    };
    CReportRange& range = *reportRange_;
    range.Titles(span(titleBeginRow_, 1, AddInt32(titleBeginRow_, 3), 1));
    range.HighLightSummary(sheet->Cells(summaryTitleRow_, 1));
    range.Header(span(beginDataTitleRow_, 2, endDataTitleRow_, lastColumn));
    range.Totals(span(dataBeginRow_, 2, dataBeginRow_, lastColumn));
    range.Data(span(AddInt32(dataBeginRow_, 1), 2, dataEndRow_, lastColumn));
    range.PrintArea(sheet->Range(range.Titles(), range.Data()));
    return reportRange_;
  });
}

}  // namespace sheetplan
