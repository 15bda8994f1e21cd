/*
 * Carries out the operations of a range, which is a sheet, a list of live areas and a mode saying
 * whether it stands for cells, rows or columns. Methods mostly fetch the sheet's state through
 * LiveSheet, then work on plain copies of the areas. Reading a property looks at the first area,
 * usually its top left cell, while a single value or a format change goes to every area. Cells
 * refer to shared formats by number, so a format change makes a new format and points the cells to
 * it. Methods that give another range build a new object and leave this one unchanged.
 */
#include "spreadsheet/range.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "runtime/com_error.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/cell_values.hpp"
#include "spreadsheet/internal/cell_walk.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/page_printer.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

using internal::Cell;
using internal::CellFormat;
using internal::CellKind;
using internal::RangeMode;
using internal::SheetData;

namespace {

// The characters a cell shows. A report's columns repeat their values
// (counts, quarter hours), so a number is formatted once per format.
class ShownLengths {
public:
  // Both are kept as references, so the object must not outlive the sheet data; AutoFit uses one
  // for a single call.
  explicit ShownLengths(const SheetData& data) : data_(data), regional_(runtime::Regional()) {}

  // Stored text is counted directly, without formatting. Only numbers and dates are remembered,
  // because their key (value, format and kind) settles what is shown; the other kinds are measured
  // each time.
  size_t Length(const Cell& cell) {
    if (cell.kind == CellKind::Text) return internal::CountChars(data_.Text(cell.id));
    if (cell.kind != CellKind::Number && cell.kind != CellKind::Date) return Measure(cell);
    // The bits stand for the number so that keys compare exactly: even a NaN finds its own entry
    // again, while 0.0 and -0.0 get one each.
    const Key key{std::bit_cast<uint64_t>(cell.number), cell.format, cell.kind};
    // The entry goes in with 0 as a placeholder, and only a newly added one is measured; a
    // repeated number costs one look-up.
    const auto [at, added] = known_.try_emplace(key, 0);
    if (added) at->second = Measure(cell);
    return at->second;
  }

private:
  struct Key {
    uint64_t bits;
    uint32_t format;
    CellKind kind;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      // Format and kind are moved into the upper bits, away from each other for small format
      // numbers. Two keys with the same hash are still told apart by operator==, so a clash costs
      // time but never gives a wrong length.
      return std::hash<uint64_t>()(key.bits ^ (uint64_t{key.format} << 40) ^ (uint64_t(key.kind) << 32));
    }
  };

  size_t Measure(const Cell& cell) {
    // One buffer serves all calls, so its memory is reused from cell to cell.
    internal::DisplayTextInto(data_, cell, regional_, text_);
    return internal::CountChars(text_);
  }

  const SheetData& data_;
  const runtime::RegionalSettings& regional_;
  std::string text_;
  std::unordered_map<Key, size_t, KeyHash> known_;
};

// Moves an area as a whole and raises when any part would leave the sheet. Both corners are
// checked, since a move up or left fails at the first and a move down or right at the second. The
// sums are made in 64 bits and narrowed only after the checks, so a huge offset raises instead of
// overflowing.
Area Shifted(const Area& area, int64_t rows, int64_t columns, std::string_view source) {
  internal::CheckInSheet(source, area.top + rows, area.left + columns);
  internal::CheckInSheet(source, area.bottom + rows, area.right + columns);
  return {static_cast<int32_t>(area.top + rows), static_cast<int32_t>(area.left + columns),
          static_cast<int32_t>(area.bottom + rows), static_cast<int32_t>(area.right + columns)};
}

// Changes the format of every cell of the areas with `change`, each distinct
// format once.
void ChangeFormats(SheetData& data, const std::vector<Area>& areas, const std::function<void(CellFormat&)>& change) {
  // Maps a format number found in a cell to the number of its changed format. A thousand cells
  // sharing two formats run `change` twice, not a thousand times.
  std::unordered_map<uint32_t, uint32_t> done;
  auto reformat = [&](int32_t row, int32_t column) {
    Cell cell = data.Get(row, column);
    auto found = done.find(cell.format);
    if (found == done.end()) {
      // Works on a copy, because cells outside the areas may share this format; Intern then gives
      // the number for the changed copy.
      CellFormat format = data.formats.Get(cell.format);
      change(format);
      found = done.emplace(cell.format, data.formats.Intern(format)).first;
    }
    // Nothing is written when the change makes no difference to this cell.
    if (cell.format == found->second) return;
    cell.format = found->second;
    data.Put(row, column, cell);
  };
  for (const Area& area : areas) {
    // Only whole rows or columns are limited to what is stored; a bounded area goes through
    // ForEachCell. Formatting column A therefore does not have to visit all its 1,048,576 rows.
    if (!area.EntireRows() && !area.EntireColumns()) {
      internal::ForEachCell(data, area, reformat);
      continue;
    }
    // A cell whose format goes back to the standard one leaves the store:
    // the walk over what is stored ends before any cell changes.
    std::vector<std::pair<int32_t, int32_t>> stored;
    internal::ForEachStored(data, area, [&](int32_t row, int32_t column) { stored.emplace_back(row, column); });
    for (const auto& [row, column] : stored) reformat(row, column);
  }
}

// The invariant text of a number, as a formula shows it.
std::string InvariantNumber(double value) {
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3". The longest
  // results, such as "-1.23456789012345E-308" with 22 characters, fit the buffer.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.15G", value);
  return buffer;
}

}  // namespace

Range::Range(WorksheetPtr sheet, std::vector<std::shared_ptr<internal::LiveArea>> areas, internal::RangeMode mode)
    : sheet_(std::move(sheet)), areas_(std::move(areas)), mode_(mode) {}

Range::~Range() = default;

// A copy of where the areas lie now. The live areas can move when the sheet changes, so callers
// take a new list for each operation instead of keeping one.
std::vector<Area> Range::AreaList() const {
  std::vector<Area> list;
  list.reserve(areas_.size());
  for (const auto& area : areas_) list.push_back(area->area);
  return list;
}

// Needs at least one area: front() on an empty list is undefined, and nearly all methods rely on
// this one.
Area Range::FirstArea() const { return areas_.front()->area; }

AreasPtr Range::Areas() {
  internal::LiveSheet(*sheet_, "Range.Areas");
  // The Areas object shares ownership of this range, so the range must itself be owned by a shared
  // pointer.
  return std::make_shared<spreadsheet::Areas>(shared_from_this());
}

int32_t Range::Count() {
  internal::LiveSheet(*sheet_, "Range.Count");
  // A range of rows or columns counts those of its first area only. Otherwise the cells of all
  // areas are added up, and a cell lying in two areas counts twice.
  if (mode_ == RangeMode::Rows) return FirstArea().Rows();
  if (mode_ == RangeMode::Columns) return FirstArea().Columns();
  int64_t cells = 0;
  for (const auto& area : areas_) cells += area->area.Cells();
  // The sum is kept in 64 bits because 2,048 full columns already hold 2,147,483,648 cells, one
  // more than the result type can take.
  if (cells > std::numeric_limits<int32_t>::max()) runtime::RaisePlatformError(runtime::errOverflow, "Range.Count");
  return static_cast<int32_t>(cells);
}

int32_t Range::Row() { return FirstArea().top; }
int32_t Range::Column() { return FirstArea().left; }

RangePtr Range::Rows() {
  internal::LiveSheet(*sheet_, "Range.Rows");
  return internal::MakeRange(sheet_, AreaList(), RangeMode::Rows);
}

RangePtr Range::Rows(int32_t row) {
  internal::LiveSheet(*sheet_, "Range.Rows");
  const Area first = FirstArea();
  // Counts from the top of the first area and is not limited to the range: in B2:C3, row 1 is
  // B2:C2, row 5 is B6:C6 and row 0 is B1:C1. The result keeps the range's columns but is marked
  // as rows, so hiding it hides the whole row.
  const Area area = Shifted({first.top, first.left, first.top, first.right}, int64_t{row} - 1, 0, "Range.Rows");
  return internal::MakeRange(sheet_, area, RangeMode::Rows);
}

RangePtr Range::Columns() {
  internal::LiveSheet(*sheet_, "Range.Columns");
  return internal::MakeRange(sheet_, AreaList(), RangeMode::Columns);
}

RangePtr Range::Columns(int32_t column) {
  internal::LiveSheet(*sheet_, "Range.Columns");
  const Area first = FirstArea();
  // The same for columns: in B2:C3, column 3 is D2:D3, one past the range's right edge.
  const Area area = Shifted({first.top, first.left, first.bottom, first.left}, 0, int64_t{column} - 1, "Range.Columns");
  return internal::MakeRange(sheet_, area, RangeMode::Columns);
}

RangePtr Range::Cells() {
  internal::LiveSheet(*sheet_, "Range.Cells");
  return internal::MakeRange(sheet_, AreaList());
}

RangePtr Range::Cells(int32_t row, int32_t column) {
  internal::LiveSheet(*sheet_, "Range.Cells");
  const Area first = FirstArea();
  // Position 1, 1 is the first area's top left cell; from B2, row 3 and column 2 give C4.
  return internal::MakeRange(sheet_, Shifted({first.top, first.left, first.top, first.left}, int64_t{row} - 1,
                                             int64_t{column} - 1, "Range.Cells"));
}

RangePtr Range::Offset(int32_t RowOffset, int32_t ColumnOffset) {
  internal::LiveSheet(*sheet_, "Range.Offset");
  std::vector<Area> areas;
  // Every area moves by the same amount. If one of them would leave the sheet, the whole call
  // raises and gives no range.
  for (const Area& area : AreaList()) areas.push_back(Shifted(area, RowOffset, ColumnOffset, "Range.Offset"));
  return internal::MakeRange(sheet_, areas, mode_);
}

RangePtr Range::Resize(std::optional<int32_t> RowSize, std::optional<int32_t> ColumnSize) {
  constexpr std::string_view kSource = "Range.Resize";
  internal::LiveSheet(*sheet_, kSource);
  const Area first = FirstArea();
  // A size left out keeps the first area's own: A1:B2 with only a row size of 5 gives A1:B5.
  // Further areas are dropped.
  const int32_t rows = RowSize.value_or(first.Rows());
  const int32_t columns = ColumnSize.value_or(first.Columns());
  if (rows < 1 || columns < 1) RaiseAppError(kSource, "A range has at least one row and one column");
  // Checked in 64 bits first, so the 32-bit sums in the next line cannot overflow.
  internal::CheckInSheet(kSource, int64_t{first.top} + rows - 1, int64_t{first.left} + columns - 1);
  return internal::MakeRange(sheet_, Area{first.top, first.left, first.top + rows - 1, first.left + columns - 1});
}

RangePtr Range::EntireRow() {
  internal::LiveSheet(*sheet_, "Range.EntireRow");
  std::vector<Area> areas;
  // The areas stay separate even when they share rows, so A1 and C1 give row 1 twice.
  for (const Area& area : AreaList()) areas.push_back({area.top, 1, area.bottom, kMaxColumns});
  return internal::MakeRange(sheet_, areas, RangeMode::Rows);
}

RangePtr Range::EntireColumn() {
  internal::LiveSheet(*sheet_, "Range.EntireColumn");
  std::vector<Area> areas;
  for (const Area& area : AreaList()) areas.push_back({1, area.left, kMaxRows, area.right});
  return internal::MakeRange(sheet_, areas, RangeMode::Columns);
}

std::string Range::Address(bool RowAbsolute, bool ColumnAbsolute) {
  std::string text;
  for (const Area& area : AreaList()) {
    if (!text.empty()) text += ",";
    text += FormatArea(area, RowAbsolute, ColumnAbsolute);
  }
  return text;
}

std::string Range::AddressLocal(bool RowAbsolute, bool ColumnAbsolute) { return Address(RowAbsolute, ColumnAbsolute); }

// Gives a single value for one cell and a two-dimensional array counted from 1 for more. Only the
// first area is read. Cells that are not stored or hold only a format come back as Empty.
runtime::Variant Range::Value() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.Value").data;
  const Area area = FirstArea();
  if (area.Rows() == 1 && area.Columns() == 1) {
    const internal::FoundCell cell = data.Find(area.top, area.left);
    return cell ? internal::CellValue(data, *cell) : runtime::Variant();
  }
  // Checked before the array is made, so a far too large range raises an error instead of asking
  // for the memory.
  if (area.Cells() > std::numeric_limits<int32_t>::max())
    runtime::RaisePlatformError(runtime::errOutOfMemory, "Range.Value");
  runtime::VariantArray values(1, area.Rows(), 1, area.Columns());
  internal::ForEachStored(data, area, [&](int32_t row, int32_t column, const Cell& cell) {
    if (cell.kind != CellKind::Empty) {
      // Turns sheet positions into array positions: in B2:C3, cell C3 goes to (2, 2).
      values.At(row - area.top + 1, column - area.left + 1) = internal::CellValue(data, cell);
    }
  });
  return values;
}

void Range::Value(const runtime::Variant& value) { SetValue(value, true, "Range.Value"); }

void Range::DataValue(const runtime::Variant& value) { SetValue(value, false, "Range.DataValue"); }

// Stores a value in one of three ways. A Range on the right is read first and its values stored,
// an array is spread over the first area, and a single value goes into every cell of all areas.
// `formulas` is handed to MakeValueCell and is the only difference between Value and DataValue.
void Range::SetValue(const runtime::Variant& value, bool formulas, std::string_view source) {
  SheetData& data = internal::LiveSheet(*sheet_, source).data;
  if (value.Type() == runtime::vbObject) {
    const auto& object = value.AsObject();
    runtime::Deref(object, source);
    const auto from = std::dynamic_pointer_cast<spreadsheet::Range>(object);
    if (!from) RaiseTypeMismatch(source);
    // The source is read completely before anything is written, so the two ranges may overlap.
    SetValue(from->Value(), formulas, source);
    return;
  }
  if ((value.Type() & runtime::vbArray) != 0) {
    const runtime::VariantArray& array = value.AsArray();
    // An array with one dimension is taken as a single row, its elements running across the
    // columns.
    const bool twoDimensional = array.Dimensions() == 2;
    const int32_t rowBase = array.LBound(1);
    const int32_t rowCount = twoDimensional ? array.UBound(1) - rowBase + 1 : 1;
    const int32_t columnBase = twoDimensional ? array.LBound(2) : rowBase;
    const int32_t columnCount = twoDimensional ? array.UBound(2) - columnBase + 1 : array.UBound(1) - rowBase + 1;
    // Every element converts before any cell changes.
    std::vector<Cell> cells;
    // An array without elements can give a negative column count, which would turn into a huge
    // size when made unsigned.
    cells.reserve(static_cast<size_t>(rowCount) * static_cast<size_t>(std::max(columnCount, 0)));
    for (const runtime::Variant& item : array.Items()) {
      if (item.Type() == runtime::vbObject || (item.Type() & runtime::vbArray) != 0) RaiseTypeMismatch(source);
      cells.push_back(internal::MakeValueCell(data, item, source, formulas));
    }
    const Area area = FirstArea();
    for (int32_t row = 0; row < area.Rows(); ++row) {
      for (int32_t column = 0; column < area.Columns(); ++column) {
        // Cells beyond the array get the #N/A error: three elements stored in A1:C2 fill row 1 and
        // leave #N/A in row 2. Elements beyond the area are ignored.
        Cell cell = Cell::WithId(CellKind::Error, internal::kErrorNA);
        if (row < rowCount && column < columnCount) {
          // Relies on Items() listing the elements row by row: with three columns, row 1 and
          // column 2 (both from 0) are element 5.
          cell = cells[static_cast<size_t>(row) * static_cast<size_t>(columnCount) + static_cast<size_t>(column)];
        }
        internal::PutValue(data, area.top + row, area.left + column, cell);
      }
    }
    return;
  }
  // Converted once and before any cell changes, so a value that cannot be stored leaves the range
  // as it was.
  const Cell cell = internal::MakeValueCell(data, value, source, formulas);
  for (const Area& area : AreaList()) {
    // An empty value clears each area in one call instead of visiting every cell, which matters
    // for whole columns.
    if (cell.kind == CellKind::Empty) {
      data.ClearValues(area);
    } else {
      for (int32_t row = area.top; row <= area.bottom; ++row) {
        for (int32_t column = area.left; column <= area.right; ++column) internal::PutValue(data, row, column, cell);
      }
    }
  }
}

runtime::Variant Range::Formula() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.Formula").data;
  auto formulaOf = [&](int32_t row, int32_t column) -> runtime::Variant {
    const internal::FoundCell cell = data.Find(row, column);
    // A cell that is not stored gives an empty text here, where Value gives Empty.
    if (!cell) return std::string();
    switch (cell->kind) {
      case CellKind::Formula:
        return data.formulas[cell->id].text;
      case CellKind::Number:
      case CellKind::Date:
        // The plain number, whatever the cell's format shows; a date therefore gives its number
        // and not a date text.
        return InvariantNumber(cell->number);
      default:
        return internal::DisplayText(data, *cell);
    }
  };
  const Area area = FirstArea();
  if (area.Rows() == 1 && area.Columns() == 1) return formulaOf(area.top, area.left);
  runtime::VariantArray values(1, area.Rows(), 1, area.Columns());
  // Visits every position rather than the stored cells only, because the missing ones must hold an
  // empty text too.
  for (int32_t row = area.top; row <= area.bottom; ++row) {
    for (int32_t column = area.left; column <= area.right; ++column) {
      values.At(row - area.top + 1, column - area.left + 1) = formulaOf(row, column);
    }
  }
  return values;
}

// Goes the same way as Value, so arrays, ranges and single values follow the same rules.
void Range::Formula(const runtime::Variant& value) { Value(value); }

std::string Range::Text() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.Text").data;
  const Area area = FirstArea();
  const internal::FoundCell cell = data.Find(area.top, area.left);
  return cell ? internal::DisplayText(data, *cell) : std::string();
}

std::string Range::TextAsRead() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.TextAsRead").data;
  const Area area = FirstArea();
  const internal::FoundCell cell = data.Find(area.top, area.left);
  return cell ? internal::TextAsRead(data, *cell) : std::string();
}

std::string Range::NumberFormat() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.NumberFormat").data;
  const internal::FoundCell cell = data.Find(FirstArea().top, FirstArea().left);
  // A cell that is not stored has format 0, the standard one.
  return data.formats.Get(cell ? cell->format : 0).numberFormat;
}

void Range::NumberFormat(std::string_view value) {
  SheetData& data = internal::LiveSheet(*sheet_, "Range.NumberFormat").data;
  const std::string format(value);
  // Only this field changes, so cells that differ in font or colour still differ afterwards.
  ChangeFormats(data, AreaList(), [&](CellFormat& f) { f.numberFormat = format; });
}

std::string Range::Style() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.Style").data;
  const internal::FoundCell cell = data.Find(FirstArea().top, FirstArea().left);
  return data.formats.Get(cell ? cell->format : 0).styleName;
}

void Range::Style(std::string_view name) {
  constexpr std::string_view kSource = "Range.Style";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  const StylePtr style = internal::FindStyle(internal::BookOf(*sheet_)->State(), name);
  if (!style) RaiseAppError(kSource, "The workbook has no style named '" + std::string(name) + "'");
  const CellFormat format = style->State().format;
  // The style's format replaces the cell's whole format, so settings made on the cell before are
  // lost. To combine the two, the style has to come first.
  ChangeFormats(data, AreaList(), [&](CellFormat& f) { f = format; });
}

namespace {

// Connects a Font, Interior or Borders object to the range. Both functions hold the range by
// shared pointer, so it lives as long as they do, and they look up the sheet and the areas on each
// use. Reading gives a copy of the first cell's format, while a change goes to all cells of all
// areas.
internal::FormatTarget TargetOf(const RangePtr& range) {
  return {[range] {
            const SheetData& data = internal::LiveSheet(*range->Sheet(), "Range").data;
            const internal::FoundCell cell = data.Find(range->FirstArea().top, range->FirstArea().left);
            return data.formats.Get(cell ? cell->format : 0);
          },
          [range](const std::function<void(CellFormat&)>& change) {
            ChangeFormats(internal::LiveSheet(*range->Sheet(), "Range").data, range->AreaList(), change);
          }};
}

}  // namespace

FontPtr Range::Font() { return std::make_shared<spreadsheet::Font>(TargetOf(shared_from_this())); }
InteriorPtr Range::Interior() { return std::make_shared<spreadsheet::Interior>(TargetOf(shared_from_this())); }
BordersPtr Range::Borders() { return std::make_shared<spreadsheet::Borders>(TargetOf(shared_from_this())); }

int32_t Range::HorizontalAlignment() { return TargetOf(shared_from_this()).read().horizontalAlignment; }

void Range::HorizontalAlignment(int32_t value) {
  // Checked before any cell is touched, so a wrong value changes nothing.
  if (value != xlHAlignGeneral && value != xlHAlignLeft && value != xlHAlignCenter && value != xlHAlignRight) {
    RaiseAppError("Range.HorizontalAlignment", "No alignment: " + std::to_string(value));
  }
  TargetOf(shared_from_this()).change([value](CellFormat& f) { f.horizontalAlignment = value; });
}

bool Range::WrapText() { return TargetOf(shared_from_this()).read().wrapText; }

void Range::WrapText(bool value) {
  TargetOf(shared_from_this()).change([value](CellFormat& f) { f.wrapText = value; });
}

double Range::ColumnWidth() {
  return internal::LiveSheet(*sheet_, "Range.ColumnWidth").data.ColumnWidth(FirstArea().left);
}

void Range::ColumnWidth(double value) {
  constexpr std::string_view kSource = "Range.ColumnWidth";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  // Written as a negated test so that NaN, which fails every comparison, is refused too.
  if (!(value >= 0 && value <= 255)) RaiseAppError(kSource, "A column is 0 to 255 characters wide");
  for (const Area& area : AreaList()) {
    for (int32_t column = area.left; column <= area.right; ++column) {
      internal::ColumnInfo& info = data.Column(column);
      // A width of 0 hides the column and keeps its stored width: a column of 12 set to 0 is 12
      // wide again once it is shown. Any other width also shows a hidden column.
      info.hidden = value == 0;
      if (value > 0) info.width = value;
    }
  }
}

double Range::RowHeight() {
  const SheetData& data = internal::LiveSheet(*sheet_, "Range.RowHeight").data;
  const internal::Row* row = data.RowAt(FirstArea().top);
  // A hidden row reads as 0 although its height is still stored. A row that is not stored, or has
  // no height of its own, has the standard height.
  if (row && row->hidden) return 0;
  return row && row->height > 0 ? row->height : kStandardRowHeight;
}

void Range::RowHeight(double value) {
  constexpr std::string_view kSource = "Range.RowHeight";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  if (!(value >= 0 && value <= 409)) RaiseAppError(kSource, "A row is 0 to 409 points high");
  for (const Area& area : AreaList()) {
    for (int32_t row = area.top; row <= area.bottom; ++row) {
      internal::Row& r = data.RowRef(row);
      // As with columns, 0 hides the row and keeps the former height for when it is shown again.
      r.hidden = value == 0;
      if (value > 0) r.height = static_cast<float>(value);
    }
  }
}

namespace {

// Whether a range stands for whole rows (true) or whole columns (false):
// its Rows or Columns, or areas of whole rows or columns; else 1004.
bool HidesRows(const std::vector<Area>& areas, RangeMode mode, std::string_view source) {
  // The mode decides before the shape: Rows() of A1:B9 counts as rows although it covers two
  // columns. Without a mode, all areas must be whole rows or all whole columns; a mixture raises.
  if (mode == RangeMode::Rows) return true;
  if (mode == RangeMode::Columns) return false;
  const bool rows = std::all_of(areas.begin(), areas.end(), [](const Area& a) { return a.EntireRows(); });
  const bool columns = std::all_of(areas.begin(), areas.end(), [](const Area& a) { return a.EntireColumns(); });
  if (!rows && !columns) RaiseAppError(source, "Only whole rows or whole columns are hidden");
  // Areas covering the whole sheet pass both tests and count as rows.
  return rows;
}

}  // namespace

bool Range::Hidden() {
  constexpr std::string_view kSource = "Range.Hidden";
  const SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  const Area area = FirstArea();
  // Answers for the first row or column only, even if the others differ.
  if (HidesRows(AreaList(), mode_, kSource)) {
    const internal::Row* row = data.RowAt(area.top);
    return row && row->hidden;
  }
  return data.ColumnHidden(area.left);
}

void Range::Hidden(bool value) {
  constexpr std::string_view kSource = "Range.Hidden";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  const std::vector<Area> areas = AreaList();
  // Settled for all areas together before the loop, so a range that cannot be hidden raises before
  // anything changes.
  const bool rows = HidesRows(areas, mode_, kSource);
  for (const Area& area : areas) {
    if (rows) {
      // Rows past the stored ones are shown already.
      const int32_t last = value ? area.bottom : std::min(area.bottom, data.RowCount());
      for (int32_t row = area.top; row <= last; ++row) data.RowRef(row).hidden = value;
    } else {
      for (int32_t column = area.left; column <= area.right; ++column) data.Column(column).hidden = value;
    }
  }
}

void Range::AutoFit() {
  SheetData& data = internal::LiveSheet(*sheet_, "Range.AutoFit").data;
  // Only column widths are fitted; a range of rows is left as it is.
  if (mode_ == RangeMode::Rows) return;
  ShownLengths shown(data);
  for (const Area& area : AreaList()) {
    if (area.EntireRows()) continue;
    // One entry for each column of the area, counted from its left edge. It stays 0 for a column
    // without a visible value.
    std::vector<size_t> longest(static_cast<size_t>(area.Columns()), 0);
    internal::ForEachStored(data, area, [&](int32_t row, int32_t column, const Cell& cell) {
      // Text in hidden rows does not widen a column. The row needs no null check, because the walk
      // visits stored cells only.
      if (data.RowAt(row)->hidden) return;
      if (cell.kind == CellKind::Empty) return;
      size_t& length = longest[static_cast<size_t>(column - area.left)];
      length = std::max(length, shown.Length(cell));
    });
    for (int32_t column = area.left; column <= area.right; ++column) {
      const size_t length = longest[static_cast<size_t>(column - area.left)];
      // Adds one character of room: a longest text of 12 gives 13, one of 300 is cut to 255, and a
      // column with nothing to show returns to the standard width. The hidden flag is not touched,
      // so a hidden column stays hidden.
      data.Column(column).width = length == 0 ? kStandardColumnWidth : std::min<double>(length + 1, 255);
    }
  }
}

void Range::Select() {
  constexpr std::string_view kSource = "Range.Select";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  const ApplicationPtr app = Application();
  // Without an application there is no active sheet, so that case raises the same error.
  if (!app || app->ActiveSheet() != sheet_) RaiseAppError(kSource, "Select works on the active sheet only");
  state.selection.clear();
  // The selection is kept as live areas, separate from this range's own, so it lasts after this
  // object is gone.
  for (const Area& area : AreaList()) state.selection.push_back(state.refs.Make(area));
  const Area first = FirstArea();
  state.activeCell = state.refs.Make({first.top, first.left, first.top, first.left});
}

void Range::Activate() {
  constexpr std::string_view kSource = "Range.Activate";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  const ApplicationPtr app = Application();
  if (!app || app->ActiveSheet() != sheet_) RaiseAppError(kSource, "Activate works on the active sheet only");
  const Area first = FirstArea();
  bool inSelection = false;
  for (const auto& area : state.selection) inSelection = inSelection || area->area.Contains(first.top, first.left);
  // Within the selection only the active cell moves: with A1:C3 selected, activating B2 keeps the
  // selection. Activating E5 goes through Select, which makes E5 both the selection and the active
  // cell.
  if (!inSelection) {
    Select();
    return;
  }
  state.activeCell = state.refs.Make({first.top, first.left, first.top, first.left});
}

void Range::PrintOut(int32_t From, int32_t To, int32_t Copies) {
  internal::LiveSheet(*sheet_, "Range.PrintOut");
  // Prints the first area only; any further ones are left out.
  internal::PrintArea(*sheet_, FirstArea(), From, To, Copies);
}

ApplicationPtr Range::Application() {
  const WorkbookPtr book = internal::BookOf(*sheet_);
  // Gives null when the workbook cannot be found, which Select and Activate test for.
  return book ? book->Application() : nullptr;
}

int32_t Areas::Count() const { return static_cast<int32_t>(range_->AreaList().size()); }

RangePtr Areas::Item(int32_t index) const {
  const std::vector<Area> areas = range_->AreaList();
  // Positions count from 1. Zero and negative numbers must be refused before the conversion below,
  // where they would turn into huge indexes.
  if (index < 1 || index > static_cast<int32_t>(areas.size())) RaiseMissing("Areas.Item", std::to_string(index));
  internal::LiveSheet(*range_->Sheet(), "Areas.Item");
  return internal::MakeRange(range_->Sheet(), areas[static_cast<size_t>(index) - 1]);
}

}  // namespace spreadsheet
