// The server's fixed number and date texts as the settings classes store
// them, through the thread's shared locale information.
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/format.hpp"
#include "runtime/regional.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"

namespace toolbase::settings {

// TODO(settings): forward to the shared CLocaleInfo once it is on main.
inline std::string FloatToString(double d) {
  return runtime::Replace(runtime::GeneralNumber(d), runtime::Regional().DecimalSymbol, ".");
}
inline double StringToFloat(std::string_view s) {
  return runtime::CDbl(runtime::Variant(runtime::Replace(s, ".", runtime::Regional().DecimalSymbol)));
}
inline std::string DateToString(runtime::Date d) {
  return runtime::Format(runtime::Variant(d), "yyyy/mm/dd hh:nn:ss", runtime::FormatSeparators::AsWritten);
}
inline runtime::Date StringToDate(std::string_view s) {
  const auto number = [&](size_t at, size_t n) { return runtime::CInt(runtime::Variant(std::string(s.substr(at, n)))); };
  if (s.size() < 10) return runtime::Date();
  runtime::Date day = runtime::DateSerial(number(0, 4), number(5, 2), number(8, 2));
  if (s.size() < 19) return day;
  return runtime::Date(day.Serial() + runtime::TimeSerial(number(11, 2), number(14, 2), number(17, 2)).Serial());
}

}  // namespace toolbase::settings
