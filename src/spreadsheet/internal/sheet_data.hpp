// A sheet's cells as the design lays them out: a vector of rows; a row holds
// its cells densely from its first used column, with its height and hidden
// flag, or, when its cells lie far apart, only the cells it holds, each
// knowing its column (so a row with cells in A and XFD costs two cells, not
// 16,384). A cell is 16 bytes: its kind, a format id, and a double or a 32-bit
// id (of a text in the sheet's pool, a formula in the sheet's list, or an
// error value), and in a byte left over the form a number was read in.
// Formats, texts, formulas and number forms belong to the sheet, so a sheet
// moves between workbooks without touching a cell.
//
// Rows' cells are carved from chunks the sheet holds (CellArena), not one
// heap block a row: rows filled in order lie side by side, so walking a
// column reads memory in order, and a row costs no allocation of its own.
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
  uint16_t column = 0;  // set only in a sparse row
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

// A row's cells in its sheet's arena. Only the sheet gives a block memory
// or takes it back; moving a block hands it over and leaves the source empty.
class CellBlock {
public:
  CellBlock() = default;
  CellBlock(CellBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  // The block overwritten must hold no memory: the sheet takes it back first.
  CellBlock& operator=(CellBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  Cell* data() { return data_; }
  const Cell* data() const { return data_; }
  Cell* begin() { return data_; }
  Cell* end() { return data_ + size_; }
  const Cell* begin() const { return data_; }
  const Cell* end() const { return data_ + size_; }
  Cell& operator[](size_t i) { return data_[i]; }
  const Cell& operator[](size_t i) const { return data_[i]; }
  const Cell& front() const { return data_[0]; }
  const Cell& back() const { return data_[size_ - 1]; }

  // Changes that need no memory.
  void Clear() { size_ = 0; }
  void Truncate(size_t size) { size_ = static_cast<uint32_t>(size); }
  void EraseFront(size_t count);
  template <class Pred>
  void EraseIf(Pred&& pred) {
    size_ = static_cast<uint32_t>(std::remove_if(begin(), end(), pred) - begin());
  }

private:
  friend class CellArena;
  Cell* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// Memory for one sheet's cell blocks. Blocks are carved in turn from chunks
// of growing size; the block carved last grows where it lies, so a row filled
// cell by cell is neither copied nor left with spare room. A freed block
// waits in a list by size for the next block of that size; a block wider
// than kLargeCells has its own allocation. Everything goes with the arena.
class CellArena {
public:
  static constexpr uint32_t kLargeCells = 2048;

  CellArena() = default;
  CellArena(CellArena&& other) noexcept { *this = std::move(other); }
  CellArena& operator=(CellArena&& other) noexcept;

  // Room for `count` cells, the cells held kept; `exact` asks for no spare
  // room (a block about to be filled whole).
  void Reserve(CellBlock& block, size_t count, bool exact);
  // Gives the block's memory back; the block is left empty.
  void Release(CellBlock& block);
  // Blank cells up to `count`, or the block cut to it.
  void Resize(CellBlock& block, size_t count);
  // `count` copies of `cell` before index `at`.
  void Insert(CellBlock& block, size_t at, size_t count, const Cell& cell);
  void Assign(CellBlock& block, const Cell* cells, size_t count);
  // Bytes held: every chunk and large block.
  size_t MemoryUsage() const { return chunkBytes_ + largeBytes_; }

private:
  struct FreeMemory {
    void operator()(Cell* cells) const { ::operator delete(cells); }
  };
  using Memory = std::unique_ptr<Cell, FreeMemory>;
  static constexpr size_t kClasses = 44;  // 1..16 cells, then four a doubling up to kLargeCells

  Cell* Allocate(uint32_t& capacity);
  void NewChunk(uint32_t atLeast);
  void Recycle(Cell* cells, uint32_t capacity);

  std::vector<Memory> chunks_;
  std::vector<Memory> large_;
  std::array<Cell*, kClasses> free_{};  // each freed block holds the next one's address
  Cell* bump_ = nullptr;                // the part of the last chunk not carved yet
  Cell* bumpEnd_ = nullptr;
  Cell* last_ = nullptr;  // the block carved last, while it ends at bump_
  uint32_t nextChunk_ = 256;
  size_t chunkBytes_ = 0;
  size_t largeBytes_ = 0;
};

struct Row {
  CellBlock cells;  // dense: columns first .. first + size - 1; sparse: by column
  int32_t first = 0;        // 0 while the row holds no cell
  float height = 0;         // 0: the standard height
  bool hidden = false;
  bool sparse = false;

  int32_t Last() const {
    if (sparse) return cells.back().column;
    return first + static_cast<int32_t>(cells.size()) - 1;
  }
  int32_t ColumnAt(size_t i) const { return sparse ? cells[i].column : first + static_cast<int32_t>(i); }
  // The index of the first stored cell at or right of `column`.
  size_t LowerBound(int32_t column) const;
  const Cell* Find(int32_t column) const {
    if (first == 0) return nullptr;
    if (sparse) {
      const size_t at = LowerBound(column);
      return at < cells.size() && cells[at].column == column ? &cells[at] : nullptr;
    }
    const int32_t at = column - first;
    return (at >= 0 && at < static_cast<int32_t>(cells.size())) ? &cells[static_cast<size_t>(at)] : nullptr;
  }
  Cell* Find(int32_t column) { return const_cast<Cell*>(static_cast<const Row&>(*this).Find(column)); }
  // Calls f(column, cell) for each stored cell of columns left..right.
  template <class F>
  void ForEach(int32_t left, int32_t right, F&& f) const {
    if (first == 0) return;
    for (size_t i = sparse ? LowerBound(left) : static_cast<size_t>(std::max(left - first, 0)); i < cells.size(); ++i) {
      const int32_t column = ColumnAt(i);
      if (column > right) break;
      f(column, cells[i]);
    }
  }
  bool HasProperties() const { return height != 0 || hidden; }
};
static_assert(sizeof(Row) == 32);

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
  size_t RowCapacity() const { return rows_.capacity(); }

  const Cell* Find(int32_t row, int32_t column) const {
    const Row* r = RowAt(row);
    return r ? r->Find(column) : nullptr;
  }
  // The cell, made when missing (its row widened to reach it).
  Cell& Slot(int32_t row, int32_t column);
  // Stores `cell` (a blank one clears the slot).
  void Put(int32_t row, int32_t column, const Cell& cell);
  // Removes the cells of columns left..right of a row and hands them back
  // (blank cells where none was stored), left to right.
  void TakeSlice(int32_t row, int32_t left, int32_t right, std::vector<Cell>& out);
  // Puts cells from `cells` into columns left.. of a row; those columns must
  // hold nothing yet.
  void PutSlice(int32_t row, int32_t left, const Cell* cells, size_t count);
  // Gives an empty row its cells, columns first.. (an import's rows).
  void AssignRow(int32_t row, int32_t first, const Cell* cells, size_t count);
  // Room for `count` cells in a row that holds some: a row read from a file
  // is sized once.
  void ReserveCells(int32_t row, size_t count);
  // Empties a row of its cells, height and hidden flag.
  void ClearRow(int32_t row);
  // Inserts `count` empty rows before `row` (rows past the sheet's end are
  // dropped: the caller checks they are blank).
  void InsertRows(int32_t row, int32_t count);
  // Empties the stored cells of an area, keeping their formats.
  void ClearValues(const Area& area);
  // Drops blank cells from the ends of a row.
  static void Trim(Row& row);

  // The rectangle of stored cells that are not blank; nothing for none.
  bool UsedArea(Area& area) const;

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
  // Gives back spare capacity of the row list (after an import) when it is
  // worth copying every row for.
  void ShrinkRows() {
    if (rows_.capacity() - rows_.size() > rows_.size() / 8) rows_.shrink_to_fit();
  }
  void ReserveRows(size_t rows) { rows_.reserve(rows); }
  std::vector<Row>& Rows() { return rows_; }

  TextPool texts;
  FormatTable formats;
  std::vector<Formula> formulas;
  std::vector<NumberForm> numberForms;  // at most 255, by Cell::form

private:
  // Rows hold memory of arena_: it goes after them.
  CellArena arena_;
  std::vector<Row> rows_;
  std::vector<ColumnInfo> columns_;
  int32_t columnBound_ = 0;
};

}  // namespace spreadsheet::internal
