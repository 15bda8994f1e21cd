// Any bytes as report text, split anywhere: the import either refuses the
// text with a ComError or gives a sheet whose every cell shows well-formed
// UTF-8 of at most 32,767 characters, and which writes out as text; a
// number's text as read reads again as the same number.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/text_export.hpp"
#include "spreadsheet/internal/text_import.hpp"
#include "spreadsheet/internal/utf8.hpp"

NERIMO_FUZZ_TARGET(text_import)(const uint8_t* data, size_t size) {
  using namespace spreadsheet::internal;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t split = size == 0 ? 0 : data[0] % (size + 1);
  SheetData sheet;
  std::vector<std::string> notes;
  try {
    TextImporter importer(sheet, notes);
    importer.Feed(text.substr(0, split));
    importer.Feed(text.substr(split));
    importer.Finish();
  } catch (const runtime::ComError&) {
    return 0;
  }
  for (int32_t row = 1; row <= sheet.RowCount(); ++row) {
    std::vector<Cell> cells;
    sheet.ForEachStored(row, 1, spreadsheet::kMaxColumns, [&](int32_t, const Cell& cell) { cells.push_back(cell); });
    for (const Cell& cell : cells) {
      const std::string shown = DisplayText(sheet, cell);
      if (!IsWellFormedUtf8(shown)) throw std::logic_error("a cell shows text that is no UTF-8");
      if (CountChars(shown) > 32767) throw std::logic_error("a cell holds more than 32,767 characters");
      (void)CellValue(sheet, cell);
      // Past the forms a sheet keeps, a number reads as its General text.
      if (cell.kind == CellKind::Number && (cell.form != 0 || sheet.numberForms.size() < UINT8_MAX)) {
        const std::string read = TextAsRead(sheet, cell);
        SheetData again;
        TextImporter importer(again, notes);
        importer.Feed(read);
        importer.Finish();
        const FoundCell same = again.Find(1, 1);
        if (!same || same->kind != CellKind::Number || same->number != cell.number ||
            TextAsRead(again, *same) != read) {
          throw std::logic_error("a number's text as read reads as another value");
        }
      }
    }
  }
  for (int32_t format : {20, 23, 36}) (void)SheetText(sheet, format);
  (void)sheet.MemoryUsage();
  return 0;
}
