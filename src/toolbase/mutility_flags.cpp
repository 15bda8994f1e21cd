/*
 * Reads and writes single flags in a 32-bit word and builds the text and counting operations on
 * those single-flag calls. The word belongs to the caller and is changed in place through a
 * reference; no state is kept here. Range checks run before the first write and raise through the
 * global error handler.
 */
#include "toolbase/mutility_flags.hpp"

#include "toolbase/mutility_errors.hpp"

namespace toolbase::MUtility {

namespace {

constexpr int32_t kFlags = 32;

[[noreturn]] void RaiseRangeError(std::string_view member, std::string_view problem) {
  RaiseGlobalError(gblInternalError, kLibraryTitle, "MUtility", member, {runtime::Variant(problem)});
}

void CheckFlag(int32_t i, std::string_view member) {
  if (i < 1 || i > kFlags) RaiseRangeError(member, "i is less than 1 or greater than 32");
}

}  // namespace

std::string GetBooleanArrayValues(int32_t iArray, int32_t iCount) {
  // Without this check the loop would run on to flag 33 and raise under the name
  // GetBooleanArrayValue instead.
  if (iCount > kFlags) RaiseRangeError("GetBooleanArrayValues", "iCount is greater than 32");
  std::string values;
  for (int32_t i = 1; i <= iCount; ++i) values += GetBooleanArrayValue(iArray, i) ? '1' : '0';
  return values;
}

void SetBooleanArrayValues(int32_t& iArray, std::string_view sValues) {
  if (sValues.size() > kFlags) RaiseRangeError("SetBooleanArrayValues", "sValues contains more than 32 values");
  for (size_t at = 0; at < sValues.size(); ++at) {
    const char c = sValues[at];
    // "1x0" sets flag 1, leaves flag 2 and clears flag 3.
    if (c == '0' || c == '1') SetBooleanArrayValue(iArray, static_cast<int32_t>(at) + 1, c == '1');
  }
}

bool GetBooleanArrayValue(int32_t iArray, int32_t i) {
  CheckFlag(i, "GetBooleanArrayValue");
  return (static_cast<uint32_t>(iArray) & BitMask(i)) != 0;
}

void SetBooleanArrayValue(int32_t& iArray, int32_t i, bool f) {
  CheckFlag(i, "SetBooleanArrayValue");
  const uint32_t word = static_cast<uint32_t>(iArray);
  // Clearing flag 3 in the word 5 gives 5 & ~4 = 1.
  iArray = static_cast<int32_t>(f ? word | BitMask(i) : word & ~BitMask(i));
}

int32_t CountTrueBooleanArray(int32_t iArray, int32_t iCount) {
  int32_t count = 0;
  for (int32_t i = 1; i <= iCount; ++i) count += GetBooleanArrayValue(iArray, i) ? 1 : 0;
  return count;
}

void ClearBooleanArray(int32_t& iArray) noexcept { iArray = 0; }

}  // namespace toolbase::MUtility
