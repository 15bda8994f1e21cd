// Inside the library: the thread's SMTP transfers, on libcurl's multi
// interface driven by the thread's runtime::EventLoop (curl's sockets become
// descriptor watches, its timer a one-shot timer). One transfer per Send of a
// CSMTPControl; its outcome is raised on the control from a call posted to
// the loop, never from inside Start or Fail.
//
// All transfers of a thread run on one loop: the loop that was current when
// the first of them started. When that loop ends with transfers still in
// flight, they are abandoned with error 28 and report it on the loop current
// at the next Start, Fail or wait.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/object.hpp"

namespace postwire {

class CSMTPControl;

struct OutgoingMessage {
  struct Attachment {
    std::filesystem::path Path;  // local
    std::string Disposition;     // its Content-Disposition header
  };

  std::string Url;           // smtp://host:port or smtps://host:port
  bool RequireTls = false;   // fail rather than log in without TLS
  std::string Username;      // empty: no login
  std::string Password;
  std::string EnvelopeFrom;  // bare addresses
  std::vector<std::string> EnvelopeTo;
  std::vector<std::string> Headers;  // the message's own, folded
  std::string Body;                  // line breaks as CR LF
  std::vector<Attachment> Attachments;
};

namespace SmtpTransfers {

// Starts sending; `keepAlive` (the control's container) and the control stay
// alive until the outcome has been raised.
void Start(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive,
           OutgoingMessage message);

// A send that ends before it starts: raises error `number` the same way.
void Fail(std::shared_ptr<CSMTPControl> control, std::shared_ptr<runtime::Object> keepAlive, int16_t number,
          std::string description);

}  // namespace SmtpTransfers

}  // namespace postwire
