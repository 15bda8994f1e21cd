// Server answers: the ERROR check and the thread's error record, the quick
// error probe, and loading answers into the dataset model. Fixture answers,
// no server.
#include "askwire/mxml_util_answers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "askwire/cxml_error.hpp"
#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorRaisedBy;

// 28000 + 4 with the bits 0x80040000 set, that is 0x80046D64, which is negative as an int32_t.
constexpr int32_t k28004 = MXML_Util::XmlqNumber(xmlqResponseError);

// The case table fills these by position, so the order message, context, originator, code, data,
// vendorMessage must match its rows and Record(). The defaulted comparison covers every field.
struct Fields {
  std::string message, context, originator;
  int32_t code = 0;
  std::string data, vendorMessage;
  bool operator==(const Fields&) const = default;
};

// Copies the fields out, so the result does not change when a later answer refills the thread's
// record.
Fields Record() {
  const CXML_Error& e = *MXML_Util::XMLError();
  return {e.Message(), e.Context(), e.Originator(), e.Code(), e.Data(), e.VendorMessage()};
}

// The error ValidateServerResponse raises for the answer (number 0: none).
runtime::ComError Validate(const std::string& answer) {
  runtime::xml::Document document;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(document.loadXML(answer)) << answer;
  try {
    MXML_Util::ValidateServerResponse(document);
  } catch (const runtime::ComError& e) {
    return e;
  }
  return runtime::ComError(0, {}, {});
}

// Every row is an ERROR answer and raises the same number; what differs is how the record is put
// together. Attributes are read first and children second, in document order, so the last readable
// value for a field wins.
TEST(ValidateServerResponse, FillsTheRecordFromAttributesThenChildrenAndRaises28004) {
  struct Case {
    const char* what;
    std::string answer;
    Fields record;
  };
  // In the row with code="x42" the value is no number and the field stays 0, while Clear="yes"
  // names a method that takes no value and is skipped, so it does not wipe the message. In the
  // first child row a bare line feed inside CDATA comes out as CR LF. Plain text in a MESSAGE
  // child is skipped and the attribute's value stays.
  const Case cases[] = {
      {"attributes only",
       "<RESPONSE Status=\"ERROR\" Id=\"4\"><ERROR Message=\"ORA-00942: table or view does not exist\" "
       "Context=\"SQL\" Originator=\"dataserver\" Code=\"942\" VendorMessage=\"no such table: NOTHING\" "
       "Data=\"SELECT * FROM NOTHING\"/></RESPONSE>",
       {"ORA-00942: table or view does not exist", "SQL", "dataserver", 942, "SELECT * FROM NOTHING",
        "no such table: NOTHING"}},
      {"child elements, line ends made CR LF",
       "<RESPONSE><ERROR><MESSAGE><![CDATA[first\nsecond]]></MESSAGE><CONTEXT><![CDATA[c]]></CONTEXT>"
       "<ORIGINATOR><![CDATA[o]]></ORIGINATOR><DATA><![CDATA[d]]></DATA>"
       "<VENDORMESSAGE><![CDATA[v]]></VENDORMESSAGE></ERROR></RESPONSE>",
       {"first\r\nsecond", "c", "o", 0, "d", "v"}},
      {"a child overrides an attribute, a later child an earlier one",
       "<RESPONSE><ERROR Message=\"attribute\" Context=\"kept\"><Message><![CDATA[child]]></Message>"
       "<message><![CDATA[later child]]></message></ERROR></RESPONSE>",
       {"later child", "kept", "", 0, "", ""}},
      {"names of attributes without regard to case; unknown ones and a non-numeric Code skipped",
       "<RESPONSE><ERROR MESSAGE=\"m\" code=\"x42\" Unknown=\"u\" Clear=\"yes\" data=\"d\"/></RESPONSE>",
       {"m", "", "", 0, "d", ""}},
      {"a child of plain text cannot be read; the attribute stays",
       "<RESPONSE><ERROR Message=\"attribute\"><MESSAGE>plain</MESSAGE><OTHER/></ERROR></RESPONSE>",
       {"attribute", "", "", 0, "", ""}},
      {"no message at all", "<RESPONSE><ERROR Code=\"1\"/></RESPONSE>", {"", "", "", 1, "", ""}},
      {"the tag trimmed and in upper case", "<RESPONSE><error Message=\"m\"/></RESPONSE>", {"m", "", "", 0, "", ""}},
  };
  for (const Case& c : cases) {
    // Most rows give no usable Code and expect 0, so a -7 that survived would show that the record
    // was not cleared first.
    MXML_Util::XMLError()->Code(-7);  // what the last answer left
    const runtime::ComError e = Validate(c.answer);
    EXPECT_EQ(e.Number(), k28004) << c.what;
    // The description is the final message, after children have overridden attributes, and is
    // empty when the answer has none.
    EXPECT_EQ(e.Description(), c.record.message) << c.what;
    EXPECT_EQ(Record(), c.record) << c.what;
  }
}

TEST(ValidateServerResponse, AGoodAnswerLeavesTheRecordAndOtherDocumentsRaiseTheTransportsErrors) {
  // Puts a known message into the record. The good answers that follow must leave it there, which
  // the check of "earlier" confirms.
  Validate("<RESPONSE><ERROR Message=\"earlier\"/></RESPONSE>");
  EXPECT_EQ(Validate("<RESPONSE><RESULT Rows=\"1\"/></RESPONSE>").Number(), 0);
  EXPECT_EQ(Validate("<RESPONSE><RESULT/><ERROR Message=\"second child\"/></RESPONSE>").Number(), 0)
      << "an ERROR that is not the first child is not recognised";
  EXPECT_EQ(Record().message, "earlier");

  // A document that is no answer fails in the transport's check before the record is touched. The
  // three cases are a wrong root, a root without children and an empty node, and their numbers
  // come without the 0x80040000 bits.
  EXPECT_EQ(Validate("<ANSWER><ERROR/></ANSWER>").Number(), 25026);
  EXPECT_EQ(Validate("<RESPONSE/>").Number(), 25027);
  EXPECT_EQ(ErrorRaisedBy([] { MXML_Util::ValidateServerResponse(runtime::xml::Node()); }).Number(), 25004);
}

TEST(XMLError, IsOneRecordPerThreadMadeOnFirstUse) {
  const std::shared_ptr<CXML_Error> mine = MXML_Util::XMLError();
  EXPECT_EQ(MXML_Util::XMLError(), mine);
  std::shared_ptr<CXML_Error> other;
  runtime::testing::InFreshThread([&] {
    // Copies the pointer out of the thread, so that its record outlives the thread and both
    // records exist when they are compared.
    other = MXML_Util::XMLError();
    // The new thread starts with an empty record, whatever earlier answers left in the first one.
    EXPECT_EQ(other->Message(), "");
    EXPECT_EQ(other->Code(), 0);
  });
  EXPECT_NE(other, mine);
}

// Invoke with one value sets a property and with none reads it or calls the method. Names match in
// any letter case, and the text "942" is converted to the number 942 on the way in.
TEST(CXML_Error, PropertiesByNameAndClear) {
  CXML_Error record;
  std::vector<runtime::Variant> value{"942"};
  record.Invoke("code", value);
  value = {"vendor"};
  record.Invoke("VENDORMESSAGE", value);
  std::vector<runtime::Variant> none;
  EXPECT_EQ(record.Invoke("Code", none), runtime::Variant(942));
  EXPECT_EQ(record.Invoke("vendormessage", none), runtime::Variant("vendor"));
  EXPECT_EQ(ErrorRaisedBy([&] { record.Invoke("Nothing", none); }).Number(), runtime::errMemberNotSupported);
  value = {"12"};
  // The wrong call is refused before anything is cleared, so Code still reads 942 afterwards.
  EXPECT_NE(ErrorRaisedBy([&] { record.Invoke("Clear", value); }).Number(), 0) << "Clear takes no value";
  EXPECT_EQ(record.Code(), 942);
  record.Invoke("Clear", none);
  EXPECT_EQ(record.Code(), 0);
  EXPECT_EQ(record.VendorMessage(), "");
}

TEST(ErrorReturned, GivesTheFirstAttributeOfTheErrorOrEmptyOrRaises410) {
  EXPECT_EQ(MXML_Util::ErrorReturned("<RESPONSE><RESULT/></RESPONSE>"), "");
  // The path asks for a RESPONSE root, so an ERROR under another root is not found and counts as
  // no error.
  EXPECT_EQ(MXML_Util::ErrorReturned("<ANSWER><ERROR Message=\"m\"/></ANSWER>"), "");
  EXPECT_EQ(MXML_Util::ErrorReturned("<RESPONSE Status=\"ERROR\" Id=\"4\"><ERROR Message=\"Login Failed\" "
                                     "Code=\"1017\"/></RESPONSE>"),
            "Login Failed");
  // Differs from ValidateServerResponse, which looks at the first child alone and would let this
  // answer pass.
  EXPECT_EQ(MXML_Util::ErrorReturned("<RESPONSE><RESULT/><ERROR Code=\"1\" Message=\"m\"/></RESPONSE>"), "1")
      << "the first ERROR anywhere under the root, its first attribute";
  // Three ways to the same failure: a text that does not parse, an empty text, and an ERROR
  // without attributes. In each the code reaches for a node that is not there, so the description
  // is the same.
  for (const std::string text : {"not xml", "", "<RESPONSE><ERROR/></RESPONSE>"}) {
    const runtime::ComError e = ErrorRaisedBy([&] { MXML_Util::ErrorReturned(text); });
    EXPECT_EQ(e.Number(), 410) << text;
    EXPECT_EQ(e.Source(), "MXML_Util.bar ErrorReturned") << text;
    EXPECT_EQ(e.Description(), "XML3 not installed: Object variable or With block variable not set") << text;
  }
}

TEST(LoadXML, ReturnsTheDatasetNoneForUnreadableTextAndRaisesForAnErrorAnswer) {
  // The member is declared as int, so the CDATA text 7 is read back below as the number 7 and not
  // as text.
  const std::string answer =
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"N\" Type=\"int\"/></CLASS></SCHEMA>"
      "<DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[7]]></OBJECT><OBJECT Class=\"ROW\" Id=\"2\"><![CDATA[8]]>"
      "</OBJECT></DATA></DATASET></RESPONSE>";
  const auto dataset = MXML_Util::LoadXML(answer);
  ASSERT_TRUE(dataset);
  EXPECT_TRUE(dataset->Document());
  // The flag affects just the last step; the text is still parsed and checked for an ERROR.
  EXPECT_FALSE(MXML_Util::LoadXML(answer, false)->Document()) << "without the schema the dataset stays empty";
  // The element is never closed, so the text does not parse. That gives null, while a readable
  // ERROR answer raises.
  EXPECT_FALSE(MXML_Util::LoadXML("<RESPONSE>"));
  EXPECT_EQ(ErrorRaisedBy([] { MXML_Util::LoadXML("<RESPONSE><ERROR Message=\"no\"/></RESPONSE>"); }).Number(),
            k28004);

  const auto first = MXML_Util::LoadXMLObject(answer);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ID(), "1");
  EXPECT_EQ(first->MemberValue(1), runtime::Variant(7));
  // The answer is valid and gets an iterator, but with no OBJECT in its data there is no first
  // object. A null here thus looks the same as the one for an unreadable text.
  EXPECT_FALSE(MXML_Util::LoadXMLObject(
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"ROW\"/></SCHEMA><DATA/></DATASET></RESPONSE>"));
  EXPECT_FALSE(MXML_Util::LoadXMLObject("no answer"));
  EXPECT_FALSE(MXML_Util::LoadXMLObjectIterator("no answer"));
}

}  // namespace
}  // namespace askwire
