// Values into cells: what a Variant or a formula text becomes in a sheet.
#pragma once

#include <string>
#include <string_view>

#include "runtime/variant.hpp"
#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

// True for exactly ="literal" (a quote inside written twice); `literal` gets
// the text between the quotes.
bool ParseLiteralFormula(std::string_view text, std::string& literal);

// The cell (format 0) a value makes in `data`: Empty for Empty, Null and "";
// a formula for text beginning with "=" (unless `formulas` is false: data
// never becomes a formula); text, number, date or Boolean otherwise. Texts over 32,767 characters and numbers that are not finite
// raise 1004, arrays and objects 13. Bytes that are no UTF-8 read as
// Windows-1252.
Cell MakeValueCell(SheetData& data, const runtime::Variant& value, std::string_view source, bool formulas = true);

// A formula cell for `text` (which begins with "=").
Cell MakeFormulaCell(SheetData& data, std::string_view text);

// Stores `cell`'s value at (row, column), keeping the format there.
void PutValue(SheetData& data, int32_t row, int32_t column, Cell cell);

}  // namespace spreadsheet::internal
