// Arbitrary subjects, address lists and attachment names through the header
// builder: every header line ends in CR LF, no CR or LF stands alone, no line
// is longer than 998 bytes, and no header appears but the builder's own.
// The input holds the fields separated by NUL bytes: subject, To, Cc, From,
// attachment name.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "postwire/internal/mail_message.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"

namespace {

using postwire::mail::Mailbox;

std::vector<std::string> Fields(std::string_view input, size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    const size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    fields.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  fields.emplace_back(input);
  fields.resize(count);
  return fields;
}

// The list, or none when the builder refuses it (error 5 is its answer).
std::vector<Mailbox> Addresses(std::string_view list) {
  try {
    return postwire::mail::ParseAddressList(list);
  } catch (const runtime::ComError& e) {
    if (e.Number() != 5) throw;
    return {};
  }
}

void Fail(const std::string& why, std::string_view header) {
  throw std::runtime_error(why + ": " + std::string(header));
}

void Check(std::string_view header, std::string_view name) {
  if (!header.starts_with(std::string(name) + ": ")) Fail("a header not the builder's own", header);
  const std::string text = std::string(header) + "\r\n";
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) Fail("a line without CR LF", header);
    const std::string_view line(text.data() + start, end - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) Fail("a CR or LF on its own", header);
    if (line.size() > 998) Fail("a line of more than 998 bytes", header);
    if (!first && !line.starts_with(' ')) Fail("a line that starts a header of its own", header);
    first = false;
    start = end + 2;
  }
}

void CheckEnvelope(const std::vector<Mailbox>& mailboxes) {
  for (const Mailbox& mailbox : mailboxes) {
    for (const char c : mailbox.Address) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ' || c == '<' || c == '>') {
        Fail("an envelope address the server would misread", mailbox.Address);
      }
    }
  }
}

}  // namespace

NERIMO_FUZZ_TARGET(mail_headers)(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = Fields(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  postwire::mail::MessageFields message;
  message.Subject = fields[0];
  message.To = Addresses(fields[1]);
  message.Cc = Addresses(fields[2]);
  const std::vector<Mailbox> from = Addresses(fields[3]);
  message.From = from.empty() ? Mailbox{"", "r@x.org"} : from.front();
  message.MessageId = postwire::mail::NewMessageId(message.From.Address);
  CheckEnvelope(message.To);
  CheckEnvelope(message.Cc);
  CheckEnvelope({message.From});

  std::vector<std::string> names{"From"};
  if (!message.To.empty()) names.emplace_back("To");
  if (!message.Cc.empty()) names.emplace_back("Cc");
  for (const char* name : {"Subject", "Date", "Message-ID"}) names.emplace_back(name);
  const std::vector<std::string> headers = postwire::mail::MessageHeaders(message);
  if (headers.size() != names.size()) throw std::runtime_error("headers missing or added");
  for (size_t i = 0; i < headers.size(); ++i) Check(headers[i], names[i]);
  Check(postwire::mail::AttachmentDisposition(fields[4]), "Content-Disposition");
  return 0;
}
