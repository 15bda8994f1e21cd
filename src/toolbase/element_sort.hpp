// The sort CElementArrayCollator runs, over any elements reached by
// position: `elements.Compare(i, j)` (only the sign counts) and
// `elements.Swap(i, j)` on 64-bit positions. A quicksort with the middle
// element as pivot; ranges of 32 elements or fewer go to a selection sort.
// A template so that a plain vector can run the very same steps without the
// array interface's calls (the benchmarks' limit).
//
//   toolbase::SortElements(elements, lower, upper);
#pragma once

#include <cstdint>

namespace toolbase {

namespace element_sort {

// Ranges up to this many elements beyond the first are sorted by selection.
constexpr int64_t kSelectionLimit = 32;

// The first of several equal smallest elements is the one chosen.
template <class Elements>
void SelectionSort(Elements& elements, int64_t a, int64_t e) {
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
template <class Elements>
int64_t Partition(Elements& elements, int64_t a, int64_t b) {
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

}  // namespace element_sort

// Sorts positions a .. b. The shorter part is sorted first, by recursion;
// the longer one by going round again, which makes the same calls while
// keeping the stack to log2(n) frames whatever the input.
template <class Elements>
void SortElements(Elements& elements, int64_t a, int64_t b) {
  while (a < b) {
    if (b - a < element_sort::kSelectionLimit) {
      element_sort::SelectionSort(elements, a, b);
      return;
    }
    const int64_t i = element_sort::Partition(elements, a, b);
    if (i - a < b - i) {
      SortElements(elements, a, i - 1);
      a = i + 1;
    } else {
      SortElements(elements, i + 1, b);
      b = i - 1;
    }
  }
}

}  // namespace toolbase
