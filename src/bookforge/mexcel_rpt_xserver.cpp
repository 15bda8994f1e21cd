/*
 * Reads names from a report's heading lines, measures ranges, copies formats, writes messages and
 * computes column totals for a cross-server summary. For a total, MapAggregationType turns a type
 * into the function name that AggregateValues accepts, while RangeToColumnArray gathers cells into
 * the one-column shape that WeightedAggregate can walk. The functions keep no mutable state
 * between calls. Those marked noexcept turn a failure into False, an empty result or a null range,
 * whereas the others let errors reach the caller.
 */
#include "bookforge/mexcel_rpt_xserver.hpp"

#include <array>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "sheetplan/mutility.hpp"
#include "spreadsheet/address.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"
#include "spreadsheet/worksheet_function.hpp"

namespace bookforge::MExcelRptXServer {

namespace {

// The first row that begins with the prefix wins, and the match is case-sensitive. "Report:
// C:\a\b.xls" gives "b.xls", because cutting at the last backslash drops the prefix along with the
// folders.
std::string NameAfterPrefix(const spreadsheet::RangePtr& range, std::string_view prefix) {
  spreadsheet::Range& lines = runtime::Deref(range, "MExcelRptXServer");
  const int32_t count = lines.FirstArea().Rows();
  for (int32_t row = 1; row <= count; ++row) {
    const std::string text = runtime::CStr(lines.Rows(row)->Value());
    if (text.starts_with(prefix)) return StripPath(text);
  }
  return {};
}

spreadsheet::Area FirstAreaOf(const spreadsheet::RangePtr& range) {
  return runtime::Deref(range, "MExcelRptXServer").FirstArea();
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of spaces alone ends here, so the search for the last non-space below is sure to find
  // one.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string GetReportName(const spreadsheet::RangePtr& range) { return NameAfterPrefix(range, "Report:"); }

std::string GetTemplateName(const spreadsheet::RangePtr& range) { return NameAfterPrefix(range, "Template:"); }

// Text without a backslash comes back whole, and text ending in one gives an empty string.
std::string StripPath(std::string_view text) {
  const size_t slash = text.rfind('\\');
  if (slash == std::string_view::npos) return std::string(text);
  return std::string(text.substr(slash + 1));
}

bool WorksheetExists(std::string_view name, const spreadsheet::WorkbookPtr& book) noexcept {
  try {
    return runtime::Deref(book, "MExcelRptXServer.WorksheetExists").Worksheets()->Item(name) != nullptr;
  } catch (...) {
    // Any failure, a missing sheet included, answers False.
    return false;
  }
}

bool NameExists(const spreadsheet::WorksheetPtr& ws, std::string_view name) noexcept {
  return sheetplan::MUtility::NameExists(ws, name);
}

void CopyFormats(const spreadsheet::RangePtr& source, const spreadsheet::RangePtr& target) {
  // Only the top-left source cell is copied, so its format is applied to the whole target. The
  // copy must come first, as the paste takes what was last copied.
  runtime::Deref(source, "MExcelRptXServer.CopyFormats").Cells(1, 1)->Copy();
  runtime::Deref(target, "MExcelRptXServer.CopyFormats").PasteSpecial(spreadsheet::xlPasteFormats);
}

// Only the first area counts: for A1:A5,C10:C20 the answer is 5, not 20.
int32_t LastRow(const spreadsheet::RangePtr& range) { return FirstAreaOf(range).bottom; }

int32_t FirstColumn(const spreadsheet::RangePtr& range) { return FirstAreaOf(range).left; }

int32_t LastColumn(const spreadsheet::RangePtr& range) { return FirstAreaOf(range).right; }

std::string MapAggregationType(std::string_view type) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTypes = {{
      {"Sum", "Sum"},
      {"Average", "Average"},
      {"Constant", "Max"},
      {"Min", "Min"},
  }};
  try {
    const std::string upper = runtime::UCase(type);
    for (const auto& [source, target] : kTypes) {
      if (runtime::UCase(Trimmed(source)) == upper) return Trimmed(target);
    }
  } catch (...) {
    // An unmapped type.
  }
  return {};
}

runtime::Variant AggregateValues(std::string_view mapped, runtime::Variant values) noexcept {
  try {
    static const spreadsheet::WorksheetFunction functions;
    // The name is compared in upper case, so "Sum" as mapped above matches "SUM"; an unknown name
    // falls through to Empty.
    const std::string upper = runtime::UCase(mapped);
    std::vector<runtime::Variant> args;
    args.push_back(std::move(values));
    if (upper == "AVERAGE") return functions.Average(args);
    if (upper == "MIN") return functions.Min(args);
    if (upper == "MAX") return functions.Max(args);
    if (upper == "SUM") return functions.Sum(args);
  } catch (...) {
    // No total: Average of no number, or anything else that fails.
  }
  return {};
}

// Sums weight times value and divides by the summed weights: values 10 and 20 with weights 1 and 3
// give 70 / 4 = 17.5. The weights must cover the same indexes as the values, whose bounds drive
// the loop.
runtime::Variant WeightedAggregate(const runtime::Variant& values, const runtime::Variant& weights) {
  const runtime::VariantArray& v = values.AsArray();
  const runtime::VariantArray& w = weights.AsArray();
  double weightSum = 0;
  double weightedSum = 0;
  for (int32_t k = v.LBound(1); k <= v.UBound(1); ++k) {
    const double weight = runtime::CDbl(w.At(k));
    weightSum += weight;
    weightedSum += weight * runtime::CDbl(v.At(k));
  }
  // Weights that cancel out or are all zero give Empty instead of a division by zero.
  if (weightSum == 0) return {};
  return weightedSum / weightSum;
}

// Stacks the leftmost column of each area in area order, so A1:B3,A7:A8 becomes five rows by one
// column, indexed from 1. A null range gives Empty.
runtime::Variant RangeToColumnArray(const spreadsheet::RangePtr& range) {
  if (!range) return {};
  const std::vector<spreadsheet::Area> areas = range->AreaList();
  int64_t rows = 0;
  for (const spreadsheet::Area& area : areas) rows += area.Rows();
  if (rows == 0) return {};
  // The total is kept in 64 bits so that this check runs before the narrowing to the array's
  // 32-bit bound.
  if (rows > INT32_MAX) runtime::RaisePlatformError(runtime::errOverflow, "MExcelRptXServer.RangeToColumnArray");
  runtime::VariantArray column(1, static_cast<int32_t>(rows), 1, 1);
  const spreadsheet::WorksheetPtr& sheet = range->Sheet();
  int32_t next = 1;
  for (const spreadsheet::Area& area : areas) {
    runtime::Variant read = sheet->Range(sheet->Cells(area.top, area.left), sheet->Cells(area.bottom, area.left))->Value();
    // A one-cell area reads as a plain value, not an array, and fills one row directly.
    if ((read.Type() & runtime::vbArray) == 0) {
      column.At(next++, 1) = std::move(read);
      continue;
    }
    runtime::VariantArray& cells = read.AsArray();
    for (int32_t row = cells.LBound(1); row <= cells.UBound(1); ++row) {
      column.At(next++, 1) = std::move(cells.At(row, cells.LBound(2)));
    }
  }
  return runtime::Variant(std::move(column));
}

// A plain value counts as empty too. Only the first dimension is measured, so bounds 1 to 0 mean
// no rows.
bool IsEmptyArray(const runtime::Variant& value) noexcept {
  try {
    if ((value.Type() & runtime::vbArray) == 0) return true;
    const runtime::VariantArray& array = value.AsArray();
    return array.Dimensions() == 0 || array.UBound(1) < array.LBound(1);
  } catch (...) {
    // Bounds that cannot be read: no array.
    return true;
  }
}

// Writes the parts between '@' signs downwards from the start cell and returns the cells covered:
// "a@b" fills two rows. Adjacent signs yield an empty part that still takes a row.
spreadsheet::RangePtr WriteMessageCells(const spreadsheet::RangePtr& start, std::string_view text) noexcept {
  try {
    if (!start) return nullptr;
    int32_t written = 0;
    if (!text.empty()) {
      size_t from = 0;
      while (true) {
        const size_t at = text.find('@', from);
        const std::string_view part = text.substr(from, at == std::string_view::npos ? text.npos : at - from);
        start->Offset(written, 0)->DataValue(runtime::Variant(part));
        ++written;
        // Tested after the write so that the last part, which has no '@' behind it, is written
        // too.
        if (at == std::string_view::npos) break;
        from = at + 1;
      }
    }
    const spreadsheet::WorksheetPtr& sheet = start->Sheet();
    return sheet->Range(start, start->Offset(written - 1, 0));
  } catch (...) {
    // The messages stay unwritten; the report goes on without them.
    return nullptr;
  }
}

}  // namespace bookforge::MExcelRptXServer
