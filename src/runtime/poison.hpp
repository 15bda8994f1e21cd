// Memory a pool keeps but hands to nobody, marked for the address sanitizer:
// a stale pointer into it is caught where it reads, as a freed block would be.
// Nothing in other builds.
#pragma once

#include <cstddef>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace runtime {

inline void Poison([[maybe_unused]] const void* at, [[maybe_unused]] size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
  ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

inline void Unpoison([[maybe_unused]] const void* at, [[maybe_unused]] size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

}  // namespace runtime
