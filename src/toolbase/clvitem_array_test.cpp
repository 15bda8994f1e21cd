/*
 * Exercises the list view array through its public members, mostly with small rows whose keys
 * double as their only column value. Keys turns the logical order into one string, so a single
 * comparison covers count, order and empty places. The tests follow growth by chunks, the key
 * index through changes that do and do not maintain it, reversed reading, and the errors raised
 * for bad use or by the rows. Refused operations are followed by checks that rows and index are as
 * before. The last test compares a large random sort with the standard library's stable sort.
 */
#include "toolbase/clvitem_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/lvitem_test_support.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_shared.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using testing::Row;
using testing::TestRow;

// "a b c": the keys of the rows in logical order, "-" for an empty place.
std::string Keys(const CLVItemArray& rows) {
  std::string keys;
  for (int32_t i = 1; i <= rows.Count(); ++i) {
    if (!keys.empty()) keys += ' ';
    keys += rows.Item(i) ? rows.Item(i)->Key() : "-";
  }
  return keys;
}

void AddRows(CLVItemArray& rows, const std::vector<std::string>& keys) {
  // The key is also the value of column 256, the id NameColumn gives to "Name", so tables and
  // banners show the keys.
  for (const auto& key : keys) rows.Add(Row(key, {{256, key}}));
}

std::shared_ptr<CLVItemProperties> NameColumn() {
  auto columns = std::make_shared<CLVItemProperties>();
  // The first column added also becomes the primary key and the sort key, so these rows sort by
  // name.
  columns->Add(MUtility::CreateLVItemProperty(256, "Name"));
  return columns;
}

TEST(CLVItemArray, GrowsInChunksOf256) {
  CLVItemArray rows;
  EXPECT_EQ(rows.Capacity(), 256);
  // 255 rows leave one place of the first chunk free. The 256th fills it, and the storage grows at
  // once.
  for (int i = 0; i < 255; ++i) rows.Add(Row(std::to_string(i), {}));
  EXPECT_EQ(rows.Capacity(), 256);
  rows.Add(Row("255", {}));
  EXPECT_EQ(rows.Count(), 256);
  EXPECT_EQ(rows.Capacity(), 512);
  // Count let shrinks the storage again, whereas Clear keeps it.
  rows.Count(0);
  EXPECT_EQ(rows.Capacity(), 256);

  const struct {
    // The capacity is the next multiple of 256 above count + reserve: 255 gives 256, 256 gives
    // 512, and 100 + 412 = 512 gives 768. A reserve of zero or less changes nothing.
    int32_t count, reserve, capacity;
  } reserves[] = {{0, 0, 256}, {0, -5, 256}, {0, 255, 256}, {0, 256, 512}, {100, 412, 768}, {0, 1000, 1024}};
  for (const auto& r : reserves) {
    CLVItemArray sized;
    sized.Count(r.count);
    sized.ReserveForGrowth(r.reserve);
    EXPECT_EQ(sized.Capacity(), r.capacity) << r.count << " + " << r.reserve;
    EXPECT_EQ(sized.Count(), r.count);
  }
}

TEST(CLVItemArray, CountLetReleasesOrExposesEmptyPlacesThatCompressRemoves) {
  CLVItemArray rows;
  rows.MaintainIndex(true);
  AddRows(rows, {"a", "b", "c"});
  // A weak pointer sees the release without keeping the row alive itself.
  const std::weak_ptr<ILVItemObject> c = rows.Item(3);
  rows.Count(2);
  EXPECT_TRUE(c.expired()) << "the dropped row is released";
  rows.Count(-3);
  EXPECT_EQ(rows.Count(), 0);

  EXPECT_EQ(ErrorOf([&] { AddRows(rows, {"c"}); }), runtime::errDuplicateKey) << "Count let keeps the index";
  // The new keys are not among the entries left over from a, b and c, so they are accepted and
  // take places 1 and 2.
  AddRows(rows, {"d", "e"});
  rows.Count(5);
  EXPECT_EQ(Keys(rows), "d e - - -");
  // Item set does not enter "f" in the index. Compress moves it from place 4 to 3 and enters it
  // there.
  rows.Item(4, Row("f", {}));
  rows.Compress();
  EXPECT_EQ(Keys(rows), "d e f");
  EXPECT_EQ(rows.IndexOf("F"), 3);
  EXPECT_EQ(rows.IndexOf("a"), 0) << "Compress rebuilt the index";

  // "D" folds to the same key as "d" at place 1. Item set lets it in, and the clash shows only
  // when the index is built.
  rows.Item(2, Row("D", {}));
  EXPECT_EQ(ErrorOf([&] { rows.Compress(); }), runtime::errDuplicateKey);
  EXPECT_EQ(Keys(rows), "d D f") << "a failing Compress changes nothing";
  EXPECT_EQ(rows.IndexOf("f"), 3);
}

TEST(CLVItemArray, ReverseOrderReadsTheNewestFirst) {
  CLVItemArray rows;
  rows.Properties(NameColumn());
  rows.MaintainIndex(true);
  AddRows(rows, {"a", "b", "c"});
  EXPECT_EQ(rows.IndexOf("a"), 1);
  rows.ReverseOrder(true);
  EXPECT_EQ(Keys(rows), "c b a");
  // The storage place of "a" is still 1, and with three rows it reads as 3 - 1 + 1 = 3.
  EXPECT_EQ(rows.IndexOf("a"), 3);
  // "d" goes to storage place 4, which is logical index 1 in reverse order.
  AddRows(rows, {"d"});
  EXPECT_EQ(Keys(rows), "d c b a");
  EXPECT_EQ(rows.IndexOf("d"), 1);
  // The literal is split after each \x1E because c, b and a are hex digits and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(rows.Table(false), "d\x1E" "c\x1E" "b\x1E" "a\x1C");
  EXPECT_EQ(rows.ItemBanner(2), "Name: c");
  rows.ReverseOrder(false);
  EXPECT_EQ(Keys(rows), "a b c d");
}

TEST(CLVItemArray, IndexOfAnswersOnlyWhatTheIndexHolds) {
  CLVItemArray rows;
  AddRows(rows, {"a", "b"});
  EXPECT_EQ(rows.IndexOf("b"), 0) << "no index";
  rows.MaintainIndex(true);
  EXPECT_EQ(rows.IndexOf("b"), 0) << "the rows present are not entered";
  // "c" is entered at its true place 3 although the two rows before it are missing from the index.
  AddRows(rows, {"c"});
  EXPECT_EQ(rows.IndexOf("C"), 3);
  EXPECT_EQ(rows.IndexOf("b"), 0);
  rows.UpdateIndex();
  EXPECT_EQ(rows.IndexOf("B"), 2);
  rows.MaintainIndex(true);
  EXPECT_EQ(rows.IndexOf("B"), 2) << "letting the same value does nothing";
  // The entry of "c" still says place 3, and IndexOf turns it away because it lies past Count.
  rows.Count(1);
  EXPECT_EQ(rows.IndexOf("c"), 0) << "a place no longer in use";
  rows.MaintainIndex(false);
  EXPECT_EQ(rows.IndexOf("a"), 0);
}

TEST(CLVItemArray, ARepeatedKeyIsRefusedBeforeAnythingChanges) {
  CLVItemArray rows;
  rows.MaintainIndex(true);
  AddRows(rows, {"a", "b"});
  EXPECT_EQ(ErrorOf([&] { AddRows(rows, {"A"}); }), runtime::errDuplicateKey);
  EXPECT_EQ(Keys(rows), "a b");
  EXPECT_EQ(rows.IndexOf("a"), 1);

  // Puts a row with a clashing key into place 2 behind the index's back, so that UpdateIndex is
  // the one to find it.
  rows.Item(2, Row("A", {}));
  EXPECT_EQ(ErrorOf([&] { rows.UpdateIndex(); }), runtime::errDuplicateKey);
  // Row 2 now has the key "A", but the index is still the one from before and answers for "b".
  EXPECT_EQ(rows.IndexOf("b"), 2) << "the old index stays";

  // Without an index the same keys are fine, and so is Nothing.
  CLVItemArray plain;
  AddRows(plain, {"a", "A"});
  plain.Add(nullptr);
  EXPECT_EQ(Keys(plain), "a A -");
  // With an index the key has to be read, which a null row cannot give.
  EXPECT_EQ(ErrorOf([&] { rows.Add(nullptr); }), runtime::errObjectNotSet);
}

// The two members raise different numbers, so a test can tell which of them was called.
class FailingRow : public ILVItemObject {
public:
  std::string Key() override { throw runtime::ComError(1234, "Row", "no key"); }
  int32_t Compare(int32_t, const std::shared_ptr<ILVItemObject>&) override {
    throw runtime::ComError(4321, "Row", "no order");
  }
};

TEST(CLVItemArray, ErrorsOfTheRowsPassThrough) {
  CLVItemArray rows;
  rows.Properties(NameColumn());
  rows.MaintainIndex(true);
  EXPECT_EQ(ErrorOf([&] { rows.Add(std::make_shared<FailingRow>()); }), 1234);
  // Add reads the key before it stores the row, so nothing was appended.
  EXPECT_EQ(rows.Count(), 0);
  // Without the index Add never asks for the key, which lets the failing rows in. Two are needed
  // for Sort to compare anything.
  rows.MaintainIndex(false);
  rows.Add(std::make_shared<FailingRow>());
  rows.Add(std::make_shared<FailingRow>());
  EXPECT_EQ(ErrorOf([&] { rows.Sort(); }), 4321);
}

TEST(CLVItemArray, UsageErrors) {
  runtime::testing::InFreshThread([] {
    // The 1000 given here is the offset of the raised number, which is expected as COMError(1000 +
    // gblUsageError).
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    CLVItemArray rows;
    const auto expectUsage = [](const std::function<void()>& call, const std::string& member,
                                const std::string& reason) {
      const runtime::ComError error = ErrorRaisedBy(call);
      EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblUsageError)) << reason;
      EXPECT_EQ(error.Source(), "Utilities.CLVItemArray." + member);
      EXPECT_EQ(error.Description(), "Improper usage (" + reason + ").");
    };
    expectUsage([&] { rows.Sort(); }, "Sort", "attempt to Sort array without first setting Properties");
    expectUsage([&] { rows.Table(); }, "Table", "attempt to generate Table without first setting Properties");
    expectUsage([&] { rows.ItemBanner(1); }, "ItemBanner",
                "attempt to generate ItemBanner without first setting Properties");
    AddRows(rows, {"a", "b"});
    // With two rows these are the values just below and just above the range, and a negative one.
    for (const int32_t i : {0, 3, -1}) {
      expectUsage([&] { rows.Item(i); }, "ArrayIndex", "index out of bounds");
      expectUsage([&] { rows.Item(i, Row("x", {})); }, "ArrayIndex", "index out of bounds");
      // The first index is valid, so it is the second one that is refused.
      expectUsage([&] { rows.Swap(1, i); }, "ArrayIndex", "index out of bounds");
    }
    rows.Properties(NameColumn());
    expectUsage([&] { rows.ItemBanner(3); }, "ArrayIndex", "index out of bounds");
    // None of the refused sets and swaps changed a row.
    EXPECT_EQ(Keys(rows), "a b");
    CLVItemArray empty;
    empty.Properties(NameColumn());
    empty.Sort();
    // With no rows the table is the heading line and the table separator, without a row separator
    // between them.
    EXPECT_EQ(empty.Table(), "Name\x1C");
  });
}

TEST(CLVItemArray, ClearKeepsTheCapacityAndEmptiesTheIndex) {
  CLVItemArray rows;
  rows.MaintainIndex(true);
  // 300 rows need a second chunk, so a Clear that gave storage back would show as a capacity below
  // 512.
  for (int i = 0; i < 300; ++i) rows.Add(Row(std::to_string(i), {}));
  rows.Clear();
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_EQ(rows.Capacity(), 512);
  EXPECT_EQ(rows.IndexOf("7"), 0);
  // An entry for "7" left in the index would make this Add fail as a repeated key.
  AddRows(rows, {"7"});
  EXPECT_EQ(rows.IndexOf("7"), 1);
}

TEST(CLVItemArray, SortsLikeAStableSortByTheColumnSet) {
  // Name (the primary key) breaks the ties of Group, sorted descending.
  auto columns = std::make_shared<CLVItemProperties>();
  columns->Add(MUtility::CreateLVItemProperty(256, "Name"));
  columns->Add(MUtility::CreateLVItemProperty(512, "Group"));
  // Group replaces Name as the only sort key. Ties then fall to the primary key in Group's
  // direction, so names run descending too.
  columns->UpdateSort("Group", false);

  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 random(20261212);
  std::vector<std::shared_ptr<ILVItemObject>> reference;
  CLVItemArray rows;
  rows.Properties(columns);
  rows.MaintainIndex(true);
  for (int i = 0; i < 10000; ++i) {
    const std::string group = std::to_string(random() % 50);
    const std::string name = std::to_string(random() % 3000);  // names repeat too
    const auto row = Row("k" + std::to_string(i), {{256, name}, {512, group}});
    rows.Add(row);
    reference.push_back(row);
  }
  rows.Sort();
  std::stable_sort(reference.begin(), reference.end(),
                   [&](const auto& a, const auto& b) { return columns->Compare(a, b) < 0; });

  ASSERT_EQ(rows.Count(), 10000);
  std::vector<std::string> sortedKeys, referenceKeys;
  for (int32_t i = 1; i <= rows.Count(); ++i) {
    // Rows are compared by the column set and not by identity, because rows with equal group and
    // name may stand in a different order than in the stable sort.
    EXPECT_EQ(columns->Compare(rows.Item(i), reference[static_cast<size_t>(i) - 1]), 0) << i;
    if (i > 1) {
      ASSERT_LE(columns->Compare(rows.Item(i - 1), rows.Item(i)), 0) << i;
    }
    sortedKeys.push_back(rows.Item(i)->Key());
    referenceKeys.push_back(reference[static_cast<size_t>(i) - 1]->Key());
  }
  // Once sorted, both key lists must match, which shows that no row was lost or doubled by the
  // swaps.
  std::sort(sortedKeys.begin(), sortedKeys.end());
  std::sort(referenceKeys.begin(), referenceKeys.end());
  EXPECT_EQ(sortedKeys, referenceKeys) << "the same rows";
  // The row keys k0 to k9999 are all different, so the lookup has just one right answer.
  EXPECT_EQ(rows.IndexOf(rows.Item(4321)->Key()), 4321) << "the index follows the sort";
}

}  // namespace
}  // namespace toolbase
