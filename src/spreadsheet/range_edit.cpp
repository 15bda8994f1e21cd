// The editing members of Range: Find, Sort, Copy, Cut, PasteSpecial,
// Insert and ClearContents, and how each moves the live references.
#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "runtime/ascii.hpp"
#include "runtime/regional.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/cell_values.hpp"
#include "spreadsheet/internal/cell_walk.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

using internal::Cell;
using internal::CellFormat;
using internal::CellKind;
using internal::SheetData;

namespace {

// `partAscii` tells whether `part` is all ASCII: a search asks it once.
bool SameIgnoringCase(std::string_view text, std::string_view part, bool partAscii) {
  if (text.size() != part.size()) return false;
  // The ASCII route compares in place and allocates nothing, but it needs both sides to be ASCII;
  // one accented letter in either sends the pair through LCase, which builds two lowered strings.
  if (partAscii && internal::IsAscii(text)) return runtime::EqualsIgnoreCase(text, part);
  return runtime::LCase(text) == runtime::LCase(part);
}

// An empty `part` would be found in every text; Find returns before its walk when What is empty,
// so that case does not arrive here.
bool ContainsIgnoringCase(std::string_view text, std::string_view part, bool partAscii) {
  if (partAscii && internal::IsAscii(text)) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return runtime::AsciiLower(a) == runtime::AsciiLower(b); }) != text.end();
  }
  return runtime::LCase(text).find(runtime::LCase(part)) != std::string::npos;
}

// A cell's value lifted out of its sheet, for copies between sheets.
struct CellCopy {
  CellKind kind = CellKind::Empty;
  // Holds the value of every kind that has no case of its own in Lift: numbers, dates and
  // Booleans.
  double number = 0;
  uint32_t id = 0;   // error code
  std::string text;  // text, or a formula's text
  // The three cached fields are filled for formulas only; they carry the value the formula shows,
  // which a values-only paste needs.
  CellKind cachedKind = CellKind::Empty;
  std::string cachedText;
  double cachedNumber = 0;
  // Kept as the whole format, not as an index: a cell's format number counts only within the
  // SheetData it came from, so Land's callers intern it again in the target.
  CellFormat format;
};

// A null cell gives the default copy, Empty with the default format. Pasting it therefore
// overwrites the target like any other cell instead of leaving it alone.
CellCopy Lift(const SheetData& data, const Cell* cell) {
  CellCopy copy;
  if (!cell) return copy;
  copy.kind = cell->kind;
  copy.format = data.formats.Get(cell->format);
  switch (cell->kind) {
    case CellKind::Text:
      // The text itself is copied because the id points into this sheet's own text table and would
      // name some other text, or none, on another sheet.
      copy.text = data.Text(cell->id);
      break;
    case CellKind::Error:
      copy.id = cell->id;
      break;
    case CellKind::Formula: {
      const internal::Formula& formula = data.formulas[cell->id];
      copy.text = formula.text;
      copy.cachedKind = formula.cachedKind;
      copy.cachedText = formula.cachedText;
      copy.cachedNumber = formula.cachedNumber;
      break;
    }
    default:
      copy.number = cell->number;
  }
  return copy;
}

// The value of a copy as a cell of `data` (format 0); a formula becomes its
// value when `valuesOnly`.
Cell Land(SheetData& data, const CellCopy& copy, bool valuesOnly) {
  // Text and formula ids are created anew in `data`, so the cell returned is valid in that sheet
  // alone. PasteCells puts the right format on it afterwards.
  switch (copy.kind) {
    case CellKind::Empty:
      return Cell{};
    case CellKind::Text:
      return Cell::WithId(CellKind::Text, data.texts.Intern(copy.text));
    case CellKind::Error:
      return Cell::WithId(CellKind::Error, copy.id);
    case CellKind::Formula:
      if (valuesOnly) {
        // A formula without a known value becomes a blank cell under valuesOnly. A cached text is
        // interned here because a text cell needs an id from `data`, which CachedCell is not
        // given.
        if (copy.cachedKind == CellKind::Empty) return Cell{};
        if (copy.cachedKind == CellKind::Text) return Cell::WithId(CellKind::Text, data.texts.Intern(copy.cachedText));
        return internal::CachedCell({copy.text, copy.cachedKind, copy.cachedText, copy.cachedNumber}, 0);
      }
      return Cell::WithId(CellKind::Formula,
                          data.AddFormula({copy.text, copy.cachedKind, copy.cachedText, copy.cachedNumber}));
    default: {
      // Cell::Number marks the cell as a number, so the kind is put back after it: a date with the
      // number 45000 would otherwise land as the plain number 45000.
      Cell cell = Cell::Number(copy.number);
      cell.kind = copy.kind;
      return cell;
    }
  }
}

// Values keeps the target's format, Formats keeps the target's value, and All replaces both.
enum class PasteWhat { Values, Formats, All };

// Writes the source cells (rows x columns, row by row) onto `target`: one
// cell over every target cell, else the block at the target's top-left,
// tiled when the target is a whole multiple of it.
void PasteCells(SheetData& data, const std::vector<CellCopy>& source, int32_t rows, int32_t columns, const Area& target,
                PasteWhat what) {
  Area landing = target;
  if (rows * columns > 1) {
    // A source of 2 x 1 cells on a target of 4 x 3 tiles, since 4 % 2 and 3 % 1 are both 0, and
    // fills all twelve cells. On a target of 3 x 3 the remainder 3 % 2 is 1, so just one block of
    // 2 x 1 is written at the top-left.
    const bool tiles = target.Rows() % rows == 0 && target.Columns() % columns == 0;
    if (!tiles) landing = {target.top, target.left, target.top + rows - 1, target.left + columns - 1};
  }
  // Checked before the first write, so a block that does not fit leaves the target as it was.
  internal::CheckInSheet("Range.PasteSpecial", landing.bottom, landing.right);
  // Remembers the format id per source cell, so a cell that fills many targets has its format
  // interned once. The addresses work as keys because `source` does not change during the paste.
  std::unordered_map<const CellCopy*, uint32_t> formats;
  for (int32_t row = landing.top; row <= landing.bottom; ++row) {
    for (int32_t column = landing.left; column <= landing.right; ++column) {
      // The remainders wrap the position back into the source block. With a source of 2 x 2, the
      // target cell 3 rows down and 1 column right takes index (3 % 2) * 2 + 1 % 2 = 3, the
      // block's last cell.
      const CellCopy& copy = source[static_cast<size_t>((row - landing.top) % rows) * static_cast<size_t>(columns) +
                                    static_cast<size_t>((column - landing.left) % columns)];
      const internal::FoundCell existing = data.Find(row, column);
      Cell cell = existing ? *existing : Cell{};
      if (what != PasteWhat::Formats) {
        // Land returns format 0, so the target's own format is saved across the call. For All, the
        // next step replaces it with the source's.
        const uint32_t format = cell.format;
        cell = Land(data, copy, what == PasteWhat::Values);
        cell.format = format;
      }
      if (what != PasteWhat::Values) {
        auto found = formats.find(&copy);
        if (found == formats.end()) found = formats.emplace(&copy, data.formats.Intern(copy.format)).first;
        cell.format = found->second;
      }
      data.Put(row, column, cell);
    }
  }
}

// Blank cells are lifted too, because PasteCells finds a cell by its position, row by row. The
// result is independent of the sheet, so callers can write over the source area once this returns.
std::vector<CellCopy> LiftArea(const SheetData& data, const Area& area) {
  std::vector<CellCopy> cells;
  cells.reserve(static_cast<size_t>(area.Cells()));
  for (int32_t row = area.top; row <= area.bottom; ++row) {
    for (int32_t column = area.left; column <= area.right; ++column)
      cells.push_back(Lift(data, data.Find(row, column).get()));
  }
  return cells;
}

// Sort keys: the class of a value, then the value.
struct SortKey {
  // The default makes missing cells, empty cells and formulas without a cached value count as
  // blanks.
  int rank = 4;  // 0 numbers, 1 texts, 2 Booleans, 3 errors, 4 blanks
  double number = 0;
  std::string text;
};

// `lowered` keeps the lower-case form by text id, so a text repeated down the column is lowered
// once. The ids belong to one sheet, so the map must not be shared between sheets.
SortKey KeyOf(const SheetData& data, const Cell* cell, std::unordered_map<uint32_t, std::string>& lowered) {
  SortKey key;
  if (!cell) return key;
  switch (cell->kind) {
    case CellKind::Empty:
      break;
    case CellKind::Number:
    case CellKind::Date:
      key.rank = 0;
      key.number = cell->number;
      break;
    case CellKind::Text: {
      key.rank = 1;
      auto found = lowered.find(cell->id);
      if (found == lowered.end()) found = lowered.emplace(cell->id, runtime::LCase(data.Text(cell->id))).first;
      key.text = found->second;
      break;
    }
    case CellKind::Boolean:
      key.rank = 2;
      key.number = cell->number;
      break;
    case CellKind::Error:
      key.rank = 3;
      // Errors are ordered among themselves by their code.
      key.number = cell->id;
      break;
    case CellKind::Formula: {
      const internal::Formula& formula = data.formulas[cell->id];
      // A formula sorts by its cached value, among plain cells of that kind. A cached text has no
      // id in the text table, so it is lowered directly and bypasses `lowered`; other values are
      // turned into a cell and go through KeyOf again.
      if (formula.cachedKind == CellKind::Text) {
        key.rank = 1;
        key.text = runtime::LCase(formula.cachedText);
      } else if (formula.cachedKind != CellKind::Empty) {
        const Cell cached = internal::CachedCell(formula, cell->format);
        return KeyOf(data, &cached, lowered);
      }
      break;
    }
  }
  return key;
}

}  // namespace

RangePtr Range::Find(const runtime::Variant& What, const RangePtr& After, int32_t LookIn, int32_t LookAt,
                     int32_t SearchOrder, int32_t SearchDirection, bool MatchCase) {
  constexpr std::string_view kSource = "Range.Find";
  const SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  const std::string what = runtime::CStr(What);
  // An empty What matches nothing, not even blank cells.
  if (what.empty()) return nullptr;
  const Area scope = FirstArea();
  Area after{scope.top, scope.left, scope.top, scope.left};
  if (After) {
    // A multi-cell After counts as its top-left cell. It may lie beyond the stored cells as long
    // as it is inside the first area; the start position below allows for that.
    if (After->Sheet() != sheet_) RaiseAppError(kSource, "After must be a cell of the searched range");
    after = After->FirstArea();
    if (!scope.Contains(after.top, after.left)) RaiseAppError(kSource, "After must be a cell of the searched range");
  }
  // Only stored cells can match: search the part of the scope that may hold any.
  const Area area{scope.top, scope.left, std::min(scope.bottom, data.RowCount()),
                  std::min(scope.right, data.ColumnBound())};
  // The range lies wholly below or to the right of the stored cells, so there is nothing to walk.
  if (area.top > area.bottom || area.left > area.right) return nullptr;

  const runtime::RegionalSettings& regional = runtime::Regional();
  const bool whatAscii = internal::IsAscii(what);
  std::string shown;
  auto matches = [&](int32_t row, int32_t column) {
    // Only the fields a cell's text needs: a text's kind and id, or the
    // whole cell for a value shown in its format.
    const internal::Segment* cells = data.SegmentAt(row, column);
    // No segment means that nothing is stored for this band of rows in the column.
    if (cells == nullptr) return false;
    // Index of the row within its band: row 1 is index 0, and row kBandRows + 1 is index 0 of the
    // next one.
    const auto i = static_cast<size_t>(row - 1) % internal::kBandRows;
    const CellKind kind = cells->kind[i];
    if (kind == CellKind::Empty) return false;
    std::string_view text;
    if (kind == CellKind::Text) {
      // For texts and formulas the value field holds an id, hence the cast back to an integer.
      text = data.Text(static_cast<uint32_t>(cells->value[i]));
    } else if (LookIn == xlFormulas && kind == CellKind::Formula) {
      text = data.formulas[static_cast<uint32_t>(cells->value[i])].text;
    } else {
      // `shown` is one buffer reused for every cell, so `text` is good only until the next call of
      // `matches`.
      internal::DisplayTextInto(data, cells->At(i), regional, shown);
      text = shown;
    }
    // Any LookAt other than xlWhole searches for a part of the text.
    if (LookAt == xlWhole) return MatchCase ? text == what : SameIgnoringCase(text, what, whatAscii);
    if (MatchCase) return text.find(what) != std::string_view::npos;
    return ContainsIgnoringCase(text, what, whatAscii);
  };
  auto found = [&](int32_t row, int32_t column) { return internal::MakeRange(sheet_, Area{row, column, row, column}); };

  // Positions in search order as (major, minor): columns then rows, or rows
  // then columns.
  const bool byColumns = SearchOrder == xlByColumns;
  const int32_t majorFirst = byColumns ? area.left : area.top;
  const int32_t majorLast = byColumns ? area.right : area.bottom;
  const int32_t minorFirst = byColumns ? area.top : area.left;
  const int32_t minorLast = byColumns ? area.bottom : area.right;
  const int64_t startMajor = byColumns ? after.left : after.top;
  const int64_t startMinor = byColumns ? after.top : after.left;
  // Positions are counted in 64 bits because rows times columns of a large area can exceed an
  // int32_t.
  const int64_t width = int64_t{minorLast} - minorFirst + 1;
  const int64_t total = (int64_t{majorLast} - majorFirst + 1) * width;
  // The last searched position at or before `after` in search order (-1:
  // none), and where the walk starts from in either direction.
  int64_t atOrBefore;
  if (startMajor < majorFirst) {
    atOrBefore = -1;
  } else if (startMajor > majorLast) {
    atOrBefore = total - 1;
  } else {
    // Positions number the area from 0 in search order. In A1:C3 by rows, After B2 gives (2 - 1) *
    // 3 + (2 - 1) = 4. When After is E2 but cells are stored only up to column C, the column is
    // clamped to 3 and the result is 5, the position of C2.
    const int64_t minor = std::clamp<int64_t>(startMinor, minorFirst - 1, minorLast);
    atOrBefore = (startMajor - majorFirst) * width + (minor - minorFirst);
  }
  const bool previous = SearchDirection == xlPrevious;
  const bool exact = area.Contains(after.top, after.left);
  // When After itself lies outside the walked area, `atOrBefore` is a cell not yet looked at, and
  // a backward search must begin with it. The added 1 cancels the step back: for E2 above, 5 + 1 -
  // 1 starts at C2.
  const int64_t start = previous && !exact ? atOrBefore + 1 : atOrBefore;
  int64_t first = start + (previous ? -1 : 1);
  // Wraps the start round the ends. Going forward from After B2 the first position is 5, which is
  // C2; going backward it is 3, which is A2.
  if (first >= total) first = 0;
  if (first < 0) first = total - 1;
  // Stepped cell by cell from there: no division per cell.
  auto major = static_cast<int32_t>(majorFirst + first / width);
  auto minor = static_cast<int32_t>(minorFirst + first % width);
  // Exactly `total` steps visit each position once, so the search ends without a match and an
  // After inside the area comes last.
  for (int64_t n = 0; n < total; ++n) {
    const int32_t row = byColumns ? minor : major;
    const int32_t column = byColumns ? major : minor;
    if (matches(row, column)) return found(row, column);
    // Going forward, the increment happens in this test even when no wrap follows; the second test
    // then stops at `previous` before it can decrement.
    if (!previous && ++minor > minorLast) {
      minor = minorFirst;
      if (++major > majorLast) major = majorFirst;
    } else if (previous && --minor < minorFirst) {
      minor = minorLast;
      if (--major < majorFirst) major = majorLast;
    }
  }
  return nullptr;
}

void Range::Sort(const runtime::Variant& Key1, int32_t Order1, int32_t Header, int32_t Orientation) {
  constexpr std::string_view kSource = "Range.Sort";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  SheetData& data = state.data;
  if (areas_.size() != 1) RaiseAppError(kSource, "A range of several areas cannot be sorted");
  if (Orientation != xlTopToBottom) RaiseAppError(kSource, "Only rows are sorted (orientation 1)");
  Area area = FirstArea();
  // Whole rows or columns are cut down to the used area, so keys are built only for rows that may
  // hold something. An empty sheet returns at once, before the key is examined.
  if (area.EntireColumns() || area.EntireRows()) {
    Area used;
    if (!data.UsedArea(used)) return;
    area = {area.top, area.left, std::min(area.bottom, used.bottom), std::min(area.right, used.right)};
  }
  // Only xlYes keeps the first row in place; with every other Header value it is sorted like the
  // rest.
  if (Header == xlYes) ++area.top;
  if (area.top > area.bottom) return;

  int32_t keyColumn = 0;
  if (Key1.Type() == runtime::vbObject) {
    const auto& object = Key1.AsObject();
    runtime::Deref(object, kSource);
    const auto cell = std::dynamic_pointer_cast<spreadsheet::Range>(object);
    if (!cell) RaiseTypeMismatch(kSource);
    if (cell->Sheet() != sheet_) RaiseAppError(kSource, "The sort key lies on another sheet");
    // Only the column of the key cell matters, not its row. A multi-cell key counts by its
    // leftmost column.
    keyColumn = cell->FirstArea().left;
  } else if (Key1.Type() == runtime::vbString) {
    keyColumn = sheet_->Range(runtime::CStr(Key1))->FirstArea().left;
  } else {
    // A number counts from the range's left edge: key 2 in a range starting at column C (3) is 3 +
    // 2 - 1 = 4, column D.
    keyColumn = area.left + internal::WholeNumber(Key1, kSource) - 1;
  }
  if (keyColumn < area.left || keyColumn > area.right) RaiseAppError(kSource, "The sort key lies outside the range");
  const bool descending = Order1 == xlDescending || Order1 == -1;

  const auto rows = static_cast<size_t>(area.Rows());
  std::unordered_map<uint32_t, std::string> lowered;
  // All keys are taken before any cell moves, so the comparisons do no cell lookups.
  std::vector<SortKey> keys(rows);
  for (size_t i = 0; i < rows; ++i)
    keys[i] = KeyOf(data, data.Find(area.top + static_cast<int32_t>(i), keyColumn).get(), lowered);
  std::vector<size_t> order(rows);
  std::iota(order.begin(), order.end(), size_t{0});
  // Descending swaps the two operands instead of negating the result, so equal keys still compare
  // as equal and keep their order. The swap also reverses the classes: errors, Booleans, texts,
  // numbers. Blanks are settled before it and so stay last; two blanks compare as equal.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    if (x.rank == 4 || y.rank == 4) return x.rank < y.rank;  // blanks last either way
    const SortKey& first = descending ? y : x;
    const SortKey& second = descending ? x : y;
    if (first.rank != second.rank) return first.rank < second.rank;
    if (first.rank == 1) return first.text < second.text;
    return first.number < second.number;
  });

  // Move the rows' cells, then the hyperlinks anchored in them; the rows'
  // heights stay.
  data.PermuteRows(area.top, area.left, area.right, order);
  std::vector<int32_t> newRow(rows);
  // `order` gives the old row for each new place, and links need the reverse. With area.top 2 and
  // order {2, 0, 1}, old row 4 goes to row 2, old row 2 to row 3 and old row 3 to row 4.
  for (size_t i = 0; i < rows; ++i) newRow[order[i]] = area.top + static_cast<int32_t>(i);
  for (const HyperlinkPtr& link : state.links) {
    Area& anchor = link->State().anchor->area;
    // Only a link anchored in a single row and wholly inside the sorted area can follow its row;
    // others stay where they are.
    if (anchor.Rows() == 1 && area.Contains(anchor)) {
      anchor.top = anchor.bottom = newRow[static_cast<size_t>(anchor.top - area.top)];
    }
  }
}

void Range::Copy(const RangePtr& Destination) {
  constexpr std::string_view kSource = "Range.Copy";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  if (areas_.size() != 1) RaiseAppError(kSource, "A range of several areas cannot be copied");
  const Area area = FirstArea();
  if (!Destination) {
    const ApplicationPtr app = Application();
    if (!app) RaiseDisconnected(kSource);
    // The clipboard holds a live reference, not the cells: a later PasteSpecial reads what the
    // area contains then, and finds it even if it has moved.
    app->State().clipboard = {sheet_, sheet_->State().refs.Make(area)};
    return;
  }
  internal::SheetState& target = internal::LiveSheet(*Destination->Sheet(), kSource);
  // The cells are lifted in full before anything is written, so the destination may overlap the
  // source.
  const std::vector<CellCopy> cells = LiftArea(data, area);
  const Area to = Destination->FirstArea();
  // The target is given as one cell, so the block lands exactly once, however large the
  // destination range is.
  PasteCells(target.data, cells, area.Rows(), area.Columns(), {to.top, to.left, to.top, to.left}, PasteWhat::All);
  // The links of the copied cells, at the same places.
  std::vector<HyperlinkPtr> links;
  for (const HyperlinkPtr& link : sheet_->State().links) {
    // Matching links are gathered first because Destination may be on this same sheet, where
    // adding links during the loop could change the list being walked.
    if (area.Contains(link->State().anchor->area)) links.push_back(link);
  }
  const auto hyperlinks = Destination->Sheet()->Hyperlinks();
  for (const HyperlinkPtr& link : links) {
    const internal::LinkState& s = link->State();
    // Each anchor keeps its offset from the area's corner: copying from B2 to D5, a link at B3
    // goes to row 5 + 3 - 2 = 6 and column 4 + 2 - 2 = 4, which is D6.
    const RangePtr anchor =
        Destination->Sheet()->Cells(to.top + s.anchor->area.top - area.top, to.left + s.anchor->area.left - area.left);
    hyperlinks->Add(anchor, s.address, s.subAddress, s.screenTip);
  }
}

void Range::Cut(const RangePtr& Destination) {
  constexpr std::string_view kSource = "Range.Cut";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  SheetData& data = state.data;
  runtime::Deref(Destination, kSource);
  if (Destination->Sheet() != sheet_) RaiseAppError(kSource, "Cells are cut and pasted within one sheet only");
  if (areas_.size() != 1) RaiseAppError(kSource, "A range of several areas cannot be cut");
  const Area from = FirstArea();
  const Area at = Destination->FirstArea();
  // Whole rows span every column, so they fit only when they start at column 1; whole columns
  // likewise need row 1.
  if (from.EntireRows() && at.left != 1) RaiseAppError(kSource, "Whole rows are pasted onto whole rows");
  if (from.EntireColumns() && at.top != 1) RaiseAppError(kSource, "Whole columns are pasted onto whole columns");
  // The sums are made in 64 bits so that they cannot overflow before the check; the int32_t sums
  // for `to` rely on it having passed.
  internal::CheckInSheet(kSource, int64_t{at.top} + from.Rows() - 1, int64_t{at.left} + from.Columns() - 1);
  const Area to{at.top, at.left, at.top + from.Rows() - 1, at.left + from.Columns() - 1};
  if (to == from) return;
  const int32_t dr = to.top - from.top;
  const int32_t dc = to.left - from.left;

  // Whatever stood at the destination is overwritten, its links with it.
  std::erase_if(state.links, [&](const HyperlinkPtr& link) {
    const Area& anchor = link->State().anchor->area;
    // When source and destination overlap, a link inside both belongs to the moving cells and must
    // survive. A link only partly inside the destination stays as well.
    if (!to.Contains(anchor) || from.Contains(anchor)) return false;
    // The erase only drops the sheet's pointer, so the flag tells whoever still holds the link
    // that it is gone.
    link->State().deleted = true;
    return true;
  });
  const int32_t lastRow = std::min(from.bottom, data.RowCount());
  if (from.EntireRows()) {
    // Whole rows move with their heights and hidden flags. Only the cells
    // they hold are kept meanwhile: a row is not as wide as the sheet.
    std::vector<internal::Row> moved;
    std::vector<std::pair<int32_t, Cell>> cells;  // column and cell, row after row
    // The cells of moved row i are those from rowStart[i] up to rowStart[i + 1]. Rows holding 2, 0
    // and 3 cells give 0, 2, 2, 5; the final entry, added after the loop, closes the last row.
    std::vector<size_t> rowStart;
    for (int32_t row = from.top; row <= lastRow; ++row) {
      moved.push_back(*data.RowAt(row));
      rowStart.push_back(cells.size());
      data.ForEachStored(row, 1, kMaxColumns, [&](int32_t column, const Cell& cell) {
        if (!cell.IsBlank()) cells.emplace_back(column, cell);
      });
      data.ClearRow(row);
    }
    rowStart.push_back(cells.size());
    // The destination is cleared only after every source row has been saved, since the two may
    // overlap.
    for (int32_t row = to.top; row <= std::min(to.bottom, data.RowCount()); ++row) data.ClearRow(row);
    for (size_t i = 0; i < moved.size(); ++i) {
      const int32_t row = to.top + static_cast<int32_t>(i);
      data.RowRef(row) = moved[i];
      for (size_t k = rowStart[i]; k < rowStart[i + 1]; ++k) data.Put(row, cells[k].first, cells[k].second);
    }
  } else {
    std::vector<Cell> cells;
    // TakeSlice appends the row's cells to the vector and empties them in the sheet. Every row
    // adds one entry per column, blanks included, which the index arithmetic below depends on.
    for (int32_t row = from.top; row <= lastRow; ++row) data.TakeSlice(row, from.left, from.right, cells);
    std::vector<Cell> overwritten;
    for (int32_t row = to.top; row <= std::min(to.bottom, data.RowCount()); ++row) {
      overwritten.clear();
      // The cells taken here are discarded; taking them is what empties the destination. This must
      // come after the source is taken, or overlapping cells would be lost.
      data.TakeSlice(row, to.left, to.right, overwritten);
    }
    const auto columns = static_cast<size_t>(from.Columns());
    for (int32_t row = from.top; row <= lastRow; ++row) {
      // For a source of B2:C4, row 4 starts at entry (4 - 2) * 2 = 4 of `cells`.
      data.PutSlice(row + dr, to.left, cells.data() + static_cast<size_t>(row - from.top) * columns, columns);
    }
  }
  state.refs.ForEach([&](Area& ref) {
    // Only references wholly inside the source move; one that reaches outside it keeps its place.
    // `from` is a copy, so it stays fixed while this range's own live area is shifted by the same
    // loop.
    if (!from.Contains(ref)) return;
    ref = {ref.top + dr, ref.left + dc, ref.bottom + dr, ref.right + dc};
  });
}

void Range::PasteSpecial(int32_t Paste) {
  constexpr std::string_view kSource = "Range.PasteSpecial";
  SheetData& data = internal::LiveSheet(*sheet_, kSource).data;
  PasteWhat what;
  switch (Paste) {
    case xlPasteValues:
      what = PasteWhat::Values;
      break;
    case xlPasteFormats:
      what = PasteWhat::Formats;
      break;
    case xlPasteAll:
      what = PasteWhat::All;
      break;
    default:
      RaiseAppError(kSource, "Paste " + std::to_string(Paste) + " is not supported: values, formats or all");
  }
  const ApplicationPtr app = Application();
  if (!app) RaiseDisconnected(kSource);
  // A copy of the clipboard entry, which keeps the sheet and the live area held for the length of
  // the paste.
  const internal::Clipboard clipboard = app->State().clipboard;
  if (!clipboard.sheet) RaiseAppError(kSource, "Nothing was copied");
  internal::SheetState& source = internal::LiveSheet(*clipboard.sheet, kSource);
  const Area from = clipboard.area->area;
  // Only this range's first area receives the paste. The source is lifted completely before the
  // first write, so pasting over part of it works. Hyperlinks do not come along, unlike Copy with
  // a destination.
  PasteCells(data, LiftArea(source.data, from), from.Rows(), from.Columns(), FirstArea(), what);
}

void Range::Insert(int32_t Shift) {
  constexpr std::string_view kSource = "Range.Insert";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  SheetData& data = state.data;
  if (Shift != xlShiftDown) RaiseAppError(kSource, "Cells are inserted shifting down only");
  if (areas_.size() != 1) RaiseAppError(kSource, "A range of several areas cannot be inserted");
  const Area area = FirstArea();
  if (area.EntireColumns()) RaiseAppError(kSource, "Whole columns cannot be shifted down");
  const int32_t k = area.Rows();
  // Nothing may be pushed off the sheet.
  Area used;
  // The used area gives a quick answer for most sheets. When it reaches into the last k rows,
  // those rows are searched within this range's columns only, since cells in other columns do not
  // move. All this happens before any cell is shifted.
  if (data.UsedArea(used) && used.bottom > kMaxRows - k) {
    const Area edge{kMaxRows - k + 1, area.left, kMaxRows, area.right};
    bool occupied = false;
    internal::ForEachStored(
        data, edge, [&](int32_t, int32_t, const Cell& cell) { occupied = occupied || !cell.IsBlank(); });
    if (occupied) RaiseAppError(kSource, "Inserting would push cells off the sheet");
  }
  if (area.EntireRows()) {
    data.InsertRows(area.top, k);
  } else {
    std::vector<Cell> slice;
    // Runs from the bottom up so that each row lands where the cells have already moved on: with k
    // = 2, row 7 goes to 9 before row 5 goes to 7. Top down, row 5 would overwrite row 7.
    for (int32_t row = std::min(data.RowCount(), kMaxRows - k); row >= area.top; --row) {
      // A row that holds nothing in the columns moves nothing: a wide area
      // over a long sheet costs the cells it holds.
      bool held = false;
      data.ForEachStored(row, area.left, area.right, [&](int32_t, const Cell&) { held = true; });
      if (!held) continue;
      slice.clear();
      // Taking the slice empties the old place, which is how the inserted gap comes about.
      data.TakeSlice(row, area.left, area.right, slice);
      data.PutSlice(row + k, area.left, slice.data(), slice.size());
    }
  }
  state.refs.ForEach([&](Area& ref) {
    // A reference that sticks out of the shifted columns on either side is left unchanged, as only
    // part of its cells moved.
    if (ref.left < area.left || ref.right > area.right) return;
    // Inserting 2 rows at row 5 turns rows 5 to 6 into 7 to 8, stretches 3 to 6 into 3 to 8, and
    // leaves 3 to 4 alone. This range starts at the top row itself, so it moves down with its
    // cells.
    if (ref.top >= area.top) {
      ref.top = std::min(ref.top + k, kMaxRows);
      ref.bottom = std::min(ref.bottom + k, kMaxRows);
    } else if (ref.bottom >= area.top) {
      // The limit keeps a spanning reference that already ends at the sheet's last row ending
      // there.
      ref.bottom = std::min(ref.bottom + k, kMaxRows);
    }
  });
}

void Range::ClearContents() {
  SheetData& data = internal::LiveSheet(*sheet_, "Range.ClearContents").data;
  // Unlike Sort, Copy, Cut and Insert, this accepts a range of several areas and handles them one
  // by one. No link or reference is changed here.
  for (const Area& area : AreaList()) data.ClearValues(area);
}

}  // namespace spreadsheet
