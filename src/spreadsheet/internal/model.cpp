/*
 * Ties ranges to the cells they refer to and checks what callers pass in. MakeRange registers its
 * areas with the sheet's LiveRefs, which holds them weakly, so the range is what keeps them alive.
 * LiveSheet is the gate to a sheet's state for callers that may outlast the sheet or its workbook.
 * The other functions check cell positions, read whole numbers and write the sheet part of a
 * reference.
 */
#include "spreadsheet/internal/model.hpp"

#include <cmath>

#include "runtime/com_error.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::internal {

LiveAreaPtr LiveRefs::Make(const Area& area) {
  auto ref = std::make_shared<LiveArea>(LiveArea{area});
  // Dead entries are swept when the list reaches the mark, which then moves to twice the survivors
  // but at least 256: with 200 of 256 left, the next sweep comes at 400. This keeps the cost per
  // new reference small.
  if (refs_.size() >= pruneAt_) {
    std::erase_if(refs_, [](const std::weak_ptr<LiveArea>& r) { return r.expired(); });
    pruneAt_ = std::max<size_t>(256, refs_.size() * 2);
  }
  refs_.push_back(ref);
  return ref;
}

SheetState& LiveSheet(Worksheet& sheet, std::string_view source) {
  SheetState& state = sheet.State();
  const WorkbookPtr book = state.book.lock();
  if (state.deleted || !book || book->State().closed) RaiseDisconnected(source);
  return state;
}

WorkbookPtr BookOf(const Worksheet& sheet) { return sheet.State().book.lock(); }

RangePtr MakeRange(const WorksheetPtr& sheet, const std::vector<Area>& areas, RangeMode mode) {
  std::vector<LiveAreaPtr> live;
  live.reserve(areas.size());
  for (const Area& area : areas) live.push_back(sheet->State().refs.Make(area));
  return std::make_shared<Range>(sheet, std::move(live), mode);
}

RangePtr MakeRange(const WorksheetPtr& sheet, const Area& area, RangeMode mode) {
  return std::make_shared<Range>(sheet, std::vector<LiveAreaPtr>{sheet->State().refs.Make(area)}, mode);
}

void CheckInSheet(std::string_view source, int64_t row, int64_t column) {
  if (row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns) return;
  RaiseAppError(source,
                "The cell (" + std::to_string(row) + ", " + std::to_string(column) + ") lies outside the sheet");
}

int32_t WholeNumber(const runtime::Variant& value, std::string_view source) {
  switch (value.Type()) {
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency:
    case runtime::vbBoolean:
    case runtime::vbString:
      break;
    default:
      // Empty, Null and dates are refused here, whatever CLng would make of them.
      RaiseTypeMismatch(source);
  }
  try {
    return runtime::CLng(value);
  } catch (const runtime::ComError& e) {
    // The error keeps its number and description but names the caller's source.
    throw runtime::ComError(e.Number(), std::string(source), e.Description());
  }
}

std::string SheetPrefix(const Worksheet& target, const Workbook* from) {
  const WorkbookPtr book = BookOf(target);
  const std::string& sheetName = target.State().name;
  if (!book || book.get() == from) return QuoteSheetName(sheetName) + "!";
  const std::string bookName = book->Name();
  const std::string whole = "[" + bookName + "]" + sheetName;
  // If either part needs quotes, one pair goes around both and apostrophes inside are doubled:
  // Bob's.xlsx and Data give '[Bob''s.xlsx]Data'!.
  if (QuoteSheetName(bookName).front() != '\'' && QuoteSheetName(sheetName).front() != '\'') return whole + "!";
  std::string quoted = "'";
  for (char c : whole) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return quoted + "'!";
}

}  // namespace spreadsheet::internal
