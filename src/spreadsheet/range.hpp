// A range: one or more rectangular areas of one sheet. A range is a live
// reference: inserting cells above it or cutting it elsewhere moves it with
// its cells (see Insert and Cut). Row, Column, Rows.Count, Columns.Count,
// Value, Cells, Resize and Sort use the first area; Count counts the cells
// of all areas.
//
// Value: one cell gives Empty, a Double, a Date, a String or a Boolean; more
// cells a 1-based two-dimensional array (rows, columns) of the first area.
// Setting a scalar fills every cell; "" or Empty empties; a text beginning
// with "=" is a formula (only ="literal" shows a value, the literal; others
// show nothing, nothing is ever evaluated); any other text stays text, even
// when it looks like a number. A two-dimensional array fills the cells from
// its first element; cells beyond the array get #N/A. Wrong types raise 13,
// Nothing 91, a text over 32,767 characters 1004.
//
// Text is the first cell's value as shown by its number format (see
// internal/cell_text.hpp); never "####".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/address.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

namespace internal {
enum class RangeMode : uint8_t;
}

class Range : public runtime::Object, public std::enable_shared_from_this<Range> {
public:
  // Library-internal: ranges come from sheets and other ranges.
  Range(WorksheetPtr sheet, std::vector<std::shared_ptr<internal::LiveArea>> areas, internal::RangeMode mode);
  ~Range() override;

  AreasPtr Areas();
  // Cells of all areas (rows or columns of the first area for Rows and
  // Columns); 6 when more than a Long counts.
  int32_t Count();
  int32_t Row();
  int32_t Column();
  RangePtr Rows();
  RangePtr Rows(int32_t row);  // relative; may lie beyond the range
  RangePtr Columns();
  RangePtr Columns(int32_t column);
  RangePtr Cells();
  RangePtr Cells(int32_t row, int32_t column);  // relative to the top-left cell
  RangePtr Item(int32_t row, int32_t column) { return Cells(row, column); }
  // Cells beyond the sheet raise 1004.
  RangePtr Offset(int32_t RowOffset = 0, int32_t ColumnOffset = 0);
  RangePtr Resize(std::optional<int32_t> RowSize = std::nullopt, std::optional<int32_t> ColumnSize = std::nullopt);
  RangePtr EntireRow();
  RangePtr EntireColumn();

  // "$A$10", "$A$10:$A$13", "$10:$13"; areas joined by ",".
  std::string Address(bool RowAbsolute = true, bool ColumnAbsolute = true);
  std::string AddressLocal(bool RowAbsolute = true, bool ColumnAbsolute = true);

  runtime::Variant Value();
  void Value(const runtime::Variant& value);
  // Sets Value for data (from the server, a file, a user): a text beginning
  // with "=" stays that text, never a formula.
  void DataValue(const runtime::Variant& value);
  // The formula of a formula cell, else the value's text (numbers in the
  // invariant form); setting is setting Value.
  runtime::Variant Formula();
  void Formula(const runtime::Variant& value);
  std::string Text();
  // The text the first cell's value was read from when it came from report
  // text: a number in the form it was written ("000123", "1.50"), a date or
  // time as it shows; a number not read from text in its General form.
  std::string TextAsRead();
  std::string NumberFormat();
  void NumberFormat(std::string_view value);
  // The style's name; setting gives every cell the style's whole format
  // (a style the workbook lacks: 1004).
  std::string Style();
  void Style(std::string_view name);
  FontPtr Font();
  InteriorPtr Interior();
  BordersPtr Borders();
  int32_t HorizontalAlignment();
  void HorizontalAlignment(int32_t value);  // xlHAlign...; else 1004
  bool WrapText();
  void WrapText(bool value);

  // The first column's width in characters (0 when hidden); setting 0
  // hides the columns, 0 < w <= 255 shows them that wide.
  double ColumnWidth();
  void ColumnWidth(double value);
  double RowHeight();
  void RowHeight(double value);  // 0 <= h <= 409
  // Of the rows of Rows, the columns of Columns, or whole rows or columns
  // (a plain range of cells: 1004).
  bool Hidden();
  void Hidden(bool value);
  // Columns: the longest displayed text among the range's visible cells +
  // 1 characters, at most 255 (the standard width when none). Rows: nothing.
  void AutoFit();

  // The first cell after `After` (default: the top-left cell) whose text
  // (LookIn xlValues: as shown; xlFormulas: formula or value) equals What
  // (xlWhole) or contains it (xlPart), ignoring case unless MatchCase, by
  // columns or by rows, wrapping round so `After` is looked at last.
  // Nothing when no cell matches.
  RangePtr Find(const runtime::Variant& What, const RangePtr& After = nullptr, int32_t LookIn = xlFormulas,
                int32_t LookAt = xlPart, int32_t SearchOrder = xlByRows, int32_t SearchDirection = xlNext,
                bool MatchCase = false);
  // Stable sort of the rows by one key: a column number inside the range, a
  // cell, or a cell's address. Ascending unless Order1 is xlDescending (2) or
  // -1 (True). Numbers before texts before Booleans before errors, blanks
  // last either way; texts ignore case. Values and formats move, and the
  // hyperlinks of the cells with them; nothing outside the range moves.
  void Sort(const runtime::Variant& Key1, int32_t Order1 = xlAscending, int32_t Header = xlNo,
            int32_t Orientation = xlTopToBottom);

  // With a destination: copies values, formulas, formats and hyperlinks
  // there (its top-left cell). Without: the range goes to the clipboard.
  void Copy(const RangePtr& Destination = nullptr);
  // Moves the cells (values, formats, hyperlinks; row heights and hidden
  // flags for whole rows) to the destination's top-left on the same sheet;
  // source cells not overwritten end empty; every range, name, link and
  // print title lying wholly inside the source moves along.
  void Cut(const RangePtr& Destination);
  // Pastes the clipboard here: xlPasteValues (values only, formulas as
  // their values), xlPasteFormats or xlPasteAll. A one-cell source fills
  // every cell of this range; a larger one lands at its top-left.
  void PasteSpecial(int32_t Paste = xlPasteAll);
  // xlShiftDown: the cells of this range's columns from its top row move
  // down by its height. A reference within those columns moves down when it
  // starts at or below the top row and grows when it spans it.
  void Insert(int32_t Shift = xlShiftDown);
  void ClearContents();

  // Selects the range on the active sheet (on another sheet: 1004).
  void Select();
  // Makes the range's top-left cell the active cell (selecting the range
  // when it lies outside the selection).
  void Activate();
  // Prints the range's shown text as pages (see page_printer.hpp) on the
  // runtime's default printer; 484 without one.
  void PrintOut(int32_t From = 1, int32_t To = 0, int32_t Copies = 1);
  // One workbook-level name per row (Left, Right) or column (Top, Bottom):
  // the label cell's text made a valid name, referring to the other cells of
  // that row or column; empty labels skipped; a name already there is
  // replaced. Without any side given, Left.
  void CreateNames(bool Top = false, bool Left = false, bool Bottom = false, bool Right = false);

  WorksheetPtr Worksheet() { return sheet_; }
  WorksheetPtr Parent() { return sheet_; }
  ApplicationPtr Application();

  // Library-internal.
  const WorksheetPtr& Sheet() const { return sheet_; }
  std::vector<Area> AreaList() const;
  Area FirstArea() const;

private:
  void SetValue(const runtime::Variant& value, bool formulas, std::string_view source);

  WorksheetPtr sheet_;
  std::vector<std::shared_ptr<internal::LiveArea>> areas_;
  internal::RangeMode mode_;
};

// The areas of a range, one range each.
class Areas : public runtime::Object {
public:
  explicit Areas(RangePtr range) : range_(std::move(range)) {}
  int32_t Count() const;
  RangePtr Item(int32_t index) const;  // 1-based; 9 when missing

private:
  RangePtr range_;
};

}  // namespace spreadsheet
