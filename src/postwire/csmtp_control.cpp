/*
 * Turns the control's text properties into an OutgoingMessage and passes the outcome on to the
 * handlers. Send checks and converts the properties one after another, and a bad value leaves
 * through Refuse or the address parser as a ComError. One catch in Send turns that error into
 * SmtpTransfers::Fail, so the caller hears of it as an event, just like a failed transfer. A
 * message that passes goes to SmtpTransfers::Start, and the result comes back through RaiseError
 * or RaiseCompletion.
 */
#include "postwire/csmtp_control.hpp"

#include <arpa/inet.h>

#include <charconv>

#include "postwire/internal/mail_message.hpp"
#include "postwire/memail_client.hpp"
#include "postwire/internal/smtp_transfers.hpp"
#include "runtime/ascii.hpp"
#include "runtime/log_file.hpp"
#include "runtime/text.hpp"

namespace postwire {

namespace {

constexpr std::string_view kSource = "CSMTPControl.Send";
constexpr int32_t kImplicitTlsPort = 465;

[[noreturn]] void Refuse(std::string description) {
  runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(kSource), std::move(description));
}

// Blanks around the number are dropped, but the rest must be digits to the end: from_chars takes
// no "+", the end check refuses "25x", and a number too big for int32_t comes back as an error.
int32_t PortNumber(std::string_view text) {
  const std::string trimmed = runtime::Trim(text);
  int32_t number = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || number < 1 ||
      number > 65535) {
    Refuse("The port \"" + trimmed + "\" is not a number from 1 to 65535");
  }
  return number;
}

bool IsIpv6(std::string_view host) {
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
}

// The server as it goes into the URL: a host name or an IP address.
std::string UrlHost(std::string_view server) {
  std::string host = runtime::Trim(server);
  // Brackets come off first so that "::1" and "[::1]" both end as "[::1]"; in a URL the brackets
  // keep the address's colons apart from the one before the port.
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (IsIpv6(host)) return "[" + host + "]";
  bool fits = !host.empty() && host.size() <= 253;
  // Only these characters pass, so a "/", "?", "@" or ":" in the property cannot change the
  // meaning of the URL built around the host.
  for (const char c : host) {
    fits = fits && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_');
  }
  if (!fits) Refuse("The server name is not a host name or an IP address");
  return host;
}

}  // namespace

bool IsLoopbackServer(std::string_view server) {
  std::string host = runtime::AsciiLowerCopy(runtime::Trim(server));
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  // The suffix is compared with its dot, so "mail.localhost" matches and "notlocalhost" does not.
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in6_addr address6{};
  if (inet_pton(AF_INET6, host.c_str(), &address6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&address6) ||
           (IN6_IS_ADDR_V4MAPPED(&address6) && address6.s6_addr[12] == 127);
  }
  in_addr address{};
  // inet_pton takes only the full four-part form, so a short "127.1" counts as another server and
  // a login there needs TLS.
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

void CSMTPControl::Send() {
  // The control must be owned by a shared_ptr, otherwise shared_from_this throws, and it does so
  // outside the try below.
  const std::shared_ptr<CSMTPControl> self = shared_from_this();
  std::shared_ptr<runtime::Object> keepAlive = container_.lock();
  OutgoingMessage message;
  try {
    const int32_t portNumber = PortNumber(port_);
    const std::string host = UrlHost(server_);
    message.Url = (portNumber == kImplicitTlsPort ? "smtps://" : "smtp://") + host + ":" + std::to_string(portNumber);
    message.Username = username_;
    message.Password = password_;
    message.RequireTls = !username_.empty() && !IsLoopbackServer(server_);

    const std::vector<mail::Mailbox> from = mail::ParseAddressList(mailfrom_);
    // Refuses an empty sender as well as a list of two, since the envelope and the From header
    // take exactly one.
    if (from.size() != 1) Refuse("The sender must be one address");
    mail::MessageFields fields;
    fields.From = from.front();
    fields.To = mail::ParseAddressList(sendto_);
    fields.Cc = mail::ParseAddressList(cc_);
    const std::vector<mail::Mailbox> blind = mail::ParseAddressList(bcc_);
    message.EnvelopeFrom = fields.From.Address;
    const std::vector<mail::Mailbox>* lists[] = {&fields.To, &fields.Cc, &blind};
    for (const std::vector<mail::Mailbox>* list : lists) {
      for (const mail::Mailbox& mailbox : *list) message.EnvelopeTo.push_back(mailbox.Address);
    }
    if (message.EnvelopeTo.empty()) Refuse("The message has no recipient");
    fields.Subject = messagesubject_;
    fields.Date = runtime::DefaultClock().WallNow();
    fields.MessageId = mail::NewMessageId(fields.From.Address);
    message.Headers = mail::MessageHeaders(fields);
    message.Body = mail::CanonicalLineBreaks(messagetext_);

    for (const std::string& path : attachments_) {
      std::filesystem::path local;
      try {
        local = runtime::LocalLogPath(path);
      } catch (const runtime::ComError& e) {
        // Raised inside the inner handler, this still reaches the outer catch, so the event names
        // the path that failed and the half-built message is dropped.
        Refuse("The attachment path \"" + path + "\" cannot be used: " + e.Description());
      }
      message.Attachments.push_back({std::move(local), mail::AttachmentDisposition(MEmailClient::FileNameFromPath(path))});
    }
  } catch (const runtime::ComError& e) {
    SmtpTransfers::Fail(self, std::move(keepAlive), static_cast<int16_t>(e.Number()), e.Description());
    return;
  }
  SmtpTransfers::Start(self, std::move(keepAlive), std::move(message));
}

void CSMTPControl::RaiseError(int16_t number, const std::string& description) {
  // A handler may add handlers; those hear the next event.
  const std::vector<ErrorHandler> handlers = errorHandlers_;
  for (const ErrorHandler& handler : handlers) handler(number, description);
}

void CSMTPControl::RaiseCompletion() {
  // Walks a copy as RaiseError does: a handler that adds another could make the vector reallocate
  // during the loop.
  const std::vector<CompletionHandler> handlers = completionHandlers_;
  for (const CompletionHandler& handler : handlers) handler();
}

}  // namespace postwire
