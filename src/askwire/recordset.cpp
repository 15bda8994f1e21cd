#include "askwire/recordset.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "markupworks/mdatasetutil.hpp"
#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "toolbase/mutility_locale.hpp"

namespace askwire {

namespace detail {

// The rows, shared by the recordset and its fields (a field kept by a caller
// outlives nothing it needs). Rows are kept in blocks, so that a long answer
// is never moved as a whole while it grows.
struct RecordsetRows {
  static constexpr size_t kBlockRows = 1024;

  bool open = false;
  // Counts the field lists: a field of an earlier list is no longer there.
  uint64_t generation = 0;
  std::vector<int32_t> types;  // of the fields, in order
  std::vector<std::vector<runtime::Variant>> blocks;
  int32_t rowCount = 0;
  int32_t position = -1;  // -1: BOF; rowCount: EOF
  std::string filter;

  runtime::Variant& At(int32_t row, size_t field) {
    const auto index = static_cast<size_t>(row);
    return blocks[index / kBlockRows][(index % kBlockRows) * types.size() + field];
  }
  // Room for one more row at the end of the last block.
  std::vector<runtime::Variant>& BlockForNewRow() {
    if (static_cast<size_t>(rowCount) % kBlockRows == 0) {
      blocks.emplace_back().reserve(kBlockRows * types.size());
    }
    return blocks.back();
  }
};

}  // namespace detail

namespace {

using detail::RecordsetRows;
using runtime::Variant;

constexpr std::string_view kRecordsetSource = "Askwire.Recordset";
constexpr std::string_view kFieldsSource = "Askwire.Fields";
constexpr std::string_view kFieldSource = "Askwire.Field";

std::string_view ErrorText(RecordsetError error) {
  switch (error) {
    case adErrInvalidArgument:
      return "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";
    case adErrNoCurrentRecord:
      return "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
             "current record.";
    case adErrItemNotFound:
      return "Item cannot be found in the collection corresponding to the requested name or ordinal.";
    case adErrObjectInCollection: return "Object is already in collection. Cannot append.";
    case adErrDataConversion: return "Application uses a value of the wrong type for the current operation.";
    case adErrObjectClosed: return "Operation is not allowed when the object is closed.";
    case adErrObjectOpen: return "Operation is not allowed when the object is open.";
  }
  return {};
}

[[noreturn]] void Raise(RecordsetError error, std::string_view source) {
  throw runtime::ComError(error, std::string(source), std::string(ErrorText(error)));
}

void CheckOpen(const RecordsetRows& rows, std::string_view source) {
  if (!rows.open) Raise(adErrObjectClosed, source);
}

bool IsTextType(int32_t type) {
  switch (type) {
    case toolbase::adBSTR:
    case toolbase::adChar:
    case toolbase::adWChar:
    case toolbase::adVarChar:
    case toolbase::adLongVarChar:
    case toolbase::adVarWChar:
    case toolbase::adLongVarWChar: return true;
    default: return false;
  }
}

bool IsKnownType(int32_t type) {
  switch (type) {
    case toolbase::adSmallInt:
    case toolbase::adInteger:
    case toolbase::adSingle:
    case toolbase::adDouble:
    case toolbase::adCurrency:
    case toolbase::adDate:
    case toolbase::adBoolean:
    case toolbase::adVariant:
    case toolbase::adUnsignedTinyInt: return true;
    default: return IsTextType(type);
  }
}

// The Variant type a field of `type` holds.
runtime::VbVarType StoredType(int32_t type) {
  switch (type) {
    case toolbase::adSmallInt: return runtime::vbInteger;
    case toolbase::adInteger: return runtime::vbLong;
    case toolbase::adSingle: return runtime::vbSingle;
    case toolbase::adDouble: return runtime::vbDouble;
    case toolbase::adCurrency: return runtime::vbCurrency;
    case toolbase::adDate: return runtime::vbDate;
    case toolbase::adBoolean: return runtime::vbBoolean;
    case toolbase::adUnsignedTinyInt: return runtime::vbByte;
    case toolbase::adVariant: return runtime::vbVariant;
    default: return runtime::vbString;
  }
}

// A value that is no text, as the field's type.
Variant Converted(int32_t type, const Variant& value) {
  switch (type) {
    case toolbase::adSmallInt: return runtime::CInt(value);
    case toolbase::adInteger: return runtime::CLng(value);
    case toolbase::adSingle: return runtime::CSng(value);
    case toolbase::adDouble: return runtime::CDbl(value);
    case toolbase::adCurrency: return runtime::CCur(value);
    case toolbase::adDate: return runtime::CDate(value);
    case toolbase::adBoolean: return runtime::CBool(value);
    case toolbase::adUnsignedTinyInt: return runtime::CByte(value);
    case toolbase::adVariant: return value;
    default: return runtime::CStr(value);
  }
}

Variant Coerced(int32_t type, Variant value) {
  if (value.IsNull() || value.IsEmpty()) return Variant::Null();
  const runtime::VbVarType stored = StoredType(type);
  if (stored == runtime::vbVariant || value.Type() == stored) return value;
  if (value.Type() == runtime::vbString) return Field::FromText(type, runtime::CStr(value));
  try {
    return Converted(type, value);
  } catch (const runtime::ComError&) {
    Raise(adErrDataConversion, kFieldSource);
  }
}

}  // namespace

Field::Field(std::shared_ptr<RecordsetRows> rows, std::string name, int32_t type, int32_t definedSize, int32_t index,
             uint64_t generation)
    : rows_(std::move(rows)),
      name_(std::move(name)),
      type_(type),
      definedSize_(definedSize),
      index_(index),
      generation_(generation) {}

Variant& Field::Current() const {
  RecordsetRows& rows = *rows_;
  CheckOpen(rows, kFieldSource);
  if (generation_ != rows.generation) Raise(adErrItemNotFound, kFieldSource);
  if (rows.position < 0 || rows.position >= rows.rowCount) Raise(adErrNoCurrentRecord, kFieldSource);
  return rows.At(rows.position, static_cast<size_t>(index_));
}

const Variant& Field::Value() const { return Current(); }

void Field::Value(Variant value) {
  Variant& slot = Current();
  slot = Coerced(type_, std::move(value));
}

Variant Field::FromText(int32_t type, std::string_view text) {
  if (IsTextType(type) || type == toolbase::adVariant) return Variant(text);
  if (type == toolbase::adInteger) {
    if (const auto number = markupworks::MDatasetUtil::PlainInteger(text)) return *number;
  } else if (type == toolbase::adDouble) {
    if (const auto number = markupworks::MDatasetUtil::PlainDecimal(text)) return *number;
  }
  try {
    Variant value = toolbase::MUtility::StrToType(text, type);
    return value.IsEmpty() ? Variant::Null() : value;
  } catch (const runtime::ComError&) {
    Raise(adErrDataConversion, kFieldSource);
  }
}

uint64_t Fields::NameHash(std::string_view name) noexcept {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // Eight bytes at once, ASCII capitals made small: a byte gets 0x20 when it
  // is below 0x80, at least 'A' and not above 'Z'.
  const auto lower = [](uint64_t word) {
    const uint64_t low = word & ~kHigh;
    const uint64_t capital = (low + 0x3f3f3f3f3f3f3f3full) & ~(low + 0x2525252525252525ull) & ~word & kHigh;
    return word | (capital >> 2);
  };
  uint64_t hash = name.size() * 0x9e3779b97f4a7c15ull;
  for (size_t at = 0; at < name.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
    hash = (hash ^ lower(word)) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  return hash;
}

int32_t Fields::Find(std::string_view name) const noexcept {
  if (slots_.empty()) return -1;
  const uint64_t hash = NameHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int32_t field = slots_[slot];
    if (field < 0) return -1;
    const auto at = static_cast<size_t>(field);
    if (hashes_[at] == hash && runtime::EqualsIgnoreCase(items_[at]->Name(), name)) return field;
  }
}

void Fields::Index(int32_t field) {
  const size_t count = items_.size();
  if (slots_.size() < count * 2) {
    size_t size = 8;
    while (size < count * 2) size *= 2;
    slots_.assign(size, -1);
    for (int32_t i = 0; i < field; ++i) Index(i);
  }
  const size_t mask = slots_.size() - 1;
  size_t slot = hashes_[static_cast<size_t>(field)] & mask;
  while (slots_[slot] >= 0) slot = (slot + 1) & mask;
  slots_[slot] = field;
}

Fields::Fields(std::shared_ptr<RecordsetRows> rows) : rows_(std::move(rows)) {}

void Fields::Append(std::string_view Name, int32_t Type, int32_t DefinedSize, int32_t /*Attrib*/) {
  if (rows_->open) Raise(adErrObjectOpen, kFieldsSource);
  if (!IsKnownType(Type)) Raise(adErrInvalidArgument, kFieldsSource);
  if (Find(Name) >= 0) Raise(adErrObjectInCollection, kFieldsSource);
  const auto index = static_cast<int32_t>(items_.size());
  items_.push_back(std::make_shared<Field>(rows_, std::string(Name), Type, DefinedSize, index, rows_->generation));
  hashes_.push_back(NameHash(Name));
  Index(index);
  rows_->types.push_back(Type);
}

const std::shared_ptr<Field>& Fields::Item(int32_t index) const {
  if (index < 0 || index >= Count()) Raise(adErrItemNotFound, kFieldsSource);
  return items_[static_cast<size_t>(index)];
}

const std::shared_ptr<Field>& Fields::Item(std::string_view name) const {
  const int32_t found = Find(name);
  if (found < 0) Raise(adErrItemNotFound, kFieldsSource);
  return items_[static_cast<size_t>(found)];
}

const std::shared_ptr<Field>& Fields::Item(const Variant& index) const {
  if (index.Type() == runtime::vbString) return Item(std::string_view(runtime::CStr(index)));
  if (!runtime::IsNumeric(index) || index.IsEmpty()) Raise(adErrItemNotFound, kFieldsSource);
  try {
    return Item(runtime::CLng(index));
  } catch (const runtime::ComError& e) {
    if (e.Number() == adErrItemNotFound) throw;
    Raise(adErrItemNotFound, kFieldsSource);
  }
}

void Fields::Clear() {
  items_.clear();
  hashes_.clear();
  slots_.clear();
  rows_->types.clear();
}

Recordset::Recordset()
    : rows_(std::make_shared<RecordsetRows>()), fields_(std::make_shared<askwire::Fields>(rows_)) {}

int32_t Recordset::State() const noexcept { return rows_->open ? adStateOpen : adStateClosed; }

void Recordset::Open() {
  if (rows_->open) Raise(adErrObjectOpen, kRecordsetSource);
  rows_->open = true;
  rows_->blocks.clear();
  rows_->rowCount = 0;
  rows_->position = -1;
}

void Recordset::Close() {
  CheckOpen(*rows_, kRecordsetSource);
  rows_->open = false;
  ++rows_->generation;
  rows_->blocks = {};
  rows_->rowCount = 0;
  rows_->position = -1;
  rows_->filter.clear();
  fields_->Clear();
}

int32_t Recordset::RecordCount() const {
  CheckOpen(*rows_, kRecordsetSource);
  return rows_->rowCount;
}

bool Recordset::BOF() const {
  CheckOpen(*rows_, kRecordsetSource);
  return rows_->rowCount == 0 || rows_->position < 0;
}

bool Recordset::EOF_() const {
  CheckOpen(*rows_, kRecordsetSource);
  return rows_->rowCount == 0 || rows_->position >= rows_->rowCount;
}

void Recordset::AddNew() {
  RecordsetRows& rows = *rows_;
  CheckOpen(rows, kRecordsetSource);
  std::vector<Variant>& block = rows.BlockForNewRow();
  block.resize(block.size() + rows.types.size(), Variant::Null());
  rows.position = rows.rowCount++;
}

void Recordset::AddRow(std::span<Variant> values) {
  RecordsetRows& rows = *rows_;
  CheckOpen(rows, kRecordsetSource);
  if (values.size() != rows.types.size()) Raise(adErrInvalidArgument, kRecordsetSource);
  // Converted first, so that a value that does not convert adds nothing.
  for (size_t i = 0; i < values.size(); ++i) values[i] = Coerced(rows.types[i], std::move(values[i]));
  std::vector<Variant>& block = rows.BlockForNewRow();
  for (Variant& value : values) block.push_back(std::move(value));
  rows.position = rows.rowCount++;
}

void Recordset::Update() { CheckOpen(*rows_, kRecordsetSource); }

void Recordset::MoveFirst() {
  CheckOpen(*rows_, kRecordsetSource);
  rows_->position = 0;
}

void Recordset::MoveLast() {
  CheckOpen(*rows_, kRecordsetSource);
  rows_->position = std::max(rows_->rowCount - 1, 0);
}

void Recordset::MoveNext() {
  if (EOF_()) Raise(adErrNoCurrentRecord, kRecordsetSource);
  ++rows_->position;
}

void Recordset::MovePrevious() {
  if (BOF()) Raise(adErrNoCurrentRecord, kRecordsetSource);
  --rows_->position;
}

void Recordset::Move(int32_t NumRecords, int32_t Start) {
  RecordsetRows& rows = *rows_;
  CheckOpen(rows, kRecordsetSource);
  int64_t from = 0;
  switch (Start) {
    case adBookmarkCurrent: from = rows.position; break;
    case adBookmarkFirst: from = 0; break;
    case adBookmarkLast: from = rows.rowCount - 1; break;
    default: Raise(adErrInvalidArgument, kRecordsetSource);
  }
  if (rows.rowCount == 0) Raise(adErrNoCurrentRecord, kRecordsetSource);
  // Moving on from EOF, back from BOF, or staying at either is no move.
  const bool atBof = Start == adBookmarkCurrent && rows.position < 0;
  const bool atEof = Start == adBookmarkCurrent && rows.position >= rows.rowCount;
  if ((atBof && NumRecords <= 0) || (atEof && NumRecords >= 0)) Raise(adErrNoCurrentRecord, kRecordsetSource);
  const int64_t target = from + NumRecords;
  rows.position = static_cast<int32_t>(std::clamp<int64_t>(target, -1, rows.rowCount));
}

std::string Recordset::Filter() const {
  CheckOpen(*rows_, kRecordsetSource);
  return rows_->filter;
}

void Recordset::Filter(std::string_view criteria) {
  CheckOpen(*rows_, kRecordsetSource);
  rows_->filter = criteria;
}

}  // namespace askwire
