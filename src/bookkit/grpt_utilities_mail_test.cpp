/*
 * Checks how report files are split into messages under a size limit, how the question whether a
 * task is mailed gets answered, and what arrives at a mail server. The first two tests need files
 * and registry values alone. The others run against a test data server, and the sending ones also
 * point the mail settings at an SMTP sink. A typical run writes the registry values, gives
 * GRptUtilities the server's port and login, asks or mails, and then compares the server's
 * requests and the sink's messages. The last test follows one report from spool text through a
 * saved workbook to its attachment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "askwire/recordset.hpp"
#include "bookkit/cstatus.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "bookkit/mmail.hpp"
#include "bookkit/test_support.hpp"
#include "dataserver/server.hpp"
#include "markupworks/gxmlproc.hpp"
#include "postwire/pending_sends.hpp"
#include "runtime/clock.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/testing/xlsx_oracle.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/workbooks.hpp"
#include "spreadsheet/worksheet.hpp"
#include "storekit/gdbutil.hpp"
#include "webfetchwork/spool_download.hpp"
#include "webfetchwork/traffic_pace_info.hpp"

namespace bookkit {
namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::LogWorld;

// Has to name the same key that MaxEmailBytes builds from the product's user root and
// "EMailOptions"; otherwise the limits set here would not be read and the tests would run with a
// limit of 0.
constexpr const char* kOptionsKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\EMailOptions";
// Stops just before the limit's number, so a test can append the number it expects.
const std::string kTooLargeStart =
    "The following report(s) exceed max email size and will not be emailed: \r\n   Max email size = ";

// For the members that work on file lists. Neither a data server nor a mail sink is started, so a
// test here must not get as far as sending.
class MailFiles : public ::testing::Test {
protected:
  // Grouping looks at the size on disk and not at the content, so a run of one letter will do. The
  // full path comes back because the file list needs names that can be opened.
  std::string File(const std::string& name, size_t bytes) {
    const auto path = world_.Folder() / name;
    runtime::testing::WriteFile(path, std::string(bytes, 'x'));
    return path.string();
  }
  LogWorld world_;
};

// The limit of 100 is multiplied by 1000, so files are compared with 100000 bytes and not with
// 102400.
TEST_F(MailFiles, GroupsStayUnderTheLimitAndTooLargeFilesAreListed) {
  GRptUtilities rpt;
  testing::SetValue(kOptionsKey, "Max Email Size", "100");
  const std::string a = File("a.xlsx", 30000);
  const std::string b = File("b.xlsx", 50000);
  const std::string c = File("c.xlsx", 40000);
  const std::string d = File("d.xlsx", 150000);
  // The blanks around the semicolons are deliberate: the parts are trimmed before they are sized,
  // and the expected texts below hold the bare paths.
  const std::string list = a + " ; " + b + ";" + c + ";  " + d;
  // Of the four files only d, with 150000 bytes, is above 100000. Its size is shown divided by
  // 1000 as well, hence 150 KB.
  EXPECT_EQ(rpt.AttachTooLargeMsg(list), kTooLargeStart + "100 KB\r\n\r\n   Report Name = " + d +
                                             "\r\n   Report size = 150 KB\r\n\r\n"
                                             "The above report(s) can be located on the pc they were downloaded to.");
  const runtime::VariantArray groups = rpt.GetFileNameStrings(list);
  ASSERT_EQ(groups.LBound(), 0);
  ASSERT_EQ(groups.UBound(), 1);
  // a and b add up to 80000 and share a message. Adding c would give 120000, which reaches the
  // limit, so c opens the next group; d is skipped because it is too large by itself.
  EXPECT_EQ(runtime::CStr(groups.At(0)), a + ";" + b);
  EXPECT_EQ(runtime::CStr(groups.At(1)), c);

  // The two limit tests differ at equality. A file of exactly 100000 bytes is not above the limit,
  // so it is not listed as too large, but it does reach the limit, so it closes the group before
  // it and starts another.
  const std::string exact = File("exact.xlsx", 100000);
  EXPECT_EQ(rpt.AttachTooLargeMsg(exact), "");
  EXPECT_EQ(runtime::CStr(rpt.GetFileNameStrings(a + ";" + exact).At(1)), exact) << "a message of its own";

  // With every file skipped the result is still one group, an empty string. MailReport loops over
  // the groups, so without it the text about the too large file would not be mailed to anybody.
  const runtime::VariantArray none = rpt.GetFileNameStrings(d);
  ASSERT_EQ(none.UBound(), 0);
  EXPECT_EQ(runtime::CStr(none.At(0)), "") << "one message without attachments";

  // Without the value the limit is 0, so a file with any content counts as too large.
  testing::RemoveValue(kOptionsKey, "Max Email Size");
  EXPECT_NE(rpt.AttachTooLargeMsg(a).find("Max email size = 0 KB"), std::string::npos);
}

// MailReport builds the too large text and the groups before it turns to the data server, so a bad
// list or limit has to end it with nothing sent.
TEST_F(MailFiles, BadInputFailsMailReportBeforeAnyMessage) {
  GRptUtilities rpt;
  testing::SetValue(kOptionsKey, "Max Email Size", "100");
  const std::string a = File("a.xlsx", 10);
  struct Case {
    std::string list;
    std::string size;
    int32_t number;
  };
  // In order: a list whose second file does not exist, a limit that is no number, and an empty
  // list. The empty list is refused before the limit is read, so the limit beside it plays no
  // part.
  const Case cases[] = {
      {a + ";" + (world_.Folder() / "missing.xlsx").string(), "100", runtime::errFileNotFound},
      {a, "lots", runtime::errTypeMismatch},
      {"", "100", runtime::errSubscriptOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    testing::SetValue(kOptionsKey, "Max Email Size", c.size);
    const runtime::ComError error = ErrorRaisedBy([&] { rpt.MailReport("1701", c.list); });
    EXPECT_EQ(error.Number(), c.number);
    // The error passes two wrappers, first that of AttachTooLargeMsg and then that of MailReport.
    // Each puts in its own source, so the caller sees the outer one while number and description
    // are kept.
    EXPECT_EQ(error.Source(), "Bookkit.GRptUtilities.MailReports");
  }
  EXPECT_FALSE(MMail::LoggedIn()) << "no login was tried";
}

// Mail templates on the stand-in: tasks 1701 and 1702 go to a destination
// that mails ('Y'), 1901 to one marked 'y'.
constexpr std::string_view kMailTables = R"sql(
INSERT INTO PM_EMAIL VALUES (7, 'Daily reports', 'Here are the reports.');
INSERT INTO PM_EMAIL_ADDRESS VALUES (7, 1, 'ops@example.test'), (7, 2, 'lead@example.test');
INSERT INTO PM_DESTINATION (ID, NAME, TOEMAIL, EMAILID) VALUES (2, 'Mail desk', 'Y', 7), (3, 'Lower', 'y', 7);
UPDATE RG_TASKLIST SET DESTINATIONID = 2 WHERE ID IN (1701, 1702);
UPDATE RG_TASKLIST SET DESTINATIONID = 3 WHERE ID = 1901;
)sql";

// A data server filled with the shared job rows plus the mail rows above. Each test makes its own,
// so the recorded requests and the faults belong to that test alone.
class MailServer {
public:
  MailServer() : fixture_(std::string(testing::kJobs) + std::string(kMailTables)), server_(Options(fixture_)) {}
  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests() { return server_.server().Requests(); }
  // Replaces the whole set of faults; an empty list puts the server back to normal answers.
  void Faults(std::vector<dataserver::Fault> faults) { server_.server().SetFaults(std::move(faults)); }

private:
  static dataserver::ServerOptions Options(const storekit::testing::FixtureScript& fixture) {
    dataserver::ServerOptions options = fixture.Options();
    // A refused login is answered at once, which keeps the test with the wrong password quick.
    options.loginFailureDelay = std::chrono::milliseconds(0);
    return options;
  }
  // Must stay declared before server_: members are built in declaration order, and server_ takes
  // its options from this fixture.
  storekit::testing::FixtureScript fixture_;
  dataserver::testing::TestServer server_;
};

// Sets the connection values and leaves the login to the mail members, which call
// ConnectDataServer themselves. A test can therefore change user or password between two calls.
void UseServer(GRptUtilities& rpt, uint16_t port, const char* password = "demo") {
  rpt.Host("127.0.0.1");
  rpt.Port(port);
  rpt.User("demo");
  rpt.Password(password);
}

// Mail on, sent to the sink, 100 KB a message.
void UseSink(const runtime::testing::SmtpSink& sink) {
  // The tests that merely ask IsReportToBeEmailed set this value too, without the SMTP values
  // below.
  testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
  testing::SetValue(kOptionsKey, "SMTP Server", "127.0.0.1");
  testing::SetValue(kOptionsKey, "SMTP Port Number", std::to_string(sink.Port()));
  testing::SetValue(kOptionsKey, "Reply Email Address", "reports@example.test");
  testing::SetValue(kOptionsKey, "Max Email Size", "100");
}

// Covers the plain answers and the life of the login: a new password alone does not cause another
// login, a new user does.
TEST(ReportMailing, IsReportToBeEmailedAsksTheDestinationOnceLoggedIn) {
  InFreshThread([] {
    const LogWorld world;
    MailServer server;
    testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    EXPECT_TRUE(rpt.IsReportToBeEmailed("1701"));
    // IsDestinationEmail does not take 'y' as a yes. The lookup itself succeeded, so the False is
    // a real answer and the question counts as answered.
    EXPECT_FALSE(rpt.IsReportToBeEmailed("1901")) << "a lower-case y";
    EXPECT_TRUE(rpt.MailQuestionAnswered()) << "a False the server gave";
    // Logged in once: a password changed since is not used, the transport
    // reconnects with the login it made.
    rpt.Password("wrong");
    EXPECT_TRUE(rpt.IsReportToBeEmailed("1702"));
    const auto requests = server.Requests();
    // Looks for the login request itself, because a True answer alone would not show which
    // password was used.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), testing::Login("demo", "wrong")), 0);
    // Another user is another login.
    rpt.User("system");
    rpt.Password("");
    EXPECT_TRUE(rpt.IsReportToBeEmailed("1701"));
    const auto later = server.Requests();
    EXPECT_EQ(std::count(later.begin(), later.end(), testing::Login("system", "")), 1);
    int32_t emailId = 0;
    // IsReportToBeEmailed closes the socket when it ends, so a direct lookup has to connect again
    // first.
    MMail::ConnectDataServer();
    // The same 'y' row that gave False above passes here. MailReport relies on GetData, so a
    // caller must ask IsReportToBeEmailed first if a lower-case mark is to stop the mail.
    EXPECT_TRUE(MMail::GetData("1901", emailId)) << "GetData upper-cases";
    EXPECT_EQ(emailId, 7);
  });
}

// A question whose answer was cut or cannot be read (the mail tables'
// check, or the destination's) gives False and says it was not answered;
// the next one asks again, whatever the cut check left in the existence
// cache.
TEST(ReportMailing, AQuestionWhoseAnswerNeverCameIsToldAndAskedAgain) {
  // Three ways to spoil an answer times two queries give six runs, each with its own server and
  // thread so that neither a login nor a cached check carries over.
  for (const char* fault : {"close-mid-frame@", "frame-length=10@", "frame-type=3@"}) {
    // The first text hits the check for the mail tables, the second the destination lookup.
    // IsReportToBeEmailed keeps the two failures apart, so both paths need a run.
    for (const char* cut : {"'PM_EMAIL'", "dest.toemail"}) {
      InFreshThread([&] {
        const LogWorld world;
        MailServer server;
        testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
        GRptUtilities rpt;
        UseServer(rpt, server.Port());
        server.Faults({dataserver::ParseFault(fault + std::string(cut))});
        // With the destination lookup cut, destinationMails is False but unanswered, so the tables
        // are checked as well and the question stays open. With the tables' check cut, the
        // destination said yes but enabled is False without an answer.
        EXPECT_FALSE(rpt.IsReportToBeEmailed("1701")) << fault << cut;
        EXPECT_FALSE(rpt.MailQuestionAnswered()) << fault << cut;
        server.Faults({});
        // True here depends on ResetExistingTables: the failed check left a False in the existence
        // cache, which would otherwise answer this call.
        EXPECT_TRUE(rpt.IsReportToBeEmailed("1701")) << fault << cut;
        EXPECT_TRUE(rpt.MailQuestionAnswered()) << fault << cut;
      });
    }
  }
}

// A destination that does not mail settles the question whatever the mail
// tables' check would have said: its answer lost fails nothing.
TEST(ReportMailing, ADestinationThatDoesNotMailNeedsNoTablesCheck) {
  InFreshThread([&] {
    const LogWorld world;
    MailServer server;
    testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    // The same fault leaves the question open for task 1701 in the test above. For 1901 the
    // destination is asked first and says no, so the spoiled query is not needed.
    server.Faults({dataserver::ParseFault("close-mid-frame@'PM_EMAIL'")});
    EXPECT_FALSE(rpt.IsReportToBeEmailed("1901"));
    EXPECT_TRUE(rpt.MailQuestionAnswered());
  });
}

TEST(ReportMailing, AFailingLoginGivesFalse) {
  InFreshThread([] {
    const LogWorld world;
    MailServer server;
    testing::SetValue("\\HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail", "", "Mail");
    GRptUtilities rpt;
    UseServer(rpt, server.Port(), "wrong");
    EXPECT_FALSE(rpt.IsReportToBeEmailed("1701"));
    // False alone cannot tell a refused login from a destination that does not mail; this flag is
    // what separates the two.
    EXPECT_FALSE(rpt.MailQuestionAnswered()) << "never asked";
    EXPECT_FALSE(MMail::LoggedIn());
    EXPECT_FALSE(markupworks::GXMLProc.IsConnectionOk()) << "the socket is closed";
  });
}

// The four files are those of the grouping test: a with b, then c, and d merely named in the text.
// Two messages are therefore due.
TEST(ReportMailing, MailReportSendsOneMessagePerGroupWithTheTexts) {
  InFreshThread([] {
    LogWorld world;
    MailServer server;
    runtime::testing::SmtpSink sink;
    UseSink(sink);
    const auto write = [&](const std::string& name, size_t bytes) {
      const auto path = world.Folder() / name;
      std::string bytesText(bytes, 'x');
      // Puts byte values from 0 to 250 into the file. As 251 is prime, steps of 97 reach each
      // remainder within 251 * 97 = 24347 bytes, less than the smallest file here. Zero bytes,
      // line ends and bytes above 127 thus all go through the mail encoding.
      for (size_t i = 0; i < bytes; i += 97) bytesText[i] = static_cast<char>(i % 251);
      runtime::testing::WriteFile(path, bytesText);
      return path.string();
    };
    const std::string a = write("a.xlsx", 30000);
    const std::string b = write("b.xlsx", 50000);
    const std::string c = write("c.xlsx", 40000);
    const std::string d = write("d.xlsx", 150000);
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    rpt.MailReport("1702", a + ";" + b + ";" + c + ";" + d);
    ASSERT_TRUE(postwire::WaitForPendingSends(std::chrono::seconds(60)));
    auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The groups' sends run side by side: take them in group order, not arrival order.
    std::ranges::stable_sort(messages, std::greater{}, [](const auto& m) { return m.attachments.size(); });
    // Files within the limit add nothing to the text, so the text for d alone equals the one
    // MailReport made from the whole list.
    const std::string tooLarge = rpt.AttachTooLargeMsg(d);
    for (const auto& message : messages) {
      EXPECT_EQ(message.recipients, (std::vector<std::string>{"ops@example.test", "lead@example.test"}));
      // The order of the body is fixed: template text, one blank line, the too large text, two
      // blank lines, then the failed tasks. Both messages carry all of it, not just the first.
      const std::string start = "Here are the reports.\r\n\r\n" + tooLarge + "\r\n\r\n\r\nThe following are failed task(s)";
      EXPECT_EQ(message.body.substr(0, start.size()), start);
      EXPECT_NE(message.body.find("The following are failed task(s) for Job ID = 17"), std::string::npos);
    }
    ASSERT_EQ(messages[0].attachments.size(), 2u);
    EXPECT_EQ(messages[0].attachments[0].data, runtime::testing::ReadFile(a)) << "byte-exact";
    ASSERT_EQ(messages[1].attachments.size(), 1u);
    EXPECT_EQ(messages[1].attachments[0].data, runtime::testing::ReadFile(c));
  });
}

// The task id comes in as text and ends up in queries, so a text that is no number has to be
// refused before a request is built.
TEST(ReportMailing, ATaskIdThatIsNoNumberNeverReachesTheSql) {
  InFreshThread([] {
    LogWorld world;
    MailServer server;
    runtime::testing::SmtpSink sink;
    UseSink(sink);
    const auto file = world.Folder() / "a.xlsx";
    runtime::testing::WriteFile(file, "report");
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    const std::string hostile = "0 OR 1=1";
    EXPECT_FALSE(rpt.IsReportToBeEmailed(hostile));
    int32_t emailId = 0;
    // The socket was closed by the call above; connecting here makes sure the error comes from the
    // id and not from a missing connection.
    MMail::ConnectDataServer();
    EXPECT_EQ(ErrorRaisedBy([&] { MMail::GetData(hostile, emailId); }).Number(), runtime::errTypeMismatch);
    // SendTaskMail returns the error as a value and logs it; MailReport raises it once its loop is
    // done.
    EXPECT_NE(ErrorRaisedBy([&] { rpt.MailReport(hostile, file.string()); }).Number(), 0) << "nothing was mailed";
    for (const std::string& request : server.Requests()) EXPECT_EQ(request.find("1=1"), std::string::npos) << request;
    EXPECT_EQ(sink.MessageCount(), 0);
  });
}

TEST(ReportMailing, AFailedSendIsLoggedAndRaisedAfterEveryGroupWasTried) {
  InFreshThread([] {
    LogWorld world;
    MailServer server;
    runtime::testing::SmtpSink sink;
    UseSink(sink);
    testing::SetValue(kOptionsKey, "SMTP Port Number", "1");  // nobody listens
    const auto a = world.Folder() / "a.xlsx";
    const auto b = world.Folder() / "b.xlsx";
    // Two files of 60000 bytes reach the limit together, so they make two groups and two attempts
    // to send.
    runtime::testing::WriteFile(a, std::string(60000, 'a'));
    runtime::testing::WriteFile(b, std::string(60000, 'b'));
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    const runtime::ComError error = ErrorRaisedBy([&] { rpt.MailReport("1702", a.string() + ";" + b.string()); });
    EXPECT_EQ(error.Source(), "Bookkit.GRptUtilities.MailReports");
    const auto lines = world.LogLines();
    // Counting two lines proves that the loop went on after the first failure, since the raised
    // error reports just the first one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("Mail for task 1702 not sent: ") != std::string::npos &&
                                     line.ends_with("(Critical)");
                            }),
              2)
        << "one line per message: " << ::testing::PrintToString(lines);

    testing::SetValue(kOptionsKey, "SMTP Port Number", std::to_string(sink.Port()));
    // The same object mails again once the port is right, so a failed send leaves nothing behind
    // that blocks the next.
    EXPECT_NO_THROW(rpt.MailReport("1702", a.string()));
    // There is no wait for pending sends before this line on purpose: SendTaskMail runs the event
    // loop until the outcome is known, so the message must already be there.
    EXPECT_EQ(sink.MessageCount(), 1) << "answered by the server before MailReport returns";
  });
}

TEST(ReportMailing, AReportNamedByAWindowsPathIsFoundThroughThePathMapper) {
  InFreshThread([] {
    LogWorld world;
    MailServer server;
    runtime::testing::SmtpSink sink;
    UseSink(sink);
    // The folder drive_c under the world's folder stands for drive C: in the path mapper's eyes.
    std::filesystem::create_directories(world.Folder() / "drive_c" / "Reports");
    runtime::testing::WriteFile(world.Folder() / "drive_c" / "Reports" / "r1.xls", "the report");
    GRptUtilities rpt;
    UseServer(rpt, server.Port());
    // The path is resolved twice, once to size the file for grouping and once by the mail client
    // to attach it; both have to find it.
    rpt.MailReport("1702", "C:\\Reports\\r1.xls");
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].attachments.size(), 1u);
    EXPECT_EQ(messages[0].attachments[0].filename, "r1.xls");
    EXPECT_EQ(messages[0].attachments[0].data, "the report");
  });
}

// The traffic macro's part on the demo world as it stands (schema and demo
// fixture, nothing added): task 101 of job 1 is mailed through destination 5
// with template 1. Its spool report is kind X, so it gets the engine's line
// ends and block first, as the engine saves it for the macro.
TEST(ReportMailing, TheDemoTrafficReportIsSavedStatusedAndMailedByteExact) {
  dataserver::testing::TestServer server(storekit::testing::JournalledOptions());
  InFreshThread([&] {
    LogWorld world;
    runtime::testing::SmtpSink sink;
    UseSink(sink);

    std::string text =
        runtime::testing::ReadFile(dataserver::testing::SourceFolder() / "demo_spool" / "job1" / "r101.lis");
    // Both steps change the text in place, and the line ends are converted before the control
    // block goes in.
    ASSERT_TRUE(webfetchwork::UnixToAscii(text));
    ASSERT_NE(webfetchwork::InsertPaceControlInfo(text), "");
    const auto spooled = world.Folder() / "Cell traffic-101.tmp";
    runtime::testing::WriteFile(spooled, text);

    const auto sheet = world.App()->Workbooks()->Open(spooled.string())->ActiveSheet();
    ASSERT_NE(sheet, nullptr);
    sheetplan::CTrafficPCI pci;
    ASSERT_TRUE(pci.Init(sheet));
    EXPECT_EQ(pci.FileName(), "Cell traffic");
    EXPECT_EQ(pci.Orientation(), "Landscape");
    EXPECT_EQ(pci.NumIndCols(), 4);

    GRptUtilities rpt;
    rpt.MakeHyperLinks();  // the report has no summary block: nothing to link
    // Shown first and hidden afterwards, so the check below sees a real change.
    // HidePaceControlInfo swallows its failures, so the row's state has to be read to know that it
    // worked.
    rpt.HidePaceControlInfo(false);
    const int32_t blockStart = sheet->Range("ControlStart")->Row();
    EXPECT_FALSE(sheet->Rows(blockStart)->Hidden());
    rpt.HidePaceControlInfo(true);
    EXPECT_TRUE(sheet->Rows(blockStart)->Hidden());
    const auto saved = world.Folder() / (pci.FileName() + ".xlsx");
    sheet->Parent()->SaveAs(saved.string());
    // Read before mailing, as the reference for the attachment comparison further down.
    const std::string workbook = runtime::testing::ReadFile(saved);
    ASSERT_FALSE(workbook.empty());

    CStatus status;
    status.Init("127.0.0.1", server.Port(), "demo", "demo");
    EXPECT_TRUE(status.StatusMsg("1", "101", "Report saved to Cell traffic.xlsx"));

    UseServer(rpt, server.Port());
    ASSERT_TRUE(rpt.IsReportToBeEmailed("101"));
    EXPECT_FALSE(markupworks::GXMLProc.IsConnectionOk()) << "the mail code closes the socket";
    rpt.MailReport("101", saved.string());
    ASSERT_TRUE(postwire::WaitForPendingSends(std::chrono::seconds(60)));

    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 1u) << sink.ServerLog();
    const auto& message = messages[0];
    EXPECT_EQ(message.recipients, (std::vector<std::string>{"noc@example.test", "planning@example.test"}));
    // Recipients are separated by semicolons in the lookup, while MailedTo joins them with a comma
    // and a blank and leaves out repeats.
    EXPECT_EQ(rpt.MailedTo(), "noc@example.test, planning@example.test");
    EXPECT_EQ(message.Header("Subject"), std::vector<std::string>{"Daily traffic reports"});
    // An exact match, because neither optional part may leave its line ends behind when it is
    // empty.
    EXPECT_EQ(message.body, "The daily traffic reports are attached.") << "nothing too large, no failed task";
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].filename, "Cell traffic.xlsx");
    EXPECT_EQ(message.attachments[0].data, workbook) << "byte-exact";

    testing::ScriptedBoxes boxes;
    const auto rows = storekit::GDBUtil.ExecuteQuery(
        "SELECT STATUS_WORD, STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 101");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Fields()->Item("STATUS_WORD")->Value(), runtime::Variant("Done"));
    EXPECT_EQ(rows->Fields()->Item("STATUS_MESSAGE")->Value(), runtime::Variant("Report saved to Cell traffic.xlsx"));
    if (spreadsheet::testing::OracleAvailable()) {
      const auto read = spreadsheet::testing::ReadXlsxWithOracle(saved);
      const auto& hidden = read["sheets"][0]["hidden_rows"];
      // Runs just where the outside reader is available; it confirms that the hidden state was
      // written to the file and is not merely held in memory.
      EXPECT_TRUE(std::find(hidden.begin(), hidden.end(), blockStart) != hidden.end()) << "hidden in the file too";
    }
  });
}

}  // namespace
}  // namespace bookkit
