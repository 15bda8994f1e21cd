// The disconnected recordset that holds a query's rows: a field list
// appended while closed, rows added one by one, then read row by row.
//
//   Recordset rs;
//   rs.Fields()->Append("TASK_ID", toolbase::adInteger, 0, 36);
//   rs.Open();
//   rs.AddNew();
//   rs.Fields()->Item(0)->Value("101");      // text into a number field: 101
//   rs.Update();
//   for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) Use(rs.Fields()->Item("task_id")->Value());
//
// (EOF is the C library's macro, hence EOF_.)
//
// Fields are found by name without regard to ASCII letter case through a
// hash. Types are the numbers of toolbase::DataTypeEnum. A value set into a
// field is converted to its type: text into a number field is read in the
// server's form ("." decimal point, "," digit grouping) whatever the user's
// settings; a text longer than the declared size is kept whole. Null (and
// Empty) store Null. Filter keeps its criteria text and hides no row.
//
// Failures are these numbered errors, with sources "Askwire.Recordset",
// "Askwire.Fields" and "Askwire.Field":
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace askwire {

enum RecordsetError : int32_t {
  // A type the recordset does not hold (0 among them), a bad Move start.
  adErrInvalidArgument = 3001,
  // Reading or setting a value, or moving on, at BOF or EOF.
  adErrNoCurrentRecord = 3021,
  // A field name or position the list does not hold, or a field of a list
  // that has since been closed.
  adErrItemNotFound = 3265,
  // Append of a name the list holds already.
  adErrObjectInCollection = 3367,
  // A value that does not convert to the field's type.
  adErrDataConversion = 3421,
  // Any use of a closed recordset but State, Close's own test and the field list.
  adErrObjectClosed = 3704,
  // Open or Append while open.
  adErrObjectOpen = 3705,
};

enum ObjectStateEnum : int32_t { adStateClosed = 0, adStateOpen = 1 };
enum BookmarkEnum : int32_t { adBookmarkCurrent = 0, adBookmarkFirst = 1, adBookmarkLast = 2 };
// Updatable (4) plus nullable (32).
inline constexpr int32_t kFieldAttributes = 36;

namespace detail {
struct RecordsetRows;
// For tests: the blocks of 64 KB kept for the next answer, and whether the
// system gave room to keep any.
size_t KeptBlocks();
bool KeepsBlocks();
}

// Library-internal: one value of a row the loader adds, either a value or a
// text, taken as Field::Value(Variant(text)) takes it (without a Variant
// made for it when the field keeps text or the text is a plain number).
struct RowCell {
  runtime::Variant value;
  std::string_view text;
  bool isText = false;
};

class Field : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  int32_t Type() const noexcept { return type_; }
  int32_t DefinedSize() const noexcept { return definedSize_; }

  // The value in the current row: Null or a value of the field's type. The
  // reference holds until this field is read in another row or set.
  const runtime::Variant& Value() const;
  void Value(runtime::Variant value);
  // The text of Value() as CStr gives it, nothing for Null, appended to
  // `out`: for a caller that writes many values out as text.
  void AppendValueText(std::string& out) const;

  // What a text set into a field of `type` becomes.
  static runtime::Variant FromText(int32_t type, std::string_view text);

  Field(std::shared_ptr<detail::RecordsetRows> rows, std::string name, int32_t type, int32_t definedSize,
        int32_t index, uint64_t generation);

private:
  // The current row, checked for a read or a write of this field.
  int32_t CurrentRow() const;

  std::shared_ptr<detail::RecordsetRows> rows_;
  std::string name_;
  int32_t type_;
  int32_t definedSize_;
  int32_t index_;
  uint64_t generation_;
};

class Fields : public runtime::Object {
public:
  explicit Fields(std::shared_ptr<detail::RecordsetRows> rows);

  // Only while the recordset is closed.
  void Append(std::string_view Name, int32_t Type, int32_t DefinedSize = 0, int32_t Attrib = kFieldAttributes);
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // By position from 0, or by name without regard to case.
  const std::shared_ptr<Field>& Item(int32_t index) const;
  const std::shared_ptr<Field>& Item(std::string_view name) const;
  const std::shared_ptr<Field>& Item(const char* name) const { return Item(std::string_view(name)); }
  const std::shared_ptr<Field>& Item(const std::string& name) const { return Item(std::string_view(name)); }
  const std::shared_ptr<Field>& Item(const runtime::Variant& index) const;

  std::vector<std::shared_ptr<Field>>::const_iterator begin() const noexcept { return items_.begin(); }
  std::vector<std::shared_ptr<Field>>::const_iterator end() const noexcept { return items_.end(); }

  // Library-internal: drops the list (Close).
  void Clear();

private:
  static uint64_t NameHash(std::string_view name) noexcept;
  // The position of the field named `name` (any letter case), or -1.
  int32_t Find(std::string_view name) const noexcept;
  [[gnu::noinline]] int32_t FindByHash(std::string_view name) const noexcept;
  // `field`, kept as the one before the field to try first next time.
  int32_t Found(size_t field) const noexcept;
  void Index(int32_t field);

  std::shared_ptr<detail::RecordsetRows> rows_;
  std::vector<std::shared_ptr<Field>> items_;
  // Open addressing over a power of two, at most half full: each name asked
  // (once per value of every row) costs a hash and mostly one comparison.
  std::vector<uint64_t> hashes_;  // of the fields, in order
  std::vector<int32_t> slots_;    // field positions; -1: empty
  mutable size_t next_ = 0;       // the field Find tries first
};

class Recordset : public runtime::Object {
public:
  Recordset();

  int32_t State() const noexcept;
  const std::shared_ptr<askwire::Fields>& Fields() const noexcept { return fields_; }

  // Opens empty and updatable with the appended fields.
  void Open();
  // Drops the rows and the field list.
  void Close();

  int32_t RecordCount() const;
  bool BOF() const;
  bool EOF_() const;

  // A new row of Nulls, made the current row; Update ends its editing.
  void AddNew();
  void Update();
  // Library-internal: AddNew, every field set in order, Update, in one step;
  // nothing is added when a value does not convert.
  void AddRow(std::span<const RowCell> cells);

  // From the last row MoveNext reaches EOF, from the first MovePrevious BOF;
  // moving on from EOF or back from BOF raises 3021.
  void MoveFirst();
  void MoveNext();
  void MovePrevious();
  void MoveLast();
  // NumRecords rows from Start (BookmarkEnum); a target beyond either end
  // stops at BOF or EOF.
  void Move(int32_t NumRecords, int32_t Start = adBookmarkCurrent);

  std::string Filter() const;
  void Filter(std::string_view criteria);

private:
  std::shared_ptr<detail::RecordsetRows> rows_;
  std::shared_ptr<askwire::Fields> fields_;
  // AddRow's, kept for the next row: how each value goes in, and what it
  // was converted to.
  std::vector<uint8_t> ways_;
  std::vector<uint64_t> words_;
  std::vector<runtime::Variant> converted_;
};

}  // namespace askwire
