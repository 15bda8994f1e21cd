/*
 * Keeps rows in storage places 1..Count and translates the caller's logical indexes to them, so
 * reversing the order moves no row. The optional index maps lower-cased keys to storage places,
 * and IndexOf turns a place back into a logical index. Compress and UpdateIndex fill a fresh index
 * aside and put it in place only when no key has failed. Sort hands the array itself to the
 * collator, whose swaps leave the index behind, so the index is rebuilt afterwards.
 */
#include "toolbase/clvitem_array.hpp"

#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {

namespace {

constexpr std::string_view kModule = "CLVItemArray";

// Being noreturn, it lets RequireProperties dereference the pointer right after its check.
[[noreturn]] void RaiseUsage(std::string_view member, std::string_view reason) {
  MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, runtime::Variant(kModule), member,
                             {runtime::Variant(reason)});
}

[[noreturn]] void RaiseDuplicateKey(std::string_view member) {
  runtime::RaisePlatformError(runtime::errDuplicateKey, "Utilities.CLVItemArray." + std::string(member));
}

}  // namespace

// An empty array already holds one chunk: Count is 0 and Capacity 256.
CLVItemArray::CLVItemArray() : rows_("CLVItemArray") {
  rows_.Chunk(kGrowthChunk);
  rows_.SetCount(0);
}

void CLVItemArray::MaintainIndex(bool value) {
  // Without this, letting True a second time would replace a filled index with an empty one.
  if (value == MaintainIndex()) return;
  if (value) {
    index_.emplace();
    return;
  }
  index_.reset();
}

void CLVItemArray::ReverseOrder(bool value) {
  if (value == reverseOrder_) return;
  reverseOrder_ = value;
  UpdateIndex();
}

void CLVItemArray::Count(int32_t n) { rows_.SetCount(n); }

void CLVItemArray::ReserveForGrowth(int32_t iCountToReserve) {
  // The sum is formed in 64 bits so that a large reserve cannot wrap round. For example, 100 rows
  // and a reserve of 412 ask for 512, which gives 768 places.
  if (iCountToReserve > 0) rows_.ReserveFor(int64_t{Count()} + iCountToReserve);
}

const std::shared_ptr<ILVItemObject>& CLVItemArray::Item(int32_t i) const { return rows_.At(CheckedPlace(i)); }

void CLVItemArray::Item(int32_t i, std::shared_ptr<ILVItemObject> lviObj) {
  rows_.At(CheckedPlace(i)) = std::move(lviObj);
}

// The new places and index are worked out first, so a repeated key (or a
// row that fails to give its key) leaves everything as it was.
void CLVItemArray::Compress() {
  if (Count() <= 0) return;
  std::optional<Index> index;
  if (index_) index.emplace();
  int32_t kept = 0;
  for (int32_t place = 1; place <= Count(); ++place) {
    const auto& row = rows_.At(place);
    if (!row) continue;
    ++kept;
    // Each row is entered at the place it will have afterwards. With rows at places 1, 2 and 4,
    // the last one is entered at 3.
    if (index && !Enter(*index, row, kept)) RaiseDuplicateKey("Compress");
  }
  int32_t next = 0;
  for (int32_t place = 1; place <= Count(); ++place) {
    if (!rows_.At(place)) continue;
    ++next;
    // next never runs ahead of place, so no unread row is overwritten, and the move leaves the old
    // place empty. By the end all places above kept are empty and can be cut off.
    if (next != place) rows_.At(next) = std::move(rows_.At(place));
  }
  if (index) index_ = std::move(index);
  rows_.SetCount(kept);
}

void CLVItemArray::UpdateIndex() {
  if (!index_) return;
  Index index;
  index.reserve(static_cast<size_t>(Count()));
  for (int32_t place = 1; place <= Count(); ++place) {
    const auto& row = rows_.At(place);
    // Empty places have no key and are passed over, yet they still count in the numbering.
    if (row && !Enter(index, row, place)) RaiseDuplicateKey("UpdateIndex");
  }
  index_ = std::move(index);
}

int32_t CLVItemArray::IndexOf(std::string_view sKey) const {
  if (!index_) return 0;
  const auto found = index_->find(runtime::LCase(sKey));
  // Count let leaves entries behind, so a stored place may lie past the end. With "c" at place 3
  // and Count cut to 1, the answer is 0.
  if (found == index_->end() || found->second < 1 || found->second > Count()) return 0;
  return Place(found->second);
}

// The storage grows as soon as the rows fill it, so 256 rows take 512 places.
void CLVItemArray::Add(const std::shared_ptr<ILVItemObject>& lviObj) {
  const int32_t place = Count() + 1;
  // Without an index the row is never looked into, so a null row or a repeated key is accepted.
  if (!index_) {
    rows_.ReserveFor(place);
    rows_.Store(place, lviObj);
    return;
  }
  // The key is checked before the row is stored, so a repeated key adds nothing.
  std::string key = runtime::LCase(runtime::Deref(lviObj, "Utilities.CLVItemArray.Add").Key());
  if (index_->contains(key)) RaiseDuplicateKey("Add");
  rows_.ReserveFor(place);
  rows_.Store(place, lviObj);
  index_->emplace(std::move(key), place);
}

void CLVItemArray::Clear() {
  if (Count() <= 0) return;
  rows_.Delete(1, Count());
  if (index_) index_->clear();
}

void CLVItemArray::Sort() {
  // Checked ahead of the empty case, so sorting an empty array without Properties raises as well.
  RequireProperties("Sort", "attempt to Sort array without first setting Properties");
  if (Count() <= 0) return;
  sorter_.Sort(*this);
  UpdateIndex();
}

std::string CLVItemArray::Table(bool fShowColumnHeadings, bool fIncludeAlignmentRow, bool fIncludeKeyCol,
                                bool fHandleListValues, const std::shared_ptr<CPrintSeparators>& pss) const {
  const CLVItemProperties& properties =
      RequireProperties("Table", "attempt to generate Table without first setting Properties");
  CLVItemProperties::Rows rows;
  rows.reserve(static_cast<size_t>(Count()));
  // i stays within 1..Count, so the unchecked Place is enough.
  for (int32_t i = 1; i <= Count(); ++i) rows.push_back(rows_.At(Place(i)));
  return properties.Table(rows, fShowColumnHeadings, fIncludeAlignmentRow, fIncludeKeyCol, fHandleListValues, pss);
}

std::string CLVItemArray::ItemBanner(int32_t i) const {
  const CLVItemProperties& properties =
      RequireProperties("ItemBanner", "attempt to generate ItemBanner without first setting Properties");
  return properties.Banner(Item(i));
}

void CLVItemArray::Swap(int32_t i, int32_t j) {
  // Both indexes are checked before anything moves, so a bad j leaves the rows alone. The index is
  // not touched here.
  const int32_t a = CheckedPlace(i);
  const int32_t b = CheckedPlace(j);
  std::swap(rows_.At(a), rows_.At(b));
}

int32_t CLVItemArray::Compare(int32_t i, int32_t j) {
  return runtime::Deref(properties_, "Utilities.CLVItemArray.Compare").Compare(Item(i), Item(j));
}

int32_t CLVItemArray::CheckedPlace(int32_t i) const {
  if (i < 1 || i > Count()) RaiseUsage("ArrayIndex", "index out of bounds");
  return Place(i);
}

const CLVItemProperties& CLVItemArray::RequireProperties(std::string_view member, std::string_view reason) const {
  if (!properties_) RaiseUsage(member, reason);
  return *properties_;
}

// The row must not be null. A key that is already present keeps its first place.
bool CLVItemArray::Enter(Index& index, const std::shared_ptr<ILVItemObject>& row, int32_t place) {
  return index.emplace(runtime::LCase(row->Key()), place).second;
}

}  // namespace toolbase
