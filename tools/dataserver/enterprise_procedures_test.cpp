// The enterprise, mail, lengthy-report and scenario-copy routines over raw
// frames; functions called in SQL through the same bodies; routines hidden
// by `omitted` as on an older server.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataserver/answers.hpp"
#include "dataserver/client.hpp"
#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {
namespace {

using testing::TestServer;

using Args = std::vector<std::pair<std::string, std::string>>;

// Values go into the attributes as they are, so callers must pass text that needs no XML escaping.
// For a function, the first pair is an empty slot that comes back holding the result.
std::string Call(std::string_view name, const Args& args) {
  std::string request = "<QUERY Type=\"DB\"><PROCEDURE Name=\"" + std::string(name) + "\">";
  for (const auto& [value, type] : args) request += "<ARG Value=\"" + value + "\" Type=\"" + type + "\"/>";
  return request + "</PROCEDURE></QUERY>";
}

// The ERROR answer's code, or "".
std::string ErrorCode(const std::string& answer) {
  runtime::xml::Document doc;
  // Text that does not parse yields a non-empty string, so callers that test for "" treat it as a
  // failure.
  if (!doc.loadXML(answer)) return "<not XML>";
  const runtime::xml::Node first = doc.documentElement().firstChild();
  // An ERROR without a Code gives "?" rather than "", which would read as success.
  return first.nodeName() == "ERROR" ? first.getAttribute("Code").value_or("?") : "";
}

// The values of a PROCEDURE answer's ARGs ("NULL" for none), or "ERROR n".
std::vector<std::string> Returned(Client& client, std::string_view name, const Args& args) {
  const std::string answer = client.Exchange(Call(name, args));
  // A refusal comes back as a single element, so callers may take [0] or back() and see the error
  // in either place.
  if (const std::string code = ErrorCode(answer); !code.empty()) return {"ERROR " + code};
  runtime::xml::Document doc;
  doc.loadXML(answer);
  std::vector<std::string> values;
  // The first firstChild is the element below the root, the second its first ARG. Inputs are
  // answered along with outputs, in call order.
  for (runtime::xml::Node arg = doc.documentElement().firstChild().firstChild(); arg; arg = arg.nextSibling()) {
    values.push_back(arg.getAttribute("Value").value_or("NULL"));
  }
  return values;
}

// The first value of a query's first row ("NULL", "<no row>"), or "ERROR n".
std::string One(Client& client, const std::string& sql) {
  const std::string answer = client.Exchange(SqlRequest(sql));
  // Errors are sorted out before the dataset is read, so a refused query shows its code and is not
  // mistaken for an empty table.
  if (const std::string code = ErrorCode(answer); !code.empty()) return "ERROR " + code;
  const auto table = answers::ReadDataset(answer);
  if (!table || table->rows.empty()) return "<no row>";
  return table->rows[0][0].value_or("NULL");
}

// ASSERT_EQ needs a function returning void, and it leaves only this helper: the calling test
// records the failure and goes on.
void Exec(Client& client, const std::string& sql) {
  const std::string answer = client.Exchange(SqlRequest(sql));
  ASSERT_EQ(ErrorCode(answer), "") << sql << "\n" << answer;
}

using Values = std::vector<std::string>;

// The steps build on each other: a new server numbers the entities from 1, so Region is 1 and
// Cell, added below it, is 2, and the later calls use these numbers.
TEST(EnterpriseRoutines, CommonEntitiesAndTheirEquivalences) {
  TestServer server;
  Client client = server.LoggedIn();
  EXPECT_EQ(One(client, "SELECT EA_LAST_ENTITY_UPDATE() FROM DUAL"), "NULL");
  EXPECT_EQ(Returned(client, "EA_Client.Add_Common_Entity", {{"", "integer"}, {"Region", "string"}, {"0", "integer"}}),
            (Values{"1", "Region", "0"}));
  EXPECT_EQ(Returned(client, "EA_Client.Add_Common_Entity", {{"", "integer"}, {"Cell", "string"}, {"1", "integer"}})[0],
            "2");
  EXPECT_NE(One(client, "SELECT EA_LAST_ENTITY_UPDATE() FROM DUAL"), "NULL") << "a change stamps ENTITY";
  EXPECT_EQ(Returned(client, "EA_Client.Reparent_Common_Entity", {{"2", "integer"}, {"0", "integer"}}),
            (Values{"2", "0"}));
  // Parent 0 is kept as NULL. Region was added that way and Cell has just been moved there, which
  // makes two.
  EXPECT_EQ(One(client, "SELECT count(*) FROM EA_COMMON_ENTITY WHERE PARENT_ID IS NULL"), "2");
  EXPECT_EQ(Returned(client, "EA_DD.EA_Add_Entity_EQV", {{"16", "integer"}, {"Cell", "string"}, {"c1", "string"}}),
            (Values{"16", "Cell", "c1"}));
  // The entity is looked up by name, so an unknown one is refused with a code of its own.
  EXPECT_EQ(Returned(client, "EA_DD.EA_Add_Entity_EQV", {{"16", "integer"}, {"Nope", "string"}, {"x", "string"}}),
            Values{"ERROR 20014"});
  EXPECT_EQ(One(client, "SELECT EA_Client.Entity_Has_Equiv(2) FROM DUAL"), "1") << "callable in SQL";
  // Called as a procedure, the function needs the empty leading slot for its result; in SQL it
  // takes the entity number alone.
  EXPECT_EQ(Returned(client, "EA_Client.Entity_Has_Equiv", {{"", "integer"}, {"1", "integer"}})[0], "0");
  EXPECT_EQ(Returned(client, "EA_Client.Remove_Common_Entity", {{"2", "integer"}}), Values{"ERROR 2292"})
      << "referenced by an equivalence";
  // Region can go: it has no equivalence, and Cell no longer hangs below it.
  EXPECT_EQ(Returned(client, "EA_Client.Remove_Common_Entity", {{"1", "integer"}}), Values{"1"});
}

TEST(EnterpriseRoutines, ServerGroupReasonsAndExportMarks) {
  TestServer server;
  Client client = server.LoggedIn();
  Exec(client, "INSERT INTO EA_SERVER_GROUP (ID, NAME, INVALID_REASON) VALUES (2, 'Old', 'Server S1 is gone')");
  EXPECT_EQ(One(client, "SELECT EA_Client.IsServerGroupDocumentValid( 2,0,1,1 ) FROM DUAL"), "Server S1 is gone");
  // NULL means there is no reason against the group. An ID that was never inserted here, 9, gets
  // the same answer.
  EXPECT_EQ(One(client, "SELECT EA_Client.IsServerGroupDocumentValid( 1,0,1,1 ) FROM DUAL"), "NULL");
  EXPECT_EQ(One(client, "SELECT EA_Client.IsServerGroupDocumentValid( 9,0,1,1 ) FROM DUAL"), "NULL");

  // The mark is for group 5, server 3 and user 7, in the order the lambda below takes them.
  Exec(client, "INSERT INTO EA_EXP_REQUIRED VALUES (5, 3, 7, '2024-03-04 06:00:00')");
  const auto required = [&](const char* group, const char* server, const char* user, const char* time) {
    return Returned(client, "EA_EXP.Export_Required",
                    {{"", "integer"}, {group, "integer"}, {server, "integer"}, {user, "integer"}, {time, "string"}})[0];
  };
  // A mark counts when it is at or after the time asked for: 06:00:00 still finds it, one second
  // later does not.
  EXPECT_EQ(required("5", "3", "7", "2024-03-04 06:00:00"), "1");
  EXPECT_EQ(required("5", "0", "7", "2024-03-01 00:00:00"), "1") << "server 0: any";
  EXPECT_EQ(required("5", "4", "7", "2024-03-01 00:00:00"), "0");
  EXPECT_EQ(required("5", "3", "7", "2024-03-04 06:00:01"), "0") << "the mark is earlier";
  EXPECT_EQ(required("5", "3", "8", "2024-03-01 00:00:00"), "0");
  // Clearing takes the marks up to and including the given time, so 05:59:59 leaves the one of
  // 06:00:00 in place. The "7" is just the user number handed back, and only the count tells
  // whether anything went.
  EXPECT_EQ(Returned(client, "EA_EXP.Clear_EXP_Required", {{"7", "integer"}, {"2024-03-04 05:59:59", "string"}})[0],
            "7");
  EXPECT_EQ(One(client, "SELECT count(*) FROM EA_EXP_REQUIRED"), "1") << "the mark is later than the time";
  Returned(client, "EA_EXP.Clear_EXP_Required", {{"7", "integer"}, {"2024-03-04 06:00:00", "string"}});
  EXPECT_EQ(One(client, "SELECT count(*) FROM EA_EXP_REQUIRED"), "0");
}

TEST(EnterpriseRoutines, FindOrCreateUserAnswersAndRefusals) {
  TestServer server;
  Client client = server.LoggedIn();
  // The last argument works both ways: it goes in as the create flag and comes back as the
  // verdict. As an error is the only element returned, back() fits both outcomes.
  const auto ask = [&](const std::string& user, const std::string& password, const std::string& create) {
    return Returned(client, "EA_FindOrCreateUser",
                    {{user, "string"}, {toolbase::MUtility::EncryptUserPassword(password), "string"},
                     {create, "string"}})
        .back();
  };
  EXPECT_EQ(ask("demo", "demo", "FALSE"), "TRUE");
  // The name matches in any case: "DEMO" gets as far as the password check instead of being
  // unknown.
  EXPECT_EQ(ask("DEMO", "wrong", "FALSE"), "INVALID PASSWORD");
  EXPECT_EQ(ask("newcomer", "pw", "FALSE"), "USER DOESN'T EXIST");
  // Only TRUE creates the user. The same question with FALSE then succeeds, which shows that the
  // user was stored with this password.
  EXPECT_EQ(ask("newcomer", "pw", "TRUE"), "TRUE");
  EXPECT_EQ(ask("newcomer", "pw", "FALSE"), "TRUE");
  Exec(client, "UPDATE DS_USERS SET EA_REMOTE = 'N' WHERE USER_NAME = 'newcomer'");
  EXPECT_EQ(ask("newcomer", "pw", "FALSE"), "ERROR 20011");
  // EA_REMOTE is put back to 'Y' so that DATA_ADMIN alone causes the second refusal, with its own
  // code.
  Exec(client, "UPDATE DS_USERS SET EA_REMOTE = 'Y', DATA_ADMIN = 'N' WHERE USER_NAME = 'newcomer'");
  EXPECT_EQ(ask("newcomer", "pw", "FALSE"), "ERROR 20012");
}

TEST(EnterpriseRoutines, SmtpCheckLengthyReasonsStampsAndQueryCopies) {
  TestServer server;
  Client client = server.LoggedIn();
  // The result 1 goes with a message in the second argument; once a host is stored, the result is
  // 0 and the message NULL.
  EXPECT_EQ(Returned(client, "check_smtp_val", {{"", "integer"}, {"", "string"}}),
            (Values{"1", "SMTP host is not set"}));
  // The name and the value live in two tables, and the number 50 ties them together.
  Exec(client, "INSERT INTO VQ_SYSTEM_VARIABLE VALUES (50, 'SMTPHost')");
  Exec(client, "INSERT INTO VQ_SYSTEM_VALUE VALUES (50, 'mail.example')");
  EXPECT_EQ(Returned(client, "check_smtp_val", {{"", "integer"}, {"", "string"}}), (Values{"0", "NULL"}));

  Exec(client, "INSERT INTO LENGTHY_REPORT VALUES (11, 'Many cells')");
  Exec(client, "INSERT INTO LENGTHY_REPORT VALUES (11, 'Long period')");
  Exec(client, "INSERT INTO LENGTHY_REPORT VALUES (12, 'Busy hour')");
  // Reasons of one report are joined with "|" in the order they were inserted, and report 12 stays
  // out. A report without reasons, 13 below, gives NULL and not an empty text.
  EXPECT_EQ(Returned(client, "LengthyReport.Reason", {{"", "string"}, {"11", "integer"}, {"", "integer"}})[0],
            "Many cells|Long period");
  EXPECT_EQ(Returned(client, "LengthyReport.Reason", {{"", "string"}, {"13", "integer"}, {"", "integer"}})[0], "NULL");
  // This one gathers the reasons of both reports into one text.
  EXPECT_EQ(Returned(client, "LengthyReport.LengthyReports", {{"", "string"}, {"1", "integer"}})[0],
            "Many cells|Long period|Busy hour");

  // Stored with dashes, the stamp comes back from the query in the wire form with slashes.
  Exec(client, "INSERT INTO EA_LAST_UPDATE VALUES ('FIELD', '2024-03-04 06:00:00')");
  EXPECT_EQ(One(client, "SELECT LAST_FIELD_UPDATE() FROM DUAL"), "2024/03/04 06:00:00");

  const std::string id = Returned(client, "VQ_QUERY.NEW_QUERY", {{"Q", "string"}}).back();
  // ADD_QUERY_TEXT takes no query number, so SET_QUERY has to select the query first, over the
  // same client.
  Returned(client, "VQ_QUERY.SET_QUERY", {{id, "integer"}});
  Returned(client, "VQ_QUERY.ADD_QUERY_TEXT", {{"SELECT 1", "string"}});
  // The second argument goes in as 0 and returns the number of the copy.
  const std::string copy = Returned(client, "VQ_Query.CreateFQuery", {{id, "integer"}, {"0", "integer"}})[1];
  EXPECT_NE(copy, id);
  EXPECT_EQ(One(client, "SELECT QUERY_TEXT FROM VQQ_QUERY_TEXT WHERE QUERY_ID = " + copy), "SELECT 1");
  Returned(client, "VQ_QUERY.ADD_QUERY_TEXT", {{"FROM DUAL", "string"}});
  EXPECT_EQ(Returned(client, "VQ_Query.CopyNFQuery", {{id, "integer"}, {copy, "integer"}}), (Values{id, copy}));
  // The original now has two lines and the copy had one. A count of 2 and not 3 means that copying
  // onto an existing query does not append to its old text.
  EXPECT_EQ(One(client, "SELECT count(*) FROM VQQ_QUERY_TEXT WHERE QUERY_ID = " + copy), "2");
}

TEST(EnterpriseRoutines, OmittedRoutinesAreUnknownEverywhere) {
  ServerOptions options = testing::DemoOptions();
  // An entry may name a whole package, one routine of a package or a routine standing alone, in
  // either case.
  options.omitted = {"LENGTHYREPORT", "ea_client.entity_has_equiv", "CHECK_SMTP_VAL"};
  TestServer server(options);
  Client client = server.LoggedIn();
  EXPECT_EQ(One(client, "Select COUNT(*) From user_objects Where object_name='LENGTHYREPORT'"), "0");
  EXPECT_EQ(One(client, "Select COUNT(*) From user_objects Where object_name='CHECK_SMTP_VAL'"), "0");
  EXPECT_EQ(One(client, "SELECT COUNT(*) FROM user_arguments WHERE package_name = 'LENGTHYREPORT'"), "0");
  EXPECT_EQ(One(client, "SELECT COUNT(*) FROM user_arguments WHERE package_name = 'EA_CLIENT'"
                        " AND object_name = 'ENTITY_HAS_EQUIV'"),
            "0");
  // Hiding one routine must not hide its package, so a neighbour is looked up as well.
  EXPECT_NE(One(client, "SELECT COUNT(*) FROM user_arguments WHERE package_name = 'EA_CLIENT'"
                        " AND object_name = 'ADD_COMMON_ENTITY'"),
            "0")
      << "the rest of the package stays";
  // The two ways of calling fail differently: 6550 for a procedure request, 904 for a function
  // inside SQL, the codes Oracle uses for a block that does not compile and for an invalid
  // identifier.
  EXPECT_EQ(Returned(client, "LengthyReport.Reason", {{"", "string"}, {"11", "integer"}, {"", "integer"}}),
            Values{"ERROR 6550"});
  EXPECT_EQ(One(client, "SELECT EA_Client.Entity_Has_Equiv(1) FROM DUAL"), "ERROR 904");
  // A routine that was not omitted still does its work, and the first entity on this server gets
  // number 1.
  EXPECT_EQ(Returned(client, "EA_Client.Add_Common_Entity", {{"", "integer"}, {"R", "string"}, {"0", "integer"}})[0],
            "1");
}

}  // namespace
}  // namespace dataserver
