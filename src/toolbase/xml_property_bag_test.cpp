/*
 * Saves small objects into property bags, compares the resulting XML text character for character,
 * and restores objects from such text or from hand-written documents. Sample replays lists of name
 * and value pairs through the bag's untyped members, while Typed goes through the float and date
 * members; the bag calls back into both during SaveState and RestoreState. A round trip fills
 * `written`, saves, gives the text to a second bag, puts defaults into `read` and restores over
 * them. Other tests provoke errors and check the number raised and, in places, the document left
 * behind.
 */
#include "toolbase/xml_property_bag.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::VariantArray;
using runtime::testing::ErrorRaisedBy;

// An object that writes the properties it is given, in order, and reads back
// the names it is asked for.
class Sample : public IXMLPropertyBag {
public:
  explicit Sample(std::string typeName = "CSample") : typeName_(std::move(typeName)) {}

  std::string TypeName() const override { return typeName_; }
  void WriteProperties(XMLPropertyBag& bag) override {
    for (const auto& [name, value] : written) bag.WriteProperty(name, value);
  }
  void ReadProperties(XMLPropertyBag& bag) override {
    // The value held goes in as the default and is then overwritten with the result. A plain entry
    // whose element is missing so keeps its value, while an entry holding an object turns Empty,
    // the object itself having been filled in place.
    for (auto& [name, value] : read) value = bag.ReadProperty(name, value);
  }

  // The pairs must stay in a sequence: a map would sort them and drop the second Count, and the
  // expected XML depends on both order and repeats.
  std::vector<std::pair<std::string, Variant>> written;
  std::vector<std::pair<std::string, Variant>> read;

private:
  std::string typeName_;
};

Variant Bytes(std::vector<uint8_t> bytes) {
  return Variant(VariantArray::Of(std::vector<Variant>(bytes.begin(), bytes.end())));
}

std::string Saved(const std::shared_ptr<Sample>& object, std::string_view name = {}) {
  XMLPropertyBag bag;
  bag.SaveState(object, name);
  return bag.Contents();
}

TEST(XMLPropertyBag, WritesEachKindOfValueInItsForm) {
  auto child = std::make_shared<Sample>("CChild");
  child->written = {{"Width", 3}};
  auto object = std::make_shared<Sample>();
  // Count is given twice because both elements must come out. The bytes 00 FF are the bits 000000
  // 001111 1111, the last group padded to 111100, which Base64 writes as A, P, 8 and one =.
  object->written = {
      {"Text", "a & b"},
      {"Markup", "<b>x</b>"},
      {"Flag", true},
      {"Count", int32_t{3}},
      {"Empty", Variant()},
      {"Null", Variant::Null()},
      {"Nothing", Variant::Nothing()},
      {"Data", Bytes({0x00, 0xFF})},
      {"Inner", child},
      {"Count", int32_t{4}},
  };
  EXPECT_EQ(Saved(object, "main"),
            "<PropertyBag><CSample name=\"main\">"
            "<Text>a &amp; b</Text>"
            "<Markup><![CDATA[<b>x</b>]]></Markup>"
            "<Flag>True</Flag>"
            "<Count>3</Count>"
            "<Empty vartype=\"empty\"/>"
            "<Null vartype=\"null\"/>"
            "<Nothing vartype=\"nothing\"/>"
            "<Data xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">AP8=</Data>"
            "<CChild name=\"Inner\"><Width>3</Width></CChild>"
            "<Count>4</Count>"
            "</CSample></PropertyBag>");
}

TEST(XMLPropertyBag, ReadsBackTextBytesAndNestedObjects) {
  auto child = std::make_shared<Sample>("CChild");
  child->written = {{"Width", 3}};
  auto object = std::make_shared<Sample>();
  object->written = {{"Text", "a & b"},          {"Markup", "x ]]> y <z>"}, {"Flag", true},
                     {"Count", int32_t{3}},       {"Empty", Variant()},      {"Null", Variant::Null()},
                     {"Nothing", Variant::Nothing()}, {"Data", Bytes({0x00, 0xFF, 0x10, 0x20})}, {"Inner", child}};
  const std::string text = Saved(object);
  // A CDATA section cannot contain ]]>, so the text is split inside that sequence: the first
  // section holds "x ]" and the second "]> y <z>", which join up again on reading.
  EXPECT_NE(text.find("<![CDATA[x ]]]><![CDATA[]> y <z>]]>"), std::string::npos) << text;

  auto restored = std::make_shared<Sample>();
  auto restoredChild = std::make_shared<Sample>("CChild");
  restoredChild->read = {{"Width", int32_t{0}}};
  // The defaults are mostly numbers where strings come back, so a default whose type converted the
  // text found would show. Missing has no element and must return 2.5 still as a number.
  restored->read = {{"Text", 0},  {"Markup", 0},  {"Flag", false}, {"Count", 0},           {"Empty", 0},
                    {"Null", 0},  {"Nothing", 0}, {"Data", 0},     {"Inner", restoredChild}, {"Missing", 2.5}};
  XMLPropertyBag bag;
  bag.Contents(text);
  bag.RestoreState(restored);
  const std::vector<std::pair<std::string, Variant>> expected = {
      {"Text", "a & b"}, {"Markup", "x ]]> y <z>"}, {"Flag", "True"}, {"Count", "3"},
      {"Empty", ""},     {"Null", ""},              {"Nothing", ""}, {"Data", Bytes({0x00, 0xFF, 0x10, 0x20})},
      {"Inner", Variant()}, {"Missing", 2.5}};
  EXPECT_EQ(restored->read, expected);
  EXPECT_EQ(restoredChild->read.front().second, Variant("3"));
}

TEST(XMLPropertyBag, ANestedObjectWithoutItsElementIsLeftAsItWas) {
  auto object = std::make_shared<Sample>();
  object->written = {{"Other", 1}};
  auto child = std::make_shared<Sample>("CChild");
  child->read = {{"Width", 7}};
  object->read = {{"Inner", child}};
  XMLPropertyBag bag;
  // One object plays both parts: its `written` list makes a document with no CChild element for
  // its `read` list to find.
  bag.Contents(Saved(object));
  bag.RestoreState(object);
  EXPECT_EQ(child->read.front().second, Variant(7));
  EXPECT_EQ(object->read.front().second, Variant());
}

TEST(XMLPropertyBag, Base64FromOtherWritersReads) {
  // Lines broken inside the digits, the namespace bound on the root.
  XMLPropertyBag bag;
  // The data type is recognised by its namespace, not by the prefix: b is bound to the right one
  // on the root, while dt on Other is bound elsewhere and leaves plain text. The line break among
  // the digits is skipped: AAEC gives 00 01 02 and AwQ= gives 03 04.
  bag.Contents(
      "<?xml version=\"1.0\"?>\n<PropertyBag xmlns:b=\"urn:schemas-microsoft-com:datatypes\">\n"
      "  <CSample>\n    <Data b:dt=\"bin.base64\">AAEC\nAwQ=</Data>\n    <Other dt:dt=\"bin.base64\" "
      "xmlns:dt=\"urn:elsewhere\">AAEC</Other>\n  </CSample>\n</PropertyBag>\n");
  auto object = std::make_shared<Sample>();
  object->read = {{"Data", 0}, {"Other", 0}};
  bag.RestoreState(object);
  EXPECT_EQ(object->read[0].second, Bytes({0, 1, 2, 3, 4}));
  EXPECT_EQ(object->read[1].second, Variant("AAEC")) << "another namespace's dt is no data type";
}

TEST(XMLPropertyBag, ValuesTheDocumentCannotHoldAreUsageErrors) {
  runtime::testing::InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    // The first three fail by type, the others by character: 07 is a control character that XML
    // 1.0 excludes, C3 begins a UTF-8 sequence whose second byte is missing, and EF BF BF encodes
    // U+FFFF. The last also holds < and >, so it covers text of the kind written as CDATA.
    const struct {
      Variant value;
      std::string argument;
    } cases[] = {
        {Variant(VariantArray::Of({Variant("a"), Variant("b")})), "Invalid PropertyValue type"},
        {Variant(VariantArray(0, 1, 0, 1)), "Invalid PropertyValue type"},
        {Variant(std::make_shared<CString>()), "Invalid PropertyValue type"},
        {Variant(std::string("bell \x07")), "PropertyValue holds characters that XML cannot carry"},
        {Variant(std::string("cut \xC3")), "PropertyValue holds characters that XML cannot carry"},
        {Variant(std::string("<\xEF\xBF\xBF>")), "PropertyValue holds characters that XML cannot carry"},
    };
    for (const auto& c : cases) {
      auto object = std::make_shared<Sample>();
      object->written = {{"Fine", 1}, {"Bad", c.value}};
      XMLPropertyBag bag;
      const runtime::ComError error = ErrorRaisedBy([&] { bag.SaveState(object); });
      EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblUsageError)) << c.argument;
      EXPECT_EQ(error.Source(), "Utilities.XMLPropertyBag.WriteProperty");
      EXPECT_EQ(error.Description(), "Improper usage (" + c.argument + ").");
      // Fine was written before the failure and stays, while the refused property leaves no
      // element behind, not even an empty one.
      EXPECT_EQ(bag.Contents(), "<PropertyBag><CSample><Fine>1</Fine></CSample></PropertyBag>");
    }
  });
}

TEST(XMLPropertyBag, TextThatIsNotXmlIsRefused) {
  for (const char* text : {"", "not xml", "<PropertyBag>"}) {
    XMLPropertyBag bag;
    EXPECT_EQ(ErrorRaisedBy([&] { bag.Contents(text); }).Number(), runtime::ComNumber(0x3E7)) << text;
    // Contents gives "" without a document too, so this check is what tells an empty document from
    // none.
    ASSERT_NE(bag.Document(), nullptr);
    EXPECT_EQ(bag.Contents(), "");
  }
}

TEST(XMLPropertyBag, SavingAgainReplacesTheEarlierStateInItsPlace) {
  auto first = std::make_shared<Sample>();
  auto other = std::make_shared<Sample>("COther");
  first->written = {{"V", 1}};
  XMLPropertyBag bag;
  bag.SaveState(first, "a");
  bag.SaveState(other);
  bag.SaveState(first, "b");
  first->written = {{"V", 2}};
  bag.SaveState(first, "a");
  EXPECT_EQ(bag.Contents(),
            "<PropertyBag><CSample name=\"a\"><V>2</V></CSample><COther/><CSample name=\"b\"><V>1</V></CSample>"
            "</PropertyBag>");
  first->written = {{"V", 3}};
  bag.SaveState(first);  // no name: the first element of the type, whatever its name
  // The unnamed save took the place of the element named a, and the name attribute went with the
  // old element.
  EXPECT_EQ(bag.Contents(),
            "<PropertyBag><CSample><V>3</V></CSample><COther/><CSample name=\"b\"><V>1</V></CSample></PropertyBag>");

  bag.DeleteObject("CSample", "missing");
  bag.DeleteObject("CMissing");
  bag.DeleteObject("CSample", "b");
  EXPECT_EQ(bag.Contents(), "<PropertyBag><CSample><V>3</V></CSample><COther/></PropertyBag>");
}

TEST(XMLPropertyBag, RestoringAnAbsentObjectChangesNothing) {
  auto object = std::make_shared<Sample>();
  object->read = {{"V", 5}};
  XMLPropertyBag bag;
  bag.Contents("<PropertyBag><CSample name=\"a\"><V>1</V></CSample><Other><CSample><V>2</V></CSample></Other>"
               "</PropertyBag>");
  // A CSample exists but none is named b, so V keeps 5; the later call without a name accepts the
  // one named a.
  bag.RestoreState(object, "b");
  bag.RestoreState(std::make_shared<Sample>("CMissing"));
  EXPECT_EQ(object->read.front().second, Variant(5));
  bag.RestoreState(object);
  EXPECT_EQ(object->read.front().second, Variant("1")) << "only elements directly under PropertyBag";
}

TEST(XMLPropertyBag, MembersWithoutADocumentRaise91) {
  XMLPropertyBag bag;
  EXPECT_EQ(bag.Contents(), "");
  const auto object = std::make_shared<Sample>();
  EXPECT_EQ(ErrorRaisedBy([&] { bag.RestoreState(object); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { bag.ReadProperty("V"); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { bag.WriteProperty("V", 1); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { bag.DeleteObject("CSample"); }).Number(), runtime::errObjectNotSet);
  // Saving nothing must not create a document as a side effect, as saving an object into a new bag
  // does.
  bag.SaveState(nullptr);
  EXPECT_EQ(bag.Document(), nullptr);
}

TEST(XMLPropertyBag, NamesThatAreNoXmlNamesAreTheDomsError) {
  auto object = std::make_shared<Sample>();
  // A space cannot occur in an XML name, so the element cannot be made and the error passes out
  // through SaveState.
  object->written = {{"two words", 1}};
  XMLPropertyBag bag;
  EXPECT_EQ(ErrorRaisedBy([&] { bag.SaveState(object); }).Number(), runtime::errInvalidProcedureCall);
}

// Writes and reads numbers and dates through the typed members.
class Typed : public IXMLPropertyBag {
public:
  std::string TypeName() const override { return "CTyped"; }
  void WriteProperties(XMLPropertyBag& bag) override {
    bag.WriteFloatProperty("Width", 1.5);
    bag.WriteDateProperty("When", runtime::Date(38000.25));
    bag.WriteProperty("Plain", 1.5);
  }
  void ReadProperties(XMLPropertyBag& bag) override {
    width = bag.ReadFloatProperty("Width");
    when = bag.ReadDateProperty("When");
    missingWidth = bag.ReadFloatProperty("MissingWidth", 2000);
    missingWhen = bag.ReadDateProperty("MissingWhen", runtime::Date(1234.5));
  }

  float width = 0;
  float missingWidth = 0;
  runtime::Date when;
  runtime::Date missingWhen;
};

TEST(XMLPropertyBag, TypedNumbersAndDatesUseTheServerFormsAndMissingOnesTheirDefault) {
  // Has to be in force for both the save and the restore. With the comma as decimal sign Plain
  // becomes 1,5 while Width stays 1.5, and Width must still read back as one and a half although
  // the point now groups digits.
  const runtime::testing::ScopedRegional regional({.DigitGroupingSymbol = ".", .DecimalSymbol = ","});
  auto object = std::make_shared<Typed>();
  XMLPropertyBag out;
  out.SaveState(object);
  // Date 38000.25 is 38000 days after 30 December 1899, which is 14 January 2004, plus a quarter
  // of a day, 06:00.
  EXPECT_EQ(out.Contents(),
            "<PropertyBag><CTyped><Width>1.5</Width><When>2004/01/14 06:00:00</When><Plain>1,5</Plain></CTyped>"
            "</PropertyBag>");
  XMLPropertyBag in;
  in.Contents(out.Contents());
  in.RestoreState(object);
  EXPECT_EQ(object->width, 1.5f);
  EXPECT_EQ(object->when, runtime::Date(38000.25));
  EXPECT_EQ(object->missingWidth, 2000.0f);
  EXPECT_EQ(object->missingWhen, runtime::Date(1234.5));
}

}  // namespace
}  // namespace toolbase
