#include "toolbase/clvitem_sort_keys.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/testing/errors.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

std::string Keys(const CLVItemSortSpecs& keys) {
  std::string text;
  for (const auto& key : keys) text += "[" + key->SortKeyName() + (key->SortAscending() ? "+]" : "-]");
  return text;
}

// The keys read from a saved collection whose items are `items`.
std::string Read(const std::string& count, const std::string& items) {
  XMLPropertyBag bag;
  bag.Contents("<PropertyBag><CLVItemSortSpecs>" + count + items + "</CLVItemSortSpecs></PropertyBag>");
  CLVItemSortSpecs keys;
  keys.Add("Old", true);
  bag.RestoreState(keys);
  return Keys(keys);
}

TEST(CLVItemSortSpecs, KeysByNameOrPositionWithoutRegardToCase) {
  CLVItemSortSpecs keys;
  EXPECT_FALSE(CLVItemSortSpec().SortAscending()) << "a new key is descending";
  keys.Add("Host", true);
  keys.Add("Port", false);
  EXPECT_EQ(ErrorOf([&] { keys.Add("HOST", false); }), runtime::errDuplicateKey);
  EXPECT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys.Item(Variant("port"))->SortKeyName(), "Port");
  EXPECT_EQ(keys.Item(Variant(int32_t{1}))->SortKeyName(), "Host");
  for (const Variant& missing : {Variant("X"), Variant(int32_t{0}), Variant(int32_t{3})}) {
    EXPECT_EQ(keys.Item(missing), nullptr);
    EXPECT_FALSE(keys.Exists(missing));
  }
  EXPECT_EQ(ErrorOf([&] { keys.Delete(Variant("X")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { keys.Delete(Variant(int32_t{3})); }), runtime::errSubscriptOutOfRange);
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
  EXPECT_EQ(Read("<Item_Count>1</Item_Count>", host), "[Host+]") << "no Ascending reads as ascending";
  EXPECT_EQ(Read("<Item_Count>0</Item_Count>", host), "");
  EXPECT_EQ(Read("", host), "");
  EXPECT_EQ(Read("<Item_Count>2</Item_Count>", host), "[Host+]") << "a missing key is nothing";
  // A count far beyond the keys held costs nothing beyond them.
  const std::string port =
      "<CLVItemSortSpec name=\"Item_3\"><Name>Port</Name><Ascending>False</Ascending></CLVItemSortSpec>";
  EXPECT_EQ(Read("<Item_Count>200000000</Item_Count>", port + host), "[Host+][Port-]");
  EXPECT_EQ(Read("<Item_Count>2</Item_Count>", port + host), "[Host+]");
}

}  // namespace
}  // namespace toolbase
