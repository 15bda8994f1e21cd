/*
 * Reads the user's regional symbols and formats, checks the short date format, and turns text into
 * dates, numbers and recordset values. The readers look at runtime::Regional() on each call, and
 * RegionalValue decides by length whether the user's value or the default is used. The number
 * conversions end in the runtime's own conversions, which read regional text, so InRegionalForm
 * puts the regional symbols in beforehand. Date conversions are passed on to the calling thread's
 * shared CLocaleInfo.
 */
#include "toolbase/mutility_locale.hpp"

#include <array>
#include <cfloat>
#include <cmath>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/regional.hpp"
#include "runtime/text.hpp"
#include "toolbase/internal/locale_messages.hpp"
#include "toolbase/internal/plain_number.hpp"

namespace toolbase::MUtility {

namespace {

constexpr int32_t kSymbolRoom = 1;
constexpr int32_t kFormatRoom = 19;
constexpr int32_t kLongDateFormatRoom = 29;

// Every combination of month (M, MM), day (d, dd) and year (yy, yyyy) in the
// orders month-day-year, day-month-year and year-month-day with one of the
// separators "/", "-" and "." in both gaps.
std::array<std::string, 72> AcceptedShortDatePatterns() {
  // The loops give 3 orders x 3 separators x 2 months x 2 days x 2 years = 72 patterns, exactly
  // the array's size. Nothing bounds next, so a longer list in a loop needs a larger array here
  // and in ValidDateFormat.
  std::array<std::string, 72> patterns;
  std::size_t next = 0;
  for (const char* order : {"mdy", "dmy", "ymd"}) {
    for (const char* separator : {"/", "-", "."}) {
      for (const char* month : {"M", "MM"}) {
        for (const char* day : {"d", "dd"}) {
          for (const char* year : {"yy", "yyyy"}) {
            std::string pattern;
            // The letters of order are placeholders: "dmy" with "-", "MM", "d" and "yy" gives
            // "d-MM-yy". The pattern is still empty at the first field, so no separator leads it.
            for (const char* field = order; *field != '\0'; ++field) {
              if (!pattern.empty()) pattern += separator;
              pattern += *field == 'm' ? month : (*field == 'd' ? day : year);
            }
            patterns[next++] = std::move(pattern);
          }
        }
      }
    }
  }
  return patterns;
}

// The pointer to member picks the same field from the user's settings and, if that value is too
// long, from a default-constructed RegionalSettings. An empty value fits and comes back empty, not
// as the default.
std::string Read(std::string runtime::RegionalSettings::*field, int32_t room) {
  const runtime::RegionalSettings defaults;
  return RegionalValue(runtime::Regional().*field, room).value_or(defaults.*field);
}

// Number text with "." as the decimal point and "," as the grouping symbol in
// the form the runtime's conversions read: through the regional symbols.
std::string InRegionalForm(std::string_view text, const runtime::RegionalSettings& regional) {
  // A single pass never looks at a symbol it has just written. With decimal "," and grouping ".",
  // "1,000.5" becomes "1.000,5"; replacing one mark after the other over the whole text would make
  // both the same.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '.') {
      out += regional.DecimalSymbol;
    } else if (c == ',') {
      out += regional.DigitGroupingSymbol;
    } else {
      out += c;
    }
  }
  return out;
}

// Regional number text as text with "." as the decimal point: the user's
// decimal symbol, when it reads as one, replaced by ".".
std::string WithDecimalPoint(std::string_view text, const runtime::RegionalSettings& regional) {
  const std::string decimal = RegionalValue(regional.DecimalSymbol, kSymbolRoom).value_or(".");
  return runtime::Replace(text, decimal, ".");
}

}  // namespace

const std::shared_ptr<CLocaleInfo>& LocaleInfo() {
  // The instance is made when a thread first gets here. The returned reference is to that thread's
  // own pointer, so a caller that needs the object after the thread ends must copy the shared_ptr.
  thread_local const auto localeInfo = std::make_shared<CLocaleInfo>();
  return localeInfo;
}

std::string DateTimeFormat(runtime::Date d, EDateTimeFormat fmt) { return LocaleInfo()->DateTimeFormat(d, fmt); }

runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601) {
  return LocaleInfo()->NativeDateTime(sInputDate, fIsIso8601);
}

std::string DateTimeString(std::string_view sInputDate, bool fIsIso8601) {
  if (sInputDate.empty()) return {};
  return runtime::GeneralDate(NativeDateTime(sInputDate, fIsIso8601));
}

std::optional<std::string> RegionalValue(std::string_view value, int32_t room) {
  if (runtime::Len(value) > room) return std::nullopt;
  return std::string(value);
}

runtime::RegionalSettings ReadRegionalSettings() {
  const runtime::RegionalSettings& current = runtime::Regional();
  runtime::RegionalSettings settings;
  const auto take = [&](std::string runtime::RegionalSettings::*field, int32_t room) {
    // A value that does not fit is skipped, which leaves the default that settings was constructed
    // with.
    if (auto value = RegionalValue(current.*field, room)) settings.*field = std::move(*value);
  };
  take(&runtime::RegionalSettings::DigitGroupingSymbol, kSymbolRoom);
  take(&runtime::RegionalSettings::NegativeSign, kSymbolRoom);
  take(&runtime::RegionalSettings::DecimalSymbol, kSymbolRoom);
  take(&runtime::RegionalSettings::ListSeparator, kSymbolRoom);
  take(&runtime::RegionalSettings::TimeSeparator, kSymbolRoom);
  take(&runtime::RegionalSettings::DateSeparator, kSymbolRoom);
  take(&runtime::RegionalSettings::ShortTimeFormat, kFormatRoom);
  take(&runtime::RegionalSettings::ShortDateFormat, kFormatRoom);
  // The room is 19 here but 29 in LongDateFormat(), so a long date format of 23 characters is
  // returned by that reader and replaced by the default in this result.
  take(&runtime::RegionalSettings::LongDateFormat, kFormatRoom);
  return settings;
}

std::string shortDateFormat() { return Read(&runtime::RegionalSettings::ShortDateFormat, kFormatRoom); }
std::string ShortDateFormatUser() { return shortDateFormat(); }
std::string LongDateFormat() { return Read(&runtime::RegionalSettings::LongDateFormat, kLongDateFormatRoom); }
std::string DateSeparator() { return Read(&runtime::RegionalSettings::DateSeparator, kSymbolRoom); }
std::string DecimalSeparator() { return Read(&runtime::RegionalSettings::DecimalSymbol, kSymbolRoom); }
std::string DecimalSeparatorUser() { return DecimalSeparator(); }
std::string ShortTimeFormat() { return Read(&runtime::RegionalSettings::ShortTimeFormat, kFormatRoom); }
std::string TimeSeparator() { return Read(&runtime::RegionalSettings::TimeSeparator, kSymbolRoom); }

bool ValidDateFormat() {
  // Calls RegionalValue directly because shortDateFormat() would put the default in place of a
  // format that is too long, and the case with its own message would go unnoticed.
  const auto format = RegionalValue(runtime::Regional().ShortDateFormat, kFormatRoom);
  if (!format) {
    locale_messages::ShowFormatUnreadable();
    return false;
  }
  static const std::array<std::string, 72> patterns = AcceptedShortDatePatterns();
  for (const std::string& pattern : patterns) {
    if (runtime::EqualsIgnoreCase(*format, pattern)) return true;
  }
  locale_messages::ShowFormatInvalid();
  return false;
}

// StrToDbl and StrToSng read the settings once: both the decimal symbol they
// replace and the runtime's conversion after it take them from there.
double StrToDbl(std::string_view sValue) {
  const runtime::RegionalSettings& regional = runtime::Regional();
  if (const auto plain = ReadPlainNumber(sValue, regional)) return *plain;
  // With "," as the decimal symbol, "1,5" becomes "1.5" and then "1,5" again, while "1.5" passes
  // the first step unchanged and becomes "1,5" in the second. Both forms thus reach CDbl alike.
  const std::string text = InRegionalForm(WithDecimalPoint(sValue, regional), regional);
  return text.empty() ? 0.0 : runtime::CDbl(text);
}

float StrToSng(std::string_view sValue) {
  const runtime::RegionalSettings& regional = runtime::Regional();
  // Casting a double beyond the float range is undefined in C++, so a value such as 3.5e38 skips
  // the cast and goes on to CSng, which raises the overflow.
  if (const auto plain = ReadPlainNumber(sValue, regional); plain && std::fabs(*plain) <= FLT_MAX) {
    return static_cast<float>(*plain);
  }
  const std::string text = InRegionalForm(WithDecimalPoint(sValue, regional), regional);
  return text.empty() ? 0.0f : runtime::CSng(text);
}

runtime::Variant StrToType(std::string_view sValue, int32_t adType) {
  // Tested before the type code, so an empty text gives Empty even for a code the switch would
  // refuse.
  if (sValue.empty()) return {};
  const runtime::Variant text{sValue};
  // Unlike StrToDbl, this does not replace the user's decimal symbol first: a "," in sValue is a
  // grouping mark even where the user's decimal symbol is ",".
  const auto number = [&] { return InRegionalForm(sValue, runtime::Regional()); };
  switch (adType) {
    case adSmallInt: return runtime::CInt(number());
    case adInteger: return runtime::CLng(number());
    case adSingle: return runtime::CSng(number());
    case adDouble: return runtime::CDbl(number());
    case adCurrency: return runtime::CCur(number());
    case adUnsignedTinyInt: return runtime::CByte(number());
    case adDate: return runtime::CDate(text);
    case adBoolean: return runtime::CBool(text);
    case adBSTR:
    case adVariant:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar: return text;
    default:
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.MUtility.StrToType",
                                  "Invalid procedure call or argument: no conversion to data type " +
                                      std::to_string(adType));
  }
}

}  // namespace toolbase::MUtility
