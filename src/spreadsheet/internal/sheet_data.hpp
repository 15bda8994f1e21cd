// A sheet's cells, column by column in bands of 32 rows: a band holds, for
// each column that has a cell in its rows, a segment of 32 entries whose
// fields (values, formats, kinds, forms) lie in their column's planes,
// sorted by column. A column's
// numbers thus lie side by side, so totals over long columns read only the
// columns they need; a row's cells are its band's segments at one index.
// A cell is a kind, a format id, and a double or a 32-bit id (of a text in the
// sheet's pool, a formula in the sheet's list, or an error value), and the
// form a number was read in. A cell with neither value nor format is not
// stored: a segment goes when its last cell does. Formats, texts, formulas
// and number forms belong to the sheet, so a sheet moves between workbooks
// without touching a cell. Row heights and hidden flags are kept apart.
#pragma once

#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/address.hpp"
#include "spreadsheet/internal/cell_format.hpp"
#include "spreadsheet/internal/text_pool.hpp"

namespace spreadsheet::internal {

enum class CellKind : uint8_t { Empty, Number, Date, Text, Boolean, Error, Formula };

// How a number read from report text was written, kept where its General
// text is not that ("000123", "1.50", "-0"), so the text read can be given
// back: the digits written before and after the decimal symbol, and whether
// the symbol and a negative sign were written.
struct NumberForm {
  uint32_t wholeDigits = 0;
  uint32_t fractionDigits = 0;
  bool point = false;
  bool sign = false;

  bool operator==(const NumberForm&) const = default;
};

struct Cell {
  CellKind kind = CellKind::Empty;
  // A number read in a form of its own: 1 + the form's index in the sheet's
  // numberForms. Any new value starts without.
  uint8_t form = 0;
  uint32_t format = 0;
  union {
    double number;  // Number, Date (serial), Boolean (0 or 1)
    uint32_t id;    // Text, Formula, Error
  };

  Cell() : number(0) {}
  static Cell Number(double value, uint32_t format = 0) {
    Cell c;
    c.kind = CellKind::Number;
    c.format = format;
    c.number = value;
    return c;
  }
  static Cell WithId(CellKind kind, uint32_t id, uint32_t format = 0) {
    Cell c;
    c.kind = kind;
    c.format = format;
    c.id = id;
    return c;
  }
  // Neither value nor format: no need to store it.
  bool IsBlank() const { return kind == CellKind::Empty && format == 0; }
};
static_assert(sizeof(Cell) == 16);

// The error values a cell can hold, by id.
std::string_view ErrorText(uint32_t id);
inline constexpr uint32_t kErrorNA = 6;  // "#N/A"

// A copy of a stored cell, or none: what Find answers. Reads like a pointer.
class FoundCell {
public:
  FoundCell() = default;
  explicit FoundCell(const Cell& cell) : cell_(cell), found_(true) {}
  explicit operator bool() const { return found_; }
  const Cell* get() const { return found_ ? &cell_ : nullptr; }
  const Cell* operator->() const { return &cell_; }
  const Cell& operator*() const { return cell_; }

private:
  Cell cell_;
  bool found_ = false;
};

// A row's own properties; its cells are in the bands.
struct Row {
  float height = 0;  // 0: the standard height
  bool hidden = false;

  bool HasProperties() const { return height != 0 || hidden; }
};

inline constexpr int32_t kBandRows = 32;

// What reading a file may make a workbook take: cells far apart cost much
// more than their bytes in the file (a lone cell in its column and band about
// 500 bytes), so a reader counts what it has made.
inline constexpr size_t kDefaultMemoryBudget = size_t{1} << 30;

// One column's cells in one band's rows; entry i is the band's row i. The
// entries' fields lie in their column's planes (each field of the column's
// segments side by side, a plane a field), so a walk down a column reads its
// values, and its kinds, as one stream each.
struct Segment {
  // A walk down a column reads value and numbers alone: they share a line.
  double* value;     // Number, Date (serial), Boolean (0 or 1); else the id, exactly
  uint32_t numbers;  // entries that hold a number (not a date): all of them, a walk need not look at each
  uint32_t stored;   // entries that are not blank
  CellKind* kind;
  uint32_t* format;
  uint8_t* form;
  int32_t column;

  bool Blank(size_t i) const { return kind[i] == CellKind::Empty && format[i] == 0; }
  // Entry i takes `cell`; the counts follow.
  void Set(size_t i, const Cell& cell) {
    if (cell.IsBlank()) {
      Clear(i);
      return;
    }
    if (Blank(i)) ++stored;
    numbers += (cell.kind == CellKind::Number ? 1u : 0u) - (kind[i] == CellKind::Number ? 1u : 0u);
    kind[i] = cell.kind;
    form[i] = cell.form;
    format[i] = cell.format;
    value[i] = HoldsId(cell.kind) ? static_cast<double>(cell.id) : cell.number;
  }
  // Entry i holds nothing, nor its format.
  void Clear(size_t i) {
    if (Blank(i)) return;
    if (kind[i] == CellKind::Number) --numbers;
    kind[i] = CellKind::Empty;
    format[i] = 0;
    form[i] = 0;
    value[i] = 0;
    --stored;
  }
  Cell At(size_t i) const {
    Cell c;
    c.kind = kind[i];
    c.form = form[i];
    c.format = format[i];
    if (HoldsId(c.kind)) c.id = static_cast<uint32_t>(value[i]);
    else c.number = value[i];
    return c;
  }
  static bool HoldsId(CellKind kind) {
    return kind == CellKind::Text || kind == CellKind::Formula || kind == CellKind::Error;
  }
};

// The segments of a band's rows, by column, with the first and last
// column they hold (so a lookup reads no segment but the one it finds).
struct Band {
  std::vector<Segment*> segments;
  int32_t first = 0;
  int32_t last = 0;

  // The segment of `column`, or none.
  const Segment* Find(int32_t column) const {
    if (segments.empty()) return nullptr;
    // Columns side by side, the usual case: found by subtraction.
    if (last - first + 1 == static_cast<int32_t>(segments.size())) {
      const auto at = static_cast<uint32_t>(column - first);
      return at < segments.size() ? segments[at] : nullptr;
    }
    const size_t at = LowerBound(column);
    return at < segments.size() && segments[at]->column == column ? segments[at] : nullptr;
  }
  // The index of the first segment at or right of `column`.
  size_t LowerBound(int32_t column) const {
    if (segments.empty()) return 0;
    if (last - first + 1 == static_cast<int32_t>(segments.size())) {
      return static_cast<size_t>(std::clamp(column - first, 0, static_cast<int32_t>(segments.size())));
    }
    return static_cast<size_t>(
        std::lower_bound(segments.begin(), segments.end(), column,
                         [](const Segment* s, int32_t c) { return s->column < c; }) -
        segments.begin());
  }
  // After a segment came or went.
  void Bounds() {
    first = segments.empty() ? 0 : segments.front()->column;
    last = segments.empty() ? 0 : segments.back()->column;
  }
};

// A formula as written and the value it shows: the literal form ="text"
// shows its text, a formula read from a file the value the file gives it;
// formulas are kept but never evaluated.
struct Formula {
  std::string text;
  CellKind cachedKind = CellKind::Empty;  // Empty, Text, Number, Boolean or Error
  std::string cachedText;
  double cachedNumber = 0;  // Number; Boolean 0 or 1; Error its id
};

struct ColumnInfo {
  double width = -1;  // below 0: the standard width
  bool hidden = false;
};

class SheetData {
public:
  const Row* RowAt(int32_t row) const {
    return row >= 1 && row <= static_cast<int32_t>(rows_.size()) ? &rows_[row - 1] : nullptr;
  }
  Row* RowAt(int32_t row) { return row >= 1 && row <= static_cast<int32_t>(rows_.size()) ? &rows_[row - 1] : nullptr; }
  Row& RowRef(int32_t row);
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }

  // The stored cell, or none.
  FoundCell Find(int32_t row, int32_t column) const {
    const Segment* s = SegmentAt(row, column);
    const size_t i = static_cast<size_t>(row - 1) % kBandRows;
    return s && !s->Blank(i) ? FoundCell(s->At(i)) : FoundCell();
  }
  // The cell, blank where none is stored.
  Cell Get(int32_t row, int32_t column) const {
    const Segment* s = SegmentAt(row, column);
    return s ? s->At(static_cast<size_t>(row - 1) % kBandRows) : Cell{};
  }
  // Stores `cell` (a blank one clears the slot).
  void Put(int32_t row, int32_t column, const Cell& cell);
  // Calls f(column, cell) for the row's cells of columns left..right that
  // hold something, in column order; where they lie close together, the blank
  // cells between them too, as a row of cells side by side would hold them.
  // f must not change the sheet's cells.
  template <class F>
  void ForEachStored(int32_t row, int32_t left, int32_t right, F&& f) const;
  // Removes the cells of columns left..right of a row and hands them back
  // (blank cells where none was stored), left to right.
  void TakeSlice(int32_t row, int32_t left, int32_t right, std::vector<Cell>& out);
  // Puts cells from `cells` into columns left.. of a row; those columns must
  // hold nothing yet.
  void PutSlice(int32_t row, int32_t left, const Cell* cells, size_t count);
  // Gives an empty row its cells, columns first.. (an import's rows).
  void AssignRow(int32_t row, int32_t first, const Cell* cells, size_t count) { PutSlice(row, first, cells, count); }
  // Rows top.. of columns left..right take the cells of rows top + order[i].
  void PermuteRows(int32_t top, int32_t left, int32_t right, const std::vector<size_t>& order);
  // Empties a row of its cells, height and hidden flag.
  void ClearRow(int32_t row);
  // Inserts `count` empty rows before `row` (rows past the sheet's end are
  // dropped: the caller checks they are blank).
  void InsertRows(int32_t row, int32_t count);
  // Empties the stored cells of an area, keeping their formats.
  void ClearValues(const Area& area);

  // The rectangle of stored cells that are not blank; nothing for none.
  bool UsedArea(Area& area) const;

  // The band of rows `band` * kBandRows + 1 on, or none.
  const Band* BandAt(size_t band) const { return band < bands_.size() ? &bands_[band] : nullptr; }

  double ColumnWidth(int32_t column) const;  // the standard width when never set
  bool ColumnHidden(int32_t column) const;
  ColumnInfo& Column(int32_t column);
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // No cell was ever stored right of this column: with RowCount, the bounds
  // a search needs, known without walking the rows.
  int32_t ColumnBound() const { return columnBound_; }

  std::string_view Text(uint32_t id) const { return texts.Get(id); }
  uint32_t AddFormula(Formula formula);

  // Bytes held: the capacities of every container of the sheet.
  size_t MemoryUsage() const;
  // Bytes the cells take, known without a walk.
  size_t CellBytes() const { return segmentBytes_ + bands_.capacity() * sizeof(Band) + bandBytes_; }
  // Gives back spare capacity of the row list (after an import) when it is
  // worth copying for.
  void ShrinkRows() {
    if (rows_.capacity() - rows_.size() > rows_.size() / 8) rows_.shrink_to_fit();
    if (bands_.capacity() - bands_.size() > bands_.size() / 8) bands_.shrink_to_fit();
  }
  void ReserveRows(size_t rows) {
    rows_.reserve(rows);
    bands_.reserve((rows + kBandRows - 1) / kBandRows);
  }

  TextPool texts;
  FormatTable formats;
  std::vector<Formula> formulas;
  std::vector<NumberForm> numberForms;  // at most 255, by Cell::form

  // The segment that holds the cell, or none; the cell is its entry
  // (row - 1) % kBandRows. For a walk that reads only the fields it needs.
  const Segment* SegmentAt(int32_t row, int32_t column) const {
    const auto band = static_cast<size_t>(row - 1) / kBandRows;
    return row >= 1 && band < bands_.size() ? bands_[band].Find(column) : nullptr;
  }

private:
  // The segment of `column` in `band`, made when missing.
  Segment& SegmentFor(size_t band, int32_t column);
  // Stores a cell that is not blank in entry i of `band`'s segment of
  // `column`, made when missing; `at` walks the band's segments left to
  // right, so a row's cells in column order cost one pass.
  void PutAlong(Band& band, size_t i, size_t& at, int32_t column, const Cell& cell);
  // PermuteRows a column at a time, for the columns given.
  void PermuteColumns(size_t first, const std::vector<int32_t>& columns, const std::vector<size_t>& order);
  // Takes an emptied segment out of its band.
  void DropSegment(Band& band, size_t at);
  // Gives a segment out of any band back, its entries to its column's planes.
  void ReleaseSegment(Segment* segment);
  Segment* NewSegment(int32_t column);

  // A column's planes: blocks of entries for segments, each field of a
  // block's segments side by side; a dropped segment's entries wait in
  // `free` for the column's next.
  struct Planes {
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::vector<Segment> free;  // only the field pointers count
    size_t nextBlock = 1;
  };

  std::vector<Band> bands_;
  std::vector<Row> rows_;
  std::vector<ColumnInfo> columns_;
  // Segments (the headers) are carved from blocks of growing size; a dropped
  // one waits in freeSegments_ for the next. Their entries are in planes_, by
  // column.
  std::vector<std::unique_ptr<Segment[]>> segmentBlocks_;
  std::vector<Segment*> freeSegments_;
  size_t nextBlock_ = 8;
  std::vector<Planes> planes_;
  size_t segmentBytes_ = 0;
  size_t bandBytes_ = 0;  // the bands' lists of segments
  int32_t columnBound_ = 0;
};

template <class F>
void SheetData::ForEachStored(int32_t row, int32_t left, int32_t right, F&& f) const {
  const auto index = static_cast<size_t>(row - 1);
  if (row < 1 || index / kBandRows >= bands_.size()) return;
  const Band& band = bands_[index / kBandRows];
  const size_t i = index % kBandRows;
  const size_t begin = band.LowerBound(left);
  size_t end = begin;
  size_t held = 0;
  int32_t first = 0;
  int32_t last = 0;
  for (size_t k = begin; k < band.segments.size() && band.segments[k]->column <= right; ++k) {
    end = k + 1;
    if (band.segments[k]->Blank(i)) continue;
    if (held++ == 0) first = band.segments[k]->column;
    last = band.segments[k]->column;
  }
  if (held == 0) return;
  // A row of cells side by side holds the blanks between them unless they
  // lie far apart (past 64 columns, four times the cells held).
  const int32_t span = last - first + 1;
  const bool close = span <= 64 || span <= 4 * static_cast<int32_t>(held + 1);
  size_t k = begin;
  if (!close) {
    for (; k < end; ++k) {
      if (!band.segments[k]->Blank(i)) f(band.segments[k]->column, band.segments[k]->At(i));
    }
    return;
  }
  while (band.segments[k]->column < first) ++k;
  for (int32_t column = first; column <= last; ++column) {
    if (band.segments[k]->column == column) {
      f(column, band.segments[k++]->At(i));
    } else {
      f(column, Cell{});
    }
  }
}

}  // namespace spreadsheet::internal
