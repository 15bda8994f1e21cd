// The stored procedure call: status.update_status on the stand-in, the
// request byte-exact on its journal, and the answer reading on fixtures.
#include "askwire/cxml_procedure.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "askwire/cxml_error.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "askwire/test_support.hpp"
#include "askwire/testing_access.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/testing/errors.hpp"

namespace askwire {

namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using testing::CXML_ProcedureAccess;
using testing::StandIn;

// The request that UpdateStatus builds for the message Failed & "stopped". The ampersand and the
// quotes appear escaped here, while the call takes them and returns them as plain text.
const std::string kUpdateStatus =
    "<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\">"
    "<ARG Value=\"1\" Type=\"int\" Name=\"job_id\"/><ARG Value=\"102\" Type=\"int\" Name=\"task_id\"/>"
    "<ARG Value=\"5\" Type=\"int\" Name=\"status_code\"/>"
    "<ARG Value=\"Failed &amp; &quot;stopped&quot;\" Type=\"string\" Name=\"message\"/></PROCEDURE></QUERY>";

// Starts a new request on each use, so one call object can be filled repeatedly without collecting
// old arguments. The message comes last, which makes it the value that Execute returns.
void UpdateStatus(CXML_Procedure& call, std::string_view message, bool nullMessage = false) {
  call.Name("status.update_status");
  call.AddArgument("1", "int", "job_id");
  call.AddArgument("102", "int", "task_id");
  call.AddArgument("5", "int", "status_code");
  call.AddArgument(message, "string", "message", nullMessage);
}

// Follows one call object through its life: no request, a first update, a Null message and a
// repeated Execute. The query in between reads the task back, which shows that the server carried
// the update out and did not merely echo the arguments.
TEST(CXML_Procedure, UpdateStatusChangesTheTaskWithTheRequestByteExact) {
  StandIn standIn;
  CXML_Procedure call;
  EXPECT_EQ(call.Name(), "");
  EXPECT_TRUE(call.ArgValue(0).IsEmpty()) << "no answer yet";
  UpdateStatus(call, "Failed & \"stopped\"");
  EXPECT_EQ(call.Name(), "status.update_status");
  EXPECT_EQ(call.Execute(), Variant("Failed & \"stopped\"")) << "the last argument's value, as text";
  EXPECT_EQ(standIn.OnlyRequest(), kUpdateStatus);
  EXPECT_EQ(call.ArgValue(0), Variant("1"));
  EXPECT_EQ(call.ArgValue(2), Variant("5"));
  // Four arguments came back, at indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(ErrorOf([&] { call.ArgValue(4); }), runtime::errObjectNotSet);

  CXML_Query q;
  q.Query("SELECT STATUS_WORD, STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 102");
  EXPECT_EQ(q.Fields()->Item("STATUS_WORD")->Value(), Variant("Failed"));
  EXPECT_EQ(q.Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Failed & \"stopped\""));

  standIn.ClearRequests();
  // The text goes out even though the argument is Null; the Null attribute beside it is what makes
  // the server disregard it.
  UpdateStatus(call, "ignored", true);
  EXPECT_TRUE(call.Execute().IsNull()) << "a Null returns no Value";
  EXPECT_TRUE(call.ArgValue(3).IsNull());
  // No Name in between, so the same document is sent again; the journal was cleared above and must
  // now hold exactly two requests.
  call.Execute();
  const std::vector<std::string> requests = standIn.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], requests[1]) << "a second Execute sends the same request";
  EXPECT_NE(requests[0].find("<ARG Value=\"ignored\" Type=\"string\" Name=\"message\" Null=\"yes\"/>"),
            std::string::npos)
      << requests[0];
  q.Query("SELECT STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 102");
  EXPECT_EQ(q.Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Failed & \"stopped\"")) << "Null keeps it";
}

// The first half checks that both methods raise 91 without a request and send nothing. The second
// half uses a task id for which the server answers with an ERROR, which must raise the response
// error and fill the thread's error record with the server's own code.
TEST(CXML_Procedure, ServerErrorsAndCallsWithoutARequest) {
  StandIn standIn;
  CXML_Procedure call;
  EXPECT_EQ(ErrorOf([&] { call.AddArgument("1", "int"); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { call.Execute(); }), runtime::errObjectNotSet);
  EXPECT_TRUE(standIn.Requests().empty()) << "nothing is sent";

  call.Name("status.update_status");
  call.AddArgument("1", "int", "job_id");
  call.AddArgument("999", "int", "task_id");
  call.AddArgument("4", "int", "status_code");
  call.AddArgument("", "string", "message");
  EXPECT_EQ(ErrorOf([&] { call.Execute(); }), MXML_Util::XmlqNumber(xmlqResponseError));
  EXPECT_EQ(MXML_Util::XMLError()->Code(), 20011);
  // The kept answer's first child is the ERROR element, which has no children, so index 0 finds
  // nothing and raises 91. An answer that had been dropped would give Empty instead.
  EXPECT_EQ(ErrorOf([&] { call.ArgValue(0); }), runtime::errObjectNotSet) << "the ERROR answer is kept";
}

// Two servers take part: the call talks to the local one, which passes a request on when it
// carries the remote attributes. The journal checked is the local one, so it shows the request as
// the call sent it.
TEST(CXML_Procedure, RequestsStartedAfterRemoteConnectCarryTheRemoteAttributes) {
  dataserver::ServerOptions options = testing::JournalledOptions();
  options.allowForward = true;
  StandIn local(options);
  dataserver::testing::TestServer remote;

  CXML_Procedure call;
  call.Name("RG_SetJobPurgeTime");
  // Comes after Name on purpose: the request is already built and must go out without remote
  // attributes. The quote in the password is there for the escaping check further down.
  call.RemoteConnect("127.0.0.1", remote.Port(), "demo", "d\"mo", 20);
  // An argument without a name still gets the attribute, as Name="".
  call.AddArgument("1", "int");
  call.AddArgument("2", "int", "", true);
  call.Execute();
  EXPECT_EQ(local.OnlyRequest(),
            "<QUERY Type=\"DB\"><PROCEDURE Name=\"RG_SetJobPurgeTime\"><ARG Value=\"1\" Type=\"int\" Name=\"\"/>"
            "<ARG Value=\"2\" Type=\"int\" Name=\"\" Null=\"yes\"/></PROCEDURE></QUERY>")
      << "started before RemoteConnect";

  local.ClearRequests();
  // This request is thrown away by the Name that follows, so no trace of it may reach the journal.
  call.Name("RG_SetJobPurgeTime");
  call.Name("status.update_status");
  EXPECT_EQ(call.Name(), "status.update_status");
  call.AddArgument("1", "int", "job_id");
  call.AddArgument("", "int", "task_id", true);
  call.AddArgument("4", "int", "status_code");
  call.AddArgument("done remotely", "string", "message");
  // The refusal arrives as an ERROR answer, so it raises the same number as a failed procedure and
  // not a transport error.
  EXPECT_EQ(ErrorOf([&] { call.Execute(); }), MXML_Util::XmlqNumber(xmlqResponseError))
      << "the remote refuses the password";
  const std::string expected = "<QUERY Type=\"DB\" RemoteHost=\"127.0.0.1\" RemotePort=\"" +
                               std::to_string(remote.Port()) +
                               "\" RemoteUser=\"demo\" RemotePassword=\"d&quot;mo\" RemoteTimeout=\"20\">"
                               "<PROCEDURE Name=\"status.update_status\"><ARG Value=\"1\" Type=\"int\" Name=\"job_id\"/>"
                               "<ARG Value=\"\" Type=\"int\" Name=\"task_id\" Null=\"yes\"/>"
                               "<ARG Value=\"4\" Type=\"int\" Name=\"status_code\"/>"
                               "<ARG Value=\"done remotely\" Type=\"string\" Name=\"message\"/></PROCEDURE></QUERY>";
  EXPECT_EQ(local.OnlyRequest(), expected) << "only the last Name counts, and the remote attributes come with it";

  // New settings count from the next Name on. With a password the remote accepts, the same
  // arguments now succeed, and the result is the message argument returned through the local
  // server.
  call.RemoteConnect("127.0.0.1", remote.Port(), "demo", "demo", 0);
  call.Name("status.update_status");
  call.AddArgument("1", "int", "job_id");
  call.AddArgument("", "int", "task_id", true);
  call.AddArgument("4", "int", "status_code");
  call.AddArgument("done remotely", "string", "message");
  EXPECT_EQ(call.Execute(), Variant("done remotely"));
}

// Feeds answer texts straight to ReadAnswer, so neither a server nor a request is needed. Each row
// also checks what ArgValue finds afterwards, since the two can fail differently on the same
// answer.
TEST(CXML_Procedure, ReadsTheReturnedArgumentsOfAnAnswer) {
  CXML_Procedure call;
  // The first row keeps the zeros of 0042, as values stay text, and finds Value behind another
  // attribute. The second gives Null because value differs in case. In the CDATA row the reading
  // raises 91 but ArgValue a type mismatch. In the last row the answer check raises 25027 before
  // the arguments are looked for.
  const struct {
    const char* answer;
    int32_t error;        // of the reading
    Variant result;       // when it does not fail
    int32_t argError;     // of ArgValue(0) afterwards, 0: none
  } cases[] = {
      {"<RESPONSE><P><ARG Value=\"1\"/><ARG Other=\"x\" Value=\"0042\"/></P></RESPONSE>", 0, Variant("0042"), 0},
      {"<RESPONSE><P><ARG Value=\"1\"/><ARG value=\"no\"/></P></RESPONSE>", 0, Variant::Null(), 0},
      {"<RESPONSE><P/></RESPONSE>", runtime::errObjectNotSet, {}, runtime::errObjectNotSet},
      {"<RESPONSE><P><![CDATA[x]]></P></RESPONSE>", runtime::errObjectNotSet, {}, runtime::errTypeMismatch},
      {"<RESPONSE><ERROR Message=\"m\"/></RESPONSE>", MXML_Util::XmlqNumber(xmlqResponseError), {},
       runtime::errObjectNotSet},
      {"<RESPONSE/>", 25027, {}, runtime::errObjectNotSet},
  };
  // One call object serves all rows, so each reading must also replace the answer of the row
  // before.
  for (const auto& c : cases) {
    Variant result;
    EXPECT_EQ(ErrorOf([&] { result = CXML_ProcedureAccess::ReadAnswer(call, c.answer); }), c.error) << c.answer;
    if (c.error == 0) {
      EXPECT_EQ(result, c.result) << c.answer;
    }
    EXPECT_EQ(ErrorOf([&] { call.ArgValue(0); }), c.argError) << c.answer;
  }

  // The last row left an answer for which ArgValue raises 91, so getting Empty afterwards proves
  // that this text displaced it.
  EXPECT_EQ(ErrorOf([&] { CXML_ProcedureAccess::ReadAnswer(call, "not xml"); }),
            MXML_Util::XmlqNumber(xmlqParseFailed));
  EXPECT_TRUE(call.ArgValue(0).IsEmpty()) << "an answer that does not parse is dropped";
}

// An answer a request cannot read (cut short, not inflatable, of a frame
// type no answer has, no XML, no RESPONSE, an empty one) is one that never
// came: the server may have carried the request out. A type 0 frame and an
// ERROR answer are the server's own answers, and so is an answer read whole
// whatever follows it or whatever shape the caller expected.
TEST(CXML_Procedure, AnAnswerItCannotReadIsOneThatNeverCame) {
  using markupworks::testing::TransportError;
  // The decision takes both the number and the description of the error. No error at all gives
  // false, which the trailing row below relies on.
  const auto neverCame = [](const std::optional<runtime::ComError>& error) {
    return error && markupworks::AnswerNeverCame(error->Number(), error->Description());
  };
  const int32_t noXml = MXML_Util::XmlqNumber(xmlqParseFailed);
  // Each fault is tried on a procedure call and on a query, which must raise the same number. The
  // two frame-length rows end in the parse error, the other failing rows in transport errors. The
  // two frame-type rows share one number but differ in the last column, so the number alone cannot
  // decide.
  const struct {
    const char* fault;
    int32_t number;  // raised by the call and by a query alike; 0: none
    bool neverCame;
  } wire[] = {
      {"close-mid-frame", TransportError(markupworks::XMLProcGeneralError), true},
      {"drop", TransportError(markupworks::XMLProcGeneralError), true},
      {"bad-zlib", TransportError(markupworks::XMLProcDecompressionError), true},
      {"frame-length=10", noXml, true},
      {"frame-length=0", noXml, true},
      {"frame-type=3", TransportError(markupworks::XMLProcGeneralServerError), true},
      {"frame-type=0", TransportError(markupworks::XMLProcGeneralServerError), false},
      {"trailing=8", 0, false},
  };
  // A wrong length leaves the stream out of step: each request on a
  // connection of its own.
  const auto raisedBy = [](auto&& request) -> std::optional<runtime::ComError> {
    // Stays empty when the request succeeds. Errors of another type are not caught and fail the
    // test.
    std::optional<runtime::ComError> raised;
    try {
      request();
    } catch (const runtime::ComError& e) {
      raised = e;
    }
    // Reached after success and after a ComError alike, so the next request starts on a fresh
    // connection.
    markupworks::GXMLProc.CloseSocket();
    return raised;
  };
  StandIn standIn;
  for (const auto& c : wire) {
    // The fault is bound to the word Probe, which both requests carry: one as its message
    // argument, the other in its SELECT text.
    standIn.server().SetFaults({dataserver::ParseFault(std::string(c.fault) + "@Probe")});
    const std::optional<runtime::ComError> called = raisedBy([] {
      CXML_Procedure call;
      UpdateStatus(call, "Probe");
      call.Execute();
    });
    const std::optional<runtime::ComError> queried =
        raisedBy([] { CXML_Query().Query("SELECT 'Probe' FROM DUAL"); });
    EXPECT_EQ(called ? called->Number() : 0, c.number) << c.fault;
    EXPECT_EQ(queried ? queried->Number() : 0, c.number) << c.fault;
    EXPECT_EQ(neverCame(called), c.neverCame) << c.fault;
    EXPECT_EQ(neverCame(queried), c.neverCame) << c.fault;
  }
  standIn.server().SetFaults({});

  // What no fault of the stand-in makes: answer texts of another shape.
  const struct {
    // The first two rows have a wrong root and a RESPONSE without content, and both count as never
    // came. The last two are the server's own answers: an ERROR, and a whole answer that merely
    // lacks the arguments the caller expected.
    const char* answer;
    int32_t number;
    bool neverCame;
  } texts[] = {
      {"<ANSWER><P/></ANSWER>", 25026, true},
      {"<RESPONSE Id=\"1\"/>", 25027, true},
      {"<RESPONSE><ERROR Message=\"m\"/></RESPONSE>", MXML_Util::XmlqNumber(xmlqResponseError), false},
      {"<RESPONSE><P/></RESPONSE>", runtime::errObjectNotSet, false},
  };
  // A new call for each text, so no earlier answer can play a part; the classification rests on
  // the error that ReadAnswer raises.
  for (const auto& c : texts) {
    std::optional<runtime::ComError> raised;
    try {
      CXML_Procedure call;
      CXML_ProcedureAccess::ReadAnswer(call, c.answer);
    } catch (const runtime::ComError& e) {
      raised = e;
    }
    EXPECT_EQ(raised ? raised->Number() : 0, c.number) << c.answer;
    EXPECT_EQ(neverCame(raised), c.neverCame) << c.answer;
  }
}

}  // namespace
}  // namespace askwire
