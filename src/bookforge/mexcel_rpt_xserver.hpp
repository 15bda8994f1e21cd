// Stateless routines of the cross-server summary on the workbook model:
// title lines, sheet and name tests, format copies, range bounds, and the
// aggregation helpers (type mapping, Sum/Average/Min/Max, weighted mean,
// a column of several areas as one array, the message cells).
//
//   MExcelRptXServer::StripPath("C:\\a\\b.xls");               // "b.xls"
//   MExcelRptXServer::MapAggregationType("constant");          // "Max"
//   MExcelRptXServer::AggregateValues("Sum", values);          // 10.0, or Empty
//
// Arrays of values are one-dimensional, indexes from 0; a column array is
// rows by one column, indexes from 1.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace bookforge::MExcelRptXServer {

// The first row of a one-column range whose text begins with "Report:" (or
// "Template:"), letter case counting, cut by StripPath; "" when none does.
// A row of several cells raises 13.
std::string GetReportName(const spreadsheet::RangePtr& range);
std::string GetTemplateName(const spreadsheet::RangePtr& range);
// The text after the last "\"; all of it when there is none.
std::string StripPath(std::string_view text);
// Sheet names match without regard to case; any failure is False.
bool WorksheetExists(std::string_view name, const spreadsheet::WorkbookPtr& book) noexcept;
// The worksheet's own names hold `name`; never raises.
bool NameExists(const spreadsheet::WorksheetPtr& ws, std::string_view name) noexcept;
// The formats of the source's first cell on every cell of the target.
void CopyFormats(const spreadsheet::RangePtr& source, const spreadsheet::RangePtr& target);
// Bounds of the first area, in worksheet rows and columns.
int32_t LastRow(const spreadsheet::RangePtr& range);
int32_t FirstColumn(const spreadsheet::RangePtr& range);
int32_t LastColumn(const spreadsheet::RangePtr& range);

// "Sum", "Average", "Max" (for Constant) or "Min"; "" for any other type.
std::string MapAggregationType(std::string_view type) noexcept;
// The worksheet function named by `mapped` over the numbers of `values`
// (texts, Booleans and empty entries are skipped); Empty when it fails, as
// Average of no number does, or for another name. Min and Max of no
// number are 0.
runtime::Variant AggregateValues(std::string_view mapped, runtime::Variant values) noexcept;
// Sum(w x v) / Sum(w) as a Double; Empty when the weights add up to 0. An
// entry that is no number raises 13.
runtime::Variant WeightedAggregate(const runtime::Variant& values, const runtime::Variant& weights);
// The first column's values of every area, area after area: Empty when the
// range has no rows.
runtime::Variant RangeToColumnArray(const spreadsheet::RangePtr& range);
// True unless the value is an array with elements.
bool IsEmptyArray(const runtime::Variant& value) noexcept;
// Each "@"-separated part of `text` one row below the previous, from
// `start`; the range written, or Nothing when nothing was or it failed.
spreadsheet::RangePtr WriteMessageCells(const spreadsheet::RangePtr& start, std::string_view text) noexcept;

}  // namespace bookforge::MExcelRptXServer
