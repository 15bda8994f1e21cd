// The in-memory table every row table of the chart control is made of: typed
// fields, rows held by column, a current record with browse, edit and insert
// states, an ascending sort on a field list, and notifications that let a view
// bound to the table (the data grid) follow it.
//
//   MemTable t;
//   t.AddField({"NAME", ftString});
//   t.AddField({"VALUE", ftFloat});
//   t.Open();
//   t.Append();
//   t.FieldByName("name").AsString("cell 1");   // names ignore letter case
//   t.FieldByName("value").AsFloat(2.5);
//   t.Post();
//   t.SortOn("NAME;VALUE");
//   for (t.First(); !t.Eof(); t.Next()) Use(t.FieldByName("NAME").AsString());
//
// Values are null or of the field's type. A field's text value (AsString,
// TextAt) is its display text: text as stored; integers in decimal; floats
// and currency in plain decimal ("." as decimal point, no grouping, no
// exponent, at most 15 significant digits); dates and times in the user's
// regional short date and time formats (a date-time shows its time only when
// it has one). An empty text stored in a text field is null, so the two never
// form different groups. A text field with a Size keeps at most that many
// characters; Size 0 keeps the whole text.
//
// Sorting is stable and ascending: nulls first, text by its bytes (so equal
// texts always lie together), numbers, currency, dates and times by value.
// It reorders a permutation of the rows, never the rows themselves.
//
// Closing the table discards its rows; field definitions change only while
// it is closed. Appending or moving while a record is being edited or
// inserted posts that record first. The row being inserted counts in
// RecordCount only once posted. Reading a field with no current record (an
// empty table) gives null; a position outside the table raises error 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plotpanel/enumerations.hpp"
#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace plotpanel {

// The table's own failures; the description is what a user is shown.
enum MemTableError : int32_t {
  errDataSetClosed = runtime::ComNumber(4101),  // "Cannot perform this operation on a closed dataset"
  errDataSetOpen = runtime::ComNumber(4102),    // "Cannot perform this operation on an open dataset"
  errNotEditing = runtime::ComNumber(4103),     // "Dataset not in edit or insert mode"
  errFieldNotFound = runtime::ComNumber(4104),  // "Field 'NAME' not found"
  errDuplicateField = runtime::ComNumber(4105), // "Duplicate field name 'NAME'"
  errFieldType = runtime::ComNumber(4106),      // "Field type not supported"
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What a bound view is told.
enum class DataEvent {
  LayoutChanged,   // opened, closed, or fields changed
  DataSetChanged,  // rows added, removed or reordered; or many changes at once
  RecordChanged,   // a value of the current record changed or was posted
  Scrolled,        // the current record moved
};

struct FieldDef {
  FieldDef() = default;
  FieldDef(std::string name, TxFieldType dataType, int32_t size = 0, std::string displayLabel = {},
           int32_t precision = 0)
      : Name(std::move(name)),
        DataType(dataType),
        Size(size),
        DisplayLabel(std::move(displayLabel)),
        Precision(precision) {}

  std::string Name;
  TxFieldType DataType = ftString;
  int32_t Size = 0;          // characters a text field keeps; 0: all
  std::string DisplayLabel;  // empty: the field's name is shown
  int32_t Precision = 0;
};

class MemTable;

// The entries of a ";"-separated field list in order, blanks around each
// removed unless `trimBlanks` is false. Empty entries between separators are
// kept (lists that run parallel count them); a text ending in ";" has no
// empty last entry, and an empty text has none.
std::vector<std::string> SplitFieldList(std::string_view list, bool trimBlanks = true);

// One field of a table, read and written at the table's current record.
// A handle: valid while its table lives and keeps its fields.
class MemField {
public:
  MemField(MemTable& table, int32_t index) : table_(&table), index_(index) {}

  int32_t Index() const noexcept { return index_; }
  const std::string& FieldName() const;
  TxFieldType DataType() const;
  int32_t Size() const;
  int32_t Precision() const;
  // The label, or the field's name when it has none.
  std::string DisplayLabel() const;
  void DisplayLabel(std::string_view label);

  bool IsNull() const;
  std::string AsString() const;  // the display text; "" for null
  int32_t AsInteger() const;     // null reads 0
  int64_t AsLargeInt() const;
  double AsFloat() const;
  runtime::Currency AsCurrency() const;
  runtime::Date AsDateTime() const;
  // Null, or the value in the platform's type for the field (a 64-bit integer
  // beyond a Long reads as a Double).
  runtime::Variant Value() const;

  // Setting needs the edit or insert state. AsString reads text in the form
  // AsString gives: numbers in plain decimal, dates and times in the regional
  // formats; Value converts a Variant as the platform does (text through the
  // regional settings). Text that is no value of the field's type raises 13,
  // a value out of its range 6; integer fields round half to even.
  void AsString(std::string_view text);
  void AsInteger(int32_t value);
  void AsLargeInt(int64_t value);
  void AsFloat(double value);
  void AsCurrency(runtime::Currency value);
  void AsDateTime(runtime::Date value);
  // Null and Empty clear the field.
  void Value(const runtime::Variant& value);
  void Clear();

private:
  MemTable* table_;
  int32_t index_;
};

class MemTable {
public:
  MemTable();
  virtual ~MemTable();
  MemTable(const MemTable&) = delete;
  MemTable& operator=(const MemTable&) = delete;

  // ----- fields (changed only while closed)
  void AddField(FieldDef def);
  void ClearFields();
  // Closes this table and takes `source`'s field definitions and properties,
  // without rows.
  void CopyStructure(const MemTable& source);
  int32_t FieldCount() const noexcept { return static_cast<int32_t>(columns_.size()); }
  const FieldDef& FieldDefAt(int32_t index) const;
  // The 0-based number of the field named `name` in any letter case; -1 when
  // there is none.
  int32_t FieldIndex(std::string_view name) const;
  MemField Fields(int32_t index);  // error 9 for no such field
  MemField FieldByName(std::string_view name);  // errFieldNotFound

  // ----- open and closed
  void Open();
  void Close();
  bool Active() const noexcept { return state_ != DataSetState::Inactive; }
  DataSetState State() const noexcept { return state_; }

  // ----- records
  void Append();
  // Edits the current record; on an empty table it appends one.
  void Edit();
  void Post();
  void Cancel();
  void First();
  void Next();
  bool Eof() const noexcept { return eof_; }
  // 1-based number of the current record; 0 when there is none.
  int32_t RecNo() const noexcept;
  void RecNo(int32_t recNo);  // error 9 outside 1 to RecordCount
  int32_t RecordCount() const noexcept;

  // ----- values at a 0-based position in the current order, without moving
  bool IsNullAt(int32_t field, int32_t position) const;
  std::string TextAt(int32_t field, int32_t position) const;
  double FloatAt(int32_t field, int32_t position) const;
  runtime::Variant ValueAt(int32_t field, int32_t position) const;

  // Runs of positions at once, for walks over many rows: `values.size()`
  // positions from `from` (error 9 past the end). FloatsAt gives each value
  // as FloatAt does (0 where null) and whether it is null; SameAsPrevious
  // whether each position holds the very same value as the one before it
  // (both null, or equal as stored; never at position 0). Equal values always
  // have equal texts.
  void FloatsAt(int32_t field, int32_t from, std::span<double> values, std::span<uint8_t> nulls) const;
  void SameAsPrevious(int32_t field, int32_t from, std::span<uint8_t> same) const;

  // Sets every field of the current record (edit or insert state) from the
  // record of `source` at `position`, field by field in order: as stored when
  // both fields store alike, else through its Variant. Fields beyond either
  // table's count are left alone.
  void CopyRecordFrom(const MemTable& source, int32_t position);

  // Sorts ascending on the ";"-separated fields (blanks around names ignored,
  // empty names skipped) and moves to the first record. An unknown field
  // raises errFieldNotFound and leaves the order as it was.
  void SortOn(std::string_view fieldNames);

  // ----- notifications of bound views
  // Counted: views hear nothing until as many EnableControls have followed;
  // then one DataSetChanged tells them of whatever happened meanwhile.
  void DisableControls() noexcept { ++disabled_; }
  void EnableControls();
  bool ControlsDisabled() const noexcept { return disabled_ > 0; }
  int64_t Subscribe(std::function<void(DataEvent)> listener);
  void Unsubscribe(int64_t id);

  // Grows with every post, close and change of fields: an order built before
  // may no longer hold.
  uint64_t ChangeCount() const noexcept { return changeCount_; }
  // Bytes the rows, the order and the text dictionaries take.
  std::size_t MemoryUsage() const;

private:
  friend class MemField;

  enum class Storage : uint8_t { Text, Integer, Currency, Real };

  struct Column {
    FieldDef def;
    Storage storage = Storage::Text;
    int64_t low = 0;  // an integer field's range
    int64_t high = 0;
    std::vector<uint8_t> nulls;   // by row; 1: null
    std::vector<int64_t> ints;    // Integer; Currency as value x 10000
    std::vector<double> reals;    // Real: floats, and dates as serials
    std::vector<uint32_t> ids;    // Text: index into dict
    std::deque<std::string> dict; // each distinct text once; addresses stay
    std::unordered_map<std::string_view, uint32_t> dictIndex;
  };

  // One stored value, for an edit that may be cancelled.
  struct Saved {
    uint8_t null = 1;
    int64_t integer = 0;
    double real = 0;
    uint32_t id = 0;
  };

  static Column MakeColumn(FieldDef def);
  Column& ColumnAt(int32_t field);
  const Column& ColumnAt(int32_t field) const;
  uint32_t RowAt(int32_t position) const;  // error 9 outside the order
  const uint32_t* RowsAt(int32_t from, size_t count) const;  // error 9 past the end
  // The row of the current record, or -1 with none; raises on a closed table.
  int64_t CurrentRow() const;
  uint32_t CurrentRowForWrite(const char* member);
  void CheckActive(const char* member) const;
  void CheckInactive(const char* member) const;
  void CheckBrowse();  // posts a pending record
  void Changed() noexcept { ++changeCount_; }
  void Notify(DataEvent event);
  void DiscardRows();

  static uint32_t Intern(Column& column, std::string_view text);
  static std::string Display(const Column& column, uint32_t row);
  static double AsDouble(const Column& column, uint32_t row);
  static runtime::Variant VariantOf(const Column& column, uint32_t row);

  void SetNull(int32_t field, uint32_t row);
  void SetText(int32_t field, uint32_t row, std::string_view text);
  void SetInteger(int32_t field, uint32_t row, int64_t value);
  void SetReal(int32_t field, uint32_t row, double value);
  void SetCurrency(int32_t field, uint32_t row, runtime::Currency value);
  void SetDate(int32_t field, uint32_t row, runtime::Date value);
  void SetVariant(int32_t field, uint32_t row, const runtime::Variant& value);
  void SetString(int32_t field, uint32_t row, const runtime::Variant& value);
  void CopyValue(int32_t field, uint32_t row, const MemTable& source, int32_t sourceField,
                 uint32_t sourceRow);

  std::vector<uint32_t> SortRanks(const Column& column, uint32_t& buckets) const;

  std::vector<Column> columns_;
  std::unordered_map<std::string, int32_t> byName_;  // lower-case name -> field
  DataSetState state_ = DataSetState::Inactive;
  uint32_t rows_ = 0;              // stored rows, a pending insert included
  std::vector<uint32_t> order_;    // position -> row
  int32_t current_ = 0;            // position of the current record
  bool eof_ = true;
  std::vector<Saved> saved_;       // the edited record before the edit
  int64_t nextAutoInc_ = 1;
  uint64_t changeCount_ = 0;
  int32_t disabled_ = 0;
  bool pending_ = false;
  int64_t nextListenerId_ = 1;
  std::vector<std::pair<int64_t, std::function<void(DataEvent)>>> listeners_;
};

}  // namespace plotpanel
