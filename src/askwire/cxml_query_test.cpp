// The SQL query object: requests byte-exact on the stand-in's journal, rows
// read typed over the real transport, forwarding through a second stand-in,
// and the loader's failures on fixture answers.
#include "askwire/cxml_query.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "askwire/cxml_error.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "askwire/testing_access.hpp"
#include "dataserver/client.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "toolbase/mutility_locale.hpp"

namespace askwire {

namespace {

using runtime::Variant;
using runtime::testing::At;
using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using testing::StandIn;

// The request expected for a statement without a host, spelled out here instead of built by
// BuildSqlRequest, so a change of a single byte there shows. `cdata` goes in as given: a statement
// holding "]]>" must be passed already split.
std::string SqlRequest(std::string_view cdata) {
  return "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[" + std::string(cdata) +
         "]]></SQL></QUERY>";
}

// The two spaces after 'DB' belong to the format: one stands in the template before $2, the other
// leads the first attribute. Timeout is a text, so a test states exactly the digits it expects on
// the wire.
std::string RemoteRequest(uint16_t port, std::string_view timeout, std::string_view sql) {
  return "<QUERY Type='DB'  RemoteHost=\"127.0.0.1\" RemotePort=\"" + std::to_string(port) +
         "\" RemoteUser=\"demo\" RemotePassword=\"demo\" RemoteTimeout=\"" + std::string(timeout) +
         "\"><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[" + std::string(sql) + "]]></SQL></QUERY>";
}

// Reads the row the recordset stands on, so what a check sees depends on the moves made before it.
const Variant& Value(const CXML_Query& q, std::string_view field) { return q.Fields()->Item(field)->Value(); }

// Turns the enum's code into the number a raised error carries, such as 28004 for
// xmlqResponseError.
constexpr int32_t Xmlq(xmlqErrNums code) { return MXML_Util::XmlqNumber(code); }

// Follows one query from the request's bytes to the typed values. The three rows are picked to
// show a text with an escaped bar, a Null text, an empty text, an empty date and an empty number.
TEST(CXML_Query, ReadsTheStatusViewTypedAndSendsTheRequestByteExact) {
  StandIn standIn;
  CXML_Query q;
  EXPECT_FALSE(q.IsOpen());
  q.Execute("UPDATE RG_TASKLIST SET MACHINENAME = '' WHERE ID = 203");
  // Execute shares SendRequest with Query but never calls LoadRecordset, so the recordset stays as
  // the constructor left it.
  EXPECT_FALSE(q.IsOpen()) << "Execute loads nothing";
  // OnlyRequest below is to see the query alone, so the UPDATE's entry has to leave the journal
  // first.
  standIn.ClearRequests();

  // ORDER BY fixes which row each MoveNext reaches. The computed column brings in a FLOAT field
  // beside the view's own INT, STRING and DATE ones.
  const std::string sql =
      "SELECT TASK_ID, REPORT_NAME, MACHINENAME, TASK_ENDED, REPORTSPECID * 0.5 AS HALF_SPEC FROM REPORT_STATUS_V "
      "WHERE TASK_ID IN (101, 102, 203) ORDER BY TASK_ID";
  q.Query(sql);
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest(sql));

  ASSERT_TRUE(q.IsOpen());
  EXPECT_EQ(q.RowCount(), 3);
  EXPECT_EQ(q.FieldCount(), 5);
  EXPECT_FALSE(q.BOF());
  const struct {
    const char* name;
    int32_t type;
    // The size is the declared Length, or 0 where none is declared; only a STRING of size 0 is
    // turned into another type.
    int32_t size;
  } fields[] = {{"TASK_ID", 3, 0}, {"REPORT_NAME", 200, 100}, {"MACHINENAME", 200, 64}, {"TASK_ENDED", 7, 0},
                {"HALF_SPEC", 5, 0}};
  for (const auto& f : fields) {
    EXPECT_EQ(q.Fields()->Item(f.name)->Type(), f.type) << f.name;
    EXPECT_EQ(q.Fields()->Item(f.name)->DefinedSize(), f.size) << f.name;
  }

  // The names are asked for in lower case here and in upper case further down: a field is found
  // either way.
  EXPECT_EQ(Value(q, "task_id"), Variant(101));
  // A plain bar inside a value would split the row, so it travels as character 127. RowValue turns
  // it back after SplitRow has cut the values apart.
  EXPECT_EQ(Value(q, "report_name"), Variant("Cell traffic|busy hour")) << "character 127 reads as |";
  EXPECT_EQ(Value(q, "machinename"), Variant("PC17"));
  EXPECT_EQ(Value(q, "task_ended"), Variant(At(2024, 3, 4, 6, 2, 41)));
  EXPECT_EQ(Value(q, "half_spec"), Variant(2500.5));
  q.MoveNext();
  // RowValue looks for this mark in text fields only, since there an empty value is a value of its
  // own. Numbers and dates use the empty text for Null.
  EXPECT_TRUE(Value(q, "MACHINENAME").IsNull()) << "character 5 is Null";
  EXPECT_EQ(Value(q, "HALF_SPEC"), Variant(2501.0));
  q.MoveNext();
  EXPECT_EQ(Value(q, "REPORT_NAME"), Variant("Capacity outlook"));
  EXPECT_EQ(Value(q, "MACHINENAME"), Variant("")) << "an empty text stays a text";
  EXPECT_TRUE(Value(q, "TASK_ENDED").IsNull()) << "an empty date is Null";
  EXPECT_TRUE(Value(q, "HALF_SPEC").IsNull()) << "an empty number is Null";
  q.MoveNext();
  EXPECT_TRUE(q.EOF_());
  // The position is past the last row here, yet the move succeeds because it starts at
  // adBookmarkFirst: row 101 plus one is row 102.
  q.Move(1);
  EXPECT_EQ(Value(q, "TASK_ID"), Variant(102)) << "Move counts from the first row by default";

  q.CloseRecset();
  EXPECT_FALSE(q.IsOpen());
  // A second close must do nothing: CloseRecset checks the state before it calls Close.
  q.CloseRecset();
  // Closing drops the fields too. LoadRecordset relies on this, as it appends the new fields right
  // after closing the old recordset.
  EXPECT_EQ(q.FieldCount(), 0);
}

TEST(CXML_Query, SqlWithCdataEndsAndMarkersArrivesIntact) {
  StandIn standIn;
  CXML_Query q;
  q.Query("SELECT 'a]]>b $1 $$' AS T FROM DUAL");
  // The "]]>" is cut after its first bracket: one section ends in "a]", the next starts with
  // "]>b", and joined they give the text back. $1 and $$ are also the template's marker signs, so
  // they must pass through SubstituteArgs as plain text.
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest("SELECT 'a]]]><![CDATA[]>b $1 $$' AS T FROM DUAL"));
  EXPECT_EQ(Value(q, "T"), Variant("a]]>b $1 $$"));
}

// ValidateServerResponse raises inside SendRequest, before LoadRecordset is reached, so an error
// answer cannot touch the rows already loaded.
TEST(CXML_Query, ServerErrorFillsTheRecordAndLeavesTheRowsAndExecuteLeavesThemToo) {
  StandIn standIn;
  CXML_Query q;
  q.Query("SELECT TASK_ID FROM REPORT_STATUS_V WHERE TASK_ID IN (101, 102) ORDER BY TASK_ID");
  // Leaves the first row, so that a reload or a stray MoveFirst during the failing calls would
  // show as 101 instead of 102.
  q.MoveNext();

  const runtime::ComError e = ErrorRaisedBy([&] { q.Query("SELECT * FROM MISSING_TABLE"); });
  EXPECT_EQ(e.Number(), Xmlq(xmlqResponseError));
  EXPECT_EQ(e.Description(), "ORA-00942: table or view does not exist");
  const CXML_Error& record = *MXML_Util::XMLError();
  // The record keeps the server's own number, 942 from ORA-00942, while the raised error carries
  // the library's number for any server error.
  EXPECT_EQ(record.Code(), 942);
  EXPECT_EQ(record.Message(), "ORA-00942: table or view does not exist");
  EXPECT_EQ(record.Originator(), "dataserver");
  EXPECT_EQ(record.VendorMessage(), "no such table: MISSING_TABLE");
  EXPECT_EQ(record.Data(), "SELECT * FROM MISSING_TABLE");
  EXPECT_FALSE(record.Context().empty());
  EXPECT_EQ(Value(q, "TASK_ID"), Variant(102)) << "the rows and the position stay";

  // A successful Execute replaces the parsed document but not the recordset, so the rows of the
  // earlier query outlive it.
  q.Execute("INSERT INTO RG_TASKLIST_TMP VALUES (1, 1)");
  EXPECT_EQ(ErrorOf([&] { q.Execute("INSERT INTO MISSING_TABLE VALUES (1)"); }), Xmlq(xmlqResponseError));
  EXPECT_EQ(q.RowCount(), 2);
  EXPECT_EQ(Value(q, "TASK_ID"), Variant(102));
}

// Two servers with separate tables show where a statement ran: the local one journals what the
// client sent, and the rows tell which database answered.
TEST(CXML_Query, ForwardsToASecondServerWithTheRemoteAttributes) {
  dataserver::ServerOptions localOptions = testing::JournalledOptions();
  localOptions.allowForward = true;
  StandIn local(localOptions);
  dataserver::testing::TestServer remote(testing::JournalledOptions());
  dataserver::Client direct = remote.LoggedIn();
  // The row is put in through a connection of its own to the remote, so the local table lacks it
  // and the local journal has no trace of it.
  direct.Exchange(dataserver::SqlRequest("INSERT INTO RG_TASKLIST_TMP VALUES (7, 70)"));

  const std::string sql = "SELECT JOB_ID, TASK_ID FROM RG_TASKLIST_TMP";
  CXML_Query q;
  q.Query(sql, "127.0.0.1", remote.Port(), "demo", "demo", 20);
  EXPECT_EQ(local.OnlyRequest(), RemoteRequest(remote.Port(), "20", sql));
  ASSERT_EQ(q.RowCount(), 1) << "the remote's rows";
  EXPECT_EQ(Value(q, "TASK_ID"), Variant(70));

  local.ClearRequests();
  q.Execute("DELETE FROM RG_TASKLIST_TMP", "127.0.0.1", remote.Port(), "demo", "demo");
  EXPECT_EQ(local.OnlyRequest(), RemoteRequest(remote.Port(), "0", "DELETE FROM RG_TASKLIST_TMP"))
      << "Execute's time-out is 0 unless given";
  // Without a host the Remote attributes are left out and the local server runs the statement
  // itself.
  q.Query(sql);
  EXPECT_EQ(q.RowCount(), 0) << "the local table never had the row";
  q.Query(sql, "127.0.0.1", remote.Port(), "demo", "demo");
  EXPECT_EQ(q.RowCount(), 0) << "the remote's row is deleted";

  local.ClearRequests();
  // BuildSqlRequest does not check the port. The refusal comes back as a server error in the
  // answer, which is why the request is in the journal.
  EXPECT_EQ(ErrorOf([&] { q.Query(sql, "127.0.0.1", 0, "demo", "demo"); }), Xmlq(xmlqResponseError));
  // The 60 is Query's default time-out, where Execute's is 0.
  EXPECT_EQ(local.OnlyRequest(), RemoteRequest(0, "60", sql)) << "port 0 is written as it is";
}

TEST(CXML_Query, LogsAForwardedQueryWithItsPasswordMasked) {
  dataserver::testing::TestServer remote;
  testing::LoggingThread log;
  std::string sent;
  runtime::testing::InFreshThread([&] {
    dataserver::ServerOptions options = testing::JournalledOptions();
    options.allowForward = true;
    StandIn local(options);
    log.StartLogging();
    CXML_Query q;
    q.Query("SELECT 1 AS ONE FROM DUAL", "127.0.0.1", remote.Port(), "demo", "demo", 20);
    sent = local.OnlyRequest();
  });
  EXPECT_EQ(sent, RemoteRequest(remote.Port(), "20", "SELECT 1 AS ONE FROM DUAL")) << "the wire is unchanged";
  std::string masked = sent;
  // The 21 characters replaced are the whole attribute: 14 for the name, 1 for the equals sign, 2
  // quotes and 4 for "demo". The mask is five stars for a password of four letters, so it does not
  // follow the password's length.
  masked.replace(masked.find("RemotePassword=\"demo\""), 21, "RemotePassword=\"*****\"");
  EXPECT_EQ(log.MessagesStartingWith("Data Sent: "), std::vector<std::string>{"Data Sent: " + masked});
}

// A fixture answer loaded through SetDocument and LoadRecordset.
void Load(CXML_Query& q, const std::string& answer, std::string_view className = {}) {
  auto document = std::make_shared<runtime::xml::Document>();
  // A failed ASSERT returns from this helper alone, not from the test that called it; the loader
  // is then not run and the test goes on.
  ASSERT_TRUE(document->loadXML(answer)) << answer;
  q.SetDocument(document);
  q.LoadRecordset(className);
}

// Name must stay the first attribute of CLASS, since a class asked for by name is matched against
// the first attribute, whatever it is called.
std::string Answer(std::string_view members, std::string_view data) {
  return "<RESPONSE Id=\"1\"><DATASET><SCHEMA><CLASS Name=\"ROW\">" + std::string(members) +
         "</CLASS></SCHEMA><DATA>" + std::string(data) + "</DATA></DATASET></RESPONSE>";
}

// The text goes in unsplit, so it must not hold "]]>". Class comes before Id because the loader
// tells a row's class by its first attribute.
std::string Row(std::string_view text) { return "<OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[" + std::string(text) + "]]></OBJECT>"; }

// With two fields a row needs exactly one bar: an empty text is then no value at all, while "1|2|"
// is three values.
const std::string kTwoInts = "<DATAMEMBER Name=\"A\" Type=\"INT\"/><DATAMEMBER Name=\"B\" Type=\"INT\"/>";

TEST(CXML_Query, LoaderFailuresRaiseTheirNumbersAndLeaveWhatTheStageAllows) {
  // Longer than the 500 characters the loader quotes. The case's "<RESPONSE><" takes 11 of them,
  // which leaves 489 for the name.
  const std::string longName(600, 'x');
  // How far the loader got. Kept: a block was not found, and nothing had changed yet. Closed: the
  // old recordset was closed and the new fields failed. OpenWithOneRow: the failure came while
  // reading DATA, after the good row before it had been added.
  enum After { Kept, Closed, OpenWithOneRow };
  // An empty description is not compared; those errors come from the recordset or the conversion,
  // not from the loader's own texts. BLOB is such a case: MapFieldType gives 0 for it, and the
  // recordset refuses that type.
  const struct {
    const char* what;
    std::string answer;
    int32_t number;
    std::string description;
    After after;
  } cases[] = {
      {"no schema", "<RESPONSE><DATASET/></RESPONSE>", Xmlq(xmlqSchemaMissing),
       "DOM Error: <RESPONSE><DATASET/></RESPONSE>", Kept},
      {"no schema, a long answer", "<RESPONSE><" + longName + "/></RESPONSE>", Xmlq(xmlqSchemaMissing),
       "DOM Error: <RESPONSE><" + longName.substr(0, 489), Kept},
      {"another block first", "<RESPONSE><DATASET><DATA/><SCHEMA/></DATASET></RESPONSE>", Xmlq(xmlqSchemaMissing),
       "SCHEMA block not in expected position in DOM", Kept},
      {"no class", "<RESPONSE><DATASET><SCHEMA/><DATA/></DATASET></RESPONSE>", Xmlq(xmlqClassMissing),
       "CLASS block not in expected position in DOM", Kept},
      {"another element first", "<RESPONSE><DATASET><SCHEMA><ID/><CLASS/></SCHEMA><DATA/></DATASET></RESPONSE>",
       Xmlq(xmlqClassMissing), "CLASS block not in expected position in DOM", Kept},
      {"no data", "<RESPONSE><DATASET><SCHEMA><CLASS/></SCHEMA></DATASET></RESPONSE>", Xmlq(xmlqDataMissing),
       "DATA block not in expected position in DOM", Kept},
      {"data misnamed", "<RESPONSE><DATASET><SCHEMA><CLASS/></SCHEMA><ROWS/></DATASET></RESPONSE>",
       Xmlq(xmlqDataMissing), "DATA block not in expected position in DOM", Kept},
      {"a member without Name", Answer("<DATAMEMBER Type=\"INT\"/>", ""), Xmlq(xmlqSchemaMissing),
       "DATAMEMBER without Name or Type", Closed},
      {"a member whose Type attribute is in lower case", Answer("<DATAMEMBER Name=\"A\" type=\"INT\"/>", ""),
       Xmlq(xmlqSchemaMissing), "DATAMEMBER without Name or Type", Closed},
      {"an unknown type", Answer("<DATAMEMBER Name=\"A\" Type=\"BLOB\"/>", ""), adErrInvalidArgument, "", Closed},
      {"a Length that is no number", Answer("<DATAMEMBER Name=\"A\" Type=\"STRING\" Length=\"x\"/>", ""),
       runtime::errTypeMismatch, "", Closed},
      {"an element that is no OBJECT", Answer(kTwoInts, Row("1|2") + "<ROW/>"), Xmlq(xmlqNonObjectElement),
       "Non-OBJECT Element in data", OpenWithOneRow},
      {"an element named as OBJECT and more", Answer(kTwoInts, Row("1|2") + "<OBJECTS/>"),
       Xmlq(xmlqNonObjectElement), "Non-OBJECT Element in data", OpenWithOneRow},
      {"an element named as the start of OBJECT", Answer(kTwoInts, Row("1|2") + "<OBJEC/>"),
       Xmlq(xmlqNonObjectElement), "Non-OBJECT Element in data", OpenWithOneRow},
      {"stray text", Answer(kTwoInts, Row("1|2") + "stray"), Xmlq(xmlqIllegalNodeType), "Illegal Node Type in data",
       OpenWithOneRow},
      {"a CDATA section", Answer(kTwoInts, Row("1|2") + "<![CDATA[1|2]]>"), Xmlq(xmlqIllegalNodeType),
       "Illegal Node Type in data", OpenWithOneRow},
      {"too few values", Answer(kTwoInts, Row("1|2") + Row("")), Xmlq(xmlqFieldCount), "Field count mismatch",
       OpenWithOneRow},
      {"too many values", Answer(kTwoInts, Row("1|2") + Row("1|2|")), Xmlq(xmlqFieldCount), "Field count mismatch",
       OpenWithOneRow},
      {"a value that is no number", Answer(kTwoInts, Row("1|2") + Row("3|x")), adErrDataConversion, "",
       OpenWithOneRow},
      {"an OBJECT with an element inside", Answer(kTwoInts, Row("1|2") + "<OBJECT Class=\"ROW\"><V/></OBJECT>"),
       25028, "Error Parsing Nested CDATA(1)", OpenWithOneRow},
  };
  for (const auto& c : cases) {
    CXML_Query q;
    Load(q, Answer("<DATAMEMBER Name=\"OLD\" Type=\"STRING\"/>", Row("before") + Row("rows")));
    // Stands on the second row, so Kept proves that the fields, the rows and the position all
    // survived.
    q.MoveNext();
    const runtime::ComError e = ErrorRaisedBy([&] { Load(q, c.answer); });
    EXPECT_EQ(e.Number(), c.number) << c.what;
    if (!c.description.empty()) {
      EXPECT_EQ(e.Description(), c.description) << c.what;
    }
    switch (c.after) {
      case Kept:
        EXPECT_EQ(Value(q, "OLD"), Variant("rows")) << c.what;
        break;
      case Closed: EXPECT_FALSE(q.IsOpen()) << c.what; break;
      case OpenWithOneRow:
        ASSERT_TRUE(q.IsOpen()) << c.what;
        // Rows are added one at a time as their OBJECT ends, so the "1|2" before the bad node
        // stays.
        EXPECT_EQ(q.RowCount(), 1) << c.what;
        break;
    }
  }
}

TEST(CXML_Query, DocumentInterfaceFailuresRaise91WithTheLoaderAsSource) {
  // Each load lacks a different node: the root element, the dataset under it, a class of the name
  // asked for, and the first attribute of an OBJECT. The last fails only because a class is named;
  // without a name the loader does not read attributes.
  const std::vector<std::function<void(CXML_Query&)>> loads = {
      [](CXML_Query& q) {
        q.SetDocument(std::make_shared<runtime::xml::Document>());
        q.LoadRecordset({});
      },
      [](CXML_Query& q) { Load(q, "<RESPONSE/>"); },
      [](CXML_Query& q) { Load(q, Answer(kTwoInts, Row("1|2")), "OTHER"); },
      [](CXML_Query& q) { Load(q, Answer(kTwoInts, "<OBJECT><![CDATA[1|2]]></OBJECT>"), "ROW"); },
  };
  for (const auto& load : loads) {
    CXML_Query q;
    const runtime::ComError e = ErrorRaisedBy([&] { load(q); });
    EXPECT_EQ(e.Number(), runtime::errObjectNotSet);
    EXPECT_EQ(e.Source(), "CXML_Query.LoadRecordset");
  }
  CXML_Query q;
  // No document at all is told apart from an empty one: it raises the loader's own schema error
  // instead of 91.
  q.SetDocument(nullptr);
  const runtime::ComError e = ErrorRaisedBy([&] { q.LoadRecordset({}); });
  EXPECT_EQ(e.Number(), Xmlq(xmlqSchemaMissing));
  EXPECT_EQ(e.Description(), "DOM Error: Unknown");
}

TEST(CXML_Query, LoadsFieldsOfEveryDeclaredFormAndEmptyValues) {
  CXML_Query q;
  // An answer without rows still opens the recordset. BOF and EOF are then both true, and the
  // loader skips its MoveFirst.
  Load(q, Answer(kTwoInts, ""));
  EXPECT_TRUE(q.IsOpen());
  EXPECT_EQ(q.RowCount(), 0);
  EXPECT_TRUE(q.BOF());
  EXPECT_TRUE(q.EOF_());

  // A STRING with no Length or with 0 becomes the long text type with size -1. Type is read in any
  // case, but the element name DATAMEMBER is not: the lower-case member adds no field, so the row
  // has seven values for eight members.
  Load(q, Answer("<DATAMEMBER Name=\"NOLEN\" Type=\"STRING\"/><DATAMEMBER Name=\"ZERO\" Type=\"STRING\" Length=\"0\"/>"
                 "<DATAMEMBER Name=\"TWENTY\" Type=\"string\" Length=\"20\"/>"
                 "<DATAMEMBER Name=\"WIDE\" Type=\"STRING\" Length=\"40000\"/><DATAMEMBER Name=\"T\" Type=\"TIME\"/>"
                 "<DATAMEMBER Name=\"F\" Type=\"FLOAT\"/><DATAMEMBER Name=\"D\" Type=\"Double\"/>"
                 "<datamember Name=\"IGNORED\" Type=\"INT\"/>",
                 "<!-- skipped -->" + Row("a|b|c|" + std::string(40001, 'w') + "|2024/02/30 24:00:00|2.5|-1e-3")));
  const struct {
    const char* name;
    int32_t type;
    int32_t size;
  } declared[] = {{"NOLEN", 201, -1}, {"ZERO", 201, -1}, {"TWENTY", 200, 20}, {"WIDE", 200, 40000},
                  {"T", 7, 0},        {"F", 5, 0},       {"D", 5, 0}};
  ASSERT_EQ(q.FieldCount(), 7);
  for (const auto& d : declared) {
    EXPECT_EQ(q.Fields()->Item(d.name)->Type(), d.type) << d.name;
    EXPECT_EQ(q.Fields()->Item(d.name)->DefinedSize(), d.size) << d.name;
  }
  // One character more than the declared 40000, and the value is not cut.
  EXPECT_EQ(Value(q, "WIDE"), Variant(std::string(40001, 'w')));
  // February 2024 has 29 days, so day 30 runs on to March 1. 24:00:00 is 86400 seconds, which
  // modulo 86400 is 0 and adds no further day.
  EXPECT_EQ(Value(q, "T"), Variant(At(2024, 3, 1))) << "the day carries; 24:00:00 is midnight of the same day";
  EXPECT_EQ(Value(q, "D"), Variant(-0.001));

  // In a one-field class an empty text is one empty value, not a field count mismatch. RowValue
  // then keeps it as a text for STRING and makes it Null for the other types.
  for (const auto& [type, empty] : std::vector<std::pair<std::string, Variant>>{
           {"STRING", Variant("")}, {"INT", Variant::Null()}, {"DOUBLE", Variant::Null()}, {"DATE", Variant::Null()}}) {
    Load(q, Answer("<DATAMEMBER Name=\"ONLY\" Type=\"" + type + "\"/>", Row("")));
    ASSERT_EQ(q.RowCount(), 1) << type;
    EXPECT_EQ(Value(q, "ONLY"), empty) << type;
  }
}

TEST(CXML_Query, ReadsNumbersInTheServersFormWhateverTheDecimalSeparator) {
  runtime::RegionalSettings settings;
  // Comma and point trade places here, so a conversion that followed the regional settings would
  // misread "2.5" and "1,234.5".
  settings.DecimalSymbol = ",";
  settings.DigitGroupingSymbol = ".";
  runtime::testing::ScopedRegional regional(settings);
  CXML_Query q;
  Load(q, Answer("<DATAMEMBER Name=\"N\" Type=\"FLOAT\"/><DATAMEMBER Name=\"I\" Type=\"INT\"/>",
                 Row("2.5|25") + Row("0.30000000000000004|-7") + Row("1,234.5|1,000")));
  // The second number needs all 17 digits to differ from 0.3, so it shows that no precision is
  // lost. In the third row the commas count as digit grouping.
  const std::vector<std::pair<double, int32_t>> expected = {{2.5, 25}, {0.30000000000000004, -7}, {1234.5, 1000}};
  for (const auto& [n, i] : expected) {
    EXPECT_EQ(Value(q, "N"), Variant(n));
    EXPECT_EQ(Value(q, "I"), Variant(i));
    q.MoveNext();
  }
}

TEST(CXML_Query, ReadsServerDatesAsTheUtilityObjectDoes) {
  CXML_Query q;
  std::string rows;
  // ServerDate checks digits and ranges but not the separators, so the dashed text is read
  // directly too. Year 99 and month 13 go on to NativeDateTime. 99:99:99 is 362439 seconds, modulo
  // 86400 is 16839, or 04:40:39 on the same day. Before the zero date 1899/12/30 plain addition
  // would fail: 1899/12/29 18:00 is -1.75, not -1 + 0.75.
  const std::vector<std::string> texts = {"2024/03/04",          "2024/03/04 06:02:41", "1999-12-31T23:59:59",
                                          "2024/02/30 00:00:01", "0099/01/01",          "2024/13/01 12:00:00",
                                          "2024/03/04 99:99:99", "2024/03/04 23:59:59", "1899/12/30 00:00:01",
                                          "1899/12/29 18:00:00", "1850/06/15 23:59:59", "0100/01/01 00:00:01",
                                          "9999/12/31 23:59:59"};
  for (const std::string& text : texts) rows += Row(text);
  Load(q, Answer("<DATAMEMBER Name=\"D\" Type=\"DATE\"/>", rows));
  for (const std::string& text : texts) {
    // NativeDateTime sets the expected value, as ServerDate's direct reading is a shortcut that
    // must give the same date.
    EXPECT_EQ(Value(q, "D"), Variant(toolbase::GUtility.NativeDateTime(text, false))) << text;
    q.MoveNext();
  }
}

TEST(CXML_Query, LoadsTheNamedClassOnly) {
  CXML_Query q;
  // The class is found by its first attribute whatever its element is called, so a TABLE serves as
  // well as a CLASS. The OBJECT of class A is passed over before its text is split, so it need not
  // fit B's fields.
  Load(q,
       "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"A\"><DATAMEMBER Name=\"X\" Type=\"INT\"/></CLASS>"
       "<TABLE Name=\"B\"><DATAMEMBER Name=\"Y\" Type=\"STRING\"/></TABLE></SCHEMA><DATA>"
       "<OBJECT Class=\"A\"><![CDATA[1]]></OBJECT><OBJECT Class=\"B\"><![CDATA[one]]></OBJECT>"
       "<OBJECT Class=\"B\"><![CDATA[two]]></OBJECT></DATA></DATASET></RESPONSE>",
       "B");
  EXPECT_EQ(q.RowCount(), 2);
  EXPECT_EQ(Value(q, "Y"), Variant("one"));
  EXPECT_EQ(ErrorOf([&] { q.Fields()->Item("X"); }), adErrItemNotFound);
}

// The class is told by the first attribute, whole: one that starts as the
// name asked for, or is the start of it, is another class.
TEST(CXML_Query, TellsTheNamedClassByItsWholeName) {
  // The names differ by length and by case only. The OBJECT with an empty Class does have a first
  // attribute, so it is skipped as another class and does not raise 91.
  const std::string answer =
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"B\"><DATAMEMBER Name=\"Y\" Type=\"STRING\"/></CLASS>"
      "<CLASS Name=\"BB\"><DATAMEMBER Name=\"Y\" Type=\"STRING\"/></CLASS>"
      "<CLASS Name=\"b\"><DATAMEMBER Name=\"Y\" Type=\"STRING\"/></CLASS></SCHEMA><DATA>"
      "<OBJECT Class=\"B\"><![CDATA[b]]></OBJECT><OBJECT Class=\"BB\"><![CDATA[bb]]></OBJECT>"
      "<OBJECT Class=\"\"><![CDATA[none]]></OBJECT><OBJECT Class=\"b\"><![CDATA[lower]]></OBJECT>"
      "</DATA></DATASET></RESPONSE>";
  for (const std::string_view className : {"B", "BB", "b"}) {
    CXML_Query q;
    Load(q, answer, className);
    EXPECT_EQ(q.RowCount(), 1) << className;
  }
  CXML_Query q;
  Load(q, answer, "BB");
  // A count of one would also hold if the wrong row were taken, so the value is checked as well.
  EXPECT_EQ(Value(q, "Y"), Variant("bb"));
}

TEST(CXML_Query, ReadsRowTextsInEveryFormTheServerWritesThem) {
  // Apart from "plain" and "lower", these rows go through ChildCDATAText: they are not one lone
  // CDATA section, or they hold a line end. The parser turns line ends into a single "\n", and the
  // joined text has them as "\r\n". An OBJECT without children gives one empty value.
  const struct {
    std::string object;
    std::string value;
  } rows[] = {
      {"<OBJECT Class=\"A\"><![CDATA[plain]]></OBJECT>", "plain"},
      {"<OBJECT Class=\"A\"><![CDATA[a]]]><![CDATA[]>b]]></OBJECT>", "a]]>b"},
      {"<OBJECT Class=\"A\"><![CDATA[one\ntwo\r\nthree]]></OBJECT>", "one\r\ntwo\r\nthree"},
      {"<OBJECT Class=\"A\"><!-- c --><![CDATA[after]]></OBJECT>", "after"},
      {"<OBJECT Class=\"A\"><![CDATA[before]]><!-- c --></OBJECT>", "before"},
      {"<OBJECT Class=\"A\"></OBJECT>", ""},
      {"<object Class=\"A\"><![CDATA[lower]]></object>", "lower"},
  };
  std::string data = "<!-- first -->";
  // The skipped B objects test the loader's lazy walk. It must count them as well to land on the
  // right OBJECT: the second A row is the third element, so the walk moves three times. Comments
  // are not counted.
  for (const auto& row : rows) data += row.object + "<!-- between --><OBJECT Class=\"B\"><![CDATA[skipped]]></OBJECT>";
  const std::string answer =
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"A\"><DATAMEMBER Name=\"V\" Type=\"STRING\"/></CLASS></SCHEMA><DATA>" +
      data + "</DATA></DATASET></RESPONSE>";
  CXML_Query q;
  Load(q, answer, "A");
  ASSERT_EQ(q.RowCount(), static_cast<int32_t>(std::size(rows)));
  for (const auto& row : rows) {
    EXPECT_EQ(Value(q, "V"), Variant(row.value)) << row.object;
    q.MoveNext();
  }
}

// The whole name has to match: INTEGER is not taken for INT, and an unknown or empty type gives 0.
TEST(CXML_Query, MapsDeclaredTypesInUpperCase) {
  const std::vector<std::pair<std::string, int32_t>> types = {
      {"STRING", 200}, {"string", 200}, {"INT", 3},    {"Date", 7}, {"TIME", 7},
      {"FLOAT", 5},    {"double", 5},   {"INTEGER", 0}, {"", 0}};
  for (const auto& [type, number] : types) EXPECT_EQ(testing::CXML_QueryAccess::MapFieldType(type), number) << type;
}

}  // namespace
}  // namespace askwire
