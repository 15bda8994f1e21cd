// A sheet's texts, each stored once: cells hold a 32-bit id. The bytes live
// in one growing buffer and the index is an open-addressing table, so
// interning a text that is already there allocates nothing; that is what
// keeps a report's repeated labels cheap.
//
// Texts are never removed: a text whose cells were overwritten stays until
// the sheet goes. Every text is at most 32,767 characters (131,068 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheet::internal {

class TextPool {
public:
  uint32_t Intern(std::string_view text);
  std::string_view Get(uint32_t id) const {
    const uint64_t span = spans_[id];
    return std::string_view(bytes_.data() + (span >> kLengthBits), span & kLengthMask);
  }
  size_t Count() const { return spans_.size(); }
  size_t MemoryUsage() const;

private:
  static constexpr int kLengthBits = 24;
  static constexpr uint64_t kLengthMask = (uint64_t{1} << kLengthBits) - 1;

  void Rehash(size_t slotCount);

  std::string bytes_;
  std::vector<uint64_t> spans_;  // offset << 24 | length
  std::vector<uint64_t> slots_;  // hash << 32 | (id + 1); 0 = free
};

}  // namespace spreadsheet::internal
