/*
 * Runs the collator over Numbers, an array that counts comparisons and records swaps, so that a
 * test can tell which algorithm did the work as well as whether the result is in order. A
 * CStringArray sorted by its own Sort is checked against a simple reference sort. The sizes
 * cluster around 32, where the collator changes from selection sort to partitioning, and the
 * bounds reach the top of the 32-bit range.
 */
#include "toolbase/celement_array_collator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "toolbase/cstring_array.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {
namespace {

// Integers at positions lower .. lower + size - 1, with a record of the
// calls the sorter makes.
class Numbers final : public IElementArray {
public:
  Numbers(std::vector<int> values, int32_t lower = 1) : values_(std::move(values)), lower_(lower) {}

  int32_t LowerBound() override { return lower_; }
  // The sum is taken in 64 bits because lower plus size can pass the 32-bit limit before 1 is
  // taken off: one element at 2147483647 gives 2147483648 - 1. An empty array ends at lower - 1.
  int32_t UpperBound() override { return static_cast<int32_t>(int64_t{lower_} + std::ssize(values_) - 1); }
  void Swap(int32_t i, int32_t j) override {
    swaps.emplace_back(i, j);
    std::swap(At(i), At(j));
  }
  int32_t Compare(int32_t i, int32_t j) override {
    ++compares;
    if (failAfter >= 0 && compares > failAfter) runtime::RaisePlatformError(runtime::errTypeMismatch, "Numbers");
    return At(i) < At(j) ? -1 : At(i) > At(j) ? 1 : 0;
  }

  const std::vector<int>& values() const { return values_; }
  // Position pairs in the order of the calls, each as the sorter passed it.
  std::vector<std::pair<int32_t, int32_t>> swaps;
  int64_t compares = 0;
  // Number of comparisons that succeed before Compare raises; a negative value turns the failure
  // off.
  int64_t failAfter = -1;

private:
  // Throws for a position outside the bounds.
  int& At(int32_t i) { return values_.at(static_cast<size_t>(int64_t{i} - lower_)); }
  std::vector<int> values_;
  int32_t lower_;
};

std::vector<int> Shuffled(int count, unsigned seed) {
  std::vector<int> values(static_cast<size_t>(count));
  // 7 and 1000 share no factor, so up to 1000 values are all different; a count of 5000 holds each
  // value five times.
  for (int i = 0; i < count; ++i) values[static_cast<size_t>(i)] = i * 7 % 1000;
  std::shuffle(values.begin(), values.end(), std::mt19937(seed));
  return values;
}

// A plain selection sort in the same order, as the reference.
std::vector<std::string> SelectionSorted(std::vector<std::string> items) {
  // Written as p + 1 < size because size() - 1 would wrap round for an empty list.
  for (size_t p = 0; p + 1 < items.size(); ++p) {
    size_t smallest = p;
    for (size_t c = p + 1; c < items.size(); ++c) {
      if (MUtility::StringCompare(items[c], items[smallest], false) < 0) smallest = c;
    }
    std::swap(items[p], items[smallest]);
  }
  return items;
}

TEST(CElementArrayCollator, PartitioningPathSortsAsTheSelectionSortDoes) {
  std::vector<std::string> items;
  for (int i = 0; i < 33; ++i) {
    // Letters repeat only 26 items apart, and there the digit differs by 2: item 0 is "A0" and
    // item 26 is "a2". No two items are equal even when case is ignored, so the expected order
    // does not depend on how ties are handled.
    std::string item(1, static_cast<char>('a' + (i * 11) % 26));
    if (i % 3 == 0) item[0] = static_cast<char>(item[0] - 'a' + 'A');
    items.push_back(item + std::to_string(i % 4));
  }
  CStringArray array;
  for (const auto& item : items) array.Add(item);
  array.Sort();
  std::vector<std::string> sorted;
  for (int32_t i = 1; i <= array.Count(); ++i) sorted.push_back(array.Item(i));
  EXPECT_EQ(sorted, SelectionSorted(items));

  Numbers numbers(Shuffled(33, 1));
  CElementArrayCollator().Sort(numbers);
  ASSERT_FALSE(numbers.swaps.empty());
  // Positions run from 1 to 33, so the middle is (1 + 33) / 2 = 17.
  EXPECT_EQ(numbers.swaps.front(), std::make_pair(33, 17)) << "the middle element goes to the end as the pivot";
  EXPECT_TRUE(std::is_sorted(numbers.values().begin(), numbers.values().end()));
}

TEST(CElementArrayCollator, ShortRangesGoToTheSelectionSort) {
  Numbers numbers(Shuffled(32, 2));
  CElementArrayCollator().Sort(numbers);
  EXPECT_TRUE(std::is_sorted(numbers.values().begin(), numbers.values().end()));
  // Selection sort compares each pair once, 496 times for 32 elements, whatever the arrangement;
  // partitioning would not give this exact count.
  EXPECT_EQ(numbers.compares, 32 * 31 / 2);
  for (size_t k = 0; k < numbers.swaps.size(); ++k) {
    EXPECT_LT(numbers.swaps[k].first, numbers.swaps[k].second);
    if (k > 0) {
      // Strictly rising first positions mean that each place is filled by at most one swap, from a
      // later position.
      EXPECT_GT(numbers.swaps[k].first, numbers.swaps[k - 1].first);
    }
  }
}

TEST(CElementArrayCollator, SortsEveryArrangementWithinItsBounds) {
  // Shuffled, ascending, descending, all equal, only three distinct values, and rising then
  // falling: the shapes that tend to upset pivot choice or run a scan past its range.
  const auto arrangements = [](int count) {
    std::vector<std::vector<int>> all{Shuffled(count, 3)};
    std::vector<int> ascending(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ascending[static_cast<size_t>(i)] = i;
    all.push_back(ascending);
    all.emplace_back(ascending.rbegin(), ascending.rend());
    all.emplace_back(static_cast<size_t>(count), 7);
    std::vector<int> few = Shuffled(count, 4);
    for (int& v : few) v %= 3;
    all.push_back(few);
    std::vector<int> organ(static_cast<size_t>(count));
    // A count of 5 gives 0, 1, 2, 2, 1.
    for (int i = 0; i < count; ++i) organ[static_cast<size_t>(i)] = std::min(i, count - i);
    all.push_back(organ);
    return all;
  };
  for (const int count : {0, 1, 2, 31, 32, 33, 34, 65, 100, 1000, 5000}) {
    // The last start puts the final element exactly at 2147483647; for 5 elements it is
    // 2147483643. Taking at least 1 for the count keeps this sum from overflowing when the array
    // is empty.
    for (const int32_t lower : {1, -5, 2147483647 - std::max(count, 1) + 1}) {
      for (const auto& values : arrangements(count)) {
        Numbers numbers(values, lower);
        CElementArrayCollator().Sort(numbers);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(numbers.values(), expected) << count << " from " << lower;
      }
    }
  }
}

TEST(CElementArrayCollator, ErrorsOfTheArrayReachTheCaller) {
  Numbers numbers(Shuffled(100, 5));
  // The 41st comparison raises. Ordering 100 elements takes at least 99, so the failure is sure to
  // be reached.
  numbers.failAfter = 40;
  EXPECT_EQ(runtime::testing::ErrorOf([&] { CElementArrayCollator().Sort(numbers); }), runtime::errTypeMismatch);
}

}  // namespace
}  // namespace toolbase
