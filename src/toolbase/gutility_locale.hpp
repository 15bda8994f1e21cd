// The utility object's regional members: server and ISO date text, the
// user's separators and formats, the short date check and number text (see
// mutility_locale.hpp and clocale_info.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase {

// Forwards date, separator and number text work to MUtility and holds no regional settings itself.
// Dates pass through it in both directions: DateTimeFormat turns a date into text, and
// NativeDateTime turns text into a date.
struct GUtilityLocale {
  std::shared_ptr<CLocaleInfo> LocaleInfo() const { return MUtility::LocaleInfo(); }
  std::string DateTimeFormat(runtime::Date d, EDateTimeFormat fmt) const { return MUtility::DateTimeFormat(d, fmt); }

  // The flag tells how the input text is to be read and is not detected here, so a caller with ISO
  // 8601 text must pass true. NativeDateTime follows the same rule.
  std::string DateTimeString(std::string_view sInputDate, bool fIsIso8601 = false) const {
    return MUtility::DateTimeString(sInputDate, fIsIso8601);
  }
  runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601 = false) const {
    return MUtility::NativeDateTime(sInputDate, fIsIso8601);
  }
  std::string shortDateFormat() const { return MUtility::shortDateFormat(); }
  std::string ShortDateFormatUser() const { return MUtility::ShortDateFormatUser(); }
  std::string LongDateFormat() const { return MUtility::LongDateFormat(); }
  bool ValidDateFormat() const { return MUtility::ValidDateFormat(); }
  std::string DateSeparator() const { return MUtility::DateSeparator(); }
  std::string DecimalSeparator() const { return MUtility::DecimalSeparator(); }
  std::string DecimalSeparatorUser() const { return MUtility::DecimalSeparatorUser(); }
  std::string ShortTimeFormat() const { return MUtility::ShortTimeFormat(); }
  std::string TimeSeparator() const { return MUtility::TimeSeparator(); }

  double StrToDbl(std::string_view sValue) const { return MUtility::StrToDbl(sValue); }
  // A float holds every whole number only up to 16777216, so 16777217 cannot be returned exactly;
  // use StrToDbl for such values.
  float StrToSng(std::string_view sValue) const { return MUtility::StrToSng(sValue); }
  // The type is chosen at run time by adType, so the result comes back in a Variant.
  runtime::Variant StrToType(std::string_view sValue, int32_t adType) const {
    return MUtility::StrToType(sValue, adType);
  }
};

}  // namespace toolbase
