#include "spreadsheet/internal/text_pool.hpp"

#include <functional>

namespace spreadsheet::internal {

namespace {

uint32_t HashOf(std::string_view text) {
  const size_t full = std::hash<std::string_view>{}(text);
  return static_cast<uint32_t>(full ^ (full >> 32));
}

}  // namespace

uint32_t TextPool::Intern(std::string_view text) {
  if (slots_.size() < 2 * (spans_.size() + 1)) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
  const uint32_t hash = HashOf(text);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) {
      const auto id = static_cast<uint32_t>(spans_.size());
      spans_.push_back((uint64_t{bytes_.size()} << kLengthBits) | text.size());
      bytes_.append(text);
      slots_[at] = (uint64_t{hash} << 32) | (uint64_t{id} + 1);
      return id;
    }
    const auto id = static_cast<uint32_t>(slot & 0xFFFFFFFFu) - 1;
    if ((slot >> 32) == hash && Get(id) == text) return id;
  }
}

void TextPool::Rehash(size_t slotCount) {
  std::vector<uint64_t> slots(slotCount, 0);
  const size_t mask = slotCount - 1;
  for (uint64_t slot : slots_) {
    if (slot == 0) continue;
    size_t at = (slot >> 32) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_.swap(slots);
}

size_t TextPool::MemoryUsage() const {
  return bytes_.capacity() + spans_.capacity() * sizeof(uint64_t) + slots_.capacity() * sizeof(uint64_t);
}

}  // namespace spreadsheet::internal
