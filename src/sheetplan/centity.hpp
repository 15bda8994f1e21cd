// One report block of a worksheet: its name and kind, the worksheet rows
// the pace control information gives for it, the number of its label
// columns, its worksheet, and the CReportRange that turns those rows into
// the block's six ranges. Plain storage, except that setting Worksheet
// also sets the held range's, and ReportRange builds the ranges on the
// first get (not again when the rows change later).
//
// The geometry, with L = NumColLabels + 1 (column 1 is A):
//   Titles            (TitleBeginRow, 1)      .. (TitleBeginRow + 3, 1)
//   HighLightSummary  (SummaryTitleRow, 1)
//   Header            (BeginDataTitleRow, 2)  .. (EndDataTitleRow, L)
//   Totals            (DataBeginRow, 2)       .. (DataBeginRow, L)
//   Data              (DataBeginRow + 1, 2)   .. (DataEndRow, L)
//   PrintArea         spanning Titles and Data
// each the rectangle its corners span whichever way round; a sum beyond
// 16 bits (L) or 32 bits (the rows) raises 6.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "sheetplan/creport_range.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

// The kind of a report block; eAll only selects.
enum ERptType : int32_t {
  eAll = 0,
  eIndividual = 1,
  eSummary = 2,
  eNHigh = 3,
  eError = 4,
  eMissing = 5,
};

class CEntity : public runtime::Object {
public:
  CEntity() : reportRange_(std::make_shared<CReportRange>()) {}

  void NumColLabels(int16_t value) { numColLabels_ = value; }
  int16_t NumColLabels() const { return numColLabels_; }
  void Worksheet(const spreadsheet::WorksheetPtr& value);
  const spreadsheet::WorksheetPtr& Worksheet() const { return worksheet_; }
  void ReportName(std::string_view value) { reportName_ = value; }
  const std::string& ReportName() const { return reportName_; }
  void TitleBeginRow(int32_t value) { titleBeginRow_ = value; }
  int32_t TitleBeginRow() const { return titleBeginRow_; }
  void DataBeginRow(int32_t value) { dataBeginRow_ = value; }
  int32_t DataBeginRow() const { return dataBeginRow_; }
  void DataEndRow(int32_t value) { dataEndRow_ = value; }
  int32_t DataEndRow() const { return dataEndRow_; }
  void SummaryTitleRow(int32_t value) { summaryTitleRow_ = value; }
  int32_t SummaryTitleRow() const { return summaryTitleRow_; }
  void BeginDataTitleRow(int32_t value) { beginDataTitleRow_ = value; }
  int32_t BeginDataTitleRow() const { return beginDataTitleRow_; }
  void EndDataTitleRow(int32_t value) { endDataTitleRow_ = value; }
  int32_t EndDataTitleRow() const { return endDataTitleRow_; }
  void HighlightRow(int32_t value) { highlightRow_ = value; }
  int32_t HighlightRow() const { return highlightRow_; }
  void ReportType(ERptType value) { reportType_ = value; }
  ERptType ReportType() const { return reportType_; }

  void ReportRange(std::shared_ptr<CReportRange> value) { reportRange_ = std::move(value); }
  // The held range, its six ranges built first when it has no Data range
  // (on the held range's worksheet: 91 without one).
  std::shared_ptr<CReportRange> ReportRange();

  // Sets the held range's six ranges from this block's rows with
  // `numColLabels` label columns, on `sheet`; returns the held range.
  std::shared_ptr<CReportRange> GetReportRange(int16_t numColLabels, const spreadsheet::WorksheetPtr& sheet);

private:
  int16_t numColLabels_ = 0;
  spreadsheet::WorksheetPtr worksheet_;
  std::string reportName_;
  int32_t titleBeginRow_ = 0;
  int32_t dataBeginRow_ = 0;
  int32_t dataEndRow_ = 0;
  int32_t summaryTitleRow_ = 0;
  int32_t beginDataTitleRow_ = 0;
  int32_t endDataTitleRow_ = 0;
  int32_t highlightRow_ = 0;
  ERptType reportType_ = eAll;
  std::shared_ptr<CReportRange> reportRange_;
};

}  // namespace sheetplan
