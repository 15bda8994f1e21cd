// The utility object's flag-word members (see mutility_flags.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbase/mutility_flags.hpp"

namespace toolbase {

// Treats an int32_t owned by the caller as a row of flags and forwards the work to MUtility.
// Members that read take the word by value, while those that change it take a reference and update
// it in place.
struct GUtilityFlags {
  std::string GetBooleanArrayValues(int32_t iArray, int32_t iCount = 32) const {
    return MUtility::GetBooleanArrayValues(iArray, iCount);
  }
  void SetBooleanArrayValues(int32_t& iArray, std::string_view sValues) const {
    MUtility::SetBooleanArrayValues(iArray, sValues);
  }
  bool GetBooleanArrayValue(int32_t iArray, int32_t i) const { return MUtility::GetBooleanArrayValue(iArray, i); }
  void SetBooleanArrayValue(int32_t& iArray, int32_t i, bool f) const {
    MUtility::SetBooleanArrayValue(iArray, i, f);
  }
  // The default count of 32 covers every bit of the word.
  int32_t CountTrueBooleanArray(int32_t iArray, int32_t iCount = 32) const {
    return MUtility::CountTrueBooleanArray(iArray, iCount);
  }
  void ClearBooleanArray(int32_t& iArray) const noexcept { MUtility::ClearBooleanArray(iArray); }
};

}  // namespace toolbase
