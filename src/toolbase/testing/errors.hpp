// Test helpers for the numbered errors: the error a call raised, and a fresh
// thread for a test that needs its own error-handler registry, text table and
// global handler (they belong to the thread that uses them).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <thread>

#include "runtime/com_error.hpp"

namespace toolbase::testing {

// The ComError `call` raised; a failure of the test when it raised none.
template <typename F>
runtime::ComError RaisedBy(F&& call) {
  try {
    call();
  } catch (const runtime::ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no ComError was raised";
  return runtime::ComError(0, "", "");
}

// Runs `body` on a new thread and passes on what it throws.
template <typename F>
void InFreshThread(F&& body) {
  std::exception_ptr thrown;
  std::thread worker([&] {
    try {
      body();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace toolbase::testing
