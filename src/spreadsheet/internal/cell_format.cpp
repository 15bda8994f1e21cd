/*
 * Stores each distinct format once and gives out its index in entries_ as the id. Intern finds
 * candidates by hash and settles them by full comparison. Entries are not removed or reordered, so
 * an id stays valid for the table's lifetime.
 */
#include "spreadsheet/internal/cell_format.hpp"

#include <functional>

#include "spreadsheet/internal/cell_text.hpp"

namespace spreadsheet::internal {

namespace {

// Must depend on nothing that operator== ignores, or equal formats could get two ids. The flags
// share one word, a bit each: bold with wrapped text gives 1 | 4 = 5.
size_t HashOf(const CellFormat& f) {
  size_t h = std::hash<std::string>{}(f.numberFormat);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::string>{}(f.styleName));
  mix(std::hash<std::string>{}(f.fontName));
  mix(std::hash<double>{}(f.fontSize));
  mix(static_cast<size_t>(f.fontColor));
  mix(static_cast<size_t>(f.fillColor));
  mix(static_cast<size_t>(f.horizontalAlignment));
  mix((f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.wrapText ? 4u : 0u) | (f.thinBorder ? 8u : 0u));
  return h;
}

}  // namespace

// Runs on an empty table, which is what gives the default format id 0.
FormatTable::FormatTable() { Intern(CellFormat{}); }

uint32_t FormatTable::Intern(const CellFormat& format) {
  const size_t hash = HashOf(format);
  auto [first, last] = byHash_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (entries_[it->second].format == format) return it->second;
  }
  const auto id = static_cast<uint32_t>(entries_.size());
  Entry entry{format, NumberFormatKind::General, {}};
  // Classified once per distinct format, so showing a cell needs no parsing of its number format.
  ClassifyNumberFormat(format.numberFormat, entry.kind, entry.pattern);
  entries_.push_back(std::move(entry));
  byHash_.emplace(hash, id);
  return id;
}

size_t FormatTable::MemoryUsage() const {
  // An estimate: it includes the vector's spare capacity but not text the strings keep on the
  // heap.
  return entries_.capacity() * sizeof(Entry) + byHash_.size() * (sizeof(size_t) + sizeof(uint32_t) + 16) +
         byHash_.bucket_count() * sizeof(void*);
}

}  // namespace spreadsheet::internal
