// Any bytes as a workbook file: the reader either refuses them with a
// ComError or gives a workbook whose every cell shows well-formed UTF-8 of at
// most 32,767 characters, found at its column; it never inflates beyond its
// cap nor takes more than its memory budget.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/internal/xlsx_read.hpp"
#include "spreadsheet/internal/zip_archive.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

NERIMO_FUZZ_TARGET(xlsx_read)(const uint8_t* data, size_t size) {
  using namespace spreadsheet::internal;
  const auto app = std::make_shared<spreadsheet::Application>();
  const spreadsheet::WorkbookPtr book = CreateBook(app, "fuzz.xlsx");
  try {
    ZipArchive archive(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", size_t{4} << 20);
    ReadXlsx(book, archive, "fuzz", size_t{64} << 20);
  } catch (const runtime::ComError&) {
    return 0;
  }
  for (const spreadsheet::WorksheetPtr& sheet : book->State().sheets) {
    const SheetData& cells = sheet->State().data;
    for (int32_t row = 1; row <= cells.RowCount(); ++row) {
      cells.ForEachStored(row, 1, spreadsheet::kMaxColumns, [&](int32_t column, const Cell& cell) {
        if (cells.Get(row, column).kind != cell.kind) throw std::logic_error("a stored cell is not found at its column");
        const std::string shown = DisplayText(cells, cell);
        if (!IsWellFormedUtf8(shown)) throw std::logic_error("a cell shows text that is no UTF-8");
        if (CountChars(shown) > 32767) throw std::logic_error("a cell holds more than 32,767 characters");
      });
    }
  }
  return 0;
}
