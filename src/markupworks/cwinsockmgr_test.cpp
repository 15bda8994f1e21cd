// The connection against the data-server stand-in on loopback: login,
// reconnection, time-outs, answers cut and typed every way the stand-in's
// faults make them, the busy guard and the event mode.
#include "markupworks/cwinsockmgr.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/csocketx.hpp"
#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/iprocessevent.hpp"
#include "markupworks/isocketerror.hpp"
#include "toolbase/gutility.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/abandon.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/mutility_password.hpp"

namespace markupworks {

namespace testing {
struct WinsockMgrAccess {
  static CSocketX& Socket(CWinsockMgr& manager) { return *manager.socket_; }
  // Writes bytes to the connection's socket, as a client of the event mode
  // sends requests without waiting for their answers.
  static void Write(CWinsockMgr& manager, std::string_view bytes) {
    ASSERT_EQ(manager.socket_->Write(bytes), bytes.size());
  }
};
}  // namespace testing

namespace {

using namespace std::chrono_literals;
using runtime::testing::ErrorRaisedBy;
using testing::RecordingSocketError;
using testing::TransportError;
using testing::WinsockMgrAccess;

const std::string kOneRow =
    "<DATASET><SCHEMA><CLASS Name=\"ROW\"><DATAMEMBER Name=\"1\" Type=\"INT\"/></CLASS></SCHEMA>"
    "<DATA><OBJECT Class=\"ROW\" Id=\"1\"><![CDATA[1]]></OBJECT></DATA></DATASET>";

// An answer of about 100 kB, which the stand-in compresses.
const std::string kBigSelect =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i, 'row ' || i AS LABEL FROM n";

std::string Response(int id, const std::string& body) {
  return "<RESPONSE Id=\"" + std::to_string(id) + "\">" + body + "</RESPONSE>";
}

std::string Sql(std::string_view sql) { return dataserver::SqlRequest(sql); }

std::string DemoPassword() { return toolbase::MUtility::EncryptUserPassword("demo"); }

// A port of 127.0.0.1 that nobody listens on.
int32_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class RecordingSink : public IProcessEvent {
public:
  void ProcessEvent(const std::string& sEvent) override { events.push_back(sEvent); }
  std::vector<std::string> events;
};

// A stand-in on a free port with the demo data and a fresh connection object
// of the thread pointed at it.
class Transport : public ::testing::Test {
protected:
  void SetUp() override {
    testing::RegisterTransportErrors();
    GXMLProc.InitializeSocket();
    GXMLProc.ResolveINETAddress("127.0.0.1", server_.Port());
  }
  void TearDown() override {
    GXMLProc.InitializeSocket();
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  }

  void Login() { ASSERT_TRUE(GXMLProc.LoginToDataServer("demo", DemoPassword())); }
  void Faults(std::vector<dataserver::Fault> faults) { server_.server().SetFaults(std::move(faults)); }
  CWinsockMgr& Connection() { return *MXMLProc::WinsockMgr(); }

  testing::PrivateLogs logs_;
  runtime::EventLoop loop_;
  dataserver::testing::TestServer server_{[] {
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    options.journal = true;  // what was asked, and whose client hung up
    return options;
  }()};
};

TEST_F(Transport, LoginAnswersTrueOrFalseAndConnectsAboveSixteenBits) {
  // Free ports lie above 32767 on Linux: the port of a 16-bit conversion
  // would have been refused.
  EXPECT_GT(server_.Port(), 32767);
  GXMLProc.ConnectTimeout(40000);
  Login();
  EXPECT_TRUE(GXMLProc.IsConnectionOk());
  EXPECT_EQ(GXMLProc.GetSocketState(), 4);

  EXPECT_FALSE(GXMLProc.LoginToDataServer("demo", toolbase::MUtility::EncryptUserPassword("wrong")));
  EXPECT_EQ(GXMLProc.LoginName(), "demo");
  EXPECT_EQ(GXMLProc.LoginPassword(), toolbase::MUtility::EncryptUserPassword("wrong"));

  const runtime::ComError refused = ErrorRaisedBy([] { GXMLProc.DataServerLogin("nobody", "x"); });
  EXPECT_EQ(refused.Number(), TransportError(29));
  EXPECT_EQ(refused.Source(), "XML_Processor.CWinsockMgr.ProcessLoginResults");
  EXPECT_EQ(refused.Description(), "Username/password was not found");
}

TEST_F(Transport, LoginOnAClosedPortAnswersFalseAndTellsTheCallback) {
  GXMLProc.ResolveINETAddress("127.0.0.1", ClosedPort());
  auto callback = std::make_shared<RecordingSocketError>();
  GXMLProc.SocketErrorCB(callback);
  EXPECT_FALSE(GXMLProc.LoginToDataServer("demo", DemoPassword()));
  EXPECT_EQ(callback->calls, std::vector<bool>{true});
  EXPECT_EQ(GXMLProc.GetSocketLastError(), 10061);

  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")); });
  EXPECT_EQ(e.Number(), TransportError(30));
  EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.ConnectToServer inside CWinsockMgr.RunQuerySync");
}

TEST_F(Transport, UnknownHostKeepsItsWinsockNumber) {
  GXMLProc.ResolveINETAddress("no-such-host.invalid", 6444);
  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.LoginToDataServer("demo", DemoPassword()); });
  EXPECT_EQ(e.Number(), 11001);
  EXPECT_EQ(e.Source(), "LoginToDataServer");
  EXPECT_EQ(e.Description(), "Host not found.");
}

TEST_F(Transport, PortsOutsideSixteenBitsOverflow) {
  GXMLProc.ResolveINETAddress("127.0.0.1", 65536);
  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.DataServerLogin("demo", DemoPassword()); });
  EXPECT_EQ(e.Number(), runtime::errOverflow);
  EXPECT_EQ(e.Source(), "CSocketX.Connect inside ConnectToServer");
}

TEST_F(Transport, QueriesAfterCloseSocketReconnectAndLogInAgain) {
  auto callback = std::make_shared<RecordingSocketError>();
  GXMLProc.SocketErrorCB(callback);
  Login();
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow));

  GXMLProc.CloseSocket();
  EXPECT_FALSE(GXMLProc.IsConnectionOk());
  EXPECT_EQ(callback->calls, std::vector<bool>{false});
  // A new connection: its login is request 1 and the query request 2.
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow));
  EXPECT_TRUE(GXMLProc.IsConnectionOk());
}

// The server restarted on its port while the connection was idle: the next
// request, or login, notices the closed connection and opens it again, with
// its login, instead of failing on the dead one.
TEST_F(Transport, AServerRestartedWhileIdleIsNoticedByTheNextRequestOrLogin) {
  dataserver::ServerOptions options = dataserver::testing::DemoOptions();
  auto restarting = std::make_unique<dataserver::testing::TestServer>(options);
  options.port = restarting->Port();
  GXMLProc.ResolveINETAddress("127.0.0.1", options.port);
  auto callback = std::make_shared<RecordingSocketError>();
  GXMLProc.SocketErrorCB(callback);
  const auto restart = [&] {
    const int fd = WinsockMgrAccess::Socket(Connection()).Descriptor();
    restarting.reset();
    restarting = std::make_unique<dataserver::testing::TestServer>(options);
    // The server's end reaches this side on its own time: wait for it.
    pollfd hungUp{fd, POLLRDHUP, 0};
    ASSERT_EQ(::poll(&hungUp, 1, 10000), 1);
  };
  Login();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a query", [] { EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow)); }},
      {"a login", [] { EXPECT_TRUE(GXMLProc.LoginToDataServer("demo", DemoPassword())); }},
      {"a login that raises", [] { GXMLProc.DataServerLogin("demo", DemoPassword()); }},
  };
  for (const auto& [name, request] : cases) {
    restart();
    callback->calls.clear();
    EXPECT_NO_THROW(request()) << name;
    EXPECT_TRUE(GXMLProc.IsConnectionOk()) << name;
    EXPECT_EQ(callback->calls, std::vector<bool>{false}) << name << ": the dead connection was closed";
    EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")).find("<RESPONSE"), 0u) << name;
  }
  EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
}

TEST_F(Transport, ServerThatNeverAnswersTimesOut) {
  Login();
  Faults({{dataserver::Fault::NoAnswer, 0, "SELECT 2"}});
  GXMLProc.ReceiveTimeout(1);  // read when connecting
  GXMLProc.CloseSocket();
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow));

  // In virtual time the second passes at once; the socket is polled all the same.
  runtime::VirtualClock clock;
  runtime::ScopedDefaultClock useIt(clock);
  runtime::EventLoop loop;
  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.RunQuerySync(Sql("SELECT 2 FROM DUAL")); });
  EXPECT_EQ(e.Number(), TransportError(24));
  EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.ReceiveDataFromServer inside CWinsockMgr.RunQuerySync");
  EXPECT_EQ(e.Description(), "Query to server timed out");
  EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  EXPECT_FALSE(GXMLProc.IsConnectionOk());
  EXPECT_EQ(GXMLProc.LastActivityDate(),
            runtime::Date(runtime::DateSerial(2024, 1, 1).Serial() + runtime::TimeSerial(0, 0, 1).Serial()))
      << "the time of the failure, one second after the start";
}

TEST_F(Transport, AnswersCutAndTypedEveryWay) {
  Login();
  const std::string big = kBigSelect;
  struct Case {
    std::string name;
    std::vector<dataserver::Fault> faults;
    std::string request;
  };
  const Case cases[] = {
      {"header one byte at a time", {{dataserver::Fault::Split, 1, ""}}, Sql("SELECT 1 FROM DUAL")},
      {"small chunks", {{dataserver::Fault::Split, 7, ""}}, Sql("SELECT 1 FROM DUAL")},
      // Only after the query's answer: bytes after the login's answer that
      // arrive in a later chunk would be read as the next answer's header.
      {"bytes after the frame", {{dataserver::Fault::Trailing, 10, "SELECT 1 FROM DUAL"}}, Sql("SELECT 1 FROM DUAL")},
      {"compressed", {}, Sql(big)},
      {"compressed in chunks", {{dataserver::Fault::Split, 1000, ""}}, Sql(big)},
  };
  dataserver::testing::TestServer reference;
  dataserver::Client client = reference.LoggedIn();
  for (const Case& c : cases) {
    Faults(c.faults);
    const std::string answer = GXMLProc.RunQuerySync(c.request);
    const std::string expected = client.Exchange(c.request);
    // The Id counts the requests of a connection; the rest must be the same.
    EXPECT_EQ(answer.substr(answer.find('>')), expected.substr(expected.find('>'))) << c.name;
    if (c.request == Sql(big)) {
      EXPECT_GT(answer.size(), dataserver::ServerOptions{}.compressAbove) << "the stand-in compresses it";
    }
    GXMLProc.CloseSocket();
  }
}

TEST_F(Transport, LongPlainAnswersArriveWholeHoweverTheyAreCut) {
  dataserver::ServerOptions options = dataserver::testing::DemoOptions();
  options.compressAbove = SIZE_MAX;
  dataserver::testing::TestServer plain(options);
  // About 5 MB: longer than one read of the socket takes.
  const std::string request =
      Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32000) SELECT i, 'row ' || i || "
          "' of a long answer that no single read of the socket takes whole, cut every way' AS LABEL FROM n");
  const std::string expected = plain.LoggedIn().Exchange(request);
  ASSERT_GT(expected.size(), CSocketX::kReadLimit);
  GXMLProc.ResolveINETAddress("127.0.0.1", plain.Port());
  Login();
  const std::pair<std::string, std::vector<dataserver::Fault>> cases[] = {
      {"in one piece", {}},
      {"in pieces of 64 kB", {{dataserver::Fault::Split, 65536, ""}}},
      {"in pieces of odd sizes", {{dataserver::Fault::Split, 1000003, ""}}},
      // Only after the query's answer, not the login's (see above).
      {"with bytes after the frame", {{dataserver::Fault::Trailing, 10, "WITH RECURSIVE"}}},
  };
  for (const auto& [name, faults] : cases) {
    plain.server().SetFaults(faults);
    const std::string answer = GXMLProc.RunQuerySync(request);
    EXPECT_TRUE(answer.substr(answer.find('>')) == expected.substr(expected.find('>'))) << name;
    GXMLProc.CloseSocket();
  }
}

TEST_F(Transport, AnswersReadAsDatasetsWithTheirEscapesUndone) {
  Login();
  runtime::xml::Document answer;
  ASSERT_TRUE(answer.loadXML(GXMLProc.RunQuerySync(
      Sql("SELECT 'a]]>b' AS T, 'x|y' AS U, 42 AS N, 2.5 AS F, NULL AS E FROM DUAL"))));
  GXMLProc.ValidateDomDoc(answer);
  auto dataset = std::make_shared<CXMLDataset>();
  dataset->MaterializeSchema(answer);
  auto row = dataset->createObjectIterator("ROW")->NextObject();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->MemberValue("T"), runtime::Variant("a]]>b")) << "sections split at ]]> join again";
  EXPECT_EQ(row->MemberValue("U"), runtime::Variant("x|y"));
  EXPECT_EQ(row->MemberRawString("U"), "x\x7fy");
  EXPECT_EQ(row->MemberValue("N"), runtime::Variant(int32_t{42}));
  EXPECT_EQ(row->MemberValue(int32_t{4}), runtime::Variant(2.5));
}

TEST_F(Transport, FailedAnswersRaiseTheirTransportErrors) {
  Login();
  struct Case {
    std::string name;
    std::vector<dataserver::Fault> faults;
    std::string request;
    int32_t code;
    std::string member;
    std::string description;
  };
  const Case cases[] = {
      {"type 0", {}, "<QUERY Type=\"DB\"><FOO/></QUERY>", 22, "InterpretResults",
       "Velquor Server Error: \r\n'Unknown request type: <FOO> in a DB request'"},
      {"type 2", {{dataserver::Fault::FrameType, 2, ""}}, Sql("SELECT 1 FROM DUAL"), 22, "InterpretResults",
       "Velquor Server Error: \r\n'Unexpected message type (2)'"},
      {"corrupt type 5", {{dataserver::Fault::BadZlib, 0, ""}}, Sql("SELECT 1 FROM DUAL"), 25, "UnCompressResults",
       "File Decompression error: Data Error"},
      {"frame cut short", {{dataserver::Fault::CloseMidFrame, 0, ""}}, Sql("SELECT 1 FROM DUAL"), 33,
       "ReceiveDataFromServer", "An unexpected error has occurred on the socket"},
  };
  for (const Case& c : cases) {
    Faults(c.faults);
    const runtime::ComError e = ErrorRaisedBy([&] { GXMLProc.RunQuerySync(c.request); });
    EXPECT_EQ(e.Number(), TransportError(c.code)) << c.name;
    EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr." + c.member + " inside CWinsockMgr.RunQuerySync") << c.name;
    EXPECT_EQ(e.Description(), c.description) << c.name;
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy()) << c.name;
    Faults({});
    EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")).find("<RESPONSE"), 0u) << "usable again after " << c.name;
  }
}

TEST_F(Transport, CompressedAnswersStopAtTheInflateLimit) {
  Login();
  Connection().InflateLimit(1000);
  const runtime::ComError e = ErrorRaisedBy(
      [] { GXMLProc.RunQuerySync(Sql(kBigSelect)); });
  EXPECT_EQ(e.Number(), TransportError(25));
  EXPECT_EQ(e.Description(), "File Decompression error: Buffer too small");
}

TEST_F(Transport, AnswersBeyondTheAnswerLimitRaiseError22AndTheConnectionGoesOn) {
  Login();
  EXPECT_EQ(Connection().AnswerLimit(), size_t{1} << 30);
  Connection().AnswerLimit(100);
  for (const std::string& request : {Sql("SELECT 1 FROM DUAL"), Sql(kBigSelect)}) {  // plain, compressed
    const runtime::ComError e = ErrorRaisedBy([&] { GXMLProc.RunQuerySync(request); });
    EXPECT_EQ(e.Number(), TransportError(22));
    EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.InterpretResults inside CWinsockMgr.RunQuerySync");
    EXPECT_TRUE(e.Description().starts_with("Velquor Server Error: \r\n'Answer too large (")) << e.Description();
    EXPECT_TRUE(GXMLProc.IsConnectionOk());
  }
  Connection().AnswerLimit(200000);
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(4, kOneRow))
      << "the refused answers were read to their ends: this one is its own";
}

TEST_F(Transport, ConnectSocketExchangesWithoutLogin) {
  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.ConnectSocket(Sql("SELECT 1 FROM DUAL")); });
  EXPECT_EQ(e.Number(), TransportError(22));
  EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.InterpretResults inside CWinsockMgr.ConnectSocket");
  EXPECT_EQ(GXMLProc.ConnectSocket(LoginRequest("demo", DemoPassword()), true),
            "<RESPONSE Id=\"1\"><LOGIN Name=\"demo\"/></RESPONSE>");
}

// Every way to write to the connection, started while a query waits, fails
// at once with the busy error and leaves the waiting query its answer.
TEST_F(Transport, WritingWhileAQueryWaitsFailsWithTheBusyError) {
  Login();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"RunQuerySync", [] { GXMLProc.RunQuerySync(Sql("SELECT 2 FROM DUAL")); }},
      {"DataServerLogin", [] { GXMLProc.DataServerLogin("demo", DemoPassword()); }},
      {"Reconnect", [] { GXMLProc.Reconnect(); }},
      {"ConnectSocket", [] { GXMLProc.ConnectSocket(Sql("SELECT 2 FROM DUAL")); }},
  };
  int request = 1;
  for (const auto& [member, write] : cases) {
    Faults({{dataserver::Fault::Delay, 300, "SELECT 1"}});
    std::vector<runtime::ComError> nested;
    loop_.add_timer(0ms, [&, write = write] {
      try {
        write();
      } catch (const runtime::ComError& e) {
        nested.push_back(e);
      }
    });
    EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(++request, kOneRow)) << member;
    ASSERT_EQ(nested.size(), 1u) << member;
    EXPECT_EQ(nested[0].Number(), TransportError(32)) << member;
    EXPECT_EQ(nested[0].Source(), std::string("XML_Processor.CWinsockMgr.") + member);
    EXPECT_EQ(nested[0].Description(), "Attempt to write to socket while connection is pending data") << member;
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy()) << member;
  }
}

// A request given up before its answer came (a handler run during its wait
// failed through it): the late answer is not taken for the next request's.
TEST_F(Transport, TheLateAnswerOfARequestGivenUpIsDroppedWithItsConnection) {
  Login();
  Faults({{dataserver::Fault::Delay, 300, "SELECT 1"}});
  loop_.add_timer(0ms, [] { throw runtime::ComError(5, "Handler", "failed during the wait"); });
  const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")); });
  EXPECT_EQ(e.Description(), "failed during the wait");
  EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  Faults({});
  pollfd late{WinsockMgrAccess::Socket(Connection()).Descriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&late, 1, 10000), 1) << "the answer came";

  const std::string answer = GXMLProc.RunQuerySync(Sql("SELECT 2 FROM DUAL"));
  EXPECT_NE(answer.find("<![CDATA[2]]>"), std::string::npos) << answer;
  EXPECT_EQ(answer.rfind("<RESPONSE Id=\"2\">", 0), 0u) << "on a new connection, after its login: " << answer;
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(3, kOneRow));
}

// A request given up while it waits (its caller has gone) ends its wait at
// once and closes its connection, so that the late answer is never taken for
// another's, and the next request logs in again; a step that must complete
// waits for its answer all the same, and the request sends nothing after it.
TEST_F(Transport, ARequestGivenUpEndsItsWaitAtOnceUnlessItsStepMustComplete) {
  Login();
  {
    Faults({{dataserver::Fault::Delay, 60000, "SELECT 1"}});
    runtime::AbandonableRequest request;
    loop_.add_timer(0ms, [&] { EXPECT_TRUE(request.Abandon()); });
    EXPECT_THROW(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), runtime::AbandonedRequest);
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server_.server().HungUpOn().empty()) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(server_.server().HungUpOn(), std::vector<std::string>{Sql("SELECT 1 FROM DUAL")});
  std::string answer = GXMLProc.RunQuerySync(Sql("SELECT 2 FROM DUAL"));
  EXPECT_NE(answer.find("<![CDATA[2]]>"), std::string::npos) << answer;
  EXPECT_EQ(answer.rfind("<RESPONSE Id=\"2\">", 0), 0u) << "on a new connection, after its login: " << answer;

  Faults({{dataserver::Fault::Delay, 300, "SELECT 1"}});
  runtime::AbandonableRequest request;
  {
    const runtime::MustComplete step;
    loop_.add_timer(0ms, [&] { EXPECT_FALSE(request.Abandon()); });
    EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(3, kOneRow));
  }
  EXPECT_THROW(GXMLProc.RunQuerySync(Sql("SELECT 3 FROM DUAL")), runtime::AbandonedRequest);
  EXPECT_EQ(std::ranges::count(server_.server().Requests(), Sql("SELECT 3 FROM DUAL")), 0);
  // What the loop runs inside the request's waits (a timer, another client's
  // call) is no part of it.
  std::string heard;
  loop_.add_timer(0ms, [&] { heard = GXMLProc.RunQuerySync(Sql("SELECT 4 FROM DUAL")); });
  EXPECT_TRUE(loop_.run_until([&] { return !heard.empty(); }, 10s));
  EXPECT_NE(heard.find("<![CDATA[4]]>"), std::string::npos) << heard;
}

TEST_F(Transport, LongQueriesLengthenTheReceiveTimeOut) {
  GXMLProc.ReceiveTimeout(120);
  Login();
  CSocketX& socket = WinsockMgrAccess::Socket(Connection());
  EXPECT_EQ(socket.ReceiveTimeout(), 120);
  GXMLProc.StartLongQuery(600);
  EXPECT_EQ(socket.ReceiveTimeout(), 600);
  GXMLProc.StartLongQuery(60);
  EXPECT_EQ(socket.ReceiveTimeout(), 600);
  GXMLProc.EndLongQuery();
  EXPECT_EQ(socket.ReceiveTimeout(), 120);

  GXMLProc.InitializeSocket();
  GXMLProc.ResolveINETAddress("127.0.0.1", server_.Port());
  Login();
  EXPECT_EQ(WinsockMgrAccess::Socket(Connection()).ReceiveTimeout(), 30) << "0 or less waits 30 s";
}

TEST_F(Transport, EventModeDeliversTwoAnswersOfOneChunkInOrder) {
  Login();
  auto sink = std::make_shared<RecordingSink>();
  GXMLProc.InitializeEventService(sink);

  // Two requests in one write; the test waits until both answers are in the
  // socket before the loop runs, so that one read takes them together.
  CWinsockMgr& connection = Connection();
  WinsockMgrAccess::Write(connection, RequestFrame(Sql("SELECT 1 FROM DUAL")) + RequestFrame(Sql("SELECT 1 FROM DUAL")));
  const std::vector<std::string> answers = {Response(2, kOneRow), Response(3, kOneRow)};
  const int fd = WinsockMgrAccess::Socket(connection).Descriptor();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int waiting = 0;
  while (waiting < static_cast<int>(answers[0].size() + answers[1].size() + 16) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    ::poll(&entry, 1, 100);
    ::ioctl(fd, FIONREAD, &waiting);
  }

  EXPECT_TRUE(loop_.run_until([&] { return sink->events.size() >= 2; }, 10s));
  EXPECT_EQ(sink->events, answers);
  GXMLProc.SuspendEventService();
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(4, kOneRow)) << "synchronous again";
}

TEST_F(Transport, EventModeAfterASynchronousQueryDeliversOnlyTheNextAnswer) {
  Login();
  auto sink = std::make_shared<RecordingSink>();
  GXMLProc.InitializeEventService(sink);
  EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow));

  WinsockMgrAccess::Write(Connection(), RequestFrame(Sql("SELECT 1 FROM DUAL")));
  EXPECT_TRUE(loop_.run_until([&] { return !sink->events.empty(); }, 10s));
  EXPECT_EQ(sink->events, (std::vector{Response(3, kOneRow)}));
  GXMLProc.SuspendEventService();
}

TEST_F(Transport, AnEventSinkThatThrowsDisturbsNoWaitAndGetsTheNextAnswer) {
  Login();
  class ThrowingSink : public IProcessEvent {
  public:
    void ProcessEvent(const std::string& sEvent) override {
      events.push_back(sEvent);
      if (events.size() == 1) throw runtime::ComError(5, "Sink", "the sink's own trouble");
    }
    std::vector<std::string> events;
  };
  auto sink = std::make_shared<ThrowingSink>();
  GXMLProc.InitializeEventService(sink);
  WinsockMgrAccess::Write(Connection(), RequestFrame(Sql("SELECT 1 FROM DUAL")) + RequestFrame(Sql("SELECT 1 FROM DUAL")));
  bool waited = false;
  EXPECT_NO_THROW(waited = loop_.run_until([&] { return sink->events.size() == 2; }, 10s));
  EXPECT_TRUE(waited);
  EXPECT_EQ(sink->events, (std::vector{Response(2, kOneRow), Response(3, kOneRow)}));
  EXPECT_TRUE(GXMLProc.IsConnectionOk());
  GXMLProc.SuspendEventService();
}

// Runs the loop until nothing is left to wait for. False when it still ran
// after 10 s and had to be ended by shutting the socket down (which wakes
// whatever watches it).
bool RunEndsByItself(runtime::EventLoop& loop, int fd) {
  std::promise<void> ended;
  std::atomic<bool> forced{false};
  std::thread watchdog([&forced, fd, done = ended.get_future()] {
    if (done.wait_for(10s) == std::future_status::ready) return;
    forced = true;
    ::shutdown(fd, SHUT_RDWR);
  });
  loop.run();
  ended.set_value();
  watchdog.join();
  return !forced;
}

TEST_F(Transport, EventWatchEndsWithEventModeAndMayOutliveItsLoop) {
  Login();
  auto sink = std::make_shared<RecordingSink>();
  const int fd = WinsockMgrAccess::Socket(Connection()).Descriptor();
  GXMLProc.InitializeEventService(sink);
  GXMLProc.SuspendEventService();
  EXPECT_TRUE(RunEndsByItself(loop_, fd)) << "no watch is left on the idle socket";

  {
    runtime::EventLoop inner;
    GXMLProc.InitializeEventService(sink);  // watched by the inner loop
  }
  GXMLProc.SuspendEventService();  // the watch's loop has ended: nothing to remove
  {
    runtime::EventLoop inner;
    GXMLProc.InitializeEventService(sink);
  }
  GXMLProc.InitializeSocket();  // the connection object goes after the loop of its watch
}

// Breaks a connection on the spot from this side: a connect to AF_UNSPEC
// resets a TCP socket, and its next read fails with ECONNRESET.
void Disconnect(int fd) {
  sockaddr address{};
  address.sa_family = AF_UNSPEC;
  ASSERT_EQ(::connect(fd, &address, sizeof address), 0);
}

TEST_F(Transport, EventModeFailuresReachTheCallbackNeverAnUnrelatedWait) {
  Login();
  struct Case {
    std::string name;
    std::vector<dataserver::Fault> faults;
    std::string request;  // sent after a good one; none: the socket fails
    size_t answerLimit = size_t{1} << 30;
  };
  const Case cases[] = {
      {"server error frame", {}, "<QUERY Type=\"DB\"><FOO/></QUERY>"},
      {"unexpected frame type", {{dataserver::Fault::FrameType, 2, "SELECT 2"}}, Sql("SELECT 2 FROM DUAL")},
      {"corrupt compressed frame", {{dataserver::Fault::BadZlib, 0, "SELECT 2"}}, Sql("SELECT 2 FROM DUAL")},
      {"answer beyond the limit", {}, Sql(kBigSelect), 1000},
      {"peer closes mid-frame", {{dataserver::Fault::CloseMidFrame, 0, "SELECT 2"}}, Sql("SELECT 2 FROM DUAL")},
      {"socket fails", {}, ""},
  };
  for (const Case& c : cases) {
    auto callback = std::make_shared<RecordingSocketError>();
    auto sink = std::make_shared<RecordingSink>();
    GXMLProc.SocketErrorCB(callback);
    GXMLProc.InitializeEventService(sink);
    Connection().AnswerLimit(c.answerLimit);
    Faults(c.faults);
    CWinsockMgr& connection = Connection();
    const int fd = WinsockMgrAccess::Socket(connection).Descriptor();
    if (c.request.empty()) {
      Disconnect(fd);
    } else {
      WinsockMgrAccess::Write(connection, RequestFrame(Sql("SELECT 1 FROM DUAL")) + RequestFrame(c.request));
    }

    // The test's own wait, for a timer of its own, runs the loop meanwhile.
    bool ticked = false;
    loop_.add_timer(10ms, [&] { ticked = true; });
    bool waited = false;
    EXPECT_NO_THROW(waited = loop_.run_until([&] { return ticked && !callback->calls.empty(); }, 10s)) << c.name;
    EXPECT_TRUE(waited) << c.name;
    EXPECT_EQ(callback->calls, std::vector<bool>{false}) << c.name;
    EXPECT_EQ(sink->events.size(), c.request.empty() ? 0u : 1u) << c.name << ": the good answer before it";
    EXPECT_FALSE(GXMLProc.IsConnectionOk()) << c.name;
    if (c.request.empty()) {
      EXPECT_EQ(GXMLProc.GetSocketLastError(), 10054) << "Connection reset by peer.";
    }

    GXMLProc.SuspendEventService();
    Faults({});
    Connection().AnswerLimit(size_t{1} << 30);
    EXPECT_EQ(GXMLProc.RunQuerySync(Sql("SELECT 1 FROM DUAL")), Response(2, kOneRow)) << c.name << ": connects again";
  }
}

}  // namespace
}  // namespace markupworks
