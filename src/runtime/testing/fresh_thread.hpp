// Runs a test body on a new thread, for state that belongs to the thread that
// uses it (per-thread registries, global objects).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <stdexcept>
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

// The same on a thread with a stack of `stackBytes`: a body that recursed per
// level of a deep structure overflows it quickly, where the usual stack would
// take a very deep input (and long) to show the fault.
template <typename F>
void InThreadWithStack(size_t stackBytes, F&& body) {
  struct Call {
    F& body;
    std::exception_ptr thrown;
    static void* Run(void* self) {
      auto& call = *static_cast<Call*>(self);
      try {
        call.body();
      } catch (...) {
        call.thrown = std::current_exception();
      }
      return nullptr;
    }
  } call{body, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const int sized = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int started = sized == 0 ? pthread_create(&thread, &attributes, &Call::Run, &call) : sized;
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("no thread with the stack asked for");
  pthread_join(thread, nullptr);
  if (call.thrown) std::rethrow_exception(call.thrown);
}

}  // namespace runtime::testing
