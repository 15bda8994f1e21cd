/*
 * Sends messages from a real control to a local SMTP sink and checks both the events raised and
 * what the sink received. NewControl builds a control that would succeed, and each test changes
 * what it is about. Events arrive only while the loop runs, so a test calls Send, then
 * WaitForPendingSends, and looks at the Outcome after that.
 */
#include "postwire/csmtp_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "postwire/pending_sends.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace postwire {
namespace {

using namespace std::chrono_literals;

// Keeps the events in the order they came, so that comparing the whole vector also catches a
// second or an unexpected event.
struct Outcome {
  std::vector<std::string> events;  // "completion" or "error <number>"
  std::string description;
};

// The handlers hold `outcome` by reference, so it must outlive the events of the sends made with
// this control. No username is set, so these sends do not require TLS.
std::shared_ptr<CSMTPControl> NewControl(Outcome& outcome, uint16_t port) {
  auto control = std::make_shared<CSMTPControl>();
  control->server("127.0.0.1");
  control->port(std::to_string(port));
  control->mailfrom("reports@example.org");
  control->sendto("to@example.org");
  control->messagesubject("Report");
  control->messagetext("Text");
  control->AddErrorHandler([&outcome](int16_t number, const std::string& description) {
    outcome.events.push_back("error " + std::to_string(number));
    outcome.description = description;
  });
  control->AddCompletionHandler([&outcome] { outcome.events.emplace_back("completion"); });
  return control;
}

TEST(SMTPControl, OnlyThisMachineCountsAsLoopback) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"localhost", true},     {"LocalHost", true},       {"mail.localhost", true}, {"127.0.0.1", true},
      {"127.200.3.4", true},   {"::1", true},             {"[::1]", true},          {"::ffff:127.0.0.1", true},
      {" 127.0.0.1 ", true},   {"128.0.0.1", false},      {"10.0.0.1", false},      {"mail.example.org", false},
      {"localhost.org", false}, {"notlocalhost", false},   {"::2", false},           {"", false},
      {"127.0.0.1.example.org", false},
  };
  for (const auto& [server, loopback] : cases) EXPECT_EQ(IsLoopbackServer(server), loopback) << server;
}

// A refused value is one error 5 after Send has returned, and no connection.
TEST(SMTPControl, RefusedValuesAreErrorFiveOnTheLoop) {
  struct Case {
    std::string name;
    std::function<void(CSMTPControl&)> spoil;
  };
  // Each entry spoils one property of a valid control, so the error can only come from that value.
  // The recipient list " , " splits into two blank parts, which the parser skips, leaving nobody
  // to send to.
  const std::vector<Case> cases = {
      {"a server name with a path", [](CSMTPControl& c) { c.server("mail.example.org/x?y"); }},
      {"an empty server", [](CSMTPControl& c) { c.server(""); }},
      {"port 0", [](CSMTPControl& c) { c.port("0"); }},
      {"a port with a sign", [](CSMTPControl& c) { c.port("+25"); }},
      {"no sender", [](CSMTPControl& c) { c.mailfrom(""); }},
      {"no recipient", [](CSMTPControl& c) { c.sendto(" , "); }},
      {"a carriage return in a copy", [](CSMTPControl& c) { c.cc("c@example.org\r"); }},
      {"a line feed in a blind copy", [](CSMTPControl& c) { c.bcc("b@example.org\nX: y"); }},
      {"a path that leaves its drive", [](CSMTPControl& c) { c.attachments().Add("C:\\..\\..\\etc\\passwd", "idx:1"); }},
  };
  runtime::testing::SmtpSink sink;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh loop and Outcome for each case keep one case's event from being counted in the next.
    runtime::EventLoop loop;
    Outcome outcome;
    const auto control = NewControl(outcome, sink.Port());
    c.spoil(*control);
    control->Send();
    // Nothing may have arrived yet: a refusal found inside Send must still wait for the loop.
    EXPECT_TRUE(outcome.events.empty());
    EXPECT_TRUE(WaitForPendingSends(30s));
    EXPECT_EQ(outcome.events, std::vector<std::string>{"error 5"});
  }
  // The sink is shared by all cases, so a single count at the end shows that none of them
  // delivered a message.
  EXPECT_EQ(sink.MessageCount(), 0);
}

TEST(SMTPControl, AWindowsPathIsReadThroughThePathMapper) {
  const runtime::testing::TempPrefix prefix;
  // The file lies where the mapper is expected to look for C:\Reports\a.xls: under drive_c in the
  // temporary prefix.
  std::filesystem::create_directories(runtime::Prefix() / "drive_c" / "Reports");
  runtime::testing::WriteFile(runtime::Prefix() / "drive_c" / "Reports" / "a.xls", "cells");
  runtime::testing::SmtpSink sink;
  runtime::EventLoop loop;
  Outcome outcome;
  const auto control = NewControl(outcome, sink.Port());
  control->attachments().Add("C:\\Reports\\a.xls", "idx:1");
  control->Send();
  EXPECT_TRUE(WaitForPendingSends(30s));
  EXPECT_EQ(outcome.events, std::vector<std::string>{"completion"}) << outcome.description;
  const auto got = sink.Messages();
  // ASSERT stops the test here, because front() on an empty vector would be undefined.
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got.front().attachments.size(), 1u);
  // The name sent is the last part of the Windows path, although a backslash separates nothing in
  // a path on this platform.
  EXPECT_EQ(got.front().attachments.front().filename, "a.xls");
  EXPECT_EQ(got.front().attachments.front().data, "cells");
}

TEST(SMTPControl, EachSendOfOneControlReportsOnce) {
  runtime::testing::SmtpSink sink;
  runtime::EventLoop loop;
  Outcome outcome;
  const auto control = NewControl(outcome, sink.Port());
  control->Send();
  // Changed while the first send is still pending: each Send must have taken its own copy of the
  // properties, so the first message keeps the old recipient.
  control->sendto("other@example.org");
  control->Send();
  // The loop has not run between the two calls, so neither send can have finished.
  EXPECT_EQ(PendingSends(), 2);
  EXPECT_TRUE(WaitForPendingSends(30s));
  EXPECT_EQ(outcome.events, (std::vector<std::string>{"completion", "completion"}));
  const auto got = sink.Messages();
  ASSERT_EQ(got.size(), 2u);
  std::vector<std::string> recipients{got[0].recipients.front(), got[1].recipients.front()};
  // The two transfers may finish in either order, so the recipients are sorted before they are
  // compared.
  std::sort(recipients.begin(), recipients.end());
  EXPECT_EQ(recipients, (std::vector<std::string>{"other@example.org", "to@example.org"}));
}

}  // namespace
}  // namespace postwire
