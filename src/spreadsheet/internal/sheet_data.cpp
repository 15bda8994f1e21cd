/*
 * Stores a sheet's cells in bands of kBandRows rows, where a band lists its segments in column
 * order and a segment holds one column's entries for those rows. The entries lie in blocks owned
 * by the column, and the segment is a small header of pointers into them, so headers and entries
 * are recycled through separate free lists. Writing a cell also makes its row exist in rows_,
 * which InsertRows and others take as the end of the sheet. Between calls a segment holds at least
 * one stored entry: code that empties one drops it. Sorting and inserting rows move cells between
 * segments under the same rules.
 */
#include "spreadsheet/internal/sheet_data.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>


namespace spreadsheet::internal {

// `id` is the index into the table; an id past its end reads as #N/A.
std::string_view ErrorText(uint32_t id) {
  static constexpr std::string_view kTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  return id < std::size(kTexts) ? kTexts[id] : "#N/A";
}

// Rows count from 1, and missing rows up to `row` are made. Growing rows_ moves its elements, so
// the reference holds until the next growth.
Row& SheetData::RowRef(int32_t row) {
  if (row > static_cast<int32_t>(rows_.size())) rows_.resize(static_cast<size_t>(row));
  return rows_[static_cast<size_t>(row) - 1];
}

// Joins a free header with free entries of the given column, making a block of either when its
// list is empty. The result is blank and belongs to no band yet; the caller inserts it in column
// order. Headers stay at their address, so Segment pointers outlive changes to bands_.
Segment* SheetData::NewSegment(int32_t column) {
  if (freeSegments_.empty()) {
    // Blocks double up to 1,024 headers.
    segmentBlocks_.emplace_back(new Segment[nextBlock_]);
    // With the room the list of free headers takes for them.
    segmentBytes_ += nextBlock_ * (sizeof(Segment) + sizeof(Segment*));
    Segment* block = segmentBlocks_.back().get();
    // Pushed from the back, since pop_back then hands out the block's start first.
    for (size_t k = nextBlock_; k-- > 0;) freeSegments_.push_back(block + k);
    nextBlock_ = std::min<size_t>(nextBlock_ * 2, 1024);
  }
  if (static_cast<size_t>(column) > planes_.size()) planes_.resize(static_cast<size_t>(column));
  Planes& planes = planes_[static_cast<size_t>(column) - 1];
  if (planes.free.empty()) {
    // Blocks double up to 1,024 segments (448 KB): a long column's values
    // lie in long runs, a column of a few cells takes little.
    constexpr size_t kEntryBytes = sizeof(double) + sizeof(uint32_t) + sizeof(CellKind) + sizeof(uint8_t);
    const size_t count = planes.nextBlock;
    const size_t entries = count * kBandRows;
    planes.blocks.emplace_back(new std::byte[entries * kEntryBytes]);
    // With the room the column's list of free entries takes for them.
    segmentBytes_ += entries * kEntryBytes + count * sizeof(Segment);
    std::byte* base = planes.blocks.back().get();
    // Four arrays share the block, in falling order of alignment: doubles first, then the 4-byte
    // formats, then the two arrays of single bytes. Another order would need padding to keep the
    // wider types aligned.
    auto* values = reinterpret_cast<double*>(base);
    auto* formats = reinterpret_cast<uint32_t*>(base + entries * sizeof(double));
    auto* kinds = reinterpret_cast<CellKind*>(base + entries * (sizeof(double) + sizeof(uint32_t)));
    auto* forms = reinterpret_cast<uint8_t*>(kinds + entries);
    // Handed out from the block's start, so a column filled in order lies in order.
    for (size_t k = count; k-- > 0;) {
      Segment fields{};
      fields.value = values + k * kBandRows;
      fields.format = formats + k * kBandRows;
      fields.kind = kinds + k * kBandRows;
      fields.form = forms + k * kBandRows;
      planes.free.push_back(fields);
    }
    planes.nextBlock = std::min<size_t>(planes.nextBlock * 2, 1024);
  }
  Segment* s = freeSegments_.back();
  freeSegments_.pop_back();
  *s = planes.free.back();
  planes.free.pop_back();
  // New blocks are not initialized, and InsertRows releases segments with their cells still in
  // them, so the entries are blanked on the way out rather than on release.
  std::fill_n(s->value, kBandRows, 0.0);
  std::fill_n(s->format, kBandRows, 0u);
  std::fill_n(s->kind, kBandRows, CellKind::Empty);
  std::fill_n(s->form, kBandRows, uint8_t{0});
  // These come after the header was overwritten with the free entry's fields, which may still
  // carry an earlier use's counts.
  s->column = column;
  s->stored = 0;
  s->numbers = 0;
  return s;
}

// Finds the column's segment in a band or makes it, keeping the list sorted. bands_ may grow here,
// so a Band reference taken before the call may dangle after it, while the returned Segment stays
// in place.
Segment& SheetData::SegmentFor(size_t band, int32_t column) {
  if (band >= bands_.size()) bands_.resize(band + 1);
  Band& b = bands_[band];
  const size_t at = b.LowerBound(column);
  if (at < b.segments.size() && b.segments[at]->column == column) return *b.segments[at];
  Segment* s = NewSegment(column);
  // bandBytes_ follows the lists' capacity, not their length, so just the growth caused by the
  // insert is added.
  const size_t capacity = b.segments.capacity();
  b.segments.insert(b.segments.begin() + static_cast<std::ptrdiff_t>(at), s);
  bandBytes_ += (b.segments.capacity() - capacity) * sizeof(Segment*);
  b.Bounds();
  return *s;
}

// Sends the entries back to their column's list and the header to the shared one. The band's list
// is left alone: the caller must take the pointer out or discard the list.
void SheetData::ReleaseSegment(Segment* segment) {
  planes_[static_cast<size_t>(segment->column) - 1].free.push_back(*segment);
  freeSegments_.push_back(segment);
}

// Segments behind `at` move up by one, so a loop that drops must look at the same index again
// instead of stepping on.
void SheetData::DropSegment(Band& band, size_t at) {
  ReleaseSegment(band.segments[at]);
  band.segments.erase(band.segments.begin() + static_cast<std::ptrdiff_t>(at));
  if (band.segments.empty()) {
    bandBytes_ -= band.segments.capacity() * sizeof(Segment*);
    band.segments = {};
  }
  band.Bounds();
}

// With 32 rows to a band, row 70 has index 69 and lies in band 2 at entry 5. A blank cell erases
// what is there and creates neither row, band nor segment.
void SheetData::Put(int32_t row, int32_t column, const Cell& cell) {
  const auto index = static_cast<size_t>(row - 1);
  const size_t i = index % kBandRows;
  if (cell.IsBlank()) {
    if (index / kBandRows >= bands_.size()) return;
    Band& band = bands_[index / kBandRows];
    const size_t at = band.LowerBound(column);
    if (at == band.segments.size() || band.segments[at]->column != column) return;
    Segment& s = *band.segments[at];
    if (s.Blank(i)) return;
    s.Clear(i);
    if (s.stored == 0) DropSegment(band, at);
    return;
  }
  // Raised on writes and not lowered on erasing, so it is an upper bound and not the last column
  // in use.
  columnBound_ = std::max(columnBound_, column);
  // InsertRows returns early past the end of rows_, so a stored cell without its row there would
  // not move.
  RowRef(row);
  SegmentFor(index / kBandRows, column).Set(i, cell);
}

// Moves a row's cells from `left` to `right` out of the sheet, appending them to `out`. The row
// itself stays in rows_.
void SheetData::TakeSlice(int32_t row, int32_t left, int32_t right, std::vector<Cell>& out) {
  const size_t start = out.size();
  // Sized before the early return, so `out` gains one cell per column even where nothing is
  // stored. With `left` 3, a cell of column 5 goes to the third new place.
  out.resize(start + static_cast<size_t>(right - left + 1));
  const auto index = static_cast<size_t>(row - 1);
  if (row < 1 || index / kBandRows >= bands_.size()) return;
  Band& band = bands_[index / kBandRows];
  const size_t i = index % kBandRows;
  for (size_t k = band.LowerBound(left); k < band.segments.size() && band.segments[k]->column <= right;) {
    Segment& s = *band.segments[k];
    if (s.Blank(i)) {
      ++k;
      continue;
    }
    out[start + static_cast<size_t>(s.column - left)] = s.At(i);
    s.Clear(i);
    if (s.stored == 0) {
      DropSegment(band, k);
      if (band.segments.empty()) return;
    } else {
      ++k;
    }
  }
}

// The counterpart of TakeSlice. Blank cells are skipped, not written, so whatever the sheet holds
// in those columns stays; empty them first if the slice is to replace them.
void SheetData::PutSlice(int32_t row, int32_t left, const Cell* cells, size_t count) {
  size_t first = 0;
  while (first < count && cells[first].IsBlank()) ++first;
  if (first == count) return;
  // The loop below needs no lower limit, as cells[first] is known not to be blank.
  size_t last = count - 1;
  while (cells[last].IsBlank()) --last;
  columnBound_ = std::max(columnBound_, left + static_cast<int32_t>(last));
  RowRef(row);
  const auto index = static_cast<size_t>(row - 1);
  const size_t i = index % kBandRows;
  if (index / kBandRows >= bands_.size()) bands_.resize(index / kBandRows + 1);
  // One pass along the band's segments, which are in column order as the
  // cells are.
  Band& band = bands_[index / kBandRows];
  size_t at = band.LowerBound(left + static_cast<int32_t>(first));
  for (size_t k = first; k <= last; ++k) {
    if (!cells[k].IsBlank()) PutAlong(band, i, at, left + static_cast<int32_t>(k), cells[k]);
  }
}

// `at` is a cursor into the band's segments that moves forward only. A caller that keeps it
// between calls must pass rising columns, and it must not start beyond the column's place. On
// return it points at the column's segment, which PermuteColumns relies on.
void SheetData::PutAlong(Band& band, size_t i, size_t& at, int32_t column, const Cell& cell) {
  while (at < band.segments.size() && band.segments[at]->column < column) ++at;
  if (at == band.segments.size() || band.segments[at]->column != column) {
    Segment* made = NewSegment(column);
    const size_t capacity = band.segments.capacity();
    band.segments.insert(band.segments.begin() + static_cast<std::ptrdiff_t>(at), made);
    bandBytes_ += (band.segments.capacity() - capacity) * sizeof(Segment*);
    band.Bounds();
  }
  band.segments[at]->Set(i, cell);
}

// Row top + k takes the cells of row top + order[k]: with `top` 5 and `order` {2, 0, 1}, row 5
// gets the cells of row 7, row 6 those of row 5 and row 7 those of row 6. `order` should name each
// offset once, since a source left out loses its cells. Row properties do not move.
void SheetData::PermuteRows(int32_t top, int32_t left, int32_t right, const std::vector<size_t>& order) {
  if (top < 1 || order.empty()) return;
  const auto first = static_cast<size_t>(top - 1);
  // No band reaches past `end`, so source rows from there on are blank.
  const size_t end = std::min(first + order.size(), bands_.size() * kBandRows);
  if (first >= end) return;
  // The range's segments are lifted out whole, their entries emptied in
  // place; then each row takes its source row's cells, a segment at a time.
  // A sheet sparse across many columns thus costs what it holds, not rows
  // times columns.
  const size_t firstBand = first / kBandRows;
  const size_t lastBand = (end - 1) / kBandRows;
  // Where each band's segments begin in `lifted`, with one more place for the end, so the segments
  // of band b run from its own entry to the next.
  std::vector<size_t> liftedFrom(lastBand - firstBand + 2);
  size_t count = 0;
  for (size_t b = firstBand; b <= lastBand; ++b) {
    const Band& band = bands_[b];
    for (size_t k = band.LowerBound(left); k < band.segments.size() && band.segments[k]->column <= right; ++k) ++count;
  }
  // Most sheets are dense: then a column at a time, read and written a band
  // at a time, is quickest.
  std::vector<int32_t> columns;
  // Working by column costs columns times rows, and is taken while that is at most twice the
  // entries in the segments found. For 1,000 rows and 96 segments of 32 entries the limit is 6144
  // / 1000 = 6 columns: three full columns pass, 96 segments in 96 columns do not.
  const size_t most = 2 * count * kBandRows / order.size();
  for (size_t b = firstBand; b <= lastBand && columns.size() <= most; ++b) {
    const Band& band = bands_[b];
    for (size_t k = band.LowerBound(left); k < band.segments.size() && band.segments[k]->column <= right; ++k) {
      columns.push_back(band.segments[k]->column);
    }
    // Duplicates go after each band, so the loop's limit compares distinct columns and can stop
    // the search early.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  }
  if (columns.size() <= most) {
    PermuteColumns(first, columns, order);
    return;
  }
  // A lifted segment's column and its entries' cells (a segment's fields are
  // its column's planes: the copy must hold the cells themselves).
  struct Lifted {
    int32_t column;
    std::array<Cell, kBandRows> cells;
  };
  std::vector<Lifted> lifted;
  lifted.reserve(count);
  for (size_t b = firstBand; b <= lastBand; ++b) {
    liftedFrom[b - firstBand] = lifted.size();
    Band& band = bands_[b];
    for (size_t k = band.LowerBound(left); k < band.segments.size() && band.segments[k]->column <= right; ++k) {
      Segment& s = *band.segments[k];
      Lifted& l = lifted.emplace_back(Lifted{s.column, {}});
      // The first and last bands may also hold rows outside the range, which must keep their
      // cells.
      const size_t low = b == firstBand ? first % kBandRows : 0;
      const size_t high = b == lastBand ? (end - 1) % kBandRows + 1 : kBandRows;
      for (size_t i = low; i < high; ++i) {
        if (s.Blank(i)) continue;
        l.cells[i] = s.At(i);
        // Emptied segments stay in their bands for now, so that the rows written next can reuse
        // them; the loop at the end drops those still empty.
        s.Clear(i);
      }
    }
  }
  liftedFrom[lastBand - firstBand + 1] = lifted.size();
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t from = first + order[k];
    if (from >= end) continue;
    const size_t fromBand = from / kBandRows - firstBand;
    const size_t fromIndex = from % kBandRows;
    if (liftedFrom[fromBand] == liftedFrom[fromBand + 1]) continue;
    // The target can lie past `end`, even past the last band, when held rows move down into blank
    // ones.
    const size_t to = first + k;
    if (to / kBandRows >= bands_.size()) bands_.resize(to / kBandRows + 1);
    Band& band = bands_[to / kBandRows];
    size_t at = band.LowerBound(left);
    bool any = false;
    for (size_t l = liftedFrom[fromBand]; l < liftedFrom[fromBand + 1]; ++l) {
      const Lifted& s = lifted[l];
      if (s.cells[fromIndex].IsBlank()) continue;
      // Lifted segments of one band are in column order, as the shared cursor `at` requires.
      PutAlong(band, to % kBandRows, at, s.column, s.cells[fromIndex]);
      any = true;
    }
    // Rows that receive nothing are not created.
    if (any) RowRef(static_cast<int32_t>(to) + 1);
  }
  for (size_t b = firstBand; b <= lastBand; ++b) {
    Band& band = bands_[b];
    for (size_t k = 0; k < band.segments.size();) {
      if (band.segments[k]->stored == 0) {
        DropSegment(band, k);
      } else {
        ++k;
      }
    }
  }
}

// Reads one column's cells for the whole range into a buffer, then writes them back in the new
// order. The buffer is needed because a target row may be the source of a later one.
void SheetData::PermuteColumns(size_t first, const std::vector<int32_t>& columns, const std::vector<size_t>& order) {
  std::vector<Cell> cells(order.size());
  const size_t end = first + order.size();
  for (const int32_t column : columns) {
    std::fill(cells.begin(), cells.end(), Cell{});
    for (size_t b = first / kBandRows; b < bands_.size() && b * kBandRows < end; ++b) {
      const Segment* s = bands_[b].Find(column);
      if (s == nullptr) continue;
      for (size_t i = 0; i < kBandRows; ++i) {
        const size_t at = b * kBandRows + i;
        if (at >= first && at < end && !s->Blank(i)) cells[at - first] = s->At(i);
      }
    }
    // Unlike the reading loop this one runs past the last band, as a cell may move to rows that
    // have none yet.
    for (size_t b = first / kBandRows; b * kBandRows < end; ++b) {
      Segment* s = nullptr;
      size_t place = 0;
      if (b < bands_.size()) {
        place = bands_[b].LowerBound(column);
        if (place < bands_[b].segments.size() && bands_[b].segments[place]->column == column) {
          s = bands_[b].segments[place];
        }
      }
      for (size_t i = 0; i < kBandRows; ++i) {
        const size_t at = b * kBandRows + i;
        if (at < first || at >= end) continue;
        const Cell& cell = cells[order[at - first]];
        if (!cell.IsBlank()) RowRef(static_cast<int32_t>(at) + 1);
        // A segment is made at the first cell that needs it, so a band whose rows stay blank gets
        // none. `walk` then gives its place for the drop below.
        if (s == nullptr) {
          if (cell.IsBlank()) continue;
          size_t walk = 0;
          if (b >= bands_.size()) bands_.resize(b + 1);
          PutAlong(bands_[b], i, walk, column, cell);
          s = bands_[b].segments[walk];
          place = walk;
          continue;
        }
        // Blank cells are written too, to erase what the row held before.
        s->Set(i, cell);
      }
      // Checked once the band is done: halfway through, the segment may be empty and still get
      // cells.
      if (s != nullptr && s->stored == 0) DropSegment(bands_[b], place);
    }
  }
}

// Resets the row's properties and removes its cells. The row keeps its place, so rows below do not
// move up.
void SheetData::ClearRow(int32_t row) {
  Row* r = RowAt(row);
  if (r == nullptr) return;
  *r = Row{};
  const auto index = static_cast<size_t>(row - 1);
  if (index / kBandRows >= bands_.size()) return;
  Band& band = bands_[index / kBandRows];
  const size_t i = index % kBandRows;
  for (size_t k = 0; k < band.segments.size();) {
    Segment& s = *band.segments[k];
    if (s.Blank(i)) {
      ++k;
      continue;
    }
    s.Clear(i);
    if (s.stored == 0) {
      DropSegment(band, k);
    } else {
      ++k;
    }
  }
}

// Moves the cells from `row` on down by `count` rows, then the row properties. Cells pushed below
// kMaxRows are lost.
void SheetData::InsertRows(int32_t row, int32_t count) {
  if (row - 1 >= static_cast<int32_t>(rows_.size())) return;
  const auto start = static_cast<size_t>(row - 1);
  const size_t firstBand = start / kBandRows;
  const auto shift = static_cast<size_t>(count);
  const auto bandLimit = static_cast<size_t>(kMaxRows) / kBandRows;
  if (firstBand < bands_.size()) {
    // The bands from the first row on are taken out and their cells put
    // back lower, a segment at a time; a band that moves whole by a multiple
    // of the band's rows keeps its segments.
    std::vector<Band> tail(std::make_move_iterator(bands_.begin() + static_cast<std::ptrdiff_t>(firstBand)),
                           std::make_move_iterator(bands_.end()));
    bands_.resize(firstBand);
    for (size_t t = 0; t < tail.size(); ++t) {
      Band& band = tail[t];
      const size_t base = (firstBand + t) * kBandRows;
      if (band.segments.empty()) continue;
      // The band must start at or below the insertion point, or its upper rows would move as well.
      // A band that would land beyond the sheet's end goes through the cell loop, which cuts it
      // off.
      if (base >= start && shift % kBandRows == 0 && (base + shift) / kBandRows < bandLimit) {
        const size_t to = (base + shift) / kBandRows;
        if (to >= bands_.size()) bands_.resize(to + 1);
        bands_[to] = std::move(band);
        continue;
      }
      // This band's list is thrown away with `tail`, so its bytes leave the count; SegmentFor adds
      // those of the new lists.
      bandBytes_ -= band.segments.capacity() * sizeof(Segment*);
      for (Segment* s : band.segments) {
        // Entries land in rising rows, so a few bands at most: each looked up once.
        Segment* d = nullptr;
        size_t into = SIZE_MAX;
        for (size_t i = 0; i < kBandRows; ++i) {
          if (s->Blank(i)) continue;
          // With 32 rows to a band, inserting 5 rows at row 40 gives `start` 39. Row 36, index 35,
          // stays; row 43, index 42, goes to 47, which is row 48.
          const size_t at = base + i < start ? base + i : base + i + shift;
          // Later entries would land lower still, so the rest of the segment can be skipped.
          if (at >= static_cast<size_t>(kMaxRows)) break;
          if (at / kBandRows != into) {
            into = at / kBandRows;
            d = &SegmentFor(into, s->column);
          }
          d->Set(at % kBandRows, s->At(i));
        }
        // Released after the copying, so that SegmentFor cannot hand out these entries while they
        // are still being read.
        ReleaseSegment(s);
      }
    }
  }
  const size_t old = rows_.size();
  rows_.resize(old + shift);
  // The new rows were added at the end and are turned into place: with 10 rows and 2 inserted at
  // row 4, rows 11 and 12 become 4 and 5, and the old row 4 becomes 6.
  std::rotate(rows_.begin() + (row - 1), rows_.begin() + static_cast<std::ptrdiff_t>(old), rows_.end());
  if (rows_.size() > static_cast<size_t>(kMaxRows)) rows_.resize(static_cast<size_t>(kMaxRows));
}

// Empties cells but keeps their formats.
void SheetData::ClearValues(const Area& area) {
  const int32_t last = std::min(area.bottom, RowCount());
  for (int32_t row = area.top; row <= last; ++row) {
    const auto index = static_cast<size_t>(row - 1);
    if (index / kBandRows >= bands_.size()) break;
    Band& band = bands_[index / kBandRows];
    const size_t i = index % kBandRows;
    for (size_t k = band.LowerBound(area.left); k < band.segments.size() && band.segments[k]->column <= area.right;) {
      Segment& s = *band.segments[k];
      // An entry of kind Empty that is not blank holds just a format, so there is no value to
      // remove.
      if (s.Blank(i) || s.kind[i] == CellKind::Empty) {
        ++k;
        continue;
      }
      Cell kept;
      kept.format = s.format[i];
      s.Set(i, kept);
      // Cells without a format turn blank, which can leave the segment with nothing stored.
      if (s.stored == 0) {
        DropSegment(band, k);
      } else {
        ++k;
      }
    }
  }
}

// Finds the smallest area around the stored entries, those with just a format included. `area` is
// untouched when the result is false.
bool SheetData::UsedArea(Area& area) const {
  bool any = false;
  for (size_t b = 0; b < bands_.size(); ++b) {
    const Band& band = bands_[b];
    if (band.segments.empty()) continue;
    size_t low = kBandRows;
    size_t high = 0;
    for (const Segment* s : band.segments) {
      for (size_t i = 0; i < kBandRows; ++i) {
        if (s->Blank(i)) continue;
        low = std::min(low, i);
        high = std::max(high, i);
      }
    }
    const auto top = static_cast<int32_t>(b * kBandRows + low) + 1;
    const auto bottom = static_cast<int32_t>(b * kBandRows + high) + 1;
    // The outer segments give the columns without a look at their entries, which is right because
    // empty segments are not kept.
    const Area here{top, band.segments.front()->column, bottom, band.segments.back()->column};
    area = any ? Bounding(area, here) : here;
    any = true;
  }
  return any;
}

double SheetData::ColumnWidth(int32_t column) const {
  if (column < 1 || column > static_cast<int32_t>(columns_.size())) return kStandardColumnWidth;
  const ColumnInfo& info = columns_[static_cast<size_t>(column) - 1];
  if (info.hidden) return 0;
  // A negative width means that none was set.
  return info.width < 0 ? kStandardColumnWidth : info.width;
}

bool SheetData::ColumnHidden(int32_t column) const {
  return column >= 1 && column <= static_cast<int32_t>(columns_.size()) &&
         columns_[static_cast<size_t>(column) - 1].hidden;
}

// Makes missing columns up to `column`; the reference holds until columns_ grows again.
ColumnInfo& SheetData::Column(int32_t column) {
  if (column > static_cast<int32_t>(columns_.size())) columns_.resize(static_cast<size_t>(column));
  return columns_[static_cast<size_t>(column) - 1];
}

uint32_t SheetData::AddFormula(Formula formula) {
  formulas.push_back(std::move(formula));
  // The id is the index, so removing or reordering formulas would break the cells that carry ids.
  return static_cast<uint32_t>(formulas.size() - 1);
}

// Counts capacities rather than sizes, since reserved room takes memory too.
size_t SheetData::MemoryUsage() const {
  // CellBytes counts the free lists' room already.
  size_t bytes = rows_.capacity() * sizeof(Row) + columns_.capacity() * sizeof(ColumnInfo) + CellBytes() +
                 segmentBlocks_.capacity() * sizeof(segmentBlocks_[0]) + planes_.capacity() * sizeof(Planes);
  for (const Planes& planes : planes_) bytes += planes.blocks.capacity() * sizeof(planes.blocks[0]);
  bytes += texts.MemoryUsage() + formats.MemoryUsage() + formulas.capacity() * sizeof(Formula) +
           numberForms.capacity() * sizeof(NumberForm);
  for (const Formula& f : formulas) bytes += f.text.capacity() + f.cachedText.capacity();
  return bytes;
}

}  // namespace spreadsheet::internal
