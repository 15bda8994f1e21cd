// Raw and system requests on the stand-in, byte-exact on its journal, and
// the diagnostics they log.
#include "askwire/mxml_util_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "toolbase/cnamed_values.hpp"

namespace askwire {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using testing::StandIn;

std::shared_ptr<toolbase::CNamedValues> Arguments(std::vector<std::pair<std::string, runtime::Variant>> values) {
  auto arguments = std::make_shared<toolbase::CNamedValues>();
  for (auto& [name, value] : values) arguments->Add(toolbase::GUtility.NamedValue(name, value));
  return arguments;
}

// The expected text is derived from the file on disk by putting a CR before each LF, as the
// answer's text arrives with CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The output starts as "before", so the comparison also shows that the old content is replaced,
// not appended to.
TEST(RunSystemQuery, DownloadsASpoolFileWithCrLfLineEnds) {
  StandIn standIn;
  std::string output = "before";
  MXML_Util::RunSystemQuery(output, "download", Arguments({{"File", "job1/r102.lis"}}));
  const std::string file = runtime::testing::ReadFile(dataserver::testing::SourceFolder() / "demo_spool/job1/r102.lis");
  EXPECT_EQ(output, CrLf(file));
  // One blank stands before each set-value and one before the closing tag; the journal is compared
  // byte for byte.
  EXPECT_EQ(standIn.OnlyRequest(),
            "<QUERY Id='download' Type='SYSTEM'> <SET_VALUE Name=\"File\"><![CDATA[job1/r102.lis]]></SET_VALUE> "
            "</QUERY>");
}

// Each case in the table asks for a spool file that cannot be delivered, so the transport raises
// the same error throughout. That lets one loop check the request text, the error and the
// untouched output together.
TEST(RunSystemQuery, SendsItsTwoFormsAndPassesTheTransportsErrors) {
  StandIn standIn;
  runtime::RegionalSettings settings;
  // A comma as decimal sign shows that values become text by the regional settings: 2.5 is sent as
  // 2,5.
  settings.DecimalSymbol = ",";
  settings.DigitGroupingSymbol = ".";
  runtime::testing::ScopedRegional regional(settings);
  const int32_t emptySpool = markupworks::testing::TransportError(22);
  const struct {
    std::shared_ptr<toolbase::CNamedValues> arguments;
    std::string request;
  } cases[] = {
      {nullptr, "<QUERY Id='download' Type='SYSTEM'/>"},
      {Arguments({}), "<QUERY Id='download' Type='SYSTEM'> </QUERY>"},
      {Arguments({{"File", "job1/a]]>b"}, {"Size", 2.5}, {"Whole", true}}),
       "<QUERY Id='download' Type='SYSTEM'> <SET_VALUE Name=\"File\"><![CDATA[job1/a]]]><![CDATA[]>b]]></SET_VALUE> "
       "<SET_VALUE Name=\"Size\"><![CDATA[2,5]]></SET_VALUE> <SET_VALUE Name=\"Whole\"><![CDATA[True]]></SET_VALUE> "
       "</QUERY>"},
      {Arguments({{"File", "job1/missing.lis"}}),
       "<QUERY Id='download' Type='SYSTEM'> <SET_VALUE Name=\"File\"><![CDATA[job1/missing.lis]]></SET_VALUE> "
       "</QUERY>"},
  };
  for (const auto& c : cases) {
    // The journal has to be emptied on each pass, since OnlyRequest is to see this case's request
    // alone.
    standIn.ClearRequests();
    std::string output = "unchanged";
    const runtime::ComError e = ErrorRaisedBy([&] { MXML_Util::RunSystemQuery(output, "download", c.arguments); });
    EXPECT_EQ(e.Number(), emptySpool) << c.request;
    EXPECT_NE(e.Description().find("Empty Spool File"), std::string::npos) << e.Description();
    EXPECT_EQ(output, "unchanged");
    EXPECT_EQ(standIn.OnlyRequest(), c.request);
  }

  // Null cannot be made text, so the error arises while the request is still being built and the
  // journal stays empty.
  standIn.ClearRequests();
  std::string output;
  EXPECT_EQ(ErrorOf([&] { MXML_Util::RunSystemQuery(output, "download", Arguments({{"File", runtime::Variant::Null()}})); }),
            runtime::errInvalidUseOfNull);
  EXPECT_TRUE(standIn.Requests().empty()) << "nothing is sent";
  // Here a request does go out: the server answers with an error, which the response check turns
  // into xmlqResponseError.
  EXPECT_EQ(ErrorOf([&] { MXML_Util::RunSystemQuery(output, "unknown"); }), MXML_Util::XmlqNumber(xmlqResponseError));
}

// The same failing SQL goes through both functions: the first returns the answer with the
// ORA-00942 error in it, the second raises. The DELETE that follows passes simply by not raising.
TEST(ExecuteXMLQuery, ReturnsTheAnswerUncheckedAndExecuteXMLRequestChecksIt) {
  StandIn standIn;
  const std::string bad = "<QUERY Type='DB'><SQL><![CDATA[SELECT * FROM MISSING_TABLE]]></SQL></QUERY>";
  EXPECT_NE(MXML_Util::ExecuteXMLQuery(bad).find("<ERROR Message=\"ORA-00942"), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { MXML_Util::ExecuteXMLRequest(bad); }), MXML_Util::XmlqNumber(xmlqResponseError));
  MXML_Util::ExecuteXMLRequest("<QUERY Type='DB'><SQL><![CDATA[DELETE FROM RG_TASKLIST_TMP]]></SQL></QUERY>");
  EXPECT_NE(MXML_Util::ExecuteXMLQuery("task_status").find("Cell traffic"), std::string::npos)
      << "a text without <QUERY is a stored request's id";
}

TEST(Diagnostics, AreBuiltWithDiagnosticLoggingOnOnly) {
  // The 600 letters push the request well beyond the length at which a message is cut, and the
  // "é", two bytes in UTF-8, tells a cut by characters from a cut by bytes.
  const std::string longRequest =
      "<QUERY Type='DB'><SQL><![CDATA[SELECT 1 FROM DUAL WHERE 'é' <> '" + std::string(600, 'x') + "']]></SQL></QUERY>";
  const std::string shortRequest = "<QUERY Type='DB'><SQL><![CDATA[SELECT 2 FROM DUAL]]></SQL></QUERY>";
  testing::LoggingThread quiet;
  runtime::testing::InFreshThread([&] {
    StandIn standIn;
    const auto handler = noticedesk::GMsgHandler.GetMsgHandler();
    quiet.StartLogging();
    handler->LogSeverity(noticedesk::msghSeverityInformation);
    MXML_Util::ExecuteXMLQuery(shortRequest);
    MXML_Util::ExecuteXMLRequest(shortRequest);
    MXML_Util::LoadXML("<RESPONSE><RESULT/></RESPONSE>", false);
  });
  EXPECT_TRUE(quiet.MessagesStartingWith("ExecuteXML").empty());
  EXPECT_TRUE(quiet.MessagesStartingWith("LoadXML").empty());

  testing::LoggingThread diagnostic;
  runtime::testing::InFreshThread([&] {
    StandIn standIn;
    diagnostic.StartLogging();
    MXML_Util::ExecuteXMLQuery(shortRequest);
    MXML_Util::ExecuteXMLRequest(longRequest);
  });
  // 500 characters: the "é" counts as one.
  const std::string longStart = longRequest.substr(0, 501);
  // The dots follow every text, even the short one that was not cut.
  EXPECT_EQ(diagnostic.MessagesStartingWith("ExecuteXML"),
            (std::vector<std::string>{"ExecuteXMLQuery: " + shortRequest + "...",
                                      "ExecuteXMLRequest: " + longStart + "..."}));
  // Two requests were sent but only one answer is logged, because ExecuteXMLQuery does not log
  // what it returns.
  EXPECT_EQ(diagnostic.MessagesStartingWith("LoadXML: "),
            std::vector<std::string>{
                "LoadXML: <RESPONSE Id=\"3\"><DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"1\" Type=\"INT\"/>"
                "</CLASS></SCHEMA><DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[1]]></OBJECT></DATA></DATASET>"
                "</RESPONSE>..."});
}

}  // namespace
}  // namespace askwire
