/*
 * Tests the per-thread handler behind GMsgHandler and the records it leaves in the log. Each body
 * runs through InFreshThread, so it starts without a handler and its settings cannot reach the
 * next test. Settings made on the handler and calls made through GMsgHandler act on the same
 * object. The log is compared once the thread has ended, because a handler's end can itself add a
 * record.
 */
#include "noticedesk/gmsghandler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "noticedesk/test_support.hpp"
#include "runtime/ipc.hpp"
#include "runtime/object.hpp"

namespace noticedesk {
namespace {

using runtime::Variant;
using testing::HandlerTest;
using testing::InFreshThread;

// Passed as a source object below; its class name becomes the prefix of the logged line.
class SampleModule : public runtime::Object {};

TEST_F(HandlerTest, AskingWhetherTheThreadIsBusyMakesNoHandler) {
  InFreshThread([] { EXPECT_FALSE(GMsgHandler.IsMsgHandlerBusy()); });
  // A socket at this path would show that the busy query had gone as far as the log writer.
  EXPECT_FALSE(std::filesystem::exists(runtime::ipc::SocketPath("noteledger"))) << "the writer program was started";
}

TEST_F(HandlerTest, TheFirstCallOfAThreadFixesLoggerTypeZeroWithLoggingOff) {
  InFreshThread([&] {
    GMsgHandler.LogDiagnostic("not logged");
    EXPECT_FALSE(GMsgHandler.IsLoggingDiagnostic());
    // LogDiagnostic has already made the handler, so the type given here comes too late and is
    // ignored.
    const auto handler = GMsgHandler.GetMsgHandler(msglStatusMonitor);
    EXPECT_EQ(handler, GMsgHandler.GetMsgHandler());
    handler->LogDir(logDir_.string());
    handler->LogBaseName("Test");
    handler->WriteLogFlag(true);
    handler->LogSeverity(msghSeverityDiagnostic);
    EXPECT_TRUE(GMsgHandler.IsLoggingDiagnostic());
    GMsgHandler.LogDiagnostic("logged");

    // A fresh handler of type 0 finds the same writer, fixed by the first write.
    GMsgHandler.KillMsgHandler();
    EXPECT_EQ(GMsgHandler.GetMsgHandler()->LogFileName(), logDir_.string() + "\\Test.log");
  });
  // Only one terminating record appears: the second handler never had its logging switched on.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"logged", "CMshgHandler Terminating"}));
}

TEST_F(HandlerTest, EachLoggingMemberLogsAtItsSeverity) {
  InFreshThread([&] {
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    // The level is a ceiling on severity values. At 2 the error and the warning pass; at 4 all
    // five calls do, which with the terminating record makes eight lines.
    for (int32_t level : {msghSeverityWarning, msghSeverityDiagnostic}) {
      handler->LogSeverity(level);
      const std::string at = " at " + std::to_string(level);
      GMsgHandler.LogError("error" + at, "Mod");
      GMsgHandler.LogWarning("warning" + at);
      GMsgHandler.LogDiagnostic("diagnostic" + at, Variant(std::make_shared<SampleModule>()));
      GMsgHandler.LogInitialize("Mod", at);
      // An empty source leaves out the prefix together with its colon.
      GMsgHandler.LogTerminate(Variant());
    }
  });
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "Mod: error at 2",
                          "warning at 2",
                          "Mod: error at 4",
                          "warning at 4",
                          "SampleModule: diagnostic at 4",
                          "Mod: Initialize ( at 4)",
                          "Terminate",
                          "CMshgHandler Terminating",  // the thread's end ends its handler
                      }));
}

TEST_F(HandlerTest, SentAndReceivedDataAreLoggedWhenTheirSwitchAndLoggingAreOn) {
  InFreshThread([&] {
    LoggingHandler();
    GMsgHandler.EnableSentLogging(true);
    GMsgHandler.EnableReceivedLogging(true);
    GMsgHandler.LogSentData("<REQUEST/>");  // logging is off
    GMsgHandler.GetMsgHandler()->WriteLogFlag(true);
    GMsgHandler.LogSentData("<REQUEST/>");
    GMsgHandler.LogReceivedData("<ANSWER/>");
    GMsgHandler.EnableReceivedLogging(false);
    // Logging is still on here, but the switch for received data is off, so of the four data calls
    // only the middle two leave a record.
    GMsgHandler.LogReceivedData("<ANSWER/>");
    EXPECT_TRUE(GMsgHandler.EnableSentLogging());
    EXPECT_FALSE(GMsgHandler.EnableReceivedLogging());
  });
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Data Sent: <REQUEST/>", "Data Received: <ANSWER/>"}));
}

TEST_F(HandlerTest, LogMessageWritesOneLineWhenTheCallOrTheHandlerAsks) {
  InFreshThread([&] {
    LoggingHandler();
    GMsgHandler.LogMessage("one\r\nline", true);
    GMsgHandler.LogMessage("full\r\nrecord");
    GMsgHandler.SuppressLogCRLF(true);
    EXPECT_TRUE(GMsgHandler.SuppressLogCRLF());
    // The false argument does not override the handler's setting; either one is enough to turn
    // each CRLF into a space.
    GMsgHandler.LogMessage("handler's\r\nchoice", false);
  });
  // The match must cover the whole file. A full record is a header line, the message with its own
  // line breaks and an empty line.
  const std::regex expected(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d one line\r\n"
      "[^\r\n]+\r\nfull\r\nrecord\r\n\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d handler's choice\r\n");
  EXPECT_TRUE(std::regex_match(testing::ReadFile(Log()), expected)) << testing::ReadFile(Log());
}

TEST_F(HandlerTest, KillMsgHandlerGivesTheNextCallAFreshHandler) {
  InFreshThread([] {
    GMsgHandler.ApplicationName("Viz");
    GMsgHandler.ApplicationVersion("2.1");
    EXPECT_EQ(GMsgHandler.ApplicationName(), "Viz");
    // This reference keeps the old handler alive past the kill, so its name can still be read
    // below.
    const auto kept = GMsgHandler.GetMsgHandler();
    GMsgHandler.KillMsgHandler();
    EXPECT_EQ(GMsgHandler.ApplicationName(), "Unknown");
    EXPECT_EQ(GMsgHandler.ApplicationVersion(), "");
    EXPECT_EQ(kept->ApplicationName(), "Viz");
  });
}

TEST_F(HandlerTest, EachThreadHasItsOwnHandler) {
  InFreshThread([] {
    GMsgHandler.ApplicationName("first thread");
    const auto mine = GMsgHandler.GetMsgHandler();
    InFreshThread([&] {
      EXPECT_NE(GMsgHandler.GetMsgHandler(), mine);
      EXPECT_EQ(GMsgHandler.ApplicationName(), "Unknown");
    });
    // The inner thread made and ended a handler of its own without touching this one.
    EXPECT_EQ(GMsgHandler.ApplicationName(), "first thread");
  });
}

}  // namespace
}  // namespace noticedesk
