// Checks of text a user typed, before a program uses it: whole numbers, large
// whole numbers, decimal numbers, regional dates, single-quoted strings and
// lists of e-mail recipients.
//
//   int32_t days = 0;
//   std::string why;
//   if (!MUtility::IsInteger(text, &days, 1, 366, &why)) ShowWhy(why);
//     // why: "Input value must be between 1 and 366."
//
// The number and date checks never raise: a failure gives False with a short
// English reason in *sErrorDescription, which keeps its earlier content on
// success. The converted value is written as soon as the input has passed the
// form checks, so it is there also when a bound refuses it. A bound is
// std::nullopt when the caller leaves it out; a bound given as the empty
// Variant counts as given for the message, but the number checks skip it
// (the date check takes it as the zero date). Out-parameters may be null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace toolbase::MUtility {

using ValidatorBound = std::optional<runtime::Variant>;

// Decimal digits only (no sign, blank, point or exponent), within 32 bits.
bool IsInteger(const runtime::Variant& v, int32_t* iNumber = nullptr, const ValidatorBound& vMinRange = std::nullopt,
               const ValidatorBound& vMaxRange = std::nullopt, std::string* sErrorDescription = nullptr);

// An optional leading "-" and decimal digits, within the currency range.
bool IsBigInt(const runtime::Variant& v, runtime::Currency* iNumber = nullptr,
              const ValidatorBound& vMinRange = std::nullopt, const ValidatorBound& vMaxRange = std::nullopt,
              std::string* sErrorDescription = nullptr);

// Text in single quotes with every inner quote doubled; *sResult is the text
// without blanks around it, quotes kept as they are.
bool IsQuotedString(std::string_view sChar, std::string* sResult = nullptr, std::string* sErrorDescription = nullptr);

// Digits with an optional leading "-", an optional decimal point ("." or the
// regional decimal symbol) with digits on both sides, and an optional
// exponent of digits only ("1.5e3"; "1e-5" is refused).
bool IsFloat(const runtime::Variant& v, double* dNumber = nullptr, const ValidatorBound& vMinRange = std::nullopt,
             const ValidatorBound& vMaxRange = std::nullopt, std::string* sErrorDescription = nullptr);

// A date in the regional form.
bool IsValidDate(const runtime::Variant& v, runtime::Date* dDate = nullptr,
                 const ValidatorBound& vMinRange = std::nullopt, const ValidatorBound& vMaxRange = std::nullopt,
                 std::string* sErrorDescription = nullptr);

// True when every entry of the ";"-separated list is a well-formed address:
// an "@" after at least one character, and a "." after at least one more
// character that is not the last one. Otherwise one message box under
// sMsgBoxTitle lists every ill-formed entry and the answer is False. Empty
// entries are passed over.
bool ValidateRecipients(std::string_view strRecipients, std::string_view sMsgBoxTitle = {});

}  // namespace toolbase::MUtility
