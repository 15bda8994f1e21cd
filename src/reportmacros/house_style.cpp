/*
 * Reads the layout rows that a data sheet carries and formats the sheet by them. ReadDataBlocks
 * turns those rows into blocks with their rows, first column and column types;
 * KeepTextColumnsAsRead uses the blocks to give text columns back their text, and ApplyHouseStyle
 * to set styles, number formats, widths, print area and frozen rows. Nothing is kept between
 * calls: both read the layout from the sheet again, so it must still be there. A sheet without a
 * usable layout just gets fitted columns and the footer.
 */
#include "reportmacros/house_style.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "reportmacros/report_sheet.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/cell_reading.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace reportmacros {

namespace {

// AddReportStyles looks these names up first, so a workbook that brings a style of the same name
// keeps its own look.
constexpr std::string_view kTitleStyle = "Report Title";
constexpr std::string_view kHeaderStyle = "Report Header";
// Page setup codes: &A is the sheet's name, &P the page number and &N the number of pages.
constexpr std::string_view kFooter = "&A, page &P of &N";
// Columns searched for a block's first label.
constexpr int32_t kLabelSearchColumns = 16;
// How much wider than a plain character the title's and the header's
// (larger, bold) characters print.
constexpr double kTitleScale = 1.35;
constexpr double kHeaderScale = 1.15;

// Names are compared ignoring case, so "report title" counts as the title style.
bool HasStyle(spreadsheet::Workbook& book, std::string_view name) {
  for (const spreadsheet::StylePtr& style : book.Styles()->Items()) {
    if (runtime::LCase(style->Name()) == runtime::LCase(name)) return true;
  }
  return false;
}

bool SameText(const std::string& a, const std::string& b) { return runtime::LCase(a) == runtime::LCase(b); }

// A layout cell as a row number, or nothing when it is no whole number from 1 to below kMaxRows; 0
// and 2.5 are refused. The range is checked before the cast, so the cast cannot overflow.
std::optional<int32_t> RowNumber(spreadsheet::Worksheet& sheet, int32_t row, int32_t column) {
  const runtime::Variant value = sheet.Cells(row, column)->Value();
  if (!runtime::IsNumeric(value)) return std::nullopt;
  const double number = runtime::CDbl(value);
  if (number < 1 || number >= spreadsheet::kMaxRows || number != std::floor(number)) return std::nullopt;
  return static_cast<int32_t>(number);
}

// Whether the numbers of `column` in rows top..bottom (a date's serial too) are all whole.
bool WholeNumbers(spreadsheet::Worksheet& sheet, int32_t column, int32_t top, int32_t bottom) {
  // Kept outside the callback, so the answer holds over however many parts the rows arrive in.
  // Text and empty cells do not count against it; after the first fraction the remaining cells are
  // not examined.
  bool whole = true;
  spreadsheet::ReadRows(sheet, top, bottom, {column},
                        [&](int32_t, int32_t rows, const spreadsheet::CellReading* cells) {
                          for (int32_t r = 0; r < rows && whole; ++r) {
                            const bool number = cells[r].kind == spreadsheet::CellReading::Kind::Number;
                            whole = !number || cells[r].number == std::floor(cells[r].number);
                          }
                        });
  return whole;
}

// The header row and the column of the first label, searched in the block's rows.
std::optional<std::pair<int32_t, int32_t>> FindLabels(spreadsheet::Worksheet& sheet, int32_t first, int32_t last,
                                                      const std::vector<std::string>& labels) {
  // Row by row and from left to right, so the topmost match wins. The labels must stand side by
  // side in their order; case is ignored. An empty list would match at once, which is why the
  // caller drops blocks without labels.
  for (int32_t row = first; row <= last; ++row) {
    for (int32_t column = 1; column <= kLabelSearchColumns; ++column) {
      bool all = true;
      for (size_t i = 0; i < labels.size() && all; ++i) {
        all = SameText(sheet.Cells(row, column + static_cast<int32_t>(i))->Text(), labels[i]);
      }
      if (all) return std::make_pair(row, column);
    }
  }
  return std::nullopt;
}

// The width `text` needs in a font `scale` times the plain one.
double Needed(const std::string& text, double scale) {
  // Ten characters at 1.15 are 11.5, rounded up to 12, plus 1 for a margin: 13. A column can be at
  // most 255 wide.
  return std::min(255.0, std::ceil(runtime::Len(text) * scale) + 1);
}

// A style sets a cell's whole format: the cell keeps its own number format,
// so a date prints in one form whichever report it stands in.
void StyleKeepingFormat(spreadsheet::Worksheet& sheet, int32_t row, int32_t column, std::string_view style) {
  const spreadsheet::RangePtr cell = sheet.Cells(row, column);
  // Read before the style is set, which would replace it.
  const std::string format = cell->NumberFormat();
  cell->Style(style);
  cell->NumberFormat(format);
}

// The columns are as wide as their blocks' headers and values; a title
// overflows into its empty neighbours as far as they are printed, and only
// what it lacks beyond them widens its own column. A number or a date never
// overflows and a hidden neighbour gives no room.
void FitColumns(spreadsheet::Worksheet& sheet, const std::vector<DataBlock>& blocks, int32_t right) {
  const auto visible = [&](int32_t column) { return !sheet.Columns(column)->Hidden(); };
  if (blocks.empty()) {
    // Nothing tells titles from data: every shown column fits its shown cells.
    const spreadsheet::RangePtr used = sheet.UsedRange();
    // The used range need not start in column 1: four columns from column 3 end at 3 + 4 - 1 = 6.
    const int32_t last = used->Column() + used->Columns()->Count() - 1;
    for (int32_t column = 1; column <= last; ++column) {
      if (visible(column)) sheet.Columns(column)->AutoFit();
    }
    return;
  }
  // Collected first and applied after the loop: AutoFit below changes the sheet's column as it
  // measures, so a later block in the same column would otherwise undo the width an earlier one
  // needs.
  std::map<int32_t, double> widths;
  for (const DataBlock& block : blocks) {
    for (size_t i = 0; i < block.types.size(); ++i) {
      const int32_t column = block.firstColumn + static_cast<int32_t>(i);
      // Fitting would show a column the report hides.
      if (!visible(column)) continue;
      double width = Needed(sheet.Cells(block.headerRow, column)->Text(), kHeaderScale);
      // A header on the block's last row has no values below it, and the range would run
      // backwards.
      if (block.headerRow < block.lastRow) {
        const spreadsheet::RangePtr values =
            sheet.Range(sheet.Cells(block.headerRow + 1, column), sheet.Cells(block.lastRow, column));
        // Fits to the values alone, leaving out titles and header; the resulting width is then
        // read back from the column.
        values->AutoFit();
        width = std::max(width, sheet.Columns(column)->ColumnWidth());
      }
      widths[column] = std::max(widths[column], width);
    }
  }
  for (const auto& [column, width] : widths) sheet.Columns(column)->ColumnWidth(width);

  // A second pass, because the room for a title depends on the final widths of its neighbours.
  for (const DataBlock& block : blocks) {
    for (int32_t row = block.firstRow; row < block.headerRow; ++row) {
      for (int32_t column = 1; column <= right; ++column) {
        if (!visible(column)) continue;
        const spreadsheet::RangePtr cell = sheet.Cells(row, column);
        const std::string text = cell->Text();
        if (text.empty()) continue;
        double room = sheet.Columns(column)->ColumnWidth();
        if (runtime::VarType(cell->Value()) == runtime::vbString) {
          // Room ends at the first neighbour that is hidden or filled, or at the last printed
          // column.
          for (int32_t next = column + 1;
               next <= right && visible(next) && sheet.Cells(row, next)->Text().empty(); ++next) {
            room += sheet.Columns(next)->ColumnWidth();
          }
        }
        const double needed = Needed(text, kTitleScale);
        if (room < needed) {
          const spreadsheet::RangePtr columns = sheet.Columns(column);
          // Only the shortage is added: for a need of 30, with 10 here and 12 beside it, the room
          // is 22 and this column becomes 10 + 30 - 22 = 18.
          columns->ColumnWidth(std::min(255.0, columns->ColumnWidth() + needed - room));
        }
      }
    }
  }
}

// The blocks' title rows to their last row, from the first column their
// titles or labels use to their last label's: the hidden layout rows and
// whatever they hold to the right are not printed.
std::string BlocksArea(spreadsheet::Worksheet& sheet, const std::vector<DataBlock>& blocks, int32_t left,
                       int32_t right) {
  // Blocks may stand in any order in the layout, so top and bottom are searched over the whole
  // list.
  int32_t top = blocks.front().firstRow;
  int32_t bottom = blocks.front().lastRow;
  for (const DataBlock& block : blocks) {
    top = std::min(top, block.firstRow);
    bottom = std::max(bottom, block.lastRow);
  }
  return sheet.Range(sheet.Cells(top, left), sheet.Cells(bottom, right))->Address();
}

}  // namespace

// A layout row holds a name starting with "datablock" in column 1, the first and last row in
// columns 3 and 4, and pairs of label and type from column 5. A row that does not fit this, or
// whose labels are not found in its rows, is skipped without an error. The blocks keep the
// layout's order.
std::vector<DataBlock> ReadDataBlocks(spreadsheet::Worksheet& sheet) {
  std::vector<DataBlock> blocks;
  const auto layout = BlockRows(sheet);
  if (!layout) return blocks;
  for (int32_t row = layout->first + 1; row < layout->second; ++row) {
    if (!runtime::LCase(sheet.Cells(row, 1)->Text()).starts_with("datablock")) continue;
    const auto first = RowNumber(sheet, row, 3);
    const auto last = RowNumber(sheet, row, 4);
    // The block must end above the layout rows, so that formatting never reaches into them.
    if (!first || !last || *first > *last || *last >= layout->first) continue;
    std::vector<std::string> labels;
    DataBlock block;
    block.firstRow = *first;
    block.lastRow = *last;
    // Two columns a step, up to the first empty label.
    for (int32_t column = 5; column <= spreadsheet::kMaxColumns && !sheet.Cells(row, column)->Text().empty();
         column += 2) {
      labels.push_back(sheet.Cells(row, column)->Text());
      // The very last column has no neighbour to hold a type; an empty type still goes in, so that
      // types has one entry for each label and its size is the block's width.
      block.types.push_back(column < spreadsheet::kMaxColumns ? sheet.Cells(row, column + 1)->Text() : std::string());
    }
    if (labels.empty()) continue;
    // Searched within the block's own rows, so the header row found lies between firstRow and
    // lastRow, as the loops over titles and values expect.
    const auto found = FindLabels(sheet, *first, *last, labels);
    if (!found) continue;
    block.headerRow = found->first;
    block.firstColumn = found->second;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Reading a file turns text such as "000123" into the number 123; this puts the text back in
// columns of type "text".
void KeepTextColumnsAsRead(spreadsheet::Worksheet& sheet) {
  for (const DataBlock& block : ReadDataBlocks(sheet)) {
    for (size_t i = 0; i < block.types.size(); ++i) {
      if (runtime::LCase(runtime::Trim(block.types[i])) != "text" || block.headerRow == block.lastRow) continue;
      const int32_t column = block.firstColumn + static_cast<int32_t>(i);
      // Rows are noted first and changed after the reading has ended, so that no cell changes
      // while ReadRows goes over them.
      std::vector<int32_t> converted;
      spreadsheet::ReadRows(sheet, block.headerRow + 1, block.lastRow, {column},
                            [&](int32_t first, int32_t rows, const spreadsheet::CellReading* cells) {
                              for (int32_t r = 0; r < rows; ++r) {
                                const bool number = cells[r].kind == spreadsheet::CellReading::Kind::Number;
                                if (number) converted.push_back(first + r);
                              }
                            });
      for (const int32_t row : converted) {
        const spreadsheet::RangePtr cell = sheet.Cells(row, column);
        cell->DataValue(runtime::Variant(cell->TextAsRead()));
        // As a text field reads: no date or time format left over.
        cell->NumberFormat("General");
      }
    }
  }
}

// The format for a column type, ignoring case and outer spaces; an empty answer, as for "text",
// means the cells keep theirs. wholeNumbers is a function because its answer takes reading the
// column, and it is called for the whole-number types alone.
std::string ColumnNumberFormat(const std::string& type, const std::function<bool()>& wholeNumbers) {
  const std::string t = runtime::LCase(runtime::Trim(type));
  if (t == "decimal" || t == "double" || t == "real" || t == "float") return "#,##0.00";
  // A whole-number format would round a fraction the data holds.
  if (t == "number" || t == "integer" || t == "long") return wholeNumbers() ? "#,##0" : "#,##0.00";
  if (t == "date") return "yyyy-mm-dd";
  if (t == "time") return "hh:mm";
  if (t == "datetime") return "yyyy-mm-dd hh:mm";
  return {};
}

void AddReportStyles(spreadsheet::Workbook& book) {
  if (!HasStyle(book, kTitleStyle)) {
    const spreadsheet::StylePtr title = book.Styles()->Add(kTitleStyle);
    title->Font()->Bold(true);
    title->Font()->Size(14);
  }
  if (!HasStyle(book, kHeaderStyle)) {
    const spreadsheet::StylePtr header = book.Styles()->Add(kHeaderStyle);
    header->Font()->Bold(true);
    // The lowest byte is red: D9 red, E6 green, F2 blue.
    header->Interior()->Color(0xF2E6D9);  // light blue
    header->Borders()->LineStyle(spreadsheet::xlContinuous);
    header->HorizontalAlignment(spreadsheet::xlHAlignCenter);
  }
}

// Styles and number formats come first, then widths, then page and window, as the later steps
// measure or use what the earlier ones set.
void ApplyHouseStyle(spreadsheet::Workbook& book, spreadsheet::Worksheet& sheet) {
  const std::vector<DataBlock> blocks = ReadDataBlocks(sheet);
  if (!blocks.empty()) AddReportStyles(book);
  // Start values at the opposite ends, so the first block replaces both.
  int32_t left = spreadsheet::kMaxColumns;
  int32_t right = 1;
  for (const DataBlock& block : blocks) {
    const int32_t lastColumn = block.firstColumn + static_cast<int32_t>(block.types.size()) - 1;
    left = std::min(left, block.firstColumn);
    right = std::max(right, lastColumn);
    for (int32_t row = block.firstRow; row < block.headerRow; ++row) {
      // Titles are looked for from column 1, as they may start left of the labels; one that does
      // moves the print area's left edge.
      for (int32_t column = 1; column <= lastColumn; ++column) {
        if (sheet.Cells(row, column)->Text().empty()) continue;
        StyleKeepingFormat(sheet, row, column, kTitleStyle);
        left = std::min(left, column);
      }
    }
    for (int32_t column = block.firstColumn; column <= lastColumn; ++column) {
      StyleKeepingFormat(sheet, block.headerRow, column, kHeaderStyle);
    }
    if (block.headerRow == block.lastRow) continue;
    for (size_t i = 0; i < block.types.size(); ++i) {
      const int32_t column = block.firstColumn + static_cast<int32_t>(i);
      const spreadsheet::RangePtr cells =
          sheet.Range(sheet.Cells(block.headerRow + 1, column), sheet.Cells(block.lastRow, column));
      const auto wholeNumbers = [&] { return WholeNumbers(sheet, column, block.headerRow + 1, block.lastRow); };
      if (const std::string format = ColumnNumberFormat(block.types[i], wholeNumbers); !format.empty()) {
        cells->NumberFormat(format);
      }
    }
  }
  // After the formats, because the widths are taken from the text as shown: 1234.5 as "1,234.50"
  // needs more room.
  FitColumns(sheet, blocks, right);

  const spreadsheet::PageSetupPtr page = sheet.PageSetup();
  page->CenterFooter(kFooter);
  if (blocks.empty()) return;
  // A print area already set, such as a template's, is kept.
  if (page->PrintArea().empty()) page->PrintArea(BlocksArea(sheet, blocks, left, right));
  const DataBlock& top = blocks.front();
  // Titles and header repeat on the printed pages: a block from row 1 with its header in row 3
  // gives "$1:$3".
  page->PrintTitleRows("$" + std::to_string(top.firstRow) + ":$" + std::to_string(top.headerRow));
  // Panes are frozen in the active window, so this sheet must be the active one first.
  sheet.Activate();
  const spreadsheet::WindowPtr window = sheet.Application()->ActiveWindow();
  // Counts the rows above the split: with the header in row 3, rows 1 to 3 stay in view.
  window->SplitRow(top.headerRow);
  window->FreezePanes(true);
}

}  // namespace reportmacros
