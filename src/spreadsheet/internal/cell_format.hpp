// What a cell looks like: its number format, the named style it came from,
// and the basic format (font, fill, alignment, a thin box border, wrap).
// Each sheet keeps the distinct formats it uses in a table; a cell holds the
// format's 32-bit id, id 0 being the "Normal" style's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/constants.hpp"

namespace spreadsheet::internal {

inline constexpr int32_t kNoFill = -1;

struct CellFormat {
  std::string numberFormat = "General";
  std::string styleName = "Normal";
  // The "Normal" font of the files the workbook writes: cells that carry
  // a format print in the same font as plain ones.
  std::string fontName = "Calibri";
  double fontSize = 11;
  int32_t fontColor = 0;  // black
  int32_t fillColor = kNoFill;
  int32_t horizontalAlignment = xlHAlignGeneral;
  bool bold = false;
  bool italic = false;
  bool wrapText = false;
  bool thinBorder = false;

  bool operator==(const CellFormat&) const = default;
};

// How a number format shows a value (see cell_text.hpp).
enum class NumberFormatKind : uint8_t { General, Text, Pattern };

class FormatTable {
public:
  struct Entry {
    CellFormat format;
    NumberFormatKind kind = NumberFormatKind::General;
    std::string pattern;  // for Pattern: the format as runtime::Format reads it
  };

  FormatTable();
  uint32_t Intern(const CellFormat& format);
  const CellFormat& Get(uint32_t id) const { return entries_[id].format; }
  const Entry& At(uint32_t id) const { return entries_[id]; }
  size_t Count() const { return entries_.size(); }
  size_t MemoryUsage() const;

private:
  std::vector<Entry> entries_;
  std::unordered_multimap<size_t, uint32_t> byHash_;
};

}  // namespace spreadsheet::internal
