/*
 * Checks user input given as Variant or text and reports a refusal as false plus an optional
 * reason. The number and date checks run inside Checked, which also turns runtime errors into
 * reasons; each tests the form, converts, stores the number or date and then compares it with the
 * bounds. IsFloat takes its text apart at the exponent letter and the decimal separator and passes
 * the pieces to the integer checks. ValidateRecipients stands apart: it walks a list separated by
 * semicolons and shows one message box naming the invalid entries.
 */
#include "toolbase/mutility_validators.hpp"

#include <exception>
#include <functional>
#include <utility>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase::MUtility {

namespace {

using runtime::Variant;

constexpr std::string_view kNotANumber = "Input cannot be evaluated as a number.";
constexpr std::string_view kNotAnInteger = "Input cannot be evaluated as an integer";
constexpr std::string_view kTooManyDigits = "Too many digits in given number.";
constexpr std::string_view kEmpty = "Input is empty.";
constexpr std::string_view kNotADate = "Input cannot be evaluated as a date.";
constexpr std::string_view kNotQuoted = "String is not quoted.";
constexpr std::string_view kNotQuotedProperly = "String is not quoted properly.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for empty text as well, so a caller that must refuse empty input has to test for it
// separately, as IsDigitString does.
bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A reason a check refused its input.
using Reason = std::string;

// Runs a check that writes its reason on refusal; every error inside it is a
// refusal too: an overflow for its digits, anything else with its own
// description.
bool Checked(std::string* sErrorDescription, const std::function<bool(Reason&)>& check) {
  // Kept apart from the caller's string, which is written only on refusal and keeps its old
  // content when the check passes.
  Reason reason;
  bool passed = false;
  try {
    passed = check(reason);
  } catch (const runtime::ComError& e) {
    reason = e.Number() == runtime::errOverflow ? std::string(kTooManyDigits) : e.Description();
  }
  if (!passed && sErrorDescription) *sErrorDescription = reason;
  return passed;
}

// Needs at least one bound: without a minimum the last line reads vMaxRange unchecked.
// WithinBounds calls it only after a bound was broken, so one is present.
std::string RangeErrorText(const ValidatorBound& vMinRange, const ValidatorBound& vMaxRange) {
  if (vMinRange && vMaxRange) {
    return "Input value must be between " + runtime::CStr(*vMinRange) + " and " + runtime::CStr(*vMaxRange) + ".";
  }
  if (vMinRange) return "Input value must be greater than or equal to " + runtime::CStr(*vMinRange) + ".";
  return "Input value must be less than or equal to " + runtime::CStr(*vMaxRange) + ".";
}

// Whether value lies within the bounds, each converted by `convert`; an
// empty bound takes part only with `emptyBoundsCount`.
template <class T, class Convert>
bool WithinBounds(const T& value, const ValidatorBound& vMinRange, const ValidatorBound& vMaxRange, Convert convert,
                  bool emptyBoundsCount, Reason& reason) {
  const auto counts = [&](const ValidatorBound& bound) {
    return bound.has_value() && (emptyBoundsCount || !runtime::IsEmpty(*bound));
  };
  // Bounds are inclusive, since only a strict "less than" refuses. The second test also uses "<"
  // with the sides swapped, so T needs no other comparison operator.
  const bool tooSmall = counts(vMinRange) && value < convert(*vMinRange);
  const bool tooLarge = !tooSmall && counts(vMaxRange) && convert(*vMaxRange) < value;
  if (!tooSmall && !tooLarge) return true;
  reason = RangeErrorText(vMinRange, vMaxRange);
  return false;
}

bool IsDigitString(const Variant& v, Reason& reason) {
  if (!runtime::IsNumeric(v)) {
    reason = kNotANumber;
    return false;
  }
  std::string text = runtime::Trim(runtime::CStr(v));
  // One leading minus is allowed, also with blanks after it, so "-12" leaves "12" for the digit
  // test. The sign is removed only for this test; callers convert the original value.
  if (text.starts_with('-')) text = runtime::Trim(std::string_view(text).substr(1));
  if (text.empty()) {
    reason = kEmpty;
    return false;
  }
  if (!AllDigits(text)) {
    reason = kNotANumber;
    return false;
  }
  return true;
}

// Gives bounds the same integer form as the number in IsBigInt, so the comparison is exact and
// does not pass through floating point.
int64_t Scaled(const Variant& v) { return runtime::CCur(v).Scaled; }

// Declared early because IsFloatText and CheckFloatForm call each other: the part before an
// exponent letter goes through the same checks again.
bool CheckFloatForm(const std::string& text, Reason& reason);

// The form checks of IsFloat for the part before an exponent letter.
bool IsFloatText(std::string_view text, Reason& reason) {
  if (!runtime::IsNumeric(Variant(text))) {
    reason = kNotANumber;
    return false;
  }
  return CheckFloatForm(runtime::Trim(text), reason);
}

bool IsIntegerText(std::string_view text, Reason& reason) {
  std::string why;
  // Passes no target and no bounds, as only the form and the 32-bit range matter for an exponent.
  // IsInteger catches its own errors, so an overflow arrives here as a reason, not as an
  // exception.
  const bool passed = IsInteger(Variant(text), nullptr, std::nullopt, std::nullopt, &why);
  if (!passed) reason = why;
  return passed;
}

// Steps 3 to 6 of IsFloat on the trimmed text.
bool CheckFloatForm(const std::string& text, Reason& reason) {
  if (text.empty()) {
    reason = kEmpty;
    return false;
  }
  size_t exponent = text.find('E');
  if (exponent == std::string::npos) exponent = text.find('e');
  if (exponent != std::string::npos) {
    // "1.5E3" is checked as "1.5" and "3". The exponent must consist of digits alone, because
    // IsInteger accepts no sign; the second check runs only if the first passes, so the reason
    // belongs to the first part that fails.
    return IsFloatText(std::string_view(text).substr(0, exponent), reason) &&
           IsIntegerText(std::string_view(text).substr(exponent + 1), reason);
  }
  // The pieces on both sides of the separator must each pass as digits. The cut uses the
  // separator's size because it is a string and need not be one byte.
  const std::string separator = DecimalSeparator();
  const size_t point = text.find(separator);
  if (point != std::string::npos) {
    return IsDigitString(Variant(text.substr(0, point)), reason) &&
           IsDigitString(Variant(text.substr(point + separator.size())), reason);
  }
  return IsDigitString(Variant(text), reason);
}

bool IsValidEmailAddress(std::string_view address) {
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const size_t dot = address.find('.', at);
  return dot != std::string_view::npos && dot >= at + 2 && dot + 1 < address.size();
}

// The next entry of the list, untrimmed; the list keeps what follows it,
// trimmed. An empty or blank list gives an empty entry and becomes empty.
std::string PopRecipient(std::string& list) {
  if (runtime::Trim(list).empty()) {
    list.clear();
    return {};
  }
  const size_t separator = list.find(';');
  // The last entry: it is returned whole and the list becomes empty, which ends the caller's loop.
  if (separator == std::string::npos) return std::exchange(list, {});
  std::string entry = list.substr(0, separator);
  list = runtime::Trim(std::string_view(list).substr(separator + 1));
  return entry;
}

}  // namespace

bool IsInteger(const Variant& v, int32_t* iNumber, const ValidatorBound& vMinRange, const ValidatorBound& vMaxRange,
               std::string* sErrorDescription) {
  return Checked(sErrorDescription, [&](Reason& reason) {
    if (!runtime::IsNumeric(v)) {
      reason = kNotANumber;
      return false;
    }
    // The text is not trimmed, so signs, blanks and decimal separators are refused here, before
    // CLng could round or accept them.
    if (!AllDigits(runtime::CStr(v))) {
      reason = kNotAnInteger;
      return false;
    }
    const int32_t number = runtime::CLng(v);
    // Stored before the bounds are tested, so a number out of range is still handed back although
    // the result is false. The other number checks and IsValidDate do the same.
    if (iNumber) *iNumber = number;
    // Compared as double so that a fractional bound keeps its value: 2 is below a minimum of 2.5,
    // which rounding the bound to an integer could hide. A bound holding an empty Variant is
    // ignored.
    return WithinBounds(static_cast<double>(number), vMinRange, vMaxRange, runtime::CDbl, false, reason);
  });
}

bool IsBigInt(const Variant& v, runtime::Currency* iNumber, const ValidatorBound& vMinRange,
              const ValidatorBound& vMaxRange, std::string* sErrorDescription) {
  return Checked(sErrorDescription, [&](Reason& reason) {
    if (!IsDigitString(v, reason)) return false;
    const runtime::Currency number = runtime::CCur(v);
    if (iNumber) *iNumber = number;
    return WithinBounds(number.Scaled, vMinRange, vMaxRange, Scaled, false, reason);
  });
}

bool IsQuotedString(std::string_view sChar, std::string* sResult, std::string* sErrorDescription) {
  const std::string text = runtime::Trim(sChar);
  const auto refuse = [&](std::string_view reason) {
    if (sErrorDescription) *sErrorDescription = reason;
    return false;
  };
  // A lone quote is an opening quote without its closing one.
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return refuse(kNotQuoted);
  const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
  // Inside the outer quotes, quotes must come in pairs. In 'it''s' the inner text has one at 2 and
  // its partner at 3, and the search goes on at 4; a single quote, as in 'a'b', is refused.
  for (size_t quote = inner.find('\''); quote != std::string_view::npos; quote = inner.find('\'', quote + 2)) {
    if (quote + 1 >= inner.size() || inner[quote + 1] != '\'') return refuse(kNotQuotedProperly);
  }
  // The result is the trimmed text with its outer quotes and doubled inner quotes still in place.
  if (sResult) *sResult = text;
  return true;
}

bool IsFloat(const Variant& v, double* dNumber, const ValidatorBound& vMinRange, const ValidatorBound& vMaxRange,
             std::string* sErrorDescription) {
  return Checked(sErrorDescription, [&](Reason& reason) {
    std::string text = runtime::CStr(v);
    const std::string separator = DecimalSeparator();
    // Lets a dot stand for the decimal separator in any locale: where that is a comma, "1.5"
    // becomes "1,5". It must come before the form check and StrToDbl, which both receive the
    // converted text.
    if (separator != ".") text = runtime::Replace(text, ".", separator);
    if (!IsFloatText(text, reason)) return false;
    const double number = StrToDbl(text);
    if (dNumber) *dNumber = number;
    return WithinBounds(number, vMinRange, vMaxRange, runtime::CDbl, false, reason);
  });
}

bool IsValidDate(const Variant& v, runtime::Date* dDate, const ValidatorBound& vMinRange,
                 const ValidatorBound& vMaxRange, std::string* sErrorDescription) {
  return Checked(sErrorDescription, [&](Reason& reason) {
    if (!runtime::IsDate(v)) {
      reason = kNotADate;
      return false;
    }
    if (runtime::Trim(runtime::CStr(v)).empty()) {
      reason = kEmpty;
      return false;
    }
    const runtime::Date date = runtime::CDate(v);
    if (dDate) *dDate = date;
    // Unlike in the number checks, a bound that is present but holds an empty Variant takes part
    // here, with the value CDate gives it.
    return WithinBounds(date, vMinRange, vMaxRange, runtime::CDate, true, reason);
  });
}

bool ValidateRecipients(std::string_view strRecipients, std::string_view sMsgBoxTitle) {
  std::string list = runtime::Trim(strRecipients);
  std::string invalid;
  // Every entry is examined: an empty one (";;") is passed over, not taken
  // as the end of the list, so no address behind it goes unchecked.
  while (!list.empty()) {
    const std::string entry = PopRecipient(list);
    if (entry.empty() || IsValidEmailAddress(entry)) continue;
    invalid.append(entry).append("\r\n");
  }
  // Also the answer for an empty list, so a caller that needs at least one recipient must check
  // that itself.
  if (invalid.empty()) return true;
  noticedesk::GMsgHandler.ShowMsgBox("Invalid recipient(s):\r\n" + invalid, noticedesk::msghExclamation, sMsgBoxTitle,
                                     "", 0);
  return false;
}

}  // namespace toolbase::MUtility
