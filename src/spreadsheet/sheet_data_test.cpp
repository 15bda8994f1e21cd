#include "spreadsheet/internal/sheet_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace spreadsheet::internal {
namespace {

Cell NumberCell(double value, uint32_t format = 0) { return Cell::Number(value, format); }

// What a stored cell says, whatever row layout holds it.
struct Held {
  CellKind kind;
  double number;
  uint32_t format;
  bool operator==(const Held&) const = default;
};

using Model = std::map<std::pair<int32_t, int32_t>, Held>;

void ExpectSame(const SheetData& data, const Model& model) {
  Model stored;
  for (int32_t row = 1; row <= data.RowCount(); ++row) {
    const Band* band = data.BandAt(static_cast<size_t>(row - 1) / kBandRows);
    if (band == nullptr || band->segments.empty()) {
      row += kBandRows - 1 - (row - 1) % kBandRows;  // no cells in this band's rows
      continue;
    }
    data.ForEachStored(row, 1, kMaxColumns, [&](int32_t column, const Cell& cell) {
      if (!cell.IsBlank()) stored[{row, column}] = {cell.kind, cell.number, cell.format};
    });
  }
  ASSERT_EQ(stored, model);
  // Each segment's counts agree with its entries: walks trust them.
  for (size_t b = 0; const Band* band = data.BandAt(b); ++b) {
    for (const Segment* segment : band->segments) {
      uint32_t held = 0;
      uint32_t numbers = 0;
      for (int32_t i = 0; i < kBandRows; ++i) {
        held += segment->Blank(static_cast<size_t>(i)) ? 0 : 1;
        numbers += segment->kind[i] == CellKind::Number ? 1 : 0;
      }
      ASSERT_EQ(segment->stored, held) << "column " << segment->column << ", band " << b;
      ASSERT_EQ(segment->numbers, numbers) << "column " << segment->column << ", band " << b;
    }
  }
}

// Every way the sheet changes its cells, at random, against a plain map:
// narrow and wide rows, cells far apart, numbers and texts overwriting each
// other, segments emptied, freed and handed out again.
TEST(CellStore, EditsKeepEveryCellWhateverTheRowsMemory) {
  SheetData data;
  Model model;
  std::mt19937 random(52);
  auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
  auto column = [&] { return pick(0, 9) == 0 ? pick(1, 5000) : pick(1, 40); };
  double next = 1;
  std::vector<Cell> slice;
  for (int step = 0; step < 1500; ++step) {
    const int32_t row = pick(1, 60);
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2: {
        const int32_t c = column();
        const uint32_t format = pick(0, 4) == 0 ? 1 : 0;
        const Cell cell = pick(0, 3) == 0 ? Cell::WithId(CellKind::Text, static_cast<uint32_t>(next), format)
                                          : NumberCell(next, format);
        ++next;
        data.Put(row, c, cell);
        model[{row, c}] = {cell.kind, cell.number, format};
        break;
      }
      case 3: {  // a blank overwrites
        const int32_t c = column();
        data.Put(row, c, Cell{});
        model.erase({row, c});
        break;
      }
      case 4: {  // cut from one row, pasted into another
        const int32_t left = pick(1, 30);
        const int32_t right = left + pick(0, pick(0, 60) == 0 ? 3000 : 12);
        const int32_t to = pick(1, 60);
        slice.clear();
        data.TakeSlice(row, left, right, slice);
        for (int32_t c = left; c <= right; ++c) {
          const Cell& cell = slice[static_cast<size_t>(c - left)];
          const auto found = model.find({row, c});
          ASSERT_EQ(found != model.end(), !cell.IsBlank()) << "row " << row << " column " << c;
          if (found != model.end()) {
            EXPECT_EQ(found->second, (Held{cell.kind, cell.number, cell.format}));
            model.erase(found);
          }
        }
        std::vector<Cell> overwritten;
        data.TakeSlice(to, left, right, overwritten);
        for (int32_t c = left; c <= right; ++c) model.erase({to, c});
        data.PutSlice(to, left, slice.data(), slice.size());
        for (int32_t c = left; c <= right; ++c) {
          const Cell& cell = slice[static_cast<size_t>(c - left)];
          if (!cell.IsBlank()) model[{to, c}] = {cell.kind, cell.number, cell.format};
        }
        break;
      }
      case 5: {  // a whole row written at once, as an import does
        bool held = false;
        data.ForEachStored(row, 1, kMaxColumns, [&](int32_t, const Cell&) { held = true; });
        if (held) break;
        const int32_t first = pick(1, 20);
        std::vector<Cell> cells(static_cast<size_t>(pick(1, pick(0, 60) == 0 ? 2500 : 15)));
        for (size_t i = 0; i < cells.size(); ++i) {
          cells[i] = NumberCell(next);
          model[{row, first + static_cast<int32_t>(i)}] = {CellKind::Number, next++, 0};
        }
        data.AssignRow(row, first, cells.data(), cells.size());
        break;
      }
      case 6: {  // a row filled right to left, cell by cell
        const int32_t width = pick(1, 40);
        for (int32_t c = 60 + width; c > 60; --c) {
          data.Put(row, c, NumberCell(next));
          model[{row, c}] = {CellKind::Number, next++, 0};
        }
        break;
      }
      case 7: {
        const int32_t count = pick(1, 3);
        data.InsertRows(row, count);
        if (row > data.RowCount()) break;
        // From the last row up, so no key moves onto one not moved yet.
        for (auto it = model.end(); it != model.begin() && std::prev(it)->first.first >= row;) {
          auto node = model.extract(std::prev(it));
          node.key().first += count;
          it = model.insert(std::move(node)).position;
        }
        break;
      }
      case 8: {
        data.ClearRow(row);
        std::erase_if(model, [&](const auto& entry) { return entry.first.first == row; });
        break;
      }
      case 9: {
        const Area area{row, pick(1, 20), row + pick(0, 3), pick(20, 60)};
        data.ClearValues(area);
        for (auto it = model.begin(); it != model.end();) {
          const auto [r, c] = it->first;
          if (r >= area.top && r <= area.bottom && c >= area.left && c <= area.right) {
            it->second.kind = CellKind::Empty;
            it->second.number = 0;
            if (it->second.format == 0) {
              it = model.erase(it);
              continue;
            }
          }
          ++it;
        }
        break;
      }
    }
    if (step % 250 == 0) {
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_NO_FATAL_FAILURE(ExpectSame(data, model));
    }
  }
  ExpectSame(data, model);

  // A sheet moved elsewhere keeps its cells.
  const SheetData moved = std::move(data);
  ExpectSame(moved, model);
}

// A column's cells lie side by side, a band of rows at a time, and its
// bands' values follow each other in its plane; a full sheet takes about
// what 16-byte cells would.
TEST(CellStore, AColumnsNumbersLieSideBySide) {
  SheetData data;
  for (int32_t row = 1; row <= 300; ++row) {
    for (int32_t column = 2; column <= 10; ++column) data.Put(row, column, NumberCell(row * 100.0 + column));
  }
  const Segment* column = data.BandAt(1)->Find(3);
  ASSERT_NE(column, nullptr);
  for (int32_t i = 0; i < kBandRows; ++i) EXPECT_EQ(column->value[i], (kBandRows + i + 1) * 100.0 + 3);
  EXPECT_EQ(column->numbers, static_cast<uint32_t>(kBandRows));
  for (size_t band = 4; band <= 6; ++band) {
    EXPECT_EQ(data.BandAt(band)->Find(3)->value, data.BandAt(band - 1)->Find(3)->value + kBandRows) << band;
  }
  EXPECT_LE(data.CellBytes(), 300 * 9 * sizeof(Cell) * 2);
  EXPECT_EQ(data.Find(300, 10)->number, 30010.0);
  EXPECT_FALSE(data.Find(300, 11));
}

// Freed segments are handed out again: moving cells back and forth, or
// clearing rows and filling them again, holds no more memory than once.
TEST(CellStore, FreedRowsAreReused) {
  for (const int32_t width : {5, 40, 3000}) {
    SheetData data;
    std::vector<Cell> row(static_cast<size_t>(width), NumberCell(1));
    for (int32_t r = 1; r <= 20; ++r) data.AssignRow(r, 1, row.data(), row.size());
    std::vector<Cell> slice;
    size_t settled = 0;
    for (int round = 0; round < 200; ++round) {
      const int32_t from = 1 + round % 20;
      const int32_t to = 21 + round % 7;
      slice.clear();
      data.TakeSlice(from, 1, width, slice);
      data.ClearRow(to);
      data.PutSlice(to, 1, slice.data(), slice.size());
      data.ClearRow(to);
      data.AssignRow(from, 1, row.data(), row.size());
      if (round == 20) settled = data.MemoryUsage();
    }
    EXPECT_EQ(data.MemoryUsage(), settled) << width << " cells a row";
    EXPECT_LE(data.MemoryUsage(), 2 * 22 * row.size() * sizeof(Cell) + 64 * 1024) << width << " cells a row";
  }
}

// A few columns side by side, one far right, formats alone, and a cell near
// the sheet's last row, so moves split bands, keep whole ones and drop cells.
Model Fill(SheetData& data, bool nearEnd = false) {
  Model model;
  double next = 1;
  auto put = [&](int32_t row, int32_t column, uint32_t format) {
    data.Put(row, column, NumberCell(next, format));
    model[{row, column}] = {CellKind::Number, next++, format};
  };
  for (int32_t row = 1; row <= 150; ++row) {
    for (int32_t column = 1; column <= 4; ++column) {
      if ((row + column) % 3 != 0) put(row, column, 0);
    }
    if (row % 7 == 0) put(row, kMaxColumns, 0);
    if (row % 11 == 0) {
      Cell formatOnly;
      formatOnly.format = 2;
      data.Put(row, 9, formatOnly);
      model[{row, 9}] = {CellKind::Empty, 0, 2};
    }
  }
  if (nearEnd) put(kMaxRows - 40, 2, 1);
  return model;
}

TEST(CellStore, InsertedRowsTakeEveryCellDown) {
  struct Case {
    int32_t row;
    int32_t count;
    bool nearEnd;
  };
  const Case cases[] = {{1, 1, false},   {1, 32, true},   {33, 64, false},  {5, 32, false},
                        {5, 40, true},   {20, 3, false},  {150, 100, false}, {149, 1, false},
                        {1, 97, false},  {64, 5, false},  {1, kMaxRows - 60, true}, {100, kMaxRows - 100, true}};
  for (const auto& [row, count, nearEnd] : cases) {
    SCOPED_TRACE("row " + std::to_string(row) + " count " + std::to_string(count));
    SheetData data;
    const Model before = Fill(data, nearEnd);
    data.InsertRows(row, count);
    Model model;
    for (const auto& [at, held] : before) {
      const int32_t to = at.first < row ? at.first : at.first + count;
      if (to <= kMaxRows) model[{to, at.second}] = held;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSame(data, model));
    // What the moved rows freed is used again: ten more moves hold less than
    // twice what one does (a sheet that kept each move's old cells would
    // hold ten times as much; a column's planes may double once).
    data.InsertRows(1, 1);
    const size_t bytes = data.CellBytes();
    for (int i = 0; i < 10; ++i) data.InsertRows(1, 1);
    EXPECT_LT(data.CellBytes(), bytes * 2);
  }
}

TEST(CellStore, PermutedRowsTakeTheirCells) {
  struct Case {
    int32_t top;
    size_t rows;
    int32_t left;
    int32_t right;
    bool diagonal;  // each row's cell in a column of its own
  };
  const Case cases[] = {{1, 150, 1, kMaxColumns, false}, {1, 150, 2, 3, false},    {10, 50, 1, 4, false},
                        {40, 24, 3, kMaxColumns, false}, {100, 200, 1, 9, false},  {1, 8, 4, 4, false},
                        {1, 150, 1, kMaxColumns, true},  {20, 300, 1, kMaxColumns, true}, {5, 40, 100, 9000, true}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE("top " + std::to_string(c.top) + " rows " + std::to_string(c.rows) + (c.diagonal ? " diagonal" : ""));
    SheetData data;
    Model model;
    if (c.diagonal) {
      for (int32_t row = 1; row <= 150; ++row) {
        const int32_t column = 1 + row * 97 % 16000;
        data.Put(row, column, NumberCell(row, row % 2));
        model[{row, column}] = {CellKind::Number, static_cast<double>(row), static_cast<uint32_t>(row % 2)};
      }
    } else {
      model = Fill(data);
    }
    std::vector<size_t> order(c.rows);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Some rows stay where they are.
    std::shuffle(order.begin() + static_cast<std::ptrdiff_t>(c.rows / 4), order.end(), random);
    data.PermuteRows(c.top, c.left, c.right, order);
    Model expected;
    for (const auto& [at, held] : model) {
      const auto [row, column] = at;
      const bool inside = row >= c.top && row < c.top + static_cast<int32_t>(c.rows) && column >= c.left &&
                          column <= c.right;
      if (!inside) expected[at] = held;
    }
    for (size_t k = 0; k < c.rows; ++k) {
      const int32_t from = c.top + static_cast<int32_t>(order[k]);
      for (auto it = model.lower_bound({from, c.left}); it != model.end() && it->first.first == from &&
                                                         it->first.second <= c.right;
           ++it) {
        expected[{c.top + static_cast<int32_t>(k), it->first.second}] = it->second;
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSame(data, expected));
  }
}

// A cell in the first and the last column of each band of rows down the
// whole sheet: inserting a row at the top and sorting the sheet move what it
// holds, without a walk over every row's every column.
TEST(CellStore, SparseWideSheetsMoveWhatTheyHold) {
  SheetData data;
  for (int32_t row = 1; row <= kMaxRows; row += kBandRows) {
    data.Put(row, 1, NumberCell(row));
    data.Put(row, kMaxColumns, NumberCell(-row));
  }
  const size_t bytes = data.CellBytes();
  data.InsertRows(1, 1);
  EXPECT_FALSE(data.Find(1, 1));
  EXPECT_EQ(data.Find(2, 1)->number, 1.0);
  EXPECT_EQ(data.Find(2, kMaxColumns)->number, -1.0);
  EXPECT_EQ(data.Find(kMaxRows - kBandRows + 2, kMaxColumns)->number, -(kMaxRows - kBandRows + 1.0));
  EXPECT_LE(data.CellBytes(), bytes + bytes / 8);

  // Upside down.
  std::vector<size_t> order(static_cast<size_t>(kMaxRows));
  for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  data.PermuteRows(1, 1, kMaxColumns, order);
  EXPECT_EQ(data.Find(kMaxRows - 1, 1)->number, 1.0);
  EXPECT_EQ(data.Find(kBandRows - 1, kMaxColumns)->number, -(kMaxRows - kBandRows + 1.0));
  EXPECT_FALSE(data.Find(kMaxRows, 1));
  EXPECT_LE(data.CellBytes(), 3 * bytes);
}

// Texts that differ in one byte anywhere, or only in length (a trailing NUL
// too), are different texts; the same text always has the same id.
TEST(TextPool, EveryDifferenceMakesADifferentText) {
  TextPool pool;
  std::vector<std::string> texts = {""};
  for (size_t length = 1; length <= 40; ++length) {
    const std::string base(length, 'a');
    texts.push_back(base);
    texts.push_back(base + '\0');
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      texts.push_back(changed);
    }
  }
  std::vector<uint32_t> ids;
  for (const std::string& text : texts) ids.push_back(pool.Intern(text));
  ASSERT_EQ(pool.Count(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(pool.Intern(texts[i]), ids[i]) << i;
    EXPECT_EQ(pool.Get(ids[i]), texts[i]) << i;
  }
}

}  // namespace
}  // namespace spreadsheet::internal
