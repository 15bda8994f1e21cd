/*
 * Keeps a table in memory column by column, with a null flag per value and each text stored once
 * per column under an id. Storage rows keep their place; order_ lists them as shown, so sorting
 * rearranges only that list and positions are turned into rows through it. A MemField reads and
 * writes one column at the current row. Writing needs Append or Edit first, and Post or Cancel
 * ends it; moving or sorting posts a pending edit. Fields are added or cleared only while the
 * table is closed, and closing drops the rows. Subscribers hear of changes through Notify.
 */
#include "plotpanel/mem_table.hpp"

#include "plotpanel/mem_table_values.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <system_error>
#include <utility>

#include "runtime/format.hpp"
#include "runtime/text.hpp"

namespace plotpanel {

namespace {

using runtime::Currency;
using runtime::Date;
using runtime::Variant;
using namespace table_values;

}  // namespace

// Cuts the list at semicolons. An empty entry between two semicolons is kept, but none follows a
// final one: "a;;b" gives "a", "" and "b", while "a;" gives only "a". Callers that look names up
// have to skip the empty ones, as SortOn does.
std::vector<std::string> SplitFieldList(std::string_view list, bool trimBlanks) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(start, end - start);
    if (trimBlanks) {
      while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
      while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    }
    entries.emplace_back(entry);
    // Steps over the semicolon; after the last entry this lands beyond the list's size and ends
    // the loop.
    start = end + 1;
  }
  return entries;
}

// ======================================================================= MemField

const std::string& MemField::FieldName() const { return table_->ColumnAt(index_).def.Name; }
// The accessors work from a table pointer and a column number and look the column up on each call,
// so ColumnAt raises once that number is out of range.
TxFieldType MemField::DataType() const { return table_->ColumnAt(index_).def.DataType; }
int32_t MemField::Size() const { return table_->ColumnAt(index_).def.Size; }
int32_t MemField::Precision() const { return table_->ColumnAt(index_).def.Precision; }

std::string MemField::DisplayLabel() const {
  const FieldDef& def = table_->ColumnAt(index_).def;
  return def.DisplayLabel.empty() ? def.Name : def.DisplayLabel;
}

// Unlike the list of fields, a label can change while the table is open; listeners hear of it as a
// layout change.
void MemField::DisplayLabel(std::string_view label) {
  table_->ColumnAt(index_).def.DisplayLabel = std::string(label);
  table_->Notify(DataEvent::LayoutChanged);
}

// An open table without rows has no current row and reads as null; the other readers give an empty
// text, zero or Null then. On a closed table CurrentRow raises.
bool MemField::IsNull() const {
  const MemTable::Column& column = table_->ColumnAt(index_);
  const int64_t row = table_->CurrentRow();
  return row < 0 || column.nulls[static_cast<size_t>(row)] != 0;
}

std::string MemField::AsString() const {
  const int64_t row = table_->CurrentRow();
  if (row < 0) return {};
  return MemTable::Display(table_->ColumnAt(index_), static_cast<uint32_t>(row));
}

// Reads through AsLargeInt, which does the rounding and text parsing, and raises when the result
// does not fit 32 bits: 3000000000 in an ftLargeint field raises here instead of wrapping.
int32_t MemField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RaiseOverflow("AsInteger");
  }
  return static_cast<int32_t>(value);
}

int64_t MemField::AsLargeInt() const {
  const MemTable::Column& column = table_->ColumnAt(index_);
  const int64_t found = table_->CurrentRow();
  if (found < 0) return 0;
  const auto row = static_cast<size_t>(found);
  if (column.nulls[row] != 0) return 0;
  switch (column.storage) {
    case MemTable::Storage::Integer: return column.ints[row];
    case MemTable::Storage::Currency: return CurrencyToWhole(column.ints[row]);
    case MemTable::Storage::Real: return RoundToWhole(column.reals[row], "AsLargeInt");
    case MemTable::Storage::Text: return ParseWhole(column.dict[column.ids[row]], "AsLargeInt");
  }
  return 0;
}

double MemField::AsFloat() const {
  const int64_t row = table_->CurrentRow();
  if (row < 0) return 0;
  return MemTable::AsDouble(table_->ColumnAt(index_), static_cast<uint32_t>(row));
}

// Goes through Value and the runtime's conversion; a null or a missing row returns a default
// amount before CCur is reached.
Currency MemField::AsCurrency() const {
  const Variant value = Value();
  if (value.IsNull()) return {};
  return runtime::CCur(value);
}

Date MemField::AsDateTime() const {
  const Variant value = Value();
  if (value.IsNull()) return {};
  return runtime::CDate(value);
}

Variant MemField::Value() const {
  const int64_t row = table_->CurrentRow();
  if (row < 0) return Variant::Null();
  return MemTable::VariantOf(table_->ColumnAt(index_), static_cast<uint32_t>(row));
}

// The writers ask CurrentRowForWrite for the row, which raises unless Append or Edit came first;
// the member name passed to it is for that error.
void MemField::AsString(std::string_view text) {
  table_->SetText(index_, table_->CurrentRowForWrite("AsString"), text);
}
void MemField::AsInteger(int32_t value) {
  table_->SetInteger(index_, table_->CurrentRowForWrite("AsInteger"), value);
}
void MemField::AsLargeInt(int64_t value) {
  table_->SetInteger(index_, table_->CurrentRowForWrite("AsLargeInt"), value);
}
void MemField::AsFloat(double value) { table_->SetReal(index_, table_->CurrentRowForWrite("AsFloat"), value); }
void MemField::AsCurrency(Currency value) {
  table_->SetCurrency(index_, table_->CurrentRowForWrite("AsCurrency"), value);
}
void MemField::AsDateTime(Date value) {
  table_->SetDate(index_, table_->CurrentRowForWrite("AsDateTime"), value);
}
void MemField::Value(const Variant& value) {
  table_->SetVariant(index_, table_->CurrentRowForWrite("Value"), value);
}
void MemField::Clear() { table_->SetNull(index_, table_->CurrentRowForWrite("Clear")); }

// ======================================================================= MemTable

MemTable::MemTable() = default;
MemTable::~MemTable() = default;

// Maps a field type to a storage, which decides which value vector the column fills. The limits
// are set only for whole-number types, where SetInteger checks them, for example 0 to 65535 for
// ftWord. Types outside the list raise, so a column is not created without a storage.
MemTable::Column MemTable::MakeColumn(FieldDef def) {
  Column column;
  switch (def.DataType) {
    case ftSmallint: column.storage = Storage::Integer, column.low = -32768, column.high = 32767; break;
    case ftWord: column.storage = Storage::Integer, column.low = 0, column.high = 65535; break;
    case ftBoolean: column.storage = Storage::Integer, column.low = 0, column.high = 1; break;
    case ftInteger:
    case ftAutoInc:
      column.storage = Storage::Integer;
      column.low = std::numeric_limits<int32_t>::min();
      column.high = std::numeric_limits<int32_t>::max();
      break;
    case ftLargeint:
      column.storage = Storage::Integer;
      column.low = std::numeric_limits<int64_t>::min();
      column.high = std::numeric_limits<int64_t>::max();
      break;
    case ftCurrency: column.storage = Storage::Currency; break;
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
    // Dates and times share the double storage with plain numbers; IsDateType tells them apart
    // where they are shown, set or sorted.
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: column.storage = Storage::Real; break;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftParadoxOle:
    case ftDBaseOle: column.storage = Storage::Text; break;
    default: Raise(errFieldType, "AddField", "Field type not supported");
  }
  column.def = std::move(def);
  return column;
}

// Checks the number before indexing, negative ones included, so a -1 from FieldIndex ends in a
// subscript error and not in a stray read.
MemTable::Column& MemTable::ColumnAt(int32_t field) {
  if (field < 0 || field >= FieldCount()) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, Source("Fields"));
  return columns_[static_cast<size_t>(field)];
}

// The cast lets both versions share one check; the other overload changes nothing in the table
// itself.
const MemTable::Column& MemTable::ColumnAt(int32_t field) const {
  return const_cast<MemTable*>(this)->ColumnAt(field);
}

// Turns a 0-based shown position into a storage row. With the stored values 5 and 2 sorted, order_
// is {1, 0} and position 0 gives row 1.
uint32_t MemTable::RowAt(int32_t position) const {
  if (position < 0 || static_cast<size_t>(position) >= order_.size()) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, Source("RowAt"));
  }
  return order_[static_cast<size_t>(position)];
}

const uint32_t* MemTable::RowsAt(int32_t from, size_t count) const {
  // The count is compared with what is left after `from` and not added to it, so a huge count
  // cannot wrap past the check. A `from` equal to the size passes with a count of 0.
  if (from < 0 || static_cast<size_t>(from) > order_.size() || count > order_.size() - static_cast<size_t>(from)) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, Source("RowsAt"));
  }
  // Points into order_ itself, so it must not be kept across a call that adds, sorts or discards
  // rows.
  return order_.data() + from;
}

int64_t MemTable::CurrentRow() const {
  CheckActive("Fields");
  if (order_.empty()) return -1;
  return order_[static_cast<size_t>(current_)];
}

uint32_t MemTable::CurrentRowForWrite(const char* member) {
  CheckActive(member);
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
    Raise(errNotEditing, member, "Dataset not in edit or insert mode");
  }
  // order_ cannot be empty here: Append adds its row before it sets Insert, and Edit on an empty
  // table becomes an Append.
  return order_[static_cast<size_t>(current_)];
}

void MemTable::CheckActive(const char* member) const {
  if (state_ == DataSetState::Inactive) {
    Raise(errDataSetClosed, member, "Cannot perform this operation on a closed dataset");
  }
}

void MemTable::CheckInactive(const char* member) const {
  if (state_ != DataSetState::Inactive) {
    Raise(errDataSetOpen, member, "Cannot perform this operation on an open dataset");
  }
}

// Called before the cursor moves, a row is added or the order changes. Otherwise Post, Cancel and
// the saved values would act on another row than the one edited.
void MemTable::CheckBrowse() {
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) Post();
}

// ----------------------------------------------------------------- fields

void MemTable::AddField(FieldDef def) {
  CheckInactive("AddField");
  // The lookup key is in lower case, so "Region" and "region" are duplicates. It is taken here
  // because def is moved from further down.
  std::string key = runtime::LCase(def.Name);
  if (byName_.contains(key)) Raise(errDuplicateField, "AddField", "Duplicate field name '" + def.Name + "'");
  // MakeColumn raises on an unsupported type before either container has changed, which keeps
  // columns_ and byName_ in step.
  columns_.push_back(MakeColumn(std::move(def)));
  byName_.emplace(std::move(key), FieldCount() - 1);
  Changed();
  Notify(DataEvent::LayoutChanged);
}

void MemTable::ClearFields() {
  CheckInactive("ClearFields");
  columns_.clear();
  byName_.clear();
  Changed();
  Notify(DataEvent::LayoutChanged);
}

void MemTable::CopyStructure(const MemTable& source) {
  // Copying a table onto itself has to stop here, since Close would discard its rows.
  if (&source == this) return;
  Close();
  // Built aside, so a raise in the loop leaves the present fields as they were. Only the
  // definitions are taken over; each column starts with its own empty values and dictionary.
  std::vector<Column> columns;
  columns.reserve(source.columns_.size());
  for (const Column& column : source.columns_) columns.push_back(MakeColumn(column.def));
  columns_ = std::move(columns);
  // The column numbers in the map stay right because the columns were copied in the same order.
  byName_ = source.byName_;
  Changed();
  Notify(DataEvent::LayoutChanged);
}

const FieldDef& MemTable::FieldDefAt(int32_t index) const { return ColumnAt(index).def; }

int32_t MemTable::FieldIndex(std::string_view name) const {
  const auto found = byName_.find(runtime::LCase(name));
  return found == byName_.end() ? -1 : found->second;
}

MemField MemTable::Fields(int32_t index) {
  // Called for its range check alone.
  ColumnAt(index);
  return MemField(*this, index);
}

MemField MemTable::FieldByName(std::string_view name) {
  const int32_t index = FieldIndex(name);
  if (index < 0) RaiseFieldNotFound(name, "FieldByName");
  return MemField(*this, index);
}

// ----------------------------------------------------------------- open and closed

void MemTable::Open() {
  if (Active()) return;
  state_ = DataSetState::Browse;
  current_ = 0;
  // A table being opened has no rows yet: Close discards them, and Append needs an open table.
  eof_ = true;
  Changed();
  Notify(DataEvent::LayoutChanged);
}

void MemTable::Close() {
  if (!Active()) return;
  // An edit in progress is thrown away with the rows, not posted.
  DiscardRows();
  state_ = DataSetState::Inactive;
  Changed();
  Notify(DataEvent::LayoutChanged);
}

void MemTable::DiscardRows() {
  for (Column& column : columns_) {
    // Swapping with an empty temporary gives the memory back, while clear() would keep a vector's
    // capacity.
    std::vector<uint8_t>().swap(column.nulls);
    std::vector<int64_t>().swap(column.ints);
    std::vector<double>().swap(column.reals);
    std::vector<uint32_t>().swap(column.ids);
    // The index goes before the dictionary, because its keys are views into the dictionary's
    // strings.
    std::unordered_map<std::string_view, uint32_t>().swap(column.dictIndex);
    std::deque<std::string>().swap(column.dict);
  }
  std::vector<uint32_t>().swap(order_);
  saved_.clear();
  rows_ = 0;
  current_ = 0;
  eof_ = true;
  // Automatic numbers start again at 1 after a close.
  nextAutoInc_ = 1;
}

// ----------------------------------------------------------------- records

void MemTable::Append() {
  CheckActive("Append");
  CheckBrowse();
  // rows_ counts in 32 bits, so one more row would wrap it to 0.
  if (rows_ == std::numeric_limits<uint32_t>::max()) {
    runtime::RaisePlatformError(runtime::errOutOfMemory, Source("Append"));
  }
  for (Column& column : columns_) {
    // The new row is null in each column, with a placeholder value beneath. The id 0 may name no
    // text yet, so readers have to look at the flag before they use dict. Only the vector of the
    // column's storage grows, in step with nulls.
    column.nulls.push_back(1);
    switch (column.storage) {
      case Storage::Text: column.ids.push_back(0); break;
      case Storage::Integer:
      case Storage::Currency: column.ints.push_back(0); break;
      case Storage::Real: column.reals.push_back(0); break;
    }
  }
  // The row goes to the end of the order, whatever sorting came before, and stays there until the
  // next SortOn; Cancel relies on that place.
  order_.push_back(rows_);
  ++rows_;
  current_ = static_cast<int32_t>(order_.size() - 1);
  eof_ = false;
  state_ = DataSetState::Insert;
  Notify(DataEvent::DataSetChanged);
}

void MemTable::Edit() {
  CheckActive("Edit");
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  if (order_.empty()) {
    // With no row to edit, the call becomes an Append: the state is then Insert, and Cancel
    // removes the row again.
    Append();
    return;
  }
  const uint32_t row = order_[static_cast<size_t>(current_)];
  saved_.clear();
  // Keeps one value per column for Cancel. For a text the id is enough, since dictionary entries
  // stay until the rows are discarded.
  for (const Column& column : columns_) {
    Saved value;
    value.null = column.nulls[row];
    switch (column.storage) {
      case Storage::Text: value.id = column.ids[row]; break;
      case Storage::Integer:
      case Storage::Currency: value.integer = column.ints[row]; break;
      case Storage::Real: value.real = column.reals[row]; break;
    }
    saved_.push_back(value);
  }
  state_ = DataSetState::Edit;
}

void MemTable::Post() {
  CheckActive("Post");
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
    Raise(errNotEditing, "Post", "Dataset not in edit or insert mode");
  }
  const uint32_t row = order_[static_cast<size_t>(current_)];
  for (Column& column : columns_) {
    if (column.def.DataType != ftAutoInc) continue;
    // An automatic field left null takes the next number. A number set by hand is kept and moves
    // the counter past it: after 10 is posted, the next row gets 11, and a later 5 leaves the
    // counter alone.
    if (column.nulls[row] != 0) {
      column.ints[row] = nextAutoInc_;
      column.nulls[row] = 0;
    }
    nextAutoInc_ = std::max(nextAutoInc_, column.ints[row] + 1);
  }
  saved_.clear();
  state_ = DataSetState::Browse;
  Changed();
  Notify(DataEvent::RecordChanged);
}

void MemTable::Cancel() {
  if (state_ == DataSetState::Insert) {
    // The pending row is the last stored row and the last in the order.
    for (Column& column : columns_) {
      column.nulls.pop_back();
      // A column fills only the vector of its storage; the others are empty, and pop_back on them
      // would be undefined.
      if (!column.ids.empty()) column.ids.pop_back();
      if (!column.ints.empty()) column.ints.pop_back();
      if (!column.reals.empty()) column.reals.pop_back();
    }
    order_.pop_back();
    --rows_;
    state_ = DataSetState::Browse;
    // The cursor goes to the last remaining row, not back to where it stood before Append.
    current_ = order_.empty() ? 0 : static_cast<int32_t>(order_.size() - 1);
    eof_ = order_.empty();
    Notify(DataEvent::DataSetChanged);
    return;
  }
  // With nothing pending, Cancel returns quietly, even on a closed table.
  if (state_ != DataSetState::Edit) return;
  const uint32_t row = order_[static_cast<size_t>(current_)];
  for (size_t f = 0; f < columns_.size() && f < saved_.size(); ++f) {
    Column& column = columns_[f];
    column.nulls[row] = saved_[f].null;
    switch (column.storage) {
      case Storage::Text: column.ids[row] = saved_[f].id; break;
      case Storage::Integer:
      case Storage::Currency: column.ints[row] = saved_[f].integer; break;
      case Storage::Real: column.reals[row] = saved_[f].real; break;
    }
  }
  saved_.clear();
  state_ = DataSetState::Browse;
  Notify(DataEvent::RecordChanged);
}

void MemTable::First() {
  CheckActive("First");
  CheckBrowse();
  current_ = 0;
  eof_ = order_.empty();
  Notify(DataEvent::Scrolled);
}

void MemTable::Next() {
  CheckActive("Next");
  CheckBrowse();
  // A step beyond the last row leaves the cursor on that row, sets eof_ and sends no event.
  if (static_cast<size_t>(current_) + 1 < order_.size()) {
    ++current_;
    eof_ = false;
    Notify(DataEvent::Scrolled);
    return;
  }
  eof_ = true;
}

int32_t MemTable::RecNo() const noexcept {
  if (!Active() || order_.empty()) return 0;
  return current_ + 1;
}

void MemTable::RecNo(int32_t recNo) {
  CheckActive("RecNo");
  // Posting first makes a row being appended count, so its own number passes the range check
  // below.
  CheckBrowse();
  if (recNo < 1 || recNo > RecordCount()) {
    runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, Source("RecNo"));
  }
  current_ = recNo - 1;
  eof_ = false;
  Notify(DataEvent::Scrolled);
}

// A row being appended does not count until it is posted: after Append on three rows, RecordCount
// is 3 while RecNo is 4.
int32_t MemTable::RecordCount() const noexcept {
  const size_t count = order_.size() - (state_ == DataSetState::Insert ? 1 : 0);
  return static_cast<int32_t>(count);
}

// ----------------------------------------------------------------- values at positions

bool MemTable::IsNullAt(int32_t field, int32_t position) const {
  return ColumnAt(field).nulls[RowAt(position)] != 0;
}

std::string MemTable::TextAt(int32_t field, int32_t position) const {
  return Display(ColumnAt(field), RowAt(position));
}

double MemTable::FloatAt(int32_t field, int32_t position) const {
  return AsDouble(ColumnAt(field), RowAt(position));
}

Variant MemTable::ValueAt(int32_t field, int32_t position) const {
  return VariantOf(ColumnAt(field), RowAt(position));
}

// Reads a run of shown positions at once. The storage is chosen outside the loops, and a null
// gives a nonzero flag in `nulls` and 0.0 in `values`, so callers need the flag to tell it from a
// real zero.
void MemTable::FloatsAt(int32_t field, int32_t from, std::span<double> values, std::span<uint8_t> nulls) const {
  const Column& column = ColumnAt(field);
  if (nulls.size() != values.size()) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, Source("FloatsAt"));
  // The whole run is checked before anything is written to the spans.
  const uint32_t* rows = RowsAt(from, values.size());
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) nulls[i] = column.nulls[rows[i]];
  switch (column.storage) {
    case Storage::Real:
      for (size_t i = 0; i < count; ++i) values[i] = nulls[i] != 0 ? 0.0 : column.reals[rows[i]];
      return;
    case Storage::Integer:
      for (size_t i = 0; i < count; ++i) values[i] = nulls[i] != 0 ? 0.0 : static_cast<double>(column.ints[rows[i]]);
      return;
    case Storage::Currency:
      for (size_t i = 0; i < count; ++i) {
        values[i] = nulls[i] != 0 ? 0.0 : static_cast<double>(column.ints[rows[i]]) / kCurrencyScale;
      }
      return;
    case Storage::Text:
      for (size_t i = 0; i < count; ++i) values[i] = AsDouble(column, rows[i]);
      return;
  }
}

// Marks each position whose value equals the one shown before it. Two nulls count as equal, a null
// and a value do not: from position 0, the values 4, 4, null, null, 7 give 0, 1, 0, 1, 0.
void MemTable::SameAsPrevious(int32_t field, int32_t from, std::span<uint8_t> same) const {
  const Column& column = ColumnAt(field);
  if (same.empty()) return;
  // Called only for its range check; the loop below also needs the position before the run.
  RowsAt(from, same.size());
  size_t first = 0;
  // Position 0 has nothing before it. For a later start the first mark compares with position from
  // - 1, so runs read one after another fit together.
  if (from == 0) {
    same[0] = 0;
    first = 1;
  }
  const uint32_t* order = order_.data();
  for (size_t i = first; i < same.size(); ++i) {
    const size_t position = static_cast<size_t>(from) + i;
    const uint32_t a = order[position - 1];
    const uint32_t b = order[position];
    if (column.nulls[a] != 0 || column.nulls[b] != 0) {
      same[i] = column.nulls[a] == column.nulls[b] ? 1 : 0;
      continue;
    }
    switch (column.storage) {
      // Intern gives equal texts of a column the same id, so comparing ids is enough.
      case Storage::Text: same[i] = column.ids[a] == column.ids[b] ? 1 : 0; break;
      case Storage::Integer:
      case Storage::Currency: same[i] = column.ints[a] == column.ints[b] ? 1 : 0; break;
      case Storage::Real: same[i] = column.reals[a] == column.reals[b] ? 1 : 0; break;
    }
  }
}

std::string MemTable::Display(const Column& column, uint32_t row) {
  if (column.nulls[row] != 0) return {};
  switch (column.storage) {
    case Storage::Text: return column.dict[column.ids[row]];
    case Storage::Integer:
      if (column.def.DataType == ftBoolean) return column.ints[row] != 0 ? "True" : "False";
      return std::to_string(column.ints[row]);
    case Storage::Currency: return CurrencyText(column.ints[row]);
    case Storage::Real:
      if (IsDateType(column.def.DataType)) return DateText(column.def.DataType, column.reals[row]);
      return PlainNumber(column.reals[row]);
  }
  return {};
}

double MemTable::AsDouble(const Column& column, uint32_t row) {
  if (column.nulls[row] != 0) return 0;
  switch (column.storage) {
    case Storage::Text: return runtime::CDbl(Variant(column.dict[column.ids[row]]));
    case Storage::Integer: return static_cast<double>(column.ints[row]);
    case Storage::Currency: return static_cast<double>(column.ints[row]) / kCurrencyScale;
    case Storage::Real: return column.reals[row];
  }
  return 0;
}

Variant MemTable::VariantOf(const Column& column, uint32_t row) {
  if (column.nulls[row] != 0) return Variant::Null();
  switch (column.storage) {
    case Storage::Text: return Variant(column.dict[column.ids[row]]);
    case Storage::Integer: {
      const int64_t value = column.ints[row];
      if (column.def.DataType == ftBoolean) return Variant(value != 0);
      // Values beyond 32 bits leave as doubles, which hold each whole number exactly only up to
      // 2^53. CopyValue does not take this way between two whole-number columns.
      if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(value));
      }
      return Variant(static_cast<double>(value));
    }
    case Storage::Currency: return Variant(Currency{column.ints[row]});
    case Storage::Real:
      if (IsDateType(column.def.DataType)) return Variant(Date(column.reals[row]));
      return Variant(column.reals[row]);
  }
  return Variant::Null();
}

// ----------------------------------------------------------------- setting values

uint32_t MemTable::Intern(Column& column, std::string_view text) {
  // A text already in the column's dictionary returns its present id, so a repeated value costs
  // only an id per row.
  const auto found = column.dictIndex.find(text);
  if (found != column.dictIndex.end()) return found->second;
  const auto id = static_cast<uint32_t>(column.dict.size());
  column.dict.emplace_back(text);
  // The key has to view the stored copy, as the caller's text may be gone later. A deque does not
  // move its elements when it grows at the end, so the views stay valid.
  column.dictIndex.emplace(column.dict.back(), id);
  return id;
}

void MemTable::SetNull(int32_t field, uint32_t row) {
  // Only the flag changes; the old value stays beneath it and must not be read while the flag is
  // set.
  ColumnAt(field).nulls[row] = 1;
  Notify(DataEvent::RecordChanged);
}

void MemTable::SetText(int32_t field, uint32_t row, std::string_view text) {
  Column& column = ColumnAt(field);
  // An empty text means null whatever the storage is.
  if (text.empty()) {
    SetNull(field, row);
    return;
  }
  switch (column.storage) {
    case Storage::Text: {
      // A Size of 0 sets no limit; a text that is too long is cut, not refused.
      if (column.def.Size > 0 && static_cast<size_t>(column.def.Size) < text.size()) {
        const std::string cut = runtime::Left(text, column.def.Size);
        column.ids[row] = Intern(column, cut);
      } else {
        column.ids[row] = Intern(column, text);
      }
      column.nulls[row] = 0;
      Notify(DataEvent::RecordChanged);
      return;
    }
    // The other storages parse the text and hand it to the setter of that kind, which clears the
    // null flag and notifies; so these branches return at once.
    case Storage::Integer:
      if (column.def.DataType == ftBoolean) {
        SetInteger(field, row, runtime::CBool(Variant(text)) ? 1 : 0);
        return;
      }
      SetInteger(field, row, ParseWhole(text, "AsString"));
      return;
    case Storage::Currency: SetReal(field, row, ParsePlain(text, "AsString")); return;
    case Storage::Real:
      if (IsDateType(column.def.DataType)) {
        SetDate(field, row, runtime::CDate(Variant(text)));
        return;
      }
      SetReal(field, row, ParsePlain(text, "AsString"));
      return;
  }
}

void MemTable::SetInteger(int32_t field, uint32_t row, int64_t value) {
  Column& column = ColumnAt(field);
  switch (column.storage) {
    case Storage::Text: SetText(field, row, std::to_string(value)); return;
    case Storage::Integer:
      // Any nonzero value becomes 1, which also brings the -1 that SetVariant passes for True
      // within the limits 0 and 1.
      if (column.def.DataType == ftBoolean) value = value != 0 ? 1 : 0;
      if (value < column.low || value > column.high) RaiseOverflow("AsInteger");
      column.ints[row] = value;
      break;
    case Storage::Currency:
      // Dividing the limits avoids the overflow that multiplying the value before the test could
      // cause.
      if (value > std::numeric_limits<int64_t>::max() / kCurrencyScale ||
          value < std::numeric_limits<int64_t>::min() / kCurrencyScale) {
        RaiseOverflow("AsInteger");
      }
      column.ints[row] = value * kCurrencyScale;
      break;
    case Storage::Real: SetReal(field, row, static_cast<double>(value)); return;
  }
  column.nulls[row] = 0;
  Notify(DataEvent::RecordChanged);
}

void MemTable::SetReal(int32_t field, uint32_t row, double value) {
  Column& column = ColumnAt(field);
  switch (column.storage) {
    case Storage::Text: SetText(field, row, PlainNumber(value)); return;
    case Storage::Integer: {
      if (column.def.DataType == ftBoolean) {
        SetInteger(field, row, value != 0 ? 1 : 0);
        return;
      }
      // Rounds first; SetInteger then checks the column's own range.
      SetInteger(field, row, RoundToWhole(value, "AsFloat"));
      return;
    }
    case Storage::Currency: column.ints[row] = RoundToWhole(value * kCurrencyScale, "AsFloat"); break;
    case Storage::Real:
      if (IsDateType(column.def.DataType)) {
        // SetDate checks the range and reduces the serial to what the field keeps.
        SetDate(field, row, Date(value));
        return;
      }
      column.reals[row] = value;
      break;
  }
  column.nulls[row] = 0;
  Notify(DataEvent::RecordChanged);
}

void MemTable::SetCurrency(int32_t field, uint32_t row, Currency value) {
  Column& column = ColumnAt(field);
  switch (column.storage) {
    case Storage::Text: SetText(field, row, CurrencyText(value.Scaled)); return;
    case Storage::Integer: SetInteger(field, row, CurrencyToWhole(value.Scaled)); return;
    // Both sides hold the same scaled whole number, so the amount is copied without passing
    // through a double.
    case Storage::Currency: column.ints[row] = value.Scaled; break;
    case Storage::Real: SetReal(field, row, static_cast<double>(value.Scaled) / kCurrencyScale); return;
  }
  column.nulls[row] = 0;
  Notify(DataEvent::RecordChanged);
}

void MemTable::SetDate(int32_t field, uint32_t row, Date value) {
  Column& column = ColumnAt(field);
  const TxFieldType type = column.def.DataType;
  if (column.storage == Storage::Text) {
    SetText(field, row, DateText(ftDateTime, value.Serial()));
    return;
  }
  // Whole-number and currency columns refuse dates.
  if (column.storage != Storage::Real) RaiseMismatch("AsDateTime");
  double serial = value.Serial();
  // A plain number column takes the serial as it is, with no range check.
  if (IsDateType(type)) {
    if (!runtime::IsDateInRange(serial)) RaiseOverflow("AsDateTime");
    // A date field keeps the day, a time field the time of day.
    if (type == ftDate) serial = std::trunc(serial);
    // A serial counts days with the time as its fraction: 38053.4375, 7 March 2004 at 10:30, is
    // kept as 38053 in a date field and as 0.4375 in a time field. Before day 0 the fraction is
    // negative, and fabs turns -1.25 into 0.25.
    if (type == ftTime) serial = std::fabs(serial - std::trunc(serial));
  }
  column.reals[row] = serial;
  column.nulls[row] = 0;
  Notify(DataEvent::RecordChanged);
}

// Picks the setter by the variant's own type and leaves the column's storage to that setter. Empty
// and Null both clear the field; types not listed raise a mismatch.
void MemTable::SetVariant(int32_t field, uint32_t row, const Variant& value) {
  switch (value.Type()) {
    case runtime::vbEmpty:
    case runtime::vbNull: SetNull(field, row); return;
    case runtime::vbString: SetString(field, row, value); return;
    case runtime::vbDate: SetDate(field, row, runtime::CDate(value)); return;
    case runtime::vbCurrency: SetCurrency(field, row, runtime::CCur(value)); return;
    // True goes in as -1, the platform's number for it: an ftInteger field stores -1, a Boolean
    // field 1, and an ftWord field raises, since its low limit is 0.
    case runtime::vbBoolean: SetInteger(field, row, runtime::CBool(value) ? -1 : 0); return;
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte: SetInteger(field, row, runtime::CLng(value)); return;
    case runtime::vbSingle:
    case runtime::vbDouble: SetReal(field, row, runtime::CDbl(value)); return;
    default: RaiseMismatch("Value");
  }
}

void MemTable::SetString(int32_t field, uint32_t row, const Variant& value) {
  const Column& column = ColumnAt(field);
  const std::string text = runtime::CStr(value);
  // Empty texts, text columns and Boolean fields take the same way as AsString; the rest convert
  // here and not through ParseWhole or ParsePlain.
  if (text.empty() || column.storage == Storage::Text || column.def.DataType == ftBoolean) {
    SetText(field, row, text);
    return;
  }
  switch (column.storage) {
    case Storage::Integer: {
      // Whole numbers exactly, beyond what a double holds; others rounded.
      const Whole whole = WholeNumber(text);
      // For example, 9007199254740993 is 2^53 + 1 and would come out changed if it passed through
      // a double.
      if (whole.spelled && !whole.overflow) {
        SetInteger(field, row, whole.value);
        return;
      }
      SetReal(field, row, runtime::CDbl(value));
      return;
    }
    case Storage::Currency: SetCurrency(field, row, runtime::CCur(value)); return;
    case Storage::Real:
      if (IsDateType(column.def.DataType)) {
        SetDate(field, row, runtime::CDate(value));
        return;
      }
      SetReal(field, row, runtime::CDbl(value));
      return;
    case Storage::Text: return;
  }
}

void MemTable::CopyValue(int32_t field, uint32_t row, const MemTable& source, int32_t sourceField,
                         uint32_t sourceRow) {
  Column& to = ColumnAt(field);
  const Column& from = source.ColumnAt(sourceField);
  if (from.nulls[sourceRow] != 0) {
    // Sends no event itself; CopyRecordFrom sends one when the whole record is done.
    to.nulls[row] = 1;
    return;
  }
  if (to.storage != from.storage) {
    SetVariant(field, row, VariantOf(from, sourceRow));
    return;
  }
  switch (to.storage) {
    // Ids belong to one column, so the text itself is handed over and interned again, cut to the
    // target's Size.
    case Storage::Text: SetText(field, row, from.dict[from.ids[sourceRow]]); return;
    // Goes through the setter because the target may be narrower: 70000 from an ftInteger field
    // raises in an ftSmallint one.
    case Storage::Integer: SetInteger(field, row, from.ints[sourceRow]); return;
    case Storage::Currency: to.ints[row] = from.ints[sourceRow]; break;
    case Storage::Real:
      if (to.def.DataType != from.def.DataType) {
        SetReal(field, row, from.reals[sourceRow]);
        return;
      }
      // Both fields have the same type, so a date or time is already reduced to its stored form.
      to.reals[row] = from.reals[sourceRow];
      break;
  }
  to.nulls[row] = 0;
}

// Copies by field number, not by name, into the record being edited. Fields beyond the shorter
// list keep their values, and when a value does not fit, the raise leaves the fields before it
// already copied.
void MemTable::CopyRecordFrom(const MemTable& source, int32_t position) {
  const uint32_t row = CurrentRowForWrite("CopyRecordFrom");
  const uint32_t sourceRow = source.RowAt(position);
  const int32_t count = std::min(FieldCount(), source.FieldCount());
  for (int32_t field = 0; field < count; ++field) CopyValue(field, row, source, field, sourceRow);
  Notify(DataEvent::RecordChanged);
}

// ----------------------------------------------------------------- sorting

std::vector<uint32_t> MemTable::SortRanks(const Column& column, uint32_t& buckets) const {
  // For texts the dictionary is sorted, not the rows. With dict {"c2", "c3", "c1"}, byText is {2,
  // 0, 1} and rankOf {2, 3, 1}; nulls keep rank 0 and come first. Texts compare by bytes, so "B"
  // stands before "a".
  if (column.storage == Storage::Text) {
    std::vector<uint32_t> byText(column.dict.size());
    std::iota(byText.begin(), byText.end(), 0u);
    std::sort(byText.begin(), byText.end(),
              [&](uint32_t a, uint32_t b) { return column.dict[a] < column.dict[b]; });
    std::vector<uint32_t> rankOf(column.dict.size());
    for (size_t k = 0; k < byText.size(); ++k) rankOf[byText[k]] = static_cast<uint32_t>(k + 1);
    std::vector<uint32_t> ranks(rows_, 0);
    for (uint32_t r = 0; r < rows_; ++r) {
      if (column.nulls[r] == 0) ranks[r] = rankOf[column.ids[r]];
    }
    // One bucket per dictionary entry and one for null; an entry that no row uses any more leaves
    // its bucket empty.
    buckets = static_cast<uint32_t>(column.dict.size() + 1);
    return ranks;
  }
  std::vector<uint64_t> keys(rows_, 0);
  if (column.storage != Storage::Real) {
    for (uint32_t r = 0; r < rows_; ++r) keys[r] = IntegerKey(column.ints[r]);
    return RanksOfKeys(keys, column.nulls, buckets);
  }
  const bool dates = IsDateType(column.def.DataType);
  // Whole numbers (days) rank as integers, so their narrow range needs no search.
  bool whole = true;
  for (uint32_t r = 0; r < rows_ && whole; ++r) {
    if (column.nulls[r] != 0) continue;
    const double value = dates ? Timeline(column.reals[r]) : column.reals[r];
    // Below 9e15, which is under 2^53, the conversion to a whole number is exact. One fraction or
    // larger value switches the entire column to DoubleKey, since the keys of a column have to be
    // of one kind to compare.
    whole = value == std::trunc(value) && std::fabs(value) < 9e15;
  }
  for (uint32_t r = 0; r < rows_; ++r) {
    if (column.nulls[r] != 0) continue;
    const double value = dates ? Timeline(column.reals[r]) : column.reals[r];
    keys[r] = whole ? IntegerKey(static_cast<int64_t>(value)) : DoubleKey(value);
  }
  return RanksOfKeys(keys, column.nulls, buckets);
}

void MemTable::SortOn(std::string_view fieldNames) {
  CheckActive("SortOn");
  std::vector<int32_t> fields;
  // The names are resolved before anything changes, so an unknown one raises with the order and a
  // pending edit untouched.
  for (const std::string& name : SplitFieldList(fieldNames)) {
    if (name.empty()) continue;
    const int32_t index = FieldIndex(name);
    if (index < 0) RaiseFieldNotFound(name, "SortOn");
    fields.push_back(index);
  }
  CheckBrowse();
  if (!fields.empty() && order_.size() > 1) {
    // Stable counting sorts from the last field to the first; neighbouring
    // fields whose ranks combine into few enough buckets share one pass.
    const uint64_t bucketLimit = std::clamp<uint64_t>(2 * uint64_t{order_.size()}, 1 << 16, uint64_t{1} << 31);
    std::vector<uint32_t> sorted(order_.size());
    std::vector<uint32_t> starts;
    std::vector<uint32_t> combined;
    uint64_t combinedBuckets = 0;
    // Counts the rows of each rank, turns the counts into first places by a running sum, and
    // places rows in their present order. Ranks 1, 0, 1 give starts {0, 1, 3} and places 1, 0, 2.
    // Ties keep their order, without which a later pass would undo the earlier ones.
    const auto pass = [&] {
      starts.assign(static_cast<size_t>(combinedBuckets) + 1, 0);
      for (const uint32_t row : order_) ++starts[combined[row] + 1];
      for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
      for (const uint32_t row : order_) sorted[starts[combined[row]]++] = row;
      order_.swap(sorted);
    };
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
      uint32_t buckets = 0;
      std::vector<uint32_t> ranks = SortRanks(columns_[static_cast<size_t>(*field)], buckets);
      // A combined rank is below the product of the bucket counts, which the limit holds to 2^31,
      // so it fits 32 bits. If this field would exceed the limit, the fields gathered so far are
      // sorted first.
      if (combinedBuckets > 0 && combinedBuckets * buckets > bucketLimit) {
        pass();
        combinedBuckets = 0;
      }
      if (combinedBuckets == 0) {
        combined = std::move(ranks);
        combinedBuckets = buckets;
        continue;
      }
      // This field is the more significant: its rank counts in whole blocks
      // of the fields after it.
      const auto block = static_cast<uint32_t>(combinedBuckets);
      // With Region;Cell, 2 regions and 4 cells, Cell has 5 buckets including null. Region 2 with
      // cell 3 gives 3 + 2 * 5 = 13, behind all of region 1, which ends at 4 + 5 = 9.
      for (uint32_t r = 0; r < rows_; ++r) combined[r] += ranks[r] * block;
      combinedBuckets *= buckets;
    }
    // The loop sorts only when the limit forces it, so the last gathered fields are still waiting
    // here.
    pass();
  }
  // The cursor goes to the first shown row and does not follow its former record.
  current_ = 0;
  eof_ = order_.empty();
  Notify(DataEvent::DataSetChanged);
}

// ----------------------------------------------------------------- notifications

void MemTable::Notify(DataEvent event) {
  // While disabled, only the fact that something happened is kept, not which event it was.
  if (disabled_ > 0) {
    pending_ = true;
    return;
  }
  if (listeners_.empty()) return;
  // A listener may subscribe or unsubscribe while it hears.
  const auto listeners = listeners_;
  // Because of the copy, a listener removed during this round is still called in it, and one added
  // is not.
  for (const auto& [id, listener] : listeners) listener(event);
}

void MemTable::EnableControls() {
  if (disabled_ == 0) return;
  // Disabling nests, and only the call that ends the outermost level sends. Listeners then get a
  // single DataSetChanged for whatever was held back, layout changes included, or nothing if no
  // event came.
  if (--disabled_ > 0 || !pending_) return;
  pending_ = false;
  Notify(DataEvent::DataSetChanged);
}

int64_t MemTable::Subscribe(std::function<void(DataEvent)> listener) {
  // Ids only count up, so an old id cannot remove a later subscriber.
  const int64_t id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void MemTable::Unsubscribe(int64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Gives an estimate: vectors count by capacity and not by size, while field definitions, the name
// map and the values saved for Cancel are left out.
std::size_t MemTable::MemoryUsage() const {
  std::size_t bytes = order_.capacity() * sizeof(uint32_t);
  for (const Column& column : columns_) {
    bytes += column.nulls.capacity() + column.ints.capacity() * sizeof(int64_t) +
             column.reals.capacity() * sizeof(double) + column.ids.capacity() * sizeof(uint32_t);
    for (const std::string& text : column.dict) {
      // A text with a capacity of up to 15 is taken to fit inside the string object; a longer one
      // adds its own block with the terminator.
      bytes += sizeof(std::string) + (text.capacity() > 15 ? text.capacity() + 1 : 0);
    }
    // Each index entry: a node with its key view and id, and a bucket.
    bytes += column.dictIndex.size() * (sizeof(void*) + sizeof(std::string_view) + sizeof(uint32_t) + sizeof(size_t)) +
             (column.dictIndex.empty() ? 0 : column.dictIndex.bucket_count() * sizeof(void*));
  }
  return bytes;
}

}  // namespace plotpanel
