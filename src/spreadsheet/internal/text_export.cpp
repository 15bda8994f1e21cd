/*
 * Turns a sheet's cells into text, one CRLF-ended line per row, either padded to column widths or
 * split by commas or tabs. SheetText runs from row 1 and column 1 to the used area's far corner,
 * so blank leading rows and columns keep their place.
 */
#include "spreadsheet/internal/text_export.hpp"

#include <cmath>

#include "spreadsheet/constants.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/utf8.hpp"

namespace spreadsheet::internal {

namespace {

void AppendField(std::string& out, const std::string& text, bool csv) {
  // A comma forces quotes only in csv; inner quotes are doubled, so a"b becomes "a""b".
  const bool quote = text.find_first_of(csv ? "\t\r\n\"," : "\t\r\n\"") != std::string::npos;
  if (!quote) {
    out += text;
    return;
  }
  out.push_back('"');
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
}

}  // namespace

std::string FixedWidthLine(const SheetData& data, int32_t row, int32_t left, int32_t right) {
  std::string line;
  for (int32_t column = left; column <= right; ++column) {
    const double width = data.ColumnWidth(column);
    if (width <= 0) continue;
    // A width of 0.3 rounds to 0 but still takes one character.
    const size_t chars = static_cast<size_t>(std::max<long>(1, std::lround(width)));
    const FoundCell cell = data.Find(row, column);
    const std::string text = cell ? DisplayText(data, *cell) : std::string();
    const size_t length = CountChars(text);
    // Text longer than its column is kept whole and shifts the rest of the line; the test also
    // stops the unsigned subtraction from wrapping.
    const size_t pad = length < chars ? chars - length : 0;
    const bool rightAligned = cell && (cell->kind == CellKind::Number || cell->kind == CellKind::Date);
    if (rightAligned) line.append(pad, ' ');
    line += text;
    if (!rightAligned) line.append(pad, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string SheetText(const SheetData& data, int32_t fileFormat) {
  std::string out;
  Area used;
  if (!data.UsedArea(used)) return out;
  for (int32_t row = 1; row <= used.bottom; ++row) {
    if (fileFormat == xlTextPrinter) {
      out += FixedWidthLine(data, row, 1, used.right);
      out += "\r\n";
      continue;
    }
    const bool csv = fileFormat == xlCSVWindows;
    for (int32_t column = 1; column <= used.right; ++column) {
      if (column > 1) out.push_back(csv ? ',' : '\t');
      const FoundCell cell = data.Find(row, column);
      // The separator is already out, so a missing cell leaves an empty field and later columns
      // stay aligned.
      if (cell) AppendField(out, DisplayText(data, *cell), csv);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace spreadsheet::internal
