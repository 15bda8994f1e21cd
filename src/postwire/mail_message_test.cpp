/*
 * Pins the text that the mail builder's functions return, from parsed address lists and whole
 * header lines to message ids, line breaks and base64 bodies. Short results are compared with
 * literals; long or split ones are decoded again by the helpers here, with content and line
 * lengths checked apart. The tests share no state and need neither a server nor an event loop.
 */
#include "postwire/internal/mail_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"

namespace postwire::mail {
namespace {

using namespace std::chrono_literals;

runtime::WallTime March5(std::chrono::seconds offset) {
  return runtime::WallTime::FromLocal(std::chrono::local_days{std::chrono::year{2024} / 3 / 5} + 10h + 20min + 30s,
                                      offset);
}

// Skips every character outside the alphabet, so CR LF and "=" need no handling, and drops the
// bits left over at the end. "TQ==" gives 12 bits: one byte, "M", and four bits dropped.
std::string Base64Decoded(std::string_view text) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const size_t value = kDigits.find(c);
    if (value == std::string_view::npos) continue;
    // The group is never cleared: at most 12 of its bits are still unread, older ones shift out at
    // the top, and the mask below picks the byte.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

// The bytes each encoded word of a header carries.
std::vector<std::string> EncodedWordPayloads(std::string_view header) {
  std::vector<std::string> payloads;
  for (size_t at = header.find("=?UTF-8?B?"); at != std::string_view::npos; at = header.find("=?UTF-8?B?", at)) {
    at += 10;
    // Base64 has no "?", so the first "?=" after the ten-byte prefix closes this word.
    const size_t end = header.find("?=", at);
    payloads.push_back(Base64Decoded(header.substr(at, end - at)));
  }
  return payloads;
}

TEST(MailMessage, AddressListsSplitAtCommasAndKeepOnlyMailboxes) {
  struct Case {
    std::string list;
    std::vector<Mailbox> mailboxes;
  };
  // A comma inside quotes does not split, empty items vanish, and a backslash escape loses its
  // backslash. The last address has 242 + 12 = 254 bytes, the longest accepted here; the next test
  // refuses 255.
  const std::vector<Case> cases = {
      {"a@x.org", {{"", "a@x.org"}}},
      {" a@x.org , b@x.org ", {{"", "a@x.org"}, {"", "b@x.org"}}},
      {"a@x.org,,b@x.org,", {{"", "a@x.org"}, {"", "b@x.org"}}},
      {"", {}},
      {"Anna Berg <a@x.org>", {{"Anna Berg", "a@x.org"}}},
      {"\"Berg \\\"AB\\\"\" <a@x.org>", {{"Berg \"AB\"", "a@x.org"}}},
      {"\"Doe, John\" <j@x.org>, b@x.org", {{"Doe, John", "j@x.org"}, {"", "b@x.org"}}},
      {"\"Doe, \\\"J, r\\\"\" <j@x.org>", {{"Doe, \"J, r\"", "j@x.org"}}},
      {"<a@x.org>", {{"", "a@x.org"}}},
      {"Jürgen <j@x.org>", {{"Jürgen", "j@x.org"}}},
      {"postmaster", {{"", "postmaster"}}},
      {std::string(242, 'a') + "@example.org", {{"", std::string(242, 'a') + "@example.org"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAddressList(c.list), c.mailboxes) << c.list;
}

TEST(MailMessage, AnAddressThatWouldBreakAHeaderOrTheEnvelopeIsRefused) {
  // The NUL case passes its length of 8, since a string built from the bare literal would end at
  // "a@x".
  const std::vector<std::string> refused = {
      "a@x.org\r\nBcc: spy@x.org", "a@x.org\n", "Anna\r <a@x.org>", "a\t@x.org", std::string("a@x\0.org", 8),
      "a@x.org\x7f",               "a b@x.org", "<>",               "x<y@x.org", "a@x.org>",
      std::string(243, 'a') + "@example.org",
  };
  for (const std::string& list : refused) {
    EXPECT_EQ(runtime::testing::ErrorOf([&] { ParseAddressList(list); }), 5) << list;
  }
}

TEST(MailMessage, TheHeadersOfAPlainMessage) {
  MessageFields fields;
  fields.From = {"", "reports@x.org"};
  fields.To = {{"", "a@x.org"}, {"Anna Berg", "b@x.org"}};
  fields.Subject = "Weekly report";
  fields.Date = March5(1h);
  fields.MessageId = "ID@x.org";
  EXPECT_EQ(MessageHeaders(fields), (std::vector<std::string>{
                                        "From: reports@x.org",
                                        "To: a@x.org,\r\n Anna Berg <b@x.org>",
                                        "Subject: Weekly report",
                                        "Date: Tue, 05 Mar 2024 10:20:30 +0100",
                                        "Message-ID: <ID@x.org>",
                                    }));
  // An empty list leaves its header out altogether. The dot forces quotes around "Dr. Berg", and
  // the non-ASCII name becomes an encoded word.
  fields.To.clear();
  fields.Cc = {{"Dr. Berg", "b@x.org"}, {"Jürgen", "j@x.org"}};
  // Only the zone changes: the clock time stays 10:20:30, and hours and minutes share one sign,
  // "-0330".
  fields.Date = March5(-3h - 30min);
  EXPECT_EQ(MessageHeaders(fields), (std::vector<std::string>{
                                        "From: reports@x.org",
                                        "Cc: \"Dr. Berg\" <b@x.org>,\r\n =?UTF-8?B?SsO8cmdlbg==?= <j@x.org>",
                                        "Subject: Weekly report",
                                        "Date: Tue, 05 Mar 2024 10:20:30 -0330",
                                        "Message-ID: <ID@x.org>",
                                    }));
}

TEST(MailMessage, ASubjectThatIsNotShortPlainTextIsEncoded) {
  struct Case {
    std::string subject;
    std::string header;
  };
  // A leading blank, a line break and text that already looks like an encoded word are encoded
  // too, because a reader would otherwise alter them. The 69 letters make a line of 9 + 69 = 78
  // characters and stay plain.
  const std::vector<Case> cases = {
      {"Weekly report", "Subject: Weekly report"},
      {"", "Subject: "},
      {"Zähler", "Subject: =?UTF-8?B?WsOkaGxlcg==?="},
      {"line\r\nBcc: spy@x.org", "Subject: =?UTF-8?B?bGluZQ0KQmNjOiBzcHlAeC5vcmc=?="},
      {" padded", "Subject: =?UTF-8?B?IHBhZGRlZA==?="},
      {"=?UTF-8?B?eA==?=", "Subject: =?UTF-8?B?PT9VVEYtOD9CP2VBPT0/PQ==?="},
      {std::string(69, 'x'), "Subject: " + std::string(69, 'x')},
  };
  for (const Case& c : cases) {
    MessageFields fields;
    fields.From = {"", "r@x.org"};
    fields.Subject = c.subject;
    // Without To and Cc, the subject comes right after From, at index 1.
    EXPECT_EQ(MessageHeaders(fields)[1], c.header);
  }
}

TEST(MailMessage, EncodedWordsAreShortAndNeverCutACharacter) {
  MessageFields fields;
  fields.From = {"", "r@x.org"};
  std::string euros;
  for (int i = 0; i < 50; ++i) euros += "€";
  fields.Subject = euros;
  const std::string header = MessageHeaders(fields)[1];
  std::string joined;
  for (const std::string& payload : EncodedWordPayloads(header)) {
    // Each euro sign takes three bytes in UTF-8, so a payload whose size is no multiple of three
    // would have cut one.
    EXPECT_EQ(payload.size() % 3, 0u);
    joined += payload;
  }
  EXPECT_EQ(joined, euros);
  size_t start = 0;
  for (size_t end = header.find("\r\n"); start < header.size(); end = header.find("\r\n", start)) {
    // The last line has no CR LF; taking the header's end instead moves start past it and ends the
    // loop.
    if (end == std::string::npos) end = header.size();
    EXPECT_LE(end - start, 78u);
    start = end + 2;
  }
}

TEST(MailMessage, AnAttachmentNameThatIsNotShortPlainTextIsAParameterOfRfc2231) {
  struct Case {
    std::string name;
    std::string header;
  };
  // In the long name the blank counts as the three characters "%20": 30 + 3 + 27 = 60 fill the
  // first piece, and the last three letters go into the second, which does not repeat the charset.
  const std::vector<Case> cases = {
      {"a.xls", "Content-Disposition: attachment; filename=\"a.xls\""},
      {"", "Content-Disposition: attachment"},
      {"März.xlsx", "Content-Disposition: attachment;\r\n filename*=UTF-8''M%C3%A4rz.xlsx"},
      {"a\"b\\c.txt", "Content-Disposition: attachment;\r\n filename*=UTF-8''a%22b%5Cc.txt"},
      {"x\r\ny.txt", "Content-Disposition: attachment;\r\n filename*=UTF-8''x%0D%0Ay.txt"},
      {std::string(30, 'a') + " " + std::string(30, 'b'),
       "Content-Disposition: attachment;\r\n filename*0*=UTF-8''" + std::string(30, 'a') + "%20" +
           std::string(27, 'b') + ";\r\n filename*1*=bbb"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttachmentDisposition(c.name), c.header) << c.name;
}

TEST(MailMessage, AMessageIdCarriesTheSendersDomainWhenItFits) {
  const std::string first = NewMessageId("reports@Example.org");
  EXPECT_TRUE(first.ends_with("@Example.org")) << first;
  EXPECT_NE(first, NewMessageId("reports@Example.org"));
  EXPECT_TRUE(NewMessageId("postmaster").ends_with("@localhost"));
  EXPECT_TRUE(NewMessageId("a@[127.0.0.1]").ends_with("@localhost"));
}

TEST(MailMessage, LineBreaksOfTheTextBecomeCrLf) {
  // "\n\r" is two breaks, since only a CR directly before an LF pairs with it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb", "a\r\nb"}, {"a\rb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\r", "\r\n\r\n"}, {"", ""}, {" ", " "},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(CanonicalLineBreaks(text), canonical);
}

TEST(MailMessage, AnAttachmentBodyIsBase64InLinesOf76ThatPiecesOfWholeLinesJoinInto) {
  EXPECT_EQ([] {
    std::string out;
    AppendBase64Lines("Man", out);
    AppendBase64Lines("", out);
    return out;
  }(), "TWFu");
  std::string bytes;
  // Two bytes beyond five full lines make the last line a short, padded one.
  for (size_t i = 0; i < 5 * kBase64LineBytes + 2; ++i) bytes += static_cast<char>(i * 37 % 256);
  for (const size_t size : {size_t{1}, size_t{2}, kBase64LineBytes - 1, kBase64LineBytes, kBase64LineBytes + 1,
                            bytes.size()}) {
    // The leading "x" shows that the output is appended to, not replaced; the checks below start
    // after it.
    std::string whole = "x";
    AppendBase64Lines(std::string_view(bytes).substr(0, size), whole);
    EXPECT_EQ(Base64Decoded(whole.substr(1)), bytes.substr(0, size)) << size;
    std::vector<size_t> lengths;
    for (size_t start = 1, end = 0; end < whole.size(); start = end + 2) {
      // The last line ends at the end of the text. A trailing CR LF would show up as one more,
      // empty line and break the count.
      end = std::min(whole.find("\r\n", start), whole.size());
      lengths.push_back(end - start);
    }
    ASSERT_EQ(lengths.size(), (size + kBase64LineBytes - 1) / kBase64LineBytes) << size;
    for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 76u) << size;
    // With 57 bytes to a line, 58 bytes make two lines, the last of (1 + 2) / 3 * 4 = 4
    // characters.
    EXPECT_EQ(lengths.back(), (size - (lengths.size() - 1) * kBase64LineBytes + 2) / 3 * 4) << size;
  }
  // Pieces of whole lines, joined with CR LF, give the body of the whole.
  std::string joined;
  for (size_t at = 0; at < bytes.size(); at += 2 * kBase64LineBytes) {
    // The function writes no break after its last line, so whoever joins pieces has to add it.
    if (at > 0) joined += "\r\n";
    AppendBase64Lines(std::string_view(bytes).substr(at, 2 * kBase64LineBytes), joined);
  }
  std::string whole;
  AppendBase64Lines(bytes, whole);
  EXPECT_EQ(joined, whole);
}

}  // namespace
}  // namespace postwire::mail
