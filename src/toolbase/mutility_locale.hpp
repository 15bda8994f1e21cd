// The utility object's regional services: the thread's shared CLocaleInfo,
// server and ISO date text, the user's separators and formats read fresh from
// the regional settings at every call, the short date format check, and
// number text with "." as the decimal point to numbers.
//
// The readers give a value as the platform's locale reads did: a symbol
// longer than one character, or a format longer than its room (19 characters;
// 29 for the long date format), does not fit and reads as its default.
//
// StrToDbl and StrToSng read the server form of a number ("1.5") and the
// regional form without digit grouping ("1,5" when the decimal symbol is
// ","); an empty text is 0, and text that is no number raises the
// conversion's error 13 (6 when it is out of range).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "toolbase/clocale_info.hpp"

namespace toolbase {

// The data type codes of the platform's recordset fields that StrToType
// converts to.
enum DataTypeEnum : int32_t {
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adBoolean = 11,
  adVariant = 12,
  adUnsignedTinyInt = 17,
  adChar = 129,
  adWChar = 130,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
};

namespace MUtility {

// The calling thread's shared instance, made on the first call.
const std::shared_ptr<CLocaleInfo>& LocaleInfo();

// The shared instance's conversions.
std::string DateTimeFormat(runtime::Date d, EDateTimeFormat fmt);
runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601 = false);
// "" for an empty text; else NativeDateTime of it as the regional general
// date text (the date alone at midnight, the time alone on the zero date).
std::string DateTimeString(std::string_view sInputDate, bool fIsIso8601 = false);

// A regional value as a read with room for `room` characters gave it: none
// when it does not fit.
std::optional<std::string> RegionalValue(std::string_view value, int32_t room);
// The user's settings read now, each symbol with room for one character and
// each format with room for 19; what does not fit has its default.
runtime::RegionalSettings ReadRegionalSettings();

std::string shortDateFormat();
std::string ShortDateFormatUser();
std::string LongDateFormat();
std::string DateSeparator();
std::string DecimalSeparator();
std::string DecimalSeparatorUser();
std::string ShortTimeFormat();
std::string TimeSeparator();

// True when the user's short date format (read now) equals one of the 72
// accepted patterns, letter case aside: "M" or "MM", "d" or "dd", "yy" or
// "yyyy", in the order month-day-year, day-month-year or year-month-day, with
// one separator "/", "-" or "." in both gaps. Otherwise a critical message
// box explains the rule, and the result is false.
bool ValidDateFormat();

double StrToDbl(std::string_view sValue);
float StrToSng(std::string_view sValue);
// sValue as a value of the recordset type `adType` (DataTypeEnum): numbers
// read with "." as the decimal point and "," as the digit grouping symbol
// whatever the regional settings are, dates and Booleans as the platform
// reads them, text unchanged. An empty sValue gives Empty; a code not in
// DataTypeEnum raises 5, text the type cannot take 13 or 6.
runtime::Variant StrToType(std::string_view sValue, int32_t adType);

}  // namespace MUtility
}  // namespace toolbase
