// The stored-query package VQ_QUERY over raw frames, and OUT arguments that a
// PROCEDURE request leaves out coming back at the end of the answer.
#include "dataserver/procedures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/xml.hpp"

namespace dataserver {
namespace {

using testing::TestServer;

// A PROCEDURE request with unnamed arguments, as the scenario queries send them.
std::string Call(std::string_view name, const std::vector<std::pair<std::string, std::string>>& args) {
  // Name, value and type go into the request as they stand, without escaping, so a caller that
  // wants markup characters in a value passes them as XML entities.
  std::string request = "<QUERY Type=\"DB\"><PROCEDURE Name=\"" + std::string(name) + "\">";
  for (const auto& [value, type] : args) request += "<ARG Value=\"" + value + "\" Type=\"" + type + "\" Name=\"\"/>";
  return request + "</PROCEDURE></QUERY>";
}

// The answer without its RESPONSE element, or "ERROR <code>".
std::string Body(const std::string& answer) {
  // The child of the document element is returned as XML text, so the tests compare attribute
  // order and spelling too. An ERROR element without a Code attribute gives "ERROR " with nothing
  // after it.
  runtime::xml::Document doc;
  if (!doc.loadXML(answer)) return "<not XML>";
  const runtime::xml::Node first = doc.documentElement().firstChild();
  if (first.nodeName() == "ERROR") return "ERROR " + first.getAttribute("Code").value_or("");
  return first.xml();
}

// The rows of a query, "row:text" joined by ",".
std::string Rows(Client& client, int id) {
  // The rows are read back through a plain SQL request and not through the package, so the tests
  // see what the tables hold. A query without rows gives an empty string.
  const auto table = answers::ReadDataset(client.Exchange(
      SqlRequest("SELECT QUERY_ROW || ':' || QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = " + std::to_string(id) +
                 " ORDER BY QUERY_ROW")));
  if (!table) return "<no rows answer>";
  std::string rows;
  for (const auto& row : table->rows) rows += (rows.empty() ? "" : ",") + row[0].value_or("NULL");
  return rows;
}

// The stored queries in id order as "id=name", joined by commas: two queries give "1='A',2='C'".
std::string Names(Client& client) {
  const auto table = answers::ReadDataset(
      client.Exchange(SqlRequest("SELECT QUERY_ID || '=' || QUERY_NAME FROM VQQ_QUERY ORDER BY QUERY_ID")));
  std::string names;
  for (const auto& row : table->rows) names += (names.empty() ? "" : ",") + row[0].value_or("NULL");
  return names;
}

// Checks both ways an OUT argument comes back: appended with its declared name and type when the
// request leaves it out, or in its own place when the request has a slot for it.
TEST(VqQuery, NewQueryReturnsItsIdAsAFurtherArgument) {
  TestServer server;
  Client client = server.LoggedIn();
  EXPECT_EQ(Body(client.Exchange(Call("vq_query.New_Query", {{"'Q'", "string"}}))),
            "<PROCEDURE Name=\"vq_query.New_Query\"><ARG Value=\"'Q'\" Type=\"string\" Name=\"\"/>"
            "<ARG Value=\"1\" Type=\"NUMBER\" Name=\"p_query_id\"/></PROCEDURE>");
  // The filled slot keeps the type and the empty name that the request gave it: "int", not the
  // declared NUMBER. The procedure is found in either case, and the answer repeats the name as it
  // was sent.
  EXPECT_EQ(Body(client.Exchange(Call("VQ_QUERY.NEW_QUERY", {{"second", "string"}, {"", "int"}}))),
            "<PROCEDURE Name=\"VQ_QUERY.NEW_QUERY\"><ARG Value=\"second\" Type=\"string\" Name=\"\"/>"
            "<ARG Value=\"2\" Type=\"int\" Name=\"\"/></PROCEDURE>")
      << "an OUT argument the request gives takes the value in its place";
  EXPECT_EQ(Names(client), "1='Q',2=second") << "the name as sent, quotes included";
  // The request leaves out i_delete, which is an IN parameter with a default, so nothing is
  // appended and the element stays empty.
  EXPECT_EQ(Body(client.Exchange(Call("RG_TERMINATE_TASKLIST", {}))), "<PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"/>")
      << "a defaulted IN argument stays out of the answer";
}

// Checks that added text follows Set_Query, that numbering goes on per query after switching back
// and forth, and that another connection does not see the choice.
TEST(VqQuery, AddQueryTextAppendsRowsToTheConnectionsCurrentQuery) {
  TestServer server;
  Client client = server.LoggedIn();
  client.Exchange(Call("vq_query.New_Query", {{"'A'", "string"}}));
  client.Exchange(Call("vq_query.New_Query", {{"'B'", "string"}}));
  // Two queries exist by now, but creating one does not make it current; that takes Set_Query.
  EXPECT_EQ(Body(client.Exchange(Call("vq_query.Add_Query_Text", {{"x", "string"}}))), "ERROR 20021")
      << "no current query yet";

  EXPECT_EQ(Body(client.Exchange(Call("vq_query.Set_Query", {{"1", "integer"}}))),
            "<PROCEDURE Name=\"vq_query.Set_Query\"><ARG Value=\"1\" Type=\"integer\" Name=\"\"/></PROCEDURE>");
  client.Exchange(Call("vq_query.Add_Query_Text", {{"&lt;QUERY&gt; ", "string"}}));
  client.Exchange(Call("vq_query.Add_Query_Text", {{"a|b&amp;c", "string"}}));
  client.Exchange(Call("vq_query.Set_Query", {{"2", "integer"}}));
  client.Exchange(Call("vq_query.Add_Query_Text", {{"other", "string"}}));
  // Query 1 already has rows 1 and 2, so the text added after coming back to it becomes row 3,
  // although query 2 got a row in between.
  client.Exchange(Call("vq_query.Set_Query", {{"1", "integer"}}));
  client.Exchange(Call("vq_query.Add_Query_Text", {{"&lt;/QUERY&gt;", "string"}}));
  // The entities arrive decoded, and the space at the end of the first text is kept.
  EXPECT_EQ(Rows(client, 1), "1:<QUERY> ,2:a|b&c,3:</QUERY>");
  EXPECT_EQ(Rows(client, 2), "1:other");

  // The first connection still has query 1 as its current one while this second login has none.
  Client other = server.LoggedIn();
  EXPECT_EQ(Body(other.Exchange(Call("vq_query.Add_Query_Text", {{"x", "string"}}))), "ERROR 20021")
      << "the current query belongs to the connection that set it";
}

// Follows one query and its copy through clearing and deleting, reading both tables after the
// steps to see that the other query is left alone.
TEST(VqQuery, ClearCopyAndDeleteChangeTheTablesAndRefuseUnknownIds) {
  TestServer server;
  Client client = server.LoggedIn();
  client.Exchange(Call("vq_query.New_Query", {{"'A'", "string"}}));
  client.Exchange(Call("vq_query.Set_Query", {{"1", "integer"}}));
  client.Exchange(Call("vq_query.Add_Query_Text", {{"one", "string"}}));
  client.Exchange(Call("vq_query.Add_Query_Text", {{"two", "string"}}));

  // The request gives two of the three arguments, so the new id 2 comes back as an appended
  // p_new_id.
  EXPECT_EQ(Body(client.Exchange(Call("vq_query.Copy_Query", {{"1", "integer"}, {"'C'", "string"}}))),
            "<PROCEDURE Name=\"vq_query.Copy_Query\"><ARG Value=\"1\" Type=\"integer\" Name=\"\"/>"
            "<ARG Value=\"'C'\" Type=\"string\" Name=\"\"/><ARG Value=\"2\" Type=\"NUMBER\" Name=\"p_new_id\"/>"
            "</PROCEDURE>");
  EXPECT_EQ(Names(client), "1='A',2='C'");
  EXPECT_EQ(Rows(client, 2), "1:one,2:two");

  client.Exchange(Call("vq_query.Clear_Query", {{"1", "integer"}}));
  EXPECT_EQ(Rows(client, 1), "");
  EXPECT_EQ(Names(client), "1='A',2='C'") << "cleared, not deleted";
  // No new Set_Query is needed here: clearing removes the rows but leaves query 1 the current one.
  client.Exchange(Call("vq_query.Add_Query_Text", {{"again", "string"}}));
  EXPECT_EQ(Rows(client, 1), "1:again") << "rows count from 1 again";

  client.Exchange(Call("vq_query.Delete_Query", {{"1", "integer"}}));
  EXPECT_EQ(Names(client), "2='C'");
  EXPECT_EQ(Rows(client, 1), "");
  // The copy has rows of its own, so deleting its source does not touch them.
  EXPECT_EQ(Rows(client, 2), "1:one,2:two");
  // The code differs from the 20021 of a connection that has chosen no query: here one was chosen,
  // but its id no longer exists.
  EXPECT_EQ(Body(client.Exchange(Call("vq_query.Add_Query_Text", {{"x", "string"}}))), "ERROR 20022")
      << "the current query has gone";

  for (const char* name : {"vq_query.Set_Query", "vq_query.Clear_Query", "vq_query.Delete_Query"}) {
    EXPECT_EQ(Body(client.Exchange(Call(name, {{"99", "integer"}}))), "ERROR 20022") << name;
  }
  EXPECT_EQ(Body(client.Exchange(Call("vq_query.Copy_Query", {{"99", "integer"}, {"'D'", "string"}}))),
            "ERROR 20022");
  // Had the copy made its VQQ_QUERY row before finding the source missing, and kept it, a query
  // named 'D' would show up here.
  EXPECT_EQ(Names(client), "2='C'") << "a refused copy leaves nothing";
}

}  // namespace
}  // namespace dataserver
