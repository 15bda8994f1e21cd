#include "toolbase/celement_array_collator.hpp"

namespace toolbase {

namespace {

// Ranges up to this many elements beyond the first are sorted by selection.
constexpr int64_t kSelectionLimit = 32;

// Positions are worked out in 64 bits so that no bound, however extreme, can
// overflow; every position handed to the array lies between its bounds.
struct Elements {
  IElementArray& aE;
  int32_t Compare(int64_t i, int64_t j) const { return aE.Compare(static_cast<int32_t>(i), static_cast<int32_t>(j)); }
  void Swap(int64_t i, int64_t j) const { aE.Swap(static_cast<int32_t>(i), static_cast<int32_t>(j)); }
};

// The first of several equal smallest elements is the one chosen.
void SelectionSort(const Elements& elements, int64_t a, int64_t e) {
  for (int64_t p = a; p < e; ++p) {
    int64_t smallest = p;
    for (int64_t candidate = p + 1; candidate <= e; ++candidate) {
      if (elements.Compare(candidate, smallest) < 0) smallest = candidate;
    }
    if (smallest != p) elements.Swap(p, smallest);
  }
}

// Moves the middle element to b as the pivot, partitions a .. b - 1 around
// it and returns the pivot's final position.
int64_t Partition(const Elements& elements, int64_t a, int64_t b) {
  elements.Swap(b, a + (b - a + 1) / 2);
  int64_t i = a;
  int64_t j = b - 1;
  while (i <= j) {
    if (elements.Compare(i, b) < 0) {
      ++i;
      continue;
    }
    while (j >= i && elements.Compare(j, b) > 0) --j;
    if (i >= j) break;
    elements.Swap(i, j);
    ++i;
    --j;
  }
  if (i < b) elements.Swap(i, b);
  return i;
}

// The shorter part is sorted first, by recursion; the longer one by going
// round again, which makes the same calls while keeping the stack to
// log2(n) frames whatever the input.
void SortRange(const Elements& elements, int64_t a, int64_t b) {
  while (a < b) {
    if (b - a < kSelectionLimit) {
      SelectionSort(elements, a, b);
      return;
    }
    const int64_t i = Partition(elements, a, b);
    if (i - a < b - i) {
      SortRange(elements, a, i - 1);
      a = i + 1;
    } else {
      SortRange(elements, i + 1, b);
      b = i - 1;
    }
  }
}

}  // namespace

void CElementArrayCollator::Sort(IElementArray& aE) const {
  const int32_t lower = aE.LowerBound();
  const int32_t upper = aE.UpperBound();
  SortRange(Elements{aE}, lower, upper);
}

}  // namespace toolbase
