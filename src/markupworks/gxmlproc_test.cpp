// GXMLProc without a data server: settings of the thread's connection
// object, the document helpers, and what fails before any connect.
#include "markupworks/gxmlproc.hpp"

#include <gtest/gtest.h>

#include "markupworks/csocketx.hpp"
#include "markupworks/cwinsockmgr.hpp"
#include "toolbase/gutility.hpp"
#include "markupworks/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"

namespace markupworks {
namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

TEST(GXMLProc, FreshConnectionReadsTheCreationDefaults) {
  // A fresh thread has no connection object yet, so the first getter makes one and no earlier
  // test's settings show through.
  InFreshThread([] {
    EXPECT_EQ(GXMLProc.ConnectTimeout(), 10);
    EXPECT_EQ(GXMLProc.SendTimeout(), 15);
    EXPECT_EQ(GXMLProc.ReceiveTimeout(), 0);
    EXPECT_EQ(GXMLProc.TransCount(), 0);
    EXPECT_EQ(GXMLProc.LoginName(), "system");
    EXPECT_EQ(GXMLProc.LoginPassword(), "");
    EXPECT_EQ(GXMLProc.ServerAddress(), "");
    EXPECT_FALSE(GXMLProc.IsConnectionOk());
    // No connect has been tried, so there is no socket to ask, and both calls raise instead of
    // returning a value.
    EXPECT_EQ(ErrorRaisedBy([] { GXMLProc.GetSocketState(); }).Number(), runtime::errObjectNotSet);
    EXPECT_EQ(ErrorRaisedBy([] { GXMLProc.GetSocketLastError(); }).Number(), runtime::errObjectNotSet);
  });
}

TEST(GXMLProc, InitializeSocketForgetsEverySetting) {
  InFreshThread([] {
    // Called without arguments to pin the defaults declared in the header, localhost and 6444.
    GXMLProc.ResolveINETAddress();
    EXPECT_EQ(GXMLProc.ServerAddress(), "localhost");
    EXPECT_EQ(MXMLProc::WinsockMgr()->RemotePort(), 6444);
    GXMLProc.ResolveINETAddress("dataserver.example");
    EXPECT_EQ(MXMLProc::WinsockMgr()->RemotePort(), 6444);
    GXMLProc.ResolveINETAddress("dataserver.example", 65535);
    EXPECT_EQ(MXMLProc::WinsockMgr()->RemotePort(), 65535);
    GXMLProc.TransCount(3);
    GXMLProc.ConnectTimeout(40000);
    GXMLProc.LoginName("demo");

    GXMLProc.InitializeSocket();
    EXPECT_EQ(GXMLProc.TransCount(), 0);
    EXPECT_EQ(GXMLProc.ServerAddress(), "");
    // Back to 0, not 6444: the default port belongs to the arguments of ResolveINETAddress, not to
    // the connection object.
    EXPECT_EQ(MXMLProc::WinsockMgr()->RemotePort(), 0);
    EXPECT_EQ(GXMLProc.ConnectTimeout(), 10);
    EXPECT_EQ(GXMLProc.LoginName(), "system");
  });
}

TEST(GXMLProc, QueryWithoutAnAddressFailsAsAnInvalidArgumentAndLeavesTheBusyCounter) {
  InFreshThread([] {
    testing::PrivateLogs logs;
    testing::RegisterTransportErrors();
    auto callback = std::make_shared<testing::RecordingSocketError>();
    // Registered before the query, because the callback must be on the connection object whose
    // connect is going to fail.
    GXMLProc.SocketErrorCB(callback);
    // The socket's own invalid argument (10022) becomes the same error.
    const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.RunQuerySync("<QUERY/>"); });
    EXPECT_EQ(e.Number(), testing::TransportError(33));
    EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.ConnectToServer inside CWinsockMgr.RunQuerySync");
    EXPECT_EQ(e.Description(), "An unexpected error has occurred on the socket");
    // One entry, so the callback was told exactly once, with true.
    EXPECT_EQ(callback->calls, std::vector<bool>{true}) << "told as for any connect that failed";
    // The failing path must take back its busy mark, or the thread would seem to be in a request
    // for good.
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
    EXPECT_NE(GXMLProc.LastActivityDate(), runtime::Date()) << "a failed request sets the date too";
  });
}

TEST(GXMLProc, LoginWhoseConnectTimesOutRaisesError23) {
  InFreshThread([] {
    testing::PrivateLogs logs;
    testing::RegisterTransportErrors();
    testing::Listener full(0);
    // Must stay alive until the end of the test: while its connection occupies the listener's
    // queue, the second connect goes unanswered.
    CSocketX first;  // fills the backlog
    first.RemoteHost("127.0.0.1");
    first.RemotePort(full.Port());
    first.Connect();
    GXMLProc.ResolveINETAddress("127.0.0.1", full.Port());
    // One second in place of the default ten, to keep the wait short.
    GXMLProc.ConnectTimeout(1);
    const runtime::ComError e = ErrorRaisedBy([] { GXMLProc.LoginToDataServer("demo", "x"); });
    EXPECT_EQ(e.Number(), testing::TransportError(23));
    EXPECT_EQ(e.Source(), "XML_Processor.CWinsockMgr.LoginToDataServer");
    EXPECT_EQ(e.Description(), "Connection attempt to server timed out");
  });
}

TEST(GXMLProc, RequestThePeerDoesNotTakeFailsWithError10040) {
  InFreshThread([] {
    testing::PrivateLogs logs;
    testing::RegisterTransportErrors();
    testing::Listener deaf;  // accepts (in the kernel) and never reads
    GXMLProc.ResolveINETAddress("127.0.0.1", deaf.Port());
    GXMLProc.SendTimeout(1);
    // 16 MiB is far more than the socket buffers take in, so with a peer that never reads, sending
    // stalls until the one-second send timeout.
    const std::string request(16 * 1024 * 1024, 'q');
    const runtime::ComError e = ErrorRaisedBy([&] { GXMLProc.ConnectSocket(request, true); });
    // Compared with the plain number, as this error does not go through TransportError like the
    // others.
    EXPECT_EQ(e.Number(), 10040);
    EXPECT_EQ(e.Source(), "CWinsockMgr.SendDataToServer inside CWinsockMgr.ConnectSocket");
    EXPECT_TRUE(e.Description().starts_with("Query was too long(")) << e.Description();
    // 16777216 bytes of request and the 8-byte frame header make 16777224, which also shows that
    // true as the second argument adds no wrapper. How many bytes went out depends on the buffers,
    // so only the two ends of the text are checked.
    EXPECT_TRUE(e.Description().ends_with(" bytes out of 16777224sent)")) << e.Description();
    EXPECT_FALSE(GXMLProc.IsConnectionOk()) << "the connection is closed";
  });
}

TEST(GXMLProc, LastActivityDateIgnoresWritesWhileFrozen) {
  InFreshThread([] {
    GXMLProc.LastActivityDate(runtime::Date(45000));
    // Freezing stops writes only; the date can still be read and stays at 45000 until a write made
    // after the thaw.
    GXMLProc.FreezeLastActivityDate(true);
    GXMLProc.LastActivityDate(runtime::Date(46000));
    EXPECT_EQ(GXMLProc.LastActivityDate(), runtime::Date(45000));
    GXMLProc.FreezeLastActivityDate(false);
    GXMLProc.LastActivityDate(runtime::Date(46000));
    EXPECT_EQ(GXMLProc.LastActivityDate(), runtime::Date(46000));
  });
}

TEST(GXMLProc, CountsClassesAndCells) {
  runtime::xml::Document answer;
  ASSERT_TRUE(answer.loadXML(
      "<RESPONSE><DATASET><SCHEMA><CLASS Name=\"A\"/><CLASS Name=\"B\"/><GROUP><CLASS Name=\"C\"/></GROUP></SCHEMA>"
      "<SCHEMA><CLASS Name=\"D\"/></SCHEMA></DATASET></RESPONSE>"));
  // A, B and C count, C although it sits inside GROUP. D belongs to the second SCHEMA and does
  // not.
  EXPECT_EQ(GXMLProc.ClassCount(answer), 3);

  runtime::xml::Document noClasses;
  ASSERT_TRUE(noClasses.loadXML("<RESPONSE><SCHEMA/></RESPONSE>"));
  EXPECT_EQ(GXMLProc.ClassCount(noClasses), 0);

  runtime::xml::Document cells;
  ASSERT_TRUE(cells.loadXML("<RESPONSE><HEAD/><DATA><O Class=\"Cell\"/><O Class=\"Row\"/>text<O Class=\"Cell\"/>"
                            "<O Class=\"cell\"/><O/></DATA></RESPONSE>"));
  // DATA is the root's second child. Of its children the two with exactly "Cell" count; "Row",
  // lower-case "cell", the element without the attribute and the text do not.
  EXPECT_EQ(GXMLProc.CellCount(cells), 2);

  runtime::xml::Document single;
  // One child and no SCHEMA: the tag name must match in full, so SCHEMA_LESS is not taken for one,
  // and CellCount finds no second child.
  ASSERT_TRUE(single.loadXML("<RESPONSE><SCHEMA_LESS/></RESPONSE>"));
  EXPECT_EQ(ErrorRaisedBy([&] { GXMLProc.ClassCount(single); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { GXMLProc.CellCount(single); }).Number(), runtime::errObjectNotSet);
  // Never loaded, so it has no root element, and the error comes from the root lookup.
  runtime::xml::Document empty;
  EXPECT_EQ(ErrorRaisedBy([&] { GXMLProc.ClassCount(empty); }).Number(), runtime::errObjectNotSet);
}

TEST(GXMLProc, ChildCDATATextJoinsAndMakesCrLf) {
  runtime::xml::Document document;
  // The sections hold "a\nb]" and "]>c". Joined they spell "]]>", which no single CDATA section
  // can contain, and the comment between them adds nothing.
  ASSERT_TRUE(document.loadXML("<R><![CDATA[a\nb]]]><!--x--><![CDATA[]>c]]></R>"));
  EXPECT_EQ(GXMLProc.ChildCDATAText(document.documentElement()), "a\r\nb]]>c");
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  EXPECT_EQ(GXMLProc.EscToTokenDelimiter("a\x7f" "b"), "a|b");
  EXPECT_EQ(GXMLProc.TokenDelimiterToEsc("a|b"), "a\x7f" "b");
}

}  // namespace
}  // namespace markupworks
