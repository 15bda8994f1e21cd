// The report status query: the gateway request byte-exact on the stand-in's
// journal, loading and the unchanged answer, and the cutting of answers.
#include "askwire/cxml_reportstatusquery.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "askwire/cxml_procedure.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/recordset.hpp"
#include "askwire/test_support.hpp"
#include "askwire/testing_access.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using testing::CXML_ReportStatusQueryAccess;
using testing::StandIn;

constexpr int32_t kStatusError = MXML_Util::XmlqNumber(xmlqReportQueryStatus);

// Repeats the layout of BuildXML byte for byte, so a changed attribute order or an added blank
// there fails the tests that compare with it.
std::string StatusRequest(std::string_view type, std::string_view cls, std::string_view filter,
                          std::string_view sort) {
  const std::string t(type);
  return "<QUERY Type=\"" + t + "\"><SET_VALUE Name=\"" + t + ".DataSeparator\" Value=\"|\"/><SET_VALUE Name=\"" + t +
         ".SpecialMembers\" Value=\"yes\"/><CLASS Name=\"" + std::string(cls) + "\"><FILTER><![CDATA[" +
         std::string(filter) + "]]></FILTER><SORT><![CDATA[" + std::string(sort) + "]]></SORT></CLASS></QUERY>";
}

// The values of one column from the current row on.
std::vector<int32_t> Column(CXML_ReportStatusQuery& status, std::string_view name) {
  // Leaves the recordset behind its last row; a caller that wants to read on has to move back
  // first.
  std::vector<int32_t> values;
  for (; !status.EOF_(); status.MoveNext()) values.push_back(runtime::CLng(status.Fields()->Item(name)->Value()));
  return values;
}

TEST(CXML_ReportStatusQuery, LoadsTheDoneTasksAndReportsAnUnchangedAnswer) {
  StandIn standIn;
  CXML_ReportStatusQuery status;
  EXPECT_FALSE(status.Execute("REPORT_STATUS_V", "STATUS_WORD = 'Done'"));
  EXPECT_EQ(standIn.OnlyRequest(),
            "<QUERY Type=\"GATEWAY_STATUS\"><SET_VALUE Name=\"GATEWAY_STATUS.DataSeparator\" Value=\"|\"/>"
            "<SET_VALUE Name=\"GATEWAY_STATUS.SpecialMembers\" Value=\"yes\"/><CLASS Name=\"REPORT_STATUS_V\">"
            "<FILTER><![CDATA[STATUS_WORD = 'Done']]></FILTER><SORT><![CDATA[TASK_ID]]></SORT></CLASS></QUERY>");
  ASSERT_TRUE(status.IsOpen());
  // Reading the counts does not move the current row, so the Column call below still starts at the
  // first task.
  EXPECT_EQ(status.RowCount(), 7);
  EXPECT_EQ(status.FieldCount(), 20);
  EXPECT_FALSE(status.BOF());
  const std::string kept = status.ResponseXml();
  EXPECT_TRUE(kept.starts_with("<RESPONSE Id=\"2\"><DATASET>")) << kept;
  // The lower-case name finds the TASK_ID column, so field lookup ignores letter case.
  EXPECT_EQ(Column(status, "task_id"), (std::vector<int32_t>{101, 102, 106, 107, 108, 201, 301}));
  EXPECT_TRUE(status.EOF_());

  // Sets up what a reload would lose: task 102, the second row, is current and a filter is set. A
  // new query object would stand on task 101 with an empty filter.
  status.MoveFirst();
  status.MoveNext();
  status.Filter("JOB_ID = 1");
  EXPECT_TRUE(status.Execute("REPORT_STATUS_V", "STATUS_WORD = 'Done'", kept))
      << "the same dataset in an answer with another Id";
  EXPECT_EQ(status.ResponseXml(), kept);
  EXPECT_EQ(status.Filter(), "JOB_ID = 1");
  EXPECT_EQ(status.Fields()->Item("TASK_ID")->Value(), Variant(102)) << "the current row stays";

  // The update brings task 202 of job 2 under the filter, so the next answer has one row more than
  // the kept one and must be loaded.
  CXML_Procedure update;
  update.Name("status.update_status");
  update.AddArgument("2", "int", "job_id");
  update.AddArgument("202", "int", "task_id");
  update.AddArgument("4", "int", "status_code");
  update.AddArgument("Done at last", "string", "message");
  update.Execute();
  EXPECT_FALSE(status.Execute("REPORT_STATUS_V", "STATUS_WORD = 'Done'", kept));
  EXPECT_NE(status.ResponseXml(), kept);
  EXPECT_EQ(status.Filter(), "") << "gone with the former query object";
  EXPECT_EQ(Column(status, "TASK_ID"), (std::vector<int32_t>{101, 102, 106, 107, 108, 201, 202, 301}));
  // Column ended behind the last row, so one step back reaches task 301 with the message "Done".
  // MoveLast stands on 301 again, and the step back from there reaches 202, the updated task.
  status.MovePrevious();
  EXPECT_EQ(status.Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Done"));
  status.MoveLast();
  status.MovePrevious();
  EXPECT_EQ(status.Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Done at last"));
  status.CloseRecset();
  EXPECT_FALSE(status.IsOpen());
}

TEST(CXML_ReportStatusQuery, SendsTheGroupTypeAndFiltersUnchanged) {
  StandIn standIn;
  CXML_ReportStatusQuery status;
  EXPECT_FALSE(status.Execute("REPORT_GROUP_STATUS_V", ""));
  EXPECT_EQ(standIn.OnlyRequest(), StatusRequest("GATEWAY_GROUP_STATUS", "REPORT_GROUP_STATUS_V", "", "JOB_ID"));
  // The empty filter restricts nothing: all seven jobs come back, in the order of the sort column.
  EXPECT_EQ(Column(status, "JOB_ID"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));

  // Without this the journal would still hold the group request beside the one checked next.
  standIn.ClearRequests();
  // The characters <, > and & would be escaped in ordinary element text; in the CDATA section they
  // must arrive as written.
  const std::string filter = "REPORT_NAME <> 'a&b' AND JOB_ID < 2";
  EXPECT_FALSE(status.Execute("REPORT_STATUS_V", filter));
  EXPECT_EQ(standIn.OnlyRequest(), StatusRequest("GATEWAY_STATUS", "REPORT_STATUS_V", filter, "TASK_ID"));
  EXPECT_EQ(Column(status, "TASK_ID"), (std::vector<int32_t>{101, 102}));
}

TEST(CXML_ReportStatusQuery, FailuresOfExecuteCarryItsSource) {
  StandIn standIn;
  CXML_ReportStatusQuery status;
  // The lookup is exact: another letter case, a mere beginning of a known name and the empty name
  // all fail.
  for (const char* type : {"report_status_v", "REPORT_STATUS", ""}) {
    const runtime::ComError e = ErrorRaisedBy([&] { status.Execute(type, ""); });
    EXPECT_EQ(e.Number(), kStatusError) << type;
    EXPECT_EQ(e.Description(), "Gateway Query Type Not Defined") << type;
    EXPECT_EQ(e.Source(), "CXML_ReportStatusQuery.Execute") << type;
  }
  EXPECT_TRUE(standIn.Requests().empty()) << "nothing is sent";
  EXPECT_EQ(status.ResponseXml(), "");

  // A server error answer has no dataset for the loader; it stays as the answer.
  const runtime::ComError e = ErrorRaisedBy([&] { status.Execute("REPORT_STATUS_V", "NO_SUCH_COLUMN = 1"); });
  // The number comes from the loader and not from RemoveResponseXML, which does not run when no
  // comparison text is given.
  EXPECT_EQ(e.Number(), MXML_Util::XmlqNumber(xmlqSchemaMissing));
  EXPECT_EQ(e.Source(), "CXML_ReportStatusQuery.Execute");
  EXPECT_TRUE(status.ResponseXml().starts_with("<RESPONSE Status=\"ERROR\"")) << status.ResponseXml();
  // The new query object was already in place when its load failed, so IsOpen answers False
  // instead of raising 91.
  EXPECT_FALSE(status.IsOpen());

  // With a comparison text, both must be response texts.
  status.Execute("REPORT_STATUS_V", "TASK_ID = 101");
  // The answer itself can be cut; it is the comparison text "<x/>" that fails the check of the
  // start tag.
  const runtime::ComError cut = ErrorRaisedBy([&] { status.Execute("REPORT_STATUS_V", "TASK_ID = 101", "<x/>"); });
  EXPECT_EQ(cut.Number(), kStatusError);
  EXPECT_EQ(cut.Description(), "<Response Object Not Found In XML");
  EXPECT_EQ(cut.Source(), "CXML_ReportStatusQuery.Execute");
  // The cut fails before TakeAnswer replaces the query object, so the single row of task 101 is
  // still loaded.
  EXPECT_EQ(status.RowCount(), 1) << "the rows before stay";
}

TEST(CXML_ReportStatusQuery, ComparesTheDatasetsOnly) {
  const std::string answer =
      "<RESPONSE Id=\"3\"><DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"TASK_ID\" Type=\"INT\"/></CLASS>"
      "</SCHEMA><DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[7]]></OBJECT></DATA></DATASET></RESPONSE>";
  // Differs from `answer` only in the attributes of the start tag, which lie before the dataset
  // and drop out of the comparison.
  const std::string otherStart = "<RESPONSE Id=\"9\" Status=\"OK\">" + answer.substr(answer.find("<DATASET>"));
  std::string otherCase = answer;
  // Seven is the length of both spellings, so the text changes in letter case and nothing else.
  otherCase.replace(otherCase.find("TASK_ID"), 7, "task_id");

  CXML_ReportStatusQuery status;
  // Hands the answers straight to TakeAnswer, so this test needs no server and controls each byte
  // that is compared.
  EXPECT_FALSE(CXML_ReportStatusQueryAccess::TakeAnswer(status, answer, ""));
  EXPECT_TRUE(CXML_ReportStatusQueryAccess::TakeAnswer(status, otherStart, answer));
  EXPECT_EQ(status.ResponseXml(), answer);
  // Inside the dataset the comparison is byte by byte, so letter case alone counts as a change.
  // The field name read next shows that the new answer really was loaded.
  EXPECT_FALSE(CXML_ReportStatusQueryAccess::TakeAnswer(status, otherCase, answer));
  EXPECT_EQ(status.Fields()->Item(0)->Name(), "task_id");
  // "<RESPONSE/>" has a slash where the blank is required, so it is refused at the first check.
  EXPECT_EQ(ErrorOf([&] { CXML_ReportStatusQueryAccess::TakeAnswer(status, answer, "<RESPONSE/>"); }), kStatusError)
      << "even when the new answer would load";
}

TEST(CXML_ReportStatusQuery, RemoveResponseXMLCutsAnswerToItsDataset) {
  // The cases follow the order of the checks. "<RESPONSE>" fails for want of the blank and
  // "<RESPONSE" is one character short; the next failure has no dataset and quotes the whole text,
  // and the last has no "</" after its dataset. In the third case "</x>" survives because only the
  // last end tag is cut off.
  const struct {
    std::string text;
    std::string result;       // when it does not fail
    std::string description;  // of its failure
  } cases[] = {
      {"<RESPONSE Id=\"3\"><DATASET><DATA/></DATASET></RESPONSE>", "<DATASET><DATA/></DATASET>", ""},
      {"<response a='1'><dataset/>tail</response>", "<dataset/>tail", ""},
      {"<Response  ><DataSet></DataSet></x></Response>", "<DataSet></DataSet></x>", ""},
      {"<RESPONSE><DATASET/></RESPONSE>", "", "<Response Object Not Found In XML"},
      {"<RESPONSE", "", "<Response Object Not Found In XML"},
      {"", "", "<Response Object Not Found In XML"},
      {"<RESPONSE Id=\"1\"><ERROR/></RESPONSE>", "",
       "Response Format Header Incorrect: <RESPONSE Id=\"1\"><ERROR/></RESPONSE>"},
      {"<RESPONSE Id=\"1\"><DATASET/>", "", "Response Format Footer Incorrect"},
  };
  const CXML_ReportStatusQuery status;
  for (const auto& c : cases) {
    if (c.description.empty()) {
      EXPECT_EQ(status.RemoveResponseXML(c.text), c.result) << c.text;
      continue;
    }
    const runtime::ComError e = ErrorRaisedBy([&] { status.RemoveResponseXML(c.text); });
    EXPECT_EQ(e.Number(), kStatusError) << c.text;
    EXPECT_EQ(e.Description(), c.description) << c.text;
    // Called directly, the method keeps its own source; within Execute the same error would carry
    // Execute's.
    EXPECT_EQ(e.Source(), "CXML_ReportStatusQuery.RemoveResponseXML") << c.text;
  }
}

TEST(CXML_ReportStatusQuery, RecordsetMembersBeforeAnyLoadRaise91) {
  CXML_ReportStatusQuery status;
  // Filter stands here twice, as getter and as setter. IsOpen belongs to the list as well: before
  // a load it raises instead of answering False. ResponseXml does not, since it reads a plain
  // string and needs no query object.
  const std::function<void()> members[] = {
      [&] { status.IsOpen(); },       [&] { status.RowCount(); },     [&] { status.BOF(); },
      [&] { status.EOF_(); },         [&] { status.Fields(); },       [&] { status.FieldCount(); },
      [&] { status.Filter(); },       [&] { status.Filter("x"); },    [&] { status.MoveNext(); },
      [&] { status.MovePrevious(); }, [&] { status.MoveFirst(); },    [&] { status.MoveLast(); },
      [&] { status.CloseRecset(); },
  };
  for (const auto& member : members) EXPECT_EQ(ErrorOf(member), runtime::errObjectNotSet);
}

}  // namespace
}  // namespace askwire
