/*
 * Holds the ordered columns of a list view and uses them to compare rows, render them as text,
 * save and restore the layout, and drive the control's header. The first column added becomes the
 * primary key, which ends ties in the normal comparison and which Add never places another column
 * in front of. Sort keys refer to columns of the same object, so copying or restoring them goes
 * through Rebind once the columns are in place. The control knows visible columns only, so calls
 * to it count those and not the positions in the list. Names are matched without regard to case in
 * Find, but exactly in Index and VisiblePosition.
 */
#include "toolbase/clvitem_properties.hpp"

#include <cmath>
#include <limits>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/glistviewutil.hpp"
#include "toolbase/internal/saved_items.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_shared.hpp"
#include "toolbase/mutility_text.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

namespace {

using runtime::Variant;

constexpr std::string_view kModule = "CLVItemProperties";

// c, or its negation for a descending order (a row's most negative answer
// turns into the most positive one).
int32_t Directed(int32_t c, bool ascending) {
  if (ascending) return c;
  return c == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -c;
}

}  // namespace

const CLVItemProperty& CLVItemProperties::BoundColumn(const CLVItemSortSpec& key, std::string_view source) {
  // A sort key that has no column raises here, with the caller's name as the source.
  return runtime::Deref(key.Column(), source);
}

// sortSpecs_ is never null from here on, and the methods below use it without a check.
// ReadProperties replaces it with a new object and never just resets it.
CLVItemProperties::CLVItemProperties() : sortSpecs_(std::make_shared<CLVItemSortSpecs>()) {}

std::shared_ptr<CLVItemProperties> CLVItemProperties::Clone() const {
  auto clone = std::make_shared<CLVItemProperties>();
  // Each column is copied, so a change of width or visibility in the clone does not reach the
  // original.
  for (const auto& column : columns_) clone->columns_.push_back(column->Clone());
  if (!clone->columns_.empty()) clone->primaryKey_ = clone->columns_.front();
  clone->useFullCompare_ = useFullCompare_;
  clone->saveVisibleOnly_ = saveVisibleOnly_;
  // Comes after the columns because the sort keys have to be bound to the clone's own columns and
  // not to those of the original.
  clone->sortSpecs_->Rebind(sortSpecs_, *clone);
  return clone;
}

void CLVItemProperties::Add(const std::shared_ptr<CLVItemProperty>& lvp, std::string_view sKeyBefore,
                            std::string_view sKeyAfter) {
  MUtility::GlobalAssertion(lvp != nullptr, MUtility::kLibraryTitle, Variant(kModule), "Add");
  // A column without a name, or with one already present in any letter case, is passed over
  // silently.
  if (lvp->Name().empty() || Find(lvp->Name()) >= 0) return;
  // The first column becomes the primary key and the only sort key, ascending. Later additions
  // leave the sort alone.
  if (!primaryKey_) {
    sortSpecs_->Clear();
    sortSpecs_->AddForColumn(lvp, true);
    primaryKey_ = lvp;
  }
  int32_t place = Count();
  // Naming the primary key as the one to go before is ignored, and sKeyAfter or the end applies.
  // With Name (primary) and Group, going before "Group" and going after "Name" both give place 1,
  // while going before "Name" alone gives the end.
  if (!sKeyBefore.empty() && !IsPrimaryKey(sKeyBefore)) {
    place = Find(sKeyBefore);
  } else if (!sKeyAfter.empty()) {
    place = Find(sKeyAfter);
    if (place >= 0) ++place;
  }
  // A named neighbour that does not exist is an error and does not fall back to the end.
  if (place < 0) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.CLVItemProperties.Add");
  Insert(place, lvp);
}

// Counts from 1, gives 0 for an unknown name, and matches letter case exactly, unlike Find and
// Item.
int32_t CLVItemProperties::Index(std::string_view sKey) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (columns_[static_cast<size_t>(i)]->Name() == sKey) return i + 1;
  }
  return 0;
}

std::shared_ptr<CLVItemProperty> CLVItemProperties::LookupById(int32_t ord) const {
  for (const auto& column : columns_) {
    if (column->Id() == ord) return column;
  }
  return nullptr;
}

// Takes a name in any letter case or a numeric position counted from 1. A value of another type
// gives null and raises nothing.
std::shared_ptr<CLVItemProperty> CLVItemProperties::Item(const Variant& v) const {
  switch (v.Type()) {
    case runtime::vbString: {
      const int32_t place = Find(runtime::CStr(v));
      return place < 0 ? nullptr : columns_[static_cast<size_t>(place)];
    }
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: {
      const double position = runtime::CDbl(v);
      if (!(position >= 0.5 && position < Count() + 0.5)) return nullptr;
      return columns_[static_cast<size_t>(runtime::CLng(v)) - 1];
    }
    default: return nullptr;
  }
}

void CLVItemProperties::MoveTo(std::string_view sKey, int32_t& iPos) {
  // A position outside 1..Count, or one the column already holds, leaves the list as it is.
  if (iPos < 1 || iPos > Count() || columns_[static_cast<size_t>(iPos) - 1]->Name() == sKey) return;
  const int32_t place = Find(sKey);
  if (place < 0) return;
  // Holds the column while it is out of the list.
  auto column = columns_[static_cast<size_t>(place)];
  // iPos is read against the shortened list. Moving A to 3 in A B C D leaves B C D, puts A before
  // D and gives B C A D, so A does end up third. primaryKey_ is untouched, so Add does not take
  // the column for a first one and reset the sort.
  Remove(place);
  if (iPos <= Count()) {
    Add(column, columns_[static_cast<size_t>(iPos) - 1]->Name());
    return;
  }
  Add(column);
}

bool CLVItemProperties::MoveColumnTo(std::string_view sColumnFrom, std::string_view sColumnTo) {
  const int32_t from = Find(sColumnFrom);
  // The primary key neither moves nor gives up its place. An unknown column, or a move onto
  // itself, is refused too.
  if (from < 0 || IsPrimaryKey(sColumnFrom) || IsPrimaryKey(sColumnTo) || from == Find(sColumnTo)) return false;
  auto column = columns_[static_cast<size_t>(from)];
  Remove(from);
  // Looked up again after the removal because places may have shifted. In A B C D with A primary,
  // moving B to D gives A C B D, and moving D to B gives A D B C. An unknown target sends the
  // column to the end.
  const int32_t to = Find(sColumnTo);
  Insert(to < 0 ? Count() : to, std::move(column));
  return true;
}

void CLVItemProperties::ResetPrimaryKey() {
  if (!primaryKey_) return;
  // A local variable because MoveTo takes the position by reference.
  int32_t first = 1;
  MoveTo(primaryKey_->Name(), first);
  primaryKey_->Visible(true);
  primaryKey_->Hidden(false);
}

bool CLVItemProperties::IsPrimaryKey(std::string_view sName) const {
  return primaryKey_ && MUtility::StringMatch(sName, primaryKey_->Name(), true);
}

std::shared_ptr<CLVItemProperty> CLVItemProperties::SortKey() const {
  const auto first = sortSpecs_->Item(Variant(int32_t{1}));
  return first ? first->Column() : nullptr;
}

bool CLVItemProperties::SortAscending() const {
  const auto first = sortSpecs_->Item(Variant(int32_t{1}));
  // False also when there is no sort key at all.
  return first && first->SortAscending();
}

void CLVItemProperties::SortSpecs(const std::shared_ptr<CLVItemSortSpecs>& rhs) {
  sortSpecs_->Rebind(rhs, *this);
  // When no sort key is left after rebinding, the rows sort by the primary key, ascending.
  if (sortSpecs_->Count() == 0 && primaryKey_) sortSpecs_->AddForColumn(primaryKey_, true);
}

void CLVItemProperties::UpdateSort(std::string_view sSortKey, bool fSortAscending) {
  const auto column = Item(Variant(sSortKey));
  if (!column) return;
  // Another column discards the whole list of sort keys. Naming the leading key again keeps them
  // and, when the direction differs, turns them round together.
  if (column != SortKey()) {
    sortSpecs_->Clear();
    sortSpecs_->AddForColumn(column, fSortAscending);
    return;
  }
  if (fSortAscending != SortAscending()) sortSpecs_->ReverseAll();
}

int32_t CLVItemProperties::Compare(const std::shared_ptr<ILVItemObject>& lviObj1,
                                   const std::shared_ptr<ILVItemObject>& lviObj2) const {
  // The full comparison takes the visible columns in list order, leaves out the primary key, and
  // applies the direction of the leading sort key to all of them. Rows that differ only in the
  // primary key therefore count as equal.
  if (useFullCompare_) {
    for (const auto& column : columns_) {
      if (column == primaryKey_ || !column->IsVisible()) continue;
      const int32_t c = column->Compare(lviObj1, lviObj2);
      if (c != 0) return Directed(c, SortAscending());
    }
    return 0;
  }
  // Each sort key applies its own direction, and the first difference decides.
  for (const auto& key : *sortSpecs_) {
    const int32_t c = BoundColumn(*key, "Utilities.CLVItemProperties.Compare").Compare(lviObj1, lviObj2);
    if (c != 0) return Directed(c, key->SortAscending());
  }
  if (!primaryKey_) return 0;
  // The tie-break follows the leading sort key. With Group descending and equal groups, names "a"
  // and "b" compare as -1, which turns into 1, so "b" comes first.
  return Directed(primaryKey_->Compare(lviObj1, lviObj2), SortAscending());
}

std::string CLVItemProperties::XML() {
  XMLPropertyBag bag;
  bag.SaveState(*this);
  const std::string contents = bag.Contents();
  // Characters up to the space are trimmed from both ends. The cast to unsigned keeps bytes above
  // 127 from counting as negative and being trimmed as well.
  size_t first = 0;
  size_t last = contents.size();
  while (first < last && static_cast<unsigned char>(contents[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(contents[last - 1]) <= 32) --last;
  return contents.substr(first, last - first);
}

void CLVItemProperties::XML(std::string_view sXML) {
  if (sXML.empty()) return;
  XMLPropertyBag bag;
  bag.Contents(sXML);
  // The document is read into a separate object, so an error while reading leaves this one as it
  // was.
  CLVItemProperties saved;
  bag.RestoreState(saved);
  // Nothing below raises: the layout is applied whole or not at all.
  if (saveVisibleOnly_) {
    // Such a document lists visible columns only, so a column it does not mention has to end up
    // hidden. The loop below shows the listed ones again.
    for (const auto& column : columns_) column->Visible(false);
  }
  int32_t position = 1;
  for (const auto& savedColumn : saved.columns_) {
    const auto column = Item(Variant(savedColumn->Name()));
    // A saved column unknown here is dropped and uses up no position.
    if (!column) continue;
    column->Width(savedColumn->Width());
    column->Visible(savedColumn->Visible());
    // MoveTo takes its position by reference, so it gets a copy and the running count stays under
    // this loop's control.
    int32_t target = position;
    MoveTo(column->Name(), target);
    ++position;
  }
  // Follows the moves, which may have shifted the primary key or left it invisible.
  ResetPrimaryKey();
  // The saved sort keys belong to the columns of saved, so they are bound to the columns of this
  // object here.
  SortSpecs(saved.SortSpecs());
}

std::string CLVItemProperties::Banner(const std::shared_ptr<ILVItemObject>& lviObj) const {
  std::string banner;
  bool first = true;
  for (const auto& column : columns_) {
    if (!column->IsVisible()) continue;
    if (!first) banner += ' ';
    first = false;
    banner += column->Name();
    banner += ": ";
    // Gives "Name: c" for one visible column. Further pairs follow after a single space.
    banner += column->Value(lviObj);
  }
  return banner;
}

std::string CLVItemProperties::Table(const Rows& nObjs, bool fShowColumnHeadings, bool fIncludeAlignmentRow,
                                     bool fIncludeKeyCol, bool fHandleListValues,
                                     const std::shared_ptr<CPrintSeparators>& pss) const {
  // Held for the whole call because the separator references below point into it.
  const std::shared_ptr<CPrintSeparators> separators = MUtility::PrintSeparators(pss);
  const std::string& colSeparator = separators->ColSeparator();
  const std::string& rowSeparator = separators->RowSeparator();
  Columns visible;
  for (const auto& column : columns_) {
    if (column->IsVisible()) visible.push_back(column);
  }

  // One row: the key cell (when asked for) and a cell per visible column;
  // with no visible column every row is empty.
  std::string text;
  const auto appendRow = [&](std::string_view keyCell, const auto& cellOf) {
    if (visible.empty()) return;
    bool first = true;
    if (fIncludeKeyCol) {
      text += keyCell;
      first = false;
    }
    for (const auto& column : visible) {
      if (!first) text += colSeparator;
      first = false;
      text += cellOf(*column);
    }
  };

  // The separator owed by the line before, empty until a line has been written. The table thus
  // neither starts with a row separator nor has one after its last line.
  std::string_view pending;
  if (fIncludeAlignmentRow) {
    // The key cell is blank here and in the heading row, so that the cells stay in line with rows
    // that begin with a key.
    appendRow({}, [](const CLVItemProperty& column) -> std::string_view {
      switch (column.Alignment()) {
        case lvpColumnLeft: return "AlignLeft";
        case lvpColumnRight: return "AlignRight";
        case lvpColumnCenter: return "AlignCenter";
        default: return {};
      }
    });
    pending = rowSeparator;
  }
  if (fShowColumnHeadings) {
    text += pending;
    appendRow({}, [](const CLVItemProperty& column) -> const std::string& { return column.Name(); });
    pending = rowSeparator;
  }
  if (!nObjs.empty()) {
    text += pending;
    bool firstRow = true;
    for (const auto& row : nObjs) {
      if (!firstRow) text += rowSeparator;
      firstRow = false;
      // The key is read only if it will be printed, so a null row raises here only when the key
      // column is asked for and some column is visible.
      const std::string key = fIncludeKeyCol && !visible.empty()
                                  ? runtime::Deref(row, "Utilities.CLVItemProperties.Table").Key()
                                  : std::string();
      appendRow(key, [&](const CLVItemProperty& column) {
        if (column.IsList() && fHandleListValues) return column.ValueList(row, separators->LstSeparator());
        return column.Value(row);
      });
    }
  }
  // Ends the text in all cases, even when there are no rows and no headings.
  text += separators->TblSeparator();
  return text;
}

void CLVItemProperties::GetLVColumnWidths(int32_t hWndLV) {
  int32_t n = 0;
  for (const auto& column : columns_) {
    // n goes up for visible columns only, since the control has no others. With A and C visible
    // and B hidden between them, C is the control's column 2.
    if (column->IsVisible()) column->Width(GListViewUtil.GetLVColumnWidth(hWndLV, ++n));
  }
}

void CLVItemProperties::SetLVColumnWidths(int32_t hWndLV) const {
  int32_t n = 0;
  for (const auto& column : columns_) {
    if (column->IsVisible()) GListViewUtil.SetLVColumnWidth(hWndLV, ++n, column->Width());
  }
}

void CLVItemProperties::AutoSizeLVColumnWidths(int32_t hWndLV, float rPercentColumnIncrease) const {
  int32_t n = 0;
  for (const auto& column : columns_) {
    if (column->IsVisible()) GListViewUtil.AutoSizeLVColumn(hWndLV, ++n, rPercentColumnIncrease);
  }
}

void CLVItemProperties::ClearLVHeaderIcon(int32_t hWndLV) const {
  const auto first = sortSpecs_->Item(Variant(int32_t{1}));
  // The icon belongs to the leading sort key alone, so without one there is nothing to clear.
  if (!first) return;
  const CLVItemProperty& column = BoundColumn(*first, "Utilities.CLVItemProperties.ClearLVHeaderIcon");
  GListViewUtil.ClearLVHeaderIcon(hWndLV, first->SortKeyName(), VisiblePosition(first->SortKeyName()),
                                  column.Alignment());
}

void CLVItemProperties::SetLVHeaderIcon(int32_t hWndLV) const {
  const auto first = sortSpecs_->Item(Variant(int32_t{1}));
  if (!first) return;
  const CLVItemProperty& column = BoundColumn(*first, "Utilities.CLVItemProperties.SetLVHeaderIcon");
  // The last argument is true when further sort keys follow the leading one.
  GListViewUtil.SetLVHeaderIcon(hWndLV, first->SortKeyName(), VisiblePosition(first->SortKeyName()),
                                column.Alignment(), first->SortAscending(), sortSpecs_->Count() > 1);
}

void CLVItemProperties::PopupLimitedLVHeaderMenu(std::string_view sName, bool fSortOk) {
  Popup(FLVItemProperties::Menu::Limited, sName, fSortOk);
}

void CLVItemProperties::PopupLVHeaderMenu(std::string_view sName, bool fSortOk) {
  Popup(FLVItemProperties::Menu::Full, sName, fSortOk);
}

void CLVItemProperties::Popup(FLVItemProperties::Menu menu, std::string_view sName, bool fSortOk) {
  // An empty or unknown name opens no menu.
  if (sName.empty() || Find(sName) < 0) return;
  using Command = FLVItemProperties::Command;
  // The flag after fSortOk is false for the primary key. The callback uses this object, which
  // therefore has to live for as long as a command may arrive.
  host_.Popup(menu, sName, fSortOk, !IsPrimaryKey(sName), [this](Command command) {
    // A copy of its own, so the name stays the same whatever a handler does to the columns. Events
    // without a handler are skipped.
    const std::string sKey = host_.ColumnName();
    switch (command) {
      case Command::SortAscending:
      case Command::SortDescending: {
        bool fAscending = command == Command::SortAscending;
        if (OnSortByColumn) OnSortByColumn(sKey, fAscending);
        return;
      }
      case Command::RemoveColumn:
        if (OnRemoveColumn) OnRemoveColumn(sKey);
        return;
      case Command::BestFit:
        if (OnBestFitColumn) OnBestFitColumn(sKey);
        return;
      case Command::CustomizeColumns:
        if (OnCustomizeColumns) OnCustomizeColumns();
        return;
      case Command::AutoFitColumns:
        if (OnAutoFitColumns) OnAutoFitColumns();
        return;
      case Command::Sort:
        if (OnSort) OnSort();
        return;
    }
  });
}

void CLVItemProperties::WriteProperties(XMLPropertyBag& PropertyBag) {
  Columns saved;
  for (const auto& column : columns_) {
    // The filter looks at Visible, the same flag that restoring a layout sets, and not at
    // IsVisible.
    if (!saveVisibleOnly_ || column->Visible()) saved.push_back(column);
  }
  PropertyBag.WriteProperty("Item_Count", Variant(static_cast<int32_t>(saved.size())));
  // Without columns only the count is written. ReadProperties likewise asks for the sort keys only
  // when the count is above 0.
  if (saved.empty()) return;
  int32_t number = 0;
  for (const auto& column : saved) {
    // Numbers run from 1 without gaps over the columns that are saved, whatever their position in
    // the full list.
    PropertyBag.WriteProperty(std::string(kSavedItemPrefix) + std::to_string(++number), Variant(column));
  }
  PropertyBag.WriteProperty("SortSpecs", Variant(sortSpecs_));
}

// Only the columns the document holds are read: a missing one would read
// with an empty name and be skipped by Add, so a large Item_Count costs
// nothing more.
void CLVItemProperties::ReadProperties(XMLPropertyBag& PropertyBag) {
  columns_.clear();
  sortSpecs_ = std::make_shared<CLVItemSortSpecs>();
  primaryKey_.reset();
  // The two flags are not part of the document, so reading puts them back to false. Letting XML
  // reads into another object and so keeps the flags of its own.
  useFullCompare_ = false;
  saveVisibleOnly_ = false;
  const int32_t count = runtime::CLng(PropertyBag.ReadProperty("Item_Count", Variant(int32_t{0})));
  for (const int32_t i : SavedItems(PropertyBag.CurrentElement(), "CLVItemProperty", count)) {
    auto column = std::make_shared<CLVItemProperty>();
    PropertyBag.ReadProperty(std::string(kSavedItemPrefix) + std::to_string(i), Variant(column));
    // Going through Add makes the first column read the primary key and applies the checks on
    // names.
    Add(column);
  }
  // Read after the columns, which by now are all in the list.
  if (count > 0) PropertyBag.ReadProperty("SortSpecs", Variant(sortSpecs_));
}

// Gives a place counted from 0, or -1, whereas Index and Item count from 1.
int32_t CLVItemProperties::Find(std::string_view sKey) const {
  const std::string folded = runtime::LCase(sKey);
  for (int32_t i = 0; i < Count(); ++i) {
    if (runtime::LCase(columns_[static_cast<size_t>(i)]->Name()) == folded) return i;
  }
  return -1;
}

// The column's number in the control, counted from 1 over visible columns. A hidden or unknown
// column gives 0.
int32_t CLVItemProperties::VisiblePosition(std::string_view sName) const {
  int32_t position = 0;
  for (const auto& column : columns_) {
    if (!column->IsVisible()) continue;
    ++position;
    if (column->Name() == sName) return position;
  }
  return 0;
}

// Takes the column out of the list only. primaryKey_ and the sort keys still refer to it, which
// suits the callers here because they put it back. The place must be within 0..Count - 1.
void CLVItemProperties::Remove(int32_t place) { columns_.erase(columns_.begin() + place); }

// The place may be 0..Count, where Count appends. Names are not checked here, as they are in Add.
void CLVItemProperties::Insert(int32_t place, std::shared_ptr<CLVItemProperty> column) {
  columns_.insert(columns_.begin() + place, std::move(column));
}

}  // namespace toolbase
