/*
 * Serves a workbook's sheets through a weak reference, so holding the collection does not keep the
 * workbook alive. Calls reach the workbook through Book(), which raises a disconnected error once
 * it is gone or closed. The list itself lives in the workbook's state, so nothing here can go
 * stale.
 */
#include "spreadsheet/sheets.hpp"

#include <algorithm>

#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

WorkbookPtr Sheets::Book() const {
  WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected("Sheets");
  return book;
}

int32_t Sheets::Count() const { return static_cast<int32_t>(Book()->State().sheets.size()); }

WorksheetPtr Sheets::Item(int32_t index) const {
  const auto& sheets = Book()->State().sheets;
  // Checked before the cast below: 0 - 1 as size_t would wrap to a huge index.
  if (index < 1 || index > static_cast<int32_t>(sheets.size())) RaiseMissing("Sheets.Item", std::to_string(index));
  return sheets[static_cast<size_t>(index) - 1];
}

WorksheetPtr Sheets::Item(std::string_view name) const {
  WorksheetPtr sheet = internal::FindSheet(Book()->State(), name);
  if (!sheet) RaiseMissing("Sheets.Item", name);
  return sheet;
}

std::vector<WorksheetPtr> Sheets::Items() const { return Book()->State().sheets; }

WorksheetPtr Sheets::Add(const WorksheetPtr& Before, const WorksheetPtr& After) {
  constexpr std::string_view kSource = "Sheets.Add";
  const WorkbookPtr book = Book();
  internal::BookState& state = book->State();
  if (Before && After) RaiseAppError(kSource, "Give Before or After, not both");
  // Without an active sheet the anchor stays null, which skips the membership check and appends
  // the new sheet.
  const WorksheetPtr anchor = Before ? Before : (After ? After : book->ActiveSheet());
  auto at = std::find(state.sheets.begin(), state.sheets.end(), anchor);
  if (anchor && at == state.sheets.end()) RaiseAppError(kSource, "The sheet to add beside is not in this workbook");
  size_t position = anchor ? static_cast<size_t>(at - state.sheets.begin()) : state.sheets.size();
  // After the third sheet (index 2) means inserting at index 3.
  if (After) ++position;
  WorksheetPtr sheet = internal::InsertSheet(book, internal::NextSheetName(state), position);
  state.active = sheet;
  return sheet;
}

}  // namespace spreadsheet
