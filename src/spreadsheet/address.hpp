// A1 addresses and the naming rules of the workbook model.
//
// Addresses: a cell "A1" or "$A$10", a rectangle "A1:F40" (corners either way
// round), whole columns "A:G" or "$A:$G", whole rows "10:13" or "$10:$13";
// several areas joined by ","; optionally behind a sheet, "Sheet1!A1" or
// "'My Sheet'!$A$1" (an apostrophe inside the quotes written twice), and a
// workbook, "[Book.xlsx]Sheet1!$A$1". Letters of columns ignore case; columns
// run to XFD (16,384), rows to 1,048,576.
//
// Defined names: 1 to 255 characters; the first a letter, "_" or "\", the
// rest letters, digits, "_" or "."; never a cell reference ("AB12", within
// the sheet) nor an R1C1 one ("R1C1", "R", "C", "R2", "C3"). Names compare
// without regard to case.
//
// Sheet names: 1 to 31 characters, none of : \ / ? * [ ], not beginning or
// ending with an apostrophe; unique in their workbook ignoring case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/constants.hpp"

namespace spreadsheet {

// A rectangle of cells, 1-based and inclusive.
struct Area {
  int32_t top = 1;
  int32_t left = 1;
  int32_t bottom = 1;
  int32_t right = 1;

  int32_t Rows() const { return bottom - top + 1; }
  int32_t Columns() const { return right - left + 1; }
  int64_t Cells() const { return int64_t{Rows()} * Columns(); }
  bool Contains(int32_t row, int32_t column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
  bool Contains(const Area& other) const {
    return other.top >= top && other.bottom <= bottom && other.left >= left && other.right <= right;
  }
  bool EntireRows() const { return left == 1 && right == kMaxColumns; }
  bool EntireColumns() const { return top == 1 && bottom == kMaxRows; }
  bool operator==(const Area&) const = default;
};

// The rectangle spanning both.
Area Bounding(const Area& a, const Area& b);

// An address as written: its workbook and sheet when it names them, and its
// areas in order.
struct ParsedAddress {
  std::optional<std::string> book;
  std::optional<std::string> sheet;
  std::vector<Area> areas;
};

// "A" for 1, "XFD" for 16,384; "" outside the sheet.
std::string ColumnLetters(int32_t column);
// 1 for "A" or "a"; 0 for anything that is no column of the sheet.
int32_t ColumnNumber(std::string_view letters);

// One area without sheet; nothing when the text is no area.
std::optional<Area> ParseArea(std::string_view text);
// A full address (sheet, book, several areas); nothing when the text is none.
std::optional<ParsedAddress> ParseAddress(std::string_view text);

// "$A$10", "$A$10:$B$12", "$10:$13", "$A:$G" (absolute unless told).
std::string FormatArea(const Area& area, bool rowAbsolute = true, bool columnAbsolute = true);

// The sheet name as it stands before "!" in an address: quoted when it is
// more than letters, digits, "_" and "." or could read as a reference.
std::string QuoteSheetName(std::string_view name);

bool IsCellReference(std::string_view text);  // "AB12", "R1C1", "R", "C3", ...
bool IsValidName(std::string_view name);
bool IsValidSheetName(std::string_view name);

// A label made into a valid name, as CreateNames does: characters a name
// cannot hold become "_", a "_" goes in front of a first character that may
// only follow, and one behind a label that reads as a cell reference; cut to
// 255 characters. "" for an empty label.
std::string MakeValidName(std::string_view label);

}  // namespace spreadsheet
