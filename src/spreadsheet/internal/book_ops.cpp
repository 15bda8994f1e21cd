/*
 * Builds books and sheets and looks them up by name. A book is made by CreateBook, filled through
 * InsertSheet and made visible to the application by RegisterBook. InsertSheet takes the name as
 * given, so the caller sees to it that it is unique, for instance with NextSheetName.
 */
#include "spreadsheet/internal/book_ops.hpp"

#include <algorithm>

#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::internal {

bool SameText(std::string_view a, std::string_view b) {
  // Lowercasing runs just for texts of equal byte length that differ; other pairs are settled by
  // the cheaper tests.
  return a.size() == b.size() && (a == b || runtime::LCase(a) == runtime::LCase(b));
}

WorkbookPtr CreateBook(const ApplicationPtr& app, std::string name) {
  auto book = std::make_shared<Workbook>(app);
  book->State().name = std::move(name);
  auto normal = std::make_shared<Style>("Normal");
  book->State().styles.push_back(std::move(normal));
  return book;
}

void RegisterBook(Application& app, const WorkbookPtr& book) {
  // Listed first, so the book is already among the open ones when Activated runs.
  app.State().open.push_back(book);
  app.Activated(*book);
}

WorksheetPtr InsertSheet(const WorkbookPtr& book, std::string name, size_t position) {
  auto sheet = std::make_shared<Worksheet>(book, std::move(name));
  auto& sheets = book->State().sheets;
  // A position past the end appends: 9 in a book of three sheets becomes 3.
  sheets.insert(sheets.begin() + static_cast<std::ptrdiff_t>(std::min(position, sheets.size())), sheet);
  return sheet;
}

std::string NextSheetName(BookState& book) {
  while (true) {
    // The counter moves on even when a name is taken. If it stands at 2 and "sheet2" exists, the
    // result is "Sheet3" and the counter is left at 4.
    std::string name = "Sheet" + std::to_string(book.nextSheetNumber++);
    if (!FindSheet(book, name)) return name;
  }
}

WorksheetPtr FindSheet(const BookState& book, std::string_view name) {
  for (const WorksheetPtr& sheet : book.sheets) {
    if (SameText(sheet->State().name, name)) return sheet;
  }
  return nullptr;
}

StylePtr FindStyle(const BookState& book, std::string_view name) {
  for (const StylePtr& style : book.styles) {
    if (SameText(style->State().name, name)) return style;
  }
  return nullptr;
}

}  // namespace spreadsheet::internal
