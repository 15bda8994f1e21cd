// What a cell shows (Text) and what it holds (Value).
//
// Text renders the value with the cell's number format through the runtime's
// Format: "General" gives the shortest form of a number to 15 significant
// digits with the regional decimal symbol (a date its regional general date),
// "@" the value as it is, any other format its pattern (the application's own
// codes in brackets, "_x" spacing and "*x" fill have no meaning in text and
// are dropped). Booleans show TRUE and FALSE, errors their code. Text never
// shows "####": there is no column too narrow.
#pragma once

#include <string>
#include <string_view>

#include "runtime/regional.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

void ClassifyNumberFormat(std::string_view numberFormat, NumberFormatKind& kind, std::string& pattern);

std::string DisplayText(const SheetData& data, const Cell& cell);

// DisplayText into `out`, a number of the general form shown with the decimal
// symbol of `regional`: a walk over many cells asks for the settings once
// and reuses one buffer.
void DisplayTextInto(const SheetData& data, const Cell& cell, const runtime::RegionalSettings& regional,
                     std::string& out);

// The text a value read from report text was read from: a number in the
// form it was written (its General text unless it keeps another), any other
// cell as DisplayText shows it (a date or time shows the form it was read in).
std::string TextAsRead(const SheetData& data, const Cell& cell);

// A formula's cached number, Boolean or error as a cell of `format`.
Cell CachedCell(const Formula& formula, uint32_t format);

// Empty, Double, Date, String (texts and error codes) or Boolean.
runtime::Variant CellValue(const SheetData& data, const Cell& cell);

// True when the cell shows no value (empty, or a formula without one).
inline bool IsBlankValue(const SheetData& data, const Cell& cell) {
  if (cell.kind == CellKind::Formula) return data.formulas[cell.id].cachedKind == CellKind::Empty;
  return cell.kind == CellKind::Empty;
}

}  // namespace spreadsheet::internal
