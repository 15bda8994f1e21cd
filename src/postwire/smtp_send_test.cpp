// Messages sent through CEmailClient and the SMTP control to a real SMTP
// server on loopback (the sink), and what the status monitor log says.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "postwire/cemail_client.hpp"
#include "postwire/pending_sends.hpp"
#include "postwire/test_support.hpp"
#include "postwire/testing_access.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/smtp_sink.hpp"
#include "toolbase/mutility_password.hpp"

namespace postwire {
namespace {

using namespace std::chrono_literals;
using runtime::testing::SinkMessage;
using runtime::testing::SmtpSink;
using runtime::testing::SmtpSinkOptions;
using testing::CEmailClientAccess;
using testing::MailWorld;

const std::string kSent = "(SMTPServr) Email sent successfully via SMTP. (Information)";
// Tests append the number together with its comma, so that an expected 5 cannot match 550 or 56.
const std::string kErrorStart = "(SMTPServr) SMTP Error while sending email: Error Number = ";

// A socket on 127.0.0.1 that owns a free port; listening or not.
class LoopbackPort {
public:
  explicit LoopbackPort(bool listen) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listen) {
      // Nothing here calls accept. The kernel completes the handshake for connections in the
      // backlog, so a client connects and then waits for a greeting that never comes.
      EXPECT_EQ(::listen(fd_, 4), 0);
    }
  }
  ~LoopbackPort() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  uint16_t Port() const { return port_; }

private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class SmtpSendTest : public ::testing::Test {
protected:
  // Returned as a shared pointer so that a test can drop the client while its send is still
  // running.
  std::shared_ptr<CEmailClient> NewMail(std::string_view to = "to@example.org") {
    auto mail = std::make_shared<CEmailClient>();
    mail->Subject("Weekly report");
    mail->MessageBody("See the files.");
    mail->AddRecipients(to);
    return mail;
  }

  std::filesystem::path WriteFile(std::string_view name, std::string_view bytes) {
    const std::filesystem::path path = world_.Folder() / name;
    runtime::testing::WriteFile(path, bytes);
    return path;
  }

  // Sends and runs the loop until the outcome is logged; the log's lines.
  std::vector<std::string> SendAndWait(CEmailClient& mail) {
    // True means only that the send was started. A missing file or a refused port also gives true
    // here and shows up later as an error line in the log.
    EXPECT_TRUE(mail.Send());
    return SendOutcome();
  }

  // Runs the loop until a send started earlier has logged its outcome.
  std::vector<std::string> SendOutcome() {
    // A send that hangs makes this false after a minute and fails the test instead of blocking it
    // for good.
    EXPECT_TRUE(WaitForPendingSends(60s));
    // These are all the lines of this world so far, not just those of the last send; a test that
    // sends twice sees both outcomes.
    return world_.LogLines();
  }

  MailWorld world_;
  // Declared after the world, so the loop is built second and destroyed first.
  runtime::EventLoop loop_;
};

// Used only to show the offending line when the length check fails. Lengths leave out the CR LF,
// and text after the last break counts as a line.
std::string LongestLine(std::string_view raw) {
  std::string_view longest;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find("\r\n", start);
    if (end == std::string_view::npos) end = raw.size();
    if (end - start > longest.size()) longest = raw.substr(start, end - start);
    start = end + 2;
  }
  return std::string(longest);
}

std::string EveryByteValue(size_t size) {
  std::string bytes(size, '\0');
  // Since 7 is odd, each full block of 256 bytes holds every value once. The second term shifts
  // each block by one, so byte 0 is 0 and byte 256 is 1, and swapped or repeated neighbouring
  // blocks are noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

TEST_F(SmtpSendTest, AMessageArrivesWhole) {
  SmtpSink sink;
  world_.UsePort(sink.Port());
  const std::string subject = "Zählerbericht für März – 月報 (KW 10)";
  // Mixes CR LF with a bare LF on purpose; the body that arrives must have CR LF in both places.
  const std::string body = "Grüße aus dem Netz.\r\nZweite Zeile\nDritte Zeile";
  const std::string everyByte = EveryByteValue(1 << 20);
  const std::string nonAsciiName = "Übersicht März 2024 – Zähler je Zelle.xlsx";
  const auto first = WriteFile("every-byte.bin", everyByte);
  const auto second = WriteFile(nonAsciiName, "PK\x03\x04 workbook");

  CEmailClient mail;
  mail.Subject(subject);
  mail.MessageBody(body);
  mail.AddRecipients("one@example.org;two@example.org", eTo);
  mail.AddRecipient("copy@example.org", "", eCC);
  mail.AddRecipient("blind@example.org", "", eBCC);
  mail.AddAttachments(first.string() + ";" + second.string());
  ASSERT_TRUE(mail.Send());
  // The outcome comes only while the loop runs.
  EXPECT_EQ(world_.LogLines(), std::vector<std::string>{});
  // Send has returned, yet the message still counts as pending, because its outcome event is
  // raised from the loop.
  EXPECT_EQ(PendingSends(), 1);
  ASSERT_TRUE(WaitForPendingSends(60s));
  EXPECT_EQ(world_.LogLines(), std::vector<std::string>{kSent});

  const std::vector<SinkMessage> got = sink.Messages();
  ASSERT_EQ(got.size(), 1u);
  const SinkMessage& message = got.front();
  EXPECT_EQ(message.mailFrom, "reports@example.org");
  // The envelope names all four recipients, the blind copy included. The message itself must not:
  // the checks below look for a Bcc header and for the address anywhere in the raw text.
  EXPECT_EQ(message.recipients,
            (std::vector<std::string>{"one@example.org", "two@example.org", "copy@example.org", "blind@example.org"}));
  EXPECT_EQ(message.Header("From"), std::vector<std::string>{"reports@example.org"});
  // The sink hands back header values unfolded and decoded, so this is one line although the
  // builder folds after each comma, and the subject compares equal to the original text.
  EXPECT_EQ(message.Header("To"), std::vector<std::string>{"one@example.org, two@example.org"});
  EXPECT_EQ(message.Header("Cc"), std::vector<std::string>{"copy@example.org"});
  EXPECT_TRUE(message.Header("Bcc").empty());
  EXPECT_EQ(message.raw.find("blind@"), std::string::npos);
  EXPECT_EQ(message.Header("Subject"), std::vector<std::string>{subject});
  EXPECT_EQ(message.Header("Date").size(), 1u);
  ASSERT_EQ(message.Header("Message-ID").size(), 1u);
  EXPECT_TRUE(message.Header("Message-ID").front().ends_with("@example.org>"));
  EXPECT_EQ(message.contentType, "multipart/mixed");
  EXPECT_EQ(message.body, "Grüße aus dem Netz.\r\nZweite Zeile\r\nDritte Zeile");
  ASSERT_EQ(message.attachments.size(), 2u);
  EXPECT_EQ(message.attachments[0].filename, "every-byte.bin");
  // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of binary data.
  EXPECT_TRUE(message.attachments[0].data == everyByte);
  EXPECT_EQ(message.attachments[1].filename, nonAsciiName);
  EXPECT_EQ(message.attachments[1].data, "PK\x03\x04 workbook");
  EXPECT_EQ(message.defects, std::vector<std::string>{});
  EXPECT_FALSE(message.eightBitHeader);
  EXPECT_FALSE(message.bareLineBreak);
  // A mail line may have 998 bytes without its CR LF; a base64 body without breaks would exceed
  // that at once.
  EXPECT_LE(message.longestLine, 998) << LongestLine(message.raw);
}

TEST_F(SmtpSendTest, AnEmptyBodyGoesOutAsOneBlank) {
  SmtpSink sink;
  world_.UsePort(sink.Port());
  const auto mail = NewMail();
  mail->MessageBody("");
  EXPECT_EQ(SendAndWait(*mail), std::vector<std::string>{kSent});
  // The blank is stored in the client too, so reading the property after the send no longer gives
  // the empty text.
  EXPECT_EQ(mail->MessageBody(), " ");
  ASSERT_EQ(sink.MessageCount(), 1);
  EXPECT_EQ(sink.Messages().front().body, " ");
  EXPECT_TRUE(sink.Messages().front().attachments.empty());
}

TEST_F(SmtpSendTest, ASecondSendRebuildsTheControlsAttachments) {
  SmtpSink sink;
  world_.UsePort(sink.Port());
  const auto a = WriteFile("a.txt", "first");
  const auto b = WriteFile("b.txt", "second");
  const auto c = WriteFile("c.txt", "third");
  const auto mail = NewMail();
  mail->AddAttachments(a.string() + ";" + b.string());
  SendAndWait(*mail);
  mail->AddAttachments(c.string());
  // Two lines, because the log still holds the outcome of the first send.
  EXPECT_EQ(SendAndWait(*mail), (std::vector<std::string>{kSent, kSent}));

  const auto& files = CEmailClientAccess::Control(*mail)->attachments();
  // The control must hold only the third file. If the first send's two entries stayed, the second
  // message would carry them again.
  ASSERT_EQ(files.Count(), 1);
  ASSERT_NE(files.Item("idx:1"), nullptr);
  EXPECT_EQ(*files.Item("idx:1"), c.string());
  const std::vector<SinkMessage> got = sink.Messages();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].attachments.size(), 2u);
  EXPECT_EQ(got[0].attachments[1].data, "second");
  ASSERT_EQ(got[1].attachments.size(), 1u);
  EXPECT_EQ(got[1].attachments[0].filename, "c.txt");
  EXPECT_EQ(got[1].attachments[0].data, "third");
}

TEST_F(SmtpSendTest, AClientReleasedRightAfterSendStillLogsItsOutcome) {
  SmtpSink sink;
  world_.UsePort(sink.Port());
  auto mail = NewMail();
  // A weak pointer does not keep the host alive, so once the client is gone, whether it has
  // expired tells if the send itself still holds the host.
  const std::weak_ptr<FMainHidden> host = CEmailClientAccess::Host(*mail);
  ASSERT_TRUE(mail->Send());
  mail.reset();
  EXPECT_FALSE(host.expired());  // kept while its send is in flight
  EXPECT_EQ(PendingSends(), 1);
  EXPECT_TRUE(WaitForPendingSends(60s));
  EXPECT_EQ(world_.LogLines(), std::vector<std::string>{kSent});
  EXPECT_TRUE(host.expired());  // gone once its outcome is logged
  EXPECT_EQ(sink.MessageCount(), 1);
}

TEST_F(SmtpSendTest, TheAccountLogsInWithTheStoredScrambledPassword) {
  SmtpSink sink(SmtpSinkOptions{.authUser = "reporter", .authPassword = "s3cret pass"});
  world_.UsePort(sink.Port());
  testing::SetValue(testing::kOptionsKey, "Email Account Name", "reporter");
  // Stored in scrambled form while the sink expects the plain text, so the login works only if the
  // client unscrambles the value before it sends.
  testing::SetValue(testing::kOptionsKey, "Email Password", toolbase::MUtility::EncryptUserPassword("s3cret pass"));
  EXPECT_EQ(SendAndWait(*NewMail()), std::vector<std::string>{kSent});
  ASSERT_EQ(sink.MessageCount(), 1);
  EXPECT_EQ(sink.Messages().front().authLogin, "reporter");
}

// Each failure is one error line, never a success line, and nothing hangs.
TEST_F(SmtpSendTest, EveryFailureIsOneErrorLine) {
  struct Case {
    std::string name;
    SmtpSinkOptions sink;
    std::string password;  // stored scrambled; with the account "reporter"
    std::string number;    // what follows "Error Number = " up to the comma
    std::string said;      // the server's reply the description ends with
  };
  // The number is the server's reply code when the server refused something, and libcurl's own
  // code otherwise. In the last case no reply follows the data, so the description ends with the
  // 354 that came before it.
  const std::vector<Case> cases = {
      {"a refused recipient", {.refuse = {"to@example.org"}}, "", "550, ",
       "550 5.1.1 <to@example.org>: Recipient address rejected"},
      {"a wrong password", {.authUser = "reporter", .authPassword = "right"}, "wrong", "535, ",
       "535 5.7.8 Authentication credentials invalid"},
      // libcurl's own number: the server refused nothing, it went away.
      {"a server that hangs up after the data", {.hangUpAfterData = true}, "", "56, ",
       "354 End data with <CR><LF>.<CR><LF>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A world of its own gives each case an empty log, so the count of one line below belongs to
    // this case alone.
    const MailWorld world;
    SmtpSink sink(c.sink);
    world.UsePort(sink.Port());
    // Without a password the account name is not written either, and the case runs without a
    // login.
    if (!c.password.empty()) {
      testing::SetValue(testing::kOptionsKey, "Email Account Name", "reporter");
      testing::SetValue(testing::kOptionsKey, "Email Password", toolbase::MUtility::EncryptUserPassword(c.password));
    }
    const auto mail = NewMail();
    ASSERT_TRUE(mail->Send());
    ASSERT_TRUE(WaitForPendingSends(60s));
    const std::vector<std::string> lines = world.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so 0 means that the line
    // begins with this text.
    EXPECT_EQ(lines.front().rfind(kErrorStart + c.number, 0), 0u) << lines.front();
    EXPECT_TRUE(lines.front().ends_with("; server: " + c.said + ". (Critical)")) << lines.front();
    // The sink counts only messages it has accepted, so the one whose data arrived before the
    // hang-up is not among them.
    EXPECT_EQ(sink.MessageCount(), 0);
  }
}

TEST_F(SmtpSendTest, AClosedPortIsLibcurlsConnectError) {
  uint16_t closed = 0;
  {
    // The inner block ends before the send and closes the socket, which leaves a port number that
    // was free a moment ago and has no listener.
    const LoopbackPort port(false);
    closed = port.Port();
  }
  world_.UsePort(closed);
  const auto mail = NewMail();
  const std::vector<std::string> lines = SendAndWait(*mail);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().rfind(kErrorStart + "7, ", 0), 0u) << lines.front();
}

TEST_F(SmtpSendTest, AMissingAttachmentIsAnErrorAndNothingIsSent) {
  SmtpSink sink;
  world_.UsePort(sink.Port());
  const auto mail = NewMail();
  mail->AddAttachments((world_.Folder() / "missing.xls").string());
  const std::vector<std::string> lines = SendAndWait(*mail);
  ASSERT_EQ(lines.size(), 1u);
  // 26 is libcurl's read error. The description has to name the file too, since the number alone
  // does not tell which attachment failed.
  EXPECT_EQ(lines.front().rfind(kErrorStart + "26, ", 0), 0u) << lines.front();
  EXPECT_NE(lines.front().find("missing.xls"), std::string::npos);
  EXPECT_EQ(sink.MessageCount(), 0);
}

// An attachment's size is announced when the send starts and its bytes read
// as the server takes them: one that shrinks meanwhile fails the message, one
// that grows goes out as it was.
TEST_F(SmtpSendTest, AnAttachmentThatChangesSizeDuringTheSendIsNeverSentCutOrBroken) {
  // More than three of the pieces read at a time.
  const std::string bytes = EveryByteValue(200000);
  const struct {
    const char* name;
    size_t size;  // after the send started
  } shrunk[] = {{"emptied", 0}, {"cut inside a piece", 100000}, {"one byte short", bytes.size() - 1}};
  SmtpSink sink;
  world_.UsePort(sink.Port());
  // The cases share one world, so its log grows by a line each time; this is the number of lines
  // expected so far.
  size_t logged = 0;
  for (const auto& c : shrunk) {
    SCOPED_TRACE(c.name);
    // Writes all 200000 bytes again, because the previous case has cut this same file.
    const auto path = WriteFile("shrinking.bin", bytes);
    const auto mail = NewMail();
    mail->AddAttachments(path.string());
    ASSERT_TRUE(mail->Send());
    // Has to come after Send, which takes the size, and before the loop runs, which reads the
    // bytes. Cut earlier, the file would simply be sent at its smaller size. For 100000 the error
    // says "ended after 100000 of its 200000 bytes".
    std::filesystem::resize_file(path, c.size);
    const std::vector<std::string> lines = SendOutcome();
    ASSERT_EQ(lines.size(), ++logged);
    EXPECT_EQ(lines.back().rfind(kErrorStart + "26, ", 0), 0u) << lines.back();
    const std::string why = "'" + path.string() + "' ended after " + std::to_string(c.size) + " of its 200000 bytes";
    EXPECT_NE(lines.back().find(why), std::string::npos) << lines.back();
  }
  EXPECT_EQ(sink.MessageCount(), 0);

  const auto path = WriteFile("growing.bin", bytes);
  const auto mail = NewMail();
  mail->AddAttachments(path.string());
  ASSERT_TRUE(mail->Send());
  // The temporary stream is flushed and closed at the end of this statement, so the extra bytes
  // are in the file before the loop reads it.
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100000, 'x');
  const std::vector<std::string> lines = SendOutcome();
  ASSERT_EQ(lines.size(), logged + 1);
  EXPECT_EQ(lines.back(), kSent);
  const std::vector<SinkMessage> got = sink.Messages();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got.front().attachments.size(), 1u);
  // Just the 200000 bytes announced at the start arrive; the appended letters are left out.
  EXPECT_TRUE(got.front().attachments.front().data == bytes);
  EXPECT_EQ(got.front().defects, std::vector<std::string>{});
}

// Values the control refuses: error 5, and the server sees no connection.
TEST_F(SmtpSendTest, ARefusedValueIsErrorFiveAndNothingIsSent) {
  struct Case {
    std::string name;
    std::string port;
    std::string replyAddress;
    std::string recipient;
  };
  // 0 and 65536 lie just outside the valid ports 1 to 65535. The address cases would add a header
  // line or a second sender if they were passed on.
  const std::vector<Case> cases = {
      {"port 0", "0", "reports@example.org", "to@example.org"},
      {"port 65536", "65536", "reports@example.org", "to@example.org"},
      {"a port that is no number", "smtp", "reports@example.org", "to@example.org"},
      {"a header in a recipient", "", "reports@example.org", "to@example.org\r\nBcc: spy@example.org"},
      {"a line feed in the sender", "", "reports@example.org\nX-Injected: 1", "to@example.org"},
      {"a sender that is two", "", "a@example.org,b@example.org", "to@example.org"},
  };
  // One sink serves all the cases, so the single count at the end covers every one of them.
  SmtpSink sink;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MailWorld world;
    world.UsePort(sink.Port());
    // An empty field keeps the sink's port, so that the address is the only thing wrong in those
    // cases.
    if (!c.port.empty()) testing::SetValue(testing::kOptionsKey, "SMTP Port Number", c.port);
    testing::SetValue(testing::kOptionsKey, "Reply Email Address", c.replyAddress);
    const auto mail = NewMail();
    mail->AddRecipients("");
    mail->AddRecipient(c.recipient);
    ASSERT_TRUE(mail->Send());
    ASSERT_TRUE(WaitForPendingSends(60s));
    const std::vector<std::string> lines = world.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().rfind(kErrorStart + "5, ", 0), 0u) << lines.front();
  }
  EXPECT_EQ(sink.MessageCount(), 0);
}

TEST_F(SmtpSendTest, WaitingPastTheDeadlineAbandonsTheSendAndLogsIt) {
  // Accepts the connection and never greets.
  const LoopbackPort silent(true);
  world_.UsePort(silent.Port());
  const auto mail = NewMail();
  ASSERT_TRUE(mail->Send());
  // False because the send did not end by itself. The abort raises its outcome before the call
  // returns, so nothing is pending afterwards and the line with libcurl's time-out, 28, is already
  // in the log.
  EXPECT_FALSE(WaitForPendingSends(300ms));
  EXPECT_EQ(PendingSends(), 0);
  const std::vector<std::string> lines = world_.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().rfind(kErrorStart + "28, ", 0), 0u) << lines.front();
}

}  // namespace
}  // namespace postwire
