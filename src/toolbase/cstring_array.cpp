/*
 * Adds, finds, swaps and joins texts at 1-based positions kept in items_. The ordered Add and
 * Compare use the same StringCompare call, so an array put in order by Sort can take further
 * ordered adds; an unordered add in between breaks the order that Add's scan relies on.
 */
#include "toolbase/cstring_array.hpp"

#include <utility>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {

void CStringArray::Item(int32_t i, std::string_view s) {
  if (i < 1) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Utilities.CStringArray.Item");
  items_.Store(i, std::string(s));
}

int32_t CStringArray::ItemIndex(std::string_view s) const {
  for (int32_t i = Count(); i >= 1; --i) {
    if (items_.At(i) == s) return i;
  }
  return 0;
}

void CStringArray::Add(std::string_view s, bool fInOrder, bool fIgnoreDuplicates) {
  if (!fInOrder) {
    if (fIgnoreDuplicates && Exists(s)) return;
    Item(Count() + 1, s);
    return;
  }
  // From the top, so that texts arriving nearly in order are placed quickly.
  int32_t k = Count();
  // The scan ends on the last item that does not sort after s, or at 0 when there is none, so k +
  // 1 is the slot to open.
  for (; k >= 1; --k) {
    const int32_t order = MUtility::StringCompare(items_.At(k), s, false);
    if (order == 0 && fIgnoreDuplicates) return;
    if (order <= 0) break;
  }
  PrepareToInsert(k + 1, 1);
  Item(k + 1, s);
}

std::string CStringArray::JoinItems(std::string_view sLstSeparator) const {
  std::string joined;
  for (int32_t i = 1; i <= Count(); ++i) {
    if (i > 1) joined += sLstSeparator;
    joined += items_.At(i);
  }
  return joined;
}

std::string_view CStringArray::View(int32_t i) const {
  return items_.InStorage(i) ? std::string_view(items_.At(i)) : std::string_view();
}

void CStringArray::Swap(int32_t i, int32_t j) {
  const auto inUse = [this](int32_t k) { return k >= 1 && k <= Count(); };
  if (inUse(i) && inUse(j)) {
    std::swap(items_.At(i), items_.At(j));
    return;
  }
  // Outside 1 to Count, Item does the bounds work and may grow the storage; slot i is copied first
  // because the next line overwrites it.
  std::string first = Item(i);
  Item(i, Item(j));
  Item(j, first);
}

int32_t CStringArray::Compare(int32_t i, int32_t j) { return MUtility::StringCompare(View(i), View(j), false); }

}  // namespace toolbase
