/*
 * Checks the collection of list view sort keys: lookup and removal by name or position, cloning,
 * and the way through an XML property bag and back. Keys writes a collection as one text such as
 * "[Host+][Port-]", so a single comparison covers names, order and directions. Read builds a bag
 * from hand-written XML and returns that text together with the error number, which lets the cases
 * check what stays in the collection after a reading that raised.
 */
#include "toolbase/clvitem_sort_keys.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/testing/errors.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

// A key without a name still shows, as "[+]" or "[-]", so it can be told from a key that is not
// there.
std::string Keys(const CLVItemSortSpecs& keys) {
  std::string text;
  for (const auto& key : keys) text += "[" + key->SortKeyName() + (key->SortAscending() ? "+]" : "-]");
  return text;
}

// The keys read from a saved collection whose items are `items` into one
// that held a key, and the number of the error reading raised (0 for none).
struct Reading {
  std::string keys;
  int32_t error = 0;
};
Reading Read(const std::string& count, const std::string& items) {
  XMLPropertyBag bag;
  bag.Contents("<PropertyBag><CLVItemSortSpecs>" + count + items + "</CLVItemSortSpecs></PropertyBag>");
  CLVItemSortSpecs keys;
  // No expected text contains "Old", so a reading that kept the earlier keys would fail the
  // comparison.
  keys.Add("Old", true);
  const int32_t error = ErrorOf([&] { bag.RestoreState(keys); });
  return {Keys(keys), error};
}

TEST(CLVItemSortSpecs, KeysByNameOrPositionWithoutRegardToCase) {
  CLVItemSortSpecs keys;
  EXPECT_FALSE(CLVItemSortSpec().SortAscending()) << "a new key is descending";
  keys.Add("Host", true);
  keys.Add("Port", false);
  // "HOST" clashes with "Host" because names ignore case, and the refused key leaves the count at
  // 2.
  EXPECT_EQ(ErrorOf([&] { keys.Add("HOST", false); }), runtime::errDuplicateKey);
  EXPECT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys.Item(Variant("port"))->SortKeyName(), "Port");
  EXPECT_EQ(keys.Item(Variant(int32_t{1}))->SortKeyName(), "Host");
  // Positions run from 1 to the count, so with two keys 0 and 3 lie just outside. Looking up a
  // missing key gives null and raises nothing, unlike deleting one.
  for (const Variant& missing : {Variant("X"), Variant(int32_t{0}), Variant(int32_t{3})}) {
    EXPECT_EQ(keys.Item(missing), nullptr);
    EXPECT_FALSE(keys.Exists(missing));
  }
  // An unknown name and a position out of range raise different error numbers.
  EXPECT_EQ(ErrorOf([&] { keys.Delete(Variant("X")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { keys.Delete(Variant(int32_t{3})); }), runtime::errSubscriptOutOfRange);
  // Removing "Host" moves "Port" from position 2 to 1, where the next deletion finds it.
  keys.Delete(Variant("HOST"));
  EXPECT_EQ(Keys(keys), "[Port-]");
  keys.Delete(Variant(int32_t{1}));
  EXPECT_EQ(keys.Count(), 0);
}

TEST(CLVItemSortSpecs, CloneCopiesNamesAndDirections) {
  CLVItemSortSpecs keys;
  keys.Add("Host", true);
  keys.Add("Port", false);
  const auto clone = keys.Clone();
  EXPECT_EQ(Keys(*clone), "[Host+][Port-]");
  clone->Item(Variant(int32_t{1}))->SortAscending(false);
  EXPECT_TRUE(keys.Item(Variant(int32_t{1}))->SortAscending()) << "the keys are copies";
}

TEST(CLVItemSortSpecs, SaveAndRead) {
  CLVItemSortSpecs keys;
  keys.Add("Host", true);
  keys.Add("Port", false);
  XMLPropertyBag out;
  out.SaveState(keys);
  EXPECT_EQ(out.Contents(),
            "<PropertyBag><CLVItemSortSpecs><Item_Count>2</Item_Count>"
            "<CLVItemSortSpec name=\"Item_1\"><Name>Host</Name><Ascending>True</Ascending></CLVItemSortSpec>"
            "<CLVItemSortSpec name=\"Item_2\"><Name>Port</Name><Ascending>False</Ascending></CLVItemSortSpec>"
            "</CLVItemSortSpecs></PropertyBag>");

  const std::string host = "<CLVItemSortSpec name=\"Item_1\"><Name>Host</Name></CLVItemSortSpec>";
  // Named Item_3 to leave a gap at 2: a count of 3 reads Host, a nameless key and Port, while a
  // count of 2 never reaches Port. Some cases put it before Item_1 to show that items are found by
  // their name attribute and not by their order.
  const std::string port =
      "<CLVItemSortSpec name=\"Item_3\"><Name>Port</Name><Ascending>False</Ascending></CLVItemSortSpec>";
  const struct {
    std::string count;
    std::string items;
    std::string keys;
    int32_t error;
  } cases[] = {
      {"<Item_Count>1</Item_Count>", host, "[Host+]", 0},  // no Ascending reads as ascending
      {"<Item_Count>0</Item_Count>", host, "", 0},
      {"", host, "", 0},
      // A missing key reads with no name and ascending.
      {"<Item_Count>2</Item_Count>", host, "[Host+][+]", 0},
      {"<Item_Count>3</Item_Count>", port + host, "[Host+][+][Port-]", 0},
      {"<Item_Count>2</Item_Count>", port + host, "[Host+][+]", 0},
      // A count far beyond the keys held ends at the second missing key,
      // whose empty name is already there.
      {"<Item_Count>2000000000</Item_Count>", host, "[Host+][+]", runtime::errDuplicateKey},
      {"<Item_Count>2000000000</Item_Count>", port + host, "[Host+][+][Port-]", runtime::errDuplicateKey},
  };
  for (const auto& c : cases) {
    const Reading read = Read(c.count, c.items);
    EXPECT_EQ(read.keys, c.keys) << c.count << c.items;
    // In the last case item 2 takes the empty name, item 3 is Port and item 4 clashes with item 2,
    // so three keys stay beside the error.
    EXPECT_EQ(read.error, c.error) << c.count << c.items;
  }
}

}  // namespace
}  // namespace toolbase
