/*
 * Checks how a mail client keeps its recipients and attachments, and on what grounds Send refuses
 * a message. Tests that create a client first set up a MailWorld, which provides the settings and
 * the log they read back, and look at private lists and the control through CEmailClientAccess.
 * Several tests run a table of cases through one loop. Every Send here is expected to answer
 * False, so no test waits for a delivery.
 */
#include "postwire/cemail_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "postwire/memail_client.hpp"
#include "postwire/pending_sends.hpp"
#include "postwire/test_support.hpp"
#include "postwire/testing_access.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "runtime/ui.hpp"

namespace postwire {
namespace {

using namespace std::chrono_literals;
using testing::CEmailClientAccess;
using testing::MailWorld;

// The recipients as "address/name/type" texts, in order.
std::vector<std::string> Recipients(const CEmailClient& client) {
  std::vector<std::string> listed;
  for (const auto& r : CEmailClientAccess::Recipients(client)) {
    listed.push_back(r->Address() + "/" + r->Name() + "/" + std::to_string(r->EType()));
  }
  return listed;
}

std::vector<std::string> AttachmentNames(const CEmailClient& client) {
  std::vector<std::string> listed;
  // A bar separates path and name because the paths themselves contain slashes and backslashes.
  for (const auto& a : CEmailClientAccess::Attachments(client)) listed.push_back(a->Filename() + "|" + a->Name());
  return listed;
}

TEST(EmailClient, RecipientsAreKeptOncePerAddressAndReplacedByType) {
  struct Case {
    std::string name;
    // Each case brings a fresh client into the state that the fields below describe: the whole
    // collection in order, then the three joined lists.
    std::function<void(CEmailClient&)> steps;
    std::vector<std::string> recipients;
    std::string sendto, cc, bcc;
  };
  const std::vector<Case> cases = {
      {"a list with a repeat, blanks around its parts",
       [](CEmailClient& c) { EXPECT_TRUE(c.AddRecipients(" a@x.org ; b@x.org;a@x.org", eTo)); },
       {"a@x.org/a@x.org/1", "b@x.org/b@x.org/1"}, "a@x.org,b@x.org", "", ""},
      {"a second list of the same type replaces it and keeps the copies",
       [](CEmailClient& c) {
         // The third call deletes a and b, leaves the copy k alone and appends c, hence the order
         // k, c.
         c.AddRecipients("a@x.org;b@x.org", eTo);
         c.AddRecipients("k@x.org", eCC);
         c.AddRecipients("c@x.org", eTo);
       },
       {"k@x.org/k@x.org/2", "c@x.org/c@x.org/1"}, "c@x.org", "k@x.org", ""},
      {"an address present as a copy is skipped in any case and stays a copy",
       [](CEmailClient& c) {
         c.AddRecipients("K@x.org", eCC);
         c.AddRecipients("k@X.org;m@x.org", eTo);
       },
       {"K@x.org/K@x.org/2", "m@x.org/m@x.org/1"}, "m@x.org", "K@x.org", ""},
      {"sendto lists main recipients in the order they came, without blanks",
       [](CEmailClient& c) {
         // The collection keeps the order of the calls across types, while sendto picks out only a
         // and b. "Bea" stays out of the joined list.
         c.AddRecipient("c@x.org", "", eCC);
         c.AddRecipient("a@x.org");
         c.AddRecipient("b@x.org", "Bea");
         c.AddRecipient("z@x.org", "", eBCC);
       },
       {"c@x.org/c@x.org/2", "a@x.org/a@x.org/1", "b@x.org/Bea/1", "z@x.org/z@x.org/3"}, "a@x.org,b@x.org",
       "c@x.org", "z@x.org"},
      {"removing goes by address, in any case; an unknown one changes nothing",
       [](CEmailClient& c) {
         c.AddRecipients("a@x.org;b@x.org", eTo);
         c.RemoveRecipient("A@X.ORG");
         c.RemoveRecipient("nobody@x.org");
       },
       {"b@x.org/b@x.org/1"}, "b@x.org", "", ""},
      {"an empty list adds nobody and removes the type",
       [](CEmailClient& c) {
         // The old entries of the type are deleted before the new text is split, so the empty text
         // leaves nobody.
         c.AddRecipients("a@x.org", eBCC);
         c.AddRecipients("", eBCC);
       },
       {}, "", "", ""},
  };
  // One world outlives the loop, so the log check at the end covers every case: skipping and
  // replacing are not failures and leave no line.
  const MailWorld world;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEmailClient client;
    c.steps(client);
    EXPECT_EQ(Recipients(client), c.recipients);
    EXPECT_EQ(CEmailClientAccess::RecipientList(client, eTo), c.sendto);
    EXPECT_EQ(CEmailClientAccess::RecipientList(client, eCC), c.cc);
    EXPECT_EQ(CEmailClientAccess::RecipientList(client, eBCC), c.bcc);
  }
  EXPECT_EQ(world.LogLines(), std::vector<std::string>{});
}

TEST(EmailClient, AddRecipientAsksForAnAddressAndRefusesOneTwice) {
  const MailWorld world;
  // While it is in scope the scripted presenter records message boxes, so the test can inspect
  // them without a user.
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  CEmailClient client;
  EXPECT_FALSE(client.AddRecipient(""));
  // This is the test's own copy, so box below stays valid when the client is used again.
  const std::vector<runtime::ui::Dialog> shown = presenter->Dialogs();
  // Has to be an ASSERT: calling front() on an empty vector would be undefined.
  ASSERT_EQ(shown.size(), 1u);
  const runtime::ui::Dialog& box = shown.front();
  EXPECT_EQ(box.Text, "No Recipient Address");
  EXPECT_EQ(box.Title, "AddRecipient");
  EXPECT_EQ(box.Icon, runtime::ui::vbExclamation);
  ASSERT_EQ(box.Buttons.size(), 1u);
  EXPECT_EQ(box.Buttons.front().Result, runtime::ui::vbOK);

  EXPECT_TRUE(client.AddRecipient("a@x.org", "Anna"));
  EXPECT_FALSE(client.AddRecipient("A@x.org"));
  EXPECT_EQ(Recipients(client), std::vector<std::string>{"a@x.org/Anna/1"});
  // Still the one box from the empty address: refusing a repeated address is silent.
  EXPECT_EQ(presenter->Dialogs().size(), 1u);
}

TEST(EmailClient, AFailingBoxIsLoggedAndAnsweredWithFalse) {
  const MailWorld world;
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  // Makes the next box raise this error inside AddRecipient. Number and text appear in the log
  // line; the source "ui" does not, because the line names the member instead.
  presenter->QueueFailure(runtime::ComError(5, "ui", "No display"));
  CEmailClient client;
  EXPECT_FALSE(client.AddRecipient(""));
  EXPECT_EQ(world.LogLines(), std::vector<std::string>{
                                  "(SMTPServr) Error number = 5, No display (Source: CEmailClient.AddRecipient) (Critical)"});
}

TEST(EmailClient, AttachmentsAreNamedByTheirFileNameAndEmptyPartsSkipped) {
  struct Case {
    std::string fileNames;
    std::vector<std::string> attachments;
  };
  // A repeat is recognised by its full path without regard to case, so /X/A.XLS is dropped while
  // /y/a.xls stays beside /x/a.xls. A path that ends in a separator is still attached, with an
  // empty name.
  const std::vector<Case> cases = {
      {"C:\\Reports\\a.xls;C:\\Reports\\b.xls", {"C:\\Reports\\a.xls|a.xls", "C:\\Reports\\b.xls|b.xls"}},
      {"", {}},
      {" /data/a.xls ; /data/b.xls ", {"/data/a.xls|a.xls", "/data/b.xls|b.xls"}},
      // Empty parts name no file: skipped instead of failing half-way.
      {"a;;b", {"a|a", "b|b"}},
      {"a;b;", {"a|a", "b|b"}},
      {";", {}},
      {"/x/a.xls;/X/A.XLS", {"/x/a.xls|a.xls"}},
      {"/x/a.xls;/y/a.xls", {"/x/a.xls|a.xls", "/y/a.xls|a.xls"}},
      {"C:\\dir/sub\\Bericht März.xlsx", {"C:\\dir/sub\\Bericht März.xlsx|Bericht März.xlsx"}},
      {"C:\\Reports\\", {"C:\\Reports\\|"}},
  };
  const MailWorld world;
  // The client is shared by the cases on purpose: each list must replace the one before, or
  // leftovers would show up in the next comparison.
  CEmailClient client;
  for (const Case& c : cases) {
    EXPECT_TRUE(client.AddAttachments(c.fileNames));
    EXPECT_EQ(AttachmentNames(client), c.attachments) << c.fileNames;
  }
  EXPECT_EQ(world.LogLines(), std::vector<std::string>{});
}

TEST(EmailClient, FileNameFromPathCutsAtTheLastSeparator) {
  // Both kinds of separator count, even mixed: "C:\\a/b\\c.txt" is cut at its last backslash.
  // Without a separator the whole text is the name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\a\\b.xls", "b.xls"}, {"/a/b.xls", "b.xls"}, {"b.xls", "b.xls"},
      {"C:\\a/b\\c.txt", "c.txt"}, {"dir\\", ""},          {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(MEmailClient::FileNameFromPath(path), name) << path;
}

TEST(EmailClient, AMissingSettingIsLoggedAndNothingReachesTheControlOrTheServer) {
  struct Case {
    const char* key;
    const char* value;
    std::string line;
  };
  // The order is that in which GetRegEntries reads them. With one value removed, the others are
  // found and the log names just that one.
  const std::vector<Case> cases = {
      {testing::kMailClientKey, "", "Unable to locate default email application"},
      {testing::kOptionsKey, "SMTP Server", "Unable to find SMTP server information"},
      {testing::kOptionsKey, "SMTP Port Number", "Unable to find SMTP port information"},
      {testing::kOptionsKey, "Reply Email Address", "Unable to find reply email address"},
  };
  // One sink serves the whole loop, so the count at the end covers the four cases together.
  runtime::testing::SmtpSink sink;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Built anew for each case, so that the value removed in the previous one is back.
    const MailWorld world;
    world.UsePort(sink.Port());
    testing::RemoveValue(c.key, c.value);
    runtime::EventLoop loop;
    CEmailClient client;
    client.Subject("Report");
    client.AddRecipients("a@x.org");
    EXPECT_FALSE(client.Send());
    EXPECT_EQ(world.LogLines(), std::vector<std::string>{"(SMTPServr) " + c.line +
                                                         " (Source: CEmailClient.GetRegEntries) (Critical)"});
    EXPECT_EQ(PendingSends(), 0);
    // Empty fields show that Send stopped before it copied anything into the control.
    EXPECT_EQ(CEmailClientAccess::Control(client)->server(), "");
    EXPECT_EQ(CEmailClientAccess::Control(client)->sendto(), "");
  }
  EXPECT_EQ(sink.MessageCount(), 0);
}

TEST(EmailClient, NoSubjectOrNoRecipientEndsSendSilently) {
  const MailWorld world;
  runtime::EventLoop loop;
  CEmailClient client;
  // The first Send has a recipient but no subject. Then the recipients are emptied and a subject
  // is set, so the second Send gets past the subject check and stops at the recipient count.
  client.AddRecipients("a@x.org");
  EXPECT_FALSE(client.Send());
  client.AddRecipients("");
  client.Subject("Report");
  EXPECT_FALSE(client.Send());
  EXPECT_EQ(PendingSends(), 0);
  EXPECT_EQ(world.LogLines(), std::vector<std::string>{});
}

TEST(EmailClient, AForeignKeyInTheControlsAttachmentsFailsSend) {
  const MailWorld world;
  runtime::EventLoop loop;
  CEmailClient client;
  client.Subject("Report");
  client.AddRecipients("a@x.org");
  // The collection now counts one file, but not under "idx:1", the key that Send asks for first.
  CEmailClientAccess::Control(client)->attachments().Add("/somewhere/else", "mine");
  EXPECT_FALSE(client.Send());
  EXPECT_EQ(PendingSends(), 0);
  ASSERT_EQ(world.LogLines().size(), 1u);
  // The middle of the line is the platform's error text, so only its start and end are compared;
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(world.LogLines().front().rfind("(SMTPServr) Error number = 5, ", 0), 0u) << world.LogLines().front();
  EXPECT_TRUE(world.LogLines().front().ends_with(" (Source: CEmailClient.Send) (Critical)"));
}

}  // namespace
}  // namespace postwire
