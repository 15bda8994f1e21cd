// The bulk insert builder: the request text piece by piece, and a finished
// request filling PM_STRINGTABLE on the stand-in.
#include "askwire/cxml_bulkinsert.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "askwire/cxml_query.hpp"
#include "askwire/gxml_query.hpp"
#include "askwire/test_support.hpp"
#include "runtime/testing/dates.hpp"
#include "toolbase/cstring.hpp"

namespace askwire {
namespace {

using runtime::Variant;
using testing::StandIn;

// Stops inside the open SCHEMA, which AppendClassEnd closes later.
const std::string kOpening =
    "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><BULKINSERT><SCHEMA>";

// The finished request for the long-text table with one row.
const std::string kStringTableRequest =
    "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><BULKINSERT><SCHEMA>"
    "<CLASS Name='PM_StringTable'> <DATAMEMBER Type='INT' Name='Id'/><DATAMEMBER Type='INT' Name='Ordinal'/>"
    "<DATAMEMBER Type='STRING' Name='StringData'/></CLASS></SCHEMA><DATA>"
    "<OBJECT Class='PM_StringTable'><![CDATA[7|1|first chunk]]></OBJECT></DATA></BULKINSERT></QUERY>";

// Leaves the request open inside DATA, ready for rows; the caller still has to call Terminate.
void StringTableClass(CXML_BulkInsert& bulk) {
  bulk.Initialize();
  bulk.AppendClassStart("PM_StringTable");
  bulk.AppendField("Id", "INT");
  bulk.AppendField("Ordinal", "INT");
  bulk.AppendField("StringData", "STRING");
  bulk.AppendClassEnd();
}

// Each case runs its calls on a new builder and compares the whole text, so a stray blank or a
// changed attribute order fails it.
TEST(CXML_BulkInsert, WritesEachPieceAsItStands) {
  const struct {
    const char* what;
    std::function<void(CXML_BulkInsert&)> build;
    std::string text;
  } cases[] = {
      {"nothing yet", [](CXML_BulkInsert&) {}, ""},
      {"opening", [](CXML_BulkInsert& b) { b.Initialize(); }, kOpening},
      {"opening with the date format", [](CXML_BulkInsert& b) { b.InitializeForDates(); },
       "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/>"
       "<SET_VALUE Name='DB.DateTimeFormat' Value='%Y/%m/%d'/><BULKINSERT><SCHEMA>"},
      {"Initialize discards what came before",
       [](CXML_BulkInsert& b) {
         // The date variant comes first so that its DateTimeFormat line would show up in the
         // result if Initialize only appended.
         b.InitializeForDates();
         b.AppendClassStart("T");
         b.Initialize();
       },
       kOpening},
      {"class start with its blank, Type before Name",
       [](CXML_BulkInsert& b) {
         // Without Initialize the text begins at CLASS, which keeps the expected piece short.
         b.AppendClassStart("T");
         b.AppendField("C", "DATE");
       },
       "<CLASS Name='T'> <DATAMEMBER Type='DATE' Name='C'/>"},
      {"names unescaped", [](CXML_BulkInsert& b) { b.AppendField("a'<&", "x\""); },
       "<DATAMEMBER Type='x\"' Name='a'<&'/>"},
      {"a row with a CDATA end is split in two sections", [](CXML_BulkInsert& b) { b.AppendObject("T", "a]]>b|c"); },
       "<OBJECT Class='T'><![CDATA[a]]]><![CDATA[]>b|c]]></OBJECT>"},
      {"order is not checked",
       [](CXML_BulkInsert& b) {
         // The closing tags come out in call order, though the result is not well-formed XML.
         b.Terminate();
         b.AppendClassEnd();
       },
       "</DATA></BULKINSERT></QUERY></CLASS></SCHEMA><DATA>"},
      {"the long-text table",
       [](CXML_BulkInsert& b) {
         StringTableClass(b);
         b.AppendObject("PM_StringTable", "7|1|first chunk");
         b.Terminate();
       },
       kStringTableRequest},
  };
  for (const auto& c : cases) {
    CXML_BulkInsert bulk;
    c.build(bulk);
    EXPECT_EQ(bulk.Query()->Value(), c.text) << c.what;
  }

  CXML_BulkInsert bulk;
  // Taken before anything is appended, so the last check can see the row arrive through this same
  // pointer.
  const std::shared_ptr<toolbase::CString> buffer = bulk.Query();
  EXPECT_EQ(buffer->Padding(), 4096);
  EXPECT_TRUE(bulk.AppendObject("T", "1").IsEmpty());
  EXPECT_EQ(buffer->Value(), "<OBJECT Class='T'><![CDATA[1]]></OBJECT>") << "Query hands out the buffer itself";
}

TEST(CXML_BulkInsert, FillsTheLongTextTableWithValuesReadBackUnchanged) {
  StandIn standIn;
  CXML_BulkInsert bulk;
  StringTableClass(bulk);
  bulk.AppendObject("PM_StringTable", "7|1|first chunk");
  bulk.Terminate();
  GXML_Query.ExecuteXMLRequest(bulk.Query()->Value());
  // Compared before the second request is sent below, while this is the only insert made.
  EXPECT_EQ(standIn.OnlyRequest(), kStringTableRequest);

  // "|" inside a value travels as character 127.
  const std::string values[] = {"a\x7f" "b", "x]]>y", "]]>]]>", "ünïcode ✓"};
  // Starts over through Initialize, which empties the buffer; otherwise the first row would be
  // sent a second time.
  StringTableClass(bulk);
  // The first request used ordinal 1, so these rows get 2 to 5 and ORDER BY returns them in the
  // order of the array.
  int32_t ordinal = 2;
  for (const std::string& value : values) {
    bulk.AppendObject("PM_StringTable", "7|" + std::to_string(ordinal++) + "|" + value);
  }
  bulk.Terminate();
  GXML_Query.ExecuteXMLRequest(bulk.Query()->Value());

  CXML_Query q;
  q.Query("SELECT ORDINAL, STRINGDATA FROM PM_STRINGTABLE WHERE ID = 7 ORDER BY ORDINAL");
  // One row from the first request and four from the second. A wrong count ends the test here,
  // before the rows are stepped through.
  ASSERT_EQ(q.RowCount(), 5);
  // The query already stands on its first row, so the loop below moves on before each read.
  EXPECT_EQ(q.Fields()->Item("STRINGDATA")->Value(), Variant("first chunk"));
  // The same values as sent, except that the first comes back with "|" where character 127 went
  // in.
  for (const char* expected : {"a|b", "x]]>y", "]]>]]>", "ünïcode ✓"}) {
    q.MoveNext();
    EXPECT_EQ(q.Fields()->Item("STRINGDATA")->Value(), Variant(expected));
  }
}

// Writes a date as text and reads it back as a date value.
TEST(CXML_BulkInsert, DatesFollowTheDeclaredFormat) {
  StandIn standIn;
  CXML_BulkInsert bulk;
  bulk.InitializeForDates();
  bulk.AppendClassStart("TASK_STATUS");
  bulk.AppendField("JOB_ID", "INT");
  bulk.AppendField("STATUS_TIME", "DATE");
  bulk.AppendClassEnd();
  // Day and month differ, so reading them in the wrong order would give 3 May instead of 5 March
  // and fail the check.
  bulk.AppendObject("TASK_STATUS", "9|2024/03/05");
  bulk.Terminate();
  GXML_Query.ExecuteXMLRequest(bulk.Query()->Value());
  CXML_Query q;
  q.Query("SELECT STATUS_TIME FROM TASK_STATUS WHERE JOB_ID = 9");
  EXPECT_EQ(q.Fields()->Item("STATUS_TIME")->Value(), Variant(runtime::testing::At(2024, 3, 5)));
}

}  // namespace
}  // namespace askwire
