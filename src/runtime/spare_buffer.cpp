#include "runtime/spare_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace runtime {

namespace {

constexpr size_t kSmallest = size_t{1} << 20;
constexpr size_t kLargest = size_t{256} << 20;

// The slot outlives its thread's other objects in a way a std::string would
// not: trees destroyed late (static ones of the main thread) find it closed
// and simply free their text.
struct Slot {
  std::string* spare = nullptr;
  bool closed = false;
};
thread_local Slot slot;

struct SlotCloser {
  ~SlotCloser() {
    delete slot.spare;
    slot.spare = nullptr;
    slot.closed = true;
  }
};
thread_local SlotCloser closer;

}  // namespace

void AdviseLargePages(const std::string& buffer) noexcept {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = (begin + buffer.capacity()) & ~(kLargePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

bool SpareBufferFits(size_t capacity) noexcept {
  return slot.spare && slot.spare->capacity() >= capacity && slot.spare->capacity() / 2 <= capacity;
}

std::string TakeSpareRoom(size_t capacity) {
  std::string taken;
  if (SpareBufferFits(capacity)) {
    taken.swap(*slot.spare);
    return taken;
  }
  taken.reserve(capacity);
  AdviseLargePages(taken);
  return taken;
}

std::string TakeSpareBuffer(size_t capacity) {
  std::string taken = TakeSpareRoom(capacity);
  taken.clear();
  return taken;
}

void GiveSpareBuffer(std::string&& buffer) noexcept {
  const size_t capacity = buffer.capacity();
  if (slot.closed || capacity < kSmallest || capacity > kLargest) return;
  if (slot.spare && slot.spare->capacity() >= capacity) return;
  try {
    if (!slot.spare) {
      (void)&closer;  // registers the closing of the slot with the thread
      slot.spare = new std::string;
    }
    slot.spare->swap(buffer);
  } catch (...) {
    // Only the slot's own small allocation can fail: the buffer is freed as usual.
  }
}

}  // namespace runtime
