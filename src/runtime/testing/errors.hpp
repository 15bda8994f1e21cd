// What a call raised, for tests that check error numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "runtime/com_error.hpp"

namespace runtime::testing {

// The number of the ComError `call` raises; 0 when it raises none.
template <class F>
int32_t ErrorOf(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const ComError& e) {
    return e.Number();
  }
  return 0;
}

// The ComError `call` raises; a test failure and number 0 when it raises none.
template <class F>
ComError ErrorRaisedBy(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return ComError(0, {}, {});
}

template <class F>
void ExpectError(int32_t number, F&& call) {
  EXPECT_EQ(ErrorRaisedBy(std::forward<F>(call)).Number(), number);
}

}  // namespace runtime::testing
