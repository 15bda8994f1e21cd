/*
 * Builds error sources, raises errors again under a new source, and adds integers with a range
 * check in place of silent wrapping.
 */
#include "sheetplan/error_source.hpp"

#include <cstdint>
#include <limits>

namespace sheetplan {

std::string SourceOf(std::string_view owner, std::string_view member) {
  std::string source(kAppTitle);
  source += '.';
  source += owner;
  source += '.';
  source += member;
  return source;
}

void Reraise(const runtime::ComError& error, std::string_view owner, std::string_view member) {
  throw runtime::ComError(error.Number(), SourceOf(owner, member), error.Description());
}

void RaiseError(int32_t number) { runtime::RaisePlatformError(number, std::string(kAppTitle)); }

int16_t AddInt16(int32_t a, int32_t b) {
  // Two 32-bit values cannot overflow a 64-bit sum, so the range check sees the true result: 32767
  // + 1 gives 32768 and raises the error before the narrowing cast.
  const int64_t sum = int64_t{a} + b;
  if (sum < std::numeric_limits<int16_t>::min() || sum > std::numeric_limits<int16_t>::max()) {
    RaiseError(runtime::errOverflow);
  }
  return static_cast<int16_t>(sum);
}

int32_t AddInt32(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max()) {
    RaiseError(runtime::errOverflow);
  }
  return static_cast<int32_t>(sum);
}

}  // namespace sheetplan
