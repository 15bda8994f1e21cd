#include "spreadsheet/cell_reading.hpp"

#include <algorithm>
#include <cstddef>

#include "spreadsheet/internal/model.hpp"

namespace spreadsheet {

namespace {

using internal::CellKind;
using Kind = CellReading::Kind;

// By CellKind; a formula is resolved apart.
constexpr Kind kReadingOf[] = {Kind::Empty, Kind::Number, Kind::Number, Kind::Other,
                               Kind::Other, Kind::Other,  Kind::Other};
static_assert(std::size(kReadingOf) == static_cast<size_t>(CellKind::Formula) + 1);

CellReading ReadingOf(const internal::SheetData& data, const internal::Segment& cells, size_t i) {
  const CellKind kind = cells.kind[i];
  if (kind == CellKind::Number) return {Kind::Number, cells.value[i]};
  if (kind == CellKind::Formula) {
    // A formula reads as the value it holds: none shows Empty.
    const auto& formula = data.formulas[static_cast<uint32_t>(cells.value[i])];
    if (formula.cachedKind == CellKind::Number) return {Kind::Number, formula.cachedNumber};
    return {formula.cachedKind == CellKind::Empty ? Kind::Empty : Kind::Other, 0};
  }
  const Kind reading = kReadingOf[static_cast<size_t>(kind)];
  return {reading, reading == Kind::Number ? cells.value[i] : 0};
}

}  // namespace

CellReading ColumnRun::At(size_t k, int32_t i) const {
  size_t piece = 0;
  size_t at = offset_ + static_cast<size_t>(i);
  if (i >= pieceRows_[0]) {
    const auto rest = static_cast<size_t>(i - pieceRows_[0]);
    piece = 1 + rest / internal::kBandRows;
    at = rest % internal::kBandRows;
  }
  const internal::Segment* cells = segments_[piece * width_ + k];
  return cells ? ReadingOf(*data_, *cells, at) : CellReading{};
}

namespace {

// Whether rows from..from+count-1 of a segment all hold numbers.
bool AllNumbers(const internal::Segment* cells, size_t from, int32_t count) {
  if (cells == nullptr) return false;
  if (cells->numbers == static_cast<uint32_t>(internal::kBandRows)) return true;
  if (count == internal::kBandRows) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (cells->kind[from + static_cast<size_t>(i)] != CellKind::Number) return false;
  }
  return true;
}

}  // namespace

void ReadColumns(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
                 const std::function<void(const ColumnRun& run)>& visit) {
  // Runs of several bands, so the visit costs little beside the cells; a
  // column's cells lie side by side within each band.
  constexpr int32_t kBand = internal::kBandRows;
  static_assert(ColumnRun::kPieceRows == kBand);
  constexpr size_t kPieces = 64;
  const internal::SheetData& data = internal::LiveSheet(sheet, "ReadColumns").data;
  const int32_t last = std::min(bottom, data.RowCount());
  top = std::max(top, 1);
  if (top > last) return;
  const size_t width = columns.size();
  const auto lastBand = static_cast<size_t>(last - 1) / kBand;
  ColumnRun run;
  run.data_ = &data;
  run.width_ = width;
  run.numbers_.resize(width);
  for (int32_t first = top; first <= last;) {
    run.first_ = first;
    run.offset_ = static_cast<size_t>(first - 1) % kBand;
    const auto firstBand = static_cast<size_t>(first - 1) / kBand;
    const size_t pieces = std::min(kPieces, lastBand - firstBand + 1);
    // Whole bands but the first, from `first` on, and the sheet's last, to `last`.
    run.pieceRows_.assign(pieces, kBand);
    run.pieceRows_.front() -= static_cast<int32_t>(run.offset_);
    if (firstBand + pieces - 1 == lastBand) run.pieceRows_.back() -= static_cast<int32_t>(lastBand + 1) * kBand - last;
    run.segments_.resize(pieces * width);
    run.values_.resize(pieces * width);
    // A band's list of segments, its segments and their values lie apart, so
    // every segment of the run is looked up, and asked for, before any is
    // read: those loads do not wait on each other. The next run's lists are
    // asked for meanwhile; the visit asks for the values as it goes.
    for (size_t piece = 0; piece < pieces; ++piece) {
      if (const internal::Band* later = data.BandAt(firstBand + pieces + piece); later && !later->segments.empty()) {
        __builtin_prefetch(later->segments.data());
        __builtin_prefetch(later->segments.data() + later->segments.size() - 1);
      }
      const internal::Band* cells = data.BandAt(firstBand + piece);
      const internal::Segment** segments = run.segments_.data() + piece * width;
      for (size_t k = 0; k < width; ++k) {
        const internal::Segment* column = cells ? cells->Find(columns[k]) : nullptr;
        if (column) __builtin_prefetch(column);
        segments[k] = column;
      }
    }
    std::fill(run.numbers_.begin(), run.numbers_.end(), uint8_t{1});
    size_t from = run.offset_;
    for (size_t piece = 0; piece < pieces; ++piece, from = 0) {
      for (size_t k = 0; k < width; ++k) {
        const internal::Segment* column = run.segments_[piece * width + k];
        run.values_[piece * width + k] = column ? column->value + from : nullptr;
        if (run.numbers_[k] && !AllNumbers(column, from, run.pieceRows_[piece])) run.numbers_[k] = 0;
      }
    }
    int32_t rows = 0;
    for (const int32_t n : run.pieceRows_) rows += n;
    run.rows_ = rows;
    visit(run);
    first += rows;
  }
}

void ReadRows(Worksheet& sheet, int32_t top, int32_t bottom, const std::vector<int32_t>& columns,
              const std::function<void(int32_t first, int32_t rows, const CellReading* readings)>& visit) {
  const size_t width = columns.size();
  std::vector<CellReading> readings;
  ReadColumns(sheet, top, bottom, columns, [&](const ColumnRun& run) {
    readings.resize(width * static_cast<size_t>(run.Rows()));
    for (size_t k = 0; k < width; ++k) {
      CellReading* reading = readings.data() + k;
      for (int32_t i = 0; i < run.Rows(); ++i, reading += width) *reading = run.At(k, i);
    }
    visit(run.First(), run.Rows(), readings.data());
  });
}

}  // namespace spreadsheet
