// The query collection: one query per class of an answer, keys as text, and
// Query against the stand-in.
#include "askwire/nxml_query.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "askwire/cxml_error.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using testing::StandIn;

// The objects of the two classes are interleaved, so a load that ignored Class would mix them: ids
// 1 and 3 belong to A, id 2 to B. A bar parts the cells of a row, so b|2 fills Y with b and Z with
// 2.
const std::string kTwoClasses =
    "<RESPONSE Id=\"4\"><DATASET><SCHEMA><CLASS Name=\"A\"><DATAMEMBER Name=\"X\" Type=\"INT\"/></CLASS>"
    "<CLASS Name=\"B\"><DATAMEMBER Name=\"Y\" Type=\"STRING\" Length=\"10\"/><DATAMEMBER Name=\"Z\" Type=\"INT\"/>"
    "</CLASS></SCHEMA><DATA><OBJECT Class=\"A\" Id=\"1\"><![CDATA[1]]></OBJECT>"
    "<OBJECT Class=\"B\" Id=\"2\"><![CDATA[b|2]]></OBJECT><OBJECT Class=\"A\" Id=\"3\"><![CDATA[3]]></OBJECT>"
    "</DATA></DATASET></RESPONSE>";

// The first field's values of a query's rows, as text.
std::vector<std::string> FirstColumn(CXML_Query& q) {
  std::vector<std::string> values;
  for (q.MoveFirst(); !q.EOF_(); q.MoveNext()) values.push_back(runtime::CStr(q.Fields()->Item(0)->Value()));
  return values;
}

// Reads each query's TableName, not its key; after a Load the two are the same class name, so this
// gives the keys in the order of adding.
std::vector<std::string> Keys(const NXML_Query& queries) {
  std::vector<std::string> names;
  for (const auto& query : queries) names.push_back(query->TableName());
  return names;
}

TEST(NXML_Query, LoadMakesOneQueryPerClassWithItsOwnRows) {
  NXML_Query queries;
  queries.Load(kTwoClasses);
  ASSERT_EQ(queries.Count(), 2);
  EXPECT_EQ(Keys(queries), (std::vector<std::string>{"A", "B"}));
  CXML_Query& a = *queries.Item(Variant("a"));
  CXML_Query& b = *queries.Item(Variant("B"));
  EXPECT_EQ(a.TableName(), "A");
  EXPECT_EQ(FirstColumn(a), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(b.FieldCount(), 2);
  EXPECT_EQ(FirstColumn(b), std::vector<std::string>{"b"});
  EXPECT_EQ(queries.XML(), "") << "a Load alone leaves it";

  // The second load stops at its first class, since "A" is already a key, so B is not reached and
  // the count stays 2.
  EXPECT_EQ(ErrorOf([&] { queries.Load(kTwoClasses); }), runtime::errDuplicateKey);
  EXPECT_EQ(queries.Count(), 2);

  // Loader errors end the load; the classes before stay.
  std::string mismatch = kTwoClasses;
  // B's row now has three cells for its two members, while A's rows are untouched: A is loaded and
  // added before B raises.
  mismatch.replace(mismatch.find("b|2"), 3, "b|2|x");
  queries.RemoveAll();
  EXPECT_EQ(ErrorOf([&] { queries.Load(mismatch); }), MXML_Util::XmlqNumber(xmlqFieldCount));
  EXPECT_EQ(Keys(queries), std::vector<std::string>{"A"});

  // The texts break the walk in Load at different steps: no root element, no DATASET, no SCHEMA, a
  // CLASS without a first attribute, and a text node, which has no attributes to read.
  for (const char* bad : {"", "not xml", "<RESPONSE/>", "<RESPONSE><DATASET/></RESPONSE>",
                          "<RESPONSE><DATASET><SCHEMA><CLASS/></SCHEMA><DATA/></DATASET></RESPONSE>",
                          "<RESPONSE><DATASET><SCHEMA>text</SCHEMA><DATA/></DATASET></RESPONSE>"}) {
    EXPECT_EQ(ErrorOf([&] { queries.Load(bad); }), runtime::errObjectNotSet) << bad;
  }
  // The one left is A from the mismatched load; none of the bad texts added to it.
  EXPECT_EQ(queries.Count(), 1);
}

TEST(NXML_Query, KeysAreTextsAndKeylessKeysTheCount) {
  NXML_Query queries;
  const auto first = std::make_shared<CXML_Query>();
  const auto second = std::make_shared<CXML_Query>();
  EXPECT_TRUE(queries.Add(first));
  EXPECT_TRUE(queries.Add(second));
  EXPECT_EQ(queries.Item(Variant(0)), first) << "the key 0, not a position";
  EXPECT_EQ(queries.Item(Variant(1)), second);
  EXPECT_FALSE(queries.Add(nullptr));
  EXPECT_FALSE(queries.Add(nullptr, Variant("x")));
  EXPECT_EQ(queries.Count(), 2);

  queries.Remove(Variant("0"));
  // Only key "1" is left after the removal, so the count gives 1 again and the keyless add
  // collides; the add under a key of its own further down does not.
  EXPECT_EQ(ErrorOf([&] { queries.Add(first); }), runtime::errDuplicateKey) << "the count, 1, is a key";
  EXPECT_EQ(ErrorOf([&] { queries.Item(Variant(0)); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { queries.Remove(Variant(0)); }), runtime::errInvalidProcedureCall);
  EXPECT_TRUE(queries.Add(first, Variant("Cells")));
  EXPECT_EQ(queries.Item(Variant("CELLS")), first);
  EXPECT_EQ(queries.Count(), 2);
  queries.RemoveAll();
  queries.RemoveAll();
  EXPECT_EQ(queries.Count(), 0);
}

TEST(NXML_Query, QuerySendsItsTextAndLoadsTheCheckedAnswer) {
  // NXML_Query holds no connection of its own and sends through GXMLProc, so the server has to be
  // up before the first Query.
  StandIn standIn;
  NXML_Query queries;
  queries.Query("task_status", false);
  EXPECT_EQ(standIn.OnlyRequest(), "  <QUERY Id=\"task_status\"/>") << "the transport wraps a bare id";
  ASSERT_EQ(queries.Count(), 1);
  CXML_Query& rows = *queries.Item(Variant("row"));
  EXPECT_EQ(rows.TableName(), "ROW");
  EXPECT_EQ(rows.RowCount(), 11);

  // The same request's answer on a connection of its own: the same Id, the same text.
  dataserver::Client raw = dataserver::Client("127.0.0.1", standIn.Port());
  ASSERT_TRUE(raw.Login("demo", "demo"));
  EXPECT_EQ(queries.XML(), raw.Exchange("  <QUERY Id=\"task_status\"/>"));

  // Cleared so that OnlyRequest below sees the failing query alone, without the requests made so
  // far.
  standIn.ClearRequests();
  const std::string failing = "<QUERY Type='DB'><SQL><![CDATA[SELECT * FROM MISSING_TABLE]]></SQL></QUERY>";
  EXPECT_EQ(ErrorOf([&] { queries.Query(failing, false); }), MXML_Util::XmlqNumber(xmlqResponseError));
  EXPECT_EQ(MXML_Util::XMLError()->Code(), 942);
  EXPECT_EQ(standIn.OnlyRequest(), failing);
  EXPECT_NE(ErrorOf([&] { queries.Query("task_status", true); }), 0) << "sent bare, which the server cannot read";
  EXPECT_EQ(queries.Count(), 1) << "failed queries add nothing";
}

TEST(NXML_Query, QueryRaisesParseFailedForAnAnswerThatIsNoXml) {
  // The first scripted answer serves the login, the second the query, so the text that does not
  // parse reaches Query and not LogInTo.
  testing::ScriptedServer server({"<RESPONSE Id=\"1\"><LOGIN Name=\"demo\"/></RESPONSE>", "not <xml"});
  testing::LogInTo(server);
  NXML_Query queries;
  const runtime::ComError e = runtime::testing::ErrorRaisedBy([&] { queries.Query("task_status", false); });
  EXPECT_EQ(e.Number(), MXML_Util::XmlqNumber(xmlqParseFailed));
  EXPECT_EQ(e.Description(), "XML Parser could not load document");
  EXPECT_EQ(e.Source(), "");
  EXPECT_EQ(queries.Count(), 0);
  markupworks::GXMLProc.InitializeSocket();
}

}  // namespace
}  // namespace askwire
