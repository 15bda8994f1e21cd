/*
 * Checks the name/value pair, the list that keys such pairs by name, the utility calls that build
 * both, and the parser that turns text such as a=1,b='x,y' into named arguments. Pairs come from
 * GUtilityNamedValues and go into a CNamedValues, whose order, lookups and errors are then
 * compared. Lookups and parser texts are tables of cases, so a new rule is usually one more row.
 */
#include "toolbase/cnamed_values.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "toolbase/cattribute_args.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/gutility_named_values.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

std::vector<std::string> Names(const CNamedValues& list) {
  std::vector<std::string> names;
  for (const auto& nmv : list) names.push_back(nmv->Name());
  return names;
}

TEST(CNamedValue, HoldsObjectsByReferenceAndOtherValuesAsCopies) {
  const auto object = std::make_shared<CString>();
  const auto nmv = GUtilityNamedValues{}.NamedValue("Target", object);
  EXPECT_EQ(nmv->Name(), "Target");
  EXPECT_EQ(nmv->Value().AsObject().get(), object.get());

  std::string text = "before";
  nmv->Value(text);
  text = "after";
  EXPECT_EQ(runtime::CStr(nmv->Value()), "before");
}

TEST(CNamedValues, KeepsOrderAndFindsByNameOrPosition) {
  GUtilityNamedValues utility;
  CNamedValues list;
  for (const char* name : {"Zeta", "alpha", "Mid"}) list.Add(utility.NamedValue(name, name));

  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  // Numbers of different types serve as positions, so 2.0 finds "alpha". Positions 0 and 4 lie
  // outside 1 to 3, and they find nothing, as do the empty text, Empty and Null, without an error.
  const struct {
    Variant key;
    const char* found;  // nullptr: nothing
  } lookups[] = {
      {"ALPHA", "alpha"}, {"zeta", "Zeta"}, {1, "Zeta"},       {int16_t{3}, "Mid"}, {2.0, "alpha"},
      {3, "Mid"},         {0, nullptr},     {4, nullptr},      {"beta", nullptr},   {"", nullptr},
      {Variant(), nullptr}, {Variant::Null(), nullptr},
  };
  for (const auto& lookup : lookups) {
    const auto item = list.Item(lookup.key);
    EXPECT_EQ(list.Exists(lookup.key), lookup.found != nullptr) << runtime::TypeName(lookup.key);
    // The substitute text makes a failed lookup show up as a mismatch instead of a call through a
    // null pointer.
    if (lookup.found) EXPECT_EQ(item ? item->Name() : "(nothing)", lookup.found);
    else EXPECT_EQ(item, nullptr);
  }
}

TEST(CNamedValues, SharesItemsAndKeepsTheKeyTheyWereAddedUnder) {
  CNamedValues list;
  const auto nmv = GUtilityNamedValues{}.NamedValue("Old", 1);
  list.Add(nmv);
  // The test and the list hold the same object, so the new value shows through the list although
  // the entry is still filed under "Old".
  nmv->Value(2);
  nmv->Name("New");
  EXPECT_EQ(runtime::CLng(list.Item("old")->Value()), 2);
  EXPECT_EQ(list.Item("New"), nullptr);
}

TEST(CNamedValues, AddAndDeleteRaiseTheCollectionsErrors) {
  GUtilityNamedValues utility;
  CNamedValues list;
  list.Add(utility.NamedValue("a", 1));
  list.Add(utility.NamedValue("b", 2));
  list.Add(utility.NamedValue("c", 3));

  // "B" collides with "b"; the refused adds must leave the count at 3.
  EXPECT_EQ(ErrorOf([&] { list.Add(utility.NamedValue("B", 9)); }), runtime::errDuplicateKey);
  EXPECT_EQ(ErrorOf([&] { list.Add(nullptr); }), runtime::errObjectNotSet);
  EXPECT_EQ(list.Count(), 3);

  EXPECT_EQ(ErrorOf([&] { list.Delete("x"); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { list.Delete(4); }), runtime::errSubscriptOutOfRange);
  list.Delete("B");
  // With b gone the list is a, c, so position 1 is a and only c remains.
  list.Delete(1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c"}));
  list.Add(utility.NamedValue("b", 2));  // the deleted key is free again
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Item(1), nullptr);
}

TEST(GUtilityNamedValues, NamedValuesTakesOnlyNamedValueArguments) {
  GUtilityNamedValues utility;
  const auto first = utility.NamedValue("first", 1);
  const auto second = utility.NamedValue("second", 2);
  // Five of the seven arguments are skipped without an error: a number, a text, an object of
  // another class, Nothing and Empty.
  const auto list = utility.NamedValues(
      {first, 5, "text", Variant(std::make_shared<CString>()), Variant::Nothing(), Variant(), second});
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(list->Item(1), first);
  EXPECT_EQ(utility.NamedValues()->Count(), 0);
  EXPECT_EQ(ErrorOf([&] { utility.NamedValues({first, utility.NamedValue("FIRST", 3)}); }), runtime::errDuplicateKey);
}

TEST(CAttributeArgs, ParsesAttributeArgumentTexts) {
  // Quotes keep commas and equals signs as text, and a doubled quote gives one quote, so a=''
  // yields a single quote and not an empty value. Blanks belong to names and values. A trailing
  // comma is accepted; an empty argument between commas, a missing name or equals sign, or an
  // unclosed quote gives false.
  const struct {
    const char* text;
    bool result;
    std::vector<std::pair<std::string, std::string>> args;
  } cases[] = {
      {"a=1,b='x,y'", true, {{"a", "1"}, {"b", "x,y"}}},
      {"a='it''s'", true, {{"a", "it's"}}},
      {"a=''", true, {{"a", "'"}}},
      {"a=", true, {{"a", ""}}},
      {"a=1,", true, {{"a", "1"}}},
      {"", true, {}},
      {"a", false, {}},
      {"=1", false, {}},
      {"a,b=1", false, {}},
      {"a=1,,b=2", false, {{"a", "1"}}},
      {"a='x", false, {}},
      {"a=x'y,z'w", true, {{"a", "xy,zw"}}},
      {" a = 1 ,b='='", true, {{" a ", " 1 "}, {"b", "="}}},
      {"'n=1'=v,c='',d=it''s'", false, {{"n=1", "v"}, {"c", "'"}}},
      {"x='a''b',y=''''", true, {{"x", "a'b"}, {"y", "''"}}},
      {"caf\xC3\xA9='\xC3\xA9t\xC3\xA9'", true, {{"CAF\xC3\x89", "\xC3\xA9t\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    CAttributeArgs args;
    EXPECT_EQ(args.Initialize(c.text), c.result) << c.text;
    // Rows that expect false are checked here too: a=1,,b=2 fails but keeps a. Arguments a row
    // does not list go unchecked.
    for (const auto& [name, value] : c.args) EXPECT_EQ(args.AttributeArg(name), value) << c.text << " / " << name;
  }
}

TEST(CAttributeArgs, NamesIgnoreCaseAndRepeatsRaise) {
  CAttributeArgs args;
  EXPECT_EQ(ErrorOf([&] { args.Initialize("a=1,A=2"); }), runtime::errDuplicateKey);
  EXPECT_EQ(args.AttributeArg("A"), "1");
  EXPECT_EQ(args.AttributeArg("missing"), "");

  EXPECT_TRUE(args.Initialize("b=2"));  // adds to the earlier arguments
  EXPECT_EQ(args.AttributeArg("a"), "1");
  EXPECT_EQ(args.AttributeArg("B"), "2");
  // c is added before the repeated b raises, so a failed call can leave part of its text behind.
  EXPECT_EQ(ErrorOf([&] { args.Initialize("c=3,b=4"); }), runtime::errDuplicateKey);
  EXPECT_EQ(args.AttributeArg("c"), "3");
  EXPECT_EQ(ErrorOf([&] { args.AddArg("C", "5"); }), runtime::errDuplicateKey);
  // AddArg takes the value as it stands, so its equals sign is not parsed.
  args.AddArg("d", "x=y");
  EXPECT_EQ(args.AttributeArg("D"), "x=y");
}

}  // namespace
}  // namespace toolbase
