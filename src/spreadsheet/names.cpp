/*
 * Defines, finds, changes and deletes names that stand for cells or for a fixed text. TargetOf
 * turns the given value into a Target and Assign stores it in the name's state; adding a name and
 * setting its reference both take this path. A name belongs to one list, either its workbook's or
 * its sheet's, and reaches its owner and its target sheet through weak pointers that are locked at
 * each use. Cells are kept as area objects obtained from the target sheet and are read again
 * whenever the reference is asked for.
 */
#include "spreadsheet/names.hpp"

#include <algorithm>
#include <cstdio>

#include "spreadsheet/application.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace spreadsheet {

namespace {

// What a name refers to: cells of a sheet, or a fixed text.
struct Target {
  // Null for a fixed text; Assign then stores only the text and leaves the areas empty.
  WorksheetPtr sheet;
  std::vector<Area> areas;
  std::string text;
};

// Makes a formula holding a text constant. Quotes inside are doubled, so say "hi" becomes ="say
// ""hi""", and an empty text becomes ="".
std::string Quoted(std::string_view text) {
  std::string quoted = "=\"";
  for (char c : text) {
    quoted.push_back(c);
    if (c == '"') quoted.push_back('"');
  }
  return quoted + "\"";
}

// Changes nothing itself, so a caller that resolves the target before touching a name leaves that
// name as it was when this raises.
Target TargetOf(Workbook& book, const runtime::Variant& refersTo, std::string_view source) {
  switch (refersTo.Type()) {
    case runtime::vbObject: {
      const auto& object = refersTo.AsObject();
      runtime::Deref(object, source);
      const auto range = std::dynamic_pointer_cast<Range>(object);
      if (!range) RaiseTypeMismatch(source);
      internal::LiveSheet(*range->Sheet(), source);
      return {range->Sheet(), range->AreaList(), {}};
    }
    case runtime::vbString:
      break;
    case runtime::vbBoolean:
      return {nullptr, {}, runtime::CBool(refersTo) ? "=TRUE" : "=FALSE"};
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: {
      char buffer[32];
      // Fifteen significant digits with sign, point and exponent stay well within the 32 bytes;
      // 0.5 gives "=0.5".
      std::snprintf(buffer, sizeof(buffer), "=%.15G", runtime::CDbl(refersTo));
      return {nullptr, {}, buffer};
    }
    default:
      RaiseTypeMismatch(source);
  }
  const std::string text = runtime::CStr(refersTo);
  // Only a text beginning with "=" can be a reference; "A1" without it is stored as the constant
  // ="A1".
  if (text.empty() || text[0] != '=') return {nullptr, {}, Quoted(text)};
  const auto parsed = ParseAddress(std::string_view(text).substr(1));
  // A formula that is no plain address, such as a calculation, is kept word for word and refers to
  // no cells.
  if (!parsed) return {nullptr, {}, text};
  WorksheetPtr sheet;
  if (parsed->book) {
    const ApplicationPtr app = book.Application();
    if (!app) return {nullptr, {}, text};
    for (const WorkbookPtr& open : app->State().open) {
      if (internal::SameText(open->Name(), *parsed->book) && parsed->sheet) {
        sheet = internal::FindSheet(open->State(), *parsed->sheet);
      }
    }
    // A reference into another workbook that is not open, or lacks the sheet, is kept as text. A
    // missing sheet of the name's own workbook raises an error instead, below.
    if (!sheet) return {nullptr, {}, text};
  } else if (parsed->sheet) {
    sheet = internal::FindSheet(book.State(), *parsed->sheet);
    if (!sheet) RaiseAppError(source, "The workbook has no sheet named '" + *parsed->sheet + "'");
  } else {
    // An address without a sheet is bound to the sheet active at this moment; activating another
    // one later does not move the name.
    sheet = book.ActiveSheet();
  }
  return {sheet, parsed->areas, {}};
}

// The old areas and sheet are dropped first, because RefersTo returns the text only while there
// are no areas: a leftover area would hide a new constant.
void Assign(internal::NameState& state, Target target) {
  state.areas.clear();
  state.target.reset();
  state.text = std::move(target.text);
  if (!target.sheet) return;
  state.target = target.sheet;
  for (const Area& area : target.areas) state.areas.push_back(target.sheet->State().refs.Make(area));
}

// The sheet part of "Sheet1!Name" or "'My Sheet'!Name", and the name.
bool SplitSheet(std::string_view text, std::string& sheet, std::string_view& name) {
  // Searched from the end, since a quoted sheet name may itself hold "!": 'It''s!'!Rate gives the
  // sheet It's! and the name Rate.
  const size_t bang = text.rfind('!');
  if (bang == std::string_view::npos) return false;
  std::string_view part = text.substr(0, bang);
  name = text.substr(bang + 1);
  sheet.clear();
  if (part.size() >= 2 && part.front() == '\'' && part.back() == '\'') {
    part = part.substr(1, part.size() - 2);
    for (size_t i = 0; i < part.size(); ++i) {
      sheet.push_back(part[i]);
      // A doubled quote stands for one, so its second half is skipped.
      if (part[i] == '\'' && i + 1 < part.size() && part[i + 1] == '\'') ++i;
    }
  } else {
    sheet = part;
  }
  return true;
}

// Define records either a sheet or a workbook as owner. For a sheet's name the workbook is found
// through the sheet; the result is null once the owner is gone.
WorkbookPtr OwnerBook(const internal::NameState& state) {
  if (const WorksheetPtr scope = state.scope.lock()) return internal::BookOf(*scope);
  return state.book.lock();
}

// The pointer leads into the owner's state and does not keep the owner alive. Null means the owner
// is gone.
std::vector<NamePtr>* OwnerList(const internal::NameState& state) {
  if (const WorksheetPtr scope = state.scope.lock()) return &scope->State().names;
  if (const WorkbookPtr book = state.book.lock()) return &book->State().names;
  return nullptr;
}

void CheckName(std::string_view name, std::string_view source) {
  if (!IsValidName(name)) {
    RaiseAppError(source, "'" + std::string(name) +
                              "' is no valid name: it begins with a letter, \"_\" or \"\\\", holds letters, digits, "
                              "\"_\" and \".\", and is no cell reference");
  }
}

// The name and target are checked before the list is touched, so a failure adds nothing. An
// existing name is changed in place: those holding its NamePtr see the new target.
NamePtr Define(std::vector<NamePtr>& list, const WorkbookPtr& book, const WorksheetPtr& scope, std::string_view name,
               const runtime::Variant& refersTo, bool visible, std::string_view source) {
  CheckName(name, source);
  Target target = TargetOf(*book, refersTo, source);
  NamePtr defined = internal::FindNameIn(list, name);
  if (!defined) {
    defined = std::make_shared<Name>();
    internal::NameState& state = defined->State();
    // Just one owner is set; OwnerBook and OwnerList tell a sheet's name from a workbook's by
    // this.
    if (scope) {
      state.scope = scope;
    } else {
      state.book = book;
    }
    list.push_back(defined);
  }
  internal::NameState& state = defined->State();
  // Written for a found name too, so the latest spelling is the one kept.
  state.name = name;
  state.visible = visible;
  Assign(state, std::move(target));
  return defined;
}

}  // namespace

namespace internal {

NamePtr FindNameIn(const std::vector<NamePtr>& names, std::string_view name) {
  for (const NamePtr& candidate : names) {
    if (SameText(candidate->State().name, name)) return candidate;
  }
  return nullptr;
}

// The sheet's own names come first, so one of them hides a workbook name that reads the same.
NamePtr FindName(Worksheet& sheet, std::string_view name) {
  if (NamePtr found = FindNameIn(sheet.State().names, name)) return found;
  const WorkbookPtr book = BookOf(sheet);
  return book ? FindNameIn(book->State().names, name) : nullptr;
}

}  // namespace internal

int32_t Names::Count() const { return static_cast<int32_t>(Items().size()); }

// Returns a copy, so names may be deleted while it is walked. For a workbook its own names come
// first, then those of each sheet in sheet order: with two workbook names, Item(3) is the first
// sheet-level one.
std::vector<NamePtr> Names::Items() const {
  if (sheetScope_) {
    const WorksheetPtr sheet = sheet_.lock();
    if (!sheet) RaiseDisconnected("Names");
    return internal::LiveSheet(*sheet, "Names").names;
  }
  const WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected("Names");
  std::vector<NamePtr> all = book->State().names;
  for (const WorksheetPtr& sheet : book->State().sheets) {
    all.insert(all.end(), sheet->State().names.begin(), sheet->State().names.end());
  }
  return all;
}

NamePtr Names::Item(int32_t index) const {
  const std::vector<NamePtr> all = Items();
  // Indexes count from 1; 0 and Count() + 1 both raise.
  if (index < 1 || index > static_cast<int32_t>(all.size())) RaiseMissing("Names.Item", std::to_string(index));
  return all[static_cast<size_t>(index) - 1];
}

NamePtr Names::Item(std::string_view name) const {
  constexpr std::string_view kSource = "Names.Item";
  if (sheetScope_) {
    const WorksheetPtr sheet = sheet_.lock();
    if (!sheet) RaiseDisconnected(kSource);
    if (NamePtr found = internal::FindNameIn(internal::LiveSheet(*sheet, kSource).names, name)) return found;
    RaiseMissing(kSource, name);
  }
  const WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected(kSource);
  std::string sheetName;
  std::string_view bare;
  // "Sheet1!Rate" is sought on that sheet only, with no fallback to the workbook's names. A bare
  // name finds workbook names only, although Items lists the sheets' names as well.
  if (SplitSheet(name, sheetName, bare)) {
    if (const WorksheetPtr sheet = internal::FindSheet(book->State(), sheetName)) {
      if (NamePtr found = internal::FindNameIn(sheet->State().names, bare)) return found;
    }
  } else if (NamePtr found = internal::FindNameIn(book->State().names, name)) {
    return found;
  }
  RaiseMissing(kSource, name);
}

NamePtr Names::Add(std::string_view Name, const runtime::Variant& RefersTo, bool Visible) {
  constexpr std::string_view kSource = "Names.Add";
  if (sheetScope_) {
    const WorksheetPtr sheet = sheet_.lock();
    if (!sheet) RaiseDisconnected(kSource);
    internal::SheetState& state = internal::LiveSheet(*sheet, kSource);
    return Define(state.names, internal::BookOf(*sheet), sheet, Name, RefersTo, Visible, kSource);
  }
  const WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected(kSource);
  std::string sheetName;
  std::string_view bare;
  // A sheet prefix makes the name belong to that sheet rather than to the workbook. Unlike a
  // lookup, an unknown sheet gets its own error here.
  if (SplitSheet(Name, sheetName, bare)) {
    const WorksheetPtr sheet = internal::FindSheet(book->State(), sheetName);
    if (!sheet) RaiseAppError(kSource, "The workbook has no sheet named '" + sheetName + "'");
    return Define(sheet->State().names, book, sheet, bare, RefersTo, Visible, kSource);
  }
  return Define(book->State().names, book, nullptr, Name, RefersTo, Visible, kSource);
}

Name::Name() : state_(std::make_unique<internal::NameState>()) {}

Name::~Name() = default;

std::string Name::NameLocal() const {
  if (const WorksheetPtr scope = state_->scope.lock()) return QuoteSheetName(scope->State().name) + "!" + state_->name;
  return state_->name;
}

void Name::NameLocal(std::string_view value) {
  constexpr std::string_view kSource = "Name.Name";
  if (state_->deleted) RaiseDisconnected(kSource);
  CheckName(value, kSource);
  const std::vector<NamePtr>* list = OwnerList(*state_);
  const NamePtr other = list ? internal::FindNameIn(*list, value) : nullptr;
  // Finding the name itself is allowed, so that it can be renamed to another spelling of the same
  // name.
  if (other && other.get() != this) RaiseAppError(kSource, "The name '" + std::string(value) + "' exists already");
  state_->name = value;
}

std::string Name::RefersTo() const {
  if (state_->areas.empty()) return state_->text;
  const WorksheetPtr target = state_->target.lock();
  const WorkbookPtr owner = OwnerBook(*state_);
  // The areas outlive their sheet, so a name whose sheet was deleted still gives its cell part,
  // with #REF! in place of the sheet.
  const bool broken = !target || target->State().deleted;
  std::string text = "=";
  for (const internal::LiveAreaPtr& area : state_->areas) {
    // The text starts as "=" alone, so a longer one already holds an area and needs the comma.
    if (text.size() > 1) text += ",";
    text += broken ? "#REF!" : internal::SheetPrefix(*target, owner.get());
    text += FormatArea(area->area);
  }
  return text;
}

void Name::RefersTo(const runtime::Variant& value) {
  constexpr std::string_view kSource = "Name.RefersTo";
  if (state_->deleted) RaiseDisconnected(kSource);
  // The owner is needed to resolve references without a workbook: they are looked up among its
  // sheets, or bound to its active sheet.
  const WorkbookPtr owner = OwnerBook(*state_);
  if (!owner) RaiseDisconnected(kSource);
  Assign(*state_, TargetOf(*owner, value, kSource));
}

RangePtr Name::RefersToRange() const {
  constexpr std::string_view kSource = "Name.RefersToRange";
  if (state_->deleted) RaiseDisconnected(kSource);
  const WorksheetPtr target = state_->target.lock();
  const WorkbookPtr book = target ? internal::BookOf(*target) : nullptr;
  // The target is tested before its state is read. Constants and formulas that are no address have
  // no areas and end here too.
  if (!target || target->State().deleted || !book || book->State().closed || state_->areas.empty()) {
    RaiseAppError(kSource, "The name '" + state_->name + "' refers to no cells");
  }
  std::vector<Area> areas;
  for (const internal::LiveAreaPtr& area : state_->areas) areas.push_back(area->area);
  return internal::MakeRange(target, areas);
}

bool Name::Visible() const { return state_->visible; }

void Name::Visible(bool value) {
  if (state_->deleted) RaiseDisconnected("Name.Visible");
  state_->visible = value;
}

void Name::Delete() {
  if (state_->deleted) RaiseDisconnected("Name.Delete");
  if (std::vector<NamePtr>* list = OwnerList(*state_)) {
    // Compared by identity, not by text, so exactly this object leaves the list.
    std::erase_if(*list, [this](const NamePtr& name) { return name.get() == this; });
  }
  // A NamePtr still held elsewhere keeps the object; the flag makes its setters, RefersToRange and
  // a second Delete raise, while the plain getters still answer.
  state_->deleted = true;
}

// CreateNames lives here: it is all about names.
void Range::CreateNames(bool Top, bool Left, bool Bottom, bool Right) {
  constexpr std::string_view kSource = "Range.CreateNames";
  internal::SheetState& state = internal::LiveSheet(*sheet_, kSource);
  const WorkbookPtr book = internal::BookOf(*sheet_);
  // With no side chosen, the labels are taken from the left column.
  if (!Top && !Left && !Bottom && !Right) Left = true;
  Area area = FirstArea();
  Area used;
  if (!state.data.UsedArea(used)) return;
  // Cut to the used cells, so that a selection of whole columns or rows does not walk their empty
  // remainder. A range lying wholly outside them turns empty and is left by the next check.
  area.bottom = std::min(area.bottom, used.bottom);
  area.right = std::min(area.right, used.right);
  if (area.top > area.bottom || area.left > area.right) return;

  // The cells left once the label rows and columns are taken off. For A1:C4 with Top and Left this
  // is B2:C4: A2 names B2:C2, B1 names B2:B4, and the corner A1 names nothing.
  const Area inner{area.top + (Top ? 1 : 0), area.left + (Left ? 1 : 0), area.bottom - (Bottom ? 1 : 0),
                   area.right - (Right ? 1 : 0)};
  auto define = [&](int32_t row, int32_t column, const Area& refers) {
    // Happens when the labels take up the whole range, such as a single column with Left: no cells
    // remain to be named.
    if (refers.top > refers.bottom || refers.left > refers.right) return;
    const internal::FoundCell cell = state.data.Find(row, column);
    if (!cell) return;
    // The name comes from the text the cell displays, altered where needed to be valid; a label
    // that yields nothing is skipped.
    const std::string name = MakeValidName(internal::DisplayText(state.data, *cell));
    if (name.empty()) return;
    // These names belong to the workbook, even though the labels are on a sheet. Define changes an
    // existing name, so of two equal labels the later one wins.
    Define(book->State().names, book, nullptr, name, internal::MakeRange(sheet_, refers), true, kSource);
  };
  for (int32_t row = inner.top; row <= inner.bottom; ++row) {
    if (Left) define(row, area.left, {row, inner.left, row, inner.right});
    if (Right) define(row, area.right, {row, inner.left, row, inner.right});
  }
  // Columns come after rows, so a column label that equals a row label takes over its name.
  for (int32_t column = inner.left; column <= inner.right; ++column) {
    if (Top) define(area.top, column, {inner.top, column, inner.bottom, column});
    if (Bottom) define(area.bottom, column, {inner.top, column, inner.bottom, column});
  }
}

}  // namespace spreadsheet
