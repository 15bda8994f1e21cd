/*
 * Exercises the text array through its public calls, then the object array and the table of static
 * strings. Two helpers build an array and read it back as a vector, so that whole contents can be
 * compared at once. Many cases are rows of a table, each run on a fresh array. The numbers follow
 * from the first chunk of 32 slots, so changing that default changes the expected capacities.
 */
#include "toolbase/cstring_array.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "toolbase/cobject_array.hpp"
#include "toolbase/cstatic_strings.hpp"
#include "toolbase/cstring.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;

// Adds at the end, keeping the given order and any duplicates.
CStringArray Strings(std::initializer_list<const char*> items) {
  CStringArray array;
  for (const char* item : items) array.Add(item);
  return array;
}

std::vector<std::string> Items(const CStringArray& array) {
  std::vector<std::string> items;
  for (int32_t i = 1; i <= array.Count(); ++i) items.push_back(array.Item(i));
  return items;
}

TEST(CStringArray, StartsEmpty) {
  CStringArray array;
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Chunk(), 32);
  EXPECT_EQ(array.Capacity(), 32);
  EXPECT_EQ(array.JoinItems(","), "");
  array.Sort();
  EXPECT_EQ(array.Count(), 0);
}

// Storing at 40 makes 40 the Count and leaves the slots before it empty. Positions 41 to 64 are
// storage not in use, and 65 lies outside it; both read as "", while storing at 0 raises.
TEST(CStringArray, GrowsByTheCapacityRule) {
  CStringArray array;
  array.Item(40, "forty");
  EXPECT_EQ(array.Count(), 40);
  EXPECT_EQ(array.Capacity(), 64);
  EXPECT_EQ(array.Item(5), "");
  EXPECT_EQ(array.Item(64), "");
  EXPECT_EQ(array.Item(65), "");
  EXPECT_EQ(array.Item(0), "");
  EXPECT_EQ(ErrorOf([&] { array.Item(0, "x"); }), runtime::errSubscriptOutOfRange);

  // Setting Count gives the next multiple of the chunk above it: 10 by 4 gives 12, and 12 by 4
  // gives 16, not 12. The rows with a chunk of 0 or -1 get 32, and a negative count acts as 0.
  const struct {
    int32_t count, chunk, capacity;
  } rules[] = {{0, 32, 32}, {1, 32, 32}, {31, 32, 32}, {32, 32, 64}, {33, 32, 64}, {-3, 32, 32},
               {10, 4, 12}, {12, 4, 16}, {5, 0, 32},  {5, -1, 32}};
  for (const auto& rule : rules) {
    CStringArray sized;
    sized.Chunk(rule.chunk);
    sized.Count(rule.count);
    EXPECT_EQ(sized.Capacity(), rule.capacity) << rule.count << " by " << rule.chunk;
    EXPECT_EQ(sized.Count(), std::max(rule.count, 0));
  }

  // Count goes from 40 to 72; the add at position 65 no longer fits in 64 slots and takes the
  // storage to 96.
  for (int32_t i = 1; i <= 32; ++i) array.Add("more");
  EXPECT_EQ(array.Count(), 72);
  EXPECT_EQ(array.Capacity(), 96);
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 32);
}

TEST(CStringArray, ShrinkingEmptiesTheSlotsThatLeaveUse) {
  CStringArray array;
  for (int32_t i = 1; i <= 40; ++i) array.Add(std::to_string(i));
  array.Count(10);
  EXPECT_EQ(array.Capacity(), 32);
  // Raising Count again must show empty slots from 11 on, not the texts "11" to "40" that were
  // there before.
  array.Count(40);
  EXPECT_EQ(array.Item(10), "10");
  EXPECT_EQ(array.Item(11), "");
  EXPECT_EQ(array.Item(40), "");
  array.Count(-3);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Item(1), "");
}

// A delete running past the end stops there, and one starting outside 1 to Count does nothing. An
// insert at Count + 1, here 6, adds empty items at the end, but one at 8 would leave a gap and is
// ignored.
TEST(CStringArray, DeletesAndOpensRunsOfSlots) {
  const struct {
    int32_t at, count;
    bool insert;
    std::vector<std::string> result;
  } cases[] = {
      {3, 100, false, {"1", "2"}},
      {2, 2, false, {"1", "4", "5"}},
      {5, 1, false, {"1", "2", "3", "4"}},
      {0, 1, false, {"1", "2", "3", "4", "5"}},
      {6, 1, false, {"1", "2", "3", "4", "5"}},
      {2, 0, false, {"1", "2", "3", "4", "5"}},
      {2, -1, false, {"1", "2", "3", "4", "5"}},
      {6, 2, true, {"1", "2", "3", "4", "5", "", ""}},
      {1, 1, true, {"", "1", "2", "3", "4", "5"}},
      {3, 2, true, {"1", "2", "", "", "3", "4", "5"}},
      {8, 1, true, {"1", "2", "3", "4", "5"}},
      {0, 1, true, {"1", "2", "3", "4", "5"}},
      {3, 0, true, {"1", "2", "3", "4", "5"}},
  };
  for (const auto& c : cases) {
    auto array = Strings({"1", "2", "3", "4", "5"});
    if (c.insert) array.PrepareToInsert(c.at, c.count);
    else array.Delete(c.at, c.count);
    EXPECT_EQ(Items(array), c.result) << (c.insert ? "insert " : "delete ") << c.at << ", " << c.count;
    // Looks just past the items in use, where a delete that only lowered Count would leave an old
    // text behind.
    EXPECT_EQ(array.Item(array.Count() + 1), "") << "a freed slot is emptied";
  }
}

// Thirty-two adds fill the first chunk exactly. Position 40 is beyond Count + 1, so no item is
// inserted, yet the storage has already grown to 64.
TEST(CStringArray, PrepareToInsertMakesRoomEvenWhenItInsertsNothing) {
  auto array = Strings({});
  for (int32_t i = 1; i <= 32; ++i) array.Add("x");
  EXPECT_EQ(array.Capacity(), 32);
  array.PrepareToInsert(40, 1);
  EXPECT_EQ(array.Count(), 32);
  EXPECT_EQ(array.Capacity(), 64);
}

// In the first row "B" lands between "a" and "b", as the character code decides when only case
// differs, and the second "a" goes after the first. Only an exact match is a duplicate, so "A" is
// added beside "a".
TEST(CStringArray, AddsInOrderOrAtTheEnd) {
  const struct {
    std::vector<const char*> added;
    bool inOrder, ignoreDuplicates;
    std::vector<std::string> result;
  } cases[] = {
      {{"b", "a", "B", "a"}, true, false, {"a", "a", "B", "b"}},
      {{"b", "a", "B", "a"}, true, true, {"a", "B", "b"}},
      {{"c", "a", "b", "d", ""}, true, false, {"", "a", "b", "c", "d"}},
      {{"a", "A"}, false, true, {"a", "A"}},
      {{"a", "b", "a"}, false, true, {"a", "b"}},
      {{"a", "b", "a"}, false, false, {"a", "b", "a"}},
  };
  for (const auto& c : cases) {
    CStringArray array;
    for (const char* s : c.added) array.Add(s, c.inOrder, c.ignoreDuplicates);
    EXPECT_EQ(Items(array), c.result);
  }
}

// "a" stands at 1 and 3, and the search from the top finds 3.
TEST(CStringArray, FindsExactTextsAndJoins) {
  auto array = Strings({"a", "B", "a", "c"});
  EXPECT_EQ(array.ItemIndex("a"), 3);
  EXPECT_EQ(array.ItemIndex("b"), 0);
  EXPECT_TRUE(array.Exists("B"));
  EXPECT_FALSE(array.Exists("A"));
  EXPECT_EQ(array.JoinItems(", "), "a, B, a, c");
  array.Count(1);
  EXPECT_EQ(array.JoinItems(", "), "a");
}

// The empty text sorts first, which gives the joined result its leading comma.
TEST(CStringArray, SortsWithoutRegardToCaseAndThenByCharacterCodes) {
  auto array = Strings({"delta", "Alpha", "charlie", "alpha", "Bravo", "", "bravo"});
  array.Sort();
  EXPECT_EQ(array.JoinItems(","), ",Alpha,alpha,Bravo,bravo,charlie,delta");
}

// Two separate CString objects with equal text are different items here; only the same object is
// found.
TEST(CObjectArray, HoldsReferencesByIdentity) {
  CObjectArray array;
  const auto shared = std::make_shared<CString>();
  const auto other = std::make_shared<CString>();
  array.Item(2, shared);
  array.Item(4, shared);
  array.Item(0, other);  // ignored
  array.Item(-5, other);
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.ItemIndex(shared), 4);
  EXPECT_EQ(array.ItemIndex(other), 0);
  EXPECT_TRUE(array.Exists(shared));
  EXPECT_FALSE(array.Exists(std::make_shared<CString>()));
  EXPECT_EQ(array.Item(1), nullptr);
  EXPECT_EQ(array.Item(0), nullptr);
  EXPECT_EQ(array.Item(33), nullptr);

  array.Item(40, other);
  EXPECT_EQ(array.Capacity(), 64);
  // Position 40 held the array's only reference to other, so just the local pointer is left.
  array.Count(10);
  EXPECT_EQ(other.use_count(), 1) << "objects beyond Count are released";
  // Removing positions 2 and 3 moves shared from 4 to 2; two empty slots opened at 1 move it back
  // to 4 and bring Count from 8 to 10 again.
  array.Delete(2, 2);
  EXPECT_EQ(array.ItemIndex(shared), 2);
  array.PrepareToInsert(1, 2);
  EXPECT_EQ(array.ItemIndex(shared), 4);
  EXPECT_EQ(array.Count(), 10);
  array.Clear();
  EXPECT_EQ(shared.use_count(), 1);
  EXPECT_EQ(array.Capacity(), 32);
}

// Rounding 2147483647 up to the next multiple of 32 gives 2147483648, one more than int32_t holds.
// The error must come before any change, so Count and Capacity are checked afterwards.
TEST(GrowableArrays, CapacityBeyond32BitsRaisesOverflow) {
  CObjectArray objects;
  CStringArray strings;
  const int32_t top = 2147483647;
  EXPECT_EQ(ErrorOf([&] { objects.Item(top, nullptr); }), runtime::errOverflow);
  EXPECT_EQ(ErrorOf([&] { strings.Item(top, "x"); }), runtime::errOverflow);
  EXPECT_EQ(ErrorOf([&] { strings.Count(top); }), runtime::errOverflow);
  strings.Add("x");
  EXPECT_EQ(ErrorOf([&] { strings.PrepareToInsert(1, top); }), runtime::errOverflow);
  EXPECT_EQ(strings.Count(), 1);
  EXPECT_EQ(strings.Capacity(), 32);
  EXPECT_EQ(objects.Count(), 0);
}

// Texts are matched without regard to case. The Get calls raise for an unknown text or an index
// outside the storage, where the Lookup calls return 0 or "". Index 4 is unused but within the 32
// slots, so GetString gives "" there and raises only from 33.
TEST(CStaticStrings, MapsIndexesAndTexts) {
  CStaticStrings table;
  EXPECT_EQ(table.Add("x"), 1);
  EXPECT_EQ(table.Add("y"), 2);
  EXPECT_EQ(table.Add("z"), 3);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.GetIndex("Y"), 2);
  EXPECT_EQ(table.LookupIndex("Z"), 3);
  EXPECT_EQ(table.LookupIndex("w"), 0);
  EXPECT_EQ(ErrorOf([&] { table.GetIndex("w"); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(table.GetString(2), "y");
  EXPECT_EQ(table.GetString(4), "");
  EXPECT_EQ(table.LookupString(4), "");
  EXPECT_EQ(table.GetString(32), "");
  EXPECT_EQ(ErrorOf([&] { table.GetString(33); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { table.GetString(0); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(table.LookupString(0), "");
  EXPECT_EQ(table.LookupString(33), "");

  // Passing 32 entries grows the storage to 64, so index 64 now reads as "" and the earlier keys
  // still resolve.
  for (int32_t i = 4; i <= 40; ++i) EXPECT_EQ(table.Add("s" + std::to_string(i)), i);
  EXPECT_EQ(table.GetString(40), "s40");
  EXPECT_EQ(table.GetString(64), "");
  EXPECT_EQ(table.GetIndex("S33"), 33);
}

// A refused text leaves the table as it was, so every index up to Count is
// still the key of its own text.
TEST(CStaticStrings, DuplicateTextRaisesAndChangesNothing) {
  // With 32 texts the storage is full and another add has to grow it. "T5" equals "t5" but for
  // case, so it must be refused before that growth; index 33 still raises until "new" takes it.
  CStaticStrings table;
  for (int32_t i = 1; i <= 32; ++i) table.Add("t" + std::to_string(i));
  EXPECT_EQ(ErrorOf([&] { table.Add("T5"); }), runtime::errDuplicateKey);
  EXPECT_EQ(table.Count(), 32);
  EXPECT_EQ(table.LookupString(33), "");
  EXPECT_EQ(ErrorOf([&] { table.GetString(33); }), runtime::errSubscriptOutOfRange) << "the storage did not grow";
  EXPECT_EQ(table.GetIndex("t5"), 5);
  EXPECT_EQ(table.Add("new"), 33);
  EXPECT_EQ(table.GetString(33), "new");
}

}  // namespace
}  // namespace toolbase
