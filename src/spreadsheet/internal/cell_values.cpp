/*
 * Turns a Variant or a formula text into a Cell and puts it into a sheet. Texts and formulas go
 * into the sheet's own tables and the cell carries their id, while numbers, dates and Booleans lie
 * in the cell itself. A cell therefore belongs to the SheetData it was made with, and making one
 * can change that sheet's tables before PutValue stores anything.
 */
#include "spreadsheet/internal/cell_values.hpp"

#include <cmath>

#include "runtime/com_error.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/sheet_error.hpp"

namespace spreadsheet::internal {

bool ParseLiteralFormula(std::string_view text, std::string& literal) {
  // Three characters is the least, as in ="", so that one quote cannot serve as both the opening
  // and the closing one.
  if (text.size() < 3 || text[0] != '=' || text[1] != '"' || text.back() != '"') return false;
  const std::string_view inner = text.substr(2, text.size() - 3);
  literal.clear();
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '"') {
      // A quote inside needs a twin: ="a"&"b" has a quote followed by & and is no literal.
      // `literal` then already holds a, so its content counts only when the result is true.
      if (i + 1 >= inner.size() || inner[i + 1] != '"') return false;
      ++i;
    }
    literal.push_back(inner[i]);
  }
  return true;
}

Cell MakeFormulaCell(SheetData& data, std::string_view text) {
  Formula formula;
  formula.text = std::string(text);
  if (ParseLiteralFormula(text, formula.cachedText)) formula.cachedKind = CellKind::Text;
  return Cell::WithId(CellKind::Formula, data.AddFormula(std::move(formula)));
}

namespace {

Cell TextCell(SheetData& data, std::string_view text, std::string_view source, bool formulas) {
  std::string repaired;
  if (!IsAscii(text) && !IsWellFormedUtf8(text)) {
    AppendRepairedUtf8(text, repaired);
    // `text` now views `repaired`, which is declared outside this block so that it lives until the
    // text is interned.
    text = repaired;
  }
  // A character takes at least one byte, so texts short in bytes skip the count.
  if (text.size() > static_cast<size_t>(kMaxCellChars) && CountChars(text) > static_cast<size_t>(kMaxCellChars)) {
    RaiseAppError(source, "A cell holds at most 32,767 characters; this text has " + std::to_string(CountChars(text)));
  }
  if (formulas && text[0] == '=') return MakeFormulaCell(data, text);
  return Cell::WithId(CellKind::Text, data.texts.Intern(text));
}

Cell NumberCell(double value, std::string_view source) {
  if (!std::isfinite(value)) RaiseAppError(source, "A cell cannot hold a number that is not finite");
  // Minus zero compares equal to 0 and is stored as plain zero.
  return Cell::Number(value == 0 ? 0.0 : value);
}

}  // namespace

Cell MakeValueCell(SheetData& data, const runtime::Variant& value, std::string_view source, bool formulas) {
  switch (value.Type()) {
    case runtime::vbEmpty:
    case runtime::vbNull:
      return Cell{};
    case runtime::vbBoolean: {
      Cell cell;
      cell.kind = CellKind::Boolean;
      cell.number = runtime::CBool(value) ? 1 : 0;
      return cell;
    }
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency:
      return NumberCell(runtime::CDbl(value), source);
    case runtime::vbDate: {
      Cell cell = NumberCell(runtime::CDate(value).Serial(), source);
      cell.kind = CellKind::Date;
      return cell;
    }
    case runtime::vbString: {
      const std::string text = runtime::CStr(value);
      if (text.empty()) return Cell{};
      return TextCell(data, text, source, formulas);
    }
    default:
      RaiseTypeMismatch(source);
  }
}

void PutValue(SheetData& data, int32_t row, int32_t column, Cell cell) {
  const internal::FoundCell existing = data.Find(row, column);
  // Cells from MakeValueCell carry format 0, which would otherwise replace the format already
  // there.
  cell.format = existing ? existing->format : 0;
  data.Put(row, column, cell);
}

}  // namespace spreadsheet::internal
