#include "toolbase/celement_array_collator.hpp"

#include "toolbase/element_sort.hpp"

namespace toolbase {

namespace {

// Positions are worked out in 64 bits so that no bound, however extreme, can
// overflow; every position handed to the array lies between its bounds.
struct Elements {
  IElementArray& aE;
  int32_t Compare(int64_t i, int64_t j) const { return aE.Compare(static_cast<int32_t>(i), static_cast<int32_t>(j)); }
  void Swap(int64_t i, int64_t j) const { aE.Swap(static_cast<int32_t>(i), static_cast<int32_t>(j)); }
};

}  // namespace

void CElementArrayCollator::Sort(IElementArray& aE) const {
  const int32_t lower = aE.LowerBound();
  const int32_t upper = aE.UpperBound();
  Elements elements{aE};
  SortElements(elements, lower, upper);
}

}  // namespace toolbase
