// The global object: the builders' golden texts, errors passed through
// unchanged, one error record per thread, and the classes by ProgID.
#include "askwire/gxml_query.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "askwire/class_registration.hpp"
#include "askwire/cxml_attribute.hpp"
#include "askwire/cxml_bulkinsert.hpp"
#include "askwire/cxml_element.hpp"
#include "askwire/cxml_entityupdate.hpp"
#include "askwire/cxml_error.hpp"
#include "askwire/cxml_excludeddatamember.hpp"
#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/cxml_reportstatusquery.hpp"
#include "askwire/cxml_scenario.hpp"
#include "askwire/nxml_attributes.hpp"
#include "askwire/nxml_elements.hpp"
#include "askwire/nxml_query.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/cstring.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorRaisedBy;

// The whole text is compared, so quote style, attribute order and the spaces between elements all
// count. The rows also fix which builders escape: XMLSetValue turns double quotes, angle brackets,
// ampersands and tabs into references, while XMLAttrStrApos and QueryById copy their arguments as
// they are, even a single quote inside single quotes.
TEST(GXML_Query, BuildersWriteTheirTextsExactly) {
  const struct {
    const char* what;
    // Held as a callable, so the builder runs inside the loop and a mismatch is reported with the
    // name of its row.
    std::function<std::string()> build;
    // A CDATA section cannot hold its own end mark, so the CDATA row expects the value cut inside
    // it: of the five characters a]]>b the first section takes a] and the second ]>b, and a reader
    // that joins the sections gets the value back.
    std::string text;
  } cases[] = {
      {"set-value", [] { return GXML_Query.XMLSetValue("DB.DataSeparator", "|"); },
       "<SET_VALUE Name=\"DB.DataSeparator\" Value=\"|\"/>"},
      {"set-value, escaped", [] { return GXML_Query.XMLSetValue("N", "a\"<b>&\tc"); },
       "<SET_VALUE Name=\"N\" Value=\"a&quot;&lt;b&gt;&amp;&#9;c\"/>"},
      {"attribute", [] { return GXML_Query.XMLAttrStr("RemotePort", "6444"); }, " RemotePort=\"6444\""},
      {"attribute, empty", [] { return GXML_Query.XMLAttrStr("Empty", ""); }, " Empty=\"\""},
      {"CDATA set-value", [] { return MXML_Util::XMLSetValueCData("SQL", "a]]>b"); },
       "<SET_VALUE Name=\"SQL\"><![CDATA[a]]]><![CDATA[]>b]]></SET_VALUE>"},
      {"attribute in single quotes, unescaped", [] { return MXML_Util::XMLAttrStrApos("EventId", "a'\"<&"); },
       "EventId='a'\"<&' "},
      {"query by id, unescaped", [] { return GXML_Query.QueryById("task's <status>"); },
       "<QUERY Id='task's <status>'/>"},
      {"deregistration by data-server query", [] { return GXML_Query.UnregisterEventQuery("conn", 12, "dsq", "GW"); },
       "<QUERY Id='dsq'><DEREGISTER_EVENTS EventId='conn' QueryId='12'/></QUERY>"},
      {"deregistration by gateway", [] { return GXML_Query.UnregisterEventQuery("conn", -3); },
       "<QUERY Type='GATEWAY'><DEREGISTER_EVENTS EventId='conn' QueryId='-3'/></QUERY>"},
      {"refresh", [] { return GXML_Query.RefreshGatewayEventQuery(7); },
       "<QUERY Type='GATEWAY'><REFRESH QueryId='7'/></QUERY>"},
      {"refresh of a background request", [] { return GXML_Query.RefreshBackgroundEventQuery(7, "r1", "G2"); },
       "<QUERY Type='G2'><REFRESH QueryId='7' RequestId='r1'/></QUERY>"},
      {"background refresh", [] { return GXML_Query.RequestBackgroundEventQuery(2147483647); },
       "<QUERY Type='GATEWAY'><REFRESH QueryId='2147483647' Background='yes'/></QUERY>"},
      {"clone", [] { return GXML_Query.CloneEventQuery(1, -2); },
       "<QUERY Type='GATEWAY'><CLONE_QUERY QueryId='1' NewQueryId='-2'/></QUERY>"},
      {"open gateway query", [] { return GXML_Query.CreateGatewayQuery()->Value(); },
       "<QUERY Type='GATEWAY'><SET_VALUE Name='GATEWAY.SpecialMembers' Value='yes'/> "
       "<SET_VALUE Name='GATEWAY.AutoDatamembers' Value='no'/> "},
      {"open gateway query with a limit", [] { return GXML_Query.CreateGatewayQuery("500", true, "$1")->Value(); },
       "<QUERY Type='$1'><SET_VALUE Name='$1.SpecialMembers' Value='yes'/> "
       "<SET_VALUE Name='$1.AutoDatamembers' Value='yes'/> <SET_VALUE Name='$1.ObjectLimit' Value='500'/> "},
      {"event query", [] { return GXML_Query.CreateEventQuery("c", "q")->Value(); },
       "<QUERY Type='GATEWAY'><SET_VALUE Name='GATEWAY.SpecialMembers' Value='yes'/> "
       "<SET_VALUE Name='GATEWAY.AutoDatamembers' Value='no'/> <REGISTER_EVENTS EventId='c' QueryId='q' /> "},
      {"background event query", [] { return GXML_Query.CreateBackgroundEventQuery("c", "q", "b", "9", true, "G")->Value(); },
       "<QUERY Type='G'><SET_VALUE Name='G.SpecialMembers' Value='yes'/> <SET_VALUE Name='G.AutoDatamembers' "
       "Value='yes'/> <SET_VALUE Name='G.ObjectLimit' Value='9'/> "
       "<REGISTER_EVENTS EventId='c' QueryId='q' Background='b' /> "},
      {"fast-track event query", [] { return GXML_Query.CreateFastTrackEventQuery("c", "q", "1 2")->Value(); },
       "<QUERY Type='GATEWAY'><SET_VALUE Name='GATEWAY.SpecialMembers' Value='yes'/> "
       "<SET_VALUE Name='GATEWAY.AutoDatamembers' Value='no'/> "
       "<REGISTER_EVENTS EventId='c' QueryId='q' AllowedStateValues='1 2' /> "},
      {"fast-track background event query",
       [] { return GXML_Query.CreateFastTrackBackgroundEventQuery("c", "q", "b", "s")->Value(); },
       "<QUERY Type='GATEWAY'><SET_VALUE Name='GATEWAY.SpecialMembers' Value='yes'/> "
       "<SET_VALUE Name='GATEWAY.AutoDatamembers' Value='no'/> "
       "<REGISTER_EVENTS EventId='c' QueryId='q' Background='b' AllowedStateValues='s' /> "},
      {"gateway string", [] { return GXML_Query.GatewayString("a \"b\" \\c"); }, "\"a \\\"b\\\" \\c\""},
      {"gateway string without quotes", [] { return GXML_Query.GatewayString(""); }, "\"\""},
  };
  // The open query rows read their text through Value(). It ends in a space and has no closing
  // QUERY tag, so further elements can be appended before the query is closed.
  for (const auto& c : cases) EXPECT_EQ(c.build(), c.text) << c.what;

  const auto query = GXML_Query.CreateGatewayQuery();
  EXPECT_EQ(query->Padding(), 10000);
  // Compares the two pointers, not the texts, which are equal. The first query is still held here,
  // so the second cannot turn up at the same address.
  EXPECT_NE(query, GXML_Query.CreateGatewayQuery()) << "a new text each time";
}

// The number of parts is the number of separators plus one, with one exception: an empty text
// gives an array without elements, not an array with one empty part.
TEST(GXML_Query, SplitsKeyStringsIntoArraysFromZero) {
  // The text a||b| holds three separators and so gives four parts. The empty parts in the middle
  // and at the end are kept, which means a part's index still tells its position in the key.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}}, {"one", {"one"}}, {"a||b|", {"a", "", "b", ""}}, {"|", {"", ""}}};
  for (const auto& [text, parts] : cases) {
    // The Variant has a name so that it lives as long as the array reference taken from it.
    const runtime::Variant split = GXML_Query.SplitKeyString(text);
    const runtime::VariantArray& array = split.AsArray();
    EXPECT_EQ(array.LBound(), 0) << text;
    // For the empty text the upper bound is -1. The size is cast before the subtraction because 0
    // - 1 in size_t would wrap to a huge number. A wrong bound ends the test here, before At is
    // called with indexes the array may not have.
    ASSERT_EQ(array.UBound(), static_cast<int32_t>(parts.size()) - 1) << text;
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(array.At(static_cast<int32_t>(i)), runtime::Variant(parts[i]));
  }
}

// The class names are matched with regard to letter case, as the all lower-case row shows.
// Discarded objects are recognised by their own member but do not count as special; only the
// deleted and modified names do among these rows.
TEST(GXML_Query, TellsTheSpecialClasses) {
  // The object gets a class name and nothing else, which is enough for the four checks.
  const auto object = [](std::string_view className) {
    auto made = std::make_shared<markupworks::CXMLObject>();
    made->ClassName(className);
    return made;
  };
  const struct {
    std::string className;
    bool deleted, modified, discarded, special;
  } cases[] = {
      {"Deleted_DataSet_Objects", true, false, false, true},
      {"Modified_DataSet_Objects", false, true, false, true},
      {"Discarded_DataSet_Objects", false, false, true, false},
      {"deleted_dataset_objects", false, false, false, false},
  };
  // Each row is put to all four members, so a name that one of them accepts is also shown to be
  // refused by the others that should not take it.
  for (const auto& c : cases) {
    const auto obj = object(c.className);
    EXPECT_EQ(GXML_Query.IsDeletedClass(obj), c.deleted) << c.className;
    EXPECT_EQ(GXML_Query.IsModifiedClass(obj), c.modified) << c.className;
    EXPECT_EQ(GXML_Query.IsDiscardedClass(obj), c.discarded) << c.className;
    EXPECT_EQ(GXML_Query.IsSpecialClass(obj), c.special) << c.className;
  }
}

// What a call raised (number 0: nothing).
runtime::ComError Raised(const std::function<void()>& call) {
  // Only ComError is caught. Any other exception leaves the function and fails the running test
  // instead of passing for an expected error.
  try {
    call();
  } catch (const runtime::ComError& e) {
    return e;
  }
  // Number 0 stands for no error, so a caller that expects one must check for it explicitly.
  return runtime::ComError(0, {}, {});
}

// Each member is compared with the routine or transport call whose error it should pass on, not
// with fixed numbers. A changed error text below therefore needs no change here, but an added
// source, prefix or new number in a member breaks its row.
TEST(GXML_Query, PassesEveryErrorThroughUnchanged) {
  markupworks::GXMLProc.InitializeSocket();  // no address: every request fails in the transport
  const std::string errorAnswer = "<RESPONSE><ERROR Message=\"refused\" Code=\"1\"/></RESPONSE>";
  runtime::xml::Document errorDocument;
  // The parse has to succeed before the rows run. With an empty document both sides could raise
  // the same different error, and the ValidateServerResponse row would pass without having met an
  // ERROR element.
  ASSERT_TRUE(errorDocument.loadXML(errorAnswer));
  // The common reference for the seven rows that send something: a plain request, which fails in
  // the same way because no address is set.
  const auto transport = [] { markupworks::GXMLProc.RunQuerySync("<QUERY/>"); };
  std::string output;
  // The length 3 is given because a std::string made from the bare literal would stop at the zero
  // character and hold just "a", which can be written as XML and would raise nothing.
  const std::string zero("a\0b", 3);  // no XML text holds the character 0
  const struct {
    const char* member;
    std::function<void()> call;
    // The call that gives the expected error. Several lambdas capture locals by reference, which
    // works because the table is used up within this test.
    std::function<void()> routine;
  } cases[] = {
      {"BeginTransaction", [] { GXML_Query.BeginTransaction(); }, transport},
      {"CommitTransaction", [] { GXML_Query.CommitTransaction(); }, transport},
      {"RollbackTransaction", [] { GXML_Query.RollbackTransaction(); }, transport},
      {"TransCommand", [] { GXML_Query.TransCommand("begin"); }, transport},
      {"ExecuteXMLQuery", [] { GXML_Query.ExecuteXMLQuery("<QUERY/>"); }, transport},
      {"ExecuteXMLRequest", [] { GXML_Query.ExecuteXMLRequest("<QUERY/>"); }, transport},
      {"RunSystemQuery", [&] { GXML_Query.RunSystemQuery(output, "download"); }, transport},
      {"ValidateServerResponse", [&] { GXML_Query.ValidateServerResponse(errorDocument); },
       [&] { MXML_Util::ValidateServerResponse(errorDocument); }},
      {"ErrorReturned", [] { GXML_Query.ErrorReturned("x"); }, [] { MXML_Util::ErrorReturned("x"); }},
      {"LoadXML", [&] { GXML_Query.LoadXML(errorAnswer); }, [&] { MXML_Util::LoadXML(errorAnswer); }},
      {"LoadXMLObjectIterator", [&] { GXML_Query.LoadXMLObjectIterator(errorAnswer); },
       [&] { MXML_Util::LoadXML(errorAnswer); }},
      {"LoadXMLObject", [&] { GXML_Query.LoadXMLObject(errorAnswer); }, [&] { MXML_Util::LoadXML(errorAnswer); }},
      {"XMLSetValue", [&] { GXML_Query.XMLSetValue("N", zero); }, [&] { MXML_Util::XMLAttrStr("Value", zero); }},
      {"XMLAttrStr", [] { GXML_Query.XMLAttrStr("1 bad", "v"); }, [] { MXML_Util::XMLAttrStr("1 bad", "v"); }},
      {"IsSpecialClass", [] { GXML_Query.IsSpecialClass(nullptr); }, [] { MXML_Util::IsDeletedClass(nullptr); }},
      {"IsDiscardedClass", [] { GXML_Query.IsDiscardedClass(nullptr); }, [] { MXML_Util::IsDeletedClass(nullptr); }},
  };
  for (const auto& c : cases) {
    // Both calls run one after the other on the same thread, so they meet the same transport state
    // and the same error record.
    const runtime::ComError member = Raised(c.call);
    const runtime::ComError routine = Raised(c.routine);
    // Needed because the comparisons below would also hold if neither call had raised: both
    // numbers would be 0 and both texts empty.
    EXPECT_NE(member.Number(), 0) << c.member;
    EXPECT_EQ(member.Number(), routine.Number()) << c.member;
    EXPECT_EQ(member.Source(), routine.Source()) << c.member;
    EXPECT_EQ(member.Description(), routine.Description()) << c.member;
  }
  // A begin that fails must not count as an open transaction, and a failed commit or rollback must
  // not take the count below zero.
  EXPECT_EQ(markupworks::GXMLProc.TransCount(), 0);
  // GXMLProc is one object for the whole process, so it is initialised again once the failing
  // calls are done.
  markupworks::GXMLProc.InitializeSocket();
}

TEST(GXML_Query, XMLErrorIsOneRecordPerThread) {
  // A copy of the shared pointer, so the record stays alive for the comparisons, including the one
  // in the other thread.
  const std::shared_ptr<CXML_Error> record = GXML_Query.XMLError();
  EXPECT_EQ(GXML_Query.XMLError(), record);
  EXPECT_EQ(MXML_Util::XMLError(), record);
  // The comparison runs inside the new thread, because XMLError gives the record of whichever
  // thread calls it.
  runtime::testing::InFreshThread([&] { EXPECT_NE(GXML_Query.XMLError(), record); });
}

// Every instantiation has the same signature whatever T is, so the addresses fit one column of the
// class table. An empty pointer gives false, just like an object of another class.
template <class T>
bool Is(const std::shared_ptr<runtime::Object>& object) {
  return std::dynamic_pointer_cast<T>(object) != nullptr;
}

TEST(ClassRegistration, CreatesEveryCreatableClassByProgID) {
  // Comes first because CreateObject finds a class by its ProgID only after it has been
  // registered.
  RegisterClasses();
  EXPECT_TRUE(std::dynamic_pointer_cast<CXML_Query>(runtime::CreateObject("Askwire.CXML_Query")));
  // Written in lower case on purpose: a ProgID is found without regard to letter case.
  EXPECT_TRUE(std::dynamic_pointer_cast<CXML_Procedure>(runtime::CreateObject("askwire.cxml_procedure")));
  const auto record = runtime::CreateObject("Askwire.CXML_Error");
  ASSERT_TRUE(std::dynamic_pointer_cast<CXML_Error>(record));
  // Reads the property by name, which shows that the created object also answers late-bound calls
  // and that a new record starts with Code 0.
  EXPECT_EQ(runtime::CallByName(record, "Code"), runtime::Variant(0));
  // The global object is not a creatable class, so asking for it by ProgID raises an error even
  // after registration.
  EXPECT_EQ(runtime::testing::ErrorOf([] { runtime::CreateObject("Askwire.GXML_Query"); }),
            runtime::errCannotCreateObject);

  const struct {
    const char* progId;
    bool (*made)(const std::shared_ptr<runtime::Object>&);
  } classes[] = {
      {"Askwire.CXML_BulkInsert", &Is<CXML_BulkInsert>},
      {"Askwire.CXML_Scenario", &Is<CXML_Scenario>},
      {"Askwire.CXML_ExcludedDataMember", &Is<CXML_ExcludedDataMember>},
      {"Askwire.CXML_ReportStatusQuery", &Is<CXML_ReportStatusQuery>},
      {"Askwire.CXML_EntityUpdate", &Is<CXML_EntityUpdate>},
      {"Askwire.CXML_Attribute", &Is<CXML_Attribute>},
      {"Askwire.NXML_Attributes", &Is<NXML_Attributes>},
      {"Askwire.CXML_Element", &Is<CXML_Element>},
      {"Askwire.NXML_Elements", &Is<NXML_Elements>},
      {"Askwire.NXML_Query", &Is<NXML_Query>},
  };
  for (const auto& c : classes) EXPECT_TRUE(c.made(runtime::CreateObject(c.progId))) << c.progId;
  // Both temporaries live until the comparison is done, so different addresses really mean two
  // objects.
  EXPECT_NE(runtime::CreateObject("Askwire.NXML_Query"), runtime::CreateObject("Askwire.NXML_Query"))
      << "a new object each time";
}

}  // namespace
}  // namespace askwire
