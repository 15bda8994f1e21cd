/*
 * Bridges spreadsheet ranges and plain C++ values. The two statistics share one template that
 * hands a range's first column to the spreadsheet's own functions, and the three array conversions
 * share another that reads the whole value once and converts it cell by cell. Null ranges raise in
 * the statistics, the printing and the conversions, whereas the two name routines absorb nulls and
 * ComErrors. Nothing is kept between calls.
 */
#include "sheetplan/mutility.hpp"

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "sheetplan/error_source.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/worksheet.hpp"
#include "spreadsheet/worksheet_function.hpp"

namespace sheetplan::MUtility {

namespace {

constexpr std::string_view kModule = "MUtility";

// `statistic` receives the function object and the first column. Everything, the null check
// included, runs inside WithSource, so an error carries the name given in `member`.
template <class Statistic>
double RoundedStatistic(const spreadsheet::RangePtr& range, std::string_view member, Statistic statistic) {
  return WithSource(kModule, member, [&] {
    const spreadsheet::WorksheetFunctionPtr functions =
        runtime::Deref(runtime::Deref(range).Application()).WorksheetFunction();
    const double value = statistic(*functions, runtime::Variant(range->Columns(1)));
    // Rounding is the spreadsheet's, to two decimals: 1, 2, 2 average 1.666... and give 1.67.
    return functions->Round(value, 2);
  });
}

// The value of a range as rows by columns; one cell is a 1 x 1 array.
runtime::VariantArray ValuesOf(const spreadsheet::RangePtr& range) {
  if (!range) RaiseError(runtime::errObjectNotSet);
  runtime::Variant value = range->Value();
  // Several cells arrive as an array of variants; anything else is one cell's value and is wrapped
  // below, so callers handle a single shape.
  if (value.Type() == (runtime::vbArray | runtime::vbVariant)) return std::move(value.AsArray());
  runtime::VariantArray single(1, 1, 1, 1);
  single.At(1, 1) = std::move(value);
  return single;
}

template <class T, class Convert>
Array2D<T> Converted(const spreadsheet::RangePtr& range, Convert convert) {
  const runtime::VariantArray values = ValuesOf(range);
  Array2D<T> result(values.UBound(1) - values.LBound(1) + 1, values.UBound(2) - values.LBound(2) + 1);
  for (int32_t row = 1; row <= result.Rows(); ++row) {
    for (int32_t column = 1; column <= result.Columns(); ++column) {
      // The source array keeps its own lower bounds, while the result counts from 1. With a lower
      // bound of 1 the shift is nil; with 0, row 1 reads index 0.
      result.At(row, column) = convert(values.At(values.LBound(1) + row - 1, values.LBound(2) + column - 1));
    }
  }
  return result;
}

}  // namespace

double Mean(const spreadsheet::RangePtr& range) {
  return RoundedStatistic(range, "Mean", [](const spreadsheet::WorksheetFunction& functions,
                                            const runtime::Variant& column) { return functions.Average(column); });
}

double StandardDev(const spreadsheet::RangePtr& range) {
  return RoundedStatistic(range, "StandardDev",
                          [](const spreadsheet::WorksheetFunction& functions, const runtime::Variant& column) {
                            return functions.StDevP(column);
                          });
}

void PrintRange(const spreadsheet::RangePtr& printRange, const spreadsheet::RangePtr& titles) {
  WithSource(kModule, "PrintRange", [&] {
    // Deref raises on a null range here, which is why `printRange` can be used directly further
    // down.
    const spreadsheet::WorksheetPtr sheet = runtime::Deref(printRange).Worksheet();
    // The title rows must be set before printing. They stay in the sheet's page setup afterwards.
    runtime::Deref(sheet).PageSetup()->PrintTitleRows(runtime::Deref(titles).Address());
    printRange->PrintOut(1, 0, 1);
  });
}

bool NameExists(const spreadsheet::WorksheetPtr& ws, std::string_view name) {
  if (!ws) return false;
  try {
    return ws->Names()->Item(name) != nullptr;
  } catch (const runtime::ComError&) {
    // A lookup that raises counts as an absent name.
    return false;
  }
}

void AddNames(const spreadsheet::WorksheetPtr& ws, const spreadsheet::RangePtr& range) {
  if (!ws || !range) return;
  int32_t rows = 0;
  try {
    rows = range->Rows()->Count();
  } catch (const runtime::ComError&) {
    return;
  }
  for (int32_t row = 1; row <= rows; ++row) {
    // The try sits inside the loop so that one bad row does not end the naming of the rows after
    // it.
    try {
      const std::string name = runtime::CStr(range->Cells(row, 1)->Value());
      ws->Names()->Add(name, runtime::Variant(range->Cells(row, 2)));
    } catch (const runtime::ComError&) {
      // A row that cannot be named is skipped, as the block's readers expect.
    }
  }
}

Array2D<double> RangeToDoubles(const spreadsheet::RangePtr& range) {
  return Converted<double>(range, [](const runtime::Variant& value) { return runtime::CDbl(value); });
}

Array2D<int32_t> RangeToLongs(const spreadsheet::RangePtr& range) {
  return Converted<int32_t>(range, [](const runtime::Variant& value) { return runtime::CLng(value); });
}

Array2D<std::string> RangeToStrings(const spreadsheet::RangePtr& range) {
  return Converted<std::string>(range, [](const runtime::Variant& value) { return runtime::CStr(value); });
}

}  // namespace sheetplan::MUtility
