/*
 * Computes sums, averages, extremes and deviations over mixed arguments, and rounds decimals. The
 * statistics share one path: Collect flattens ranges, arrays and plain values into a list of
 * doubles, applying the rules on what counts, and each function then folds that list and decides
 * what an empty one means. Round stands apart and works on the printed digits of its number. The
 * functions keep no state between calls.
 */
#include "spreadsheet/worksheet_function.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "spreadsheet/internal/cell_walk.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace {

// Puts the function's name into both the error source and the message, so callers pass just the
// bare name, such as "Sum".
[[noreturn]] void Fail(std::string_view function, std::string_view why) {
  RaiseAppError(
      "WorksheetFunction." + std::string(function),
      "Unable to get the " + std::string(function) + " property of the WorksheetFunction class: " + std::string(why));
}

// Booleans and strings are left out on purpose: inside arrays they must be skipped, and as plain
// arguments Collect treats them in branches of their own.
bool IsNumberType(runtime::VbVarType type) {
  switch (type) {
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency:
    case runtime::vbDate:
      return true;
    default:
      return false;
  }
}

// Appends to numbers area by area, so a cell lying in two areas of the list counts twice. Text and
// Boolean cells match neither branch and drop out; the first error cell ends the whole call.
void CollectRange(const Range& range, std::vector<double>& numbers, std::string_view function) {
  const internal::SheetData& data = internal::LiveSheet(*range.Sheet(), "WorksheetFunction").data;
  for (const Area& area : range.AreaList()) {
    internal::ForEachStored(data, area, [&](int32_t, int32_t, const internal::Cell& cell) {
      if (cell.kind == internal::CellKind::Number || cell.kind == internal::CellKind::Date) {
        numbers.push_back(cell.number);
      } else if (cell.kind == internal::CellKind::Error) {
        Fail(function, "the range holds an error value");
      }
    });
  }
}

std::vector<double> Collect(const std::vector<runtime::Variant>& args, std::string_view function) {
  std::vector<double> numbers;
  for (const runtime::Variant& arg : args) {
    const runtime::VbVarType type = arg.Type();
    if (type == runtime::vbObject) {
      const auto& object = arg.AsObject();
      // A null object raises its own error here; without this, the failed cast below would report
      // it as a type mismatch.
      runtime::Deref(object, "WorksheetFunction." + std::string(function));
      const auto range = std::dynamic_pointer_cast<Range>(object);
      if (!range) RaiseTypeMismatch("WorksheetFunction." + std::string(function));
      CollectRange(*range, numbers, function);
    } else if ((type & runtime::vbArray) != 0) {
      for (const runtime::Variant& item : arg.AsArray().Items()) {
        if (IsNumberType(item.Type())) numbers.push_back(runtime::CDbl(item));
      }
    } else if (IsNumberType(type) || type == runtime::vbBoolean) {
      // True is written out as 1 because VBA's own conversion to a number gives -1.
      numbers.push_back(type == runtime::vbBoolean ? (runtime::CBool(arg) ? 1 : 0) : runtime::CDbl(arg));
    } else if (type == runtime::vbString) {
      // Tested before converting, so bad text raises this function's error with the text quoted.
      if (!runtime::IsNumeric(arg)) Fail(function, "'" + runtime::CStr(arg) + "' is no number");
      numbers.push_back(runtime::CDbl(arg));
    }
  }
  return numbers;
}

}  // namespace

double WorksheetFunction::Sum(const std::vector<runtime::Variant>& args) const {
  double sum = 0;
  for (double x : Collect(args, "Sum")) sum += x;
  return sum;
}

double WorksheetFunction::Average(const std::vector<runtime::Variant>& args) const {
  const std::vector<double> numbers = Collect(args, "Average");
  // Guards the division below; Min and Max have no such division and return 0 instead.
  if (numbers.empty()) Fail("Average", "no number to average");
  double sum = 0;
  for (double x : numbers) sum += x;
  return sum / static_cast<double>(numbers.size());
}

double WorksheetFunction::Min(const std::vector<runtime::Variant>& args) const {
  const std::vector<double> numbers = Collect(args, "Min");
  return numbers.empty() ? 0 : *std::min_element(numbers.begin(), numbers.end());
}

double WorksheetFunction::Max(const std::vector<runtime::Variant>& args) const {
  const std::vector<double> numbers = Collect(args, "Max");
  return numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
}

// Two passes, first the mean, then the squared distances. For 1, 2, 3 the mean is 2, the squares
// add up to 2, and the result is sqrt(2/3), about 0.816.
double WorksheetFunction::StDevP(const std::vector<runtime::Variant>& args) const {
  const std::vector<double> numbers = Collect(args, "StDevP");
  if (numbers.empty()) Fail("StDevP", "no number");
  double mean = 0;
  for (double x : numbers) mean += x;
  mean /= static_cast<double>(numbers.size());
  double squares = 0;
  for (double x : numbers) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / static_cast<double>(numbers.size()));
}

// Rounds the decimal digits as text, since 1.005 is stored slightly below its decimal value and
// binary arithmetic would round it down. For Round(1.005, 2) the digits are 100500000000000, keep
// is 3, the next digit 5 lifts "100" to "101", and "101e-2" is 1.01.
double WorksheetFunction::Round(double number, int32_t digits) const {
  if (number == 0 || !std::isfinite(number)) return number;
  // The 15 significant digits the number shows, and its decimal exponent.
  char text[40];
  // fabs removes the sign, which fixes the layout: one digit, the point, 14 digits, "e" at index
  // 16 and the exponent from index 17.
  std::snprintf(text, sizeof(text), "%.14e", std::fabs(number));
  std::string mantissa;
  mantissa.push_back(text[0]);
  mantissa.append(text + 2, 14);
  const int exponent = std::atoi(text + 17);
  // 64-bit arithmetic keeps extreme digits values from overflowing. Negative digits round left of
  // the point: 1234.5678 with -2 has exponent 3, so 2 digits stay and "12e2" is 1200.
  const int64_t keep = int64_t{exponent} + 1 + digits;  // digits before the rounding point
  // No digit of the 15 would be dropped, so the number comes back unchanged.
  if (keep >= 15) return number;
  // The number is below a tenth of the rounding unit, so it cannot reach half of it.
  if (keep < 0) return 0;
  std::string kept = mantissa.substr(0, static_cast<size_t>(keep));
  if (mantissa[static_cast<size_t>(keep)] >= '5') {
    int64_t i = keep - 1;
    // Carries through trailing nines. 9.995 to 2 digits keeps "999", which turns into "000" and
    // gains a leading 1: "1000e-2" is 10. With keep 0 the loop does not run, and 0.005 becomes
    // "1e-2".
    for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<size_t>(i)];
    }
  }
  // Nothing was kept and nothing carried, as for 0.004 to 2 digits.
  if (kept.empty()) return 0;
  const std::string rounded = (number < 0 ? "-" : "") + kept + "e" + std::to_string(-int64_t{digits});
  double result = 0;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
  return result;
}

}  // namespace spreadsheet
