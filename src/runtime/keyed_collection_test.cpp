/*
 * Tests the keyed collection through its public calls: adding with and without a key, looking up
 * by key or 1-based position, deleting both ways, clearing and iterating. The tests compare whole
 * item orders as well as single lookups, because the order list and the key map must change
 * together. Each test builds its own collection, so they can run in any order.
 */
#include "runtime/keyed_collection.hpp"
#include "runtime/testing/errors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runtime {
namespace {

using testing::ExpectError;

// Copies the items out through the const iterators, so one comparison checks count and order
// together.
template <typename T>
std::vector<T> Items(const KeyedCollection<T>& collection) {
  return std::vector<T>(collection.begin(), collection.end());
}

TEST(KeyedCollection, KeysIgnoreCaseAndPositionsStartAtOne) {
  KeyedCollection<std::string> names;
  names.Add("first", "Alpha");
  names.Add("no key");
  names.Add("umlaut", "ÄrgerÖl");
  names.Add("greek", "ΣΟΦΙΑ");

  // Keys are folded but not trimmed: "Alpha " with its trailing blank finds nothing although
  // "Alpha" is there.
  const struct {
    const char* key;
    const char* item;  // nullptr: nothing
  } lookups[] = {
      {"alpha", "first"}, {"ALPHA", "first"}, {"ärgeröl", "umlaut"}, {"ÄRGERÖL", "umlaut"},
      {"σοφια", "greek"}, {"Alpha ", nullptr}, {"", nullptr},         {"beta", nullptr},
  };
  for (const auto& c : lookups) {
    const std::string* found = names.Item(c.key);
    if (c.item == nullptr) {
      EXPECT_EQ(found, nullptr) << c.key;
      EXPECT_FALSE(names.Exists(c.key)) << c.key;
      continue;
    }
    // ASSERT, not EXPECT: a null result must end the test before the next line dereferences it.
    ASSERT_NE(found, nullptr) << c.key;
    EXPECT_EQ(*found, c.item) << c.key;
    EXPECT_TRUE(names.Exists(c.key)) << c.key;
  }

  EXPECT_EQ(names.Count(), 4);
  EXPECT_EQ(*names.Item(1), "first");
  EXPECT_EQ(*names.Item(2), "no key");
  EXPECT_EQ(*names.Item(4), "greek");
  // With four items, 0 and 5 are the nearest positions outside the range.
  for (const int32_t missing : {0, -1, 5, INT32_MAX}) {
    EXPECT_EQ(names.Item(missing), nullptr) << missing;
    EXPECT_FALSE(names.Exists(missing)) << missing;
  }
}

TEST(KeyedCollection, DuplicateKeyInAnyCaseRaises457AndAddsNothing) {
  KeyedCollection<int> numbers;
  numbers.Add(1, "abc");
  const int* first = numbers.Item("abc");
  for (const char* duplicate : {"abc", "ABC", "aBc"}) {
    ExpectError(errDuplicateKey, [&] { numbers.Add(2, duplicate); });
  }
  numbers.Add(3, "äbc");  // a different key
  // Enough adds to make the entry list reallocate several times; the pointer taken above must
  // survive that.
  for (int i = 0; i < 1000; ++i) numbers.Add(i);

  // 1 for "abc", 1 for "äbc" and 1000 without a key; the three refused adds left nothing behind.
  EXPECT_EQ(numbers.Count(), 1002);
  EXPECT_EQ(numbers.Item("ABC"), first);  // items do not move when others are added
  EXPECT_EQ(*numbers.Item("ÄBC"), 3);
}

TEST(KeyedCollection, DeleteRenumbersAndFreesTheKey) {
  KeyedCollection<std::string> c;
  c.Add("a", "KeyA");
  c.Add("b");
  c.Add("c", "KeyC");
  c.Add("d", "KeyD");

  c.Delete("keya");
  EXPECT_EQ(Items(c), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(*c.Item(1), "b");
  EXPECT_EQ(c.Item("KeyA"), nullptr);

  c.Delete(2);  // "c", whose key goes with it
  EXPECT_EQ(Items(c), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(c.Item("KEYC"), nullptr);
  // Both adds would raise 457 if either way of deleting had left its key in the map.
  c.Add("c again", "keyc");
  c.Add("a again", "KEYA");
  EXPECT_EQ(Items(c), (std::vector<std::string>{"b", "d", "c again", "a again"}));
  EXPECT_EQ(*c.Item("keyd"), "d");

  ExpectError(errInvalidProcedureCall, [&] { c.Delete("missing"); });
  ExpectError(errSubscriptOutOfRange, [&] { c.Delete(0); });
  // Four items are held here, so 5 is the first position past the end.
  ExpectError(errSubscriptOutOfRange, [&] { c.Delete(5); });
  EXPECT_EQ(c.Count(), 4);

  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.begin(), c.end());
  // "KeyD" was taken before Clear, so this add also shows that the keys were dropped with the
  // items.
  c.Add("new", "KeyD");
  EXPECT_EQ(*c.Item(1), "new");
}

TEST(KeyedCollection, HoldsSharedObjectsAndIteratesInInsertionOrder) {
  struct Profile {
    std::string Name;
  };
  KeyedCollection<std::shared_ptr<Profile>> profiles;
  for (const char* name : {"zeta", "Alpha", "mid"}) {
    profiles.Add(std::make_shared<Profile>(Profile{name}), name);
  }
  // The collection holds the caller's object, not a copy.
  (*profiles.Item("ALPHA"))->Name = "Alpha renamed";

  std::vector<std::string> seen;
  for (const auto& profile : profiles) seen.push_back(profile->Name);
  EXPECT_EQ(seen, (std::vector<std::string>{"zeta", "Alpha renamed", "mid"}));

  // The const reference selects the const begin and end.
  const auto& constView = profiles;
  // "zeta" and "Alpha renamed" are longer than three characters, "mid" is not.
  EXPECT_EQ(std::count_if(constView.begin(), constView.end(),
                          [](const auto& p) { return p->Name.size() > 3; }),
            2);
}

}  // namespace
}  // namespace runtime
