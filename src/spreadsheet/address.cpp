/*
 * Converts between A1 text and rectangles of cells, and decides which texts may serve as defined
 * names or sheet names. Parsing goes from the outside in: ParseAddress strips the sheet part and
 * splits at commas, ParseArea splits at the colon, and ParseCorner reads one side. Formatting and
 * quoting go the other way and produce text the parser reads back. Name checks rest on
 * IsCellReference, since a name must not be mistaken for a cell. Text that does not fit is
 * reported by an empty, zero or false result, and no state is kept.
 */
#include "spreadsheet/address.hpp"

#include <algorithm>

#include "spreadsheet/internal/utf8.hpp"

namespace spreadsheet {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Digits as a row number: 1 to the sheet's last row, no leading zero; 0 for
// anything else.
int32_t RowNumber(std::string_view digits) {
  // Seven digits are enough for the last row, 1,048,576, and keep the sum below within 32 bits.
  if (digits.empty() || digits.size() > 7 || digits[0] == '0') return 0;
  int32_t row = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return 0;
    row = row * 10 + (c - '0');
  }
  return row <= kMaxRows ? row : 0;
}

// One side of an area: a cell, a column or a row (0 for the part it lacks).
struct Corner {
  int32_t row = 0;
  int32_t column = 0;
};

// Reads optional letters, then optional digits, each with an optional "$". At least one part must
// be present, so a returned corner never has both row and column 0; ParseArea relies on that.
std::optional<Corner> ParseCorner(std::string_view text) {
  // A leading "$" belongs to whichever part comes first: the column in "$A1", the row in "$10".
  size_t i = (!text.empty() && text[0] == '$') ? 1 : 0;
  const size_t start = i;
  while (i < text.size() && IsAsciiLetter(text[i])) ++i;
  const std::string_view letters = text.substr(start, i - start);
  Corner corner;
  if (!letters.empty()) {
    corner.column = ColumnNumber(letters);
    if (corner.column == 0) return std::nullopt;
    // Steps over the "$" between column and row, as in "A$1". The increment happens inside the
    // condition.
    if (i < text.size() && text[i] == '$' && ++i == text.size()) return std::nullopt;  // "A$"
  }
  const std::string_view digits = text.substr(i);
  if (!digits.empty()) {
    corner.row = RowNumber(digits);
    if (corner.row == 0) return std::nullopt;
  } else if (letters.empty()) {
    return std::nullopt;
  }
  return corner;
}

bool IsNameCharacter(char32_t code, bool first) {
  if (internal::IsLetter(code) || code == '_') return true;
  // A backslash may only open a name; digits and "." may only follow.
  if (first) return code == '\\';
  return (code >= '0' && code <= '9') || code == '.';
}

// The sheet part before "!" of one area: quoted or plain. Returns the text
// after "!" in `rest`, or nothing when there is no sheet part.
struct SheetPart {
  std::optional<std::string> book;
  std::string sheet;
};

// Splits "[Book.xlsx]Sheet1" into book and sheet. An unclosed or empty bracket fails, and so does
// a missing sheet name.
bool SplitBook(std::string text, SheetPart& part) {
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close == 1) return false;
    part.book = text.substr(1, close - 1);
    text.erase(0, close + 1);
  }
  if (text.empty()) return false;
  part.sheet = std::move(text);
  return true;
}

}  // namespace

Area Bounding(const Area& a, const Area& b) {
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

std::string ColumnLetters(int32_t column) {
  if (column < 1 || column > kMaxColumns) return {};
  std::string letters;
  while (column > 0) {
    // Letters have no zero digit, hence the - 1 before dividing. For 28: 27 % 26 = 1 gives "B", 27
    // / 26 = 1 remains and gives "A", so "AB".
    const int32_t digit = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

int32_t ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t column = 0;
  for (char c : letters) {
    if (!IsAsciiLetter(c)) return 0;
    // Setting bit 0x20 lowers the letter's case. "AB" is 1 * 26 + 2 = 28. Three letters reach
    // 18,278 at most, so the sum cannot overflow, and the limit is applied afterwards.
    column = column * 26 + ((c | 0x20) - 'a' + 1);
  }
  return column <= kMaxColumns ? column : 0;
}

std::optional<Area> ParseArea(std::string_view text) {
  const size_t colon = text.find(':');
  const std::optional<Corner> first = ParseCorner(text.substr(0, colon));
  if (!first) return std::nullopt;
  if (colon == std::string_view::npos) {
    // Without a colon just a full cell will do: "A" and "10" are refused, while "A:A" and "10:10"
    // are areas.
    if (first->row == 0 || first->column == 0) return std::nullopt;
    return Area{first->row, first->column, first->row, first->column};
  }
  const std::optional<Corner> second = ParseCorner(text.substr(colon + 1));
  if (!second) return std::nullopt;
  const bool firstCell = first->row != 0 && first->column != 0;
  const bool secondCell = second->row != 0 && second->column != 0;
  if (firstCell && secondCell) {
    // Corners may come in either order; "F40:A1" gives the same area as "A1:F40".
    return Area{std::min(first->row, second->row), std::min(first->column, second->column),
                std::max(first->row, second->row), std::max(first->column, second->column)};
  }
  if (first->row == 0 && second->row == 0) {  // whole columns
    return Area{1, std::min(first->column, second->column), kMaxRows, std::max(first->column, second->column)};
  }
  if (first->column == 0 && second->column == 0) {  // whole rows
    return Area{std::min(first->row, second->row), 1, std::max(first->row, second->row), kMaxColumns};
  }
  // The sides are of different kinds, as in "A1:B" or "A:3".
  return std::nullopt;
}

// Each pass of the loop reads one area with its optional sheet part. Later areas may omit the
// sheet or repeat the first one's: "Sheet1!A1,B2" parses, but "A1,Sheet1!B2" does not.
std::optional<ParsedAddress> ParseAddress(std::string_view text) {
  ParsedAddress parsed;
  bool first = true;
  size_t i = 0;
  while (true) {
    std::optional<SheetPart> part;
    if (i < text.size() && text[i] == '\'') {
      std::string name;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= text.size()) return std::nullopt;
        if (text[j] != '\'') {
          name.push_back(text[j]);
          continue;
        }
        // A doubled apostrophe stands for one inside the name, so 'It''s'!A1 names the sheet It's.
        // A single one ends the name.
        if (j + 1 < text.size() && text[j + 1] == '\'') {
          name.push_back('\'');
          ++j;
          continue;
        }
        break;
      }
      if (j + 1 >= text.size() || text[j + 1] != '!') return std::nullopt;
      part.emplace();
      if (!SplitBook(std::move(name), *part)) return std::nullopt;
      i = j + 2;
    } else {
      const size_t bang = text.find('!', i);
      const size_t comma = text.find(',', i);
      // A "!" behind the next comma belongs to a later area, so this one has no sheet part.
      if (bang != std::string_view::npos && (comma == std::string_view::npos || bang < comma)) {
        part.emplace();
        if (!SplitBook(std::string(text.substr(i, bang - i)), *part)) return std::nullopt;
        i = bang + 1;
      }
    }
    if (first) {
      if (part) {
        parsed.book = part->book;
        parsed.sheet = part->sheet;
      }
    } else if (part && (part->sheet != parsed.sheet || part->book != parsed.book)) {
      return std::nullopt;
    }
    first = false;
    // Searched from behind the sheet part, so a comma inside a quoted sheet name does not split
    // the address.
    const size_t comma = text.find(',', i);
    const std::optional<Area> area = ParseArea(text.substr(i, comma == std::string_view::npos ? text.npos : comma - i));
    if (!area) return std::nullopt;
    parsed.areas.push_back(*area);
    if (comma == std::string_view::npos) break;
    // After a trailing comma the next pass meets empty text, which is no area, and the whole
    // address fails.
    i = comma + 1;
  }
  return parsed;
}

std::string FormatArea(const Area& area, bool rowAbsolute, bool columnAbsolute) {
  const std::string r = rowAbsolute ? "$" : "";
  const std::string c = columnAbsolute ? "$" : "";
  // Rows are tested first, so the entire sheet is written as "$1:$1048576" rather than as columns.
  if (area.EntireRows()) return r + std::to_string(area.top) + ":" + r + std::to_string(area.bottom);
  if (area.EntireColumns()) return c + ColumnLetters(area.left) + ":" + c + ColumnLetters(area.right);
  std::string text = c + ColumnLetters(area.left) + r + std::to_string(area.top);
  if (area.Rows() == 1 && area.Columns() == 1) return text;
  return text + ":" + c + ColumnLetters(area.right) + r + std::to_string(area.bottom);
}

std::string QuoteSheetName(std::string_view name) {
  // A name such as "2024" or "AB12" needs quotes although its characters are plain. An empty name
  // comes out as two apostrophes.
  bool plain = !name.empty() && !IsDigit(name[0]) && !IsCellReference(name);
  for (size_t i = 0; plain && i < name.size();) {
    const internal::CodePoint point = internal::DecodeAt(name, i);
    plain = point.wellFormed && IsNameCharacter(point.code, false);
    i += point.length;
  }
  if (plain) return std::string(name);
  std::string quoted = "'";
  for (char c : name) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return quoted + "'";
}

// Tries the A1 form first, where column and row must lie within the sheet, then the R1C1 forms,
// whose numbers are not checked against any limit. "XFE1" is therefore no reference, but
// "R99999999" is one.
bool IsCellReference(std::string_view text) {
  if (text.empty()) return false;
  // A1 form within the sheet.
  size_t letters = 0;
  while (letters < text.size() && IsAsciiLetter(text[letters])) ++letters;
  if (letters > 0 && letters < text.size()) {
    const std::string_view digits = text.substr(letters);
    if (std::all_of(digits.begin(), digits.end(), IsDigit) && ColumnNumber(text.substr(0, letters)) != 0) {
      int64_t row = 0;
      for (char c : digits.substr(0, std::min<size_t>(digits.size(), 9))) row = row * 10 + (c - '0');
      // Nine digits bound the loop above. Leading zeros pass here, unlike in RowNumber, so "A01"
      // also counts as a reference.
      if (digits.size() <= 9 && row >= 1 && row <= kMaxRows) return true;
    }
  }
  // R1C1 forms: R, R2, RC, R2C3, C, C3.
  size_t i = 0;
  auto skipDigits = [&] {
    while (i < text.size() && IsDigit(text[i])) ++i;
  };
  if ((text[0] | 0x20) == 'r') {
    ++i;
    skipDigits();
    if (i == text.size()) return true;
    if ((text[i] | 0x20) != 'c') return false;
  } else if ((text[0] | 0x20) != 'c') {
    return false;
  }
  ++i;
  skipDigits();
  return i == text.size();
}

bool IsValidName(std::string_view name) {
  if (name.empty() || IsCellReference(name)) return false;
  // Counts characters, not bytes, because the limit at the end is in characters.
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++chars) {
    const internal::CodePoint point = internal::DecodeAt(name, i);
    if (!point.wellFormed || !IsNameCharacter(point.code, i == 0)) return false;
    i += point.length;
  }
  return chars <= static_cast<size_t>(kMaxNameChars);
}

bool IsValidSheetName(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  if (name.find_first_of(":\\/?*[]") != std::string_view::npos) return false;
  if (!internal::IsWellFormedUtf8(name)) return false;
  return internal::CountChars(name) <= static_cast<size_t>(kMaxSheetNameChars);
}

// Works through the label by character and then repairs the result as a whole: "2024 total"
// becomes "_2024_total", and "AB12" becomes "AB12_".
std::string MakeValidName(std::string_view label) {
  std::string name;
  size_t chars = 0;
  for (size_t i = 0; i < label.size(); ++chars) {
    const internal::CodePoint point = internal::DecodeAt(label, i);
    const std::string_view bytes = label.substr(i, point.length);
    i += point.length;
    // A first character that is fit only for later positions is kept behind a "_" instead of being
    // replaced by it.
    if (chars == 0 && point.wellFormed && !IsNameCharacter(point.code, true) && IsNameCharacter(point.code, false)) {
      name += "_";
      name += bytes;
      continue;
    }
    if (point.wellFormed && IsNameCharacter(point.code, chars == 0)) {
      name += bytes;
    } else {
      name += "_";
    }
  }
  if (name.empty()) return name;
  // The cut comes before the reference test, so that the test sees the final text.
  name.resize(internal::PrefixBytes(name, kMaxNameChars));
  if (IsCellReference(name)) {
    // Makes room for the added "_" at full length: "R" followed by 254 digits reads as a reference
    // and already has 255 characters.
    name.resize(internal::PrefixBytes(name, kMaxNameChars - 1));
    name += "_";
  }
  return name;
}

}  // namespace spreadsheet
