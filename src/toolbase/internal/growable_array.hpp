// Library-internal: the storage that CObjectArray, CStringArray and
// CStaticStrings share. Slots 1 to the capacity, of which 1 to Count are in
// use; every slot above Count holds T{}. Room for n items means a capacity of
// n + Chunk - (n mod Chunk), the next multiple of Chunk strictly above n.
//
// A capacity beyond 32 bits raises overflow (6), one that cannot be allocated
// raises out of memory (7); either way nothing changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"

namespace toolbase {

template <typename T>
class GrowableArray {
public:
  static constexpr int32_t kDefaultChunk = 32;

  // `owner` names the class in the source of the errors raised.
  explicit GrowableArray(const char* owner) : owner_(owner) { Resize(chunk_); }

  int32_t Count() const noexcept { return count_; }
  int32_t Capacity() const noexcept { return static_cast<int32_t>(slots_.size()); }
  int32_t Chunk() const noexcept { return chunk_; }
  // Resizes nothing.
  void Chunk(int32_t value) noexcept { chunk_ = value > 0 ? value : kDefaultChunk; }

  bool InStorage(int32_t i) const noexcept { return i >= 1 && i <= Capacity(); }
  // Slot i, which must lie in the storage.
  const T& At(int32_t i) const noexcept { return slots_[Index(i)]; }
  T& At(int32_t i) noexcept { return slots_[Index(i)]; }

  // Recomputes the capacity for n (below 0 taken as 0) and empties the slots
  // that leave use.
  void SetCount(int32_t n) {
    n = std::max(n, 0);
    const int64_t capacity = CapacityFor(n);
    if (capacity != Capacity()) Resize(capacity);
    if (n < count_) std::fill(slots_.begin() + n, slots_.begin() + std::min(count_, Capacity()), T{});
    count_ = n;
  }

  // Stores into slot i (1 or more), taking slots up to i into use.
  void Store(int32_t i, T value) {
    if (i > count_) {
      Reserve(i);
      count_ = i;
    }
    At(i) = std::move(value);
  }

  void Delete(int32_t i, int32_t cCount) {
    if (i < 1 || i > count_ || cCount < 1) return;
    cCount = std::min(cCount, count_ - i + 1);
    const auto first = slots_.begin() + (i - 1);
    std::move(first + cCount, slots_.begin() + count_, first);
    std::fill(slots_.begin() + (count_ - cCount), slots_.begin() + count_, T{});
    count_ -= cCount;
  }

  // Opens cCount empty slots at i (i up to Count + 1). The capacity is made
  // to hold Count + cCount first, even when nothing else happens.
  void PrepareToInsert(int32_t i, int32_t cCount) {
    Reserve(int64_t{count_} + cCount);
    if (cCount < 1 || i < 1 || i > count_ + 1) return;
    const auto first = slots_.begin() + (i - 1);
    std::move_backward(first, slots_.begin() + count_, slots_.begin() + count_ + cCount);
    std::fill(first, first + cCount, T{});
    count_ += cCount;
  }

  void Clear() {
    std::vector<T> fresh;
    Allocate(fresh, chunk_);
    slots_ = std::move(fresh);
    count_ = 0;
  }

  // Grows by the capacity rule when the capacity is below n.
  void Reserve(int64_t n) {
    if (n > Capacity()) Resize(CapacityFor(n));
  }

  // Grows to the capacity the rule gives for n items when that is larger.
  void ReserveFor(int64_t n) {
    if (CapacityFor(n) > Capacity()) Resize(CapacityFor(n));
  }

private:
  static size_t Index(int32_t i) noexcept { return static_cast<size_t>(i) - 1; }
  int64_t CapacityFor(int64_t n) const noexcept { return n + chunk_ - n % chunk_; }

  // The slots grow in place: the vector's own room at least doubles when it
  // runs out, so appending many items a chunk at a time moves them a few
  // times only, not once per chunk. A failed allocation changes nothing.
  void Resize(int64_t capacity) {
    if (capacity > std::numeric_limits<int32_t>::max()) Raise(runtime::errOverflow);
    Allocate(slots_, capacity);
  }

  void Allocate(std::vector<T>& slots, int64_t capacity) const {
    try {
      slots.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
      Raise(runtime::errOutOfMemory);
    }
  }

  [[noreturn]] void Raise(int32_t number) const {
    runtime::RaisePlatformError(number, std::string("Utilities.") + owner_);
  }

  const char* owner_;
  std::vector<T> slots_;
  int32_t count_ = 0;
  int32_t chunk_ = kDefaultChunk;
};

}  // namespace toolbase
