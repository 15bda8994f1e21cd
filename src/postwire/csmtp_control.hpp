// The SMTP control: the message's settings as text properties, a keyed
// collection of attachment paths, Send, and two events that report the
// outcome. The e-mail client's host object holds one and sets it up before
// every send.
//
//   auto control = std::make_shared<postwire::CSMTPControl>();
//   control->server("mail.example.org"); control->port("587");
//   control->mailfrom("reports@example.org"); control->sendto("a@example.org,b@example.org");
//   control->attachments().Add("/data/report.xlsx", "idx:1");
//   control->AddCompletionHandler([] { ... });
//   control->Send();  // returns at once; the outcome comes while the loop runs
//
// Send hands the message to the thread's mail transfers (libcurl driven by
// the thread's runtime::EventLoop) and returns without waiting. Exactly one
// event follows each Send, on this thread while its loop runs, never inside
// Send: completion once the server accepted the data; otherwise error with
// the server's reply code when it refused (550, 535, ...), libcurl's error
// number for any other failure, or 5 for a value the control refuses (a port
// not from 1 to 65535, a server name that is not one, an address with a
// control character, no sender or no recipient); nothing is sent then.
//
// The message: multipart/mixed with the text as text/plain UTF-8 and each
// attachment streamed from its file in base64 under its file name; headers
// From, To, Cc (never Bcc), Subject, Date (the runtime's clock) and
// Message-ID. The envelope carries `mailfrom` and every address of `sendto`,
// `cc` and `bcc` (lists split at ","; "Name <a@b>" gives a@b).
//
// The connection: smtp://server:port (smtps:// for port 465), STARTTLS when
// the server offers it, certificates checked against the system's store. With
// a `username` the control logs in, and then only over TLS unless the server
// is on this machine ("localhost", 127.x.x.x, ::1), so a password never
// crosses the network in clear. 60 s to connect, and a transfer that moves
// no byte for 60 s fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"

namespace postwire {

class CSMTPControl : public runtime::Object, public std::enable_shared_from_this<CSMTPControl> {
public:
  using ErrorHandler = std::function<void(int16_t number, const std::string& description)>;
  using CompletionHandler = std::function<void()>;

  const std::string& server() const noexcept { return server_; }
  void server(std::string_view value) { server_ = value; }
  const std::string& port() const noexcept { return port_; }
  void port(std::string_view value) { port_ = value; }
  const std::string& username() const noexcept { return username_; }
  void username(std::string_view value) { username_ = value; }
  const std::string& password() const noexcept { return password_; }
  void password(std::string_view value) { password_ = value; }
  const std::string& mailfrom() const noexcept { return mailfrom_; }
  void mailfrom(std::string_view value) { mailfrom_ = value; }
  const std::string& sendto() const noexcept { return sendto_; }
  void sendto(std::string_view value) { sendto_ = value; }
  const std::string& cc() const noexcept { return cc_; }
  void cc(std::string_view value) { cc_ = value; }
  const std::string& bcc() const noexcept { return bcc_; }
  void bcc(std::string_view value) { bcc_ = value; }
  const std::string& messagesubject() const noexcept { return messagesubject_; }
  void messagesubject(std::string_view value) { messagesubject_ = value; }
  const std::string& messagetext() const noexcept { return messagetext_; }
  void messagetext(std::string_view value) { messagetext_ = value; }

  // The paths of the files to attach, in order. A path beginning with "/" is
  // local; any other goes through the runtime's path mapper when it is read.
  runtime::KeyedCollection<std::string>& attachments() noexcept { return attachments_; }
  const runtime::KeyedCollection<std::string>& attachments() const noexcept { return attachments_; }

  // Takes the properties as they are now and starts the transfer. The
  // control (and its container, see Container) stays alive until the
  // outcome event has been raised. Raises nothing.
  void Send();

  // Event sinks, called in the order they were added.
  void AddErrorHandler(ErrorHandler handler) { errorHandlers_.push_back(std::move(handler)); }
  void AddCompletionHandler(CompletionHandler handler) { completionHandlers_.push_back(std::move(handler)); }

  // The object the control sits on: kept alive, with the control, while a
  // send of the control is in flight, so that it receives the outcome.
  void Container(std::weak_ptr<runtime::Object> container) { container_ = std::move(container); }

  // Raised by the thread's mail transfers.
  void RaiseError(int16_t number, const std::string& description);
  void RaiseCompletion();

private:
  std::string server_;
  std::string port_;
  std::string username_;
  std::string password_;
  std::string mailfrom_;
  std::string sendto_;
  std::string cc_;
  std::string bcc_;
  std::string messagesubject_;
  std::string messagetext_;
  runtime::KeyedCollection<std::string> attachments_;
  std::vector<ErrorHandler> errorHandlers_;
  std::vector<CompletionHandler> completionHandlers_;
  std::weak_ptr<runtime::Object> container_;
};

// Whether `server` names this machine: "localhost" or a name under
// ".localhost" (which libcurl resolves to loopback itself), an address
// 127.x.x.x, or ::1. A login to any other server goes over TLS or not at all.
bool IsLoopbackServer(std::string_view server);

}  // namespace postwire
