// A date and time written as its fields, for tests.
#pragma once

#include <cstdint>

#include "runtime/date.hpp"

namespace runtime::testing {

inline Date At(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0, int32_t s = 0) {
  return DateAdd("s", h * 3600 + n * 60 + s, DateSerial(y, m, d));
}

}  // namespace runtime::testing
