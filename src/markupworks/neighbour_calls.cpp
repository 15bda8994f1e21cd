/*
 * Converts text to numbers and dates without going through the platform's general conversions.
 * Both number functions share ServerNumber, which raises a type mismatch for text it cannot read
 * in full; NativeDateTime cuts fixed positions out with Field and answers a failure with a default
 * Date instead of an error.
 */
#include "markupworks/neighbour_calls.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/regional.hpp"
#include "runtime/text.hpp"

namespace markupworks::neighbour {

namespace {

double ServerNumber(std::string_view sValue) {
  if (sValue.empty()) return 0;
  // Where the regional decimal symbol is a comma, "1,5" and "1.5" both give 1.5.
  const std::string text = runtime::Replace(sValue, runtime::Regional().DecimalSymbol, ".");
  std::string_view digits = text;
  // std::from_chars does not accept a leading plus sign.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters count as a failure, so "12x" is refused. The finite check is needed
  // because from_chars also reads "inf" and "nan".
  if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
    runtime::RaisePlatformError(runtime::errTypeMismatch);
  }
  return value;
}

int32_t Field(std::string_view text, size_t start, size_t length) {
  // Without this check substr would shorten a field at the end of the text, and "5" could pass for
  // a two-digit month.
  if (start + length > text.size()) runtime::RaisePlatformError(runtime::errTypeMismatch);
  int32_t value = 0;
  auto field = text.substr(start, length);
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size()) runtime::RaisePlatformError(runtime::errTypeMismatch);
  return value;
}

}  // namespace

double StrToDbl(std::string_view sValue) { return ServerNumber(sValue); }

float StrToSng(std::string_view sValue) {
  const double value = ServerNumber(sValue);
  // Tested before the cast, since converting a double outside the range of float is undefined.
  if (std::fabs(value) > 3.402823466e38) runtime::RaisePlatformError(runtime::errOverflow);
  return static_cast<float>(value);
}

runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601) {
  try {
    if (fIsIso8601) {
      runtime::Date day = runtime::DateSerial(Field(sInputDate, 0, 4), Field(sInputDate, 4, 2), Field(sInputDate, 6, 2));
      // In "20240131T10:20:30" the T is at index 8 and the time fields start at 9, 12 and 15.
      // Without the T the day alone is returned.
      if (sInputDate.size() < 9 || sInputDate[8] != 'T') return day;
      return runtime::Date(day.Serial() + runtime::TimeSerial(Field(sInputDate, 9, 2), Field(sInputDate, 12, 2),
                                                              Field(sInputDate, 15, 2)).Serial());
    }
    runtime::Date day = runtime::DateSerial(Field(sInputDate, 0, 4), Field(sInputDate, 5, 2), Field(sInputDate, 8, 2));
    // In "2024-01-31 10:20:30" the hour starts at index 11, so anything shorter than 12 has no
    // time. Separators are skipped unchecked.
    if (sInputDate.size() < 12) return day;
    return runtime::Date(day.Serial() + runtime::TimeSerial(Field(sInputDate, 11, 2), Field(sInputDate, 14, 2),
                                                            Field(sInputDate, 17, 2)).Serial());
  } catch (const runtime::ComError&) {
    return runtime::Date();
  }
}


}  // namespace markupworks::neighbour
