// The client/server compatibility check against the stand-in's
// ClientCompatability value, with the client version 2.1 of this release.
#include "storekit/mdbutil_compatibility.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/client_version.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::testing::InFreshThread;
using testing::ScriptedBoxes;
using testing::StandIn;

// Spelled out again because the checked code keeps its title in an unnamed namespace; a change
// there has to be made here too.
constexpr std::string_view kTitle = "Nerimo - Check Server Compatability";

// The helpers from here on build the full expected box texts with the client version written in as
// 2.1, so a new release has to change them as well.
std::string Incompatible(std::string_view server) {
  return "Client-Server Incompatible.\r\n\r\nThis version of the Server (Version " + std::string(server) +
         ") is not supported by\r\nThis version of the Client (Version 2.1) or vice versa.\r\n"
         "Please Contact your Support Help Desk or your System Administrator.";
}

std::string Invalid(std::string_view server) {
  return "Potential Server Incompatability.\r\n\r\n The Server has responded with an invalid version(Version " +
         std::string(server) + ").\r\nPlease Contact your Support Help Desk or your System Administrator.";
}

// Ends both texts that ask a question; the refusals without a choice do not have it.
constexpr std::string_view kQuestionEnd =
    "\r\n\r\nIf you continue, some Client features may not function fully. Do you wish to continue?";

std::string ClientOlder(std::string_view server) {
  return "Potential Client Incompatability.\r\n\r\nClient is of an older version than Server.\r\n"
         "This Client is Version: 2.1\r\nThe Server is Version: " +
         std::string(server) +
         "\r\nA more current Client is available. Please Contact your Support Help Desk or System "
         "Administrator." +
         std::string(kQuestionEnd);
}

std::string ServerOlder(std::string_view server) {
  return "Potential Server Incompatability.\r\n\r\nServer is of an older version than Client.\r\n"
         "This Server is Version: " +
         std::string(server) + "\r\nThe Client is Version: 2.1" + std::string(kQuestionEnd);
}

// One server version with what the user answers and what must be shown.
struct Case {
  std::optional<std::string> server;  // none: no ClientCompatability value
  int32_t answer;                     // to the box, 0: none queued
  bool expected;
  std::vector<std::string> boxes;
  int32_t style;  // of the last box
};

// States the premise of the tests below: their texts and their choice of older and newer servers
// depend on the client being 2.1.
TEST(CompatibilityCheck, ClientVersionIsTheProjectsMajorAndMinor) { EXPECT_EQ(kClientVersion, "2.1"); }

// Takes a server version through each outcome of the check: refused by list, accepted by list,
// newer, older, equal and invalid.
TEST(CompatibilityCheck, ServerVersionsGiveTheirBoxesAndResults) {
  // Style 16 goes with the refusals (msghCritical and msghOKOnly) and 52 with the questions
  // (msghExclamation and msghYesNo). "9.0.0" and "1.5.0" are in neither list and so reach the
  // comparison, each once with Yes and once with No. "2.1" is reported as invalid although it
  // equals the client's text, while "2.1.0" compares as equal.
  const std::vector<Case> cases = {
      {"5.0", 0, false, {Incompatible("5.0")}, 16},
      {"4.0", 0, false, {Incompatible("4.0")}, 16},
      {"7.3", 0, true, {}, 0},
      {"8.0", 0, true, {}, 0},
      {"5.2", 0, true, {}, 0},
      {"9.0.0", noticedesk::msghYes, true, {ClientOlder("9.0.0")}, 52},
      {"9.0.0", noticedesk::msghNo, false, {ClientOlder("9.0.0")}, 52},
      {"1.5.0", noticedesk::msghYes, true, {ServerOlder("1.5.0")}, 52},
      {"1.5.0", noticedesk::msghNo, false, {ServerOlder("1.5.0")}, 52},
      {"2.1", 0, false, {Invalid("2.1")}, 16},
      {"2.1.0", 0, true, {}, 0},
      {"abc", 0, false, {Invalid("abc")}, 16},
  };
  for (const Case& c : cases) {
    // A new thread for each case keeps values held per thread from carrying over to the next one.
    InFreshThread([&] {
      StandIn standIn;
      ScriptedBoxes boxes;
      if (c.server) {
        GDBUtil.ExecuteRequest("UPDATE VQ_SYSTEM_VALUE SET VALUE = '" + *c.server +
                               "' WHERE VARIABLE_ID = (SELECT ID FROM VQ_SYSTEM_VARIABLE"
                               " WHERE NAME = 'ClientCompatability')");
      }
      // Queued before the call, because the box is answered while the check is still running.
      if (c.answer != 0) boxes.Queue(c.answer);
      EXPECT_EQ(GDBUtil.IsClientServerCompatible(), c.expected) << *c.server;
      // The whole list is compared, so an accepted version also proves that no box appeared.
      EXPECT_EQ(boxes.Texts(), c.boxes) << *c.server;
      // back() needs at least one box, hence the guard for the silent cases.
      if (!c.boxes.empty()) {
        EXPECT_EQ(boxes.Shown().back().Title, kTitle);
        EXPECT_EQ(boxes.Shown().back().Style, c.style) << *c.server;
      }
    });
  }
}

// Follows a missing value through both functions: the query shows its own box, the version becomes
// "0", and this is found inside "5.0" in the refused list.
TEST(CompatibilityCheck, ServerWithoutTheValueIsRefusedAfterTheQueryBox) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest(
        "DELETE FROM VQ_SYSTEM_VALUE WHERE VARIABLE_ID = (SELECT ID FROM VQ_SYSTEM_VARIABLE"
        " WHERE NAME = 'ClientCompatability')");
    EXPECT_FALSE(GDBUtil.IsClientServerCompatible());
    const std::vector<std::string> texts = boxes.Texts();
    // ASSERT rather than EXPECT, since the next lines index both texts and must not run with
    // fewer.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with("Error ExecuteQuery:")) << texts[0];
    EXPECT_NE(texts[0].find("Query returned no records."), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], Incompatible("0"));
  });
}

// Unlike a missing row, a NULL still gives a record, so the "0" fallback is skipped and the
// conversion of the value raises. The error leaves the check before any box is shown.
TEST(CompatibilityCheck, NullValueRaisesTheConversionError) {
  InFreshThread([] {
    StandIn standIn;
    ScriptedBoxes boxes;
    GDBUtil.ExecuteRequest(
        "UPDATE VQ_SYSTEM_VALUE SET VALUE = NULL WHERE VARIABLE_ID = (SELECT ID FROM VQ_SYSTEM_VARIABLE"
        " WHERE NAME = 'ClientCompatability')");
    EXPECT_THROW(GDBUtil.IsClientServerCompatible(), runtime::ComError);
    EXPECT_TRUE(boxes.Shown().empty());
  });
}

}  // namespace

}  // namespace storekit
