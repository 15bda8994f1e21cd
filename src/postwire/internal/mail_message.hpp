// The parts of an outgoing message that come from outside text: the address
// lists of the SMTP control, the message's own header fields and those of an
// attachment part. Subjects, addresses and names come from the data server's
// mail templates, so nothing here lets a CR or LF, or a line of more than 998
// bytes, into a header:
// - a subject or display name that is not short plain ASCII goes out as
//   RFC 2047 encoded words (UTF-8, base64), folded;
// - an attachment name that is not short plain ASCII goes out as an RFC 2231
//   parameter (UTF-8, percent-encoded, in numbered pieces when long);
// - an address with a control character is refused (error 5).
// Every header is one "Name: value" text, long values folded with CR LF and
// a blank, with no line end of its own (the transfer adds it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.hpp"

namespace postwire::mail {

inline constexpr size_t kLongestAddress = 254;

struct Mailbox {
  std::string Name;     // the display name; empty for a bare address
  std::string Address;  // what the envelope carries

  bool operator==(const Mailbox&) const = default;
};

// The addresses of one of the control's lists: split at ",", each part
// trimmed and empty parts skipped; "Name <a@b>" (the name may be quoted)
// gives the name and a@b, anything else is the address. Raises 5 for a part
// that holds a control character and for an address that is empty, longer
// than kLongestAddress bytes, or holds a blank, "<" or ">".
std::vector<Mailbox> ParseAddressList(std::string_view list);

struct MessageFields {
  Mailbox From;
  std::vector<Mailbox> To;  // no To header when empty
  std::vector<Mailbox> Cc;  // no Cc header when empty
  std::string Subject;
  runtime::WallTime Date;
  std::string MessageId;  // without the angle brackets
};

// From, To, Cc, Subject, Date and Message-ID, in that order. Blind copies
// have no header.
std::vector<std::string> MessageHeaders(const MessageFields& fields);

// The Content-Disposition header of an attachment named `name` (no file name
// parameter for an empty name).
std::string AttachmentDisposition(std::string_view name);

// "Tue, 05 Mar 2024 10:20:30 +0100": the local time and its offset.
std::string DateText(const runtime::WallTime& when);

// A Message-ID for a message from `sender`: a new GUID "@" the sender's
// domain (or "localhost" when it has none that fits).
std::string NewMessageId(std::string_view sender);

// Bytes per line of an attachment's base64 body: 76 digits.
inline constexpr size_t kBase64LineBytes = 57;

// Appends the base64 body of `bytes` to `out`: lines of 76 digits with CR LF
// between them and none after the last. Bodies of pieces that are whole
// lines join with CR LF into the body of the whole.
void AppendBase64Lines(std::string_view bytes, std::string& out);

// Text with every line break as CR LF, as a text/plain body is sent.
std::string CanonicalLineBreaks(std::string_view text);

}  // namespace postwire::mail
