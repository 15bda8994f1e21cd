// The dataset model over a fixture answer declared with XML-Data type names:
// its schema, its objects in both forms, and the failures with their
// numbers and chained sources.
#include "markupworks/cxmldataset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/text.hpp"

namespace markupworks {
namespace {

using runtime::Variant;
using runtime::testing::ErrorRaisedBy;

// CELL has a second ID behind its members, whose Type must not show up in IDType, and SITE has no
// ID at all. Updatable is given as NO in capitals: it is read as no and written back in lower
// case.
const std::string kSchema =
    "<SCHEMA Name=\"Net\">"
    "<CLASS Name=\"CELL\"><ID Type=\"i4\" ChildTable=\"CELLS\" GroupbyKey=\"NAME\"/>"
    "<DATAMEMBER Name=\"Name\" Type=\"string\" Description=\"Cell name\" Maxlength=\"20\" Required=\"yes\"/>"
    "<DATAMEMBER Name=\"Traffic\" Type=\"i4\" Min=\"0\" Max=\"1000\" Default=\"5\" Values=\"1 2 3\"/>"
    "<DATAMEMBER Name=\"Load\" Type=\"r8\"/>"
    "<DATAMEMBER Name=\"Seen\" Type=\"datetime.iso8601\"/>"
    "<DATAMEMBER Name=\"Active\" Type=\"boolean\" Updatable=\"NO\"/>"
    "<DATAMEMBER Name=\"Note\" Type=\"string\"/>"
    "<ID Type=\"never read\"/></CLASS>"
    "<CLASS Name=\"SITE\"><DATAMEMBER Name=\"Code\" Type=\"string\"/><DATAMEMBER Name=\"Height\" Type=\"ui2\"/></CLASS>"
    "</SCHEMA>";

// The sequence ]]> cannot stand inside one CDATA section, so the first object splits it: one
// section ends in "a]", the next begins with "]>b", and joined they give "a]]>b". The byte 7F
// stands for a bar inside a value. The literals are broken behind \x7f because a following c or 1
// would be read as a further hex digit of the escape. The SITE object gives its values as MEMBER
// elements instead of a row.
const std::string kData =
    "<DATA>"
    "<OBJECT Class=\"CELL\" Id=\"1\" Parent=\"P1\"><![CDATA[North|12|2.5|20240131T13:05:09|yes|a]]]><![CDATA[]>b\x7f"
    "c]]></OBJECT>"
    "<OBJECT Class=\"SITE\" Id=\"2\"><MEMBER Name=\"Code\" Value=\"S\x7f" "1\"/><MEMBER Name=\"Height\" Value=\"30\"/></OBJECT>"
    "<OBJECT Class=\"CELL\" Id=\"3\"><![CDATA[South||-1.25|20240201T00:00:00|no|]]></OBJECT>"
    "</DATA>";

// Puts the content in a DATASET that is the first element under RESPONSE, which is the one
// MaterializeSchema reads.
std::string Answer(const std::string& datasetContent) {
  return "<RESPONSE Id=\"7\"><DATASET>" + datasetContent + "</DATASET></RESPONSE>";
}

// Keeps the parsed document beside the dataset. The constructor only parses; Materialize is a step
// of its own, so that a test can catch what it raises.
struct Loaded {
  explicit Loaded(const std::string& text) {
    // An EXPECT, because the ASSERT macros return from the function they stand in and do not
    // compile in a constructor.
    EXPECT_TRUE(document.loadXML(text)) << text;
    dataset = std::make_shared<CXMLDataset>();
  }
  void Materialize() { dataset->MaterializeSchema(document); }
  runtime::xml::Document document;
  std::shared_ptr<CXMLDataset> dataset;
};

// Joins routine names, the innermost first. An entry may be a finished chain itself, so
// Chain({"X", member}) sets X in front of a whole path.
std::string Chain(std::initializer_list<std::string_view> routines) {
  std::string source;
  for (std::string_view routine : routines) {
    if (!source.empty()) source += " inside ";
    source += routine;
  }
  return source;
}

// Follows the fixture's schema from the dataset down to single attributes, and reaches classes and
// members both by name and by position.
TEST(CXMLDataset, MaterializesTheSchemaWithTypedDeclarations) {
  Loaded answer(Answer(kData + kSchema));  // DATA before SCHEMA reads the same
  answer.Materialize();
  EXPECT_EQ(answer.dataset->SchemaName(), "Net");
  const auto& classes = *answer.dataset->Schema()->ClassDecls();
  ASSERT_EQ(classes.Count(), 2);

  const auto cell = classes.Item(Variant("cell"));
  EXPECT_EQ(cell->Name(), "CELL");
  EXPECT_EQ(cell->IDType(), "i4") << "an ID after the first DATAMEMBER is not read";
  EXPECT_EQ(cell->IDChild(), "CELLS");
  EXPECT_EQ(cell->IDGroupby(), "NAME");
  const auto& members = *cell->MemberDecls();
  ASSERT_EQ(members.Count(), 6);

  const auto name = members.Item(Variant("Name"));
  EXPECT_EQ(name->Description(), "Cell name");
  // Maxlength is read as i4 although the member is a string, so it compares equal to a number and
  // not to the text "20".
  EXPECT_EQ(name->MaxLength(), Variant(int32_t{20}));
  EXPECT_TRUE(name->Required());
  EXPECT_TRUE(name->Updatable());
  EXPECT_TRUE(name->MinValue().IsNull());
  EXPECT_TRUE(name->RegExpr().IsNull());

  const auto traffic = members.Item(Variant(int32_t{2}));
  EXPECT_EQ(traffic->Name(), "Traffic");
  // Limits, default and list items take the member's own type, here i4. The text "1 2 3" is split
  // at the blanks and becomes an array of three integers with lower bound 0.
  EXPECT_EQ(traffic->MinValue(), Variant(int32_t{0}));
  EXPECT_EQ(traffic->MaxValue(), Variant(int32_t{1000}));
  EXPECT_EQ(traffic->Default(), Variant(int32_t{5}));
  EXPECT_EQ(traffic->Values(), Variant(runtime::VariantArray::Of({int32_t{1}, int32_t{2}, int32_t{3}}, 0)));

  const auto active = members.Item(Variant("Active"));
  EXPECT_FALSE(active->Updatable());
  EXPECT_FALSE(active->Required());
  // Load declares neither Description nor Values: the description is made up from the name, and
  // the list is Empty where an absent limit is Null.
  EXPECT_EQ(members.Item(Variant("Load"))->Description(), "a valid Load");
  EXPECT_TRUE(members.Item(Variant("Load"))->Values().IsEmpty());

  const auto site = classes.Item(Variant(int32_t{2}));
  // The search for an ID ends at the first DATAMEMBER of SITE, so these fields keep their initial
  // empty text.
  EXPECT_EQ(site->IDType(), "");
  EXPECT_EQ(site->IDChild(), "");
}

// Takes the three objects in document order, without a class filter, and reads their values by
// name, by position and as raw text.
TEST(CXMLDataset, IteratesObjectsWithTypedValues) {
  Loaded answer(Answer(kSchema + kData));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();

  auto first = iterator->NextObject();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ID(), "1");
  EXPECT_EQ(first->ClassName(), "CELL");
  EXPECT_EQ(first->ParentID(), "P1");
  EXPECT_EQ(first->ClassDecl()->Name(), "CELL");
  // An object filled from a CDATA row has a DataString and no member collection. The SITE object
  // further down is the reverse: it has Members and its DataString is empty.
  EXPECT_FALSE(first->Members());
  EXPECT_EQ(first->DataString(), "North|12|2.5|20240131T13:05:09|yes|a]]>b\x7f" "c");
  EXPECT_EQ(first->MemberValue("Name"), Variant("North"));
  // The second field of the row is the text 12; Traffic is declared i4, so the value is a number.
  EXPECT_EQ(first->MemberValue(int32_t{2}), Variant(int32_t{12}));
  EXPECT_EQ(first->MemberValue("2"), Variant(int32_t{12})) << "a text that reads as a number is a position";
  EXPECT_EQ(first->MemberValue("Load"), Variant(2.5));
  // The expected date is the serial of the day plus the serial of the time, which together make 31
  // January 2024, 13:05:09.
  EXPECT_EQ(first->MemberValue("Seen"),
            Variant(runtime::Date(runtime::DateSerial(2024, 1, 31).Serial() + runtime::TimeSerial(13, 5, 9).Serial())));
  EXPECT_EQ(first->MemberValue("Active"), Variant(true));
  // MemberValue turns the byte 7F into a bar, while MemberRawString gives the field as it came. A
  // real bar at that place would have been taken for a separator.
  EXPECT_EQ(first->MemberValue("Note"), Variant("a]]>b|c"));
  EXPECT_EQ(first->MemberRawString(int32_t{6}), "a]]>b\x7f" "c");
  EXPECT_EQ(first->MemberRawString("Traffic"), "12");

  auto second = iterator->NextObject();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->DataString(), "");
  ASSERT_TRUE(second->Members());
  EXPECT_EQ(second->Members()->Count(), 2);
  // MEMBER elements are found by name in another case. A CDATA row of a class with no more than
  // ten members is stricter and compares names exactly.
  EXPECT_EQ(second->MemberValue("height"), Variant(int32_t{30}));
  EXPECT_EQ(second->MemberValue("Code"), Variant("S|1"));
  EXPECT_EQ(second->MemberRawString("Code"), "S\x7f" "1");
  // The MEMBER element has no type of its own; ui2 comes from the declaration of Height in the
  // schema.
  EXPECT_EQ(second->Members()->Item(Variant("Height"))->DataType(), "ui2");

  // The object is passed as a copy of the pointer, so first still holds it and the two can be
  // compared.
  auto third = iterator->NextObject(first);
  EXPECT_EQ(third.get(), first.get()) << "the object passed in is filled again";
  EXPECT_EQ(third->ID(), "3");
  // The row is "South||-1.25|20240201T00:00:00|no|", with nothing in its second and sixth fields.
  // An empty field reads as Empty for the i4 member and for the string member alike, and as empty
  // text when read raw.
  EXPECT_TRUE(third->MemberValue("Traffic").IsEmpty());
  EXPECT_TRUE(third->MemberValue("Note").IsEmpty());
  EXPECT_EQ(third->MemberRawString("Note"), "");
  EXPECT_EQ(third->MemberValue("Load"), Variant(-1.25));
  EXPECT_EQ(third->MemberValue("Active"), Variant(false));

  EXPECT_FALSE(iterator->NextObject());
  EXPECT_EQ(iterator->NextObject()->ID(), "1") << "after the end it starts again";
}

// The class filter skips the SITE object between the two CELL objects, and a class that the schema
// does not declare fails as soon as the iterator is made.
TEST(CXMLDataset, FilterPassesOverOtherClassesExactly) {
  Loaded answer(Answer(kSchema + kData));
  answer.Materialize();
  auto cells = answer.dataset->createObjectIterator("CELL");
  std::vector<std::string> ids;
  for (auto object = cells->NextObject(); object; object = cells->NextObject(object)) ids.push_back(object->ID());
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "3"}));

  // The loop above ran to the end, so this call takes object 1 again. Without the Reset the next
  // call would give object 3, and the check would tell the difference.
  cells->NextObject();
  cells->Reset();
  EXPECT_EQ(cells->NextObject()->ID(), "1");

  // The declaration is found without regard to case, the objects are not.
  auto lower = answer.dataset->createObjectIterator("cell");
  EXPECT_FALSE(lower->NextObject());

  testing::RegisterTransportErrors();
  const runtime::ComError e = ErrorRaisedBy([&] { answer.dataset->createObjectIterator("TOWER"); });
  EXPECT_EQ(e.Number(), testing::TransportError(19));
  // The first link is formed by the transport's error handler, which is given the class and the
  // method apart. The outermost link is the name that createObjectIterator gives to PassOn.
  EXPECT_EQ(e.Source(), Chain({"XML_Processor.CXMLClassDecls.Item", "CXMLObjectIterator.Init",
                               "CXMLDataset.createObjectIterator"}));
  EXPECT_EQ(e.Description(), "Class 'TOWER' not found in the current schema.");
}

// Each case breaks the answer at another depth and checks the number, the text and the path of
// routines that the error passed on its way out.
TEST(CXMLDataset, SchemaFailuresCarryTheirNumbersAndChainedSources) {
  // The path for a failure inside one DATAMEMBER, through six routines from the declaration up to
  // the dataset. Cases that fail in a helper put the helper's name in front of it.
  const std::string member = Chain({"CXMLDataMemberDecl.InitFromDOM", "CXMLDataMemberDecls.InitFromDOM",
                                    "CXMLClassDecl.InitFromDOM", "CXMLClassDecls.InitFromDOM", "CXMLSchema.InitFromDOM",
                                    "CXMLDataset.MaterializeSchema"});
  struct Case {
    std::string text;
    int32_t number;
    std::string source;
    std::string description;
  };
  // The SCHEMA made here has no Name, which is not an error by itself; only the members given
  // decide how the case fails.
  auto withClass = [](const std::string& members) {
    return Answer("<SCHEMA><CLASS Name=\"CELL\">" + members + "</CLASS></SCHEMA>");
  };
  // Numbers are 25000 plus the code. The duplicate differs from the first name only in case and is
  // detected by the collection, so its path is one routine shorter than member. An empty Min and
  // the gap between two blanks in "1  2" both reach the coercion as empty text. The answer with
  // kData alone gets past the DATA element and fails only after the loop, for want of a schema.
  const Case cases[] = {
      {withClass("<DATAMEMBER Type=\"i4\"/>"), 25009, member, "Class <DATAMEMBER> declaration has no name"},
      {withClass("<DATAMEMBER Name=\"Speed\" Type=\"\"/>"), 25010, member,
       "Class <DATAMEMBER> declaration 'Speed' has no datatype"},
      {withClass("<DATAMEMBER Name=\"Speed\" Type=\"i4\"/><DATAMEMBER Name=\"SPEED\" Type=\"i4\"/>"), 25011,
       Chain({"CXMLDataMemberDecls.InitFromDOM", "CXMLClassDecl.InitFromDOM", "CXMLClassDecls.InitFromDOM",
              "CXMLSchema.InitFromDOM", "CXMLDataset.MaterializeSchema"}),
       "Class 'CELL' has two <DATAMEMBER> declarations named 'SPEED'"},
      {withClass("<DATAMEMBER Name=\"Speed\" Type=\"int\" Min=\"\"/>"), 25007,
       Chain({"DatasetUtil.CoerceToVariant", member}), "Cannot coerce '' from XML type int to variant type."},
      {withClass("<DATAMEMBER Name=\"Speed\" Type=\"int\" Values=\"1  2\"/>"), 25007,
       Chain({"DatasetUtil.CoerceToVariant", member}), "Cannot coerce '' from XML type int to variant type."},
      {withClass("<DATAMEMBER Name=\"Speed\" Type=\"i4\" Updatable=\"maybe\"/>"), 25006,
       Chain({"MDatasetUtil.CheckYesNo", member}), "Illegal XML value for (yes|no) attribute: 'maybe'."},
      {Answer(kSchema + "<ERROR/>"), 25002, "CXMLDataset.MaterializeSchema",
       "Invalid element tag <ERROR> at top level of Dataset"},
      {Answer(kData), 25005, "CXMLDataset.MaterializeSchema", "XML <DATASET> has neither internal nor external schema"},
      {"<ANSWER>" + kSchema + "</ANSWER>", 25026, Chain({"CXMLDataset.ValidateDocument", "CXMLDataset.MaterializeSchema"}),
       "Server did not return <RESPONSE>"},
      {"<RESPONSE><ROWS/></RESPONSE>", 25003, Chain({"MDatasetUtil.CheckElementTag", "CXMLDataset.MaterializeSchema"}),
       "Require an XML <DATASET> element  but got <ROWS> instead."},
  };
  for (const Case& c : cases) {
    Loaded answer(c.text);
    // Loading has succeeded before this point; only the reading of the schema is expected to
    // raise.
    const runtime::ComError e = ErrorRaisedBy([&] { answer.Materialize(); });
    EXPECT_EQ(e.Number(), c.number) << c.text;
    EXPECT_EQ(e.Source(), c.source) << c.text;
    EXPECT_EQ(e.Description(), c.description) << c.text;
  }
}

// Here the schema is sound and a single object is at fault, so the errors come from NextObject and
// not from MaterializeSchema.
TEST(CXMLDataset, ObjectFailuresCarryTheirNumbersAndChainedSources) {
  testing::RegisterTransportErrors();
  const std::string next = Chain({"CXMLObject.InitFromDOM", "CXMLObjectIterator.NextObject"});
  // Failures in MEMBER elements pass through the member collection first and then take the same
  // way out as the others.
  const std::string members = Chain({"CXMLObjectMembers.InitFromDOM", next});
  struct Case {
    std::string object;
    int32_t number;
    std::string source;
    std::string description;
  };
  // Missing Id, missing Class and unknown Class give three different numbers, and the later two
  // can already quote the Id. OBJECTS and OBJEC show that the tag is compared as a whole, neither
  // by its beginning nor by its length alone. Two MEMBER names that differ only in case count as
  // the same. The row "a|b|c|d" has three separators for the two members of SITE; one is needed
  // and one more is allowed, so it fails, with the plain platform number and not one from 25000
  // up.
  const Case cases[] = {
      {"<OBJECT Class=\"CELL\"><![CDATA[x]]></OBJECT>", 25012, Chain({"CXMLObject.ID.Let", next}), "Object has a null ID"},
      {"<OBJECT Id=\"9\"><![CDATA[x]]></OBJECT>", 25013, Chain({"CXMLObject.ClassName.Let", next}),
       "Object ID='9' does not belong to a class"},
      {"<OBJECT Id=\"9\" Class=\"TOWER\"/>", 25014, Chain({"CXMLObject.SetClassDecl", next}),
       "Object ID='9' belongs to unknown class 'TOWER'"},
      {"<OBJECT Id=\"9\" Class=\"SITE\"><MEMBER Value=\"1\"/></OBJECT>", 25015,
       Chain({"CXMLObjectMember.InitFromDOM", members}), "Object member has no name attribute"},
      {"<OBJECT Id=\"9\" Class=\"SITE\"><MEMBER Name=\"Code\"/><MEMBER Name=\"CODE\"/></OBJECT>", 25018,
       Chain({"CXMLObjectMembers.Add", members}), "Object has more than one member named 'CODE'"},
      {"<OBJECT Id=\"9\" Class=\"SITE\"><MEMBER Name=\"Height\" Value=\"x\"/></OBJECT>", 25007,
       Chain({"DatasetUtil.CoerceToVariant", "CXMLObjectMember.InitFromDOM", members}),
       "Cannot coerce 'x' from XML type ui2 to variant type."},
      {"<ROW Id=\"9\" Class=\"SITE\"/>", 25003, Chain({"MDatasetUtil.CheckElementTag", next}),
       "Require an XML <OBJECT> element  but got <ROW> instead."},
      {"<OBJECTS Id=\"9\" Class=\"SITE\"/>", 25003, Chain({"MDatasetUtil.CheckElementTag", next}),
       "Require an XML <OBJECT> element  but got <OBJECTS> instead."},
      {"<OBJEC Id=\"9\" Class=\"SITE\"/>", 25003, Chain({"MDatasetUtil.CheckElementTag", next}),
       "Require an XML <OBJECT> element  but got <OBJEC> instead."},
      {"<OBJECT Id=\"9\" Class=\"SITE\">text</OBJECT>", 25028,
       Chain({"MDatasetUtil.ConcatCdataNodes", next}), "Error Parsing Nested CDATA(1)"},
      {"<OBJECT Id=\"9\" Class=\"SITE\"><![CDATA[a|b|c|d]]></OBJECT>", runtime::errSubscriptOutOfRange,
       Chain({"Markupworks", next}), "Subscript out of range"},
  };
  for (const Case& c : cases) {
    Loaded answer(Answer(kSchema + "<DATA>" + c.object + "</DATA>"));
    answer.Materialize();
    // The faulty object is the only one in the answer, so the first call meets it.
    const runtime::ComError e = ErrorRaisedBy([&] { answer.dataset->createObjectIterator()->NextObject(); });
    EXPECT_EQ(e.Number(), c.number) << c.object;
    EXPECT_EQ(e.Source(), c.source) << c.object;
    EXPECT_EQ(e.Description(), c.description) << c.object;
  }
}

// Checks what a row gives when its separators match the members, when there is one too many and
// when there is one too few.
TEST(CXMLObject, FieldsFollowTheSeparators) {
  // A class of three members; rows with the right number of separators and
  // with fewer or one more.
  Loaded answer(Answer(
      "<SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"string\"/><DATAMEMBER Name=\"B\" Type=\"string\"/>"
      "<DATAMEMBER Name=\"C\" Type=\"string\"/></CLASS><CLASS Name=\"TWO\"><DATAMEMBER Name=\"A\" Type=\"string\"/>"
      "<DATAMEMBER Name=\"B\" Type=\"string\"/></CLASS></SCHEMA>"
      "<DATA><OBJECT Class=\"R\" Id=\"1\"><![CDATA[x|y|z]]></OBJECT><OBJECT Class=\"TWO\" Id=\"2\"><![CDATA[x|y|z]]></OBJECT>"
      "<OBJECT Class=\"R\" Id=\"3\"><![CDATA[x|y]]></OBJECT></DATA>"));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();

  auto full = iterator->NextObject();
  EXPECT_EQ(full->MemberValue("B"), Variant("y"));
  EXPECT_EQ(full->MemberValue(int32_t{2}), Variant("y"));
  EXPECT_EQ(full->MemberRawString(int32_t{3}), "z");
  // Each key misses for a reason of its own: 4 lies past the three members, 0 lies below the first
  // position, "b" differs in case and names of a class this small are compared exactly, and "D" is
  // not declared. They end in the same error, which quotes the key.
  for (const Variant& key : {Variant(int32_t{4}), Variant(int32_t{0}), Variant("b"), Variant("D")}) {
    const runtime::ComError e = ErrorRaisedBy([&] { full->MemberValue(key); });
    EXPECT_EQ(e.Number(), 25017);
    EXPECT_EQ(e.Source(), "CXMLObject.MemberValue.Get");
    EXPECT_EQ(e.Description(), "Member '" + runtime::CStr(key) + "' is not valid for Class 'R'.");
  }
  EXPECT_EQ(ErrorRaisedBy([&] { full->MemberRawString(int32_t{4}); }).Source(), "CXMLObject.MemberRawString.Get");

  // Class TWO has two members and needs one separator, but the row "x|y|z" has two.
  auto two = iterator->NextObject();
  EXPECT_EQ(two->MemberValue("A"), Variant("x"));
  EXPECT_EQ(two->MemberValue("B"), Variant("y|z")) << "the last field runs to the end";

  // The row "x|y" has one separator where three members need two. The first field can still be
  // read; the second raises like the third, although there is text behind the bar.
  auto fewer = iterator->NextObject();
  EXPECT_EQ(fewer->MemberValue("A"), Variant("x"));
  EXPECT_EQ(ErrorRaisedBy([&] { fewer->MemberValue("B"); }).Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorRaisedBy([&] { fewer->MemberValue("C"); }).Number(), runtime::errInvalidProcedureCall);
}

// Adds members to a class after one of its objects has been filled, so that the declaration knows
// more members than the object has fields.
TEST(CXMLObject, MembersDeclaredAfterTheFillingHaveNoField) {
  Loaded answer(Answer(
      "<SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"string\"/><DATAMEMBER Name=\"B\" Type=\"string\"/>"
      "</CLASS></SCHEMA><DATA><OBJECT Class=\"R\" Id=\"1\"><![CDATA[x|y]]></OBJECT></DATA>"));
  answer.Materialize();
  auto object = answer.dataset->createObjectIterator()->NextObject();
  // ClassDecl gives the shared declaration and not a copy, so what is added here is seen by the
  // object that exists already.
  auto& decls = *object->ClassDecl()->MemberDecls();
  for (const char* name : {"C", "D"}) {
    runtime::xml::Document document;
    ASSERT_TRUE(document.loadXML(std::string("<DATAMEMBER Name=\"") + name + "\" Type=\"string\"/>"));
    auto decl = std::make_shared<CXMLDataMemberDecl>();
    decl->InitFromDOM(document.documentElement());
    decls.Add(decl);
  }
  ASSERT_EQ(decls.Count(), 4);
  // This is the first lookup by name, and it comes after the members were added. The index that
  // Find builds once and keeps therefore covers C and D; a lookup before the loop would have left
  // them out.
  EXPECT_EQ(object->MemberValue("B"), Variant("y")) << "the fields filled stay as they were";
  // Positions 3 and 4 lie within the Count of 4, and C and D are declared, so the keys are valid
  // and error 17 does not apply. What is missing is the field, hence the subscript error.
  for (const Variant& key : {Variant(int32_t{3}), Variant(int32_t{4}), Variant("C"), Variant("D")}) {
    EXPECT_EQ(ErrorRaisedBy([&] { object->MemberValue(key); }).Number(), runtime::errSubscriptOutOfRange)
        << runtime::CStr(key);
    EXPECT_EQ(ErrorRaisedBy([&] { object->MemberRawString(key); }).Number(), runtime::errSubscriptOutOfRange)
        << runtime::CStr(key);
  }
}

// Standard XML does not allow an attribute twice in one tag, but an answer like this one loads,
// and the object has to settle on one of the values.
TEST(CXMLObject, TakesTheFirstOfRepeatedAttributesAndJoinsSectionsBesideComments) {
  Loaded answer(Answer(kSchema +
                       "<DATA><OBJECT Class=\"SITE\" Id=\"5\" Parent=\"\" Id=\"6\" Class=\"CELL\" Parent=\"P\">"
                       "<![CDATA[x]]]><!-- c --><![CDATA[]>y|7]]></OBJECT></DATA>"));
  answer.Materialize();
  auto object = answer.dataset->createObjectIterator()->NextObject();
  EXPECT_EQ(object->ID(), "5");
  EXPECT_EQ(object->ClassName(), "SITE");
  // The first Parent wins although it is empty; the later "P" does not fill the gap.
  EXPECT_EQ(object->ParentID(), "");
  // The sections hold "x]" and "]>y|7". The comment between them adds nothing to the text and does
  // not end the row.
  EXPECT_EQ(object->DataString(), "x]]>y|7");
  EXPECT_EQ(object->MemberValue("Code"), Variant("x]]>y"));
  EXPECT_EQ(object->MemberValue("Height"), Variant(int32_t{7}));
}

// Attributes are told by their whole names: one that starts as Id, Class or
// Parent, or is the start of one, is another attribute.
TEST(CXMLObject, TellsItsAttributesByTheirWholeNames) {
  testing::RegisterTransportErrors();
  // The lookalikes stand in front of the attributes they resemble. A match by prefix would take 4
  // or 3 for the Id, CELL for the class or Q for the parent, and one of the checks below would
  // fail.
  Loaded answer(Answer(kSchema +
                       "<DATA><OBJECT Ident=\"4\" I=\"3\" Id=\"5\" Classes=\"CELL\" Clas=\"CELL\" Class=\"SITE\" "
                       "ParentId=\"Q\" Parent=\"P\"><![CDATA[x|7]]></OBJECT>"
                       "<OBJECT Ident=\"6\" Class=\"SITE\"><![CDATA[y|8]]></OBJECT></DATA>"));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();
  auto object = iterator->NextObject();
  EXPECT_EQ(object->ID(), "5");
  EXPECT_EQ(object->ClassName(), "SITE");
  EXPECT_EQ(object->ParentID(), "P");
  // The second object has Ident but no Id, so it counts as an object without an identifier.
  EXPECT_EQ(ErrorRaisedBy([&] { iterator->NextObject(object); }).Number(), 25012) << "Ident is no Id";
}

// Whether the caller shares its object or hands it over, a row that raises
// leaves the caller holding the object, with the values of the row before.
TEST(CXMLObject, AnObjectThatFailsLeavesTheValuesOfTheOneBefore) {
  testing::RegisterTransportErrors();
  // Four objects: a good one, one without an Id, one of an unknown class and another good one. The
  // iterator has to move past both failures to reach the last.
  Loaded answer(Answer(kSchema +
                       "<DATA><OBJECT Class=\"SITE\" Id=\"1\"><![CDATA[S1|10]]></OBJECT>"
                       "<OBJECT Class=\"SITE\"><![CDATA[S2|20]]></OBJECT>"
                       "<OBJECT Class=\"TOWER\" Id=\"3\"><![CDATA[S3|30]]></OBJECT>"
                       "<OBJECT Class=\"SITE\" Id=\"4\"><![CDATA[S4|40]]></OBJECT></DATA>"));
  answer.Materialize();
  using Next = std::function<void(CXMLObjectIterator&, std::shared_ptr<CXMLObject>&)>;
  // The two ways to call NextObject: with a copy of the pointer, so that the caller keeps its own
  // reference, or with the pointer moved in. When the call raises, the assignment to object does
  // not take place, so what the caller holds then depends on how the call treated its argument.
  const struct {
    const char* idiom;
    Next next;
  } idioms[] = {
      {"shared", [](CXMLObjectIterator& it, std::shared_ptr<CXMLObject>& object) { object = it.NextObject(object); }},
      {"handed over",
       [](CXMLObjectIterator& it, std::shared_ptr<CXMLObject>& object) { object = it.NextObject(std::move(object)); }},
  };
  for (const auto& [idiom, next] : idioms) {
    SCOPED_TRACE(idiom);
    auto iterator = answer.dataset->createObjectIterator();
    std::shared_ptr<CXMLObject> object;
    next(*iterator, object);
    // A plain pointer is kept for comparison, because a second shared_ptr would be one more owner
    // and the case that hands the object over would no longer be tested.
    const CXMLObject* const filled = object.get();
    EXPECT_EQ(ErrorRaisedBy([&] { next(*iterator, object); }).Number(), 25012);
    // ASSERT and not EXPECT, since the next lines read through the pointer.
    ASSERT_EQ(object.get(), filled);
    EXPECT_EQ(object->ID(), "1");
    EXPECT_EQ(object->MemberValue("Height"), Variant(int32_t{10}));
    EXPECT_EQ(ErrorRaisedBy([&] { next(*iterator, object); }).Number(), 25014);
    ASSERT_EQ(object.get(), filled);
    // The failed object is not rolled back as a whole: the Id is already that of the third object,
    // while the text is still that of the first.
    EXPECT_EQ(object->ID(), "3") << "the identifier was taken before the class failed";
    EXPECT_EQ(object->DataString(), "S1|10");
    next(*iterator, object);
    EXPECT_EQ(object.get(), filled) << "the same object, filled again";
    EXPECT_EQ(object->DataString(), "S4|40");
    next(*iterator, object);
    EXPECT_FALSE(object) << "none after the last";
  }
}

// A row's line ends come as CR LF, and the fields after one start that much
// later, whether the row is one section or sections joined. The last field
// takes one separator more; a row with two more is kept as it came, then
// fails.
TEST(CXMLObject, LineEndsBecomeCrLfAndMoveTheFieldsAfterThem) {
  testing::RegisterTransportErrors();
  // In the first row the line end moves the first separator from offset 3 to 4, so offsets taken
  // before the expansion would cut the fields wrongly. The second row has a CR LF already in
  // "a\r\nb", which must stay a single line end, while the two bare ones at its start become CR
  // LF. The third has none and checks that nothing is carried over from the rows before it.
  Loaded answer(Answer(
      "<SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"string\"/><DATAMEMBER Name=\"B\" Type=\"i4\"/>"
      "<DATAMEMBER Name=\"C\" Type=\"string\"/></CLASS></SCHEMA><DATA>"
      "<OBJECT Class=\"R\" Id=\"1\"><![CDATA[x\ny|4|z\n]]></OBJECT>"
      "<OBJECT Class=\"R\" Id=\"2\"><![CDATA[\n\n|5|a\r\nb]]><!-- c --></OBJECT>"
      "<OBJECT Class=\"R\" Id=\"3\"><![CDATA[p|6|q]]></OBJECT>"
      "<OBJECT Class=\"R\" Id=\"4\"><![CDATA[p\n|1|q|r|s]]></OBJECT>"
      "<OBJECT Class=\"R\" Id=\"5\"><![CDATA[s|2|t||]]></OBJECT></DATA>"));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();
  const struct {
    std::string data;
    Variant a, b, c;
  } rows[] = {
      {"x\r\ny|4|z\r\n", Variant("x\r\ny"), Variant(int32_t{4}), Variant("z\r\n")},
      {"\r\n\r\n|5|a\r\nb", Variant("\r\n\r\n"), Variant(int32_t{5}), Variant("a\r\nb")},
      {"p|6|q", Variant("p"), Variant(int32_t{6}), Variant("q")},
  };
  std::shared_ptr<CXMLObject> object;
  for (const auto& row : rows) {
    // The same object is filled again for each row, so field positions left over from the row
    // before would show up as wrong values.
    object = iterator->NextObject(object);
    EXPECT_EQ(object->DataString(), row.data);
    EXPECT_EQ(object->MemberValue("A"), row.a) << row.data;
    EXPECT_EQ(object->MemberValue("B"), row.b) << row.data;
    EXPECT_EQ(object->MemberValue("C"), row.c) << row.data;
  }
  // Both rows have four separators where three members need two. The object holds the text of the
  // failed row afterwards, line end expanded, unlike a failure over Id or class, which leaves the
  // text of the row before.
  for (const std::string data : {"p\r\n|1|q|r|s", "s|2|t||"}) {
    const runtime::ComError e = ErrorRaisedBy([&] { iterator->NextObject(object); });
    EXPECT_EQ(e.Number(), runtime::errSubscriptOutOfRange) << data;
    EXPECT_EQ(e.Source(), Chain({"Markupworks", "CXMLObject.InitFromDOM", "CXMLObjectIterator.NextObject"})) << data;
    EXPECT_EQ(object->DataString(), data);
  }
}

// An answer of class R, three text members A, B and C, with these objects.
std::string ThreeTexts(const std::string& objects) {
  return Answer(
      "<SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"string\"/><DATAMEMBER Name=\"B\" Type=\"string\"/>"
      "<DATAMEMBER Name=\"C\" Type=\"string\"/></CLASS></SCHEMA><DATA>" + objects + "</DATA>");
}

// Separators and line ends at each place a row's text may be split when it
// is searched in blocks: at its start and end, and around 16 and 32 bytes.
TEST(CXMLObject, FindsTheFieldsAtEveryPlaceOfTheRow) {
  struct Row {
    std::string text;  // as the answer has it
    std::vector<std::string> fields;
  };
  // Replaces the first line end only, which is enough because the rows built below get at most
  // one.
  const auto crLf = [](std::string field) {
    const size_t at = field.find('\n');
    return at == std::string::npos ? field : field.replace(at, 1, "\r\n");
  };
  std::vector<Row> rows;
  // The lengths lie around 16, 32 and 48, so rows end just before, on and just after a multiple of
  // 16.
  for (const int length : {14, 15, 16, 17, 18, 31, 32, 33, 34, 47, 48, 49}) {
    std::vector<int> places;
    // Places are counted from the start and from the end of the row, then filtered to those inside
    // it and not yet listed. For length 16, length - 17 is -1 and drops out, and length - 1 is 15,
    // which is there already. Length 14 leaves 0, 1, 12 and 13.
    for (const int place :
         {0, 1, 14, 15, 16, 17, 31, 32, length - 17, length - 16, length - 15, length - 2, length - 1}) {
      if (place >= 0 && place < length && std::find(places.begin(), places.end(), place) == places.end()) {
        places.push_back(place);
      }
    }
    std::vector<int> lineEnds{-1};  // none, then one at each place
    lineEnds.insert(lineEnds.end(), places.begin(), places.end());
    for (const int first : places) {
      for (const int second : places) {
        // Takes each pair of places once, with the separators in ascending order.
        if (second <= first) continue;
        for (const int lineEnd : lineEnds) {
          // The line end is written after the separators and would overwrite one at the same
          // place, leaving a row with too few fields.
          if (lineEnd == first || lineEnd == second) continue;
          std::string text(static_cast<size_t>(length), ' ');
          // Neighbouring letters differ, so a field cut one byte too early or too late does not
          // match.
          for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
          text[static_cast<size_t>(first)] = '|';
          text[static_cast<size_t>(second)] = '|';
          if (lineEnd >= 0) text[static_cast<size_t>(lineEnd)] = '\n';
          // The expected fields are cut from the text as sent and expanded afterwards, so they do
          // not depend on positions in the expanded row. Separators at 0 and 1 give an empty first
          // and second field. A separator in the last place makes substr start at the end of the
          // text, which is allowed and gives an empty third field.
          rows.push_back({text,
                          {crLf(text.substr(0, static_cast<size_t>(first))),
                           crLf(text.substr(static_cast<size_t>(first) + 1, static_cast<size_t>(second - first - 1))),
                           crLf(text.substr(static_cast<size_t>(second) + 1))}});
        }
      }
    }
  }
  std::string data;
  // The rows go into one answer, in the order in which the loop below compares them.
  for (const Row& row : rows) data += "<OBJECT Class=\"R\" Id=\"1\"><![CDATA[" + row.text + "]]></OBJECT>";
  Loaded answer(ThreeTexts(data));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();
  std::shared_ptr<CXMLObject> object;
  for (const Row& row : rows) {
    object = iterator->NextObject(object);
    ASSERT_TRUE(object);
    for (int32_t field = 1; field <= 3; ++field) {
      EXPECT_EQ(object->MemberRawString(field), row.fields[static_cast<size_t>(field) - 1])
          << "row " << row.text << ", field " << field;
    }
  }
}

// A row searched in blocks starts anywhere in memory, behind separators of
// the Id before it, and ends before separators between the objects: only
// its own bytes count, at every start and length.
TEST(CXMLObject, OnlyTheRowsOwnBytesCountWhereverItStarts) {
  std::string data;
  std::vector<std::string> middles;
  // The Id grows from 1 to 16 bars and pushes the row one byte further from the start of its tag
  // each time. Combined with middles of 0 to 33 bytes, this makes 16 times 34, or 544 rows.
  for (int shift = 0; shift < 16; ++shift) {
    for (int length = 0; length < 34; ++length) {
      middles.push_back(std::string(static_cast<size_t>(length), 'x'));
      // A row has exactly two separators, at its first and last byte, so the shortest is "||" and
      // the longest has 35 bytes. The bars in the Id and the two behind the object would add to
      // the count if the search looked past either end. Those behind the object are also text
      // directly under DATA, which the iterator has to pass over.
      data += "<OBJECT Class=\"R\" Id=\"" + std::string(static_cast<size_t>(shift) + 1, '|') + "\"><![CDATA[|" +
              middles.back() + "|]]></OBJECT>||";
    }
  }
  Loaded answer(ThreeTexts(data));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator();
  std::shared_ptr<CXMLObject> object;
  for (const std::string& middle : middles) {
    // Hands the object over and gets it back filled, so that one object serves for the whole run.
    object = iterator->NextObject(std::move(object));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->DataString(), "|" + middle + "|");
    EXPECT_EQ(object->MemberRawString(1), "");
    EXPECT_EQ(object->MemberRawString(2), middle);
    EXPECT_EQ(object->MemberRawString(3), "");
  }
}

TEST(CXMLObject, RowsLongerThanSixteenBitsKeepTheirFields) {
  // The separator stands at offset 70000, past the 65535 that 16 bits can hold. Cut to 16 bits the
  // offset would be 4464, and both fields would come out wrong.
  const std::string longText(70000, 'w');
  Loaded answer(Answer("<SCHEMA><CLASS Name=\"R\"><DATAMEMBER Name=\"A\" Type=\"string\"/><DATAMEMBER Name=\"B\" "
                       "Type=\"i4\"/></CLASS></SCHEMA><DATA><OBJECT Class=\"R\" Id=\"1\"><![CDATA[" +
                       longText + "|42]]></OBJECT></DATA>"));
  answer.Materialize();
  auto object = answer.dataset->createObjectIterator()->NextObject();
  EXPECT_EQ(object->MemberValue("A"), Variant(longText));
  EXPECT_EQ(object->MemberValue("B"), Variant(int32_t{42}));
}

// An unknown name in an object made of MEMBER elements is reported by the member collection. The
// number is the one a CDATA row gives, but the source and the text differ, and the text does not
// name the class.
TEST(CXMLObjectMembers, UnknownNamesRaiseError17) {
  Loaded answer(Answer(kSchema + kData));
  answer.Materialize();
  auto iterator = answer.dataset->createObjectIterator("SITE");
  auto site = iterator->NextObject();
  const runtime::ComError e = ErrorRaisedBy([&] { site->MemberValue("Nope"); });
  EXPECT_EQ(e.Number(), 25017);
  EXPECT_EQ(e.Source(), "CXMLObjectMembers.Item");
  EXPECT_EQ(e.Description(), "Member 'Nope' is not valid for object.");
}

// A schema can be named by hand before an answer is read. The test shows when that schema is kept
// and when it is replaced.
TEST(CXMLDataset, NamedSchemaSurvivesOnlyWithoutASchemaElement) {
  auto dataset = std::make_shared<CXMLDataset>();
  dataset->SchemaName("External");
  // The first call made the schema and named it; the second finds a name in place and is refused.
  const runtime::ComError e = ErrorRaisedBy([&] { dataset->SchemaName("Again"); });
  EXPECT_EQ(e.Number(), 25020);
  EXPECT_EQ(e.Source(), "CXMLSchema.Name.Let");

  runtime::xml::Document withoutSchema;
  ASSERT_TRUE(withoutSchema.loadXML(Answer(kData)));
  // The same answer raises 5 on a fresh dataset. Here the loop meets no SCHEMA element and leaves
  // the named schema alone, so the check after it passes.
  dataset->MaterializeSchema(withoutSchema);
  EXPECT_EQ(dataset->SchemaName(), "External");
  // Naming a schema declares nothing: the one that was kept has no classes.
  EXPECT_EQ(dataset->Schema()->ClassDecls()->Count(), 0);

  runtime::xml::Document twoSchemas;
  ASSERT_TRUE(twoSchemas.loadXML(Answer(kSchema + "<SCHEMA Name=\"Second\"/>")));
  // Each SCHEMA element gets a new schema object. Net therefore takes the place of External, and
  // Second the place of Net, without the error for a second name.
  dataset->MaterializeSchema(twoSchemas);
  EXPECT_EQ(dataset->SchemaName(), "Second");
}

// Uses 3 and 11 members, one count on each side of the limit of ten, and none at all as the edge
// case.
TEST(CXMLDataMemberDecls, FindScansTenNamesExactlyAndLooksUpMoreWithoutCase) {
  auto declare = [](int count) {
    std::string members;
    for (int i = 1; i <= count; ++i) members += "<DATAMEMBER Name=\"Col" + std::to_string(i) + "\" Type=\"i4\"/>";
    Loaded answer(Answer("<SCHEMA><CLASS Name=\"R\">" + members + "</CLASS></SCHEMA>"));
    answer.Materialize();
    // The lambda returns its own shared_ptr to the members, so they outlive the answer and the
    // class declaration, which go away here.
    return answer.dataset->Schema()->ClassDecls()->Item(Variant("R"))->MemberDecls();
  };
  const auto three = declare(3);
  EXPECT_EQ(three->Find("Col2"), 2);
  // Three names are scanned and compared exactly, so the other case misses; with eleven, "col11"
  // is found through its lower-case key.
  EXPECT_EQ(three->Find("col2"), -1);
  EXPECT_EQ(three->Find("Col4"), -1);
  const auto eleven = declare(11);
  EXPECT_EQ(eleven->Find("col11"), 11);
  EXPECT_EQ(eleven->Find("Col1"), 1);
  EXPECT_EQ(eleven->Find("Col12"), -1);
  // Neither the list of names nor the map gets an entry, and the scan over nothing gives -1.
  EXPECT_EQ(declare(0)->Find("Col1"), -1);
}

// Reads the fixture's schema and writes the members of CELL into a fresh document, which shows
// what survives the way in and out.
TEST(CXMLDataMemberDecls, WriteTheirDeclarationsBack) {
  Loaded answer(Answer(kSchema));
  answer.Materialize();
  const auto cell = answer.dataset->Schema()->ClassDecls()->Item(Variant("CELL"));
  runtime::xml::Document out;
  // DOMify only appends to the parent it is given, so the CLASS element is made here and set as
  // the root. The new elements are created by the same document, which is why it is passed along.
  runtime::xml::Node parent = out.createElement("CLASS");
  out.documentElement(parent);
  cell->MemberDecls()->DOMify(parent, out);
  // The comparison is by text, so the order of the attributes counts: it is the order in which
  // DOMify sets them. Load gets no Description, because the made-up "a valid Load" is not written,
  // and the ID elements are missing because they belong to the class and not to its members.
  EXPECT_EQ(out.xml(),
            "<CLASS><DATAMEMBER Name=\"Name\" Type=\"string\" Description=\"Cell name\" Maxlength=\"20\" Required=\"yes\"/>"
            "<DATAMEMBER Name=\"Traffic\" Type=\"i4\" Min=\"0\" Max=\"1000\" Default=\"5\" Values=\"1 2 3\"/>"
            "<DATAMEMBER Name=\"Load\" Type=\"r8\"/><DATAMEMBER Name=\"Seen\" Type=\"datetime.iso8601\"/>"
            "<DATAMEMBER Name=\"Active\" Type=\"boolean\" Updatable=\"no\"/><DATAMEMBER Name=\"Note\" Type=\"string\"/></CLASS>");
}

// Does the same for the values of an object that came as MEMBER elements.
TEST(CXMLObjectMembers, WriteTheirValuesBack) {
  Loaded answer(Answer(kSchema + kData));
  answer.Materialize();
  auto site = answer.dataset->createObjectIterator("SITE")->NextObject();
  runtime::xml::Document out;
  runtime::xml::Node parent = out.createElement("OBJECT");
  out.documentElement(parent);
  site->Members()->DOMify(parent, out);
  // Code goes out with the byte 7F it came with and not with the bar that MemberValue shows, and
  // Height, held as a number, is written as the text 30 again.
  EXPECT_EQ(out.xml(), "<OBJECT><MEMBER Name=\"Code\" Value=\"S\x7f" "1\"/><MEMBER Name=\"Height\" Value=\"30\"/></OBJECT>");
}

}  // namespace
}  // namespace markupworks
