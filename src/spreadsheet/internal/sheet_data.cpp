#include "spreadsheet/internal/sheet_data.hpp"

#include <algorithm>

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
  std::vector<Cell> kept;
  for (size_t i = 0; i < r.cells.size(); ++i) {
    if (r.cells[i].IsBlank()) continue;
    kept.push_back(r.cells[i]);
    kept.back().column = static_cast<uint16_t>(r.first + static_cast<int32_t>(i));
  }
  r.cells = std::move(kept);
  r.sparse = true;
  r.first = r.cells.empty() ? 0 : r.cells.front().column;
}

}  // namespace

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
    r.cells.resize(1);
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
      r.cells.insert(r.cells.begin(), static_cast<size_t>(grow), Cell{});
      r.first -= grow;
      return r.cells[static_cast<size_t>(column - r.first)];
    } else {
      r.cells.resize(static_cast<size_t>(column - r.first) + 1);
      return r.cells.back();
    }
  }
  const size_t at = r.LowerBound(column);
  if (at < r.cells.size() && r.cells[at].column == column) return r.cells[at];
  Cell cell;
  cell.column = static_cast<uint16_t>(column);
  const auto placed = r.cells.insert(r.cells.begin() + static_cast<std::ptrdiff_t>(at), cell);
  r.first = r.cells.front().column;
  return *placed;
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
    r->cells.clear();
    r->cells.shrink_to_fit();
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
    r.cells.assign(cells + begin, cells + end);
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
  r.cells.assign(cells, cells + count);
  columnBound_ = std::max(columnBound_, r.Last());
}

void SheetData::InsertRows(int32_t row, int32_t count) {
  if (row - 1 >= static_cast<int32_t>(rows_.size())) return;
  rows_.insert(rows_.begin() + (row - 1), static_cast<size_t>(count), Row{});
  if (rows_.size() > static_cast<size_t>(kMaxRows)) rows_.resize(static_cast<size_t>(kMaxRows));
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
    std::erase_if(row.cells, [](const Cell& c) { return c.IsBlank(); });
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
    row.cells.clear();
    row.first = 0;
    return;
  }
  if (end < row.cells.size()) row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(end), row.cells.end());
  if (begin > 0) {
    row.cells.erase(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(begin));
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
  size_t bytes = rows_.capacity() * sizeof(Row) + columns_.capacity() * sizeof(ColumnInfo);
  for (const Row& r : rows_) bytes += r.cells.capacity() * sizeof(Cell);
  bytes += texts.MemoryUsage() + formats.MemoryUsage() + formulas.capacity() * sizeof(Formula);
  for (const Formula& f : formulas) bytes += f.text.capacity() + f.cachedText.capacity();
  return bytes;
}

}  // namespace spreadsheet::internal
