/*
 * Keeps one sheet's state behind a pointer and turns addresses, names and row or column numbers
 * into Range objects over it. The methods that read cells, hand out child objects or change the
 * sheet first pass through LiveSheet, so a deleted sheet raises instead of answering; the name
 * getter, Index, Parent and Application skip that check. Text addresses go through Resolve, and
 * the resulting areas through MakeRange. Move and Delete edit the sheet lists held by the
 * workbooks, so they hold a shared pointer to this sheet while it is out of a list.
 */
#include "spreadsheet/worksheet.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "spreadsheet/application.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/workbook.hpp"

namespace spreadsheet {

namespace {

// Folds the areas into their smallest enclosing rectangle: A1 and C3:D4 give A1:D4. The list must
// not be empty, since front() seeds the result.
Area BoundAll(const std::vector<Area>& areas) {
  Area bound = areas.front();
  for (const Area& area : areas) bound = Bounding(bound, area);
  return bound;
}

// The areas an address or a name stands for on `sheet`; nothing for neither.
std::optional<std::vector<Area>> AddressOrName(Worksheet& sheet, std::string_view text, std::string_view source) {
  if (const auto parsed = ParseAddress(text)) {
    // Any workbook part is refused, even one that spells this sheet's own workbook. A sheet part
    // passes when it is this sheet's name in any case.
    if (parsed->book || (parsed->sheet && !internal::SameText(*parsed->sheet, sheet.State().name))) {
      RaiseAppError(source, "'" + std::string(text) + "' refers to another sheet");
    }
    return parsed->areas;
  }
  const NamePtr name = internal::FindName(sheet, text);
  if (!name) return std::nullopt;
  const internal::NameState& state = name->State();
  const WorksheetPtr target = state.target.lock();
  // lock() gives null when the target sheet no longer exists, so a dangling name fails the same
  // test as one pointing to another sheet.
  if (target.get() != &sheet || state.areas.empty()) {
    RaiseAppError(source, "The name '" + std::string(text) + "' refers to no cells of this sheet");
  }
  std::vector<Area> areas;
  // The current rectangles are copied out, so the caller's list no longer depends on the name's
  // live areas.
  for (const internal::LiveAreaPtr& area : state.areas) areas.push_back(area->area);
  return areas;
}

// An address, a name, or two of them joined by ":" ("Name1:Name2").
std::vector<Area> Resolve(Worksheet& sheet, std::string_view text, std::string_view source) {
  if (text.empty()) RaiseAppError(source, "An empty address");
  // The whole text goes first, so "A5:A9" is read as one address and is not split at its colon.
  if (auto areas = AddressOrName(sheet, text, source)) return *areas;
  const size_t colon = text.find(':');
  // Exactly one colon is accepted. With End on D7 and Start on A2, "End:Start" joins to A2:D7; one
  // half may also be a plain address, as in "End:A1". If either half is unknown, the error below
  // quotes the whole text.
  if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    const auto first = AddressOrName(sheet, text.substr(0, colon), source);
    const auto second = AddressOrName(sheet, text.substr(colon + 1), source);
    if (first && second) return {Bounding(BoundAll(*first), BoundAll(*second))};
  }
  RaiseAppError(source, "'" + std::string(text) + "' is no address and no name of this sheet");
}

}  // namespace

Worksheet::Worksheet(std::weak_ptr<Workbook> book, std::string name)
    : state_(std::make_unique<internal::SheetState>()) {
  state_->book = std::move(book);
  state_->name = std::move(name);
}

Worksheet::~Worksheet() = default;

std::string Worksheet::Name() const { return state_->name; }

void Worksheet::Name(std::string_view value) {
  constexpr std::string_view kSource = "Worksheet.Name";
  internal::LiveSheet(*this, kSource);
  if (!IsValidSheetName(value)) {
    RaiseAppError(kSource,
                  "'" + std::string(value) + "' is no valid sheet name: 1 to 31 characters, none of : \\ / ? * [ ]");
  }
  // The lookup ignores case and may find this very sheet, which is let through so that "Sheet1"
  // can become "sheet1". Both checks come before the assignment, so a refused name leaves the old
  // one in place.
  const WorksheetPtr other = internal::FindSheet(internal::BookOf(*this)->State(), value);
  if (other && other.get() != this) {
    RaiseAppError(kSource, "'" + std::string(value) + "' is taken: a sheet named '" + other->Name() + "' exists");
  }
  state_->name = value;
}

// Searches the workbook's list on each call, because moves and deletions shift positions. The
// result is 1-based; 0 means the workbook is gone or the sheet is no longer in its list.
int32_t Worksheet::Index() const {
  const WorkbookPtr book = internal::BookOf(*this);
  if (!book) return 0;
  const auto& sheets = book->State().sheets;
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].get() == this) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

RangePtr Worksheet::Range(std::string_view address) {
  constexpr std::string_view kSource = "Worksheet.Range";
  internal::LiveSheet(*this, kSource);
  return internal::MakeRange(shared_from_this(), Resolve(*this, address, kSource));
}

RangePtr Worksheet::Range(std::string_view cell1, std::string_view cell2) {
  constexpr std::string_view kSource = "Worksheet.Range";
  internal::LiveSheet(*this, kSource);
  // Each corner may itself span several areas. All of them are boxed first, so the order of the
  // two arguments does not matter.
  return internal::MakeRange(
      shared_from_this(), Bounding(BoundAll(Resolve(*this, cell1, kSource)), BoundAll(Resolve(*this, cell2, kSource))));
}

RangePtr Worksheet::Range(const RangePtr& cell1, const RangePtr& cell2) {
  constexpr std::string_view kSource = "Worksheet.Range";
  internal::LiveSheet(*this, kSource);
  // Null corners must raise here, before Sheet() is called on them below.
  runtime::Deref(cell1, kSource);
  runtime::Deref(cell2, kSource);
  if (cell1->Sheet().get() != this || cell2->Sheet().get() != this) {
    RaiseAppError(kSource, "Both corners must lie on this sheet");
  }
  return internal::MakeRange(shared_from_this(), Bounding(BoundAll(cell1->AreaList()), BoundAll(cell2->AreaList())));
}

RangePtr Worksheet::Cells() {
  internal::LiveSheet(*this, "Worksheet.Cells");
  return internal::MakeRange(shared_from_this(), Area{1, 1, kMaxRows, kMaxColumns});
}

RangePtr Worksheet::Cells(int32_t row, int32_t column) {
  internal::LiveSheet(*this, "Worksheet.Cells");
  // Row and column are checked against the sheet limits before the one-cell area is built, so 0 or
  // a number past the last column raises.
  internal::CheckInSheet("Worksheet.Cells", row, column);
  return internal::MakeRange(shared_from_this(), Area{row, column, row, column});
}

RangePtr Worksheet::Rows() {
  internal::LiveSheet(*this, "Worksheet.Rows");
  // The area equals that of Cells(); only the mode differs, marking the range as one of rows.
  return internal::MakeRange(shared_from_this(), Area{1, 1, kMaxRows, kMaxColumns}, internal::RangeMode::Rows);
}

RangePtr Worksheet::Rows(int32_t row) {
  internal::LiveSheet(*this, "Worksheet.Rows");
  // Only the row can be out of bounds; the 1 stands in as a valid column.
  internal::CheckInSheet("Worksheet.Rows", row, 1);
  return internal::MakeRange(shared_from_this(), Area{row, 1, row, kMaxColumns}, internal::RangeMode::Rows);
}

RangePtr Worksheet::Rows(std::string_view rows) {
  constexpr std::string_view kSource = "Worksheet.Rows";
  internal::LiveSheet(*this, kSource);
  // A single row is doubled, "5" to "5:5", so one row and a span such as "10:13" take the same
  // path through the parser.
  const std::string text =
      rows.find(':') == std::string_view::npos ? std::string(rows) + ":" + std::string(rows) : std::string(rows);
  const auto area = ParseArea(text);
  // A text like "A1:B2" parses as an area but does not cover entire rows, so it is refused as
  // well.
  if (!area || !area->EntireRows()) RaiseAppError(kSource, "'" + std::string(rows) + "' names no rows");
  return internal::MakeRange(shared_from_this(), *area, internal::RangeMode::Rows);
}

RangePtr Worksheet::Columns() {
  internal::LiveSheet(*this, "Worksheet.Columns");
  return internal::MakeRange(shared_from_this(), Area{1, 1, kMaxRows, kMaxColumns}, internal::RangeMode::Columns);
}

RangePtr Worksheet::Columns(int32_t column) {
  internal::LiveSheet(*this, "Worksheet.Columns");
  internal::CheckInSheet("Worksheet.Columns", 1, column);
  return internal::MakeRange(shared_from_this(), Area{1, column, kMaxRows, column}, internal::RangeMode::Columns);
}

RangePtr Worksheet::Columns(std::string_view columns) {
  constexpr std::string_view kSource = "Worksheet.Columns";
  internal::LiveSheet(*this, kSource);
  // Same doubling as for rows: "C" becomes "C:C", which must then cover entire columns.
  const std::string text = columns.find(':') == std::string_view::npos
                               ? std::string(columns) + ":" + std::string(columns)
                               : std::string(columns);
  const auto area = ParseArea(text);
  if (!area || !area->EntireColumns()) RaiseAppError(kSource, "'" + std::string(columns) + "' names no columns");
  return internal::MakeRange(shared_from_this(), *area, internal::RangeMode::Columns);
}

RangePtr Worksheet::UsedRange() {
  internal::SheetState& state = internal::LiveSheet(*this, "Worksheet.UsedRange");
  Area used;
  // With nothing stored, the default Area takes over, so callers get a range in either case and
  // never a null pointer.
  if (!state.data.UsedArea(used)) used = Area{};
  return internal::MakeRange(shared_from_this(), used);
}

NamesPtr Worksheet::Names() {
  internal::LiveSheet(*this, "Worksheet.Names");
  // The class name is qualified because plain Names means this method here. Each call builds a new
  // collection object, so two calls return different pointers; the names themselves stay in the
  // sheet's state.
  return std::make_shared<spreadsheet::Names>(weak_from_this());
}

HyperlinksPtr Worksheet::Hyperlinks() {
  internal::LiveSheet(*this, "Worksheet.Hyperlinks");
  return std::make_shared<spreadsheet::Hyperlinks>(weak_from_this());
}

PageSetupPtr Worksheet::PageSetup() {
  internal::LiveSheet(*this, "Worksheet.PageSetup");
  return std::make_shared<spreadsheet::PageSetup>(weak_from_this());
}

WorkbookPtr Worksheet::Parent() const { return internal::BookOf(*this); }

// Null when the workbook is gone, so callers such as Move must check it.
ApplicationPtr Worksheet::Application() const {
  const WorkbookPtr book = internal::BookOf(*this);
  return book ? book->Application() : nullptr;
}

void Worksheet::Activate() {
  internal::LiveSheet(*this, "Worksheet.Activate");
  const WorkbookPtr book = internal::BookOf(*this);
  // The sheet is recorded as the workbook's active one before the workbook is activated, so that
  // step already finds the right sheet.
  book->State().active = weak_from_this();
  book->Activate();
}

// Works in three stages: settle the target workbook, prepare what can fail (new name, style
// copies), then change both workbooks. Keep new steps that can raise above the first erase, or a
// failed move would leave the sheet in neither list.
void Worksheet::Move(const WorksheetPtr& Before, const WorksheetPtr& After) {
  constexpr std::string_view kSource = "Worksheet.Move";
  internal::SheetState& state = internal::LiveSheet(*this, kSource);
  if (Before && After) RaiseAppError(kSource, "Give Before or After, not both");
  // The erase below drops the list's pointer to this sheet; self keeps the object alive until it
  // is inserted again.
  const WorksheetPtr self = shared_from_this();
  const WorkbookPtr source = internal::BookOf(*this);
  const ApplicationPtr app = source->Application();
  if (!app) RaiseDisconnected(kSource);
  const WorksheetPtr anchor = Before ? Before : After;
  if (anchor) internal::LiveSheet(*anchor, kSource);
  // Without an anchor a new workbook is created but registered only at the end. The name loop
  // takes the next "BookN" no open workbook bears; the counter also advances past the numbers it
  // skips.
  WorkbookPtr target = anchor ? internal::BookOf(*anchor) : internal::CreateBook(app, [&] {
    std::string name;
    do name = "Book" + std::to_string(app->State().nextBookNumber++);
    while (std::any_of(app->State().open.begin(), app->State().open.end(),
                       [&](const WorkbookPtr& b) { return internal::SameText(b->Name(), name); }));
    return name;
  }());
  auto& sources = source->State().sheets;
  auto& targets = target->State().sheets;

  if (target == source) {
    // A sheet moved next to itself keeps its place but still becomes active.
    if (anchor.get() != this) {
      sources.erase(std::find(sources.begin(), sources.end(), self));
      // The anchor is looked up after the erase, which shifts positions. Moving one after three in
      // [one, two, three] leaves [two, three], and inserting past three gives [two, three, one].
      auto at = std::find(sources.begin(), sources.end(), anchor);
      sources.insert(After ? at + 1 : at, self);
    }
    source->State().active = self;
    app->Activated(*source);
    return;
  }

  // Everything that can fail comes first: the new name.
  std::string name = state.name;
  // Each try starts from the original name, so a second clash gives "Sheet1 (3)" and not "Sheet1
  // (2) (3)". The base is cut to keep 31 characters: " (2)" takes 4 and leaves 27. room counts
  // characters while substr takes bytes, hence PrefixBytes.
  for (int32_t k = 2; internal::FindSheet(target->State(), name); ++k) {
    const std::string suffix = " (" + std::to_string(k) + ")";
    const size_t room = static_cast<size_t>(kMaxSheetNameChars) - internal::CountChars(suffix);
    name = state.name.substr(0, internal::PrefixBytes(state.name, room)) + suffix;
  }
  // Only styles the target lacks are copied. Where both workbooks have a style of the same name,
  // the target's format stays and the moved cells take it on.
  std::vector<StylePtr> styles;
  for (const StylePtr& style : source->State().styles) {
    if (!internal::FindStyle(target->State(), style->State().name)) {
      auto copy = std::make_shared<Style>(style->State().name);
      copy->State().format = style->State().format;
      styles.push_back(std::move(copy));
    }
  }

  const size_t index = static_cast<size_t>(std::find(sources.begin(), sources.end(), self) - sources.begin());
  sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
  if (source->State().active.lock() == self && !sources.empty()) {
    // The neighbour that slid into the gap becomes active, or the new last sheet if the gap was at
    // the end: removing index 2 of three picks min(2, 1) = 1. An emptied source has no successor
    // and is closed below.
    source->State().active = sources[std::min(index, sources.size() - 1)];
  }
  // The target is a different workbook here, so the erase above did not shift its positions.
  // Without an anchor the sheet goes to the end.
  size_t position = targets.size();
  if (anchor) {
    position = static_cast<size_t>(std::find(targets.begin(), targets.end(), anchor) - targets.begin());
    if (After) ++position;
  }
  targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(position), self);
  state.book = target;
  state.name = std::move(name);
  for (StylePtr& style : styles) target->State().styles.push_back(std::move(style));
  target->State().active = self;
  if (anchor) {
    app->Activated(*target);
  } else {
    internal::RegisterBook(*app, target);
  }
  // Closing comes last, once the sheet belongs to the target and is out of the source's list.
  if (sources.empty()) source->Close(false);
}

void Worksheet::Delete() {
  constexpr std::string_view kSource = "Worksheet.Delete";
  internal::LiveSheet(*this, kSource);
  // Keeps this object alive after the list drops it, since state_ is still used further down.
  const WorksheetPtr self = shared_from_this();
  const WorkbookPtr book = internal::BookOf(*this);
  auto& sheets = book->State().sheets;
  if (sheets.size() == 1) RaiseAppError(kSource, "A workbook must keep at least one sheet");
  const size_t index = static_cast<size_t>(std::find(sheets.begin(), sheets.end(), self) - sheets.begin());
  sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(index));
  // As in Move, the sheet now at the same index takes over, or the last one.
  if (book->State().active.lock() == self) book->State().active = sheets[std::min(index, sheets.size() - 1)];
  // From here on LiveSheet refuses this sheet, for callers that still hold a pointer to it.
  state_->deleted = true;
  // Callers may hold pointers to these names, so each is marked deleted before the list lets go of
  // it.
  for (const NamePtr& name : state_->names) name->State().deleted = true;
  state_->names.clear();
  state_->links.clear();
  if (const ApplicationPtr app = book->Application()) {
    internal::Clipboard& clipboard = app->State().clipboard;
    // A clipboard that refers to this sheet is emptied, so that no later paste reads from a
    // deleted sheet.
    if (clipboard.sheet == self) clipboard = {};
  }
}

}  // namespace spreadsheet
