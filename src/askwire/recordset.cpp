#include "askwire/recordset.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "markupworks/mdatasetutil.hpp"
#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/poison.hpp"
#include "runtime/regional.hpp"
#include "toolbase/mutility_locale.hpp"

namespace askwire {

namespace detail {

// The columns' blocks of 64 KB, from a region of 64 MB of their own that the
// process keeps: freed to the system, a long answer's blocks cost the next
// answer a page fault for every 4 KB it stores, which on some virtual
// machines costs more than the storing. Kept apart from the allocator's heap,
// they hold no other memory in place. Blocks past the region are the
// allocator's, as before.
class BlockPool {
public:
  static constexpr size_t kBlockBytes = 64 * 1024;

  static void* Take() {
    Pool& pool = Instance();
    {
      const std::lock_guard lock(pool.mutex);
      if (!pool.free.empty()) {
        void* block = pool.free.back();
        pool.free.pop_back();
        runtime::Unpoison(block, kBlockBytes);
        return block;
      }
      if (pool.region != nullptr && pool.used < kSlots) {
        // Made usable as it is first taken: a process is charged for the
        // blocks it has stored, not for the whole region.
        char* block = pool.region + kSlotBytes * pool.used;
        if (::mprotect(block, kBlockBytes, PROT_READ | PROT_WRITE) == 0) {
          ++pool.used;
          return block;
        }
      }
    }
    return ::operator new(kBlockBytes);
  }

  static void Give(void* block) noexcept {
    Pool& pool = Instance();
    if (!pool.Holds(block)) return ::operator delete(block);
    const std::lock_guard lock(pool.mutex);
    runtime::Poison(block, kBlockBytes);
    pool.free.push_back(block);
  }

  // The region's blocks free for the next answer.
  static size_t Kept() {
    Pool& pool = Instance();
    const std::lock_guard lock(pool.mutex);
    return pool.free.size();
  }

  // Whether the system gave a region to keep blocks in.
  static bool Keeps() { return Instance().region != nullptr; }

private:
  static constexpr size_t kSlots = 1024;
#ifdef __SANITIZE_ADDRESS__
  // An inaccessible gap after each block: an index past a block faults there,
  // as it would past a block of the heap.
  static constexpr size_t kSlotBytes = kBlockBytes + 4096;
#else
  static constexpr size_t kSlotBytes = kBlockBytes;
#endif

  struct Pool {
    Pool() {
      free.reserve(kSlots);  // so that Give never allocates
      void* mapped =
          ::mmap(nullptr, kSlots * kSlotBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapped != MAP_FAILED) region = static_cast<char*>(mapped);
    }
    bool Holds(const void* block) const {
      const auto* at = static_cast<const char*>(block);
      return region != nullptr && at >= region && at < region + kSlots * kSlotBytes;
    }
    std::mutex mutex;
    char* region = nullptr;  // none where the system refused it
    size_t used = 0;         // slots handed out at least once
    std::vector<void*> free;
  };

  // Never destroyed: a recordset may outlive static destruction.
  static Pool& Instance() {
    static Pool* const pool = new Pool;
    return *pool;
  }
};

size_t KeptBlocks() { return BlockPool::Kept(); }
bool KeepsBlocks() { return BlockPool::Keeps(); }

// Blocks of exactly BlockPool's size come from it and go back to it.
template <typename T>
struct PooledAllocator {
  using value_type = T;

  PooledAllocator() = default;
  template <typename U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n * sizeof(T) == BlockPool::kBlockBytes) return static_cast<T*>(BlockPool::Take());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) == BlockPool::kBlockBytes) return BlockPool::Give(p);
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const PooledAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using PooledVector = std::vector<T, PooledAllocator<T>>;

// A sequence held in blocks of 64 KB, so that a long one is never moved as a
// whole while it grows and costs one allocation per block. The first block
// grows as it fills, so that a short answer stays small.
template <typename T>
class Blocks {
public:
  size_t size() const { return size_; }

  void push_back(T value) {
    if (blocks_.empty() || blocks_.back().size() == kPerBlock) AddBlock();
    blocks_.back().push_back(value);
    ++size_;
  }

  T& operator[](size_t index) { return blocks_[index / kPerBlock][index % kPerBlock]; }
  const T& operator[](size_t index) const { return blocks_[index / kPerBlock][index % kPerBlock]; }

private:
  static constexpr size_t kPerBlock = BlockPool::kBlockBytes / sizeof(T);
  // The first block doubles up to a whole one, which then comes from the pool.
  static_assert(std::has_single_bit(kPerBlock) && kPerBlock * sizeof(T) == BlockPool::kBlockBytes);

  // Apart, so that a push is small enough to be inlined where it is made.
  [[gnu::noinline]] void AddBlock() {
    blocks_.emplace_back();
    if (blocks_.size() > 1) blocks_.back().reserve(kPerBlock);
  }

  std::vector<PooledVector<T>> blocks_;
  size_t size_ = 0;
};

// A field's values, one slot per row, flat: a long answer is held without a
// Variant per value, and a value becomes a Variant when it is read.
struct Column {
  enum State : uint8_t { kNull, kWord, kAside };

  explicit Column(runtime::VbVarType type) : stored(type) {}

  runtime::VbVarType stored;
  Blocks<uint8_t> states;
  // kWord: the value's bits, or for text its block in `texts` (high half)
  // and offset there (low half); kAside: its index in `aside`.
  Blocks<uint64_t> words;
  Blocks<uint32_t> lengths;  // text: of each value
  std::vector<PooledVector<char>> texts;
  // Values not of the field's type (a field of adVariant holds any).
  std::vector<runtime::Variant> aside;

  bool IsText() const { return stored == runtime::vbString; }

  void Clear() { *this = Column(stored); }

  void PushNull() {
    states.push_back(kNull);
    words.push_back(0);
    if (IsText()) lengths.push_back(0);
  }

  void PushText(std::string_view value) {
    if (value.size() > UINT32_MAX) return Push(runtime::Variant(value));
    states.push_back(kWord);
    words.push_back(AppendText(value));
    lengths.push_back(static_cast<uint32_t>(value.size()));
  }

  // A value as Coerced leaves it.
  void Push(const runtime::Variant& value) {
    PushNull();
    Set(states.size() - 1, value);
  }

  // Null, or a value of the stored type that is no text: Coerced would leave
  // it as it is, so it is pushed without that copy and cannot fail.
  bool TakesAsIs(const runtime::Variant& value) const {
    return value.IsNull() || value.IsEmpty() || (!IsText() && value.Type() == stored);
  }

  // A value TakesAsIs.
  void PushAsIs(const runtime::Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return PushNull();
    PushWord(Word(value));
  }

  // A text in the server's plain form of a number of the stored type, as
  // its slot's word: what FromText makes of it, without a Variant. False
  // for any other text or type.
  bool PlainWord(std::string_view text, uint64_t& word) const {
    if (stored == runtime::vbLong) {
      const auto number = markupworks::MDatasetUtil::PlainInteger(text);
      if (number) word = static_cast<uint32_t>(*number);
      return number.has_value();
    }
    if (stored == runtime::vbDouble) {
      const auto number = markupworks::MDatasetUtil::PlainDecimal(text);
      if (number) word = std::bit_cast<uint64_t>(*number);
      return number.has_value();
    }
    return false;
  }

  void PushWord(uint64_t word) {
    states.push_back(kWord);
    words.push_back(word);
  }

  void Set(size_t row, const runtime::Variant& value) {
    if (value.IsNull()) {
      states[row] = kNull;
    } else if (value.Type() != stored) {
      SetAside(row, value);
    } else if (IsText()) {
      const std::string valueText = runtime::CStr(value);
      if (valueText.size() > UINT32_MAX) return SetAside(row, value);
      states[row] = kWord;
      words[row] = AppendText(valueText);
      lengths[row] = static_cast<uint32_t>(valueText.size());
    } else {
      states[row] = kWord;
      words[row] = Word(value);
    }
  }

  // The value of a row set into `out` in place: a text read over a text
  // costs no allocation.
  void Get(size_t row, runtime::Variant& out) const {
    switch (states[row]) {
      case kNull: out = runtime::Variant::Null(); return;
      case kAside: out = aside[words[row]]; return;
      default: break;
    }
    const uint64_t word = words[row];
    switch (stored) {
      case runtime::vbString: out.Assign(TextAt(word).substr(word & UINT32_MAX, lengths[row])); return;
      case runtime::vbInteger: out.Assign(static_cast<int16_t>(word)); return;
      case runtime::vbLong: out.Assign(static_cast<int32_t>(word)); return;
      case runtime::vbByte: out.Assign(static_cast<uint8_t>(word)); return;
      case runtime::vbBoolean: out.Assign(word != 0); return;
      case runtime::vbSingle: out.Assign(std::bit_cast<float>(static_cast<uint32_t>(word))); return;
      case runtime::vbDouble: out.Assign(std::bit_cast<double>(word)); return;
      case runtime::vbCurrency: out.Assign(runtime::Currency{static_cast<int64_t>(word)}); return;
      case runtime::vbDate: out.Assign(runtime::Date(std::bit_cast<double>(word))); return;
      default: out = aside[word]; return;
    }
  }

  // The text of Get(row) as CStr gives it (nothing for Null), appended: the
  // usual types are written from their slot by CStr's own formatting,
  // without a Variant (for a text, a copy) made for each value.
  void AppendValueText(size_t row, std::string& out) const {
    if (states[row] == kWord) {
      const uint64_t word = words[row];
      switch (stored) {
        case runtime::vbString:
          out.append(TextAt(word).substr(word & UINT32_MAX, lengths[row]));
          return;
        case runtime::vbLong: out += std::to_string(static_cast<int32_t>(word)); return;
        case runtime::vbDouble: {
          const double value = std::bit_cast<double>(word);
          if (!std::isfinite(value)) break;  // CStr's error, raised there
          runtime::AppendGeneralNumber(out, value, runtime::Regional().DecimalSymbol, 15);
          return;
        }
        case runtime::vbDate: runtime::AppendGeneralDate(out, runtime::Date(std::bit_cast<double>(word))); return;
        default: break;
      }
    } else if (states[row] == kNull) {
      return;
    }
    runtime::Variant value;
    Get(row, value);
    if (!value.IsNull()) out += runtime::CStr(value);
  }

private:
  // The text block a word points into, from its start.
  std::string_view TextAt(uint64_t word) const {
    const PooledVector<char>& block = texts[word >> 32];
    return {block.data(), block.size()};
  }

  uint64_t AppendText(std::string_view value) {
    if (texts.empty() || texts.back().capacity() - texts.back().size() < value.size()) {
      texts.emplace_back().reserve(std::max(BlockPool::kBlockBytes, value.size()));
    }
    PooledVector<char>& block = texts.back();
    const uint64_t at = (uint64_t{texts.size() - 1} << 32) | block.size();
    block.insert(block.end(), value.begin(), value.end());
    return at;
  }

  void SetAside(size_t row, const runtime::Variant& value) {
    if (states[row] == kAside) {
      aside[words[row]] = value;
      return;
    }
    states[row] = kAside;
    words[row] = aside.size();
    aside.push_back(value);
  }

  uint64_t Word(const runtime::Variant& value) const {
    switch (stored) {
      case runtime::vbInteger: return static_cast<uint16_t>(runtime::CInt(value));
      case runtime::vbLong: return static_cast<uint32_t>(runtime::CLng(value));
      case runtime::vbByte: return runtime::CByte(value);
      case runtime::vbBoolean: return runtime::CBool(value) ? 1 : 0;
      case runtime::vbSingle: return std::bit_cast<uint32_t>(runtime::CSng(value));
      case runtime::vbDouble: return std::bit_cast<uint64_t>(runtime::CDbl(value));
      case runtime::vbCurrency: return static_cast<uint64_t>(runtime::CCur(value).Scaled);
      case runtime::vbDate: return std::bit_cast<uint64_t>(runtime::CDate(value).Serial());
      default: return 0;
    }
  }
};

// The rows, shared by the recordset and its fields (a field kept by a caller
// outlives nothing it needs).
struct RecordsetRows {
  bool open = false;
  // Counts the field lists: a field of an earlier list is no longer there.
  uint64_t generation = 0;
  std::vector<int32_t> types;  // of the fields, in order
  std::vector<Column> columns;
  int32_t rowCount = 0;
  int32_t position = -1;  // -1: BOF; rowCount: EOF
  std::string filter;
  // The value of each field last read, and its row (-1: none).
  std::vector<runtime::Variant> read;
  std::vector<int32_t> readRow;

  void Reset() {
    for (Column& column : columns) column.Clear();
    read.assign(types.size(), runtime::Variant());
    readRow.assign(types.size(), -1);
    rowCount = 0;
    position = -1;
  }

  const runtime::Variant& Read(int32_t row, size_t field) {
    if (readRow[field] != row) {
      columns[field].Get(static_cast<size_t>(row), read[field]);
      readRow[field] = row;
    }
    return read[field];
  }

  void Write(int32_t row, size_t field, const runtime::Variant& value) {
    columns[field].Set(static_cast<size_t>(row), value);
    if (readRow[field] == row) readRow[field] = -1;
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

int32_t Field::CurrentRow() const {
  const RecordsetRows& rows = *rows_;
  CheckOpen(rows, kFieldSource);
  if (generation_ != rows.generation) Raise(adErrItemNotFound, kFieldSource);
  if (rows.position < 0 || rows.position >= rows.rowCount) Raise(adErrNoCurrentRecord, kFieldSource);
  return rows.position;
}

const Variant& Field::Value() const { return rows_->Read(CurrentRow(), static_cast<size_t>(index_)); }

void Field::AppendValueText(std::string& out) const {
  const int32_t row = CurrentRow();
  rows_->columns[static_cast<size_t>(index_)].AppendValueText(static_cast<size_t>(row), out);
}

void Field::Value(Variant value) {
  const int32_t row = CurrentRow();
  rows_->Write(row, static_cast<size_t>(index_), Coerced(type_, std::move(value)));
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
  // The 1 to 8 bytes at `at` zero-padded, read by loads of fixed size (two
  // overlapping ones for a short tail): a copy of variable length stores
  // byte by byte, and the load of the word right after it stalls.
  const auto chunk = [](const char* at, size_t count) -> uint64_t {
    uint64_t whole = 0;
    if (count >= 8) {
      std::memcpy(&whole, at, 8);
      return whole;
    }
    if (count >= 4) {
      uint32_t low = 0, high = 0;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + count - 4, 4);
      return low | (uint64_t{high} << (8 * (count - 4)));
    }
    if (count >= 2) {
      uint16_t low = 0, high = 0;
      std::memcpy(&low, at, 2);
      std::memcpy(&high, at + count - 2, 2);
      return low | (uint64_t{high} << (8 * (count - 2)));
    }
    return static_cast<unsigned char>(*at);
  };
  uint64_t hash = name.size() * 0x9e3779b97f4a7c15ull;
  for (size_t at = 0; at < name.size(); at += 8) {
    hash = (hash ^ lower(chunk(name.data() + at, name.size() - at))) * 0xff51afd7ed558ccdull;
    hash ^= hash >> 32;
  }
  return hash;
}

int32_t Fields::Find(std::string_view name) const noexcept {
  // A caller reading rows asks their fields in one order, mostly in the
  // letters they were appended with: the field after the last one found is
  // tried first, byte for byte, without a hash.
  if (next_ < items_.size() && items_[next_]->Name() == name) return Found(next_);
  return FindByHash(name);
}

int32_t Fields::FindByHash(std::string_view name) const noexcept {
  if (slots_.empty()) return -1;
  const uint64_t hash = NameHash(name);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int32_t field = slots_[slot];
    if (field < 0) return -1;
    const auto at = static_cast<size_t>(field);
    if (hashes_[at] == hash && runtime::EqualsIgnoreCase(items_[at]->Name(), name)) return Found(at);
  }
}

int32_t Fields::Found(size_t field) const noexcept {
  next_ = field + 1 < items_.size() ? field + 1 : 0;
  return static_cast<int32_t>(field);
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
  rows_->columns.emplace_back(StoredType(Type));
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
  rows_->columns.clear();
}

Recordset::Recordset()
    : rows_(std::make_shared<RecordsetRows>()), fields_(std::make_shared<askwire::Fields>(rows_)) {}

int32_t Recordset::State() const noexcept { return rows_->open ? adStateOpen : adStateClosed; }

void Recordset::Open() {
  if (rows_->open) Raise(adErrObjectOpen, kRecordsetSource);
  rows_->open = true;
  rows_->Reset();
}

void Recordset::Close() {
  CheckOpen(*rows_, kRecordsetSource);
  rows_->open = false;
  ++rows_->generation;
  fields_->Clear();
  rows_->Reset();
  rows_->filter.clear();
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
  for (detail::Column& column : rows.columns) column.PushNull();
  rows.position = rows.rowCount++;
}

void Recordset::AddRow(std::span<const RowCell> cells) {
  RecordsetRows& rows = *rows_;
  CheckOpen(rows, kRecordsetSource);
  if (cells.size() != rows.types.size()) Raise(adErrInvalidArgument, kRecordsetSource);
  // Converted first, so that a value that does not convert adds nothing.
  enum Way : uint8_t { kText, kWord, kAsIs, kConverted };
  ways_.resize(cells.size());
  words_.resize(cells.size());
  converted_.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const RowCell& cell = cells[i];
    const detail::Column& column = rows.columns[i];
    if (cell.isText ? column.IsText() : column.TakesAsIs(cell.value)) {
      ways_[i] = cell.isText ? kText : kAsIs;
    } else if (cell.isText && column.PlainWord(cell.text, words_[i])) {
      ways_[i] = kWord;
    } else {
      converted_[i] = cell.isText ? Coerced(rows.types[i], Variant(cell.text)) : Coerced(rows.types[i], cell.value);
      ways_[i] = kConverted;
    }
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    detail::Column& column = rows.columns[i];
    switch (ways_[i]) {
      case kText: column.PushText(cells[i].text); break;
      case kWord: column.PushWord(words_[i]); break;
      case kAsIs: column.PushAsIs(cells[i].value); break;
      default: column.Push(converted_[i]); break;
    }
  }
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
