// The "Summary" sheet of a cross-server report workbook: placed before the
// first sheet, it shows the report and template names, common headings,
// every server sheet's summary rows as values under a row naming the sheet
// (a link to it) with that server's totals, the grand totals, the
// aggregation types and the columns that could not be aggregated.
//
//   bookforge::CXServerRpt report;
//   report.CreateReport(app->ActiveWorkbook());   // always ""; errors raised
//
// A server sheet is one with the sheet-level name "ServerID"; a workbook
// without one, or with a sheet named "Summary" (any case), is left as it
// is. One object builds one report: a second CreateReport fails on the
// first server's name. Nothing of a half-built sheet is undone. Logs each
// step to the status monitor log of the running application.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {
class CTrafficPCI;
class CTrafficPCIs;
class CReportRange;
}  // namespace sheetplan

namespace bookforge {

class CExcelLogger;
class CXSvrRptRanges;

class CXServerRpt : public runtime::Object {
public:
  CXServerRpt();
  ~CXServerRpt() override;
  CXServerRpt(const CXServerRpt&) = delete;
  CXServerRpt& operator=(const CXServerRpt&) = delete;

  std::string CreateReport(const spreadsheet::WorkbookPtr& oWkbk);

  // What the build keeps, for those who look at it afterwards.
  const std::shared_ptr<CXSvrRptRanges>& Ranges() const { return ranges_; }
  const spreadsheet::WorksheetPtr& SummarySheet() const { return summary_; }

  // The steps, public for the benchmark and tests that run them over a
  // sheet as an earlier step left it; CreateReport runs them in order.
  bool GetPaceControlInfo();
  void WriteData();
  spreadsheet::RangePtr Title();
  spreadsheet::RangePtr ColumnHeaders();
  void OutputReportData();
  void CreateDrillDownLinks();
  void FormatXServerRpt();
  void SetSheetDisplayProperties();
  void ClearWeightFactorColumns();
  void InsertServerSeparatorRows();
  spreadsheet::RangePtr Totals();
  spreadsheet::RangePtr AggregationTypes();
  void GetUseWgtFactorData();
  bool FindWeightFactorColumn(int32_t column, int32_t server);
  runtime::Variant ReadColumnValues(int32_t column, std::string& skipped, int32_t server);
  std::string CollectColumnData(int32_t column, runtime::Variant& values, runtime::Variant& weights, int32_t server);
  void AggregateTotals();
  void AggregateData();
  // The two in order, as CreateReport runs them: each server's totals are
  // gathered in the grand totals' walk over the cells, when no write between
  // the two can reach the cells it reads.
  void AggregateTotalsAndData();
  void ClearMessages() { messages_.clear(); }
  void AddMessage(std::string_view text);
  const std::string& TakeMessages() const { return messages_; }

  // Set by WriteData; the benchmark sets them for a sheet it built itself.
  void Workbook(spreadsheet::WorkbookPtr book) { workbook_ = std::move(book); }
  void Summary(spreadsheet::WorksheetPtr sheet) { summary_ = std::move(sheet); }
  void WeightFactorCount(int16_t count) { wgtFactorCount_ = count; }
  void AggregatedCount(int16_t count) { aggregatedCount_ = count; }
  const std::shared_ptr<sheetplan::CTrafficPCIs>& ServerReports() const { return reports_; }

private:
  std::shared_ptr<sheetplan::CTrafficPCI> CreatePCIObj();
  std::shared_ptr<sheetplan::CTrafficPCI> Report(int32_t position) const;
  std::shared_ptr<sheetplan::CReportRange> SummaryRange(int32_t position) const;
  spreadsheet::RangePtr Block(int32_t position) const;
  void Log(int32_t level, std::string_view message);
  // What AggregateTotals (server 0) or AggregateData writes for each column
  // 2..aggregatedCount_, at index column - 2.
  struct ColumnResult {
    std::string skipped;  // servers left out, "@"-separated
    bool write = false;
    runtime::Variant total;
  };
  // Each server's totals as the grand totals' walk found them, for
  // AggregateData; empty where it must read the cells itself.
  struct Partials;
  // With partials, server 0 fills them where it can and server i takes its
  // own from them.
  std::vector<ColumnResult> AggregateColumns(int32_t server, const std::vector<std::string>& mapped,
                                             Partials* partials = nullptr);
  void TotalsStep(Partials* partials);
  void DataStep(Partials* partials);

  // Released in this order.
  std::shared_ptr<CExcelLogger> logger_;
  std::shared_ptr<CXSvrRptRanges> ranges_;
  std::shared_ptr<sheetplan::CTrafficPCIs> reports_;
  spreadsheet::WorksheetPtr summary_;
  spreadsheet::WorkbookPtr workbook_;
  int16_t wgtFactorCount_ = 0;
  int16_t aggregatedCount_ = 0;
  std::string messages_;
};

}  // namespace bookforge
