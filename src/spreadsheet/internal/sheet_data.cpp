#include "spreadsheet/internal/sheet_data.hpp"

#include <algorithm>

namespace spreadsheet::internal {

std::string_view ErrorText(uint32_t id) {
  static constexpr std::string_view kTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  return id < std::size(kTexts) ? kTexts[id] : "#N/A";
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
    r.cells.resize(1);
    return r.cells[0];
  }
  if (column < r.first) {
    r.cells.insert(r.cells.begin(), static_cast<size_t>(r.first - column), Cell{});
    r.first = column;
    return r.cells[0];
  }
  if (column > r.Last()) r.cells.resize(static_cast<size_t>(column - r.first) + 1);
  return r.cells[static_cast<size_t>(column - r.first)];
}

void SheetData::Put(int32_t row, int32_t column, const Cell& cell) {
  if (!cell.IsBlank()) {
    Slot(row, column) = cell;
    return;
  }
  Row* r = RowAt(row);
  if (r == nullptr || r->Find(column) == nullptr) return;
  r->cells[static_cast<size_t>(column - r->first)] = Cell{};
  Trim(*r);
}

void SheetData::TakeSlice(int32_t row, int32_t left, int32_t right, std::vector<Cell>& out) {
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(right - left + 1));
  Row* r = RowAt(row);
  if (r == nullptr || r->first == 0 || r->Last() < left || r->first > right) return;
  if (r->first >= left && r->Last() <= right) {
    std::copy(r->cells.begin(), r->cells.end(), out.begin() + static_cast<std::ptrdiff_t>(start + (r->first - left)));
    r->cells.clear();
    r->cells.shrink_to_fit();
    r->first = 0;
    return;
  }
  for (int32_t column = std::max(left, r->first); column <= std::min(right, r->Last()); ++column) {
    Cell& cell = r->cells[static_cast<size_t>(column - r->first)];
    out[start + static_cast<size_t>(column - left)] = cell;
    cell = Cell{};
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
  if (r.first == 0) {
    r.first = first;
    r.cells.assign(cells + begin, cells + end);
    return;
  }
  Slot(row, last);
  Slot(row, first);
  for (size_t i = begin; i < end; ++i) {
    if (!cells[i].IsBlank()) r.cells[static_cast<size_t>(left + static_cast<int32_t>(i) - r.first)] = cells[i];
  }
}

void SheetData::AssignRow(int32_t row, int32_t first, const Cell* cells, size_t count) {
  Row& r = RowRef(row);
  r.first = first;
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
    const int32_t to = std::min(area.right, r.Last());
    for (int32_t column = std::max(area.left, r.first); column <= to; ++column) {
      Cell& cell = r.cells[static_cast<size_t>(column - r.first)];
      const uint32_t format = cell.format;
      cell = Cell{};
      cell.format = format;
    }
    Trim(r);
  }
}

void SheetData::Trim(Row& row) {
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
    const int32_t left = r.first + static_cast<int32_t>(begin);
    const int32_t right = r.first + static_cast<int32_t>(end) - 1;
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
