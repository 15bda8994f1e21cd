/*
 * Lays out the visible rows of an area as lists of row numbers, one list per page, then prints the
 * chosen pages once per copy. The layout is complete before the first line goes out, so the page
 * range is checked against the real page count and the copies share one layout. FixedWidthLine
 * makes each line's text at printing time.
 */
#include "spreadsheet/internal/page_printer.hpp"

#include <string>
#include <vector>

#include "runtime/window_system.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/text_export.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet::internal {

void PrintArea(Worksheet& sheet, const Area& area, int32_t from, int32_t to, int32_t copies) {
  runtime::ui::Printer& printer = runtime::ui::CurrentWindowSystem().DefaultPrinter();
  SheetState& state = sheet.State();
  const SheetData& data = state.data;
  // Rows past the last one held are cut off, but the first row stays: rows 50 to 100 of a sheet
  // with 10 rows end at 50.
  const int32_t lastRow = std::min(area.bottom, std::max(data.RowCount(), area.top));
  auto visible = [&](int32_t row) {
    const Row* r = data.RowAt(row);
    return !(r && r->hidden);
  };

  std::vector<int32_t> titles;
  int32_t titleBottom = 0;
  if (state.page.printTitleRows) {
    const Area& t = state.page.printTitleRows->area;
    titleBottom = t.bottom;
    for (int32_t row = t.top; row <= t.bottom; ++row) {
      if (visible(row)) titles.push_back(row);
    }
  }
  const size_t linesPerPage = state.page.orientation == xlLandscape ? 45 : 60;

  // Pages as lists of rows, titles included.
  std::vector<std::vector<int32_t>> pages;
  std::vector<int32_t> page;
  for (int32_t row = area.top; row <= lastRow; ++row) {
    if (!visible(row)) continue;
    // Titles that would fill a page alone are left out, or pages would outgrow linesPerPage. With
    // 2 titles and 60 lines, 58 rows follow them.
    if (page.empty() && row > titleBottom && titles.size() < linesPerPage) page = titles;
    page.push_back(row);
    if (page.size() >= linesPerPage) pages.push_back(std::move(page)), page.clear();
  }
  if (!page.empty()) pages.push_back(std::move(page));

  const int32_t last = to <= 0 ? static_cast<int32_t>(pages.size()) : std::min<int32_t>(to, pages.size());
  const int32_t first = std::max(from, 1);
  // Without a visible row `last` is 0, so this returns before the printer's orientation is
  // touched.
  if (first > last) return;
  printer.Orientation(static_cast<int16_t>(state.page.orientation));
  for (int32_t copy = 0; copy < std::max(copies, 1); ++copy) {
    for (int32_t p = first; p <= last; ++p) {
      bool firstLine = true;
      for (int32_t row : pages[static_cast<size_t>(p) - 1]) {
        std::string line = FixedWidthLine(data, row, area.left, area.right);
        // Measured from `first`, so a job starting at page 3 does not open with a form feed.
        if (firstLine && p > first) line.insert(line.begin(), '\f');
        firstLine = false;
        printer.Print(line);
      }
    }
    printer.EndDoc();
  }
}

}  // namespace spreadsheet::internal
