// The look a finished report sheet gets: the "Report Title" and "Report
// Header" styles on each data block's title rows and column header (the
// template's, or the same defined where the workbook lacks them), number
// formats by the block's column types, columns as wide as the blocks'
// headers and values, a print area of the blocks alone, the first header
// kept in view and repeated on every printed page, and a page footer.
//
// The data blocks come from the rows "DataBlock1", "DataBlock2", ... of the
// sheet's pace control information block: the block's name, first and last
// row, then a label and a type per column ("Text", "Number", "Integer",
// "Decimal", "Date", "Time", "DateTime").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "spreadsheet/fwd.hpp"

namespace reportmacros {

struct DataBlock {
  int32_t firstRow = 0;
  int32_t headerRow = 0;  // the row holding the column labels
  int32_t lastRow = 0;
  int32_t firstColumn = 1;
  std::vector<std::string> types;
};

// The blocks the sheet's layout rows describe, in their order; a row whose
// rows or labels do not lie on the sheet is left out.
std::vector<DataBlock> ReadDataBlocks(spreadsheet::Worksheet& sheet);

// Gives the cells of the blocks' Text columns that the text import made
// numbers, dates or times back the text they were read from ("000123",
// "2026-03-04", "10:15"), so ids and codes sort and show as text. Runs once
// the report text is open, before anything sorts, highlights or styles it.
void KeepTextColumnsAsRead(spreadsheet::Worksheet& sheet);

// The number format of a column of `type`; `wholeNumbers` (whether the
// column's numbers are all whole) is asked only for a Number, Integer or
// Long column.
std::string ColumnNumberFormat(const std::string& type, const std::function<bool()>& wholeNumbers);

// Defines "Report Title" (bold, 14 pt) and "Report Header" (bold, light blue
// fill, thin border, centred) where `book` lacks them.
void AddReportStyles(spreadsheet::Workbook& book);

// Runs after the data is sorted and highlighted. A print area the sheet has
// already is kept.
void ApplyHouseStyle(spreadsheet::Workbook& book, spreadsheet::Worksheet& sheet);

}  // namespace reportmacros
