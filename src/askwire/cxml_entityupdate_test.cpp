// The entity update request, byte-exact on the stand-in's journal, and its
// answer returned as the server sent it.
#include "askwire/cxml_entityupdate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "askwire/test_support.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorOf;
using testing::StandIn;

// Expected members of a class that has names, in the order they are sent. DefaultName, Label and
// Order carry the caller's expressions dn, lb and ord; the other four are empty elements. Since
// whole requests are compared as text, a changed order fails too.
const std::string kNameMembers =
    "<DATAMEMBER Name=\"DefaultName\"><![CDATA[dn]]></DATAMEMBER><DATAMEMBER Name=\"Name\"/>"
    "<DATAMEMBER Name=\"Label\"><![CDATA[lb]]></DATAMEMBER><DATAMEMBER Name=\"Order\"><![CDATA[ord]]></DATAMEMBER>"
    "<DATAMEMBER Name=\"Active\"/><DATAMEMBER Name=\"Placeholder\"/><DATAMEMBER Name=\"UpdateCount\"/>";

// The stand-in's answer to a GATEWAY request, the n-th on its connection.
std::string GatewayRefused(size_t n) {
  // The Id is the request's place on its connection, so a caller has to count every request sent
  // before it, the login included.
  return "<RESPONSE Status=\"ERROR\" Id=\"" + std::to_string(n) +
         "\"><ERROR Message=\"Requests of type 'GATEWAY' (gateway and event requests) are not supported\" "
         "Context=\"GATEWAY\" Originator=\"dataserver\" Code=\"0\" VendorMessage=\"\" Data=\"\"/></RESPONSE>";
}

TEST(CXML_EntityUpdate, SendsTheRequestsByteExactAndReturnsTheAnswerUnchanged) {
  StandIn standIn;
  const struct {
    const char* what;
    std::function<void(CXML_EntityUpdate&)> build;
    std::string request;
  } cases[] = {
      {"no id",
       [](CXML_EntityUpdate& u) { u.InitializeEntityUpdateRequest("CELL", "dn", "lb", "ord", true); },
       "<QUERY Type=\"GATEWAY\"><CLASS Name=\"CELL\"><FILTER/><ID/><PARENT/>" + kNameMembers + "</CLASS></QUERY>"},
      {"ids 5 and 7",
       [](CXML_EntityUpdate& u) {
         // Ids are joined in the order added, each quoted and preceded by a comma, so 5 and 7 give
         // inGroup(Id,"5","7").
         u.InitializeEntityUpdateRequest("CELL", "dn", "lb", "ord", true);
         u.AddEntityUpdateRequest(5);
         u.AddEntityUpdateRequest(7);
       },
       "<QUERY Type=\"GATEWAY\"><CLASS Name=\"CELL\"><FILTER><![CDATA[inGroup(Id,\"5\",\"7\")]]></FILTER><ID/>"
       "<PARENT/>" +
           kNameMembers + "</CLASS></QUERY>"},
      {"the system class in mixed case, without names",
       [](CXML_EntityUpdate& u) {
         // The upper-casing serves the comparison with SYSTEM alone: PARENT is gone, yet the CLASS
         // name goes out as SyStem. Without names, Name, Label and UpdateCount are left out.
         u.InitializeEntityUpdateRequest("SyStem", "dn", "lb", "ord", false);
         u.AddEntityUpdateRequest(-3);
       },
       "<QUERY Type=\"GATEWAY\"><CLASS Name=\"SyStem\"><FILTER><![CDATA[inGroup(Id,\"-3\")]]></FILTER><ID/>"
       "<DATAMEMBER Name=\"DefaultName\"><![CDATA[dn]]></DATAMEMBER><DATAMEMBER Name=\"Order\"><![CDATA[ord]]>"
       "</DATAMEMBER><DATAMEMBER Name=\"Active\"/><DATAMEMBER Name=\"Placeholder\"/></CLASS></QUERY>"},
      {"a new request drops the ids; empty names and expressions",
       [](CXML_EntityUpdate& u) {
         // The second start discards id 5, which leaves FILTER empty. An empty class name drops
         // the Name attribute, empty expressions still give empty CDATA sections, and the label
         // text is unused because the class has no names.
         u.InitializeEntityUpdateRequest("CELL", "dn", "lb", "ord", true);
         u.AddEntityUpdateRequest(5);
         u.InitializeEntityUpdateRequest("", "", "a<&>\"", "", false);
       },
       "<QUERY Type=\"GATEWAY\"><CLASS><FILTER/><ID/><PARENT/><DATAMEMBER Name=\"DefaultName\"><![CDATA[]]>"
       "</DATAMEMBER><DATAMEMBER Name=\"Order\"><![CDATA[]]></DATAMEMBER><DATAMEMBER Name=\"Active\"/>"
       "<DATAMEMBER Name=\"Placeholder\"/></CLASS></QUERY>"},
  };
  // The counter is raised before use, so the first case expects Id 2 and the fourth Id 5.
  size_t sent = 1;  // the login
  for (const auto& c : cases) {
    CXML_EntityUpdate update;
    c.build(update);
    standIn.ClearRequests();
    EXPECT_EQ(update.RunEntityUpdateRequest(), GatewayRefused(++sent)) << c.what;
    EXPECT_EQ(standIn.OnlyRequest(), c.request) << c.what;
  }

  // Two runs of one object must send the same text twice, so running may not alter or use up the
  // request.
  CXML_EntityUpdate update;
  update.InitializeEntityUpdateRequest("CELL", "Label(x)", "", "", true);
  update.AddEntityUpdateRequest(5);
  standIn.ClearRequests();
  update.RunEntityUpdateRequest();
  update.RunEntityUpdateRequest();
  const std::vector<std::string> requests = standIn.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], requests[1]) << "the request stays as it was";
  EXPECT_NE(requests[0].find("<![CDATA[Label(x)]]>"), std::string::npos);
}

TEST(CXML_EntityUpdate, SendsNothingBeforeARequestWasStarted) {
  StandIn standIn;
  CXML_EntityUpdate update;
  EXPECT_EQ(ErrorOf([&] { update.AddEntityUpdateRequest(5); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { update.RunEntityUpdateRequest(); }), runtime::errObjectNotSet);
  EXPECT_TRUE(standIn.Requests().empty());
}

}  // namespace
}  // namespace askwire
