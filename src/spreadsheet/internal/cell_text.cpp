/*
 * Turns a cell into the text it shows, the text it was read from, or a value. ClassifyNumberFormat
 * reduces a number format to a kind and a pattern in advance, and DisplayText applies the stored
 * result. CellValue ignores number formats, and TextAsRead rebuilds the written digits from the
 * cell's recorded number form. Formula cells answer from their cached result; nothing is
 * calculated here.
 */
#include "spreadsheet/internal/cell_text.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/format.hpp"
#include "runtime/regional.hpp"

namespace spreadsheet::internal {

// Rewrites the format into what runtime::Format is given. For example, [Red]0.00_) loses the
// bracketed part, keeps 0.00 and turns the underscore and parenthesis into one space.
void ClassifyNumberFormat(std::string_view numberFormat, NumberFormatKind& kind, std::string& pattern) {
  pattern.clear();
  if (numberFormat.empty() || runtime::EqualsIgnoreCase(numberFormat, "General")) {
    kind = NumberFormatKind::General;
    return;
  }
  if (numberFormat == "@") {
    kind = NumberFormatKind::Text;
    return;
  }
  kind = NumberFormatKind::Pattern;
  // The bytes of the character at `at`, continuation bytes included.
  auto charEnd = [&](size_t at) {
    size_t end = at + 1;
    while (end < numberFormat.size() && (static_cast<unsigned char>(numberFormat[end]) & 0xC0) == 0x80) ++end;
    // For a euro sign, three bytes in UTF-8, this is at + 3, so copying or skipping never splits
    // the character.
    return end;
  };
  for (size_t i = 0; i < numberFormat.size(); ++i) {
    const char c = numberFormat[i];
    if (c == '"') {  // a literal, kept whole
      const size_t close = numberFormat.find('"', i + 1);
      // A quote that is never closed takes the rest of the format as its literal.
      const size_t end = close == std::string_view::npos ? numberFormat.size() : close + 1;
      pattern.append(numberFormat.substr(i, end - i));
      // One short of the end, because the loop's own increment steps past it.
      i = end - 1;
    } else if (c == '\\' && i + 1 < numberFormat.size()) {
      const size_t end = charEnd(i + 1);
      pattern.append(numberFormat.substr(i, end - i));
      i = end - 1;
    } else if (c == '[') {  // colours, conditions, locales
      const size_t close = numberFormat.find(']', i);
      // Without a closing bracket the rest is dropped, and the pattern built so far stands.
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '_' && i + 1 < numberFormat.size()) {
      // The underscore asks for a gap as wide as the next character; plain text gets a single
      // space whatever that character is.
      pattern.push_back(' ');
      i = charEnd(i + 1) - 1;
    } else if (c == '*' && i + 1 < numberFormat.size()) {
      // The star and its fill character both vanish. A star, underscore or backslash at the very
      // end has no partner and is copied by the last branch.
      i = charEnd(i + 1) - 1;
    } else {
      pattern.push_back(c);
    }
  }
}

namespace {

std::string General(const Cell& cell) {
  if (cell.kind == CellKind::Date) return runtime::GeneralDate(runtime::Date(cell.number));
  return runtime::GeneralNumber(cell.number);
}

std::string NumberText(const SheetData& data, const Cell& cell) {
  const FormatTable::Entry& entry = data.formats.At(cell.format);
  // A number under the text format "@" is shown in its general form too.
  if (entry.kind != NumberFormatKind::Pattern) return General(cell);
  try {
    const runtime::Variant value =
        cell.kind == CellKind::Date ? runtime::Variant(runtime::Date(cell.number)) : runtime::Variant(cell.number);
    return runtime::Format(value, entry.pattern);
  } catch (const runtime::ComError&) {
    // A number no date can show under a date pattern: its general form.
    return General(cell);
  }
}

}  // namespace

Cell CachedCell(const Formula& formula, uint32_t format) {
  // For an error, cachedNumber holds the error's id rather than a quantity.
  if (formula.cachedKind == CellKind::Error) {
    return Cell::WithId(CellKind::Error, static_cast<uint32_t>(formula.cachedNumber), format);
  }
  // Numbers, dates and booleans share the number field, so changing the kind afterwards is enough.
  // Cached text doesn't fit in a Cell, so callers deal with it, and with an empty result,
  // beforehand.
  Cell cell = Cell::Number(formula.cachedNumber, format);
  cell.kind = formula.cachedKind;
  return cell;
}

std::string DisplayText(const SheetData& data, const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Empty:
      return {};
    case CellKind::Number:
    case CellKind::Date:
      return NumberText(data, cell);
    case CellKind::Text:
      return std::string(data.Text(cell.id));
    case CellKind::Boolean:
      return cell.number != 0 ? "TRUE" : "FALSE";
    case CellKind::Error:
      return std::string(ErrorText(cell.id));
    case CellKind::Formula: {
      const Formula& formula = data.formulas[cell.id];
      // A formula's text lives in the formula itself, not in the sheet's text store that data.Text
      // reads.
      if (formula.cachedKind == CellKind::Text || formula.cachedKind == CellKind::Empty) return formula.cachedText;
      return DisplayText(data, CachedCell(formula, cell.format));
    }
  }
  return {};
}

void DisplayTextInto(const SheetData& data, const Cell& cell, const runtime::RegionalSettings& regional,
                     std::string& out) {
  out.clear();
  // Plain numbers are appended straight to the caller's buffer with the settings passed in; other
  // cells go through DisplayText, which doesn't receive those settings.
  if (cell.kind == CellKind::Number && data.formats.At(cell.format).kind != NumberFormatKind::Pattern) {
    runtime::AppendGeneralNumber(out, cell.number, regional.DecimalSymbol);
    return;
  }
  out = DisplayText(data, cell);
}

std::string TextAsRead(const SheetData& data, const Cell& cell) {
  if (cell.kind != CellKind::Number) return DisplayText(data, cell);
  // Forms count from 1, with 0 meaning none recorded, so form 3 is numberForms[2]. An index beyond
  // the list falls back to the general text.
  if (cell.form == 0 || cell.form > data.numberForms.size()) return runtime::GeneralNumber(cell.number);
  const NumberForm& form = data.numberForms[cell.form - 1u];
  // The shortest digits that read back as the number are the significant
  // digits written: a number read holds at most 15.
  char digits[512];
  // The magnitude alone is converted, since the sign is written from the form. With 7.5, three
  // whole digits, a point and two fraction digits, the parts "7" and "5" are padded to 007.50.
  const auto [end, error] =
      std::to_chars(std::begin(digits), std::end(digits), std::fabs(cell.number), std::chars_format::fixed);
  // Fixed notation can be long, 309 digits for 1e308; if the buffer were too small, the general
  // text is used.
  if (error != std::errc()) return runtime::GeneralNumber(cell.number);
  const std::string_view all(digits, static_cast<size_t>(end - digits));
  const size_t dot = all.find('.');
  std::string_view whole = all.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : all.substr(dot + 1);
  // A lone zero counts as no digits, so wholeDigits decides: 0.5 comes back as .5 when it is 0 and
  // as 0.5 when it is 1.
  if (whole == "0") whole = {};
  // The symbols the import reads.
  const runtime::RegionalSettings& regional = runtime::Regional();
  std::string text;
  // Taking the sign from the form keeps a written -0, which a test for number < 0 would lose.
  if (form.sign) text += regional.NegativeSign.empty() ? "-" : regional.NegativeSign;
  if (form.wholeDigits > whole.size()) text.append(form.wholeDigits - whole.size(), '0');
  text += whole;
  if (form.point) {
    text += regional.DecimalSymbol.empty() ? "." : regional.DecimalSymbol;
    text += fraction;
    if (form.fractionDigits > fraction.size()) text.append(form.fractionDigits - fraction.size(), '0');
  }
  return text;
}

// The value is independent of the cell's format: 0.5 shown as a percentage still gives 0.5. Errors
// come back as their text.
runtime::Variant CellValue(const SheetData& data, const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Empty:
      return {};
    case CellKind::Number:
      return cell.number;
    case CellKind::Date:
      return runtime::Date(cell.number);
    case CellKind::Text:
      return data.Text(cell.id);
    case CellKind::Boolean:
      return cell.number != 0;
    case CellKind::Error:
      return ErrorText(cell.id);
    case CellKind::Formula: {
      const Formula& formula = data.formulas[cell.id];
      // An empty result must be caught before CachedCell, and gives an empty Variant even though
      // DisplayText returns cachedText for it.
      if (formula.cachedKind == CellKind::Empty) return {};
      if (formula.cachedKind == CellKind::Text) return formula.cachedText;
      return CellValue(data, CachedCell(formula, cell.format));
    }
  }
  return {};
}

}  // namespace spreadsheet::internal
