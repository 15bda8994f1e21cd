// Report text into a sheet, streaming: the text arrives in pieces of any
// size and each line becomes a row as soon as it is complete.
//
// Lines end at CR LF, LF or CR; fields are separated by TAB and fill the row
// from column A. A field becomes
//   - a number when it is a plain decimal number in the regional form (an
//     optional negative sign, digits, the decimal symbol and digits) of at
//     most 15 significant digits; longer digit strings stay text, so no digit
//     is ever lost;
//   - a date for "yyyy/mm/dd" or "yyyy-mm-dd" (years from 1900), with or
//     without a time " hh:nn" or " hh:nn:ss"; a time of day for "hh:nn" or
//     "hh:nn:ss" (hours 0-23, of one or two digits); each shown in the form
//     it was read in;
//   - a formula for exactly ="literal" (inner quotes doubled), showing the
//     literal; any other text beginning with "=" stays text (outside data is
//     never evaluated);
//   - text otherwise, control characters included; bytes that are no UTF-8
//     read as Windows-1252. A field longer than 32,767 characters is cut to
//     that length and noted.
// An empty field is an empty cell. More than 1,048,576 lines or 16,384 fields
// on a line raise 1004: a text is refused, never cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

class TextImporter {
public:
  // A text that makes the sheet take more than `budget` bytes is refused.
  TextImporter(SheetData& data, std::vector<std::string>& notes, size_t budget = kDefaultMemoryBudget);
  // The size of the whole text when known: rows are reserved from it.
  void ExpectBytes(uint64_t total);
  void Feed(std::string_view bytes);
  void Finish();

private:
  void ReserveRowsFor(std::string_view piece);
  void Line(std::string_view line);
  // Adds to the incomplete line, cutting a field past what a cell keeps and
  // refusing a line of too many fields as it grows, not once it ends.
  void AppendPending(std::string_view piece);
  void Field(std::string_view field, int32_t column);
  // `written` gets the field's form when its General text is another.
  bool Number(std::string_view field, double& value, std::optional<NumberForm>& written) const;
  // The form's Cell::form (0 when the sheet keeps no more forms).
  uint8_t FormId(const NumberForm& form);
  // The format a date or time field is shown in (0: the field is neither).
  uint32_t DateValue(std::string_view field, double& serial);

  SheetData& data_;
  std::vector<std::string>& notes_;
  size_t budget_;
  std::string pending_;        // an incomplete line from the last piece
  size_t fieldStart_ = 0;      // where pending_'s last field begins
  int32_t pendingTabs_ = 0;
  bool cutting_ = false;  // pending_'s last field is past what a cell keeps
  std::vector<std::pair<int32_t, size_t>> cutFields_;  // column, characters left out of pending_
  bool skipLineFeed_ = false;  // the last piece ended in CR
  int32_t row_ = 0;
  uint64_t expectedBytes_ = 0;
  std::vector<Cell> cells_;  // the row being read
  std::string scratch_;
  std::string decimal_;
  std::string negative_;
  std::string generalDecimal_;  // the symbol General text writes
  uint8_t lastForm_ = 0;
  uint32_t dateFormats_[15] = {};  // by date and time form; 0 until first used
};

// Reads a whole file through a TextImporter in pieces of 1 MiB.
void ImportTextFile(const std::filesystem::path& path, SheetData& data, std::vector<std::string>& notes);

}  // namespace spreadsheet::internal
