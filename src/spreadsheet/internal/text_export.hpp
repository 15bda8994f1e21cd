// A sheet as text, for SaveAs: TAB text (20, and the text a workbook was
// opened from), CSV (23) and fixed-width text (36). Every row from row 1 to
// the last used one, every column from A to the last used one, each cell as
// it shows; lines end in CR LF.
//   TAB: a field holding a TAB, a line end or a double quote is quoted, its
//        quotes doubled.
//   CSV: fields separated by ","; quoted as above, and also when they hold
//        a ",".
//   Fixed width: each visible column as wide as its width in characters
//        (at least 1), numbers and dates right-aligned, others left; a text
//        wider than its column is written whole; trailing blanks dropped.
#pragma once

#include <cstdint>
#include <string>

#include "spreadsheet/internal/sheet_data.hpp"

namespace spreadsheet::internal {

std::string SheetText(const SheetData& data, int32_t fileFormat);

// One row of the fixed-width form over columns left..right.
std::string FixedWidthLine(const SheetData& data, int32_t row, int32_t left, int32_t right);

}  // namespace spreadsheet::internal
