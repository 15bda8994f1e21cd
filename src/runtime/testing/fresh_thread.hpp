// Runs a test body on a new thread, for state that belongs to the thread that
// uses it (per-thread registries, global objects).
#pragma once

#include <exception>
#include <thread>

namespace runtime::testing {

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

}  // namespace runtime::testing
