// The six worksheet ranges of one report block (titles, highlight summary,
// column header, totals, data rows, print area) with the block's worksheet,
// and what the report macros do with a block: sort its data rows by sort
// keys, style them in five bands by one column's deviation from the mean,
// the rounded mean and population deviation of a column, printing it with
// its title rows repeated, and reading a range into a typed array. Sort,
// highlight and the statistics leave a one-line caption behind.
//
// Ranges are stored as given, without checks; a range or worksheet that
// was never set raises 91 where it is needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "sheetplan/mutility.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

class CSortInfos;

enum ERange : int32_t {
  eTitle = 0,
  eHighlightSummary = 1,
  eHeader = 2,
  eTotals = 3,
  eData = 4,
  ePrintArea = 5,
};

class CReportRange : public runtime::Object {
public:
  const spreadsheet::WorksheetPtr& Worksheet() const { return worksheet_; }
  void Worksheet(spreadsheet::WorksheetPtr value) { worksheet_ = std::move(value); }
  // The stored worksheet's application (91 without a worksheet).
  spreadsheet::ApplicationPtr ExcelApp() const;

  const std::string& HighlightTitle() const { return highlightTitle_; }
  const std::string& SortTitle() const { return sortTitle_; }
  const std::string& MeanTitle() const { return meanTitle_; }
  const std::string& StdDevTitle() const { return stdDevTitle_; }

  // Sorts Data by each key from the last to the first, each sort stable, so
  // the rows end ordered by key 1, then key 2, ...; returns SortTitle.
  std::string SortReport(const std::shared_ptr<CSortInfos>& SortInfos);
  // Prints PrintArea with Titles' rows heading every page.
  void PrintReport();
  // Styles every row of Data "Highlight 1" to "Highlight 5" by the value
  // of column ColNum against mean + multiplier x deviation for the
  // multipliers HighlightValues(1) to (4); returns HighlightTitle.
  std::string Highlight(int16_t ColNum, bool IgnoreLastRow = false,
                        const runtime::Variant& HighlightValues = runtime::Variant());
  // IgnoreLastRow leaves the last data row out (a one-row column keeps it).
  double Mean(int16_t ColNum, bool IgnoreLastRow = false);
  double StandardDev(int16_t ColNum, bool IgnoreLastRow = false);
  // Column ColNum, or row RowNum, of a range counted from 1 inside it.
  spreadsheet::RangePtr ColumnRange(ERange RangeType, int16_t ColNum);
  spreadsheet::RangePtr RowRange(ERange RangeType, int32_t RowNum);

  void Titles(spreadsheet::RangePtr value) { titles_ = std::move(value); }
  const spreadsheet::RangePtr& Titles() const { return titles_; }
  void HighLightSummary(spreadsheet::RangePtr value) { highLightSummary_ = std::move(value); }
  const spreadsheet::RangePtr& HighLightSummary() const { return highLightSummary_; }
  void Header(spreadsheet::RangePtr value) { header_ = std::move(value); }
  const spreadsheet::RangePtr& Header() const { return header_; }
  void Totals(spreadsheet::RangePtr value) { totals_ = std::move(value); }
  const spreadsheet::RangePtr& Totals() const { return totals_; }
  void Data(spreadsheet::RangePtr value) { data_ = std::move(value); }
  const spreadsheet::RangePtr& Data() const { return data_; }
  void PrintArea(spreadsheet::RangePtr value) { printArea_ = std::move(value); }
  const spreadsheet::RangePtr& PrintArea() const { return printArea_; }

  Array2D<double> RangeToDoubles(ERange RangeType) const;
  Array2D<int32_t> RangeToLongs(ERange RangeType) const;
  Array2D<std::string> RangeToStrings(ERange RangeType) const;

private:
  // Empty for a value outside 0 to 5.
  spreadsheet::RangePtr RangeByType(ERange RangeType) const;
  // The header cells of a column, top to bottom, each followed by a blank.
  std::string HeaderLabel(int16_t ColNum);
  spreadsheet::RangePtr StatisticsColumn(int16_t ColNum, bool IgnoreLastRow);
  // "<prefix>" and the worksheet's ROUND(value, 2) in the default number text.
  std::string Caption(std::string_view prefix, double value) const;

  spreadsheet::RangePtr titles_;
  spreadsheet::RangePtr highLightSummary_;
  spreadsheet::RangePtr header_;
  spreadsheet::RangePtr totals_;
  spreadsheet::RangePtr data_;
  spreadsheet::RangePtr printArea_;
  std::string highlightTitle_;
  std::string meanTitle_;
  std::string stdDevTitle_;
  std::string sortTitle_;
  spreadsheet::WorksheetPtr worksheet_;
};

}  // namespace sheetplan
