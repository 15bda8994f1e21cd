#include "spreadsheet/internal/sheet_data.hpp"

#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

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
    data.RowAt(row)->ForEach(1, kMaxColumns, [&](int32_t column, const Cell& cell) {
      if (!cell.IsBlank()) stored[{row, column}] = {cell.kind, cell.number, cell.format};
    });
  }
  ASSERT_EQ(stored, model);
}

// Every way the sheet changes a row's cells, at random, against a plain map:
// narrow and wide rows, rows gone sparse, rows past a chunk's largest block,
// blocks freed and handed out again.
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
        data.Put(row, c, NumberCell(next, format));
        model[{row, c}] = {CellKind::Number, next++, format};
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
        if (const Row* r = data.RowAt(row); r != nullptr && r->first != 0) break;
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

TEST(CellStore, RowsFilledInOrderLieSideBySideWithNoSpareRoom) {
  SheetData data;
  for (int32_t row = 1; row <= 300; ++row) {
    for (int32_t column = 2; column <= 10; ++column) data.Put(row, column, NumberCell(row * 100.0 + column));
  }
  // Only where a new chunk begins does a row not follow the one before.
  int32_t adjacent = 0;
  int32_t exact = 0;
  for (int32_t row = 1; row < 300; ++row) {
    adjacent += data.RowAt(row + 1)->cells.data() == data.RowAt(row)->cells.data() + 9 ? 1 : 0;
    exact += data.RowAt(row)->cells.capacity() == 9 ? 1 : 0;
  }
  EXPECT_GE(adjacent, 290);
  EXPECT_GE(exact, 290);
  EXPECT_EQ(data.Find(300, 10)->number, 30010.0);
}

// Freed blocks are handed out again: moving cells back and forth, or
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

// A reference kept across a change that frees or moves a row's cells points
// at memory no row holds; the sanitizer build stops where it is read. One
// case for each way memory leaves a row: to the free list, back to the
// chunk's uncarved end, and never carved. (Each report costs a fraction of a
// second.)
TEST(CellStoreDeathTest, AStaleCellReferenceIsCaught) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "only the address sanitizer sees it";
#endif
  const struct {
    const char* what;
    const Cell* (*stale)(SheetData&);
  } cases[] = {
      {"a row moved as it grew",
       [](SheetData& data) {
         const Cell* cell = data.Find(1, 1);
         for (int32_t column = 2; column <= 20; ++column) data.Put(1, column, NumberCell(column));
         return cell;
       }},
      {"a row cut away whole",
       [](SheetData& data) {
         const Cell* cell = data.Find(2, 1);
         std::vector<Cell> slice;
         data.TakeSlice(2, 1, 1, slice);
         return cell;
       }},
      {"past the cells carved last",
       [](SheetData& data) {
         const CellBlock& cells = data.RowAt(2)->cells;
         return cells.data() + cells.capacity();
       }},
  };
#ifdef __SANITIZE_ADDRESS__
  // Symbolized once here, not again in each report.
  char frame[256];
  __sanitizer_symbolize_pc(__builtin_return_address(0), "%p %F %L", frame, sizeof frame);
#endif
  for (const auto& c : cases) {
    SheetData data;
    data.Put(1, 1, NumberCell(1));
    data.Put(2, 1, NumberCell(2));
    const Cell* stale = c.stale(data);
    EXPECT_DEATH(
        {
          const volatile double seen = stale->number;
          (void)seen;
        },
        "use-after-poison")
        << c.what;
  }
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
