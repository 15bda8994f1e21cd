// The element and attribute collections: keys as text, keyless keys from the
// count, the collection's errors leaving it unchanged.
#include "askwire/nxml_elements.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "askwire/cxml_attribute.hpp"
#include "askwire/cxml_element.hpp"
#include "askwire/nxml_attributes.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

// The two collections behind one face, members told apart by their names.
struct Attributes {
  NXML_Attributes list;
  // The value is a fixed "v" because the shared tests look only at names and keys; a missing key
  // is passed on as nullopt, so the collection itself works one out.
  void Add(std::string_view name, const std::optional<Variant>& key = std::nullopt) { list.Add(name, "v", key); }
};
struct Elements {
  NXML_Elements list;
  void Add(std::string_view name, const std::optional<Variant>& key = std::nullopt) { list.Add(name, key); }
};

template <class T>
class KeyedCollections : public ::testing::Test {
protected:
  // Item raises for a missing key before Name is reached, so the tests also use this inside
  // ErrorOf to probe for absent keys.
  std::string NameOf(const Variant& key) { return c.list.Item(key)->Name(); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& member : c.list) names.push_back(member->Name());
    return names;
  }
  T c;
};

using CollectionTypes = ::testing::Types<Attributes, Elements>;
// Each TYPED_TEST below runs once with Attributes and once with Elements. The fixture is a
// dependent base class there, so its members have to be reached through this->.
TYPED_TEST_SUITE(KeyedCollections, CollectionTypes);

TYPED_TEST(KeyedCollections, KeylessMembersAreKeyedByTheCountBeforeThem) {
  this->c.Add("first");
  this->c.Add("second");
  this->c.Add("third");
  EXPECT_EQ(this->NameOf(Variant(1)), "second") << "a number is the key of that text, not a position";
  EXPECT_EQ(this->NameOf(Variant(2.0)), "third");
  EXPECT_EQ(this->NameOf(Variant("0")), "first");
  EXPECT_EQ(ErrorOf([&] { this->NameOf(Variant(3)); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(this->Names(), (std::vector<std::string>{"first", "second", "third"}));

  // Three keyless adds took the keys "0", "1" and "2". With "0" gone two members remain, so the
  // next keyless add works out "2", which "third" still holds, and raises although "0" is free.
  this->c.list.Remove(Variant(0));
  EXPECT_EQ(ErrorOf([&] { this->c.Add("again"); }), runtime::errDuplicateKey) << "the count, 2, is a key";
  EXPECT_EQ(this->c.list.Count(), 2);
  EXPECT_EQ(this->Names(), (std::vector<std::string>{"second", "third"}));
}

TYPED_TEST(KeyedCollections, KeysIgnoreLetterCaseAndFailuresChangeNothing) {
  this->c.Add("x", Variant("Key"));
  EXPECT_EQ(this->NameOf(Variant("KEY")), "x");
  EXPECT_EQ(ErrorOf([&] { this->c.Add("y", Variant("kEY")); }), runtime::errDuplicateKey);
  EXPECT_EQ(ErrorOf([&] { this->c.Add("y", Variant::Null()); }), runtime::errInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([&] { this->c.list.Remove(Variant("other")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { this->c.list.Item(Variant("other")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(this->Names(), std::vector<std::string>{"x"});

  // Removing the single member in yet another letter case empties the list, which sets up the
  // RemoveAll on nothing that follows.
  this->c.list.Remove(Variant("key"));
  this->c.list.RemoveAll();
  EXPECT_EQ(this->c.list.Count(), 0) << "RemoveAll on an empty collection does nothing";
  this->c.Add("a");
  this->c.Add("b", Variant(7));
  this->c.list.RemoveAll();
  EXPECT_EQ(this->c.list.Count(), 0);
}

TEST(NXML_Attributes, ExistsNeverRaisesForAMissingKey) {
  NXML_Attributes attributes;
  const auto added = attributes.Add("Name", "TASK_ID", Variant("Col"));
  EXPECT_EQ(added->Name(), "Name");
  EXPECT_EQ(added->Value(), "TASK_ID");
  EXPECT_EQ(attributes.Item(Variant("col")), added);
  // Keyless with one member before it, so its key is "1"; that is why the number 1 and the text
  // "1" are both found below while 3 is not.
  attributes.Add("Type", "INT");
  const struct {
    Variant key;
    bool exists;
  } cases[] = {{Variant("COL"), true}, {Variant(1), true}, {Variant("1"), true}, {Variant(3), false},
               {Variant(""), false},   {Variant(), false}};
  for (const auto& c : cases) EXPECT_EQ(attributes.Exists(c.key), c.exists) << runtime::CStr(c.key);
  EXPECT_EQ(ErrorOf([&] { attributes.Exists(Variant::Null()); }), runtime::errInvalidUseOfNull)
      << "an error other than the missing key's is raised";
}

TEST(CXML_Element, OwnsItsAttributeList) {
  CXML_Element element;
  element.Name("DATAMEMBER");
  const auto attribute = element.AddAttribute("Name", "TASK_ID");
  EXPECT_EQ(element.Attributes()->Count(), 1);
  EXPECT_EQ(element.Attributes()->Item(Variant("0")), attribute) << "keyless: key 0";
  // Given its own key, this attribute is not filed under "1", the key the count would have given
  // it, and it outlives the removal of key 0.
  element.AddAttribute("Type", "INT", Variant("type"));
  element.RemoveAttribute(Variant(0));
  EXPECT_EQ(element.Attributes()->Item(Variant("TYPE"))->Value(), "INT");
  EXPECT_EQ(ErrorOf([&] { element.RemoveAttribute(Variant(0)); }), runtime::errInvalidProcedureCall);

  NXML_Elements elements;
  const auto added = elements.Add("CLASS");
  EXPECT_EQ(added->Attributes()->Count(), 0);
  // The lists' pointers are compared, not their contents: both are empty at this point, so only
  // distinct addresses show that they are separate.
  EXPECT_NE(elements.Add("SCHEMA")->Attributes(), added->Attributes()) << "each element has its own list";
}

}  // namespace
}  // namespace askwire
