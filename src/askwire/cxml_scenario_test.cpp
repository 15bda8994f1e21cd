// Scenario queries: the stored rows on the stand-in's VQQ_QUERY_TEXT, the
// requests byte-exact on its journal, the generated class queries, the
// excluded-member expression, and returned ids that are no numbers.
#include "askwire/cxml_scenario.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "askwire/cxml_error.hpp"
#include "askwire/cxml_excludeddatamember.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "askwire/testing_access.hpp"
#include "runtime/testing/errors.hpp"
#include "toolbase/cstring.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorOf;
using testing::CXML_ScenarioAccess;
using testing::StandIn;

// The text is taken as given, so callers write the comma before each id themselves. An empty
// string gives a list that exists but holds nothing, which the class treats differently from a
// null pointer: the first is simply absent from the query, the second raises an error.
std::shared_ptr<toolbase::CString> Ids(std::string_view ids) {
  auto list = std::make_shared<toolbase::CString>();
  list->Value(ids);
  return list;
}

// Sets only the entity's own level. Tests that need parent levels call AddParent on the result.
std::shared_ptr<CXML_ExcludedDataMember> Excluded(std::string_view ownIds) {
  auto excluded = std::make_shared<CXML_ExcludedDataMember>();
  excluded->Initialize(Ids(ownIds));
  return excluded;
}

// A procedure call of the package as the class sends it.
std::string Call(std::string_view procedure, std::vector<std::pair<std::string, std::string>> args) {
  // Values are pasted in unescaped, so a caller must pass them as they look inside the attribute,
  // with entities for quotes and angle brackets. Every argument gets an empty name, because the
  // class sends its arguments by position.
  std::string request = "<QUERY Type=\"DB\"><PROCEDURE Name=\"vq_query." + std::string(procedure) + "\">";
  for (const auto& [value, type] : args) request += "<ARG Value=\"" + value + "\" Type=\"" + type + "\" Name=\"\"/>";
  return request + "</PROCEDURE></QUERY>";
}

// The spaces around the equals sign and the one at the end belong to the stored row; the
// comparisons are byte-exact.
const std::string kQueryRow = "<QUERY Type = \"GATEWAY\"> ";
// Only AddScenarioQuery writes this second row. A query that has been cleared goes without it,
// which shifts the later rows up by one.
const std::string kSetValueRow = "<SET_VALUE Name=\"GATEWAY.SpecialMembers\" Value=\"1\"/> ";

// The stored rows of a query, in row order.
std::vector<std::string> Rows(int32_t id) {
  // Reading the rows is a query of its own. The tests compare the journal before they call this,
  // or clear it afterwards, so that this select does not turn up among the expected requests.
  CXML_Query q;
  q.Query("SELECT QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = " + std::to_string(id) + " ORDER BY QUERY_ROW");
  std::vector<std::string> rows;
  // EOF_ is tested before the first read, so a query without rows gives an empty vector; the
  // delete test relies on that.
  for (; !q.EOF_(); q.MoveNext()) rows.push_back(runtime::CStr(q.Fields()->Item(0)->Value()));
  return rows;
}

// Lists each stored query as id=name. The single quotes that the class puts around a name are
// stored with it, so query 1 named Q reads 1='Q'.
std::vector<std::string> Names() {
  CXML_Query q;
  q.Query("SELECT QUERY_ID || '=' || QUERY_NAME FROM VQQ_QUERY ORDER BY QUERY_ID");
  std::vector<std::string> names;
  for (; !q.EOF_(); q.MoveNext()) names.push_back(runtime::CStr(q.Fields()->Item(0)->Value()));
  return names;
}

TEST(CXML_Scenario, AddScenarioQueryCreatesTheQueryWithItsTwoOpeningRows) {
  StandIn standIn;
  CXML_Scenario scenario;
  EXPECT_EQ(scenario.AddScenarioQuery("Q"), 1);
  // The order matters: New_Query returns the id, Set_Query makes it the current query, and
  // Add_Query_Text carries no id at all, so a row sent before Set_Query would not be tied to this
  // query.
  EXPECT_EQ(standIn.Requests(),
            (std::vector<std::string>{
                Call("New_Query", {{"'Q'", "string"}}),
                Call("Set_Query", {{"1", "integer"}}),
                Call("Add_Query_Text", {{"&lt;QUERY Type = &quot;GATEWAY&quot;&gt; ", "string"}}),
                Call("Add_Query_Text",
                     {{"&lt;SET_VALUE Name=&quot;GATEWAY.SpecialMembers&quot; Value=&quot;1&quot;/&gt; ", "string"}}),
            }));
  EXPECT_EQ(Rows(1), (std::vector<std::string>{kQueryRow, kSetValueRow}));
  EXPECT_EQ(scenario.AddScenarioQuery("it's"), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1='Q'", "2='it's'"})) << "quotes inside the name are not doubled";
}

TEST(CXML_Scenario, ClassTextsAreStoredInRowsOf4000Bytes) {
  StandIn standIn;
  CXML_Scenario scenario;
  // Length of the class text with an empty filter. The filter goes in once and unescaped, so each
  // filter byte lengthens the text by exactly one, and a filter of N - base bytes makes a text of
  // N bytes. The other arguments must stay the same as in the loop below, or the sizes no longer
  // add up.
  const size_t base =
      CXML_ScenarioAccess::BuildExpressClassQuery(scenario, "CELL", "", "dn", "lb", "ord", true, true).size();
  // The cases sit on the edges of the cut: 4000 bytes fill one row with no empty row after it,
  // 4001 spill one byte, and 8000 fill two rows exactly. In the last case the two characters take
  // 2 + 3 bytes, so the text has 3999 + 5 = 4004 bytes but only 4001 characters; the expected 4000
  // and 4 show that bytes are counted.
  const struct {
    std::string filter;
    std::vector<size_t> rows;
  } cases[] = {
      {std::string(4000 - base, 'x'), {4000}},
      {std::string(4001 - base, 'x'), {4000, 1}},
      {std::string(8000 - base, 'x'), {4000, 4000}},
      // A row may end inside a character: the rows join to the same bytes.
      {std::string(3999 - base, 'x') + "é✓", {4000, 4}},
  };
  for (const auto& c : cases) {
    // Each case gets a query of its own, so its rows start afresh behind the two opening rows. The
    // repeated name does no harm, as queries are told apart by id.
    const int32_t id = scenario.AddScenarioQuery("rows");
    scenario.AddExpressScenarioQueryText(id, "CELL", c.filter, "dn", "lb", "ord", true, true);
    const std::string text =
        CXML_ScenarioAccess::BuildExpressClassQuery(scenario, "CELL", c.filter, "dn", "lb", "ord", true, true);
    std::vector<std::string> rows = Rows(id);
    // The 2 stands for the opening rows. This is an ASSERT because the loop below indexes rows[i +
    // 2] and must not run past the end.
    ASSERT_EQ(rows.size(), c.rows.size() + 2) << c.filter.size();
    std::string joined;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(rows[i + 2].size(), c.rows[i]) << c.filter.size();
      joined += rows[i + 2];
    }
    EXPECT_EQ(joined, text);
  }
}

TEST(CXML_Scenario, GeneratesTheClassQueries) {
  // No StandIn is needed, because the class text is generated on the client and nothing is sent.
  CXML_Scenario scenario;
  const auto build = [&](std::string_view linked, std::string_view unlinkedParents, std::string_view unlinked,
                         std::string_view excluded, bool hasName, bool hasParent) {
    return CXML_ScenarioAccess::BuildClassQuery(scenario, "CELL", *Ids(linked), *Ids(unlinkedParents), *Ids(unlinked),
                                                *Excluded(excluded), "dn", "lb", "ord", hasName, hasParent);
  };
  // Each list is pasted directly behind the member it is compared with, which is why it starts
  // with a comma: ",1,2" after Id gives inGroup(Id,1,2). With both filter lists present, the
  // parent condition and Active are bracketed together, so the entities listed by id pass even
  // when they are not active.
  EXPECT_EQ(build(",1,2", ",3", ",4", ",5", true, true),
            "<CLASS Name='CELL'> <FILTER><![CDATA[inGroup(Id,1,2) OR (!inGroup(ParentId,3) AND Active)]]></FILTER> "
            "<ID/> <PARENT/> <SORT Order='Ascending'><![CDATA[ord]]></SORT> "
            "<DATAMEMBER Name='DefaultName'><![CDATA[dn]]></DATAMEMBER> <DATAMEMBER Name='Name'/> "
            "<DATAMEMBER Name='Label'><![CDATA[lb]]></DATAMEMBER> "
            "<DATAMEMBER Name='Order'><![CDATA[ord]]></DATAMEMBER> "
            "<DATAMEMBER Name='Active'/> <DATAMEMBER Name='Placeholder'/> "
            "<DATAMEMBER Name='Unlinked'><![CDATA[inGroup(Id,4) OR !Active]]></DATAMEMBER> "
            "<DATAMEMBER Name='Excluded'><![CDATA[inGroup(Id,5)]]></DATAMEMBER> </CLASS> ");
  // With every list empty, the filter falls back to Active, Unlinked to !Active and Excluded to
  // the constant 0. Without a name, both the Name and the Label member are left out, so the label
  // expression goes unused; without a parent, the PARENT element is left out.
  EXPECT_EQ(build("", "", "", "", false, false),
            "<CLASS Name='CELL'> <FILTER><![CDATA[Active]]></FILTER> <ID/> "
            "<SORT Order='Ascending'><![CDATA[ord]]></SORT> <DATAMEMBER Name='DefaultName'><![CDATA[dn]]></DATAMEMBER> "
            "<DATAMEMBER Name='Order'><![CDATA[ord]]></DATAMEMBER> <DATAMEMBER Name='Active'/> "
            "<DATAMEMBER Name='Placeholder'/> <DATAMEMBER Name='Unlinked'><![CDATA[!Active]]></DATAMEMBER> "
            "<DATAMEMBER Name='Excluded'><![CDATA[0]]></DATAMEMBER> </CLASS> ");
  // Cuts out the filter element with both its tags; 9 is the length of the closing tag. A text
  // without a filter would make substr throw, which fails the test.
  const auto filterOf = [](const std::string& text) {
    const size_t start = text.find("<FILTER>");
    return text.substr(start, text.find("</FILTER>") + 9 - start);
  };
  // A list of ids alone replaces the Active condition instead of adding to it, unlike the case
  // above where both lists are empty.
  EXPECT_EQ(filterOf(build(",1", "", "", "", true, true)), "<FILTER><![CDATA[inGroup(Id,1)]]></FILTER>");
  EXPECT_EQ(filterOf(build("", ",3", "", "", true, true)),
            "<FILTER><![CDATA[!inGroup(ParentId,3) AND Active]]></FILTER>");

  // The express form takes no id lists, so Unlinked is the constant 1 and Excluded the constant 0.
  // An empty filter is still written, as an empty section, and does not turn into Active.
  EXPECT_EQ(CXML_ScenarioAccess::BuildExpressClassQuery(scenario, "SITE", "", "dn", "lb", "ord", true, false),
            "<CLASS Name='SITE'> <FILTER><![CDATA[]]></FILTER> <ID/> <SORT Order='Ascending'><![CDATA[ord]]></SORT> "
            "<DATAMEMBER Name='DefaultName'><![CDATA[dn]]></DATAMEMBER> <DATAMEMBER Name='Name'/> "
            "<DATAMEMBER Name='Label'><![CDATA[lb]]></DATAMEMBER> "
            "<DATAMEMBER Name='Order'><![CDATA[ord]]></DATAMEMBER> "
            "<DATAMEMBER Name='Active'/> <DATAMEMBER Name='Placeholder'/> "
            "<DATAMEMBER Name='Unlinked'><![CDATA[1]]></DATAMEMBER> "
            "<DATAMEMBER Name='Excluded'><![CDATA[0]]></DATAMEMBER> </CLASS> ");

  // The excluded member's buffer is live.
  const auto excluded = Excluded(",5");
  // The text is appended after Initialize and still reaches the query, so the builder has to read
  // the buffer at the time of the build and not keep an earlier copy.
  excluded->sExcludedEntities()->Append(" OR Placeholder");
  const std::string text = CXML_ScenarioAccess::BuildClassQuery(scenario, "CELL", *Ids(""), *Ids(""), *Ids(""),
                                                                *excluded, "dn", "lb", "ord", false, false);
  EXPECT_NE(text.find("<DATAMEMBER Name='Excluded'><![CDATA[inGroup(Id,5) OR Placeholder]]></DATAMEMBER> "),
            std::string::npos);
}

TEST(CXML_Scenario, StoresClassTextsAndTheClosingRowAndRunsTheJoinedRowsOnTheServer) {
  StandIn standIn;
  CXML_Scenario scenario;
  const int32_t id = scenario.AddScenarioQuery("cells");
  scenario.AddScenarioQueryText(id, "CELL", Ids(",1"), Ids(""), Ids(""), Excluded(""), "dn", "lb", "ord", false,
                                false);
  scenario.AddExpressScenarioQueryText(id, "SITE", "Active", "dn", "lb", "ord", true, true);
  scenario.TerminateScenarioQuery(id);
  const std::vector<std::string> rows = Rows(id);
  // Two opening rows, one row for each of the two classes, as both texts stay below 4000 bytes,
  // and the closing row.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[2].starts_with("<CLASS Name='CELL'> <FILTER><![CDATA[inGroup(Id,1)]]></FILTER> ")) << rows[2];
  EXPECT_TRUE(rows[3].starts_with("<CLASS Name='SITE'> <FILTER><![CDATA[Active]]></FILTER> ")) << rows[3];
  EXPECT_EQ(rows[4], "</QUERY>");

  // The answer's Id counts the requests, including the login, which the journal does not list. The
  // count must be taken before ClearRequests empties the journal; the run itself then has the
  // number before + 1.
  const size_t before = standIn.Requests().size() + 1;  // the login's too
  standIn.ClearRequests();
  const std::string answer = scenario.RunScenarioQuery(id);
  EXPECT_EQ(standIn.OnlyRequest(),
            "<QUERY Type=\"DB\" RerunQuery=\"yes\"> <SQL Query=\"select query_text from vqq_query_text where "
            "query_id = 1 order by query_row\"/> </QUERY>");
  // The stand-in has no scenario gateway: its refusal of the GATEWAY type,
  // returned as it came, shows that the joined rows were run as a request.
  EXPECT_EQ(answer,
            "<RESPONSE Status=\"ERROR\" Id=\"" + std::to_string(before + 1) +
                "\"><ERROR Message=\"Requests of type 'GATEWAY' (gateway and event requests) are not supported\" "
                "Context=\"GATEWAY\" Originator=\"dataserver\" Code=\"0\" VendorMessage=\"\" Data=\"\"/></RESPONSE>");

  // The second argument changes nothing but the RerunQuery attribute; the SQL stays the same.
  standIn.ClearRequests();
  scenario.RunScenarioQuery(id, "no");
  EXPECT_EQ(standIn.OnlyRequest(),
            "<QUERY Type=\"DB\" RerunQuery=\"no\"> <SQL Query=\"select query_text from vqq_query_text where "
            "query_id = 1 order by query_row\"/> </QUERY>");
}

TEST(CXML_Scenario, ClearCopyAndDeleteChangeTheStoredQueries) {
  StandIn standIn;
  CXML_Scenario scenario;
  const int32_t id = scenario.AddScenarioQuery("A");
  scenario.AddExpressScenarioQueryText(id, "CELL", "Active", "dn", "lb", "ord", false, false);

  standIn.ClearRequests();
  EXPECT_EQ(scenario.CopyScenarioQuery(id, "B"), 2);
  // Copying makes the copy the current query on the server. The writes to query 1 further down
  // must therefore select it again, or their rows would go to query 2.
  EXPECT_EQ(standIn.Requests(), (std::vector<std::string>{Call("Copy_Query", {{"1", "integer"}, {"'B'", "string"}}),
                                                          Call("Set_Query", {{"2", "integer"}})}))
      << "the copy is named, no row is written";
  EXPECT_EQ(Names(), (std::vector<std::string>{"1='A'", "2='B'"}));
  EXPECT_EQ(Rows(2), Rows(1));

  scenario.ClearScenarioQuery(id);
  EXPECT_EQ(Rows(id), std::vector<std::string>{kQueryRow}) << "only the first row is written again";
  scenario.AddExpressScenarioQueryText(id, "CELL", "Active", "dn", "lb", "ord", false, false);
  scenario.TerminateScenarioQuery(id);
  const std::vector<std::string> rows = Rows(id);
  // Opening row, class text and closing row: one fewer than in a new query, as the SET_VALUE row
  // is gone.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], kQueryRow);
  EXPECT_EQ(rows[2], "</QUERY>");

  standIn.ClearRequests();
  scenario.DeleteScenarioQuery(2);
  EXPECT_EQ(standIn.OnlyRequest(), Call("Delete_Query", {{"2", "integer"}}));
  EXPECT_EQ(Names(), std::vector<std::string>{"1='A'"});
  // Deleting takes the rows away together with the name and leaves the other query's rows alone.
  EXPECT_TRUE(Rows(2).empty());
  EXPECT_EQ(Rows(1).size(), 3u);

  // Deleting the same id twice is an error from the server, not a silent success. XMLError is read
  // after the failing call, since that call is what fills in the server's code.
  EXPECT_EQ(ErrorOf([&] { scenario.DeleteScenarioQuery(2); }), MXML_Util::XmlqNumber(xmlqResponseError));
  EXPECT_EQ(MXML_Util::XMLError()->Code(), 20022);
}

TEST(CXML_Scenario, ListsThatAreNothingSendNothing) {
  StandIn standIn;
  CXML_Scenario scenario;
  const auto ids = Ids(",1");
  const auto excluded = Excluded("");
  // Each call passes null in just one place and valid objects elsewhere, so each pointer's check
  // is tested by itself. The last two cover the excluded member's own methods.
  const std::function<void()> calls[] = {
      [&] { scenario.AddScenarioQueryText(1, "C", nullptr, ids, ids, excluded, "", "", "", true, true); },
      [&] { scenario.AddScenarioQueryText(1, "C", ids, nullptr, ids, excluded, "", "", "", true, true); },
      [&] { scenario.AddScenarioQueryText(1, "C", ids, ids, nullptr, excluded, "", "", "", true, true); },
      [&] { scenario.AddScenarioQueryText(1, "C", ids, ids, ids, nullptr, "", "", "", true, true); },
      [&] { excluded->Initialize(nullptr); },
      [&] { excluded->AddParent(nullptr); },
  };
  for (const auto& call : calls) EXPECT_EQ(ErrorOf(call), runtime::errObjectNotSet);
  // An empty journal shows that the pointers are checked first: a later check would already have
  // let a Set_Query through.
  EXPECT_TRUE(standIn.Requests().empty());
}

TEST(CXML_Scenario, ReturnedIdsThatAreNoNumbersRaiseTheConversionErrorBeforeAnyRow) {
  const std::string login = "<RESPONSE Id=\"1\"><LOGIN Name=\"demo\"/></RESPONSE>";
  // Builds an answer with the name argument first and the argument under test, which carries the
  // id, last.
  const auto returning = [](std::string_view procedure, std::string_view lastArg) {
    return "<RESPONSE Id=\"2\"><PROCEDURE Name=\"vq_query." + std::string(procedure) +
           "\"><ARG Value=\"'Q'\" Type=\"string\" Name=\"\"/>" + std::string(lastArg) + "</PROCEDURE></RESPONSE>";
  };
  // Three ways for an id to fail: a text is a type mismatch, a missing Value attribute reads as
  // Null, and 4294967296 is 2 to the power of 32, which would become 0 if it were merely truncated
  // to 32 bits.
  const struct {
    const char* what;
    std::string answer;
    std::function<void(CXML_Scenario&)> call;
    int32_t error;
  } cases[] = {
      {"new query, a text", returning("New_Query", "<ARG Value=\"abc\" Type=\"NUMBER\" Name=\"p_query_id\"/>"),
       [](CXML_Scenario& s) { s.AddScenarioQuery("Q"); }, runtime::errTypeMismatch},
      {"new query, no value", returning("New_Query", "<ARG Type=\"NUMBER\" Name=\"p_query_id\"/>"),
       [](CXML_Scenario& s) { s.AddScenarioQuery("Q"); }, runtime::errInvalidUseOfNull},
      {"new query, beyond 32 bits", returning("New_Query", "<ARG Value=\"4294967296\" Type=\"NUMBER\" Name=\"\"/>"),
       [](CXML_Scenario& s) { s.AddScenarioQuery("Q"); }, runtime::errOverflow},
      {"copy, a text", returning("Copy_Query", "<ARG Value=\"1 2\" Type=\"NUMBER\" Name=\"p_new_id\"/>"),
       [](CXML_Scenario& s) { s.CopyScenarioQuery(1, "Q"); }, runtime::errTypeMismatch},
  };
  for (const auto& c : cases) {
    // The answers are used up in order, the first by the login and the second by the call under
    // test, so each case needs a server of its own.
    testing::ScriptedServer server({login, c.answer});
    testing::LogInTo(server);
    CXML_Scenario scenario;
    EXPECT_EQ(ErrorOf([&] { c.call(scenario); }), c.error) << c.what;
    // The two are the login and the procedure call; a Set_Query or a row would be the third.
    EXPECT_EQ(server.Requests().size(), 2u) << c.what << ": nothing is sent after the answer";
    // GXMLProc is global and outlives this case's server, so its socket is set up anew before the
    // next case logs in.
    markupworks::GXMLProc.InitializeSocket();
  }
}

// The position in levels is the depth: 0 compares Id, 1 ParentId, 2 ParentId.ParentId. An empty
// level adds no term and no OR but still counts, so in the last case ",4" at position 3 is
// compared with three ParentId steps.
TEST(CXML_ExcludedDataMember, BuildsTheExpressionLevelByLevel) {
  const struct {
    std::vector<std::string> levels;  // own ids, then one per parent
    std::string expression;
  } cases[] = {
      {{""}, ""},
      {{",1"}, "inGroup(Id,1)"},
      {{"", ",2"}, "inGroup(ParentId,2)"},
      {{",1", ",2", ",3"}, "inGroup(Id,1) OR inGroup(ParentId,2) OR inGroup(ParentId.ParentId,3)"},
      {{",1", ",2", "", ",4"}, "inGroup(Id,1) OR inGroup(ParentId,2) OR inGroup(ParentId.ParentId.ParentId,4)"},
  };
  for (const auto& c : cases) {
    CXML_ExcludedDataMember excluded;
    excluded.Initialize(Ids(c.levels[0]));
    for (size_t i = 1; i < c.levels.size(); ++i) excluded.AddParent(Ids(c.levels[i]));
    EXPECT_EQ(excluded.sExcludedEntities()->Value(), c.expression) << c.expression;
  }

  CXML_ExcludedDataMember excluded;
  EXPECT_EQ(excluded.sExcludedEntities()->Value(), "");
  excluded.Initialize(Ids(",1"));
  excluded.AddParent(Ids(",2"));
  // The second Initialize must reset the depth as well as the text: ",3" is then compared with
  // ParentId, where a depth left over from before would give ParentId.ParentId.
  excluded.Initialize(Ids(""));
  excluded.AddParent(Ids(",3"));
  EXPECT_EQ(excluded.sExcludedEntities()->Value(), "inGroup(ParentId,3)") << "Initialize starts over";
  EXPECT_EQ(excluded.sExcludedEntities(), excluded.sExcludedEntities()) << "the buffer itself";
}

}  // namespace
}  // namespace askwire
