// The utility object's checks of text a user typed (see
// mutility_validators.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "toolbase/mutility_validators.hpp"

namespace toolbase {

// Passes typed values on to the MUtility checks, which answer with a bool and can report more
// through pointers. The number and date checks share one argument order: value, result, lower
// bound, upper bound, error text. The result and error pointers default to null and the bounds to
// nullopt, so a caller who wants only the yes or no passes the value alone.
struct GUtilityValidators {
  // To get the error text without a number or range, fill the places before it: IsInteger(v,
  // nullptr, std::nullopt, std::nullopt, &sError).
  bool IsInteger(const runtime::Variant& v, int32_t* iNumber = nullptr,
                 const MUtility::ValidatorBound& vMinRange = std::nullopt,
                 const MUtility::ValidatorBound& vMaxRange = std::nullopt,
                 std::string* sErrorDescription = nullptr) const {
    return MUtility::IsInteger(v, iNumber, vMinRange, vMaxRange, sErrorDescription);
  }
  bool IsBigInt(const runtime::Variant& v, runtime::Currency* iNumber = nullptr,
                const MUtility::ValidatorBound& vMinRange = std::nullopt,
                const MUtility::ValidatorBound& vMaxRange = std::nullopt,
                std::string* sErrorDescription = nullptr) const {
    return MUtility::IsBigInt(v, iNumber, vMinRange, vMaxRange, sErrorDescription);
  }
  // Takes no bounds, so the error text is the third argument here, not the fifth.
  bool IsQuotedString(std::string_view sChar, std::string* sResult = nullptr,
                      std::string* sErrorDescription = nullptr) const {
    return MUtility::IsQuotedString(sChar, sResult, sErrorDescription);
  }
  bool IsFloat(const runtime::Variant& v, double* dNumber = nullptr,
               const MUtility::ValidatorBound& vMinRange = std::nullopt,
               const MUtility::ValidatorBound& vMaxRange = std::nullopt,
               std::string* sErrorDescription = nullptr) const {
    return MUtility::IsFloat(v, dNumber, vMinRange, vMaxRange, sErrorDescription);
  }
  bool IsValidDate(const runtime::Variant& v, runtime::Date* dDate = nullptr,
                   const MUtility::ValidatorBound& vMinRange = std::nullopt,
                   const MUtility::ValidatorBound& vMaxRange = std::nullopt,
                   std::string* sErrorDescription = nullptr) const {
    return MUtility::IsValidDate(v, dDate, vMinRange, vMaxRange, sErrorDescription);
  }
  // Has no result or error pointer, so the bool is all the caller gets back.
  bool ValidateRecipients(std::string_view strRecipients, std::string_view sMsgBoxTitle = {}) const {
    return MUtility::ValidateRecipients(strRecipients, sMsgBoxTitle);
  }
};

}  // namespace toolbase
