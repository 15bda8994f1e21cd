/*
 * Gives equal texts one id and new texts the next free one. Intern hashes the text, probes slots_
 * and compares candidates against the bytes; a new text is added to bytes_ and spans_. Ids are
 * positions in spans_ and survive growth, since Rehash moves only slots. A view from Get points
 * into bytes_, so adding another text may invalidate it.
 */
#include "spreadsheet/internal/text_pool.hpp"

#include <cstring>

namespace spreadsheet::internal {

namespace {

uint64_t Mix(uint64_t a, uint64_t b) {
  const __uint128_t product = static_cast<__uint128_t>(a ^ 0xa0761d6478bd642fULL) * (b ^ 0xe7037ed1a0b428dbULL);
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// Takes at most 8 bytes, at any alignment; those not filled stay zero.
uint64_t Load(const char* p, size_t n) {
  uint64_t word = 0;
  std::memcpy(&word, p, n);
  return word;
}

// Up to 16 bytes as two words, read without a loop or a byte past the text:
// a report's labels are short, and a call into the library's byte hash or
// compare costs as much as the work.
struct Short {
  uint64_t a = 0;
  uint64_t b = 0;
  bool operator==(const Short&) const = default;
};
Short ShortOf(std::string_view text) {
  const size_t n = text.size();
  const char* p = text.data();
  // The two words may overlap: 11 bytes are read as 0-7 and 3-10. They identify a text only
  // together with its length, which HashOf mixes in and Same compares first.
  if (n >= 8) return {Load(p, 8), Load(p + n - 8, 8)};
  if (n >= 4) return {Load(p, 4), Load(p + n - 4, 4)};
  return {n > 0 ? Load(p, n) : 0, 0};
}

uint32_t HashOf(std::string_view text) {
  uint64_t h;
  if (text.size() <= 16) {
    const Short s = ShortOf(text);
    h = Mix(s.a ^ text.size(), s.b);
  } else {
    h = text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) h = Mix(h, Load(text.data() + i, 8));
    if (i < text.size()) h = Mix(h, Load(text.data() + i, text.size() - i));
  }
  h = Mix(h, 0x8ebc6af09c88c6e3ULL);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool Same(std::string_view stored, std::string_view text) {
  if (stored.size() != text.size()) return false;
  if (text.size() <= 16) return ShortOf(stored) == ShortOf(text);
  return std::memcmp(stored.data(), text.data(), text.size()) == 0;
}

}  // namespace

uint32_t TextPool::Intern(std::string_view text) {
  // Keeps at least half the slots free, so probing always meets a free one. The count stays a
  // power of two, as the mask requires; the 33rd text doubles the first 64 slots.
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
    if ((slot >> 32) == hash && Same(Get(id), text)) return id;
  }
}

void TextPool::Rehash(size_t slotCount) {
  std::vector<uint64_t> slots(slotCount, 0);
  const size_t mask = slotCount - 1;
  // The stored hash places each slot without reading its text, and entries are already distinct,
  // so nothing is compared.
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
