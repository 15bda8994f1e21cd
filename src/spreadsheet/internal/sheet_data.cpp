#include "spreadsheet/internal/sheet_data.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/poison.hpp"

namespace spreadsheet::internal {

std::string_view ErrorText(uint32_t id) {
  static constexpr std::string_view kTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  return id < std::size(kTexts) ? kTexts[id] : "#N/A";
}

namespace {

// A dense row wider than this many cells per stored cell (past a small
// width) goes sparse.
constexpr int32_t kDenseWidth = 64;
constexpr int32_t kDenseFactor = 4;

bool TooWide(int32_t span, size_t stored) {
  return span > kDenseWidth && span > kDenseFactor * static_cast<int32_t>(stored + 1);
}

void MakeSparse(Row& r) {
  // In place: a kept cell never moves right.
  size_t kept = 0;
  for (size_t i = 0; i < r.cells.size(); ++i) {
    if (r.cells[i].IsBlank()) continue;
    r.cells[kept] = r.cells[i];
    r.cells[kept++].column = static_cast<uint16_t>(r.first + static_cast<int32_t>(i));
  }
  r.cells.Truncate(kept);
  r.sparse = true;
  r.first = r.cells.empty() ? 0 : r.cells.front().column;
}

// Cells no block holds (freed blocks, the uncarved ends of chunks) are
// marked for the address sanitizer, so a stale reference into a row moved
// or cleared is caught where it reads.
void Poison(const Cell* cells, size_t count) { runtime::Poison(cells, count * sizeof(Cell)); }

void Unpoison(const Cell* cells, size_t count) { runtime::Unpoison(cells, count * sizeof(Cell)); }

// Block sizes by class: 1 to 16 cells one by one, then four steps to each
// doubling, so a block is never a quarter larger than asked.
constexpr uint32_t ClassSize(size_t k) {
  if (k < 16) return static_cast<uint32_t>(k + 1);
  const uint32_t base = uint32_t{16} << ((k - 16) / 4);
  return base + base / 4 * static_cast<uint32_t>((k - 16) % 4 + 1);
}

// The class of `base` (a power of two, 16 or more) plus `steps` quarters.
size_t ClassOf(uint32_t base, uint32_t steps) {
  return 16 + 4 * static_cast<size_t>(std::countr_zero(base) - 4) + steps - 1;
}

// The smallest class holding `count` cells (1 to kLargeCells).
size_t CeilClass(uint32_t count) {
  if (count <= 16) return count - 1;
  const uint32_t base = std::bit_floor(count - 1);
  const uint32_t step = base / 4;
  return ClassOf(base, (count - base + step - 1) / step);
}

// The largest class within `count` cells (1 to kLargeCells).
size_t FloorClass(uint32_t count) {
  if (count <= 16) return count - 1;
  const uint32_t base = std::bit_floor(count);
  return ClassOf(base, (count - base) / (base / 4));
}

static_assert(ClassSize(15) == 16 && ClassSize(16) == 20 && ClassSize(19) == 32 && ClassSize(20) == 40);
static_assert(ClassSize(43) == CellArena::kLargeCells);

}  // namespace

void CellBlock::EraseFront(size_t count) {
  std::copy(begin() + count, end(), begin());
  size_ -= static_cast<uint32_t>(count);
}

CellArena& CellArena::operator=(CellArena&& other) noexcept {
  chunks_ = std::move(other.chunks_);
  large_ = std::move(other.large_);
  free_ = std::exchange(other.free_, {});
  bump_ = std::exchange(other.bump_, nullptr);
  bumpEnd_ = std::exchange(other.bumpEnd_, nullptr);
  last_ = std::exchange(other.last_, nullptr);
  nextChunk_ = std::exchange(other.nextChunk_, 256);
  chunkBytes_ = std::exchange(other.chunkBytes_, 0);
  largeBytes_ = std::exchange(other.largeBytes_, 0);
  return *this;
}

void CellArena::NewChunk(uint32_t atLeast) {
  // The rest of the last chunk is a free block like any other.
  if (bump_ != bumpEnd_) Recycle(bump_, static_cast<uint32_t>(bumpEnd_ - bump_));
  const uint32_t cells = std::max(nextChunk_, atLeast);
  nextChunk_ = std::min<uint32_t>(nextChunk_ * 2, 1 << 16);
  // Not zeroed: a block's cells are written before they are read.
  chunks_.emplace_back(static_cast<Cell*>(::operator new(cells * sizeof(Cell))));
  chunkBytes_ += cells * sizeof(Cell);
  bump_ = chunks_.back().get();
  bumpEnd_ = bump_ + cells;
  Poison(bump_, cells);
  last_ = nullptr;
}

Cell* CellArena::Allocate(uint32_t& capacity) {
  if (capacity > kLargeCells) {
    large_.emplace_back(static_cast<Cell*>(::operator new(capacity * sizeof(Cell))));
    largeBytes_ += capacity * sizeof(Cell);
    return large_.back().get();
  }
  const size_t k = CeilClass(capacity);
  if (Cell* cells = free_[k]) {
    capacity = ClassSize(k);
    Unpoison(cells, capacity);
    std::memcpy(&free_[k], static_cast<const void*>(cells), sizeof(Cell*));
    return cells;
  }
  if (bumpEnd_ - bump_ < static_cast<std::ptrdiff_t>(capacity)) NewChunk(capacity);
  Unpoison(bump_, capacity);
  last_ = bump_;
  bump_ += capacity;
  return last_;
}

void CellArena::Recycle(Cell* cells, uint32_t capacity) {
  if (capacity > kLargeCells) {
    // From the back: a growing wide row gives back the newest block.
    const auto held = std::find_if(large_.rbegin(), large_.rend(), [&](const Memory& m) { return m.get() == cells; });
    largeBytes_ -= capacity * sizeof(Cell);
    std::swap(*held, large_.back());
    large_.pop_back();
    return;
  }
  if (cells == last_) {
    bump_ = last_;
    last_ = nullptr;
    Poison(cells, capacity);
    return;
  }
  const size_t k = FloorClass(capacity);
  Unpoison(cells, 1);
  std::memcpy(static_cast<void*>(cells), &free_[k], sizeof(Cell*));
  free_[k] = cells;
  Poison(cells, capacity);
}

void CellArena::Reserve(CellBlock& block, size_t count, bool exact) {
  if (count <= block.capacity_) return;
  const auto wanted = static_cast<uint32_t>(count);
  if (block.data_ != nullptr && block.data_ == last_ && wanted <= kLargeCells &&
      wanted <= static_cast<size_t>(bumpEnd_ - last_)) {
    Unpoison(bump_, static_cast<size_t>(block.data_ + wanted - bump_));
    bump_ = block.data_ + wanted;
    block.capacity_ = wanted;
    return;
  }
  // Half as much again, so a row filled cell by cell away from the chunk's
  // end is copied a logarithmic number of times.
  uint32_t capacity = exact ? wanted : std::max(wanted, block.capacity_ + block.capacity_ / 2);
  Cell* cells = Allocate(capacity);
  std::copy(block.begin(), block.end(), cells);
  if (block.capacity_ != 0) Recycle(block.data_, block.capacity_);
  block.data_ = cells;
  block.capacity_ = capacity;
}

void CellArena::Release(CellBlock& block) {
  if (block.capacity_ != 0) Recycle(block.data_, block.capacity_);
  block = CellBlock();
}

void CellArena::Resize(CellBlock& block, size_t count) {
  if (count > block.size_) {
    Reserve(block, count, false);
    std::fill(block.end(), block.data_ + count, Cell{});
  }
  block.size_ = static_cast<uint32_t>(count);
}

void CellArena::Insert(CellBlock& block, size_t at, size_t count, const Cell& cell) {
  Reserve(block, block.size_ + count, false);
  std::copy_backward(block.begin() + at, block.end(), block.end() + count);
  std::fill_n(block.begin() + at, count, cell);
  block.size_ += static_cast<uint32_t>(count);
}

void CellArena::Assign(CellBlock& block, const Cell* cells, size_t count) {
  block.size_ = 0;
  Reserve(block, count, true);
  std::copy(cells, cells + count, block.data_);
  block.size_ = static_cast<uint32_t>(count);
}

size_t Row::LowerBound(int32_t column) const {
  return static_cast<size_t>(
      std::lower_bound(cells.begin(), cells.end(), column, [](const Cell& c, int32_t col) { return c.column < col; }) -
      cells.begin());
}

Row& SheetData::RowRef(int32_t row) {
  if (row > static_cast<int32_t>(rows_.size())) rows_.resize(static_cast<size_t>(row));
  return rows_[static_cast<size_t>(row) - 1];
}

Cell& SheetData::Slot(int32_t row, int32_t column) {
  columnBound_ = std::max(columnBound_, column);
  Row& r = RowRef(row);
  if (r.first == 0) {
    r.first = column;
    r.sparse = false;
    arena_.Resize(r.cells, 1);
    return r.cells[0];
  }
  if (!r.sparse) {
    if (column >= r.first && column <= r.Last()) return r.cells[static_cast<size_t>(column - r.first)];
    if (TooWide(std::max(column, r.Last()) - std::min(column, r.first) + 1, r.cells.size())) {
      MakeSparse(r);
    } else if (column < r.first) {
      // Room for as many again on the left, so filling a row right to left
      // moves its cells a logarithmic number of times.
      const int32_t grow = std::min(std::max(r.first - column, static_cast<int32_t>(r.cells.size())), r.first - 1);
      arena_.Insert(r.cells, 0, static_cast<size_t>(grow), Cell{});
      r.first -= grow;
      return r.cells[static_cast<size_t>(column - r.first)];
    } else {
      arena_.Resize(r.cells, static_cast<size_t>(column - r.first) + 1);
      return r.cells[r.cells.size() - 1];
    }
  }
  const size_t at = r.LowerBound(column);
  if (at < r.cells.size() && r.cells[at].column == column) return r.cells[at];
  Cell cell;
  cell.column = static_cast<uint16_t>(column);
  arena_.Insert(r.cells, at, 1, cell);
  r.first = r.cells.front().column;
  return r.cells[at];
}

void SheetData::Put(int32_t row, int32_t column, const Cell& cell) {
  if (!cell.IsBlank()) {
    Cell& slot = Slot(row, column);
    const uint16_t kept = slot.column;
    slot = cell;
    slot.column = kept;
    return;
  }
  Row* r = RowAt(row);
  if (r == nullptr || r->Find(column) == nullptr) return;
  Cell& slot = *r->Find(column);
  const uint16_t kept = slot.column;
  slot = Cell{};
  slot.column = kept;
  Trim(*r);
}

void SheetData::TakeSlice(int32_t row, int32_t left, int32_t right, std::vector<Cell>& out) {
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(right - left + 1));
  Row* r = RowAt(row);
  if (r == nullptr || r->first == 0 || r->Last() < left || r->first > right) return;
  if (r->first >= left && r->Last() <= right) {
    for (size_t i = 0; i < r->cells.size(); ++i) out[start + static_cast<size_t>(r->ColumnAt(i) - left)] = r->cells[i];
    arena_.Release(r->cells);
    r->first = 0;
    r->sparse = false;
    return;
  }
  for (size_t i = r->sparse ? r->LowerBound(left) : static_cast<size_t>(std::max(left - r->first, 0));
       i < r->cells.size() && r->ColumnAt(i) <= right; ++i) {
    Cell& cell = r->cells[i];
    out[start + static_cast<size_t>(r->ColumnAt(i) - left)] = cell;
    const uint16_t kept = cell.column;
    cell = Cell{};
    cell.column = kept;
  }
  Trim(*r);
}

void SheetData::PutSlice(int32_t row, int32_t left, const Cell* cells, size_t count) {
  size_t begin = 0;
  size_t end = count;
  while (begin < end && cells[begin].IsBlank()) ++begin;
  while (end > begin && cells[end - 1].IsBlank()) --end;
  if (begin == end) return;
  Row& r = RowRef(row);
  const int32_t first = left + static_cast<int32_t>(begin);
  const int32_t last = left + static_cast<int32_t>(end) - 1;
  columnBound_ = std::max(columnBound_, last);
  if (r.first == 0 && !TooWide(last - first + 1, end - begin)) {
    r.first = first;
    r.sparse = false;
    arena_.Assign(r.cells, cells + begin, end - begin);
    return;
  }
  for (size_t i = begin; i < end; ++i) {
    if (!cells[i].IsBlank()) Put(row, left + static_cast<int32_t>(i), cells[i]);
  }
}

void SheetData::AssignRow(int32_t row, int32_t first, const Cell* cells, size_t count) {
  Row& r = RowRef(row);
  r.first = first;
  r.sparse = false;
  arena_.Assign(r.cells, cells, count);
  columnBound_ = std::max(columnBound_, r.Last());
}

void SheetData::ReserveCells(int32_t row, size_t count) {
  if (Row* r = RowAt(row)) arena_.Reserve(r->cells, count, true);
}

void SheetData::ClearRow(int32_t row) {
  Row* r = RowAt(row);
  if (r == nullptr) return;
  arena_.Release(r->cells);
  *r = Row{};
}

void SheetData::InsertRows(int32_t row, int32_t count) {
  if (row - 1 >= static_cast<int32_t>(rows_.size())) return;
  const size_t old = rows_.size();
  rows_.resize(old + static_cast<size_t>(count));
  std::rotate(rows_.begin() + (row - 1), rows_.begin() + static_cast<std::ptrdiff_t>(old), rows_.end());
  if (rows_.size() > static_cast<size_t>(kMaxRows)) {
    for (size_t i = static_cast<size_t>(kMaxRows); i < rows_.size(); ++i) arena_.Release(rows_[i].cells);
    rows_.resize(static_cast<size_t>(kMaxRows));
  }
}

void SheetData::ClearValues(const Area& area) {
  const int32_t last = std::min(area.bottom, RowCount());
  for (int32_t row = area.top; row <= last; ++row) {
    Row& r = rows_[static_cast<size_t>(row) - 1];
    if (r.first == 0) continue;
    for (size_t i = r.sparse ? r.LowerBound(area.left) : static_cast<size_t>(std::max(area.left - r.first, 0));
         i < r.cells.size() && r.ColumnAt(i) <= area.right; ++i) {
      Cell& cell = r.cells[i];
      const uint32_t format = cell.format;
      const uint16_t kept = cell.column;
      cell = Cell{};
      cell.format = format;
      cell.column = kept;
    }
    Trim(r);
  }
}

void SheetData::Trim(Row& row) {
  if (row.sparse) {
    row.cells.EraseIf([](const Cell& c) { return c.IsBlank(); });
    if (row.cells.empty()) {
      row.first = 0;
      row.sparse = false;
    } else {
      row.first = row.cells.front().column;
    }
    return;
  }
  size_t begin = 0;
  size_t end = row.cells.size();
  while (begin < end && row.cells[begin].IsBlank()) ++begin;
  while (end > begin && row.cells[end - 1].IsBlank()) --end;
  if (begin == end) {
    row.cells.Clear();
    row.first = 0;
    return;
  }
  row.cells.Truncate(end);
  if (begin > 0) {
    row.cells.EraseFront(begin);
    row.first += static_cast<int32_t>(begin);
  }
}

bool SheetData::UsedArea(Area& area) const {
  bool any = false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    size_t begin = 0;
    size_t end = r.cells.size();
    while (begin < end && r.cells[begin].IsBlank()) ++begin;
    while (end > begin && r.cells[end - 1].IsBlank()) --end;
    if (begin == end) continue;
    const int32_t row = static_cast<int32_t>(i) + 1;
    const int32_t left = r.ColumnAt(begin);
    const int32_t right = r.ColumnAt(end - 1);
    if (!any) {
      area = {row, left, row, right};
      any = true;
    } else {
      area = Bounding(area, {row, left, row, right});
    }
  }
  return any;
}

double SheetData::ColumnWidth(int32_t column) const {
  if (column < 1 || column > static_cast<int32_t>(columns_.size())) return kStandardColumnWidth;
  const ColumnInfo& info = columns_[static_cast<size_t>(column) - 1];
  if (info.hidden) return 0;
  return info.width < 0 ? kStandardColumnWidth : info.width;
}

bool SheetData::ColumnHidden(int32_t column) const {
  return column >= 1 && column <= static_cast<int32_t>(columns_.size()) &&
         columns_[static_cast<size_t>(column) - 1].hidden;
}

ColumnInfo& SheetData::Column(int32_t column) {
  if (column > static_cast<int32_t>(columns_.size())) columns_.resize(static_cast<size_t>(column));
  return columns_[static_cast<size_t>(column) - 1];
}

uint32_t SheetData::AddFormula(Formula formula) {
  formulas.push_back(std::move(formula));
  return static_cast<uint32_t>(formulas.size() - 1);
}

size_t SheetData::MemoryUsage() const {
  size_t bytes = rows_.capacity() * sizeof(Row) + columns_.capacity() * sizeof(ColumnInfo) + arena_.MemoryUsage();
  bytes += texts.MemoryUsage() + formats.MemoryUsage() + formulas.capacity() * sizeof(Formula) +
           numberForms.capacity() * sizeof(NumberForm);
  for (const Formula& f : formulas) bytes += f.text.capacity() + f.cachedText.capacity();
  return bytes;
}

}  // namespace spreadsheet::internal
