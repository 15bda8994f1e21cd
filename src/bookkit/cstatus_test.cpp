// Task status against the stand-in on loopback: the login of the thread's
// connection, the procedure call byte-exact on the request journal and its
// row on the server, and the numbers of what fails.
#include "bookkit/cstatus.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "bookkit/test_support.hpp"
#include "dataserver/server.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/gdbutil.hpp"

namespace bookkit {
namespace {

using markupworks::GXMLProc;
using runtime::Variant;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::JobsServer;

// Builds the expected request byte for byte, so the order of arguments and attributes matters. The
// task argument comes in as a whole element because a NULL one carries an extra attribute. Nothing
// is escaped here: job and message must be free of markup characters.
std::string UpdateStatusRequest(std::string_view job, std::string_view taskArgument, std::string_view message) {
  return "<QUERY Type=\"DB\"><PROCEDURE Name=\"status.update_status\"><ARG Value=\"" + std::string(job) +
         "\" Type=\"int\" Name=\"job_id\"/>" + std::string(taskArgument) +
         "<ARG Value=\"4\" Type=\"int\" Name=\"status_code\"/><ARG Value=\"" + std::string(message) +
         "\" Type=\"string\" Name=\"message\"/></PROCEDURE></QUERY>";
}

// A NULL task id is sent as the text "NULL" and marked Null="yes" as well.
constexpr std::string_view kNullTask = "<ARG Value=\"NULL\" Type=\"int\" Name=\"task_id\" Null=\"yes\"/>";

TEST(CStatus, StatusMsgRecordsTheJobsStatusWithANullTaskForAnEmptyOrNullTaskId) {
  JobsServer server;
  // The connection, its login and the registered error range belong to the thread, so a new thread
  // keeps this test apart from what others left behind.
  InFreshThread([&] {
    CStatus status;
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    EXPECT_EQ(server.Requests(), std::vector<std::string>{testing::Login("demo", "demo")});
    // Drops the login from the journal, so that the next comparison sees the procedure call alone.
    server.ClearRequests();

    EXPECT_TRUE(status.StatusMsg("17", "", "Report built"));
    EXPECT_EQ(server.Requests(), std::vector<std::string>{UpdateStatusRequest("17", kNullTask, "Report built")});
    server.ClearRequests();
    // The word "NULL" must give the same bytes as the empty id, since StatusMsg turns the empty id
    // into that word before it builds the call.
    EXPECT_TRUE(status.StatusMsg("17", "NULL", "Report built"));
    EXPECT_EQ(server.Requests(), std::vector<std::string>{UpdateStatusRequest("17", kNullTask, "Report built")});

    testing::ScriptedBoxes boxes;
    const auto rows = storekit::GDBUtil.ExecuteQuery(
        "SELECT JOB_ID, TASK_ID, STATUS_CODE, STATUS_MESSAGE FROM TASK_STATUS WHERE JOB_ID = 17");
    ASSERT_NE(rows, nullptr);
    // One row for each of the two calls: the second adds to the first and does not replace it.
    EXPECT_EQ(rows->RowCount(), 2);
    for (; !rows->EOF_(); rows->MoveNext()) {
      EXPECT_EQ(runtime::CStr(rows->Fields()->Item("JOB_ID")->Value()), "17");
      EXPECT_TRUE(runtime::IsNull(rows->Fields()->Item("TASK_ID")->Value()));
      EXPECT_EQ(runtime::CStr(rows->Fields()->Item("STATUS_CODE")->Value()), "4");
      EXPECT_EQ(rows->Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Report built"));
    }
  });
}

TEST(CStatus, StatusMsgOfATaskSendsItsIdAndMarksTheTaskDone) {
  JobsServer server;
  InFreshThread([&] {
    CStatus status;
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    server.ClearRequests();
    EXPECT_TRUE(status.StatusMsg("17", "1703", "Workbook saved"));
    // A real id goes out without the Null attribute.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{UpdateStatusRequest(
                  "17", "<ARG Value=\"1703\" Type=\"int\" Name=\"task_id\"/>", "Workbook saved")});

    testing::ScriptedBoxes boxes;
    // Read through the view, which shows the status code 4 as the word "Done".
    const auto rows =
        storekit::GDBUtil.ExecuteQuery("SELECT STATUS_WORD, STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 1703");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Fields()->Item("STATUS_WORD")->Value(), Variant("Done"));
    EXPECT_EQ(rows->Fields()->Item("STATUS_MESSAGE")->Value(), Variant("Workbook saved"));
  });
}

TEST(CStatus, InitTwiceOnOneThreadSucceedsAndSetsTheConnectionsTimeOuts) {
  JobsServer server;
  InFreshThread([&] {
    CStatus first;
    first.Init("127.0.0.1", server.Port(), "demo", "demo");
    CStatus second;
    // The error range is already registered on this thread by the first Init. LoginDataServer
    // swallows that failure and goes on, so the second login still sets everything.
    second.Init("127.0.0.1", server.Port(), "demo", "demo");
    EXPECT_EQ(GXMLProc.ConnectTimeout(), 60);
    EXPECT_EQ(GXMLProc.ReceiveTimeout(), 30);
    EXPECT_EQ(GXMLProc.SendTimeout(), 30);
    EXPECT_EQ(GXMLProc.LoginName(), "demo");
    // The connection stores the password scrambled, as LoginDataServer passed it on, and not as
    // the plain "demo".
    EXPECT_EQ(GXMLProc.LoginPassword(), toolbase::MUtility::EncryptUserPassword("demo"));
    EXPECT_TRUE(second.StatusMsg("17", "", "Twice"));
  });
}

// A status whose answer never came may have been taken: no failure, whether
// the server can be asked since or not; a refusal is one.
TEST(CStatus, AStatusWhoseAnswerNeverCameFailsNothing) {
  JobsServer server;
  InFreshThread([&] {
    CStatus status;
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    // The text after the "@" is the message sent below, which ties the fault to the status call.
    server.SetFaults({dataserver::ParseFault("close-mid-frame@Workbook saved")});
    EXPECT_TRUE(status.StatusMsg("17", "1703", "Workbook saved"));
    // The second fault names the task's row, so asking the server afterwards whether the write was
    // done fails as well. StatusMsg must still answer true.
    server.SetFaults({dataserver::ParseFault("close-mid-frame@Workbook kept"),
                      dataserver::ParseFault("close-mid-frame@TASK_ID = 1703")});
    EXPECT_TRUE(status.StatusMsg("17", "1703", "Workbook kept")) << "the server cannot be asked";
    // Without faults the refusal of task 9999 is the server's own answer, which must raise.
    server.SetFaults({});
    const runtime::ComError refused = ErrorRaisedBy([&] { status.StatusMsg("17", "9999", "Workbook saved"); });
    EXPECT_EQ(refused.Source(), "Bookkit.CStatus.StatusMsg");
  });
}

// An answer the status cannot read is one that never came; a type 0 frame
// is the server's refusal.
TEST(CStatus, AStatusWhoseAnswerCannotBeReadFailsNothing) {
  // The first three faults leave no readable answer, so StatusMsg returns true; only the type 0
  // frame counts as an answer, and it raises.
  const struct {
    const char* fault;
    bool refused;
  } cases[] = {
      {"frame-length=10", false}, {"frame-type=3", false}, {"drop", false}, {"frame-type=0", true}};
  JobsServer server;
  InFreshThread([&] {
    CStatus status;
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    for (const auto& c : cases) {
      server.SetFaults({dataserver::ParseFault(std::string(c.fault) + "@Workbook saved")});
      // StatusMsg either returns true or throws, never false, so this flag alone tells the two
      // outcomes apart.
      bool refused = false;
      try {
        EXPECT_TRUE(status.StatusMsg("17", "1703", "Workbook saved")) << c.fault;
      } catch (const runtime::ComError& error) {
        refused = true;
        EXPECT_EQ(error.Source(), "Bookkit.CStatus.StatusMsg") << c.fault;
      }
      EXPECT_EQ(refused, c.refused) << c.fault;
    }
  });
}

TEST(CStatus, AWrongPasswordRaisesTheTransportsLoginCodeAndLeavesTheSocketClosed) {
  JobsServer server;
  InFreshThread([&] {
    CStatus status;
    const runtime::ComError refused =
        ErrorRaisedBy([&] { status.Init("127.0.0.1", server.Port(), "demo", "wrong"); });
    // RaisedNumber has turned the raised error into the transport's code; 29 is no longer offset
    // by the range's base.
    EXPECT_EQ(refused.Number(), 29);
    EXPECT_EQ(refused.Source(), "Bookkit.CStatus.Init");
    EXPECT_EQ(refused.Description(), "Username/password was not found");
    EXPECT_FALSE(GXMLProc.IsConnectionOk());

    // The next request connects and logs in again, with what Init stored.
    server.ClearRequests();
    const runtime::ComError again = ErrorRaisedBy([&] { status.StatusMsg("17", "", "lost"); });
    EXPECT_EQ(again.Number(), 29);
    EXPECT_EQ(again.Source(), "Bookkit.CStatus.StatusMsg");
    // Only the login reached the server. It was refused again, so the status call itself was never
    // sent.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{testing::Login("demo", "wrong")});

    // A new Init on the same object replaces the stored password, so a failed login does not spoil
    // the thread's connection for good.
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    EXPECT_TRUE(status.StatusMsg("17", "", "Report built"));
  });
}

TEST(CStatus, FailuresOutsideTheTransportKeepTheirOwnNumber) {
  JobsServer server;
  InFreshThread([&] {
    CStatus status;
    // A port beyond 16 bits overflows inside the socket layer: error 6.
    const runtime::ComError overflow = ErrorRaisedBy([&] { status.Init("127.0.0.1", 65536, "demo", "demo"); });
    // 65536 is one more than 16 bits hold. The overflow lies outside the transport's range, where
    // the handler's code is 0, so RaisedNumber keeps 6.
    EXPECT_EQ(overflow.Number(), runtime::errOverflow);
    EXPECT_EQ(overflow.Source(), "Bookkit.CStatus.Init");

    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    // The server refuses the call for a job it does not have.
    askwire::CXML_Procedure direct;
    // The same call made without CStatus supplies the number and description that StatusMsg must
    // hand on unchanged; only the source may differ.
    direct.Name("status.update_status");
    direct.AddArgument("999", "int", "job_id");
    direct.AddArgument("NULL", "int", "task_id", true);
    direct.AddArgument("4", "int", "status_code");
    direct.AddArgument("x", "string", "message");
    const runtime::ComError expected = ErrorRaisedBy([&] { direct.Execute(); });
    // A number of 0 would read as success and make the comparison below worthless.
    ASSERT_NE(expected.Number(), 0);

    const runtime::ComError refused = ErrorRaisedBy([&] { status.StatusMsg("999", "", "x"); });
    EXPECT_EQ(refused.Number(), expected.Number());
    EXPECT_EQ(refused.Description(), expected.Description());
    EXPECT_EQ(refused.Source(), "Bookkit.CStatus.StatusMsg");
    EXPECT_TRUE(GXMLProc.IsConnectionOk()) << "a refused call leaves the connection as it is";
  });
}

TEST(CStatus, DestroyingOneClosesTheThreadsConnectionAndTheNextRequestLogsInAgain) {
  JobsServer server;
  InFreshThread([&] {
    auto first = std::make_shared<CStatus>();
    first->Init("127.0.0.1", server.Port(), "demo", "demo");
    EXPECT_TRUE(GXMLProc.IsConnectionOk());
    // Releases the only owner, so the destructor runs here and closes the thread's socket.
    first.reset();
    EXPECT_FALSE(GXMLProc.IsConnectionOk());

    server.ClearRequests();
    CStatus second;
    // This object never called Init: the host, port and login that the first one stored on the
    // thread serve for the new connection.
    EXPECT_TRUE(second.StatusMsg("17", "", "After a close"));
    // Exactly two requests in this order: the repeated login, then the call that caused it.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{testing::Login("demo", "demo"),
                                                           UpdateStatusRequest("17", kNullTask, "After a close")}));
  });
}

}  // namespace
}  // namespace bookkit
