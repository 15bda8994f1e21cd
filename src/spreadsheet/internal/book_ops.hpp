// Making workbooks and sheets, shared by Workbooks, Sheets and Move.
#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/fwd.hpp"
#include "spreadsheet/internal/model.hpp"

namespace spreadsheet::internal {

// A workbook named `name` with the "Normal" style and no sheet, not yet
// among the application's open workbooks.
WorkbookPtr CreateBook(const ApplicationPtr& app, std::string name);
// Makes the book one of the application's open workbooks and the active one.
void RegisterBook(Application& app, const WorkbookPtr& book);
// A new sheet at `position` (0-based) of the book.
WorksheetPtr InsertSheet(const WorkbookPtr& book, std::string name, size_t position);
// "SheetN" with the book's next number that no sheet of it bears.
std::string NextSheetName(BookState& book);
// The sheet of that name (case ignored), or Nothing.
WorksheetPtr FindSheet(const BookState& book, std::string_view name);
// The style of that name (case ignored), or Nothing.
StylePtr FindStyle(const BookState& book, std::string_view name);
bool SameText(std::string_view a, std::string_view b);

}  // namespace spreadsheet::internal
