/*
 * Parses the address lists typed into the control and writes the header and body text of a
 * message. ParseAddressList cuts a list into parts and ParseMailbox checks each one, so the header
 * functions work on addresses that have already passed. Names, subjects and file names are not
 * refused but written in the plainest form that fits: as they are, quoted, or encoded. The
 * functions share no state; bad addresses are raised as errors for Send to catch.
 */
#include "postwire/internal/mail_message.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_processes.hpp"

namespace postwire::mail {

namespace {

constexpr std::string_view kSource = "CSMTPControl.Send";
constexpr std::string_view kFold = "\r\n ";
// Bytes of text per encoded word: 40 base64 digits, a word of 52 characters.
constexpr size_t kEncodedWordBytes = 30;
// Longest plain subject line, and longest plain name or file name.
constexpr size_t kPlainLine = 78;
constexpr size_t kPlainName = 40;
// Counts characters after percent-encoding, without the charset prefix of the first piece.
constexpr size_t kPercentPiece = 60;

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the digits of `bytes` to `out`, padded; returns the end.
char* EncodeBase64(std::string_view bytes, char* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = kBase64Digits[(group >> 18) & 63];
    *out++ = kBase64Digits[(group >> 12) & 63];
    *out++ = kBase64Digits[(group >> 6) & 63];
    *out++ = kBase64Digits[group & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t group = (in[i] << 16) | (two ? in[i + 1] << 8 : 0);
    *out++ = kBase64Digits[(group >> 18) & 63];
    *out++ = kBase64Digits[(group >> 12) & 63];
    *out++ = two ? kBase64Digits[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  // Every started group of three bytes takes four digits, so 30 bytes need 40; EncodeBase64 writes
  // straight into this space and checks no bounds.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  EncodeBase64(bytes, out.data());
  return out;
}

// Without the cast, the bytes of a UTF-8 character would be negative where char is signed and
// would count as control characters.
bool IsControl(char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; }
bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }
bool IsUtf8Continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

bool AllPrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (!IsPrintableAscii(c)) return false;
  }
  return true;
}

// Plain text that a reader takes back exactly: printable ASCII, no blank at
// either end or doubled, and nothing that looks like an encoded word.
bool IsPlainText(std::string_view text) {
  if (!AllPrintableAscii(text) || text.find("=?") != std::string_view::npos) return false;
  if (text.starts_with(' ') || text.ends_with(' ')) return false;
  return text.find("  ") == std::string_view::npos;
}

// RFC 2047 encoded words of at most kEncodedWordBytes bytes each, cut
// between UTF-8 characters (or anywhere in a run of stray continuation bytes).
std::vector<std::string> EncodedWords(std::string_view text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + kEncodedWordBytes);
    if (end < text.size()) {
      // Steps back to the start of a character. With 29 ASCII letters and a two-byte "é", the
      // limit of 30 falls inside the "é", so the first word takes 29 bytes and the second takes 2.
      // If the walk reaches `start`, the full 30 bytes are used, so the loop always moves on.
      size_t cut = end;
      while (cut > start && IsUtf8Continuation(text[cut])) --cut;
      if (cut > start) end = cut;
    }
    words.push_back("=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=");
    start = end;
  }
  return words;
}

// With the default separator each piece after the first begins a continuation line. Readers drop
// the white space between neighbouring encoded words, so a folded subject comes back without extra
// blanks.
std::string Folded(const std::vector<std::string>& pieces, std::string_view between = kFold) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += between;
    joined += pieces[i];
  }
  return joined;
}

// The blank is included so that a name of several words stays bare; a "." is not, so "J. Smith"
// gets quotes.
bool IsAtomText(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~ ").find(c) != std::string_view::npos;
}

// Picks one of three forms: "Ann Lee" stays bare, "Doe, John" is quoted because of its comma, and
// a long or non-ASCII name becomes encoded words. Encoded words are never put in quotes, where a
// reader would take them literally.
std::string Phrase(std::string_view name) {
  if (name.size() <= kPlainName && IsPlainText(name)) {
    bool atoms = true;
    for (const char c : name) atoms = atoms && IsAtomText(c);
    if (atoms) return std::string(name);
    std::string quoted = "\"";
    for (const char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }
  return Folded(EncodedWords(name));
}

std::string MailboxText(const Mailbox& mailbox) {
  if (mailbox.Name.empty()) return mailbox.Address;
  return Phrase(mailbox.Name) + " <" + mailbox.Address + ">";
}

std::string AddressHeader(std::string_view name, const std::vector<Mailbox>& mailboxes) {
  std::vector<std::string> items;
  items.reserve(mailboxes.size());
  for (const Mailbox& mailbox : mailboxes) items.push_back(MailboxText(mailbox));
  // Each mailbox after the first starts a new line, so a long list does not make one long line.
  return std::string(name) + ": " + Folded(items, ",\r\n ");
}

std::string SubjectHeader(std::string_view subject) {
  const std::string label = "Subject: ";
  // The limit covers the label too: "Subject: " takes 9 of the 78 bytes, which leaves 69 for a
  // plain subject. An empty subject counts as plain and leaves just the label.
  if (IsPlainText(subject) && label.size() + subject.size() <= kPlainLine) return label + std::string(subject);
  return label + Folded(EncodedWords(subject));
}

// ParseMailbox has already refused control characters, so the address can be quoted in the error
// text. An "@" is not required.
void CheckAddress(std::string_view address) {
  if (address.empty()) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(kSource), "An address is empty");
  }
  if (address.size() > kLongestAddress) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(kSource),
                                "An address is longer than " + std::to_string(kLongestAddress) + " bytes");
  }
  if (address.find_first_of(" <>") != std::string_view::npos) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(kSource),
                                "The address \"" + std::string(address) + "\" is not valid");
  }
}

std::string Unquoted(std::string_view name) {
  if (name.size() < 2 || !name.starts_with('"') || !name.ends_with('"')) return std::string(name);
  std::string plain;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    // A backslash gives way to the character after it, so \" becomes a plain quote. One right
    // before the closing quote has nothing to escape and is kept.
    if (name[i] == '\\' && i + 2 < name.size()) ++i;
    plain += name[i];
  }
  return plain;
}

Mailbox ParseMailbox(std::string_view part) {
  // Runs over the whole part before it is split, so a line break in the display name is refused as
  // well as one in the address.
  for (const char c : part) {
    if (IsControl(c)) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(kSource),
                                  "An address holds a control character");
    }
  }
  Mailbox mailbox;
  // Searches from the end because a quoted name may itself hold a "<". In "Ann <a@b>" the bracket
  // is at 4 of 9 characters, which leaves 9 - 4 - 2 = 3 for "a@b".
  const size_t open = part.rfind('<');
  if (part.ends_with('>') && open != std::string_view::npos) {
    mailbox.Address = std::string(part.substr(open + 1, part.size() - open - 2));
    mailbox.Name = Unquoted(runtime::Trim(part.substr(0, open)));
  } else {
    // A part with only one of the two brackets lands here whole, and CheckAddress then refuses it
    // for that bracket.
    mailbox.Address = std::string(part);
  }
  CheckAddress(mailbox.Address);
  return mailbox;
}

// Leaves out "%", "'" and "*", which have a meaning of their own in an encoded parameter and so
// must be escaped.
bool IsAttributeChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

// The RFC 2231 percent-encoded bytes of `text`, one piece per byte.
std::vector<std::string> PercentEncoded(std::string_view text) {
  std::vector<std::string> units;
  units.reserve(text.size());
  for (const char c : text) {
    units.push_back(IsAttributeChar(c) ? std::string(1, c) : fmt::format("%{:02X}", static_cast<uint8_t>(c)));
  }
  return units;
}

std::string FileNameParameter(std::string_view name) {
  // A name with a quote or backslash takes the encoded form, so the quoted form needs no escaping.
  if (name.size() <= kPlainName && IsPlainText(name) && name.find_first_of("\"\\") == std::string_view::npos) {
    return "; filename=\"" + std::string(name) + "\"";
  }
  const std::string charset = "UTF-8''";
  std::vector<std::string> pieces{std::string()};
  for (const std::string& unit : PercentEncoded(name)) {
    // Units are added whole, so a "%C3" is never cut in two. A name of 42 bytes that all need
    // escaping gives 126 characters, in pieces of 60, 60 and 6.
    if (pieces.back().size() + unit.size() > kPercentPiece) pieces.emplace_back();
    pieces.back() += unit;
  }
  if (pieces.size() == 1) return ";\r\n filename*=" + charset + pieces.front();
  std::string parameter;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Only piece 0 names the charset; the numbers let the reader join the pieces in order.
    parameter += fmt::format(";\r\n filename*{}*={}{}", i, i == 0 ? charset : "", pieces[i]);
  }
  return parameter;
}

// Returns a view into `address`, so the result must not outlive it. One character outside the set
// gives an empty result, not a shortened domain.
std::string_view DomainOf(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view domain = address.substr(at + 1);
  for (const char c : domain) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-';
    if (!fits) return {};
  }
  return domain;
}

}  // namespace

std::vector<Mailbox> ParseAddressList(std::string_view list) {
  std::vector<Mailbox> mailboxes;
  const auto add = [&](std::string_view piece) {
    const std::string part = runtime::Trim(piece);
    if (!part.empty()) mailboxes.push_back(ParseMailbox(part));
  };
  // A comma inside a quoted display name ("Doe, John" <j@x.org>) separates nothing.
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // Jumps over the escaped character, so that a \" inside a name does not end the quoting.
    // Outside quotes a backslash is ordinary text.
    if (quoted && list[i] == '\\') {
      ++i;
    } else if (list[i] == '"') {
      quoted = !quoted;
    } else if (list[i] == ',' && !quoted) {
      add(list.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part has no comma after it. For an empty list or one that ends in a comma this part
  // is empty, and `add` skips it.
  add(list.substr(start));
  return mailboxes;
}

std::vector<std::string> MessageHeaders(const MessageFields& fields) {
  std::vector<std::string> headers;
  headers.push_back(AddressHeader("From", {fields.From}));
  if (!fields.To.empty()) headers.push_back(AddressHeader("To", fields.To));
  if (!fields.Cc.empty()) headers.push_back(AddressHeader("Cc", fields.Cc));
  headers.push_back(SubjectHeader(fields.Subject));
  headers.push_back("Date: " + DateText(fields.Date));
  headers.push_back("Message-ID: <" + fields.MessageId + ">");
  return headers;
}

std::string AttachmentDisposition(std::string_view name) {
  std::string disposition = "Content-Disposition: attachment";
  if (!name.empty()) disposition += FileNameParameter(name);
  return disposition;
}

std::string DateText(const runtime::WallTime& when) {
  using namespace std::chrono;
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // floor rounds down for times before 1970 too, where a plain cast would round towards zero and
  // could give the wrong day.
  const auto local = floor<seconds>(when.Local());
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{local - day};
  const weekday weekDay{day};
  const int64_t offsetMinutes = duration_cast<minutes>(when.UtcOffset).count();
  // The sign is written separately, so the divisions below work on a positive number: -90 minutes
  // gives "-", 01 and 30, which is "-0130".
  const int64_t offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}", kDays[weekDay.c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), time.hours().count(), time.minutes().count(),
                     time.seconds().count(), offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

std::string NewMessageId(std::string_view sender) {
  std::string_view domain = DomainOf(sender);
  // DomainOf allows only letters, digits, "." and "-", so the domain cannot hold a bracket that
  // would break the "<...>" MessageHeaders puts around the ID.
  if (domain.empty() || domain.size() > 200) domain = "localhost";
  return toolbase::MUtility::CreateGUIDString() + "@" + std::string(domain);
}

void AppendBase64Lines(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  // Rounds up to count a short last line. For 100 bytes there are 2 lines, and the space is 136
  // digits plus one CR LF, 138 in all: 76 + 2 + 60.
  const size_t lines = (bytes.size() + kBase64LineBytes - 1) / kBase64LineBytes;
  const size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4 + 2 * (lines - 1));
  char* at = out.data() + start;
  for (size_t line = 0; line < bytes.size(); line += kBase64LineBytes) {
    if (line > 0) {
      *at++ = '\r';
      *at++ = '\n';
    }
    // A full line of 57 bytes is 19 whole groups of three, so padding can appear only at the end
    // of the last line.
    at = EncodeBase64(bytes.substr(line, kBase64LineBytes), at);
  }
}

std::string CanonicalLineBreaks(std::string_view text) {
  std::string canonical;
  canonical.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      canonical += "\r\n";
      // Takes the LF of a CR LF pair along with its CR, so the pair counts as one break:
      // "a\r\nb\rc\nd" comes out with three breaks, each a CR LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      canonical += "\r\n";
    } else {
      canonical += c;
    }
  }
  return canonical;
}

}  // namespace postwire::mail
