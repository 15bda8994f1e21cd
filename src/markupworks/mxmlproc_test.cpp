/*
 * Checks the texts, both ways of raising and the freeze count against literal results. The handler
 * and the activity date belong to a thread, so the tests that change them run their bodies through
 * InFreshThread and do not depend on what an earlier test registered or froze. The lookups and
 * RaiseProcError keep no state and are called directly.
 */
#include "markupworks/mxmlproc.hpp"

#include <gtest/gtest.h>

#include "markupworks/test_support.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/cerror_handler.hpp"

namespace markupworks {
namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

TEST(MXMLProc, ErrorTextGivesTheUnclassifiedTextOutsideTheTable) {
  // Takes both sides of each bound: 0 and -1 lie below the table, 34 is the fallback entry itself
  // and 35 lies past it.
  for (int32_t code : {0, -1, 34, 35}) {
    EXPECT_EQ(MXMLProc::ErrorText(code), "Unclassified error. Shouldn't happen.") << code;
  }
  // An empty entry inside the range is returned as it is and does not fall back to the text of 34.
  EXPECT_EQ(MXMLProc::ErrorText(30), "");
  EXPECT_EQ(MXMLProc::ErrorText(22), "Velquor Server Error: \r\n'%s'");
  EXPECT_EQ(MXMLProc::ErrorText(33), "General socket error");
}

TEST(MXMLProc, RaiseProcErrorFillsEveryMarkOrKeepsThem) {
  struct Case {
    int32_t code;
    std::string_view text;
    runtime::Variant argument;
    std::string_view description;
  };
  // Code 14 has two marks and one argument, so "X" shows up twice. An Empty and a Null argument
  // both leave the mark standing. Code 28 relies on the text passed in, and the text of 26 has no
  // mark, so its argument leaves no trace.
  const Case cases[] = {
      {14, "", "X", "Object ID='X' belongs to unknown class 'X'"},
      {4, "", {}, "XML <%s> element is Nothing"},
      {4, "", runtime::Variant::Null(), "XML <%s> element is Nothing"},
      {28, "Error Parsing Nested CDATA(1)", {}, "Error Parsing Nested CDATA(1)"},
      {26, "", "ignored", "Server did not return <RESPONSE>"},
  };
  for (const Case& c : cases) {
    const runtime::ComError e =
        ErrorRaisedBy([&] { MXMLProc::RaiseProcError(c.code, "MDatasetUtil.ConcatCdataNodes", c.text, c.argument); });
    EXPECT_EQ(e.Number(), 25000 + c.code);
    EXPECT_EQ(e.Source(), "MDatasetUtil.ConcatCdataNodes");
    EXPECT_EQ(e.Description(), c.description);
  }
}

TEST(MXMLProc, WinsockErrorTextKnowsTheTableOnly) {
  EXPECT_EQ(MXMLProc::WinsockErrorText(10061), "Connection refused.");
  EXPECT_EQ(MXMLProc::WinsockErrorText(11004), "Valid name, no data record of requested type.");
  // 10059 falls in a gap between two known numbers, 10058 and 10060.
  EXPECT_EQ(MXMLProc::WinsockErrorText(10059), "");
}

TEST(MXMLProc, HandlerRaisesThroughItsRegisteredRange) {
  InFreshThread([] {
    // Before a client registers it, the handler can only raise its
    // initialisation error.
    EXPECT_EQ(ErrorRaisedBy([] { MXMLProc::ErrorHandler()->Raise(XMLProcGeneralError, "CWinsockMgr", "X"); }).Number(),
              runtime::ComNumber(999));

    // Has to follow the check above, which needs the handler still unregistered.
    testing::RegisterTransportErrors();
    const runtime::ComError refused = ErrorRaisedBy(
        [] { MXMLProc::ErrorHandler()->Raise(XMLProcConnectionRefusedError, "CWinsockMgr", "ConnectToServer"); });
    EXPECT_EQ(refused.Number(), testing::TransportError(30));
    EXPECT_EQ(refused.Source(), "XML_Processor.CWinsockMgr.ConnectToServer");
    EXPECT_EQ(refused.Description(), "The requested connection has been refused by the remote host.");
    // The handler turns the raised number back into the transport's own code, here 30.
    EXPECT_EQ(MXMLProc::ErrorHandler()->code(refused.Number()), 30);

    // The argument goes in for "$1" in the handler's text, not for the "%s" of the module table.
    const runtime::ComError server = ErrorRaisedBy([] {
      MXMLProc::ErrorHandler()->Raise(XMLProcGeneralServerError, "CWinsockMgr", "InterpretResults",
                                      {runtime::Variant("boom")});
    });
    EXPECT_EQ(server.Description(), "Velquor Server Error: \r\n'boom'");
  });
}

TEST(MXMLProc, FrozenActivityDateStaysUntilEveryFreezeIsUndone) {
  InFreshThread([] {
    const runtime::Date first(100), second(200), third(300);
    MXMLProc::SetLastActivityDate(first);
    MXMLProc::FreezeActivityDate(true);
    MXMLProc::FreezeActivityDate(true);
    MXMLProc::FreezeActivityDate(false);
    // Two freezes and one thaw leave the count at 1, so this date is ignored.
    MXMLProc::SetLastActivityDate(second);
    EXPECT_EQ(MXMLProc::GetLastActivityDate(), first);
    MXMLProc::FreezeActivityDate(false);
    MXMLProc::FreezeActivityDate(false);  // stays at 0
    MXMLProc::SetLastActivityDate(third);
    EXPECT_EQ(MXMLProc::GetLastActivityDate(), third);
    // Had the extra thaw taken the count to -1, this freeze would only bring it back to 0 and the
    // next date would be stored.
    MXMLProc::FreezeActivityDate(true);
    MXMLProc::SetLastActivityDate(first);
    EXPECT_EQ(MXMLProc::GetLastActivityDate(), third) << "one freeze after extra thaws freezes again";
  });
}

}  // namespace
}  // namespace markupworks
